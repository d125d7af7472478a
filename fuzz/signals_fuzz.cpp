// Feeds arbitrary bytes as a signals request document to the signals entry, which reads it and
// calls the operation its "operation" member names. Refusals must be runtime errors with a
// message; an accepted request must give a bundle of the operation's topic whose JSON, and the
// chart inside it, is well-formed with finite numbers only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "workbench/signals/signals.hpp"

namespace {

using vantrel::SolutionBundle;

// A JSON grammar check without the request reader's limits on size and count (a chart may hold
// far more values than a request). Numbers must also be finite doubles.
class Checker {
public:
    explicit Checker(std::string_view text) : text_(text) {}

    bool document() {
        if (!value(0)) return false;
        blanks();
        return at_ == text_.size();
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;

    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void blanks() {
        while (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r') ++at_;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    bool digits() {
        if (!digit(peek())) return false;
        while (digit(peek())) ++at_;
        return true;
    }
    bool value(int depth) {
        if (depth > 64) return false;
        blanks();
        if (take('{')) {
            blanks();
            if (take('}')) return true;
            do {
                blanks();
                if (!string()) return false;
                blanks();
                if (!take(':') || !value(depth + 1)) return false;
                blanks();
            } while (take(','));
            return take('}');
        }
        if (take('[')) {
            blanks();
            if (take(']')) return true;
            do {
                if (!value(depth + 1)) return false;
                blanks();
            } while (take(','));
            return take(']');
        }
        if (peek() == '"') return string();
        for (const std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        return number();
    }
    bool number() {
        const std::size_t start = at_;
        take('-');
        if (!take('0') && !digits()) return false;
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        const std::string figures(text_.substr(start, at_ - start));
        return std::isfinite(std::strtod(figures.c_str(), nullptr));
    }
    bool string() {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                const char e = text_[at_++];
                if (e == 'u') {
                    if (at_ + 4 > text_.size()) return false;
                    at_ += 4;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vantrel::ProblemSpec spec{"signals", "signals", std::string(reinterpret_cast<const char*>(data), size), "",
                                    "manual"};
    SolutionBundle bundle;
    try {
        bundle = vantrel::workbench::signals(spec);
    } catch (const std::runtime_error& error) {
        if (std::string_view(error.what()).empty()) std::abort();
        return 0;
    }
    if (bundle.domain != "signals" || (bundle.status != "success" && bundle.status != "verification_failed")) {
        std::abort();
    }
    // Every operation names its bundle after itself, or after the topic the entry's table gives.
    static constexpr std::string_view topics[] = {
        "fft", "ifft", "convolution", "correlation", "generator", "frequency_response", "laplace", "inverse_laplace",
        "difference_equation", "digital_frequency_response", "fir_design", "finite_z_transform", "inverse_z_transform",
    };
    if (std::find(std::begin(topics), std::end(topics), bundle.topic) == std::end(topics)) std::abort();
    if (!Checker(bundle.to_json()).document()) std::abort();
    if (bundle.topic != "laplace" && !Checker(bundle.visual.json()).document()) std::abort();
    return 0;
}
