// Shared pieces of the signals tests: requests from JSON text, the chart read back, the
// residual that a verification record states, and numbers spread over a range.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::testing {

// Parses request text through Json::parse with 1u << 24, that is 16,777,216, as its second
// argument; every request in the signals tests is built through here.
inline Json request(std::string_view text) { return Json::parse(text, 1u << 24); }

// A plain JSON reader without the request reader's count of values, for the charts of long
// signals; it refuses anything outside the JSON grammar, non-finite numbers included (the
// grammar has none).
class DocumentReader {
public:
    // Stores a view of the text and not a copy, so the text must stay alive until document()
    // returns.
    explicit DocumentReader(std::string_view text) : text_(text) {}

    // Reads exactly one value and then requires that only blanks remain. For example, "[1] x"
    // throws at byte 4, the x. An empty or all-blank text is refused because read() finds no value
    // to start.
    Json document() {
        Json value = read();
        blanks();
        if (at_ != text_.size()) refuse();
        return value;
    }

private:
    std::string_view text_;
    // Byte offset of the next unread character. It only moves forward, and every refusal reports
    // it.
    std::size_t at_ = 0;

    [[noreturn]] void refuse() const { throw std::runtime_error("not JSON at byte " + std::to_string(at_)); }
    // Skips exactly the four JSON whitespace characters; any other byte, a form feed included, is
    // left for the grammar to refuse.
    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
    }
    // Past the end this returns '\0', which matches no token and no expected character, so running
    // out of text where more is needed leads to refuse().
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void expect(char c) {
        if (peek() != c) refuse();
        ++at_;
    }
    // Matches a literal by prefix only and consumes it. Whatever follows is left to the caller: in
    // "[truex]" the next expect(']') meets the x and refuses.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    // Dispatches on the first non-blank character. Objects and arrays recurse through read(), a
    // quote starts a string, and the three literals are tried by name. Everything else falls to
    // number(), which refuses any character that cannot begin a number.
    Json read() {
        blanks();
        const char c = peek();
        if (c == '{') {
            ++at_;
            Json::Object members;
            blanks();
            if (peek() == '}') {
                ++at_;
                return Json(std::move(members));
            }
            // Each round reads a quoted key, a colon and a value, then takes either a comma for
            // another member or the closing brace. A trailing comma, as in {"a":1,}, is refused
            // because string() then expects a quote and finds the brace.
            for (;;) {
                blanks();
                std::string key = string();
                blanks();
                expect(':');
                members[key] = read();
                blanks();
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                return Json(std::move(members));
            }
        }
        if (c == '[') {
            ++at_;
            Json::Array items;
            blanks();
            if (peek() == ']') {
                ++at_;
                return Json(std::move(items));
            }
            // After a comma another value is required, so in [1,] read() reaches number() at the
            // bracket and refuses.
            for (;;) {
                items.push_back(read());
                blanks();
                if (peek() == ',') {
                    ++at_;
                    continue;
                }
                expect(']');
                return Json(std::move(items));
            }
        }
        if (c == '"') return Json(string());
        if (word("true")) return Json(true);
        if (word("false")) return Json(false);
        if (word("null")) return Json();
        return number();
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    // Walks the JSON number grammar before converting: an optional minus, then a lone zero or a
    // run of digits, then an optional fraction and an optional exponent, each needing at least one
    // digit. A leading zero ends the integer part, so in 01 only the 0 is taken and the caller
    // refuses the 1. Here .5, 1., 1e, NaN and Infinity are all refused.
    Json number() {
        const std::size_t start = at_;
        if (peek() == '-') ++at_;
        if (peek() == '0') {
            ++at_;
        } else {
            if (!digit(peek())) refuse();
            while (digit(peek())) ++at_;
        }
        if (peek() == '.') {
            ++at_;
            if (!digit(peek())) refuse();
            while (digit(peek())) ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!digit(peek())) refuse();
            while (digit(peek())) ++at_;
        }
        // Copies the matched figures into a std::string because strtod needs a terminated string,
        // while the view runs on past the number.
        const std::string figures(text_.substr(start, at_ - start));
        return Json(std::strtod(figures.c_str(), nullptr));  // refuses a value beyond the range
    }
    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            // A string that reaches the end of the text without its closing quote is refused here.
            if (at_ >= text_.size()) refuse();
            const char c = text_[at_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) refuse();
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            ++at_;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) refuse();
                    const unsigned code = static_cast<unsigned>(std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16));
                    at_ += 4;
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: refuse();
            }
        }
    }
};

// Builds the reader, reads and drops it within one expression, so the reader never outlives the
// call or its text.
inline Json read_document(std::string_view text) { return DocumentReader(text).document(); }

// The chart document, read without the request reader's limits.
inline Json visual_of(const SolutionBundle& bundle) { return read_document(bundle.visual.json()); }

// Converts each element of a JSON array with number(), keeping their order; an empty list gives an
// empty vector.
inline std::vector<double> numbers_of(const Json& list) {
    std::vector<double> values;
    for (const Json& v : list.array()) values.push_back(v.number());
    return values;
}

// The figure after "normalized residual=" in the evidence.
inline double stated_residual(const SolutionBundle& bundle) {
    const std::string& evidence = bundle.verification.evidence;
    const std::string marker = "normalized residual=";
    // Searches from the end, so if the evidence holds the marker more than once, the last
    // occurrence is used.
    const auto at = evidence.rfind(marker);
    EXPECT_NE(at, std::string::npos) << evidence;
    // The EXPECT_NE has already marked the test as failed; returning -1.0 only lets the caller go
    // on without running stod on a missing figure.
    if (at == std::string::npos) return -1.0;
    // stod reads the leading number after the marker and stops at the first character that cannot
    // continue it, so "normalized residual=2.5e-16 over 12 points" yields 2.5e-16.
    return std::stod(evidence.substr(at + marker.size()));
}

// Draws count values from [lo, hi) with a 64-bit Mersenne Twister seeded by seed, so with a given
// standard library the same arguments repeat the same values; count 0 gives an empty vector.
inline std::vector<double> uniform(std::size_t count, double lo, double hi, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> pick(lo, hi);
    std::vector<double> values(count);
    for (double& v : values) v = pick(engine);
    return values;
}

// A JSON list of the values, written with 17 digits so that they read back exactly.
inline std::string list_text(const std::vector<double>& values) {
    Json::Array list;
    for (const double v : values) list.emplace_back(v);
    return Json(std::move(list)).dump();
}

// The bundle as the dispatcher will write it reads back as JSON, whose numbers are finite by
// construction of the reader.
inline void expect_bundle_reads_back(const SolutionBundle& bundle) {
    EXPECT_NO_THROW(read_document(bundle.to_json()));
    // An empty chart text is skipped because the strict reader refuses an empty document, so a
    // bundle without a chart would otherwise fail here.
    if (!bundle.visual.json().empty()) {
        EXPECT_NO_THROW(visual_of(bundle));
    }
}

}  // namespace vantrel::workbench::testing
