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

// Reads a fixed sequence of bytes, white-space runs and digit runs; once a part is missing it
// stays failed, so a whole shape is written as one chain. Each run is followed by a byte that
// cannot continue it, so taking the longest run is the only way a match can go on.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    bool ok = true;

    constexpr bool at_byte(char c) const { return byte_at(text, at, c); }
    constexpr bool at_sign() const { return at_byte('+') || at_byte('-'); }

    constexpr Cursor& white() {
        at = skip_spaces(text, at);
        return *this;
    }
    constexpr Cursor& byte(char c) {
        ok = ok && at_byte(c);
        if (ok) ++at;
        return *this;
    }
    constexpr Cursor& literal(std::string_view bytes) {
        for (const char c : bytes) byte(c);
        return *this;
    }
    // One or more digits, captured in `part`.
    constexpr Cursor& digits(std::string_view& part) {
        const std::size_t start = at;
        at = skip_digits(text, at);
        ok = ok && at > start;
        part = text.substr(start, at - start);
        return *this;
    }
    // `c` when it is there.
    constexpr void optional(char c) {
        if (at_byte(c)) ++at;
    }
    // `bytes` when they are there, and true; else nothing is taken.
    constexpr bool optional(std::string_view bytes) {
        if (!text_at(text, at, bytes)) return false;
        at += bytes.size();
        return true;
    }
    constexpr void optional_sign() {
        if (at_sign()) ++at;
    }
    constexpr bool done() const { return ok && at == text.size(); }
};

}  // namespace vantrel
