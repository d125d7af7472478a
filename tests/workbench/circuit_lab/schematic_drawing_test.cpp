#include "workbench/circuit_lab/schematic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/schematic_testing.hpp"

namespace vantrel::workbench {
namespace {

std::vector<Json> commands(const Schematic& schematic) {
    const Json document = draw(schematic, topology(schematic));
    return document.at("commands").array();
}

// The commands after the 475 grid dots.
std::vector<Json> drawn(const Schematic& schematic) {
    std::vector<Json> all = commands(schematic);
    return {all.begin() + 475, all.end()};
}

Json line(double x1, double y1, double x2, double y2) {
    return Json::Object{{"op", "line"}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"color", "#234b40"}, {"width", 2}};
}

Json text(double x, double y, const std::string& words, int size) {
    return Json::Object{{"op", "text"}, {"x", x}, {"y", y}, {"text", words}, {"size", size}, {"anchor", "center"}};
}

bool has(const std::vector<Json>& list, const Json& command) {
    return std::find(list.begin(), list.end(), command) != list.end();
}

// The text command whose words are `words`.
Json text_of(const std::vector<Json>& list, const std::string& words) {
    for (const Json& c : list) {
        if (c.at("op").string() == "text" && c.at("text").string() == words) return c;
    }
    return Json();
}

SchematicPart component(const std::string& id, const std::string& type, Point a, bool vertical) {
    return {id, type, "1", a, vertical ? Point{a.x, a.y + 4} : Point{a.x + 4, a.y}};
}

TEST(SchematicDrawing, EmptySheetIsTheGridAlone) {
    const Json document = draw(Schematic{}, topology(Schematic{}));
    EXPECT_EQ(document.at("kind").string(), "drawing");
    EXPECT_EQ(document.at("width").number(), 816);
    EXPECT_EQ(document.at("height").number(), 624);
    EXPECT_EQ(document.at("title").string(),
              "Circuit schematic. Dots are connected junctions; wire crossings without a dot are not connected. Source "
              "polarity and current arrows follow terminal one to terminal two.");
    const auto& all = document.at("commands").array();
    ASSERT_EQ(all.size(), 475u);
    EXPECT_EQ(all[0].dump(), R"({"color":"#dce4df","fill":"#dce4df","op":"circle","r":1,"x":24,"y":24})");
    EXPECT_EQ(all[1].at("x").number(), 56);
    EXPECT_EQ(all[25].at("y").number(), 56);
    EXPECT_EQ(all[474].at("x").number(), 792);
    EXPECT_EQ(all[474].at("y").number(), 600);
}

TEST(SchematicDrawing, HorizontalResistorInItsFrame) {
    Schematic schematic;
    schematic.parts = {component("R1", "R", {10, 4}, false)};
    const std::vector<Json> list = drawn(schematic);
    // Two leads, nine zigzag strokes, two labels, two terminal dots, then two dots and labels.
    ASSERT_EQ(list.size(), 2u + 9 + 2 + 2 + 4);
    EXPECT_EQ(list[0], line(344, 152, 384, 152));
    EXPECT_EQ(list[1], line(432, 152, 472, 152));
    EXPECT_EQ(list[2], line(384, 152, 387, 161));
    EXPECT_EQ(list[10], line(429, 143, 432, 152));
    EXPECT_EQ(list[11], text(408, 120, "R1", 12));
    EXPECT_EQ(list[12], text(408, 184, "1", 12));
    EXPECT_EQ(list[13].dump(), R"({"color":"#234b40","fill":"#234b40","op":"circle","r":3,"x":344,"y":152})");
    EXPECT_EQ(list[16].dump(), R"({"anchor":"left","op":"text","size":10,"text":"n1","x":351,"y":143})");
}

TEST(SchematicDrawing, SymbolsOfEveryType) {
    Schematic schematic;
    schematic.parts = {component("V1", "V", {4, 4}, true)};
    std::vector<Json> list = drawn(schematic);
    EXPECT_EQ(list[2].dump(), R"({"color":"#234b40","fill":"#ffffff","op":"circle","r":24,"x":152,"y":216})");
    EXPECT_EQ(list[3], text(152, 205, "+", 15));
    EXPECT_EQ(list[4], text(152, 229, "\xe2\x88\x92", 15));
    EXPECT_EQ(list[5], text(110, 216, "V1", 12));
    EXPECT_EQ(list[6], text(194, 216, "1", 12));

    schematic.parts = {component("I1", "I", {4, 4}, false)};
    list = drawn(schematic);
    // The arrow's shaft runs from u = 50 to its head at u = 78.
    EXPECT_EQ(list[3], line(202, 152, 230, 152));
    EXPECT_EQ(list[3 + 3].at("op").string(), "text");

    schematic.parts = {component("C1", "C", {4, 4}, true)};
    list = drawn(schematic);
    EXPECT_EQ(list[2], line(152, 192, 152, 210));
    EXPECT_EQ(list[4], line(134, 210, 170, 210));
    EXPECT_EQ(list[5], line(134, 222, 170, 222));

    schematic.parts = {component("L1", "L", {4, 4}, false)};
    list = drawn(schematic);
    EXPECT_EQ(list[2].dump(),
              R"({"cx1":192,"cx2":204,"cy1":134,"cy2":134,"op":"curve","x1":192,"x2":204,"y1":152,"y2":152})");
    EXPECT_EQ(list[5].at("x2").number(), 240);
}

TEST(SchematicDrawing, LabelsOfEdgePartsStayOnTheCanvas) {
    struct Row {
        SchematicPart part;
        Json name;
        Json value;
    };
    const std::vector<Row> rows = {
        // Column 0: the name joins the value on the right, 16 pixels further out.
        {component("A", "R", {0, 4}, true), text(82, 216, "A", 12), text(66, 216, "1", 12)},
        // Column 24: the value joins the name on the left.
        {component("A", "R", {24, 4}, true), text(750, 216, "A", 12), text(734, 216, "1", 12)},
        // Row 0 and row 18 likewise, below and above.
        {component("A", "R", {4, 0}, false), text(216, 72, "A", 12), text(216, 56, "1", 12)},
        {component("A", "R", {4, 18}, false), text(216, 568, "A", 12), text(216, 552, "1", 12)},
        // One column or row inside, nothing moves.
        {component("A", "R", {1, 4}, true), text(14, 216, "A", 12), text(98, 216, "1", 12)},
        {component("A", "R", {4, 1}, false), text(216, 24, "A", 12), text(216, 88, "1", 12)},
    };
    for (const Row& row : rows) {
        Schematic schematic;
        schematic.parts = {row.part};
        const std::vector<Json> list = drawn(schematic);
        EXPECT_EQ(text_of(list, "A"), row.name) << row.part.a.x << "," << row.part.a.y;
        EXPECT_EQ(text_of(list, "1"), row.value) << row.part.a.x << "," << row.part.a.y;
    }
}

TEST(SchematicDrawing, DotsAtRegisteredPointsAndGroundSymbols) {
    Schematic schematic;
    schematic.wires = {{{8, 10}, {12, 10}}, {{10, 8}, {10, 12}}};
    schematic.grounds = {{0, 0}};
    const std::vector<Json> list = drawn(schematic);
    // Two wires, five registered points (no dot at the bare crossing), one ground of four strokes.
    ASSERT_EQ(list.size(), 2u + 10 + 4);
    for (std::size_t i = 2; i < 12; i += 2) EXPECT_FALSE(list[i].at("x") == Json(344) && list[i].at("y") == Json(344));
    EXPECT_EQ(list[2].at("x").number(), 24);
    EXPECT_EQ(list[3].at("text").string(), "0");
    EXPECT_EQ(list[12], line(24, 24, 24, 33));
    EXPECT_EQ(list[13], line(12, 33, 36, 33));
    EXPECT_EQ(list[14], line(16, 38, 32, 38));
    EXPECT_EQ(list[15], line(21, 43, 27, 43));
}

TEST(SchematicDrawing, RandomSheetsDrawEveryPartAndWireInsideTheCanvas) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        const Schematic schematic = schematic_testing::random_schematic(random);
        const std::vector<Json> list = drawn(schematic);
        for (const Json& c : list) {
            for (const char* key : {"x", "y", "x1", "y1", "x2", "y2", "cx1", "cy1", "cx2", "cy2"}) {
                const Json* coordinate = c.find(key);
                if (coordinate == nullptr) continue;
                const double limit = key[0] == 'y' || (key[0] == 'c' && key[1] == 'y') ? 624 : 816;
                EXPECT_GE(coordinate->number(), 0) << c.dump();
                EXPECT_LE(coordinate->number(), limit) << c.dump();
            }
        }
        for (const Wire& w : schematic.wires) {
            EXPECT_TRUE(has(list, line(32 * w.a.x + 24, 32 * w.a.y + 24, 32 * w.b.x + 24, 32 * w.b.y + 24)));
        }
        for (const SchematicPart& p : schematic.parts) {
            const double ax = 32 * p.a.x + 24, ay = 32 * p.a.y + 24, bx = 32 * p.b.x + 24, by = 32 * p.b.y + 24;
            const double ux = (bx - ax) / 128, uy = (by - ay) / 128;
            EXPECT_TRUE(has(list, line(ax, ay, ax + 40 * ux, ay + 40 * uy))) << p.id;
            EXPECT_TRUE(has(list, line(ax + 88 * ux, ay + 88 * uy, bx, by))) << p.id;
            EXPECT_FALSE(text_of(list, p.id).is_null()) << p.id;
        }
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace vantrel::workbench
