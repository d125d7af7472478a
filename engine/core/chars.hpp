// Byte classes for every reader of user text. Only ASCII letters and digits count as letters
// and digits; bytes of multi-byte UTF-8 characters are never letters, and no byte ever
// reaches the C library's classification functions (whose argument must not be a negative
// char), so the answers never depend on a locale.
#pragma once

namespace vantrel {

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(char c) { return is_letter(c) || is_digit(c); }
// A byte of a word, for whole-word tests.
constexpr bool is_word(char c) { return is_alnum(c) || c == '_'; }
// Space, TAB, LF or CR: the blanks that trimming removes.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The classic locale's white space (the blanks plus VT and FF), as \s matches it.
constexpr bool is_space(char c) { return is_blank(c) || c == '\v' || c == '\f'; }

// The value of a hexadecimal digit in either case, or -1 for any other byte.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace vantrel
