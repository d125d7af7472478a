/*
 * Draws a state machine as a square picture. States are spaced evenly on a circle, with one curved
 * arrow from each state to each target some input leads to, and a loop for inputs that keep a
 * state in place. The state circles and a start arrow on the initial state follow the edges, so
 * circles are drawn over them. Moore machines show each state's output inside its circle, while
 * Mealy machines write input/output pairs on the arrows. The drawing's json carries a caption
 * naming which labelling is used.
 */
#include "workbench/state_machine/diagram.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "workbench/toolkit/drawing.hpp"

namespace vantrel::workbench {
namespace {

// Edges start and end this far from the state centres, so arrows meet the circle outline.
constexpr double kStateRadius = 38;
constexpr const char* kOutline = "#234b40";
constexpr const char* kInitialFill = "#e2edc3";
constexpr const char* kFill = "#ffffff";

struct Point {
    double x = 0;
    double y = 0;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
double length(Point a) { return std::hypot(a.x, a.y); }

void curve(Drawing& drawing, Point from, Point c1, Point c2, Point to) {
    drawing.curve(from.x, from.y, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
}

void edge(Drawing& drawing, Point p, Point q, double bend, const std::string& label) {
    const Point d = q - p;
    const Point u = (1 / length(d)) * d;
    // The normal turns with the direction of d, so the two edges of a pair of states in
    // opposite directions bow to opposite sides.
    const Point v{-u.y, u.x};
    const Point start = p + kStateRadius * u;
    const Point end = q - kStateRadius * u;
    // Both control points sit a third of the way in from each end, pushed bend along the normal,
    // so the curve bows to that side.
    const Point c1 = start + (1.0 / 3) * d + bend * v;
    const Point c2 = end - (1.0 / 3) * d + bend * v;
    curve(drawing, start, c1, c2, end);
    const Point back = end - c2;
    // The arrowhead's tail lies 12 units back along the curve's final tangent, end − c2, so the
    // head follows the curve's direction.
    const Point tail = end - (12 / length(back)) * back;
    drawing.arrow(tail.x, tail.y, end.x, end.y);
    // A cubic Bézier whose two control points are shifted by bend·v has its midpoint shifted by (0
    // + 3 + 3 + 0)/8 of that, 0.75·bend, so the label sits on the curve.
    const Point at = (0.5 * (start + end)) + (0.75 * bend) * v;
    const double bytes = static_cast<double>(label.size());
    // The drawing has no rectangle of its own; the label background is appended directly.
    Json::Object background;
    background["op"] = Json("rect");
    // The box is 7.4 units per byte plus 8 wide, centred on at.x. For example, the 3-byte label
    // "0/1" gets width 30.2 with its left edge at at.x − 15.1.
    background["x"] = Json(at.x - 3.7 * bytes - 4);
    background["y"] = Json(at.y - 10);
    background["w"] = Json(7.4 * bytes + 8);
    background["h"] = Json(20.0);
    background["fill"] = Json(kFill);
    // The box is appended before the text, so it precedes the label in the command list.
    drawing.commands.emplace_back(std::move(background));
    drawing.text(at.x, at.y, label, 12, "center");
}

void self_loop(Drawing& drawing, Point p, double centre, const std::string& label) {
    // The angle of the state seen from the picture's centre; u points outward and v along the
    // circle, so the loop bulges away from the other states.
    const double a = std::atan2(p.y - centre, p.x - centre);
    const Point u{std::cos(a), std::sin(a)};
    const Point v{-std::sin(a), std::cos(a)};
    const Point end = p + 25 * u - 27 * v;
    // The loop starts and ends 25 out and 27 either side of the radial line, with controls 110 out
    // and 75 to each side.
    curve(drawing, p + 25 * u + 27 * v, p + 110 * u + 75 * v, p + 110 * u - 75 * v, end);
    const Point tail = end + 12 * u - 5 * v;
    drawing.arrow(tail.x, tail.y, end.x, end.y);
    const Point at = p + 105 * u;
    drawing.text(at.x, at.y, label, 12, "center");
}

}  // namespace

Json diagram(const Machine& machine) {
    const std::size_t n = machine.states.size();
    // The side is 100 per state, at least 600. Four states give 600, centre 300 and a layout
    // radius of 175; ten states give 1000 and radius 375.
    const double size = 100.0 * static_cast<double>(n) > 600 ? 100.0 * static_cast<double>(n) : 600;
    const double centre = size / 2;
    const double radius = centre - 125;
    std::vector<Point> positions;
    for (std::size_t i = 0; i < n; ++i) {
        // The −π/2 offset puts state 0 at (centre, centre − radius), with the rest following at
        // equal angles.
        const double theta = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n) - std::numbers::pi / 2;
        positions.push_back({centre + radius * std::cos(theta), centre + radius * std::sin(theta)});
    }

    Drawing drawing{size, size, {}};
    for (std::size_t source = 0; source < n; ++source) {
        // One edge per target, carrying every input that leads there.
        std::vector<std::string> labels(n);
        // Each input symbol adds its input_bits-wide binary code to its target's label, plus
        // "/output" for Mealy. A one-bit machine whose two inputs go to one state with outputs 0
        // and 1 gets "0/0, 1/1".
        for (int symbol = 0; symbol < machine.symbols(); ++symbol) {
            const Transition& transition = machine.table[source][static_cast<std::size_t>(symbol)];
            std::string& label = labels[transition.next];
            if (!label.empty()) label += ", ";
            label += binary(static_cast<std::uint64_t>(symbol), machine.input_bits);
            if (!machine.moore) {
                label += '/';
                label += binary(static_cast<std::uint64_t>(transition.output), machine.output_bits);
            }
        }
        for (std::size_t target = 0; target < n; ++target) {
            if (labels[target].empty()) continue;
            if (target == source) {
                self_loop(drawing, positions[source], centre, labels[target]);
            } else {
                // The bend is 45, 65 or 85, chosen by (source + target) mod 3. Both directions of
                // a pair share the sum and thus the bend; states 0 and 2 get 85.
                const double bend = 45 + 20 * static_cast<double>((source + target) % 3);
                edge(drawing, positions[source], positions[target], bend, labels[target]);
            }
        }
    }

    for (std::size_t state = 0; state < n; ++state) {
        const Point p = positions[state];
        drawing.circle(p.x, p.y, kStateRadius, state == machine.initial ? kInitialFill : kFill, kOutline);
        // The name is drawn 4 above the centre and the Moore output 16 below, both inside the
        // radius-38 circle.
        drawing.text(p.x, p.y - 4, machine.states[state], 13, "center");
        if (machine.moore) {
            std::string word = "out ";
            word += binary(static_cast<std::uint64_t>(machine.outputs[state]), machine.output_bits);
            drawing.text(p.x, p.y + 16, word, 11, "center");
        }
    }

    const Point start = positions[machine.initial];
    // The start arrow runs horizontally from 90 to 40 left of the initial state's centre, ending 2
    // units short of its outline; "start" sits 15 above its tail.
    drawing.arrow(start.x - 90, start.y, start.x - 40, start.y);
    drawing.text(start.x - 90, start.y - 15, "start", 11, "center");

    return drawing.json(machine.moore ? "Moore state diagram: outputs inside states; inputs label arrows. The complete "
                                        "table is the accessible reference."
                                      : "Mealy state diagram: input/output labels on arrows. The complete table is the "
                                        "accessible reference.");
}

}  // namespace vantrel::workbench
