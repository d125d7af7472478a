#include "tools/corpus/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::corpus {
namespace {

TEST(CorpusText, EscapesQuotesBackslashesAndLineBreaksOnly) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"plain 1*(2+3)", "plain 1*(2+3)"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"line\nnext", "line\\nnext"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {std::string("\x01\x1f\x7f", 3), std::string("\x01\x1f\x7f", 3)},
        {"F = Σm(0) ≈ µ", "F = Σm(0) ≈ µ"},
        {"\\n", "\\\\n"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(esc(text), expected) << text;
}

TEST(CorpusText, FieldReadsAStringMemberOrNothing) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {R"({"topic":"kmap","input":"x"})", "kmap"},
        {R"({"topic" :  	"spaced"})", "spaced"},
        {R"({"topic":""})", ""},
        {R"({"topic":"a\"b\\c\nd\te\rf\/g"})", std::string("a\"b\\c\nd\te\rf/g")},
        {R"({"other":"x"})", std::nullopt},
        {R"({"topic":5})", std::nullopt},
        {R"({"topic"})", std::nullopt},
        {R"({"topic":"unterminated)", std::nullopt},
        {R"({"topic":"ends in backslash\)", std::nullopt},
        {R"({"topics":"x","topic":"second"})", "second"},
        {R"({"input":"\"topic\":\"inside\"","topic":"outside"})", "outside"},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(field(line, "topic"), expected) << line;
}

TEST(CorpusText, FieldInvertsEsc) {
    for (const std::string text : {"", "x\\\"\n\r\t\\\\", "\\n literally", "quote \" at end\"", "ü → ∞"}) {
        EXPECT_EQ(field("{\"k\":\"" + esc(text) + "\"}", "k"), text) << text;
    }
}

TEST(CorpusText, QuotedPathEscapesQuotesAndBackslashes) {
    EXPECT_EQ(quoted_path("test-data"), "\"test-data\"");
    EXPECT_EQ(quoted_path(""), "\"\"");
    EXPECT_EQ(quoted_path("a \"b\"\\c"), "\"a \\\"b\\\"\\\\c\"");
}

}  // namespace
}  // namespace vantrel::corpus
