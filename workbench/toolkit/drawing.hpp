// A vector picture as a list of drawing commands, handed to the browser front end as a JSON
// document of kind "drawing"; layout is the callers' business.
#pragma once

#include <string>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// Built as {width, height, {}}. Every coordinate goes through Json(double): a NaN or infinite
// argument throws "Non-finite number in structured result" and adds no command.
struct Drawing {
    double width;
    double height;
    std::vector<Json> commands;

    // A straight stroke from (x1, y1) to (x2, y2).
    void line(double x1, double y1, double x2, double y2, std::string color, double width);
    // The shaft and two 9-pixel head strokes meeting at (x2, y2), all "#234b40", width 2.
    void arrow(double x1, double y1, double x2, double y2);
    // A circle; `fill` is the interior colour, `color` the outline.
    void circle(double x, double y, double r, std::string fill, std::string color);
    void text(double x, double y, std::string text, int size, std::string anchor);
    // A cubic Bezier stroke from (x1, y1) to (x2, y2) with control points (cx1, cy1), (cx2, cy2).
    void curve(double x1, double y1, double cx1, double cy1, double cx2, double cy2, double x2, double y2);

    // {"commands", "height", "kind": "drawing", "title", "width"}; `title` describes the picture
    // for readers who cannot see it.
    Json json(std::string title) const;
};

}  // namespace vantrel::workbench
