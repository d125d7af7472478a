// The pieces of the "signal" chart document that every signals operation writes: the decimated
// main series, the short value preview of answers, and the document's fixed members.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// The points [i*scale + offset, values[i]] for every s-th index, s = ceil(N / 512) (1 up to 512
// values), then the last index when the stride skipped it: at most 513 points, always the first
// and the last value. Throws "Non-finite number in structured result" for a non-finite value.
Json::Array plot_points(const std::vector<double>& values, double scale, double offset);

// The first `limit` values with 12 digits, joined by ", ", then " … (all samples are included in
// the result data)" when more values exist.
std::string preview(const std::vector<double>& values, std::size_t limit);

// The chart object {"kind": "signal", "label", "points"}, to which each operation adds its data
// members.
Json::Object signal_chart(std::string label, Json::Array points);

// `chart` written as Json::dump writes it, with one more member `key` (plain ASCII, not among
// the chart's) whose value is the JSON text `written`, in its place in byte order. Long lists
// of small objects are far cheaper to write as text than to build as values first.
std::string with_written_member(Json::Object chart, std::string_view key, std::string_view written);

}  // namespace vantrel::workbench
