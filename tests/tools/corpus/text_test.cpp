#include "tools/corpus/text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/text.hpp"

namespace vantrel::corpus {
namespace {

// The generator writes a row's texts with the engine's json_escape: the bytes every row holds
// (quotes, backslashes, line breaks, UTF-8) come out as they always did.
TEST(CorpusText, RowTextsAreEscapedAsTheyAlwaysWere) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"plain 1*(2+3)", "plain 1*(2+3)"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"line\nnext", "line\\nnext"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"F = Σm(0) ≈ µ", "F = Σm(0) ≈ µ"},
        {"\\n", "\\\\n"},
        // Other control bytes, which no row holds, are written as \u escapes.
        {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\x7f"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(json_escape(text), expected) << text;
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

TEST(CorpusText, FieldInvertsJsonEscape) {
    for (const std::string text : {"", "x\\\"\n\r\t\\\\", "\\n literally", "quote \" at end\"", "ü → ∞",
                                   "\x01 bell \x07 escape \x1b", "\xF0\x9F\x98\x80"}) {
        EXPECT_EQ(field("{\"k\":\"" + json_escape(text) + "\"}", "k"), text) << text;
    }
    // \u escapes, a surrogate pair among them, are decoded; a malformed one makes the row unreadable.
    EXPECT_EQ(field(R"({"k":"\u00e9\ud83d\ude00"})", "k"), "é\xF0\x9F\x98\x80");
    for (const std::string bad : {R"({"k":"\u00"})", R"({"k":"\u00zz"})", R"({"k":"\ud83d"})", R"({"k":"\ude00"})"}) {
        EXPECT_EQ(field(bad, "k"), std::nullopt) << bad;
    }
}

// One walk for several keys finds what a search per key finds: the first quoted name,
// wherever it stands, names that begin alike, names inside values, repeats and missing names.
TEST(CorpusText, FieldsReadsEachKeyAsFieldDoes) {
    const std::vector<std::string_view> keys{"domain", "topic", "input", "expected_answer", "expected_verification"};
    const std::vector<std::string> lines{
        R"x({"id":"a.b.easy.0","domain":"algebra","topic":"numeric_evaluation","difficulty":"easy","source":"s",)x"
        R"x("input":"1*(5+6)","expected_answer":"11","expected_verification":"verified_exact"})x",
        R"x({"topics":"x","topic":"second","input":"\"domain\":\"inside\"","domain":"outside"})x",
        R"x({"input":"a\"b\\c\nd\u00e9","expected_answer":"F = \u03a3m(1)","expected_verification":"v"})x",
        R"x({"topic":"first","topic":"again","domain" : 	"spaced","input":5})x",
        R"x({"expected_answer_x":"no","expected_answer":"yes","expected_verification":"unterminated)x",
        R"x({"domain":"\u00"})x",
        R"x("domain")x",
        "",
    };
    // One set of values serves every line, as it does for the comparison's rows.
    std::vector<std::string> values(keys.size(), "left over");
    for (const std::string& line : lines) {
        const bool all = fields(line, keys, values);
        bool each = true;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::optional<std::string> one = field(line, keys[k]);
            each = each && one.has_value();
            if (one) {
                EXPECT_EQ(values[k], *one) << line << keys[k];
            }
        }
        EXPECT_EQ(all, each) << line;
    }
    EXPECT_TRUE(fields(lines[0], keys, values));
    EXPECT_EQ(values[4], "verified_exact");
    EXPECT_EQ(values[2], "1*(5+6)");
    EXPECT_FALSE(fields(lines[1], keys, values));
    EXPECT_EQ(values[0], "outside");
    EXPECT_EQ(values[1], "second");
    EXPECT_FALSE(fields(lines[3], keys, values));
    EXPECT_EQ(values[0], "spaced");
}

TEST(CorpusText, PrintReportsAFailedWriteOrFlush) {
    std::ostringstream good;
    EXPECT_TRUE(print(good, "line\n"));
    EXPECT_EQ(good.str(), "line\n");
    std::ofstream full("/dev/full");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    // The write fits the buffer; the flush finds the device full.
    EXPECT_FALSE(print(full, "line\n"));
}

TEST(CorpusText, QuotedPathEscapesQuotesAndBackslashes) {
    EXPECT_EQ(quoted_path("test-data"), "\"test-data\"");
    EXPECT_EQ(quoted_path(""), "\"\"");
    EXPECT_EQ(quoted_path("a \"b\"\\c"), "\"a \\\"b\\\"\\\\c\"");
}

}  // namespace
}  // namespace vantrel::corpus
