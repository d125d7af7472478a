#include "engine/algebra/shapes.hpp"

#include <cstddef>

#include "engine/core/chars.hpp"

namespace vantrel::algebra {
namespace {

bool byte_at(std::string_view text, std::size_t at, char c) { return at < text.size() && text[at] == c; }

bool sign_at(std::string_view text, std::size_t at) { return byte_at(text, at, '+') || byte_at(text, at, '-'); }

// The end of the decimal number at `at` (digits, then a '.' with at least one digit), or `at`
// when no digit is there. Whatever follows a number in these shapes is neither a digit nor a
// '.', so the longest number is the only one that can go on.
std::size_t decimal_end(std::string_view text, std::size_t at) {
    const std::size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == start) return at;
    if (byte_at(text, at, '.') && at + 1 < text.size() && is_digit(text[at + 1])) {
        at += 2;
        while (at < text.size() && is_digit(text[at])) ++at;
    }
    return at;
}

// The end of a decimal number that must be there: digits first, or npos.
std::size_t required_decimal_end(std::string_view text, std::size_t at) {
    return at < text.size() && is_digit(text[at]) ? decimal_end(text, at) : std::string_view::npos;
}

// The end of an optional sign and an optional decimal number at `at`.
std::size_t coefficient_end(std::string_view text, std::size_t at) {
    return decimal_end(text, sign_at(text, at) ? at + 1 : at);
}

bool literal_at(std::string_view text, std::size_t at, std::string_view literal) {
    return at <= text.size() && text.substr(at).starts_with(literal);
}

std::string_view span(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

}  // namespace

std::optional<Cancellation> cancellation_shape(std::string_view text) {
    if (!byte_at(text, 0, '(')) return std::nullopt;
    const std::size_t a_end = coefficient_end(text, 1);
    if (!literal_at(text, a_end, "x^2") || !sign_at(text, a_end + 3)) return std::nullopt;
    const std::size_t c_end = required_decimal_end(text, a_end + 4);
    if (c_end == std::string_view::npos || text.substr(c_end) != ")/(x-1)") return std::nullopt;
    return Cancellation{span(text, 1, a_end), span(text, a_end + 3, c_end)};
}

std::optional<Quadratic> quadratic_shape(std::string_view text) {
    const std::size_t a_end = coefficient_end(text, 0);
    if (!literal_at(text, a_end, "x^2") || !sign_at(text, a_end + 3)) return std::nullopt;
    const std::size_t b_end = decimal_end(text, a_end + 4);
    if (!byte_at(text, b_end, 'x') || !sign_at(text, b_end + 1)) return std::nullopt;
    const std::size_t c_end = decimal_end(text, b_end + 2);
    const std::string_view rest = text.substr(c_end);
    if (!rest.empty() && rest != "=0") return std::nullopt;
    return Quadratic{span(text, 0, a_end), span(text, a_end + 3, b_end), span(text, b_end + 1, c_end)};
}

std::optional<Linear> linear_shape(std::string_view text) {
    const std::size_t a_end = coefficient_end(text, 0);
    if (!byte_at(text, a_end, 'x')) return std::nullopt;
    std::size_t at = a_end + 1;
    std::optional<std::string_view> b;
    if (sign_at(text, at)) {
        const std::size_t b_end = decimal_end(text, at + 1);
        b = span(text, at, b_end);
        at = b_end;
    }
    if (!byte_at(text, at, '=') || at + 1 == text.size()) return std::nullopt;
    const std::string_view rhs = text.substr(at + 1);
    for (const char c : rhs) {
        if (c == '\n' || c == '\r') return std::nullopt;
    }
    return Linear{span(text, 0, a_end), b, rhs};
}

}  // namespace vantrel::algebra
