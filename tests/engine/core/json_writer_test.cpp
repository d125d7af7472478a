#include "engine/core/json_writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

// One document with every kind of value, nesting and text that needs escaping.
void write_sample(JsonWriter& w) {
    w.begin_object();
    w.member("kind", "chart").member("label", "say \"hi\"\\\n\x01 µ");
    w.key("points").begin_array();
    w.begin_array().number(0.1).number(-0.0).end_array();
    w.begin_array().number(1.0 / 3.0, 12).integer(-42).end_array();
    w.end_array();
    w.key("empty").begin_object().end_object();
    w.key("list").begin_array().end_array();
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
    EXPECT_THROW(w.number(std::numeric_limits<double>::infinity()), std::runtime_error);
    EXPECT_THROW(w.end_array(), std::logic_error);
    for (int i = 0; i < 63; ++i) w.begin_array();
    EXPECT_THROW(w.begin_array(), std::logic_error);
}

TEST(Visual, KeepsTheDocumentEscapedAndGivesItBack) {
    const std::string document = "{\"kind\":\"matrix\",\"rows\":\"1\\n2\"}";
    const Visual visual = Visual::from_json(document);
    EXPECT_EQ(visual.escaped(), json_escape(document));
    EXPECT_EQ(visual.json(), document);
    Visual written;
    written.writer().begin_object().member("kind", "matrix").member("rows", "1\n2").end_object();
    EXPECT_EQ(written, visual);
    EXPECT_TRUE(Visual{}.empty());
}

TEST(JsonUnescape, InvertsTheEscaperOnRandomText) {
    std::mt19937 random(7);
    const std::string alphabet = std::string("ab\"\\/\n\t\r\b\f\x01\x1f", 12) + "µ€😀";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const std::string repaired = repair_utf8(text);
        EXPECT_EQ(json_unescape(json_escape(text)), repaired);
    }
}

TEST(JsonUnescape, ReadsEveryEscapeAndRefusesOthers) {
    EXPECT_EQ(json_unescape("\\/\\u00e9\\ud83d\\ude00\\ud800x"), "/é😀\xEF\xBF\xBDx");
    for (const char* bad : {"\\", "\\x", "\\u12", "\\u12G4"}) {
        EXPECT_THROW(json_unescape(bad), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace vantrel
