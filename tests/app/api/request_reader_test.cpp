/*
 * Tests RequestReader, which reads one JSON object into a ProblemSpec. Members may come in any
 * order with JSON white space around them. Only input is required: domain, topic and mode default
 * to "auto" and payload to empty. Every refusal has its own message, and string() is also driven
 * on its own to show where it leaves the position.
 */
#include "app/api/api.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel {
namespace {

using namespace std::string_literals;
using test_support::failure_message;

// Gives the message of the failure raised by read(), or failure_message's marker when nothing
// fails.
std::string read_error(const std::string& text) {
    return failure_message([&] { RequestReader(text).read(); });
}

void expect_spec(const ProblemSpec& spec, const ProblemSpec& expected, const std::string& context) {
    EXPECT_EQ(spec.domain, expected.domain) << context;
    EXPECT_EQ(spec.topic, expected.topic) << context;
    EXPECT_EQ(spec.input, expected.input) << context;
    EXPECT_EQ(spec.payload, expected.payload) << context;
    EXPECT_EQ(spec.mode, expected.mode) << context;
}

TEST(RequestReader, ReadsMembersInAnyOrderWithDefaults) {
    struct Row {
        std::string text;
        ProblemSpec expected;
    };
    const std::vector<Row> rows = {
        {R"({"input":"2+2"})", {"auto", "auto", "2+2", "", "auto"}},
        {" \t\r\n{ \"mode\" : \"manual\" , \"input\":\"x\",\"domain\":\"logic\",\"topic\":\"t\",\"payload\":\"{}\"} \n\t\r ",
         {"logic", "t", "x", "{}", "manual"}},
        {R"({"input":"","domain":"","topic":""})", {"", "", "", "", "auto"}},
        {R"({"input":"\"\\\/\b\f\n\r\t"})", {"auto", "auto", "\"\\/\b\f\n\r\t", "", "auto"}},
        {R"({"input":"\u00e9\u00E9"})", {"auto", "auto", "\xC3\xA9\xC3\xA9", "", "auto"}},
        {R"({"input":"\ud83d\ude00"})", {"auto", "auto", "\xF0\x9F\x98\x80", "", "auto"}},
        {R"({"input":"\u0041\u07ff\u0800\uffff"})", {"auto", "auto", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", "", "auto"}},
        // Raw bytes at and above 0x7F are copied unchecked.
        {"{\"input\":\"\xE9\x7F\xFF\"}", {"auto", "auto", "\xE9\x7F\xFF", "", "auto"}},
    };
    for (const Row& row : rows) expect_spec(RequestReader(row.text).read(), row.expected, row.text);
}

TEST(RequestReader, EveryRefusalWithItsMessage) {
    // A wrong name is refused as soon as it is read, even in a cut-off document. A vertical tab
    // after the object counts as trailing data, not white space. An escaped NUL is refused after
    // decoding, and a raw NUL is refused as a control character.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "Malformed JSON request"},
        {"[]", "Malformed JSON request"},
        {"{}", "Request requires a string input field"},
        {R"({"domain":"x"})", "Request requires a string input field"},
        {R"({"input":1})", "Malformed JSON request"},
        {R"({"input":null})", "Malformed JSON request"},
        {R"({"input":["a"]})", "Malformed JSON request"},
        {R"({"input":"a",})", "Malformed JSON request"},
        {R"({"input" "a"})", "Malformed JSON request"},
        {R"({"input":"a" "mode":"auto"})", "Malformed JSON request"},
        {R"({"input":"a")", "Malformed JSON request"},
        {R"({input:"a"})", "Malformed JSON request"},
        {R"({"Input":"a"})", "Unknown request field"},
        {R"({"Input":)", "Unknown request field"},
        {R"({"extra":"a","input":"b"})", "Unknown request field"},
        {R"({"input":"a","input":"b"})", "Duplicate request field"},
        {R"({"input":"a"}x)", "Unexpected data after request"},
        {R"({"input":"a"}{})", "Unexpected data after request"},
        {"{\"input\":\"a\"}\v", "Unexpected data after request"},
        {"{\"input\":\"a\"}\0"s, "Unexpected data after request"},
        {R"({"input":"a","mode":"Manual"})", "Mode must be auto or manual"},
        {R"({"input":"a","mode":""})", "Mode must be auto or manual"},
        {R"({"input":"abc)", "Unterminated JSON string"},
        {"{\"input\":\"a\tb\"}", "Unescaped control character in JSON string"},
        {"{\"input\":\"a\0b\"}"s, "Unescaped control character in JSON string"},
        {R"({"input":"a\)", "Unfinished escape"},
        {R"({"input":"\x41"})", "Invalid JSON escape"},
        {R"({"input":"\U0041"})", "Invalid JSON escape"},
        {R"({"input":"\u00)", "Incomplete Unicode escape"},
        {R"({"input":"\u00g1"})", "Invalid Unicode escape"},
        {R"({"input":"\ud83dx"})", "Missing low surrogate"},
        {R"({"input":"\ud83d)", "Missing low surrogate"},
        {R"({"input":"\ud83d\u0041"})", "Invalid low surrogate"},
        {R"({"input":"\ud83d\ud83d"})", "Invalid low surrogate"},
        {R"({"input":"\ud83d\ude0)", "Incomplete Unicode escape"},
        {R"({"input":"\ude00"})", "Unpaired low surrogate"},
        {R"({"input":"\u0000"})", "NUL is not allowed in request fields"},
    };
    for (const auto& [text, message] : rows) EXPECT_EQ(read_error(text), message) << text;
}

TEST(RequestReader, StringLeavesThePositionAfterTheClosingQuote) {
    // Leading spaces are skipped before each quote. The third call finds only blanks and the end
    // of the text, and fail throws exactly the text it is given.
    RequestReader reader(R"(  "a\nb"  "c")");
    EXPECT_EQ(reader.string(), "a\nb");
    EXPECT_EQ(reader.string(), "c");
    EXPECT_EQ(failure_message([&] { reader.string(); }), "Malformed JSON request");
    EXPECT_EQ(failure_message([&] { reader.fail("any text"); }), "any text");
}

TEST(RequestReader, ReadsTheLargestRequestOfTheServer) {
    // A body at the server's 32,768-byte limit, nearly all escapes.
    std::string text = R"({"input":")";
    while (text.size() + 6 + 2 <= 32768) text += "\\u00e9";
    text += "\"}";
    const ProblemSpec spec = RequestReader(text).read();
    EXPECT_EQ(spec.input.size(), (text.size() - 12) / 6 * 2);
}

}  // namespace
}  // namespace vantrel
