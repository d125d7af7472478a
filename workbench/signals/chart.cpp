#include "workbench/signals/chart.hpp"

#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

Json point(double x, double y) { return Json(Json::Array{Json(x), Json(y)}); }

}  // namespace

Json::Array plot_points(const std::vector<double>& values, double scale, double offset) {
    const std::size_t n = values.size();
    Json::Array points;
    if (n == 0) return points;
    const std::size_t stride = n <= 512 ? 1 : (n + 511) / 512;
    points.reserve(n / stride + 2);
    for (std::size_t i = 0; i < n; i += stride) {
        points.push_back(point(static_cast<double>(i) * scale + offset, values[i]));
    }
    if (n >= 2 && (n - 1) % stride != 0) {
        points.push_back(point(static_cast<double>(n - 1) * scale + offset, values[n - 1]));
    }
    return points;
}

std::string preview(const std::vector<double>& values, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i > 0) text += ", ";
        append_format(text, values[i], 12);
    }
    if (values.size() > limit) text += " … (all samples are included in the result data)";
    return text;
}

Json::Object signal_chart(std::string label, Json::Array points) {
    Json::Object chart;
    chart["kind"] = Json("signal");
    chart["label"] = Json(std::move(label));
    chart["points"] = Json(std::move(points));
    return chart;
}

std::string with_written_member(Json::Object chart, std::string_view key, std::string_view written) {
    Json::Object after;
    for (auto at = chart.upper_bound(key); at != chart.end();) after.insert(chart.extract(at++));
    std::string text = chart.empty() ? "{" : Json(std::move(chart)).dump();
    if (text.size() > 1) text.back() = ',';
    text += '"';
    text += key;
    text += "\":";
    text += written;
    if (after.empty()) return text + '}';
    text += ',';
    text += std::string_view(Json(std::move(after)).dump()).substr(1);
    return text;
}

}  // namespace vantrel::workbench
