// The schematic painted as drawing commands: grid, wires, symbols with labels, connection dots
// with node names, grounds. Each part is drawn in its own frame (u along the part from `a`,
// v across it), so one description serves both orientations.
#include "workbench/circuit_lab/schematic.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "workbench/toolkit/drawing.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kSpacing = 32;
constexpr double kMargin = 24;
constexpr double kWidth = 24 * kSpacing + 2 * kMargin;
constexpr double kHeight = 18 * kSpacing + 2 * kMargin;
constexpr const char* kInk = "#234b40";
constexpr const char* kGrid = "#dce4df";
constexpr const char* kPaper = "#ffffff";
// Distance between the name and the value when both sit on one side of a horizontal part.
constexpr double kLabelGap = 16;
// A vertical part's labels side by side: each centred this far from the part's axis.
constexpr double kSideOffset = 42;
// Stacked beside a vertical part: each starts this far from the axis (clear of a source's
// circle), the name this far above the part's middle and the value as far below.
constexpr double kStackStart = 30;
constexpr double kStackRow = 9;
// The front end paints texts in a sans-serif face at `size` pixels, centred vertically on y; a
// character of it is at most about this fraction of the size wide.
constexpr double kGlyphWidth = 0.6;
constexpr int kLabelSize = 12;
constexpr int kNodeLabelSize = 10;

struct Pixel {
    double x;
    double y;
};

Pixel pixel(Point p) { return {kSpacing * p.x + kMargin, kSpacing * p.y + kMargin}; }

bool on_canvas(Pixel p) { return p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight; }

// The painted width of a text: its characters (UTF-8 code points) at the glyph width.
double text_width(const std::string& text, int size) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return static_cast<double>(characters) * kGlyphWidth * size;
}

// The centre that keeps a text of width `width` centred at x on the canvas.
double inside(double x, double width) {
    if (width >= kWidth) return kWidth / 2;
    return std::clamp(x, width / 2, kWidth - width / 2);
}

class Frame {
public:
    explicit Frame(const SchematicPart& part) : origin_(pixel(part.a)), vertical_(part.a.x == part.b.x) {}

    Pixel at(double u, double v) const {
        return vertical_ ? Pixel{origin_.x + v, origin_.y + u} : Pixel{origin_.x + u, origin_.y + v};
    }

    void line(Drawing& drawing, double u1, double v1, double u2, double v2) const {
        const Pixel from = at(u1, v1), to = at(u2, v2);
        drawing.line(from.x, from.y, to.x, to.y, kInk, 2);
    }

    void text(Drawing& drawing, double u, double v, const std::string& text, int size) const {
        const Pixel p = at(u, v);
        drawing.text(p.x, p.y, text, size, "center");
    }

    bool vertical() const { return vertical_; }

private:
    Pixel origin_;
    bool vertical_;
};

void body(Drawing& drawing, const Frame& frame, const std::string& type) {
    if (type == "R") {
        static constexpr std::array<std::pair<double, double>, 10> zigzag = {
            {{40, 0}, {43, 9}, {49, -9}, {55, 9}, {61, -9}, {67, 9}, {73, -9}, {79, 9}, {85, -9}, {88, 0}}};
        for (std::size_t i = 0; i + 1 < zigzag.size(); ++i) {
            frame.line(drawing, zigzag[i].first, zigzag[i].second, zigzag[i + 1].first, zigzag[i + 1].second);
        }
    } else if (type == "C") {
        frame.line(drawing, 40, 0, 58, 0);
        frame.line(drawing, 70, 0, 88, 0);
        frame.line(drawing, 58, -18, 58, 18);
        frame.line(drawing, 70, -18, 70, 18);
    } else if (type == "L") {
        for (int i = 0; i < 4; ++i) {
            const Pixel from = frame.at(40 + 12 * i, 0), c1 = frame.at(40 + 12 * i, -18);
            const Pixel c2 = frame.at(52 + 12 * i, -18), to = frame.at(52 + 12 * i, 0);
            drawing.curve(from.x, from.y, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
        }
    } else {
        const Pixel centre = frame.at(64, 0);
        drawing.circle(centre.x, centre.y, 24, kPaper, kInk);
        if (type == "V") {
            frame.text(drawing, 53, 0, "+", 15);
            frame.text(drawing, 77, 0, "\xe2\x88\x92", 15);
        } else {
            const Pixel tail = frame.at(50, 0), head = frame.at(78, 0);
            drawing.arrow(tail.x, tail.y, head.x, head.y);
        }
    }
}

// The name goes above the part and the value below it. A label that would fall off the top or
// bottom of the sheet joins the other one on the inner side, one gap further out; one that would
// run past the left or right edge slides inwards.
void horizontal_labels(Drawing& drawing, const Frame& frame, const SchematicPart& part) {
    double name = -32;
    double value = 32;
    if (!on_canvas(frame.at(64, name))) name = 32 + kLabelGap;
    if (!on_canvas(frame.at(64, value))) value = -32 - kLabelGap;
    for (const auto& [v, text] : {std::pair{name, &part.id}, std::pair{value, &part.value}}) {
        const Pixel p = frame.at(64, v);
        drawing.text(inside(p.x, text_width(*text, kLabelSize)), p.y, *text, kLabelSize, "center");
    }
}

// The name goes left of the part and the value right of it, on the row of its middle. Where
// either would leave the sheet, or the two would meet, both go on the side with more room,
// the name above the value.
void vertical_labels(Drawing& drawing, const Frame& frame, const SchematicPart& part) {
    const Pixel middle = frame.at(64, 0);
    const double name = text_width(part.id, kLabelSize);
    const double value = text_width(part.value, kLabelSize);
    const bool fits = middle.x - kSideOffset - name / 2 >= 0 && middle.x + kSideOffset + value / 2 <= kWidth;
    if (fits && (name + value) / 2 <= 2 * kSideOffset) {
        drawing.text(middle.x - kSideOffset, middle.y, part.id, kLabelSize, "center");
        drawing.text(middle.x + kSideOffset, middle.y, part.value, kLabelSize, "center");
        return;
    }
    const double side = middle.x <= kWidth / 2 ? 1.0 : -1.0;
    drawing.text(middle.x + side * (kStackStart + name / 2), middle.y - kStackRow, part.id, kLabelSize, "center");
    drawing.text(middle.x + side * (kStackStart + value / 2), middle.y + kStackRow, part.value, kLabelSize, "center");
}

// A node name starts right of its dot; on the last column, and wherever it would run past the
// right edge, it ends left of it.
void node_label(Drawing& drawing, Pixel at, const std::string& name) {
    if (at.x < kWidth - kMargin && at.x + 7 + text_width(name, kNodeLabelSize) <= kWidth) {
        drawing.text(at.x + 7, at.y - 9, name, kNodeLabelSize, "left");
    } else {
        drawing.text(at.x - 7, at.y - 9, name, kNodeLabelSize, "right");
    }
}

void dot(Drawing& drawing, Pixel p) { drawing.circle(p.x, p.y, 3, kInk, kInk); }

}  // namespace

Json draw(const Schematic& schematic, const Topology& topology) {
    Drawing drawing{kWidth, kHeight, {}};
    for (int y = 0; y <= 18; ++y) {
        for (int x = 0; x <= 24; ++x) {
            const Pixel p = pixel({x, y});
            drawing.circle(p.x, p.y, 1, kGrid, kGrid);
        }
    }
    for (const Wire& wire : schematic.wires) {
        const Pixel a = pixel(wire.a), b = pixel(wire.b);
        drawing.line(a.x, a.y, b.x, b.y, kInk, 2);
    }
    for (const SchematicPart& each : schematic.parts) {
        const Frame frame(each);
        frame.line(drawing, 0, 0, 40, 0);
        frame.line(drawing, 88, 0, 128, 0);
        body(drawing, frame, each.type);
        if (frame.vertical()) {
            vertical_labels(drawing, frame, each);
        } else {
            horizontal_labels(drawing, frame, each);
        }
        dot(drawing, pixel(each.a));
        dot(drawing, pixel(each.b));
    }
    for (const auto& [p, name] : topology.node_names) {
        const Pixel at = pixel(p);
        dot(drawing, at);
        node_label(drawing, at, name);
    }
    for (const Point ground : schematic.grounds) {
        const Pixel g = pixel(ground);
        drawing.line(g.x, g.y, g.x, g.y + 9, kInk, 2);
        drawing.line(g.x - 12, g.y + 9, g.x + 12, g.y + 9, kInk, 2);
        drawing.line(g.x - 8, g.y + 14, g.x + 8, g.y + 14, kInk, 2);
        drawing.line(g.x - 3, g.y + 19, g.x + 3, g.y + 19, kInk, 2);
    }
    return drawing.json(
        "Circuit schematic. Dots are connected junctions; wire crossings without a dot are not connected. Source "
        "polarity and current arrows follow terminal one to terminal two.");
}

}  // namespace vantrel::workbench
