/*
 * Tests the state-diagram drawing. Fixture sketches are read into a Machine, passed to diagram,
 * and the returned document's command list is searched by op. States sit on a circle around the
 * canvas centre, starting at the top. Each distinct next state of a state gets one curve, followed
 * by a three-line arrow and its label. Edges between different states also get a background rect
 * before the label. Then come each state's circle and texts, and last the start marker: three
 * lines and a "start" text. The tests fix canvas size, loop and edge geometry, bow direction and
 * depth, arrow placement, and Moore and Mealy label texts.
 */
#include "workbench/state_machine/diagram.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "workbench/state_machine/fixtures.hpp"

namespace vantrel::workbench {
namespace {

using testing::Sketch;

constexpr const char* kMooreTitle =
    "Moore state diagram: outputs inside states; inputs label arrows. The complete table is the accessible reference.";
constexpr const char* kMealyTitle =
    "Mealy state diagram: input/output labels on arrows. The complete table is the accessible reference.";

// Builds a Machine from a fixture sketch through read_machine.
Machine machine_of(const Sketch& sketch) { return read_machine(testing::request(sketch)); }

// Collects, in document order, each command whose op matches.
std::vector<Json> commands_of(const Json& document, const std::string& op) {
    std::vector<Json> found;
    for (const Json& command : document.at("commands").array()) {
        if (command.at("op").string() == op) found.push_back(command);
    }
    return found;
}

// Reads any numeric member of a command, x by default.
double x_of(const Json& command, const char* key = "x") { return command.at(key).number(); }

// Builds states R0…R(n−1) in a ring. Input 0 keeps each state where it is and input 1 moves it to
// (s+1) mod n. Moore outputs alternate 0, 1.
Sketch ring(int n, bool moore) {
    Sketch sketch;
    sketch.moore = moore;
    for (int s = 0; s < n; ++s) {
        std::string name = "R";
        name += std::to_string(s);
        sketch.names.push_back(name);
        sketch.outputs.push_back(moore ? s % 2 : 0);
        sketch.next.push_back({s, (s + 1) % n});
        sketch.words.push_back({0, 1});
    }
    return sketch;
}

TEST(StateDiagram, CanvasGrowsBeyondSixStates) {
    // The canvas stays 600 square up to six states, then is 100 per state: 7 gives 700 and 16
    // gives 1600.
    const std::vector<std::pair<int, double>> rows = {{1, 600}, {2, 600}, {6, 600}, {7, 700}, {16, 1600}};
    for (const auto& [n, size] : rows) {
        const Json document = diagram(machine_of(ring(n, true)));
        EXPECT_EQ(document.at("kind").string(), "drawing");
        EXPECT_EQ(document.at("width").number(), size) << n;
        EXPECT_EQ(document.at("height").number(), size) << n;
        const double c = size / 2;
        // Circles sit on radius c−125, starting at θ=−π/2 (top) and going clockwise on screen,
        // since y grows downward.
        const double radius = c - 125;
        const auto circles = commands_of(document, "circle");
        ASSERT_EQ(circles.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double theta = 2 * std::numbers::pi * i / n - std::numbers::pi / 2;
            const Json& circle = circles[static_cast<std::size_t>(i)];
            EXPECT_NEAR(x_of(circle), c + radius * std::cos(theta), 1e-9);
            EXPECT_NEAR(x_of(circle, "y"), c + radius * std::sin(theta), 1e-9);
            EXPECT_EQ(circle.at("r").number(), 38);
            EXPECT_EQ(circle.at("color").string(), "#234b40");
            // Only the initial state, R0 here, gets the highlight fill.
            EXPECT_EQ(circle.at("fill").string(), i == 0 ? "#e2edc3" : "#ffffff");
        }
    }
}

// One state, S, whose two inputs both lead back to S.
TEST(StateDiagram, OneStateLoopsStraightUp) {
    Sketch sketch;
    sketch.names = {"S"};
    sketch.outputs = {1};
    sketch.next = {{0, 0}};
    const Json document = diagram(machine_of(sketch));
    EXPECT_EQ(document.at("title").string(), kMooreTitle);
    const auto& commands = document.at("commands").array();
    // Loop curve, arrow (three lines), label; circle, name, output; start arrow, start text.
    ASSERT_EQ(commands.size(), 12u);
    // With S at (300,125), the loop's ends are at 300±27, 25 px above the centre, and its controls
    // are at 300±75, y=15.
    const std::vector<std::pair<const char*, double>> loop = {{"x1", 327}, {"y1", 100}, {"cx1", 375}, {"cy1", 15},
                                                              {"cx2", 225}, {"cy2", 15},  {"x2", 273},  {"y2", 100}};
    EXPECT_EQ(commands[0].at("op").string(), "curve");
    for (const auto& [key, value] : loop) EXPECT_NEAR(x_of(commands[0], key), value, 1e-9) << key;
    const Json& shaft = commands[1];
    EXPECT_EQ(shaft.at("op").string(), "line");
    // The shaft ends at the loop's end (273,100) and starts 13 px back: √(5²+12²) = 13.
    EXPECT_NEAR(x_of(shaft, "x1"), 268, 1e-9);
    EXPECT_NEAR(x_of(shaft, "y1"), 88, 1e-9);
    EXPECT_NEAR(x_of(shaft, "x2"), 273, 1e-9);
    EXPECT_NEAR(x_of(shaft, "y2"), 100, 1e-9);
    EXPECT_EQ(commands[4].at("op").string(), "text");
    // Inputs 0 and 1 both lead to S, so the label lists both.
    EXPECT_EQ(commands[4].at("text").string(), "0, 1");
    EXPECT_NEAR(x_of(commands[4]), 300, 1e-9);
    EXPECT_NEAR(x_of(commands[4], "y"), 20, 1e-9);
    // A self-loop label has no background.
    EXPECT_TRUE(commands_of(document, "rect").empty());
    // The circle is 125 px from the top of the 600 canvas.
    EXPECT_NEAR(x_of(commands[5]), 300, 1e-9);
    EXPECT_NEAR(x_of(commands[5], "y"), 125, 1e-9);
    // The name sits 4 px above the centre and the output 16 px below it.
    EXPECT_EQ(commands[6].dump(), R"({"anchor":"center","op":"text","size":13,"text":"S","x":300,"y":121})");
    EXPECT_EQ(commands[7].dump(), R"({"anchor":"center","op":"text","size":11,"text":"out 1","x":300,"y":141})");
    // The start arrow comes from the left and ends at x=260, 40 px from the centre and 2 px
    // outside radius 38.
    EXPECT_EQ(commands[8].dump(), R"({"color":"#234b40","op":"line","width":2,"x1":210,"x2":260,"y1":125,"y2":125})");
    // The start text sits 15 px above the arrow's tail.
    EXPECT_EQ(commands[11].dump(), R"({"anchor":"center","op":"text","size":11,"text":"start","x":210,"y":110})");
}

TEST(StateDiagram, OppositeEdgesBowToOppositeSides) {
    Sketch sketch;
    sketch.names = {"A", "B"};
    sketch.outputs = {0, 1};
    sketch.next = {{1, 1}, {0, 0}};
    // A and B each go to the other on both inputs, giving two opposite edges and no loops.
    const Json document = diagram(machine_of(sketch));
    const auto curves = commands_of(document, "curve");
    const auto labels = commands_of(document, "text");
    ASSERT_EQ(curves.size(), 2u);
    // A at (300, 125), B at (300, 475): the edges run along x = 300.
    for (const Json& curve : curves) {
        EXPECT_NEAR(x_of(curve, "x1"), 300, 1e-9);
        EXPECT_NEAR(x_of(curve, "x2"), 300, 1e-9);
    }
    // Both ends are 38 px, one radius, from their state centres.
    EXPECT_NEAR(x_of(curves[0], "y1"), 125 + 38, 1e-9);
    EXPECT_NEAR(x_of(curves[0], "y2"), 475 - 38, 1e-9);
    // Bend 65 for the pair (0 + 1) mod 3 = 1; A->B heads down, so its normal points to -x.
    EXPECT_NEAR(x_of(curves[0], "cx1"), 300 - 65, 1e-9);
    EXPECT_NEAR(x_of(curves[1], "cx1"), 300 + 65, 1e-9);
    EXPECT_EQ(labels[0].at("text").string(), "0, 1");
    // The label sits 0.75 of the bend off the chord's midpoint (300,300), on A→B's side.
    EXPECT_NEAR(x_of(labels[0]), 300 - 0.75 * 65, 1e-9);
    EXPECT_NEAR(x_of(labels[0], "y"), 300, 1e-9);
    const auto rects = commands_of(document, "rect");
    ASSERT_EQ(rects.size(), 2u);
    // A 4-byte label: 37.6 wide, 20 high, centred on the label.
    EXPECT_NEAR(x_of(rects[0], "w"), 37.6, 1e-9);
    EXPECT_EQ(rects[0].at("h").number(), 20);
    // The rect's x and y are its top-left corner, so half the width and height lead to the label's
    // point.
    EXPECT_NEAR(x_of(rects[0]) + 18.8, x_of(labels[0]), 1e-9);
    EXPECT_NEAR(x_of(rects[0], "y") + 10, x_of(labels[0], "y"), 1e-9);
    EXPECT_EQ(rects[0].at("fill").string(), "#ffffff");
    rects[0].only({"op", "x", "y", "w", "h", "fill"});
}

TEST(StateDiagram, EdgesLeaveAndEnterOnTheStateCirclesWithArrowsAtTheirEnds) {
    // A fixed seed keeps the 30 random machines the same on every run.
    std::mt19937_64 random(8);
    for (int round = 0; round < 30; ++round) {
        const Sketch sketch = testing::random_sketch(random, round % 2 == 0, 16);
        const Machine machine = machine_of(sketch);
        const Json document = diagram(machine);
        const auto circles = commands_of(document, "circle");
        const auto& commands = document.at("commands").array();
        std::size_t edges = 0;
        std::size_t loops = 0;
        // Each state counts its distinct targets. Several inputs to one next state share a curve,
        // and a target equal to s is a loop.
        for (std::size_t s = 0; s < machine.states.size(); ++s) {
            std::vector<bool> target(machine.states.size(), false);
            for (const Transition& t : machine.table[s]) target[t.next] = true;
            for (std::size_t t = 0; t < target.size(); ++t) {
                if (target[t]) ++(t == s ? loops : edges);
            }
        }
        ASSERT_EQ(commands_of(document, "curve").size(), edges + loops);
        EXPECT_EQ(commands_of(document, "rect").size(), edges);
        for (std::size_t j = 0; j < commands.size(); ++j) {
            if (commands[j].at("op").string() != "curve") continue;
            const Json& curve = commands[j];
            // Every curve is followed at once by its arrow shaft.
            const Json& shaft = commands[j + 1];
            // The arrow's tip is the curve's end, 12 pixels from its tail.
            EXPECT_NEAR(x_of(shaft, "x2"), x_of(curve, "x2"), 1e-9);
            EXPECT_NEAR(x_of(shaft, "y2"), x_of(curve, "y2"), 1e-9);
            const double tail = std::hypot(x_of(shaft, "x2") - x_of(shaft, "x1"), x_of(shaft, "y2") - x_of(shaft, "y1"));
            // Shafts are 12 px on edges between states and 13 px on loops, which the rect at j+4
            // tells apart.
            EXPECT_NEAR(tail, commands[j + 4].at("op").string() == "rect" ? 12 : 13, 1e-9);
            if (commands[j + 4].at("op").string() != "rect") continue;
            // Both ends of an edge between two states lie on state circles.
            auto on_a_circle = [&](double x, double y) {
                for (const Json& circle : circles) {
                    if (std::abs(std::hypot(x - x_of(circle), y - x_of(circle, "y")) - 38) < 1e-6) return true;
                }
                return false;
            };
            EXPECT_TRUE(on_a_circle(x_of(curve, "x1"), x_of(curve, "y1")));
            EXPECT_TRUE(on_a_circle(x_of(curve, "x2"), x_of(curve, "y2")));
        }
        EXPECT_EQ(document.at("title").string(), machine.moore ? kMooreTitle : kMealyTitle);
        // Moore states show a name and an output; Mealy states show only the name.
        const std::size_t state_texts = machine.states.size() * (machine.moore ? 2 : 1);
        // One label per curve, plus the state texts, plus the single start text.
        EXPECT_EQ(commands_of(document, "text").size(), edges + loops + state_texts + 1);
    }
}

TEST(StateDiagram, MealyLabelsCarryInputSlashOutput) {
    Sketch sketch;
    sketch.moore = false;
    sketch.input_bits = 2;
    sketch.names = {"P", "Q"};
    // Two input bits give four inputs per state. P goes to Q on 00, 01 and 11 and to itself on 10;
    // Q always stays.
    sketch.next = {{1, 1, 0, 1}, {1, 1, 1, 1}};
    sketch.words = {{0, 1, 1, 0}, {0, 0, 0, 0}};
    sketch.initial = 1;
    const Json document = diagram(machine_of(sketch));
    EXPECT_EQ(document.at("title").string(), kMealyTitle);
    std::vector<std::string> texts;
    for (const Json& text : commands_of(document, "text")) texts.push_back(text.at("text").string());
    // P's loop: 10/1. P to Q: 00/0, 01/1, 11/0. Q's loop lists all four inputs with output 0. Then
    // come the names P and Q, then start.
    EXPECT_EQ(texts, (std::vector<std::string>{"10/1", "00/0, 01/1, 11/0", "00/0, 01/0, 10/0, 11/0", "P", "Q", "start"}));
    const auto circles = commands_of(document, "circle");
    EXPECT_EQ(circles[0].at("fill").string(), "#ffffff");
    // initial = 1, so Q, not P, gets the highlight fill.
    EXPECT_EQ(circles[1].at("fill").string(), "#e2edc3");
    // The start marker points at Q, the initial state at (300, 475).
    const auto lines = commands_of(document, "line");
    // The start marker's three lines are the last lines drawn, and its shaft is the first of them.
    const Json& start = lines[lines.size() - 3];
    EXPECT_NEAR(x_of(start, "x1"), 210, 1e-9);
    EXPECT_NEAR(x_of(start, "x2"), 260, 1e-9);
    EXPECT_NEAR(x_of(start, "y1"), 475, 1e-9);
}

// In a ring of three, the state-index sum mod 3 picks the bend: 0 gives 45, 1 gives 65, 2 gives
// 85.
TEST(StateDiagram, BendDependsOnTheIndexSum) {
    const Json document = diagram(machine_of(ring(3, true)));
    // Edges R0->R1 (sum 1, bend 65), R1->R2 (sum 3, bend 45), R2->R0 (sum 2, bend 85): the label
    // sits 0.75 bend from the chord's midpoint.
    const auto& commands = document.at("commands").array();
    std::vector<double> offsets;
    for (std::size_t j = 0; j < commands.size(); ++j) {
        // Only edges between distinct states have a rect at j+4, with their label at j+5.
        if (commands[j].at("op").string() != "curve" || commands[j + 4].at("op").string() != "rect") continue;
        const double mx = (x_of(commands[j], "x1") + x_of(commands[j], "x2")) / 2;
        const double my = (x_of(commands[j], "y1") + x_of(commands[j], "y2")) / 2;
        // Distance from the chord's midpoint to the label's centre.
        offsets.push_back(std::hypot(x_of(commands[j + 5]) - mx, x_of(commands[j + 5], "y") - my));
    }
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_NEAR(offsets[0], 0.75 * 65, 1e-9);
    EXPECT_NEAR(offsets[1], 0.75 * 45, 1e-9);
    EXPECT_NEAR(offsets[2], 0.75 * 85, 1e-9);
}

}  // namespace
}  // namespace vantrel::workbench
