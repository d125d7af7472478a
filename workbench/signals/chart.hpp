// The pieces of the "signal" chart document that the signals operations write straight into
// their bundle's visual, and the short value preview of their answers. A chart's members are
// written in ascending byte order of their names.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_writer.hpp"

namespace vantrel::workbench {

// A list of the values in order; throws as write_finite.
void write_values(JsonWriter& w, const std::vector<double>& values);

// The pair [x, y]; throws as write_finite.
void write_point(JsonWriter& w, double x, double y);

// The points [i*scale + offset, values[i]] for every s-th index, s = ceil(N / 512) (1 up to 512
// values), then the last index when the stride skipped it: at most 513 points, always the first
// and the last value. Throws as write_finite.
void write_points(JsonWriter& w, const std::vector<double>& values, double scale, double offset);

// 20·log10|h|, or the plots' floor of −600 dB where |h| is exactly zero.
double plotted_gain(std::complex<double> h);

// The members "frequency_hz", "gain_db" (null where |value| is exactly zero, which has no
// decibel value), "unwrapped_phase_deg" and "value" of one row of a frequency response.
void write_response_members(JsonWriter& w, double frequency, std::complex<double> value, double phase);

// The members "kind" ("signal") and "label" of a chart.
void write_kind(JsonWriter& w, std::string_view label);

// The first `limit` values with 12 digits, joined by ", ", then " … (all samples are included in
// the result data)" when more values exist.
std::string preview(const std::vector<double>& values, std::size_t limit);

}  // namespace vantrel::workbench
