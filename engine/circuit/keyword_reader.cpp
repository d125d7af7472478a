/*
 * Splits text into white-space-separated tokens and converts a token to a double only after
 * checking its decimal shape. KeywordReader keeps the unread remainder in rest_, a view, so the
 * text it reads must outlive it; each word() or number() call consumes one token.
 */
#include "engine/circuit/keyword_reader.hpp"
#include "engine/core/chars.hpp"
#include "engine/core/scan.hpp"

#include <cmath>
#include <cstdlib>

namespace vantrel {
namespace {

// True iff the whole text has the shape of a decimal number; the conversion below then only
// has to produce its value.
bool has_number_shape(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t integer_end = skip_digits(text, at);
    bool digits = integer_end > at;
    at = integer_end;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_end = skip_digits(text, at + 1);
        digits = digits || fraction_end > at + 1;
        at = fraction_end;
    }
    // "5", "5.", ".5" and "-2.5e+3" pass, while ".", "e5" and "5e" fail: a digit must stand on one
    // side of the point, and an exponent needs its own digits.
    if (!digits) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent_end = skip_digits(text, at);
        if (exponent_end == at) return false;
        at = exponent_end;
    }
    return at == text.size();
}

}  // namespace

std::optional<double> decimal_number(std::string_view token) {
    // The shape check keeps out forms strtod would also take, such as "inf", "nan" and hexadecimal
    // numbers.
    if (!has_number_shape(token)) return std::nullopt;
    const std::string copy(token);
    const double value = std::strtod(copy.c_str(), nullptr);
    // A well-shaped token can still overflow, as "1e999" does, and is then refused.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> KeywordReader::word() {
    std::size_t start = 0;
    while (start < rest_.size() && is_space(rest_[start])) ++start;
    if (start == rest_.size()) {
        rest_ = {};
        return std::nullopt;
    }
    std::size_t end = start;
    while (end < rest_.size() && !is_space(rest_[end])) ++end;
    std::string token(rest_.substr(start, end - start));
    // The blank after the token stays in rest_ and is skipped by the next call.
    rest_.remove_prefix(end);
    return token;
}

std::optional<double> KeywordReader::number() {
    const std::optional<std::string> token = word();
    // A token that is not a number is still consumed, so the reader has already moved past it.
    if (!token) return std::nullopt;
    return decimal_number(*token);
}

bool KeywordReader::at_end() const {
    std::size_t start = 0;
    while (start < rest_.size() && is_space(rest_[start])) ++start;
    return start == rest_.size();
}

}  // namespace vantrel
