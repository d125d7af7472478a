/*
 * Tests draw, which turns a schematic and the topology found for it into a JSON drawing document
 * of 816 by 624 pixels. The document's command list starts with one dot per grid point, 25 columns
 * by 19 rows, so 475 in all. Wires, part symbols, part labels, junction dots, node names and
 * ground symbols follow. Grid coordinates map to pixels as 32·g + 24. The helpers drop the grid
 * dots, build the expected line and text commands, and find text by its words. The tests pin exact
 * pixel positions, check by an estimate of text boxes that labels stay apart and on the canvas,
 * and check that random sheets draw inside it.
 */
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
    // draw needs the topology of the same schematic, from which the node names and junction dots
    // come.
    const Json document = draw(schematic, topology(schematic));
    return document.at("commands").array();
}

// The commands after the 475 grid dots.
std::vector<Json> drawn(const Schematic& schematic) {
    std::vector<Json> all = commands(schematic);
    // Assumes the grid dots always come first and number 475, as EmptySheetIsTheGridAlone checks.
    return {all.begin() + 475, all.end()};
}

Json line(double x1, double y1, double x2, double y2) {
    // Compared with Json equality, so colour and width must match as well as the coordinates.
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
    // A null Json stands for "not found"; RandomSheetsDrawEveryPartAndWireInsideTheCanvas tests
    // for it with is_null.
    return Json();
}

SchematicPart component(const std::string& id, const std::string& type, Point a, bool vertical) {
    // The second terminal is four grid units below, for a vertical part, or to the right, for a
    // horizontal one; the value is always "1".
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
    // The first dot sits at grid (0,0), which is pixel 32·0 + 24 = 24.
    EXPECT_EQ(all[0].dump(), R"({"color":"#dce4df","fill":"#dce4df","op":"circle","r":1,"x":24,"y":24})");
    EXPECT_EQ(all[1].at("x").number(), 56);
    // Dots run along x first: index 25 starts the second row, at y = 56.
    EXPECT_EQ(all[25].at("y").number(), 56);
    EXPECT_EQ(all[474].at("x").number(), 792);
    // The last dot is at grid (24,18): 32·24 + 24 = 792 and 32·18 + 24 = 600.
    EXPECT_EQ(all[474].at("y").number(), 600);
}

TEST(SchematicDrawing, HorizontalResistorInItsFrame) {
    Schematic schematic;
    schematic.parts = {component("R1", "R", {10, 4}, false)};
    const std::vector<Json> list = drawn(schematic);
    // Two leads, nine zigzag strokes, two labels, two terminal dots, then two dots and labels.
    ASSERT_EQ(list.size(), 2u + 9 + 2 + 2 + 4);
    // R1 runs from grid (10,4) to (14,4), pixels 344 to 472 at y 152; the leads take 40 pixels at
    // each end, leaving 48 for the zigzag.
    EXPECT_EQ(list[0], line(344, 152, 384, 152));
    EXPECT_EQ(list[1], line(432, 152, 472, 152));
    EXPECT_EQ(list[2], line(384, 152, 387, 161));
    EXPECT_EQ(list[10], line(429, 143, 432, 152));
    // The name sits 32 pixels above the axis and the value 32 below, both centred on x = 408.
    EXPECT_EQ(list[11], text(408, 120, "R1", 12));
    EXPECT_EQ(list[12], text(408, 184, "1", 12));
    EXPECT_EQ(list[13].dump(), R"({"color":"#234b40","fill":"#234b40","op":"circle","r":3,"x":344,"y":152})");
    // The node name sits 7 pixels right of and 9 pixels above its dot at (344,152), left-anchored.
    EXPECT_EQ(list[16].dump(), R"({"anchor":"left","op":"text","size":10,"text":"n1","x":351,"y":143})");
}

TEST(SchematicDrawing, SymbolsOfEveryType) {
    Schematic schematic;
    schematic.parts = {component("V1", "V", {4, 4}, true)};
    std::vector<Json> list = drawn(schematic);
    // V1 runs vertically from y 152 to 280, so its circle of radius 24 is centred at y 216.
    EXPECT_EQ(list[2].dump(), R"({"color":"#234b40","fill":"#ffffff","op":"circle","r":24,"x":152,"y":216})");
    EXPECT_EQ(list[3], text(152, 205, "+", 15));
    EXPECT_EQ(list[4], text(152, 229, "\xe2\x88\x92", 15));
    // The labels of a vertical part sit 42 pixels left and right of its axis at x = 152.
    EXPECT_EQ(list[5], text(110, 216, "V1", 12));
    EXPECT_EQ(list[6], text(194, 216, "1", 12));

    schematic.parts = {component("I1", "I", {4, 4}, false)};
    list = drawn(schematic);
    // The arrow's shaft runs from u = 50 to its head at u = 78.
    EXPECT_EQ(list[3], line(202, 152, 230, 152));
    EXPECT_EQ(list[3 + 3].at("op").string(), "text");

    schematic.parts = {component("C1", "C", {4, 4}, true)};
    list = drawn(schematic);
    // The plates lie at u = 58 and u = 70 (y 210 and 222), each 36 pixels wide across the axis.
    EXPECT_EQ(list[2], line(152, 192, 152, 210));
    EXPECT_EQ(list[4], line(134, 210, 170, 210));
    EXPECT_EQ(list[5], line(134, 222, 170, 222));

    schematic.parts = {component("L1", "L", {4, 4}, false)};
    list = drawn(schematic);
    // The coil begins at u = 40 (x 192) with arcs whose control points lie 18 pixels above the
    // axis.
    EXPECT_EQ(list[2].dump(),
              R"({"cx1":192,"cx2":204,"cy1":134,"cy2":134,"op":"curve","x1":192,"x2":204,"y1":152,"y2":152})");
    // The coil ends at u = 88, pixel 152 + 88 = 240, where the second lead begins.
    EXPECT_EQ(list[5].at("x2").number(), 240);
}

TEST(SchematicDrawing, LabelsOfEdgePartsStayOnTheCanvas) {
    struct Row {
        SchematicPart part;
        Json name;
        Json value;
    };
    const std::vector<Row> rows = {
        // Column 0: name above value on the right, each starting 30 pixels right of the axis
        // (a character is 7.2 pixels wide at size 12).
        {component("A", "R", {0, 4}, true), text(57.6, 207, "A", 12), text(57.6, 225, "1", 12)},
        // Column 24: the same on the left.
        {component("A", "R", {24, 4}, true), text(758.4, 207, "A", 12), text(758.4, 225, "1", 12)},
        // Row 0 and row 18: the label joins the other one below and above, 16 pixels further out.
        {component("A", "R", {4, 0}, false), text(216, 72, "A", 12), text(216, 56, "1", 12)},
        {component("A", "R", {4, 18}, false), text(216, 568, "A", 12), text(216, 552, "1", 12)},
        // One column or row inside, nothing moves.
        {component("A", "R", {1, 4}, true), text(14, 216, "A", 12), text(98, 216, "1", 12)},
        {component("A", "R", {4, 1}, false), text(216, 24, "A", 12), text(216, 88, "1", 12)},
        // A value of 40 characters (288 pixels) on a horizontal part at column 0 slides inwards.
        {{"A", "R", std::string(40, '9'), {0, 9}, {4, 9}}, text(88, 280, "A", 12), text(144, 344, std::string(40, '9'), 12)},
    };
    for (const Row& row : rows) {
        Schematic schematic;
        schematic.parts = {row.part};
        const std::vector<Json> list = drawn(schematic);
        // The whole text command is compared, so position, size and anchor all count.
        EXPECT_EQ(text_of(list, "A"), row.name) << row.part.a.x << "," << row.part.a.y;
        EXPECT_EQ(text_of(list, row.part.value), row.value) << row.part.a.x << "," << row.part.a.y;
    }
}

// The box a text command covers as the front end paints it: a sans-serif face at `size` pixels,
// centred vertically on y, each character at most 0.6 of the size wide.
struct Box {
    // Pixel edges, with y growing downwards.
    double left, right, top, bottom;
};

Box box_of(const Json& command) {
    const std::string& words = command.at("text").string();
    const double size = command.at("size").number();
    double characters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted as
    // characters.
    for (const char c : words) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    const double width = characters * 0.6 * size;
    const double x = command.at("x").number();
    const std::string& anchor = command.at("anchor").string();
    // With anchor "left", x is the left edge; with "right", it is the right edge; otherwise, x is
    // the centre.
    const double left = anchor == "left" ? x : anchor == "right" ? x - width : x - width / 2;
    return {left, left + width, command.at("y").number() - size / 2, command.at("y").number() + size / 2};
}

bool overlap(const Box& a, const Box& b) {
    // The inequalities are strict, so boxes that only touch do not count as overlapping.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every label of a part at every edge position, with short and long names and values: inside
// the canvas and clear of every other label, the node names at its terminals included.
TEST(SchematicDrawing, EdgeLabelsStayApartAndInsideTheCanvas) {
    // The longest names and values are the most that part accepts: 24 and 40 characters.
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"A", "1"}, {"Rload", "100k"}, {"V1", "5@30"}, {std::string(24, 'W'), std::string(40, '8')},
        {"Rsense_long_name", "4.7k"}, {"C1", std::string(40, '0')}};
    // Columns and rows of the first terminal: each edge, the corners, and one middle position.
    const std::vector<Point> vertical = {{0, 0}, {0, 7}, {0, 14}, {24, 0}, {24, 7}, {24, 14}, {12, 0}, {12, 14}, {12, 7}};
    const std::vector<Point> horizontal = {{0, 0}, {0, 9}, {0, 18}, {20, 0}, {20, 9}, {20, 18}, {10, 0}, {10, 18}, {10, 9}};
    // 6 labels × 2 orientations × 9 positions = 108 drawings.
    int drawings = 0;
    for (const auto& [id, value] : labels) {
        for (const bool upright : {true, false}) {
            for (const Point a : upright ? vertical : horizontal) {
                Schematic schematic;
                schematic.parts = {{id, "R", value, a, upright ? Point{a.x, a.y + 4} : Point{a.x + 4, a.y}}};
                std::vector<Box> boxes;
                for (const Json& c : drawn(schematic)) {
                    // Sizes below 15 keep the part's name and value (12) and the two node names
                    // (10), and leave out the larger source signs.
                    if (c.at("op").string() == "text" && c.at("size").number() < 15) boxes.push_back(box_of(c));
                }
                const std::string where = id + " " + value + " at " + std::to_string(a.x) + "," + std::to_string(a.y) +
                                          (upright ? " vertical" : " horizontal");
                ASSERT_EQ(boxes.size(), 4u) << where;
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    EXPECT_GE(boxes[i].left, 0) << where << " label " << i;
                    EXPECT_LE(boxes[i].right, 816) << where << " label " << i;
                    EXPECT_GE(boxes[i].top, 0) << where << " label " << i;
                    EXPECT_LE(boxes[i].bottom, 624) << where << " label " << i;
                    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                        EXPECT_FALSE(overlap(boxes[i], boxes[j])) << where << " labels " << i << " and " << j;
                    }
                }
                ++drawings;
            }
        }
    }
    EXPECT_EQ(drawings, 108);
}

// Node names at column 24 end left of their dot instead of running past the right edge.
TEST(SchematicDrawing, NodeNamesAtTheRightEdgeEndLeftOfTheirDot) {
    Schematic schematic;
    schematic.parts = {component("R1", "R", {24, 4}, true)};
    const std::vector<Json> list = drawn(schematic);
    // At column 24 the dot is at x = 792; the name ends 7 pixels left of it, at 785, instead of
    // starting 7 pixels right.
    EXPECT_EQ(text_of(list, "n1").dump(), R"({"anchor":"right","op":"text","size":10,"text":"n1","x":785,"y":143})");
}

TEST(SchematicDrawing, DotsAtRegisteredPointsAndGroundSymbols) {
    Schematic schematic;
    // The two wires cross at grid (10,10), pixel (344,344), without sharing an end.
    schematic.wires = {{{8, 10}, {12, 10}}, {{10, 8}, {10, 12}}};
    schematic.grounds = {{0, 0}};
    const std::vector<Json> list = drawn(schematic);
    // Two wires, five registered points (no dot at the bare crossing), one ground of four strokes.
    ASSERT_EQ(list.size(), 2u + 10 + 4);
    // No registered point lies at the bare crossing, so none of the dots is drawn at (344,344).
    for (std::size_t i = 2; i < 12; i += 2) EXPECT_FALSE(list[i].at("x") == Json(344) && list[i].at("y") == Json(344));
    // The ground at grid (0,0) gives the first dot, at pixel 24, and its node is named "0".
    EXPECT_EQ(list[2].at("x").number(), 24);
    EXPECT_EQ(list[3].at("text").string(), "0");
    // The ground symbol is a 9-pixel stem, then bars 24, 16 and 6 pixels wide, each 5 pixels lower
    // than the last.
    EXPECT_EQ(list[12], line(24, 24, 24, 33));
    EXPECT_EQ(list[13], line(12, 33, 36, 33));
    EXPECT_EQ(list[14], line(16, 38, 32, 38));
    EXPECT_EQ(list[15], line(21, 43, 27, 43));
}

TEST(SchematicDrawing, RandomSheetsDrawEveryPartAndWireInsideTheCanvas) {
    // A fixed seed keeps the 200 sheets the same on every run.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        const Schematic schematic = schematic_testing::random_schematic(random);
        const std::vector<Json> list = drawn(schematic);
        for (const Json& c : list) {
            for (const char* key : {"x", "y", "x1", "y1", "x2", "y2", "cx1", "cy1", "cx2", "cy2"}) {
                const Json* coordinate = c.find(key);
                if (coordinate == nullptr) continue;
                // Keys starting with y, and the curve's cy keys, are bounded by the height of 624;
                // all others by the width of 816.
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
            // Each part spans 4 grid units, or 128 pixels, so (ux, uy) is the unit step along it,
            // and leads end 40 and begin 88 pixels from the first terminal.
            const double ux = (bx - ax) / 128, uy = (by - ay) / 128;
            EXPECT_TRUE(has(list, line(ax, ay, ax + 40 * ux, ay + 40 * uy))) << p.id;
            EXPECT_TRUE(has(list, line(ax + 88 * ux, ay + 88 * uy, bx, by))) << p.id;
            EXPECT_FALSE(text_of(list, p.id).is_null()) << p.id;
        }
        // Stops at the first failing sheet so that one fault does not repeat through every later
        // trial.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace vantrel::workbench
