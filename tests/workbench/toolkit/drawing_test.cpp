/*
 * Checks that Drawing records each drawing call as one Json command object in its public commands
 * list, and that json(title) wraps those commands with kind, title, width and height into a
 * document. Arrows expand into a shaft line plus two head strokes. Every call refuses a non-finite
 * argument with a runtime error and leaves the list as it was. Expected texts come from
 * Json::dump, which writes members in ascending byte order, so "op" can land in the middle of an
 * object.
 */
#include "workbench/toolkit/drawing.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace vantrel::workbench {
namespace {

using test_support::failure_message;

TEST(Drawing, WritesEachCommandWithItsMembersInByteOrder) {
    Drawing drawing{640, 480, {}};
    drawing.line(0, 0, 10, 5, "#000000", 2);
    // The fourth argument becomes "fill" and the fifth "color"; the dump lists color first only
    // because members are sorted by name.
    drawing.circle(5, 5, 3, "#ffffff", "#234b40");
    drawing.text(10, 20, "q0", 12, "center");
    // The eight numbers map to x1, y1, cx1, cy1, cx2, cy2, x2, y2, so the two control points sit
    // between the two end points in the argument list.
    drawing.curve(1, 2, 3, 4, 5, 6, 7, 8);
    ASSERT_EQ(drawing.commands.size(), 4u);
    EXPECT_EQ(drawing.commands[0].dump(), R"({"color":"#000000","op":"line","width":2,"x1":0,"x2":10,"y1":0,"y2":5})");
    EXPECT_EQ(drawing.commands[1].dump(), R"({"color":"#234b40","fill":"#ffffff","op":"circle","r":3,"x":5,"y":5})");
    EXPECT_EQ(drawing.commands[2].dump(), R"({"anchor":"center","op":"text","size":12,"text":"q0","x":10,"y":20})");
    // Checks the kind directly: the size is stored as a Json number, not as text.
    EXPECT_TRUE(drawing.commands[2].at("size").is_number());
    EXPECT_EQ(drawing.commands[3].dump(),
              R"({"cx1":3,"cx2":5,"cy1":4,"cy2":6,"op":"curve","x1":1,"x2":7,"y1":2,"y2":8})");
}

TEST(Drawing, ArrowHeadStrokesAreNinePixelsAtAngleOffsetsOfTheShaft) {
    Drawing drawing{100, 100, {}};
    // A horizontal arrow from (0,0) to (100,0): command 0 is the shaft and commands 1 and 2 are
    // the head strokes, all drawn in "#234b40" with width 2.
    drawing.arrow(0, 0, 100, 0);
    ASSERT_EQ(drawing.commands.size(), 3u);
    const auto end_of = [&](std::size_t i) {
        const Json& c = drawing.commands[i];
        EXPECT_EQ(c.at("op").string(), "line");
        EXPECT_EQ(c.at("color").string(), "#234b40");
        EXPECT_EQ(c.at("width").number(), 2.0);
        return std::pair{c.at("x2").number(), c.at("y2").number()};
    };
    EXPECT_EQ(end_of(0), (std::pair{100.0, 0.0}));
    const auto [ax, ay] = end_of(1);
    const auto [bx, by] = end_of(2);
    // Worked example: each head stroke runs 9 pixels back from the tip at 0.45 rad off the shaft,
    // so x = 100 − 9·cos 0.45 ≈ 100 − 8.1040 = 91.8960 and y = ±9·sin 0.45 ≈ ±3.9147; the first
    // stroke gets the positive y.
    EXPECT_NEAR(ax, 91.8960, 1e-4);
    EXPECT_NEAR(ay, 3.9147, 1e-4);
    EXPECT_NEAR(bx, 91.8960, 1e-4);
    EXPECT_NEAR(by, -3.9147, 1e-4);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(drawing.commands[i].at("x1").number(), 100.0);
        EXPECT_EQ(drawing.commands[i].at("y1").number(), 0.0);
    }

    // Any direction: both strokes start at the tip, are 9 pixels long and lie 0.45 rad to
    // either side of the reversed shaft (checked with dot and cross products).
    const double ends[][4] = {{10, 20, 40, -30}, {5, 5, -60, 5}, {0, 0, 0, 50}, {-3, 7, -4, 6}};
    for (const auto& e : ends) {
        Drawing d{200, 200, {}};
        d.arrow(e[0], e[1], e[2], e[3]);
        ASSERT_EQ(d.commands.size(), 3u);
        const double length = std::hypot(e[2] - e[0], e[3] - e[1]);
        // Unit vector from the tip back toward the start; its dot product with a stroke gives the
        // cosine of the stroke angle, and its cross product gives the signed sine.
        const double bx_dir = (e[0] - e[2]) / length, by_dir = (e[1] - e[3]) / length;
        double crosses[2];
        for (int k = 0; k < 2; ++k) {
            const Json& c = d.commands[1 + k];
            EXPECT_EQ(c.at("x1").number(), e[2]);
            EXPECT_EQ(c.at("y1").number(), e[3]);
            const double sx = c.at("x2").number() - e[2], sy = c.at("y2").number() - e[3];
            EXPECT_NEAR(std::hypot(sx, sy), 9.0, 1e-9);
            EXPECT_NEAR((sx * bx_dir + sy * by_dir) / 9.0, std::cos(0.45), 1e-9);
            crosses[k] = (bx_dir * sy - by_dir * sx) / 9.0;
            EXPECT_NEAR(std::fabs(crosses[k]), std::sin(0.45), 1e-9);
        }
        EXPECT_LT(crosses[0] * crosses[1], 0.0);  // one stroke on each side
    }
}

TEST(Drawing, ZeroLengthArrowPointsAlongPositiveX) {
    Drawing drawing{10, 10, {}};
    drawing.arrow(4, 4, 4, 4);
    ASSERT_EQ(drawing.commands.size(), 3u);
    // With zero length the direction falls back to +x, so stroke 1 ends at x = 4 − 9·cos(−0.45) ≈
    // −4.104 and y = 4 − 9·sin(−0.45) ≈ 7.9147, while stroke 2 mirrors it to y ≈ 0.0853.
    EXPECT_NEAR(drawing.commands[1].at("x2").number(), 4 - 9 * std::cos(-0.45), 1e-12);
    EXPECT_NEAR(drawing.commands[1].at("y2").number(), 4 - 9 * std::sin(-0.45), 1e-12);
    EXPECT_NEAR(drawing.commands[2].at("y2").number(), 4 - 9 * std::sin(0.45), 1e-12);
}

TEST(Drawing, NonFiniteArgumentAddsNoCommand) {
    Drawing drawing{640, 480, {}};
    drawing.line(0, 0, 1, 1, "#000000", 2);
    // Snapshot of the document after one valid line, used to show that failing calls leave it
    // unchanged.
    const std::string before = drawing.json("T").dump();
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::function<void()> calls[] = {
        [&] { drawing.line(0, nan, 1, 1, "#000000", 2); },
        [&] { drawing.line(0, 0, 1, 1, "#000000", inf); },
        [&] { drawing.arrow(0, 0, nan, 1); },
        [&] { drawing.arrow(0, 0, 1, -inf); },
        [&] { drawing.circle(1, 1, nan, "#ffffff", "#000000"); },
        [&] { drawing.text(inf, 1, "x", 12, "left"); },
        [&] { drawing.curve(0, 0, 0, 0, 0, 0, 0, nan); },
    };
    // Each call must throw exactly this message; for arrow, neither the shaft nor a head stroke
    // may remain after the failure.
    for (const auto& call : calls) EXPECT_EQ(failure_message(call), "Non-finite number in structured result");
    EXPECT_EQ(drawing.json("T").dump(), before);
}

TEST(Drawing, DocumentHoldsKindTitleSizeAndCommands) {
    const Drawing empty{640, 480, {}};
    // An empty drawing still writes an empty commands list, and whole-number sizes are written
    // without a fraction.
    EXPECT_EQ(empty.json("T").dump(), R"({"commands":[],"height":480,"kind":"drawing","title":"T","width":640})");

    Drawing drawing{320.5, 200, {}};
    drawing.text(1, 2, "say \"q\xC3\xA9\"", 10, "left");
    // commands is a public vector that callers can append to directly; json() copies it as it
    // stands, so an op that Drawing itself never writes still appears.
    drawing.commands.push_back(Json(Json::Object{{"op", "rect"}, {"x", 1.0}}));
    const Json doc = drawing.json("A state diagram with two states.");
    EXPECT_EQ(doc.at("kind").string(), "drawing");
    EXPECT_EQ(doc.at("title").string(), "A state diagram with two states.");
    EXPECT_EQ(doc.at("width").number(), 320.5);
    ASSERT_EQ(doc.at("commands").array().size(), 2u);
    EXPECT_EQ(doc.at("commands").array()[1].at("op").string(), "rect");
    // The document reads back as written.
    EXPECT_EQ(Json::parse(doc.dump()), doc);
    // The document is a copy: later commands do not reach it.
    drawing.line(0, 0, 1, 1, "#000000", 2);
    EXPECT_EQ(doc.at("commands").array().size(), 2u);
}

}  // namespace
}  // namespace vantrel::workbench
