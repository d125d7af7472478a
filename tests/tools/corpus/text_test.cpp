#include "tools/corpus/text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/text.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::corpus {
namespace {

using namespace std::string_literals;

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

const std::vector<std::string_view> row_keys{"domain", "topic", "input", "expected_answer", "expected_verification"};

TEST(CorpusText, ReadRowReadsTheMembersOfAWellFormedRow) {
    struct Row {
        std::string line;
        std::vector<std::string> values;
    };
    const std::vector<Row> rows{
        {R"x({"id":"a.b.easy.0","domain":"algebra","topic":"numeric_evaluation","difficulty":"easy","source":"s",)x"
         R"x("input":"1*(5+6)","expected_answer":"11","expected_verification":"verified_exact"})x",
         {"algebra", "numeric_evaluation", "1*(5+6)", "11", "verified_exact"}},
        // Blanks and tabs between tokens; members in any order; names and quotes inside values.
        {"{ \"expected_verification\" :\t\"v\" , \"input\":\"\\\"domain\\\":\\\"inside\\\"\",\"domain\":\"outside\","
         "\"topic\":\"topic\",\"expected_answer\":\"\" }",
         {"outside", "topic", "\"domain\":\"inside\"", "", "v"}},
        {R"x({"domain":"d","topic":"t","input":"a\"b\\c\nd\u00e9","expected_answer":"F = \u03a3m(1)","expected_verification":"v"})x",
         {"d", "t", "a\"b\\c\nd\xC3\xA9", "F = \xCE\xA3m(1)", "v"}},
    };
    // One set of values serves every line, as it does for the comparison's rows.
    std::vector<std::string> values(row_keys.size(), "left over");
    for (const Row& row : rows) {
        EXPECT_EQ(read_row(row.line, row_keys, values), "") << row.line;
        EXPECT_EQ(values, row.values) << row.line;
    }
}

TEST(CorpusText, ReadRowSaysWhyARowIsMalformed) {
    const std::string tail = R"(,"topic":"t","input":"i","expected_answer":"a","expected_verification":"v"})";
    const std::string good = R"({"domain":"d")" + tail;
    const std::vector<std::pair<std::string, std::string>> rows{
        {"", "is empty"},
        {" " + good, "does not begin with '{'"},
        {"[" + good + "]", "does not begin with '{'"},
        {good + " ", "has bytes after its closing '}'"},
        {good + "\r", "has bytes after its closing '}'"},
        {good + "}", "has bytes after its closing '}'"},
        {good + good, "has bytes after its closing '}'"},
        {good.substr(0, good.size() - 1), "ends before its closing '}'"},
        {good.substr(0, good.size() - 2), "ends before its closing '}'"},
        {R"({"domain":"d)", "ends before its closing '}'"},
        {R"({"domain")", "ends before its closing '}'"},
        {"{", "ends before its closing '}'"},
        {"{}", "lacks the member \"domain\""},
        {R"({"domain":"d"})", "lacks the member \"topic\""},
        {R"({"domain":"d","domain":"e")" + tail, "repeats the member \"domain\""},
        {R"({"domain":5)" + tail, "has a member \"domain\" that is not a string"},
        {R"({"id":null,"domain":"d")" + tail, "has a member \"id\" that is not a string"},
        {R"({"domain" "d")" + tail, "is not an object of string members (byte 11)"},
        {R"({"domain":"d";"topic":"t"})", "is not an object of string members (byte 14)"},
        {R"({"domain":"d",})", "is not an object of string members (byte 15)"},
        {R"({domain:"d"})", "is not an object of string members (byte 2)"},
        {R"({"domain":"\u00zz")" + tail, "has a malformed escape (byte 11)"},
        {R"({"do\ud83dmain":"d")" + tail, "has a malformed escape (byte 2)"},
        {"{\"domain\":\"\xC3\x28\"" + tail, "is not valid UTF-8"},
        {"{\"domain\":\"\xED\xA0\x80\"" + tail, "is not valid UTF-8"},
    };
    std::vector<std::string> values(row_keys.size());
    ASSERT_EQ(read_row(good, row_keys, values), "");
    for (const auto& [line, why] : rows) EXPECT_EQ(read_row(line, row_keys, values), why) << line;
    // A long member name is shown cut short.
    const std::string long_name(200, 'n');
    EXPECT_EQ(read_row("{\"" + long_name + "\":1}", row_keys, values),
              "has a member \"" + long_name.substr(0, 64) + "\" that is not a string");
}

TEST(CorpusText, ReadRowInvertsJsonEscapeAsFieldDoes) {
    const std::vector<std::string_view> key{"k"};
    std::vector<std::string> value(1);
    for (const std::string& text : {""s, "x\\\"\n\r\t\\\\"s, "\\n literally"s, "quote \" at end\""s, "ü → ∞"s,
                                   "\x01 bell \x07 escape \x1b"s, "\xF0\x9F\x98\x80"s, "nul \0 byte"s}) {
        const std::string line = "{\"k\":\"" + json_escape(text) + "\"}";
        EXPECT_EQ(read_row(line, key, value), "") << text;
        EXPECT_EQ(value[0], text);
        EXPECT_EQ(field(line, "k"), text);
    }
    // A backslash before any other printable byte takes it literally; before a raw control
    // byte (NUL included) it leaves that byte raw in the string, and the row is malformed.
    EXPECT_EQ(read_row("{\"k\":\"a\\q\\ \\\x7f\"}"s, key, value), "");
    EXPECT_EQ(value[0], "aq \x7f"s);
    EXPECT_EQ(read_row("{\"k\":\"a\\\0\\q\"}"s, key, value), "has an unescaped control character (byte 9)");
}

// A control byte stands in a JSON string only escaped; raw, wherever it falls in a name or a
// value, escaped by a backslash or not, it makes the row malformed, and field() finds nothing.
TEST(CorpusText, ARawControlByteInAStringMakesTheRowMalformed) {
    const std::string tail = R"(,"topic":"t","input":"i","expected_answer":"a","expected_verification":"v"})";
    const std::vector<std::pair<std::string, std::string>> rows{
        {"{\"domain\":\"a\tb\"" + tail, "has an unescaped control character (byte 13)"},
        {"{\"domain\":\"\x01\"" + tail, "has an unescaped control character (byte 12)"},
        {"{\"domain\":\"ab\0\""s + tail, "has an unescaped control character (byte 14)"},
        {"{\"domain\":\"ab\r\"" + tail, "has an unescaped control character (byte 14)"},
        {"{\"domain\":\"ab\n\"" + tail, "has an unescaped control character (byte 14)"},
        {"{\"domain\":\"ab\x1f\"" + tail, "has an unescaped control character (byte 14)"},
        {"{\"domain\":\"a\\\t\"" + tail, "has an unescaped control character (byte 14)"},
        {"{\"do\tmain\":\"d\"" + tail, "has an unescaped control character (byte 5)"},
        {"{\"domain\":\"d\",\"id\":\"\x1b[2J\"" + tail, "has an unescaped control character (byte 21)"},
        // The reader stops at the first fault it meets.
        {"{\"domain\":\"\x01\\u00zz\"" + tail, "has an unescaped control character (byte 12)"},
        {"{\"domain\":\"\\u00zz\x01\"" + tail, "has a malformed escape (byte 11)"},
    };
    std::vector<std::string> values(row_keys.size());
    for (const auto& [line, why] : rows) {
        EXPECT_EQ(read_row(line, row_keys, values), why) << json_escape(line);
        EXPECT_EQ(field(line, line.find("\"id\"") == std::string::npos ? "domain" : "id"), std::nullopt)
            << json_escape(line);
    }
    // Blanks and tabs between tokens are no part of a string; DEL is no control byte of JSON.
    EXPECT_EQ(read_row("{\t\"domain\"\t:\t\"\x7f\"\t" + tail, row_keys, values), "");
    EXPECT_EQ(values[0], "\x7f");
}

// The rows and the toolkit's JSON reader refuse the same bytes raw in a string: one rule.
TEST(CorpusText, RowsAndTheJsonReaderRefuseTheSameRawBytes) {
    const std::vector<std::string_view> key{"k"};
    std::vector<std::string> value(1);
    for (int byte = 0; byte < 0x80; ++byte) {
        if (byte == '"' || byte == '\\') continue;
        std::string text = "a";
        text += static_cast<char>(byte);
        text += 'b';
        const bool row_refused = !read_row("{\"k\":\"" + text + "\"}", key, value).empty();
        bool json_refused = false;
        try {
            workbench::Json::parse("\"" + text + "\"");
        } catch (const std::exception&) {
            json_refused = true;
        }
        EXPECT_EQ(row_refused, json_refused) << byte;
        EXPECT_EQ(row_refused, byte < 0x20) << byte;
    }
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
