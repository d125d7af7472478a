/*
 * Tests Json, a variant that holds null, a boolean, a finite number, text, a list or an object,
 * together with its checked accessors, its bounded reader Json::parse and its compact writer dump.
 * Objects keep their members sorted by byte order, which fixes both iteration order and written
 * order. The reader enforces a byte limit (32768 by default), a depth of 16 below the top, at most
 * 12000 values, unique member names and NUL-free text, and each refusal has its own message.
 * Seeded random tests compare reader numbers with finite_number and check that writing then
 * reading reproduces values bit for bit. A last test runs the shared test-suite files.
 */
#include "workbench/toolkit/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbench/toolkit/helpers.hpp"
#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

// One message serves both the depth limit and the value-count limit, so tests of either limit
// compare against it.
constexpr const char* nesting = "Structured input is too deeply nested or contains too many values";

// The message of the runtime error that `action` throws, or "(no failure)".
using test_support::failure_message;

std::string parse_error(std::string_view text) {
    // Uses the default byte limit, so any text above 32768 bytes fails on size alone.
    return failure_message([&] { Json::parse(text); });
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    // Reserving the final size up front avoids regrowth on the 30000-piece inputs below.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// ---- value and accessors ------------------------------------------------------------------

TEST(JsonValue, DefaultIsNullAndEachConstructorPicksItsAlternative) {
    EXPECT_TRUE(Json().is_null());
    // The alternative indices are fixed: 0 null, 1 boolean, 2 number, 3 text, 4 list, 5 object.
    // same() below relies on comparing them directly.
    EXPECT_EQ(Json().value.index(), 0u);
    EXPECT_EQ(Json(true).value.index(), 1u);
    EXPECT_EQ(Json(2.5).value.index(), 2u);
    // An int becomes a number, not a boolean.
    EXPECT_EQ(Json(7).value.index(), 2u);
    // A string literal picks text rather than converting to bool.
    EXPECT_EQ(Json("text").value.index(), 3u);
    EXPECT_EQ(Json(std::string("text")).value.index(), 3u);
    EXPECT_EQ(Json(Json::Array{1.0, "a"}).value.index(), 4u);
    EXPECT_EQ(Json(Json::Object{{"kind", "drawing"}, {"width", 640.0}}).value.index(), 5u);
    EXPECT_EQ(Json(7).number(), 7.0);
}

TEST(JsonValue, RefusesNonFiniteNumbers) {
    const double huge = 1e308;
    // huge * 10 overflows to infinity; every non-finite value is refused at construction, so a
    // Json never holds one.
    for (const double value : {std::nan(""), huge * 10, -huge * 10, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(failure_message([&] {
                      const Json number(value);
                      (void)number;
                  }), "Non-finite number in structured result") << value;
    }
    // Negative zero keeps its sign in the stored value; only the writer drops it.
    const Json negative_zero(-0.0);
    ASSERT_TRUE(negative_zero.is_number());
    EXPECT_TRUE(std::signbit(negative_zero.number()));
    // The extremes of the finite range are stored unchanged.
    EXPECT_EQ(Json(std::numeric_limits<double>::max()).number(), std::numeric_limits<double>::max());
    EXPECT_EQ(Json(std::numeric_limits<double>::denorm_min()).number(), std::numeric_limits<double>::denorm_min());
}

TEST(JsonValue, MembersAreKeptInAscendingByteOrder) {
    // Byte order puts "" first and upper case before lower case, and a space (0x20) sorts "a b"
    // before "ab".
    const Json object = Json::parse(R"({"b":1,"B":2,"a":3,"x1":4,"y1":5,"":6,"ab":7,"a b":8})");
    std::vector<std::string> names;
    for (const auto& [name, member] : object.object()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "a b", "ab", "b", "x1", "y1"}));
    EXPECT_EQ(object.dump(), R"({"":6,"B":2,"a":3,"a b":8,"ab":7,"b":1,"x1":4,"y1":5})");
}

TEST(JsonValue, CopiesAreDeep) {
    Json original(Json::Object{{"list", Json::Array{1.0, 2.0}}});
    Json copy = original;
    // Editing the copy through the non-const object() accessor leaves the original untouched.
    std::get<Json::Array>(copy.object()["list"].value).push_back(3.0);
    copy.object()["extra"] = true;
    EXPECT_EQ(original.dump(), R"({"list":[1,2]})");
    EXPECT_EQ(copy.dump(), R"({"extra":true,"list":[1,2,3]})");
}

TEST(JsonAccessors, KindAccessorsReturnTheHeldValueOrThrow) {
    const Json text("abc"), number(4.5), flag(false), list(Json::Array{1.0}), object(Json::Object{{"k", 1.0}}), null;
    EXPECT_EQ(text.string(), "abc");
    EXPECT_EQ(number.number(), 4.5);
    EXPECT_FALSE(flag.boolean());
    EXPECT_EQ(list.array().size(), 1u);
    EXPECT_EQ(object.object().size(), 1u);

    struct Row {
        std::function<void()> call;
        const char* message;
    };
    // Each accessor names the kind it expected. The last row shows that the non-const object()
    // refuses a list just as the const one does.
    const Row rows[] = {
        {[&] { (void)number.string(); }, "Expected text"},
        {[&] { (void)null.string(); }, "Expected text"},
        {[&] { (void)text.number(); }, "Expected a finite number"},
        {[&] { (void)flag.number(); }, "Expected a finite number"},
        {[&] { (void)number.boolean(); }, "Expected true or false"},
        {[&] { (void)null.boolean(); }, "Expected true or false"},
        {[&] { (void)object.array(); }, "Expected a list"},
        {[&] { (void)text.array(); }, "Expected a list"},
        {[&] { (void)list.object(); }, "Expected an object"},
        {[&] { (void)null.object(); }, "Expected an object"},
        {[&] { Json copy = list; (void)copy.object(); }, "Expected an object"},
    };
    for (const Row& row : rows) EXPECT_EQ(failure_message(row.call), row.message);
}

TEST(JsonAccessors, IntegerTestsRangeBeforeIntegrality) {
    struct Row {
        Json value;
        int lo, hi;
        const char* expected;  // the integer as text, or the message
    };
    // Every refusal of a number uses the range message, even for a fraction inside the range such
    // as 2.5 in 1..16. A non-number fails in the number check first. −0.0 yields 0.
    const Row rows[] = {
        {10.0, 0, 10, "10"},
        {0.0, 0, 10, "0"},
        {-0.0, 0, 10, "0"},
        {10.5, 0, 10, "Integer must be between 0 and 10"},
        {11.0, 0, 10, "Integer must be between 0 and 10"},
        {-1.0, 0, 10, "Integer must be between 0 and 10"},
        {-0.5, 0, 10, "Integer must be between 0 and 10"},
        {0.5, 1, 16, "Integer must be between 1 and 16"},
        {2.5, 1, 16, "Integer must be between 1 and 16"},
        {16.0, 1, 16, "16"},
        {-5.0, -5, 5, "-5"},
        {-5.5, -5, 5, "Integer must be between -5 and 5"},
        {1e300, 0, 10, "Integer must be between 0 and 10"},
        {"3", 0, 10, "Expected a finite number"},
        {Json(), 0, 10, "Expected a finite number"},
    };
    for (const Row& row : rows) {
        std::string outcome;
        try {
            // A result and a refusal share one column: either the integer as text or the error
            // message.
            outcome = std::to_string(row.value.integer(row.lo, row.hi));
        } catch (const std::runtime_error& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, row.expected) << row.value.dump() << " in " << row.lo << ".." << row.hi;
    }
}

TEST(JsonAccessors, MemberLookups) {
    // step holds null and frequency holds text, to show that members that are present but wrongly
    // typed are refused rather than replaced by the default.
    const Json doc = Json::parse(R"({"label":3,"name":"n","step":null,"frequency":"1k","x":1.5})");
    ASSERT_NE(doc.find("x"), nullptr);
    EXPECT_EQ(doc.find("x")->number(), 1.5);
    // find returns a null pointer for an absent name, while at throws "Missing field: " followed
    // by the name.
    EXPECT_EQ(doc.find("y"), nullptr);
    EXPECT_EQ(doc.at("name").string(), "n");
    EXPECT_EQ(doc.text("name", "none"), "n");
    // text and numeric fall back to the default only when the member is absent.
    EXPECT_EQ(doc.text("absent", "none"), "none");
    EXPECT_EQ(doc.numeric("x", 2.0), 1.5);
    EXPECT_EQ(doc.numeric("absent", 2.0), 2.0);
    EXPECT_TRUE(doc.at("step").is_null());

    const Json list = Json::parse("[1]");
    const Json null;
    const Json empty = Json::parse("{}");
    struct Row {
        std::function<void()> call;
        const char* message;
    };
    // A null member is not treated as absent. Any receiver that is not an object fails with
    // "Expected an object", whatever name is asked for.
    const Row rows[] = {
        {[&] { (void)list.find("x"); }, "Expected an object"},
        {[&] { (void)null.find("x"); }, "Expected an object"},
        {[&] { (void)list.at("x"); }, "Expected an object"},
        {[&] { (void)empty.at("x"); }, "Missing field: x"},
        {[&] { (void)doc.at("X"); }, "Missing field: X"},
        {[&] { (void)doc.text("label", "none"); }, "Expected text"},
        {[&] { (void)doc.text("step", "none"); }, "Expected text"},
        {[&] { (void)list.text("label", "none"); }, "Expected an object"},
        {[&] { (void)doc.numeric("frequency", 1000); }, "Expected a finite number"},
        {[&] { (void)doc.numeric("step", 1e-4); }, "Expected a finite number"},
        {[&] { (void)null.numeric("step", 1e-4); }, "Expected an object"},
    };
    for (const Row& row : rows) EXPECT_EQ(failure_message(row.call), row.message);
    // An empty object gives the default for every name.
    EXPECT_EQ(empty.text("label", "none"), "none");
}

TEST(JsonAccessors, OnlyNamesTheSmallestUnlistedMember) {
    // only takes the allowed names; the first present member in byte order that is not allowed is
    // reported.
    const Json doc = Json::parse(R"({"d":1,"c":2,"a":3})");
    // Both c and d are unknown; c is named because it sorts first.
    EXPECT_EQ(failure_message([&] { doc.only({"a", "b"}); }), "Unknown field: c");
    EXPECT_EQ(failure_message([&] { doc.only({"a", "b", "c", "d"}); }), "(no failure)");
    // Allowed names that are absent cause no refusal.
    EXPECT_EQ(failure_message([&] { doc.only({"a", "c", "d", "e", "f", "g", "h"}); }), "(no failure)");
    EXPECT_EQ(failure_message([&] { Json::parse("{}").only({"a", "b"}); }), "(no failure)");
    EXPECT_EQ(failure_message([&] { Json::parse(R"({"A":1})").only({"a", "b"}); }), "Unknown field: A");
    EXPECT_EQ(failure_message([&] { Json::parse("[]").only({"a", "b"}); }), "Expected an object");
    // Names match whole and case-sensitively: "ab" is not made up of "a" and "b".
    EXPECT_EQ(failure_message([&] { Json::parse(R"({"ab":1})").only({"a", "b"}); }), "Unknown field: ab");
}

TEST(JsonAccessors, MutableObjectAcceptsNewMembers) {
    Json doc(Json::Object{{"kind", "drawing"}});
    doc.object()["width"] = 640.0;
    // emplace builds the Json from an int, and the dump writes it as 480.
    doc.object().emplace("height", 480);
    EXPECT_EQ(doc.dump(), R"({"height":480,"kind":"drawing","width":640})");
}

// ---- reader ---------------------------------------------------------------------------------

TEST(JsonReader, RefusesEachFaultWithItsMessage) {
    struct Row {
        std::string text;
        std::string message;
    };
    // Form feed, vertical tab and a byte-order mark are not whitespace. Any byte that cannot start
    // a value, including the closer after a trailing comma, reports "Invalid numeric value". A
    // leading zero ends the number, so "01" leaves data after it. Duplicate names are found after
    // escapes are decoded, and an overflowing number quotes at most 60 bytes of its text.
    const Row rows[] = {
        {"", "Missing JSON value"},
        {" \t\r\n", "Missing JSON value"},
        {"\f1", "Invalid numeric value"},
        {"\v1", "Invalid numeric value"},
        {"\xEF\xBB\xBF{}", "Invalid numeric value"},
        {"[1,]", "Invalid numeric value"},
        {R"({"a":1,})", R"(Expected '"' in structured input)"},
        {"{", R"(Expected '"' in structured input)"},
        {"{1:2}", R"(Expected '"' in structured input)"},
        {"{'a':1}", R"(Expected '"' in structured input)"},
        {R"({"a"})", "Expected ':' in structured input"},
        {R"({"a" 1})", "Expected ':' in structured input"},
        {"[1", "Expected ',' in structured input"},
        {R"({"a":1)", "Expected ',' in structured input"},
        {"[1 2]", "Expected ',' in structured input"},
        {R"({"a":1 "b":2})", "Expected ',' in structured input"},
        {"[1}", "Expected ',' in structured input"},
        {"[", "Missing JSON value"},
        {R"({"a":)", "Missing JSON value"},
        {"[1,", "Missing JSON value"},
        {"01", "Unexpected data after JSON"},
        {"[01]", "Expected ',' in structured input"},
        {"-", "Missing digits"},
        {"[-", "Missing digits"},
        {"-x", "Invalid numeric value"},
        {"- 1", "Invalid numeric value"},
        {"+1", "Invalid numeric value"},
        {".5", "Invalid numeric value"},
        {"NaN", "Invalid numeric value"},
        {"Infinity", "Invalid numeric value"},
        {"-Infinity", "Invalid numeric value"},
        {"tru", "Invalid numeric value"},
        {"nul", "Invalid numeric value"},
        {"True", "Invalid numeric value"},
        {"]", "Invalid numeric value"},
        {"1.", "Missing fractional digits"},
        {"1.e3", "Missing fractional digits"},
        {"-0.", "Missing fractional digits"},
        {"1e", "Missing exponent digits"},
        {"1e+", "Missing exponent digits"},
        {"1E-", "Missing exponent digits"},
        {"1ex", "Missing exponent digits"},
        {"[1e]", "Missing exponent digits"},
        {"1e999", "Invalid finite number: 1e999"},
        {"-1e999", "Invalid finite number: -1e999"},
        {"1" + repeat("0", 400), "Invalid finite number: 1" + repeat("0", 59)},
        {"truex", "Unexpected data after JSON"},
        {"[truex]", "Expected ',' in structured input"},
        {"1 2", "Unexpected data after JSON"},
        {"{} x", "Unexpected data after JSON"},
        {std::string("1\0", 2), "Unexpected data after JSON"},
        {"1\f", "Unexpected data after JSON"},
        {"0x10", "Unexpected data after JSON"},
        {"1.5.2", "Unexpected data after JSON"},
        {R"({"a":1,"a":2})", "Duplicate field: a"},
        {R"({"a":1,"\u0061":2})", "Duplicate field: a"},
        {R"({"a":1,"a":[})", "Invalid numeric value"},
        {R"({"a":{"b":1,"b":1}})", "Duplicate field: b"},
        {R"(["\ude00"])", "Unpaired surrogate"},
        {R"("\udfff")", "Unpaired surrogate"},
        {R"("\ud83d")", "Missing low surrogate"},
        {R"("\ud83dx")", "Missing low surrogate"},
        {R"("\ud83d\n")", "Missing low surrogate"},
        {R"("\ud83d\)", "Missing low surrogate"},
        {R"("\ud83d\u0041")", "Invalid low surrogate"},
        {R"("\ud83d\ud83d")", "Invalid low surrogate"},
        {R"("\ud83d\u12")", "Invalid Unicode escape"},
        {R"("\ud83d\u12)", "Incomplete Unicode escape"},
        {R"("\u0000")", "NUL is not allowed in text"},
        {R"({"\u0000":1})", "NUL is not allowed in text"},
        {R"("\u12")", "Invalid Unicode escape"},
        {R"("\u12)", "Incomplete Unicode escape"},
        {R"("\u)", "Incomplete Unicode escape"},
        {R"("\uGGGG")", "Invalid Unicode escape"},
        {"\"\\", "Incomplete text escape"},
        {R"("\x")", "Invalid text escape"},
        {R"("\')", "Invalid text escape"},
        {R"("\U0041")", "Invalid text escape"},
        {"\"a\tb\"", "Unescaped control character in text"},
        {"\"a\nb\"", "Unescaped control character in text"},
        {std::string("\"a\0b\"", 5), "Unescaped control character in text"},
        {"\"\x1f\"", "Unescaped control character in text"},
        {"\"abc", "Unterminated text"},
        {"\"", "Unterminated text"},
        {R"(["a\"])", "Unterminated text"},
    };
    // Every row is far below the default byte limit, so each reports its own message.
    for (const Row& row : rows) EXPECT_EQ(parse_error(row.text), row.message) << row.text;
}

TEST(JsonReader, ReadsScalars) {
    EXPECT_TRUE(Json::parse("null").is_null());
    // Space, tab, carriage return and line feed around a literal are skipped.
    EXPECT_TRUE(Json::parse(" true ").boolean());
    EXPECT_FALSE(Json::parse("\t\r\nfalse").boolean());
    struct Row {
        const char* text;
        double value;
    };
    // 1e-400 underflows to zero rather than failing; the extreme rows reach the smallest subnormal
    // and the largest double.
    const Row rows[] = {
        {"0", 0.0},         {"1E5", 100000.0},  {"1e+2", 100.0},   {"-12.5e-1", -1.25},
        {"0.5", 0.5},       {"123", 123.0},     {"1e-400", 0.0},   {"0e0", 0.0},
        {"-0.0", 0.0},      {"1E+0", 1.0},      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    for (const Row& row : rows) EXPECT_EQ(Json::parse(row.text).number(), row.value) << row.text;
    // "-0" keeps its sign bit, which the equality checks above cannot see.
    const Json negative_zero = Json::parse("-0");
    ASSERT_TRUE(negative_zero.is_number());
    EXPECT_TRUE(std::signbit(negative_zero.number()));
}

TEST(JsonReader, DecodesEscapesAndCopiesRawBytes) {
    struct Row {
        std::string text;
        std::string decoded;
    };
    // Surrogate pairs combine into one four-byte UTF-8 sequence, and single escapes become one to
    // three bytes depending on the code point. An escaped backslash before u stays as text rather
    // than starting a second escape.
    const Row rows[] = {
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"},
        {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u0041")", "A"},
        {R"("\u007F")", "\x7F"},
        {R"("\u0080")", "\xC2\x80"},
        {R"("\u07ff")", "\xDF\xBF"},
        {R"("\u0800")", "\xE0\xA0\x80"},
        {R"("\uFFFF")", "\xEF\xBF\xBF"},
        {R"("\u0001")", "\x01"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"\"caf\xC3\xA9 \x7F\"", "caf\xC3\xA9 \x7F"},
        // Bytes that are not UTF-8 read as U+FFFD, one for each bad sequence.
        {"\"\xFF\xFE\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\"a\xC3(\"", "a\xEF\xBF\xBD("},
        {R"("")", ""},
        {R"("\\u0000")", "\\u0000"},
    };
    for (const Row& row : rows) EXPECT_EQ(Json::parse(row.text).string(), row.decoded) << row.text;
}

TEST(JsonReader, KeysThatDifferOnlyInInvalidBytesAreDuplicates) {
    // Both keys read as U+FFFD; accepting them would write a document with a repeated key.
    try {
        // Invalid raw bytes are replaced before the name is checked, so two different bytes
        // collide as one name.
        Json::parse("{\"\xFF\":1,\"\xFE\":2}");
        FAIL() << "expected a duplicate";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Duplicate field: \xEF\xBF\xBD");
    }
    const Json doc = Json::parse("{\"\xFF\":[\"\xC0\"]}");
    // Replaced bytes are written back as valid text, so the document survives a second read
    // unchanged.
    EXPECT_EQ(Json::parse(doc.dump()), doc);
}

TEST(JsonReader, ReadsStructuresWithWhitespaceBetweenTokens) {
    // Whitespace is allowed before and after every token, and empty containers may hold spaces.
    const Json doc = Json::parse(" {\n \"a\" : [ 1 , true , null , \"x\" , { } , [ ] ] ,\r\n\t\"b\":{\"c\":-2}} ");
    EXPECT_EQ(doc.dump(), R"({"a":[1,true,null,"x",{},[]],"b":{"c":-2}})");
    EXPECT_EQ(doc.at("b").at("c").number(), -2.0);
    // Empty containers read back with zero elements.
    EXPECT_EQ(Json::parse("[ ]").array().size(), 0u);
    EXPECT_EQ(Json::parse("{ }").object().size(), 0u);
}

TEST(JsonReader, LimitsNestingToSixteenLevelsBelowTheTop) {
    // The top-level list is depth 0, so 17 nested lists put the innermost at depth 16, the deepest
    // allowed; 18 nested lists are refused.
    EXPECT_EQ(parse_error(repeat("[", 17) + repeat("]", 17)), "(no failure)");
    EXPECT_EQ(parse_error(repeat("[", 18) + repeat("]", 18)), nesting);
    // A scalar at depth 16 is fine, at depth 17 not.
    EXPECT_EQ(parse_error(repeat("[", 16) + "1" + repeat("]", 16)), "(no failure)");
    // A scalar inside 17 lists sits at depth 17 and is refused just like a container would be.
    EXPECT_EQ(parse_error(repeat("[", 17) + "1" + repeat("]", 17)), nesting);
    EXPECT_EQ(parse_error(repeat(R"({"a":)", 16) + "1" + repeat("}", 16)), "(no failure)");
    EXPECT_EQ(parse_error(repeat(R"({"a":)", 17) + "1" + repeat("}", 17)), nesting);
    EXPECT_EQ(parse_error(repeat(R"({"a":)", 16) + "{}" + repeat("}", 16)), "(no failure)");
    // The nesting test comes before anything is read at that depth, even a bad byte.
    EXPECT_EQ(parse_error(repeat("[", 18) + "x"), nesting);
    // A deep unclosed document is refused without exhausting the stack.
    EXPECT_EQ(parse_error(repeat("[", 30000)), nesting);
}

TEST(JsonReader, LimitsTheDocumentTo12000Values) {
    // A list of n zeros counts as n + 1 values, the list itself included.
    const auto list_of = [](std::size_t n) {
        std::string text = "[";
        text += repeat("0,", n - 1);
        text += "0]";
        return text;
    };
    // 11999 zeros plus the list make 12000 values, exactly the limit.
    const Json largest = Json::parse(list_of(11999));
    EXPECT_EQ(largest.array().size(), 11999u);
    // 12000 zeros make 12001 values and are refused with the shared limit message.
    EXPECT_EQ(parse_error(list_of(12000)), nesting);
    // Containers count, member names do not.
    EXPECT_EQ(parse_error("[[" + repeat("0,", 11997) + "0]]"), "(no failure)");
    EXPECT_EQ(parse_error("[[" + repeat("0,", 11998) + "0]]"), nesting);
    std::string object = "{";
    for (int i = 0; i < 11999; ++i) object += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    // 11999 members plus the object make 12000 values. The byte limit is raised to 1 << 20 because
    // this text is far above 32768 bytes.
    EXPECT_EQ(failure_message([&] { Json::parse(object + "}", 1 << 20); }), "(no failure)");
    // One more member makes 12001 values; member names are not counted as values.
    EXPECT_EQ(failure_message([&] { Json::parse(object + ",\"x\":0}", 1 << 20); }), nesting);
}

TEST(JsonReader, RefusesTextsAboveTheByteLimitBeforeReading) {
    // Two quotes plus 32766 letters make exactly 32768 bytes, the default limit, which is still
    // accepted.
    const std::string at_limit = "\"" + repeat("a", 32766) + "\"";
    ASSERT_EQ(at_limit.size(), 32768u);
    // The decoded text has 32766 bytes once the quotes are removed.
    EXPECT_EQ(Json::parse(at_limit).string().size(), 32766u);
    const std::string above = "\"" + repeat("a", 32767) + "\"";
    EXPECT_EQ(parse_error(above), "Structured JSON exceeds its bounded byte limit");
    // Trailing whitespace counts toward the limit too.
    EXPECT_EQ(parse_error("1" + repeat(" ", 32767)), "(no failure)");
    EXPECT_EQ(parse_error("1" + repeat(" ", 32768)), "Structured JSON exceeds its bounded byte limit");
    // Invalid text above the limit still gets the limit message: nothing is read.
    EXPECT_EQ(parse_error(repeat("x", 32769)), "Structured JSON exceeds its bounded byte limit");
    // An explicit limit replaces the default: "[1,2]" is 5 bytes, so it is refused at 4 and
    // accepted at 5.
    EXPECT_EQ(failure_message([] { Json::parse("[1,2]", 4); }), "Structured JSON exceeds its bounded byte limit");
    EXPECT_EQ(failure_message([] { Json::parse("[1,2]", 5); }), "(no failure)");
}

// The reader converts numbers with a fast path; it must agree with finite_number, its
// reference, on every form the grammar admits, extreme exponents and long mantissas included.
TEST(JsonReader, NumbersAgreeWithTheStreamReader) {
    std::mt19937_64 random(20240611);
    // Appends count random decimal digits drawn from the shared generator.
    const auto digits = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>('0' + random() % 10);
        return out;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (random() % 2) text += '-';
        const int integer_digits = static_cast<int>(random() % 25);
        // Integer parts have no leading zero, as the grammar requires, and hold up to 24 digits;
        // the fraction holds up to 25 digits.
        text += integer_digits == 0 ? std::string("0") : std::to_string(1 + random() % 9) + digits(integer_digits - 1);
        if (random() % 2) {
            text += '.';
            text += digits(1 + static_cast<int>(random() % 25));
        }
        if (random() % 2) {
            text += random() % 2 ? 'e' : 'E';
            const int sign = static_cast<int>(random() % 3);
            if (sign == 1) text += '+';
            if (sign == 2) text += '-';
            // Exponents either stay small or reach up to 399, so both overflow and underflow
            // occur.
            text += std::to_string(random() % 2 ? random() % 30 : random() % 400);
        }
        std::string expected;
        try {
            // The expected outcome is either the number's bit pattern or the refusal message, so
            // refusals must match word for word too.
            expected = std::to_string(std::bit_cast<std::uint64_t>(finite_number(text)));
        } catch (const std::runtime_error& e) {
            expected = e.what();
        }
        std::string actual;
        try {
            // The reader's outcome in the same form: the number's bits or its message.
            actual = std::to_string(std::bit_cast<std::uint64_t>(Json::parse(text).number()));
        } catch (const std::runtime_error& e) {
            actual = e.what();
        }
        ASSERT_EQ(actual, expected) << text;
    }
}

// Short plain decimals take their own exact route; every length up to and past its 15-digit
// reach must still give the bits of the reference conversion, signed zero included.
TEST(JsonReader, ShortDecimalsAgreeWithTheStreamReader) {
    std::mt19937_64 random(7);
    // Fixed texts cover signed zeros, 15- and 16-digit runs of nines, and integers just above 2^52
    // and 2^53, where neighbouring doubles lie further apart.
    std::vector<std::string> texts = {"0", "-0", "0.0", "-0.0", "0.000", "1", "-1", "0.1", "0.3",
                                      "2.675", "999999999999999", "9999999999999999",
                                      "0.999999999999999", "0.9999999999999999", "123456789.012345",
                                      "1234567890.123456", "4503599627370497", "9007199254740993",
                                      "0.000000000000001", "0.0000000000000001", "100000000000000.5"};
    for (int i = 0; i < 40000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int total = 1 + static_cast<int>(random() % 17);
        // total is 1 to 17 digits, split at a random point between the integer part and the
        // fraction.
        const int integer_digits = static_cast<int>(random() % static_cast<unsigned>(total + 1));
        if (integer_digits == 0) {
            text += '0';
        } else {
            text += static_cast<char>('1' + random() % 9);
            for (int k = 1; k < integer_digits; ++k) text += static_cast<char>('0' + random() % 10);
        }
        if (integer_digits < total) {
            text += '.';
            for (int k = integer_digits; k < total; ++k) text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // finite_number accepts every well-formed decimal here, so both conversions yield a value.
        const double expected = finite_number(text);
        const double actual = Json::parse(text).number();
        // Comparing bits keeps the sign of texts such as "-0" and "-0.000" in view.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

// Members in any order: the result holds each once, and a repeated name, wherever its first
// use stood, is refused naming it, once the repeated member's value has been read.
TEST(JsonReader, FindsRepeatedNamesInAnyOrder) {
    std::mt19937_64 random(11);
    const std::vector<std::string> names = {"a", "b", "ab", "ba", "b0", "history", "id", "z"};
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> order;
        // One to seven members are drawn from eight names, so repeats are common.
        const std::size_t count = 1 + random() % 7;
        for (std::size_t k = 0; k < count; ++k) order.push_back(names[random() % names.size()]);
        std::string text = "{";
        std::map<std::string, double> expected;
        std::string repeated;
        for (std::size_t k = 0; k < order.size(); ++k) {
            // Member k gets the value k, so each surviving value shows which occurrence was kept.
            text += (k ? ",\"" : "\"") + order[k] + "\":" + std::to_string(k);
            // Only the first repetition is recorded, because the reader must name that one; once
            // it is set, the short-circuit stops filling the map.
            if (repeated.empty() && !expected.emplace(order[k], static_cast<double>(k)).second) {
                repeated = order[k];
            }
        }
        text += "}";
        if (!repeated.empty()) {
            EXPECT_EQ(parse_error(text), "Duplicate field: " + repeated) << text;
            continue;
        }
        const Json doc = Json::parse(text);
        ASSERT_EQ(doc.object().size(), expected.size()) << text;
        // With no repeats, each name holds the value of its only occurrence.
        for (const auto& [name, number] : expected) EXPECT_EQ(doc.at(name).number(), number) << text;
    }
    // A fault inside the repeated member's value comes before the repetition.
    EXPECT_EQ(parse_error(R"({"b":1,"a":2,"b":[1,})"), "Invalid numeric value");
    EXPECT_EQ(parse_error(R"({"b":1,"a":2,"a":[[1],[2,3]]})"), "Duplicate field: a");
}

// Lists inside lists keep their own elements in order at every depth.
TEST(JsonReader, NestedListsKeepTheirElements) {
    const Json doc = Json::parse(R"([[1,[2,3],[]],4,[[5],{"k":[6,[7]]}],[8,9,10,11,12]])");
    // Nested lists dump to the same compact text, so no element moves between levels.
    EXPECT_EQ(doc.dump(), R"([[1,[2,3],[]],4,[[5],{"k":[6,[7]]}],[8,9,10,11,12]])");
    EXPECT_EQ(doc.array()[2].array()[1].at("k").array()[1].array()[0].number(), 7.0);
    // A truncated inner list fails where the next value should start.
    EXPECT_EQ(parse_error("[[1,2],[3,"), "Missing JSON value");
}

// ---- writer ---------------------------------------------------------------------------------

TEST(JsonWriter, WritesCompactTextWithSortedMembers) {
    const Json drawing(Json::Object{{"width", 640.0}, {"kind", "drawing"}, {"commands", Json::Array{}}});
    // Members are written in name order, regardless of construction order.
    EXPECT_EQ(drawing.dump(), R"({"commands":[],"kind":"drawing","width":640})");
    struct Row {
        Json value;
        const char* text;
    };
    const Row rows[] = {
        {Json(), "null"},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(-0.0), "0"},
        {Json(0.1), "0.10000000000000001"},
        {Json(1e21), "1e+21"},
        {Json(-2.5), "-2.5"},
        {Json(1e-7), "9.9999999999999995e-08"},
        {Json(123456789.0), "123456789"},
        {Json("say \"hi\"\n"), R"("say \"hi\"\n")"},
        {Json("tab\t\x01/\\"), R"("tab\t\u0001/\\")"},
        {Json("\xC3\xA9\xFF"), "\"\xC3\xA9\xEF\xBF\xBD\""},
        {Json(Json::Array{}), "[]"},
        {Json(Json::Object{}), "{}"},
        {Json(Json::Array{1.0, Json(), "a", Json::Array{Json::Object{}}}), R"([1,null,"a",[{}]])"},
        {Json(Json::Object{{"q\"", 1.0}, {"n\n", 2.0}}), R"({"n\n":2,"q\"":1})"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.value.dump(), row.text);
}

// A random document built from every kind of value, with awkward texts and numbers.
Json random_value(std::mt19937_64& random, int depth) {
    // Below depth 5, any of the six kinds can appear; from depth 5 on only the four scalar kinds,
    // so nesting stops there.
    const int kind = static_cast<int>(random() % (depth < 5 ? 6 : 4));
    switch (kind) {
        case 0: return Json();
        case 1: return Json(random() % 2 == 0);
        case 2: {
            double value;
            do {
                value = std::bit_cast<double>(random());
            } while (!std::isfinite(value));
            // One number in three is a multiple of 1/8 between −125 and 125, so it has a short
            // expansion.
            if (random() % 3 == 0) value = static_cast<double>(static_cast<std::int64_t>(random() % 2001) - 1000) / 8;
            return Json(value);
        }
        case 3: {
            std::string text;
            const char* pieces[] = {"a", "\"", "\\", "\n", "\x01", "/", "\xC3\xA9", "\xF0\x9F\x98\x80", " ", "\x7F"};
            const int length = static_cast<int>(random() % 8);
            // Up to 7 pieces that mix characters needing escapes with multibyte sequences.
            for (int i = 0; i < length; ++i) text += pieces[random() % 10];
            return Json(text);
        }
        case 4: {
            Json::Array list;
            const int size = static_cast<int>(random() % 5);
            // Each element comes from a call one level deeper, which keeps the depth bound.
            for (int i = 0; i < size; ++i) list.push_back(random_value(random, depth + 1));
            return Json(std::move(list));
        }
        default: {
            Json::Object object;
            const int size = static_cast<int>(random() % 5);
            for (int i = 0; i < size; ++i) {
                // Names are one lowercase letter plus a fixed two-byte suffix; a repeated letter
                // overwrites the member, so an object may hold fewer than size members.
                object[std::string(1, static_cast<char>('a' + random() % 26)) + "\xC3\xA9"] = random_value(random, depth + 1);
            }
            return Json(std::move(object));
        }
    }
}

// Bitwise comparison, so a number that reads back as a neighbouring double is caught.
bool same(const Json& a, const Json& b) {
    // Different alternatives never match, so a number that reads back as some other kind fails
    // here.
    if (a.value.index() != b.value.index()) return false;
    if (a.is_number()) {
        // Negative zero is written as 0 and reads back as positive zero, so the original is
        // normalized before the bit comparison.
        const double x = a.number() == 0.0 ? 0.0 : a.number();
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(b.number());
    }
    if (a.is_array()) {
        // The four-iterator form of std::equal also requires equal lengths.
        return std::equal(a.array().begin(), a.array().end(), b.array().begin(), b.array().end(), same);
    }
    if (a.is_object()) {
        if (a.object().size() != b.object().size()) return false;
        // Both objects iterate in sorted order, so walking them in step pairs up matching names.
        for (auto i = a.object().begin(), j = b.object().begin(); i != a.object().end(); ++i, ++j) {
            if (i->first != j->first || !same(i->second, j->second)) return false;
        }
        return true;
    }
    // Null, booleans and text are compared with Json's own ==.
    return a == b;
}

TEST(JsonWriter, WritingThenReadingGivesTheSameValue) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const Json original = random_value(random, 0);
        const std::string text = original.dump();
        // A raised byte limit keeps large random documents from failing on size.
        const Json again = Json::parse(text, 1 << 20);
        ASSERT_TRUE(same(original, again)) << text;
        // Writing the reread value gives the same text, so a value has only one written form.
        ASSERT_EQ(again.dump(), text);
    }
}

TEST(JsonWriter, NumbersRoundTripExactly) {
    std::mt19937_64 random(99);
    // Edge doubles: the largest and smallest normal values, the smallest subnormal, a value just
    // below the normal range, 2^53 + 1 (which no double holds), and 1e22 and 1e23 on either side
    // of the last power of ten a double holds exactly.
    std::vector<double> values = {0.1, 1.0 / 3.0, std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(), 5e-324, 2.2250738585072009e-308,
                                  9007199254740993.0, 1e22, 1e23, -1e-300, 123456789012345678.0};
    for (int i = 0; i < 50000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
    }
    for (const double value : values) {
        // A lone number is a complete document, and reading it back must restore the exact bits.
        const std::string text = Json(value).dump();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(Json::parse(text).number()), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

// ---- the public JSON parsing test suite -----------------------------------------------------

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as stored, which matters for the invalid UTF-8 that the accepted
    // i_ names show.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The suite's files lie outside the repository, in the shared folder beside it. A plain clone
// without that folder skips this test; CI, which has it, sets VANTREL_REQUIRE_SHARED_TESTDATA
// so that missing files fail instead of passing unnoticed.
TEST(JsonTestSuite, AcceptsAndRefusesAsTheSuiteSaysWithNamedExceptions) {
    const std::filesystem::path directory = std::filesystem::path(VANTREL_SHARED_DIR) / "testdata" / "jsontestsuite";
    if (!std::filesystem::is_directory(directory)) {
        const char* required = std::getenv("VANTREL_REQUIRE_SHARED_TESTDATA");
        // Any non-empty value of the variable turns a folder that does not exist into a failure.
        if (required != nullptr && *required != '\0') {
            FAIL() << "JSON test suite files are required but missing: " << directory;
        }
        // FAIL returns from the test, so the skip runs only when the variable is unset or empty.
        GTEST_SKIP() << "JSON test suite files not found at " << directory
                     << " (the shared folder beside the repository); set VANTREL_REQUIRE_SHARED_TESTDATA=1 to fail instead";
    }

    // y_ files that this reader refuses on purpose.
    const std::map<std::string, std::string> refused_y = {
        {"y_object_duplicated_key.json", "Duplicate field: a"},            // member names must be unique
        {"y_object_duplicated_key_and_value.json", "Duplicate field: a"},  // even with equal values
        {"y_object_escaped_null_in_key.json", "NUL is not allowed in text"},  // the escape of code point 0
        {"y_string_null_escape.json", "NUL is not allowed in text"},          // is refused everywhere
    };
    // i_ files that this reader accepts; every other i_ file is refused.
    const std::set<std::string> accepted_i = {
        // Underflow is not an error: these read as zero.
        "i_number_double_huge_neg_exp.json",
        "i_number_real_underflow.json",
        // Long integers within the double range read as the nearest double.
        "i_number_too_big_neg_int.json",
        "i_number_too_big_pos_int.json",
        "i_number_very_big_negative_int.json",
        // Raw bytes inside quotes that are not UTF-8 read as U+FFFD.
        "i_string_UTF-8_invalid_sequence.json",
        "i_string_UTF8_surrogate_U+D800.json",
        "i_string_invalid_utf-8.json",
        "i_string_iso_latin_1.json",
        "i_string_lone_utf8_continuation_byte.json",
        "i_string_not_in_unicode_range.json",
        "i_string_overlong_sequence_2_bytes.json",
        "i_string_overlong_sequence_6_bytes.json",
        "i_string_overlong_sequence_6_bytes_null.json",
        "i_string_truncated-utf-8.json",
    };

    // Counts per file prefix, checked against the suite's totals at the end.
    int y_files = 0, n_files = 0, i_files = 0;
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // Only .json files named with a one-letter prefix and an underscore are tested; anything
        // else in the folder is ignored.
        if (name.size() < 2 || name[1] != '_' || entry.path().extension() != ".json") continue;
        seen.insert(name);
        const std::string text = read_file(entry.path());
        std::string outcome = "accepted";
        try {
            // Parsed with the default limits.
            const Json value = Json::parse(text);
            // Whatever is accepted is written as valid JSON that reads back to the same text.
            const std::string written = value.dump();
            // The written form is reread with a larger byte limit, since escaping can make it
            // longer than the input.
            EXPECT_EQ(Json::parse(written, 1 << 20).dump(), written) << name;
        } catch (const std::runtime_error& e) {
            // The outcome becomes the refusal message, which is checked against each prefix's rule
            // below.
            outcome = e.what();
        }
        switch (name[0]) {
            case 'y':
                ++y_files;
                // y_ files must be accepted unless they are listed, in which case the exact listed
                // message is required.
                if (const auto refusal = refused_y.find(name); refusal != refused_y.end()) {
                    EXPECT_EQ(outcome, refusal->second) << name;
                } else {
                    EXPECT_EQ(outcome, "accepted") << name;
                }
                break;
            case 'n':
                ++n_files;
                // n_ files must be refused; their message is not checked.
                EXPECT_NE(outcome, "accepted") << name;
                break;
            case 'i':
                ++i_files;
                // i_ files must be accepted exactly when they are listed in accepted_i.
                EXPECT_EQ(outcome == "accepted", accepted_i.count(name) == 1) << name << ": " << outcome;
                break;
            default: break;
        }
    }
    // Fixed counts catch a folder that holds a different set of suite files.
    EXPECT_EQ(y_files, 95);
    EXPECT_EQ(n_files, 188);
    EXPECT_EQ(i_files, 35);
    // Every listed exception must name a file that was seen, so a stale entry cannot pass simply
    // by never matching.
    for (const auto& [name, message] : refused_y) EXPECT_EQ(seen.count(name), 1u) << name;
    for (const auto& name : accepted_i) EXPECT_EQ(seen.count(name), 1u) << name;
}

}  // namespace
}  // namespace vantrel::workbench
