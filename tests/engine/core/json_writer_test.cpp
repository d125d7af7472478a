/*
 * Exercises JsonWriter and the code around it. The writer takes calls for keys, values and
 * containers and inserts commas and separators itself. It has three layouts: compact, string body
 * (the whole document already escaped for placing inside another JSON string) and readable. Most
 * tests write one document two ways and require identical text. Number output is checked against
 * the C library's %g, Visual is checked as a holder of an escaped document, and json_unescape is
 * checked as the inverse of json_escape.
 */
#include "engine/core/json_writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/text.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

// One document with every kind of value, nesting and text that needs escaping.
void write_sample(JsonWriter& w) {
    w.begin_object();
    // The label holds a quote, a backslash, a newline and control byte 0x01, which become escapes,
    // and µ, which stays as its UTF-8 bytes.
    w.member("kind", "chart").member("label", "say \"hi\"\\\n\x01 µ");
    w.key("points").begin_array();
    // number with no digit count writes 17 significant digits, so 0.1 shows as
    // 0.10000000000000001, and negative zero is written as 0.
    w.begin_array().number(0.1).number(-0.0).end_array();
    // Passing 12 limits 1/3 to twelve digits.
    w.begin_array().number(1.0 / 3.0, 12).integer(-42).end_array();
    w.end_array();
    w.key("empty").begin_object().end_object();
    w.key("list").begin_array().end_array();
    // number_text puts its text in as given, here 1e+300.
    w.key("flags").begin_array().boolean(true).boolean(false).null().number_text("1e+300").end_array();
    w.end_object();
}

TEST(JsonWriter, WritesMembersInOrderWithCommasAndEscapes) {
    std::string out;
    JsonWriter w(out);
    write_sample(w);
    EXPECT_EQ(out,
              "{\"kind\":\"chart\",\"label\":\"say \\\"hi\\\"\\\\\\n\\u0001 µ\",\"points\":[[0.10000000000000001,0],"
              "[0.333333333333,-42]],\"empty\":{},\"list\":[],\"flags\":[true,false,null,1e+300]}");
}

// String body mode must give exactly what escaping the compact document once gives, and unescaping
// it must give the compact document back.
TEST(JsonWriter, StringBodyModeEqualsEscapingTheDocumentOnce) {
    std::string plain;
    JsonWriter direct(plain);
    write_sample(direct);
    std::string body;
    JsonWriter nested(body, true);
    write_sample(nested);
    EXPECT_EQ(body, json_escape(plain));
    EXPECT_EQ(json_unescape(body), plain);
}

TEST(JsonWriter, RefusesNonFiniteNumbersAndUnbalancedContainers) {
    std::string out;
    JsonWriter w(out);
    // Infinity has no JSON form and throws runtime_error; closing with nothing open throws
    // logic_error.
    EXPECT_THROW(w.number(std::numeric_limits<double>::infinity()), std::runtime_error);
    EXPECT_THROW(w.end_array(), std::logic_error);
    // Sixty-three nested arrays are accepted and the sixty-fourth is refused.
    for (int i = 0; i < 63; ++i) w.begin_array();
    EXPECT_THROW(w.begin_array(), std::logic_error);
}

// Up to 23 bytes of escapes, slashes, NUL and pieces of multi-byte characters (so also
// invalid UTF-8).
std::string random_text(std::mt19937& random) {
    // The explicit length 13 takes in the literal's terminating NUL byte. The multi-byte
    // characters are picked one byte at a time, so texts often hold split, invalid UTF-8
    // sequences.
    const std::string alphabet = std::string("ab\"\\/\n\t\r\b\f\x01\x1f", 13) + "µ€😀";
    std::string text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

TEST(JsonWriter, StringBodyModeEscapesRandomTextTwice) {
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = random_text(random);
        std::string plain;
        JsonWriter(plain).begin_object().member(text, text).end_object();
        std::string body;
        JsonWriter(body, true).begin_object().member(text, text).end_object();
        // Each text serves as both key and value, so keys are escaped through the same path as
        // values.
        ASSERT_EQ(body, json_escape(plain)) << round;
    }
}

TEST(JsonWriter, CopiesFinishedTextsAndWritesUnsignedCounts) {
    std::string out;
    JsonWriter w(out);
    // json_text copies a finished JSON text unchanged, and escaped_string writes its text between
    // quotes without escaping it again, so the backslash-n and the raw 0x01 come out as given. The
    // unsigned count is the largest 64-bit value.
    w.begin_array().json_text("{\"x\":[1,\"a\"]}").escaped_string("a\\nb\x01").unsigned_integer(18446744073709551615u);
    w.end_array();
    EXPECT_EQ(out, "[{\"x\":[1,\"a\"]},\"a\\nb\x01\",18446744073709551615]");
    // Inside a string body both are escaped once more, like the rest of the document.
    std::string body;
    JsonWriter(body, true).begin_array().json_text("{\"x\":1}").escaped_string("q\\\"").end_array();
    EXPECT_EQ(body, json_escape("[{\"x\":1},\"q\\\"\"]"));
}

TEST(JsonWriter, ReadableLayoutPutsLineContainersOnLinesAndSpacesTheRest) {
    std::string out;
    // In readable layout, containers opened with the _lines calls put each member on its own line,
    // indented two spaces per level. Other containers stay on one line with ", " and ": ". An
    // empty lines container writes as its brackets with two spaces inside.
    JsonWriter w = JsonWriter::readable(out);
    w.begin_object_lines().member("name", "x").key("tags").begin_array().string("a").string("b").end_array();
    w.key("rows").begin_array_lines();
    w.begin_object().key("n").integer(1).member("ok", true).end_object();
    w.begin_object().key("n").integer(2).member("ok", false).end_object();
    w.end_array().key("none").begin_object_lines().end_object().key("empty").begin_array_lines().end_array();
    w.key("counts").begin_object_lines().key("a").integer(3).end_object().end_object();
    EXPECT_EQ(out,
              "{\n"
              "  \"name\": \"x\",\n"
              "  \"tags\": [\"a\", \"b\"],\n"
              "  \"rows\": [\n"
              "    {\"n\": 1, \"ok\": true},\n"
              "    {\"n\": 2, \"ok\": false}\n"
              "  ],\n"
              "  \"none\": {  },\n"
              "  \"empty\": [  ],\n"
              "  \"counts\": {\n"
              "    \"a\": 3\n"
              "  }\n"
              "}");
}

// Names fixed when the program is built write as the same names given at run time, in every
// layout, the longest (16 bytes) and the empty name among them, across the gathering buffer.
TEST(JsonWriter, FixedNamesWriteAsRunTimeNames) {
    // Names are made at compile time. The 16-byte one is the longest in the set, and the set
    // includes the empty name and one with spaces and punctuation that need no escaping.
    static constexpr JsonWriter::Name fixed[] = {JsonWriter::Name("real"), JsonWriter::Name("phase_deg"),
                                                 JsonWriter::Name("sixteen_bytes_ok"), JsonWriter::Name(""),
                                                 JsonWriter::Name("a b/c:{}")};
    const auto write = [](JsonWriter& w, bool use_fixed) {
        w.begin_object();
        // Two hundred rounds make the document long enough to pass the gathering buffer many
        // times, so names fall at many positions relative to its end.
        for (int round = 0; round < 200; ++round) {
            for (const JsonWriter::Name& name : fixed) {
                if (use_fixed) {
                    w.key(name).begin_array().integer(round).end_array();
                    w.member(name, "text");
                } else {
                    w.key(name.text()).begin_array().integer(round).end_array();
                    w.member(name.text(), "text");
                }
            }
        }
        w.end_object();
    };
    // Layout 0 is compact, 1 is string body and 2 is readable.
    for (const int layout : {0, 1, 2}) {
        std::string expected, actual;
        {
            JsonWriter by_text = layout == 2 ? JsonWriter::readable(expected) : JsonWriter(expected, layout == 1);
            write(by_text, false);
            JsonWriter by_name = layout == 2 ? JsonWriter::readable(actual) : JsonWriter(actual, layout == 1);
            write(by_name, true);
        }
        EXPECT_EQ(actual, expected) << layout;
    }
    std::string out;
    JsonWriter(out).begin_object().key(fixed[2]).string("x").end_object();
    EXPECT_EQ(out, "{\"sixteen_bytes_ok\":\"x\"}");
}

// An object of number members written in one piece is the object written member by member: in
// every layout, as the first element and after others, at the top and nested, across the
// gathering buffer, with digits of every length it takes, and with more or longer members than
// one piece holds.
TEST(JsonWriter, NamedMembersWriteAsMembersNamedAtRunTime) {
    static constexpr JsonWriter::Name names[] = {JsonWriter::Name("component"), JsonWriter::Name(""),
                                                 JsonWriter::Name("sixteen_bytes_ok")};
    // Texts of each road: plain ones up to the short limit, then longer ones and ones to escape.
    const std::vector<std::string> texts = {"",           "R",        "Vsource_12345678", "seventeen_bytes_x",
                                            "a\"quote\"", "tab\there", "\xc3\xa9t\xc3\xa9",  std::string(40, 'n')};
    const auto write = [&](JsonWriter& w, bool named) {
        w.begin_array();
        // Rounds of different lengths, so that every member meets the gathering buffer's end.
        for (int round = 0; round < 90; ++round) {
            w.begin_object();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // The name index moves with the round, so over the rounds each name meets each
                // text.
                const JsonWriter::Name& name = names[(i + static_cast<std::size_t>(round)) % 3];
                if (named) {
                    w.member(name, texts[i]).key(name).integer(round);
                } else {
                    w.member(name.text(), texts[i]).key(name.text()).integer(round);
                }
            }
            if (named) {
                w.key(names[0]).begin_object().member(names[2], texts[round % 8]).end_object();
            } else {
                w.key(names[0].text()).begin_object().member(names[2].text(), texts[round % 8]).end_object();
            }
            w.end_object();
            // The trailing string of round % 7 letters shifts where the next object starts, so
            // members meet the buffer end at changing offsets.
            w.string(std::string(static_cast<std::size_t>(round % 7), 'x'));
        }
        w.end_array();
    };
    for (const int layout : {0, 1, 2}) {
        std::string expected, actual;
        {
            JsonWriter at_run_time = layout == 2 ? JsonWriter::readable(expected) : JsonWriter(expected, layout == 1);
            write(at_run_time, false);
            JsonWriter named = layout == 2 ? JsonWriter::readable(actual) : JsonWriter(actual, layout == 1);
            write(named, true);
        }
        ASSERT_EQ(actual, expected) << layout;
    }
    // Plain texts of every length the short road copies, against documents written by hand.
    const std::string letters = "abcdefghijklmnopq";
    // Lengths run from 0 to 17, one past the 16-byte plain text listed above. Each length is
    // checked as a member value, a key and a lone string.
    for (std::size_t n = 0; n <= letters.size(); ++n) {
        const std::string text = letters.substr(0, n);
        for (const bool body : {false, true}) {
            // In body mode every quote of the document appears as backslash-quote.
            const std::string q = body ? "\\\"" : "\"";
            std::string member_out, key_out, string_out;
            JsonWriter(member_out, body).begin_object().member(names[0], text).end_object();
            JsonWriter(key_out, body).begin_object().key(text).integer(1).end_object();
            JsonWriter(string_out, body).string(text);
            EXPECT_EQ(member_out, "{" + q + "component" + q + ":" + q + text + q + "}") << n;
            EXPECT_EQ(key_out, "{" + q + text + q + ":1}") << n;
            EXPECT_EQ(string_out, q + text + q) << n;
        }
    }
    // A compact document's first member, to check against one written by hand.
    std::string out;
    JsonWriter(out).begin_object().member(names[0], "R1").member(names[1], "").key(names[2]).integer(7).end_object();
    // The empty name is written as "" followed by its value, like any other name.
    EXPECT_EQ(out, "{\"component\":\"R1\",\"\":\"\",\"sixteen_bytes_ok\":7}");
}

TEST(JsonWriter, NumberObjectsWriteAsTheirMembersInTurn) {
    static constexpr JsonWriter::Name names[] = {JsonWriter::Name("imag"), JsonWriter::Name("magnitude"),
                                                 JsonWriter::Name("sixteen_bytes_ok"), JsonWriter::Name("")};
    // Each row holds one object's member digits, written as given. Names pair with members by
    // position, and the five-member row reuses the first name for its last member.
    const std::vector<std::vector<std::string>> cases = {
        {"0", "-1.2345678901234567e-300", "180", "1.2345678901234567e-300"},
        {"0", "123", "-180", "-123"},
        {},
        {"1"},
        {"5", "6", "7", "8", "9"},                              // more members than one piece takes
        {"0", std::string(33, '1'), "0", "0"},                  // a longer value
        {"-0.00012345678901234567", "1e+300", "2", "3"},
        {"12345678", "123456789012345", "1234567890123456", std::string(32, '7')},  // each piece's edges
        {"1234567", "-12", "", "12345678901234567"},
    };
    const auto write = [&](JsonWriter& w, bool whole) {
        w.begin_array();
        for (int round = 0; round < 60; ++round) {
            for (const std::vector<std::string>& digits : cases) {
                if (whole) {
                    if (digits.size() == 5) {
                        w.number_object({{&names[0], digits[0]}, {&names[1], digits[1]}, {&names[2], digits[2]},
                                         {&names[3], digits[3]}, {&names[0], digits[4]}});
                    } else {
                        std::vector<JsonWriter::NumberMember> members;
                        for (std::size_t i = 0; i < digits.size(); ++i) members.push_back({&names[i], digits[i]});
                        // number_object takes a braced list, so rows of 0, 1 and 4 members each
                        // need their own call form; these and the five-member row are the only
                        // sizes in the cases.
                        switch (members.size()) {
                            case 0: w.number_object({}); break;
                            case 1: w.number_object({members[0]}); break;
                            default: w.number_object({members[0], members[1], members[2], members[3]}); break;
                        }
                    }
                } else {
                    w.begin_object();
                    // names[i % 4] gives the same name order as the whole-object call, including
                    // the first name again for a fifth member.
                    for (std::size_t i = 0; i < digits.size(); ++i) w.key(names[i % 4]).number_text(digits[i]);
                    w.end_object();
                }
            }
            // An ordinary object after each round puts number_object output between other
            // elements, not only at the array's start.
            w.begin_object().key(names[1]).integer(round).end_object();
        }
        w.end_array();
    };
    for (const int layout : {0, 1, 2}) {
        std::string expected, actual, top;
        {
            JsonWriter in_turn = layout == 2 ? JsonWriter::readable(expected) : JsonWriter(expected, layout == 1);
            write(in_turn, false);
            JsonWriter whole = layout == 2 ? JsonWriter::readable(actual) : JsonWriter(actual, layout == 1);
            write(whole, true);
        }
        EXPECT_EQ(actual, expected) << layout;
    }
    std::string out;
    // Written with no container open, the object is a whole document on its own.
    JsonWriter(out).number_object({{&names[0], "0"}, {&names[1], "2.5"}});
    EXPECT_EQ(out, "{\"imag\":0,\"magnitude\":2.5}");
}

// What the C library's %.<digits>g writes for `value` (+0 for negative zero).
std::string printf_general(double value, int digits) {
    char text[64];
    // Zero compares equal to negative zero, so both print as +0, matching the writer, which writes
    // -0.0 as 0.
    std::snprintf(text, sizeof text, "%.*g", digits, value == 0.0 ? 0.0 : value);
    return text;
}

TEST(JsonWriterNumbers, MatchPrintfGeneralFormatOnEdgeValues) {
    // The list includes the smallest subnormal, both sides of the smallest normal, and the largest
    // double. It also has values whose rounding carries into a new digit or switches between fixed
    // and exponent form, such as 9.9999999999995e-5 rounding to 0.0001 at 12 digits. Last come
    // integers near 2^52 and 2^53, where doubles space out.
    std::vector<double> values{5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, 1.7976931348623157e308,
                               0.5, 1.5, 2.5, 0.125, 1e-5, 9.9999999999995e-5, 999999999999.5, 99999999999999999.0,
                               123456789012.5, 0.30000000000000004, 1.0 / 3.0, 4503599627370496.5, 9007199254740993.0};
    for (int exponent = -320; exponent <= 308; ++exponent) {
        const double power = std::pow(10.0, exponent);
        // Each power of ten from 1e-320 to 1e308 is tried with both neighbouring doubles and with
        // five times itself; 5e308 overflows to infinity and is skipped below.
        values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power), 5 * power});
    }
    for (const double value : values) {
        if (!std::isfinite(value)) continue;  // 5e308
        for (const double signed_value : {value, -value}) {
            // %g uses exponent form when the decimal exponent is below −4 or at least the digit
            // count, so 12, 15 and 17 digits move that switch to different places.
            for (const int digits : {12, 15, 17}) {
                std::string out;
                append_general(out, signed_value, digits);
                ASSERT_EQ(out, printf_general(signed_value, digits)) << digits;
            }
        }
    }
}

TEST(JsonWriterNumbers, MatchPrintfGeneralFormatOnRandomValues) {
    std::mt19937_64 random(29);
    for (int i = 0; i < 400000; ++i) {
        const double value = test_support::printf_sample(random, i);
        for (const int digits : {12, 17}) {
            std::string out;
            append_general(out, value, digits);
            ASSERT_EQ(out, printf_general(value, digits)) << i;
        }
    }
}

TEST(JsonWriterNumbers, WrittenIntoABufferAsAppendedToAString) {
    // Every road of the formatter: zero, the exact integer arithmetic at both ends of its
    // range, subnormals and magnitudes past it, each exponent form, negatives.
    std::mt19937_64 random(31);
    std::vector<double> values{0.0, -0.0, 5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, 0.5, 1e-5,
                               9.9999999999995e-5, 4503599627370496.5, 9007199254740993.0, -1.0 / 3.0, 123456789.0};
    for (int i = 0; i < 2000; ++i) values.push_back(test_support::printf_sample(random, i));
    for (const double value : values) {
        for (const int digits : {1, 12, 17}) {
            std::string appended = "x";
            append_general(appended, value, digits);
            std::array<char, 64> buffer;
            buffer.fill('#');
            // write_general writes into raw memory and returns the end of what it wrote. The '#'
            // fill shows that no byte past 48 is touched, for any digit count including 1.
            const char* end = write_general(buffer.data(), value, digits);
            ASSERT_LE(end - buffer.data(), 48);
            ASSERT_EQ("x" + std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data())), appended) << value << " " << digits;
            ASSERT_EQ(std::string(buffer.data() + 48, 16), std::string(16, '#'));
        }
    }
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        std::array<char, 48> buffer;
        buffer.fill('#');
        // A non-finite value throws before any byte is written, leaving the fill untouched.
        EXPECT_THROW(write_general(buffer.data(), bad, 17), std::runtime_error);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(48, '#'));
    }
}

TEST(Visual, KeepsTheDocumentEscapedAndGivesItBack) {
    const std::string document = "{\"kind\":\"matrix\",\"rows\":\"1\\n2\"}";
    const Visual visual = Visual::from_json(document);
    // Visual keeps the escaped form and json() unescapes it back; a document written through
    // writer() compares equal to the same one given as text.
    EXPECT_EQ(visual.escaped(), json_escape(document));
    EXPECT_EQ(visual.json(), document);
    Visual written;
    written.writer().begin_object().member("kind", "matrix").member("rows", "1\n2").end_object();
    EXPECT_EQ(written, visual);
    EXPECT_TRUE(Visual{}.empty());
}

// A deferred picture is the same document as one written at once, wherever it is read.
TEST(Visual, DeferredDocumentReadsAndWritesAsTheWrittenOne) {
    const auto write = [](JsonWriter& w) {
        w.begin_object().member("kind", "chart").key("points").begin_array();
        for (int i = 0; i < 300; ++i) w.begin_array().integer(i).number(i / 7.0).end_array();
        w.end_array().member("label", "say \"hi\"\n").end_object();
    };
    Visual now;
    {
        JsonWriter w = now.writer();
        write(w);
    }
    // The deferred visual must read as the eager one through escaped(), json(), comparison and the
    // bundle's JSON.
    const Visual later = Visual::deferred(write, 16);
    EXPECT_FALSE(later.empty());
    EXPECT_EQ(later.escaped(), now.escaped());
    EXPECT_EQ(later.json(), now.json());
    EXPECT_EQ(later, now);

    SolutionBundle eager, deferred;
    eager.visual = now;
    deferred.visual = later;
    EXPECT_EQ(deferred.to_json(), eager.to_json());
    // A writer asked for again replaces the deferred document.
    Visual replaced = later;
    // Asking the copy for a writer replaces its document with {}, while the visual it was copied
    // from still reads as before.
    replaced.writer().begin_object().end_object();
    EXPECT_EQ(replaced.json(), "{}");
    EXPECT_EQ(later.json(), now.json());
}

// The size hint only makes room: the document is the same whether the hint is short of it,
// far past it or absent, and it still replaces what the visual held.
TEST(Visual, WriterWithASizeHintWritesTheSameDocument) {
    // The lambda takes the writer by value, so the temporary from writer(hint) can be passed
    // straight in.
    const auto write = [](JsonWriter w) {
        w.begin_object().member("kind", "chart").key("points").begin_array();
        for (int i = 0; i < 200; ++i) w.begin_array().integer(i).number(-i / 3.0).end_array();
        w.end_array().member("label", "a \"b\"").end_object();
    };
    Visual plain;
    write(plain.writer());
    ASSERT_GT(plain.size(), 4000u);
    // The hints are 0, 1, just under, equal to, and a hundred times the real size, each starting
    // from a visual that held other text.
    for (const std::size_t hint : {std::size_t{0}, std::size_t{1}, plain.size() - 1, plain.size(), 100 * plain.size()}) {
        Visual hinted = Visual::from_json("{\"old\":1}");
        write(hinted.writer(hint));
        EXPECT_EQ(hinted.escaped(), plain.escaped()) << hint;
        EXPECT_EQ(hinted.json(), plain.json()) << hint;
    }
}

TEST(JsonWriter, DocumentStringIsRefusedInsideAStringBody) {
    std::string body;
    JsonWriter nested(body, true);
    nested.begin_array();
    // A writer in string body mode throws logic_error from document_string.
    EXPECT_THROW(nested.document_string([](JsonWriter& w) { w.null(); }), std::logic_error);
}

// The writer gathers small pieces: a long document with texts of every length, written across
// many gathering blocks, equals the same document joined by hand, and the string holds each
// complete value as soon as it ends.
TEST(JsonWriter, LongDocumentsEqualTheirPiecesJoined) {
    std::mt19937 random(5);
    std::string out;
    std::string expected = "[";
    {
        JsonWriter w(out);
        w.begin_array();
        // Every third element is an integer. The others are runs of up to 399 letters, with a
        // quote put into some of the even-numbered ones so they need escaping.
        for (int i = 0; i < 3000; ++i) {
            if (i > 0) expected += ',';
            if (i % 3 == 0) {
                w.integer(i);
                expected += std::to_string(i);
            } else {
                std::string text(random() % 400, 'a');
                if (!text.empty() && i % 2 == 0) text[random() % text.size()] = '"';
                w.string(text);
                expected.append(1, '"').append(json_escape(text)).append(1, '"');
            }
        }
        w.end_array();
        expected += ']';
        // Once the top-level array closes, the string already holds the whole text with no flush.
        EXPECT_EQ(out, expected);
        // The writer still accepts a value after the document ends and appends it with no
        // separator.
        w.number(0.5);
        EXPECT_EQ(out, expected + "0.5");
    }
    std::string partial;
    JsonWriter open(partial);
    open.begin_array().integer(1);
    // flush pushes out the gathered text of a document still open, here the unclosed array and its
    // first element.
    open.flush();
    EXPECT_EQ(partial, "[1");
}

// The text must be the one written element by element, with the array's other elements before
// and after, in both modes, however long the run.
TEST(JsonWriter, ElementsWrittenInPartsEqualElementsWrittenInTurn) {
    const auto element = [](JsonWriter& w, std::size_t i) {
        w.begin_object().key("i").integer(static_cast<std::int64_t>(i)).key("x").number(1.0 / (1.0 + i));
        w.member("s", i % 3 == 0 ? "a\"b" : "plain").end_object();
    };
    for (const bool body : {false, true}) {
        // Counts cover zero, one, values just below, at and above multiples of 1024, and 5000.
        for (const std::size_t count : {0u, 1u, 1023u, 1024u, 2048u, 2049u, 5000u, 8192u}) {
            std::string joined, in_turn;
            {
                JsonWriter w(joined, body);
                // elements calls the callback with the writer and each index from 0 to count−1,
                // and its output must sit between the -1 and the -2 just as elements written one
                // by one do.
                w.begin_array().integer(-1).elements(count, element).integer(-2).end_array();
            }
            {
                JsonWriter w(in_turn, body);
                w.begin_array().integer(-1);
                for (std::size_t i = 0; i < count; ++i) element(w, i);
                w.integer(-2).end_array();
            }
            ASSERT_EQ(joined, in_turn) << body << " " << count;
        }
    }
}

TEST(JsonWriter, ElementsPassOnTheFirstFailureOfAnyPart) {
    for (const std::size_t failing : {0u, 1500u, 4095u}) {
        std::string out;
        JsonWriter w(out);
        w.begin_array();
        try {
            // Exactly one index throws in each run, at the start, the middle or the end, and that
            // exception must reach the caller with its message unchanged.
            w.elements(4096, [failing](JsonWriter& part, std::size_t i) {
                if (i == failing) throw std::runtime_error("element " + std::to_string(i));
                part.integer(static_cast<std::int64_t>(i));
            });
            ADD_FAILURE() << "no exception for " << failing;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "element " + std::to_string(failing));
        }
    }
}

TEST(JsonUnescape, InvertsTheEscaperOnRandomText) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = random_text(random);
        const std::string repaired = repair_utf8(text);
        // The round trip gives the repaired text, not the input, because escaping replaces invalid
        // UTF-8 sequences.
        EXPECT_EQ(json_unescape(json_escape(text)), repaired);
    }
}

TEST(JsonUnescape, ReadsEveryEscapeAndRefusesOthers) {
    EXPECT_EQ(json_unescape("\\/\\u00e9\\ud83d\\ude00\\u0000x"), std::string("/é😀\0x", 9));
    for (const char* bad : {"\\", "\\x", "\\u12", "\\u12G4", "\\ud800x", "\\udc00"}) {
        EXPECT_THROW(json_unescape(bad), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace vantrel
