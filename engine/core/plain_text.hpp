// Tests for text that JSON carries as it is: ASCII with no byte that needs an escape. They look
// at eight bytes at a time; the escaper and the writer's short-text paths share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vantrel {

// Eight blanks: padding that never needs an escape.
inline constexpr std::uint64_t blank_block = 0x2020202020202020u;

// True when one of the eight bytes of `block` needs escaping or is not ASCII ('"', '\\',
// below 0x20, 0x80 and above).
inline bool has_special_byte(std::uint64_t block) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return ((block & highs) | ((block - 0x20 * ones) & ~block & highs) | has_zero_byte(block ^ ('"' * ones)) |
            has_zero_byte(block ^ ('\\' * ones))) != 0;
}

// True when `text`, at most 16 bytes long, is ASCII with no byte that needs escaping, so that
// json_escape(text) is the text itself. The bytes are loaded straight from the text,
// overlapping where they must: a copy into a padded block read back whole would wait for the
// copy's narrower stores to land.
inline bool is_plain_short_text(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t first = blank_block;
    std::uint64_t last = blank_block;
    if (n >= 8) {
        std::memcpy(&first, p, 8);
        std::memcpy(&last, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        first = a | (blank_block << 32);
        last = b | (blank_block << 32);
    } else if (n > 0) {
        // Bytes 0, n/2 and n-1 cover a text of one to three bytes.
        const auto byte = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
        first = (blank_block << 24) | byte(p[0]) | (byte(p[n / 2]) << 8) | (byte(p[n - 1]) << 16);
    }
    return !has_special_byte(first) && !has_special_byte(last);
}

}  // namespace vantrel
