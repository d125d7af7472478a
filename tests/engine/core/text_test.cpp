#include "engine/core/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/numbers.hpp"

namespace vantrel {
namespace {

TEST(JsonEscape, EscapesControlsQuotesAndBackslashesOnly) {
    EXPECT_EQ(json_escape("a\tb\fc\"d\\e\n\r"), "a\\tb\\u000cc\\\"d\\\\e\\n\\r");
    EXPECT_EQ(json_escape(std::string("\x08\x1f", 2)), "\\u0008\\u001f");
    EXPECT_EQ(json_escape(std::string("\0", 1)), "\\u0000");
    EXPECT_EQ(json_escape("/\x7f"), "/\x7f");
}

// The writer skips plain text eight bytes at a time; every byte that needs care must still be
// found wherever it falls in or across those blocks.
TEST(JsonEscape, FindsEverySpecialByteAtAnyOffsetOfALongText) {
    const auto escaped_byte = [](char c) -> std::string {
        switch (c) {
            case '\t': return "\\t";
            case '\n': return "\\n";
            case '\r': return "\\r";
            case '"': return "\\\"";
            case '\\': return "\\\\";
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            return code;
        }
        return std::string(1, c);
    };
    const std::string specials = std::string("\"\\\t\n\r\x01\x1f\x7f ~", 10) + std::string(1, '\0');
    std::mt19937 random(7);
    for (int trial = 0; trial < 2000; ++trial) {
        std::string text(random() % 40, 'a');
        for (std::size_t k = random() % 4; k > 0 && !text.empty(); --k) {
            text[random() % text.size()] = specials[random() % specials.size()];
        }
        std::string expected;
        for (const char c : text) expected += escaped_byte(c);
        ASSERT_EQ(json_escape(text), expected) << trial;
    }
    EXPECT_EQ(json_escape("abcdefgh\xC3\xA9ijklmnop\xFF"), "abcdefgh\xC3\xA9ijklmnop\xEF\xBF\xBD");
}

TEST(JsonEscape, CopiesValidUtf8Unchanged) {
    for (const std::string text : {"é", "Ω kΩ", "−", "²", "€", "\xF0\x9F\x98\x80", "Σm(0,2)"}) {
        EXPECT_EQ(json_escape(text), text);
    }
}

TEST(JsonEscape, ReplacesEachInvalidSequenceWithReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Row {
        std::string input;
        std::string expected;
    };
    const Row rows[] = {
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xC3", fffd},                                   // truncated two-byte sequence at the end
        {"\xC3(", fffd + "("},                            // lead byte without continuation
        {"\xC0\xAF", fffd + fffd},                        // overlong form: two bad bytes
        {"\xED\xA0\x80", fffd + fffd + fffd},             // encoded surrogate
        {"\xE2\x82", fffd},                               // truncated three-byte sequence
        {"\xE2\x82(", fffd + "("},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\x80\x80", fffd + fffd},                        // stray continuation bytes
    };
    for (const Row& row : rows) EXPECT_EQ(json_escape(row.input), row.expected) << row.input;
}

TEST(RepairUtf8, AgreesWithTheEscapeOnEveryByteSequence) {
    EXPECT_EQ(repair_utf8("caf\xC3\xA9 \xFF!"), "caf\xC3\xA9 \xEF\xBF\xBD!");
    EXPECT_EQ(repair_utf8("\t\"plain\""), "\t\"plain\"");
    // For text without bytes the escape rewrites, escaping and repairing are the same map.
    const std::string samples[] = {"\xC0\xAF", "\xED\xA0\x80x", "\xE2\x82", "\xF0\x9F\x98\x80", "\x80" "a\xC3"};
    for (const std::string& text : samples) {
        EXPECT_EQ(repair_utf8(text), json_escape(text)) << text;
        EXPECT_EQ(is_valid_utf8(text), repair_utf8(text) == text) << text;
    }
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD"));
    EXPECT_TRUE(is_valid_utf8(""));
}

TEST(Quote, WrapsEscapedText) { EXPECT_EQ(quote("say \"hi\""), "\"say \\\"hi\\\"\""); }

TEST(Pretty, WritesTwelveSignificantDigits) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0.1 + 0.2, "0.3"},        {1.0 / 3.0, "0.333333333333"}, {2.0, "2"},
        {1e-5, "1e-05"},           {1e20, "1e+20"},                {1e12, "1e+12"},
        {999999999999.0, "999999999999"}, {123456.7890123, "123456.789012"}, {-0.0, "0"},
        {0.004, "0.004"},          {-2.5, "-2.5"},                 {1.23456789012e14, "1.23456789012e+14"},
        {100.0, "100"},            {0.0001, "0.0001"},
    };
    for (const Row& row : rows) EXPECT_EQ(pretty(row.value), row.text) << row.text;
}

TEST(Pretty, MatchesPrintfGeneralFormatWithTwelveDigits) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const double value = test_support::printf_sample(random, i);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.12g", value == 0.0 ? 0.0 : value);
        ASSERT_EQ(pretty(value), expected) << i;
    }
}

TEST(Pretty, RefusesNonFiniteValues) {
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        try {
            pretty(value);
            FAIL() << "expected a failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Result is not finite; check the domain or reduce the input magnitude");
        }
    }
}

TEST(TrimAndLower, FollowTheirByteRules) {
    EXPECT_EQ(trim("\t x \v"), "x \v");
    EXPECT_EQ(trim(" \r\n"), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(lower("Ω kOhm"), "Ω kohm");
    EXPECT_EQ(lower("ABC xyz 123"), "abc xyz 123");
}

TEST(Utf8Prefix, NeverCutsInsideACharacter) {
    EXPECT_EQ(utf8_prefix("abcdef", 4), "abcd");
    EXPECT_EQ(utf8_prefix("abc", 10), "abc");
    EXPECT_EQ(utf8_prefix("aΩb", 2), "a");   // Ω is two bytes
    EXPECT_EQ(utf8_prefix("aΩb", 3), "aΩ");
    EXPECT_EQ(utf8_prefix("€", 2), "");
}

// Messages on standard error quote what they were given; whatever it holds, the message stays
// one line of valid UTF-8, and a text that already is one is left as it is.
TEST(OneLine, EscapesLineBreaksControlsAndInvalidBytesOnly) {
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"plain \"quoted\" 'x' \\n \\", "plain \"quoted\" 'x' \\n \\"},
        {"Ω → ∞ \xF0\x9F\x98\x80 \xC2\xA0", "Ω → ∞ \xF0\x9F\x98\x80 \xC2\xA0"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"nul \0 soh \x01 esc \x1b us \x1f del \x7f"s, "nul \\u0000 soh \\u0001 esc \\u001b us \\u001f del \\u007f"},
        {"vt \v ff \f", "vt \\u000b ff \\u000c"},
        // C1 controls and the Unicode line and paragraph separators break or steer lines too.
        {"nel \xC2\x85 csi \xC2\x9B ls \xE2\x80\xA8 ps \xE2\x80\xA9", "nel \\u0085 csi \\u009b ls \\u2028 ps \\u2029"},
        {"\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},
        // Invalid UTF-8 byte by byte: a stray continuation, a lone lead, an overlong '/', a
        // surrogate, a code point past U+10FFFF, a sequence cut short.
        {"\x80", "\\x80"},
        {"3!1 [e\xC0\xAF", "3!1 [e\\xc0\\xaf"},
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xE2\x82 cut", "\\xe2\\x82 cut"},
        {"\xFF\xFE", "\\xff\\xfe"},
    };
    for (const auto& [text, expected] : cases) {
        const std::string line = one_line(text);
        EXPECT_EQ(line, expected) << text;
        EXPECT_TRUE(is_valid_utf8(line)) << text;
        EXPECT_EQ(line.find_first_of("\n\r"s + '\0'), std::string::npos) << text;
        EXPECT_EQ(one_line(line), line) << text;
    }
}

}  // namespace
}  // namespace vantrel
