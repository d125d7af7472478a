// Primitives of the hand-written scanners that read user text in one pass: each takes a
// position and answers at once, without backtracking or recursion.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/core/chars.hpp"

namespace vantrel {

// The byte `c` stands at `at`.
constexpr bool byte_at(std::string_view text, std::size_t at, char c) { return at < text.size() && text[at] == c; }

// `exact` stands at `at`, byte for byte.
constexpr bool text_at(std::string_view text, std::size_t at, std::string_view exact) {
    return at <= text.size() && text.substr(at).starts_with(exact);
}

// The end of the run of white space (as is_space) from `at`.
constexpr std::size_t skip_spaces(std::string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// The end of the run of digits from `at`.
constexpr std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// The end of the decimal number at `at` (digits, then a '.' with at least one digit), or `at`
// when no digit is there.
constexpr std::size_t decimal_end(std::string_view text, std::size_t at) {
    const std::size_t end = skip_digits(text, at);
    if (end == at || !byte_at(text, end, '.') || end + 1 >= text.size() || !is_digit(text[end + 1])) return end;
    return skip_digits(text, end + 1);
}

}  // namespace vantrel
