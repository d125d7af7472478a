// The pieces of the "signal" chart document that the signals operations write straight into
// their bundle's visual, and the short value preview of their answers. A chart's members are
// written in ascending byte order of their names.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// One axis as the page draws it: its title and unit, "Frequency" in "Hz"; `log10` when the
// values are the log10 of the quantity; for a gain in decibels, the floor: the lowest value the
// axis shows, points below it being drawn at it.
struct Axis {
    Axis(std::string_view title_text, std::string_view unit_text, bool log_scale = false,
         std::optional<double> lowest = std::nullopt)
        : title(title_text), unit(unit_text), log10(log_scale), floor(lowest) {}
    std::string_view title;
    std::string_view unit;
    bool log10;
    std::optional<double> floor;
};

// A point of a drawn series; a point without y is a gap where the line is broken.
struct DrawnPoint {
    double x = 0.0;
    std::optional<double> y;
};

// What the page draws of a chart, so that it never rebuilds a value from the label: the
// caption, the axes and, where they differ from "points" and "secondary_points", the series
// as drawn (empty: draw the document's own).
struct Plot {
    Plot(std::string caption_text, Axis x_axis, Axis y_axis)
        : caption(std::move(caption_text)), x(x_axis), y(y_axis) {}
    std::string caption;
    Axis x;
    Axis y;
    std::optional<Axis> y2;
    std::vector<DrawnPoint> points;
    std::vector<DrawnPoint> secondary_points;
};

// The member "plot": {"caption", "points"?, "secondary_points"?, "x", "y", "y2"?}, each axis
// {"floor"?, "scale"? ("log10"), "title", "unit"}. Every chart writes it just before "points".
// Throws as write_finite.
void write_plot(JsonWriter& w, const Plot& plot);

// The floor of a gain axis in dB over the plotted gains of `values`: the lowest gain of a
// nonzero value rounded down to a multiple of 20 dB, but never more than 120 dB below the
// highest gain (then the first whole decibel within those 120 dB); none when every value is
// zero. One exact zero (plotted at −600 dB) or a deep notch then no longer squashes the rest
// of the curve into the top of the chart.
std::optional<double> gain_floor(const std::vector<std::complex<double>>& values);

// The phase curve as drawn: [x, phase] with a gap where the response is exactly zero, whose
// phase is undefined; empty when no value is zero (the document's own curve is drawn).
std::vector<DrawnPoint> phase_with_gaps(const std::vector<double>& x, const std::vector<double>& phase,
                                        const std::vector<std::complex<double>>& values);

// The first `limit` values with 12 digits, joined by ", ", then " … (all samples are included in
// the result data)" when more values exist.
std::string preview(const std::vector<double>& values, std::size_t limit);

}  // namespace vantrel::workbench
