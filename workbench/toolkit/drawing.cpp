/*
 * Records each drawing primitive as one JSON object, tagged by an "op" field, in `commands`, and
 * wraps the width, height, command list and a title into one document. The list keeps the order of
 * the calls, so later commands are drawn over earlier ones. arrow adds no command type of its own:
 * it is three line commands.
 */
#include "workbench/toolkit/drawing.hpp"

#include <cmath>
#include <utility>

namespace vantrel::workbench {
namespace {

constexpr const char* arrow_color = "#234b40";
constexpr double head_length = 9.0;
constexpr double head_spread = 0.45;  // radians to either side of the shaft

}  // namespace

// Each command is complete before it is appended, so a refused number leaves `commands` as it was.
void Drawing::line(double x1, double y1, double x2, double y2, std::string color, double width) {
    commands.push_back(Json(Json::Object{
        {"op", "line"},
        {"x1", Json(x1)},
        {"y1", Json(y1)},
        {"x2", Json(x2)},
        {"y2", Json(y2)},
        {"color", Json(std::move(color))},
        {"width", Json(width)},
    }));
}

void Drawing::arrow(double x1, double y1, double x2, double y2) {
    // The shaft comes first in `commands`, then the two head strokes.
    line(x1, y1, x2, y2, arrow_color, 2);
    // The shaft's direction from start to tip; each head stroke runs back from the tip at this
    // angle plus or minus head_spread. For (0, 0) to (10, 0), a is 0 and the strokes end near
    // (1.90, -3.92) and (1.90, 3.92).
    const double a = std::atan2(y2 - y1, x2 - x1);
    line(x2, y2, x2 - head_length * std::cos(a - head_spread), y2 - head_length * std::sin(a - head_spread),
         arrow_color, 2);
    line(x2, y2, x2 - head_length * std::cos(a + head_spread), y2 - head_length * std::sin(a + head_spread),
         arrow_color, 2);
}

void Drawing::circle(double x, double y, double r, std::string fill, std::string color) {
    commands.push_back(Json(Json::Object{
        {"op", "circle"},
        {"x", Json(x)},
        {"y", Json(y)},
        {"r", Json(r)},
        {"fill", Json(std::move(fill))},
        {"color", Json(std::move(color))},
    }));
}

void Drawing::text(double x, double y, std::string text, int size, std::string anchor) {
    commands.push_back(Json(Json::Object{
        {"op", "text"},
        {"x", Json(x)},
        {"y", Json(y)},
        {"text", Json(std::move(text))},
        {"size", Json(size)},
        {"anchor", Json(std::move(anchor))},
    }));
}

void Drawing::curve(double x1, double y1, double cx1, double cy1, double cx2, double cy2, double x2, double y2) {
    commands.push_back(Json(Json::Object{
        {"op", "curve"},
        {"x1", Json(x1)},
        {"y1", Json(y1)},
        {"cx1", Json(cx1)},
        {"cy1", Json(cy1)},
        {"cx2", Json(cx2)},
        {"cy2", Json(cy2)},
        {"x2", Json(x2)},
        {"y2", Json(y2)},
    }));
}

// The width and height also pass through Json(double), so a non-finite size throws here.
// `commands` is copied into the document, which leaves the drawing usable for further calls.
Json Drawing::json(std::string title) const {
    return Json(Json::Object{
        {"kind", "drawing"},
        {"title", Json(std::move(title))},
        {"width", Json(width)},
        {"height", Json(height)},
        {"commands", Json(commands)},
    });
}

}  // namespace vantrel::workbench
