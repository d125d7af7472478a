/*
 * Tests decimal_number, which turns one whole token into an optional double, and KeywordReader,
 * which splits text on blanks and hands out tokens in order through word() and number(). The tests
 * fix which spellings count as decimal, that a number must fill its whole token, and that reads
 * past the last token return empty optionals.
 */
#include "engine/circuit/keyword_reader.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace vantrel {
namespace {

TEST(DecimalNumber, AcceptsWholeDecimalTokens) {
    struct Row {
        const char* token;
        double value;
    };
    const Row rows[] = {
        {"12", 12.0},       {"-5", -5.0},      {"+7", 7.0},     {"0.5", 0.5},          {".5", 0.5},
        {"5.", 5.0},        {"1e3", 1000.0},   {"1E-6", 1e-6},  {"-2.5e+2", -250.0},   {"000", 0.0},
        {"1e-400", 0.0},  // below the smallest double: its nearest value, not a failure
    };
    for (const Row& row : rows) {
        const std::optional<double> value = decimal_number(row.token);
        ASSERT_TRUE(value.has_value()) << row.token;
        EXPECT_DOUBLE_EQ(*value, row.value) << row.token;
    }
    // The largest finite double is read exactly, while 1e400 overflows and is refused in the next
    // test, so overflow fails where underflow rounds.
    EXPECT_EQ(decimal_number("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

TEST(DecimalNumber, RefusesPartialOrNonDecimalTokens) {
    for (const char* token : {"", "1k", "2k", "1m", "1e", "1e+", "e5", ".", "-", "+", "1.2.3", "0x10", "inf", "nan",
                              "infinity", "1,5", "12;", "--1", "1e5.5", " 1", "1 ", "1e400", "-1e400"}) {
        EXPECT_FALSE(decimal_number(token).has_value()) << '"' << token << '"';
    }
}

TEST(KeywordReader, ReadsTokensSeparatedByAnyBlank) {
    // Space, tab, newline, vertical tab, form feed and carriage return all separate tokens, and
    // blanks at either end are skipped.
    KeywordReader in(" \tmesh\n12\v-3.5\f1e3\r ");
    EXPECT_EQ(in.word(), std::optional<std::string>("mesh"));
    EXPECT_EQ(in.number(), std::optional<double>(12.0));
    EXPECT_EQ(in.number(), std::optional<double>(-3.5));
    EXPECT_FALSE(in.at_end());
    EXPECT_EQ(in.number(), std::optional<double>(1000.0));
    EXPECT_TRUE(in.at_end());
    EXPECT_FALSE(in.word().has_value());
    EXPECT_FALSE(in.number().has_value());
}

TEST(KeywordReader, NumberConsumesItsWholeTokenAndFailsOnLetters) {
    KeywordReader in("1k 2");
    EXPECT_FALSE(in.number().has_value());  // "1k" is not read as 1
    // The failed read still moved past "1k", so the next number read is 2.
    EXPECT_EQ(in.number(), std::optional<double>(2.0));
}

}  // namespace
}  // namespace vantrel
