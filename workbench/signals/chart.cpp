/*
 * Writes the JSON pieces of signal charts through a JsonWriter: value lists, point lists thinned
 * to about 512 points, frequency-response members, and plots with their axes. It also derives a
 * response's gain floor, a phase line broken where the response is zero, and a short text preview
 * of samples.
 */
#include "workbench/signals/chart.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

void write_values(JsonWriter& w, const std::vector<double>& values) {
    w.begin_array();
    for (const double v : values) write_finite(w, v);
    w.end_array();
}

void write_point(JsonWriter& w, double x, double y) {
    w.begin_array();
    write_finite(w, x);
    write_finite(w, y);
    w.end_array();
}

void write_points(JsonWriter& w, const std::vector<double>& values, double scale, double offset) {
    const std::size_t n = values.size();
    // Long series are thinned by a whole stride. 1000 values give stride 2, so points 0, 2, …, 998
    // are written, and point 999 is added so the last value ends the line.
    const std::size_t stride = n <= 512 ? 1 : (n + 511) / 512;
    w.begin_array();
    for (std::size_t i = 0; i < n; i += stride) write_point(w, static_cast<double>(i) * scale + offset, values[i]);
    if (n >= 2 && (n - 1) % stride != 0) write_point(w, static_cast<double>(n - 1) * scale + offset, values[n - 1]);
    w.end_array();
}

double plotted_gain(std::complex<double> h) {
    const double magnitude = std::abs(h);
    // An exact zero has no decibel value and is drawn at -600 dB; a magnitude of 0.1 gives -20 dB.
    return magnitude == 0.0 ? -600.0 : 20.0 * std::log10(magnitude);
}

void write_response_members(JsonWriter& w, double frequency, std::complex<double> value, double phase) {
    w.key("frequency_hz");
    write_finite(w, frequency);
    w.key("gain_db");
    // In the response members a zero value writes a null gain rather than the -600 used for
    // drawing.
    if (value == 0.0) {
        w.null();
    } else {
        write_finite(w, plotted_gain(value));
    }
    w.key("unwrapped_phase_deg");
    write_finite(w, phase);
    w.key("value");
    write_complex(w, value);
}

void write_kind(JsonWriter& w, std::string_view label) { w.member("kind", "signal").member("label", label); }

namespace {

void write_axis(JsonWriter& w, const Axis& axis) {
    w.begin_object();
    // Floor and scale are written only when set, so a plain linear axis carries just its title and
    // unit.
    if (axis.floor) {
        w.key("floor");
        write_finite(w, *axis.floor);
    }
    if (axis.log10) w.member("scale", "log10");
    w.member("title", axis.title).member("unit", axis.unit).end_object();
}

void write_drawn(JsonWriter& w, const std::vector<DrawnPoint>& points) {
    w.begin_array();
    for (const DrawnPoint& p : points) {
        w.begin_array();
        write_finite(w, p.x);
        if (p.y) {
            write_finite(w, *p.y);
        } else {
            w.null();
        }
        w.end_array();
    }
    w.end_array();
}

}  // namespace

void write_plot(JsonWriter& w, const Plot& plot) {
    w.key("plot").begin_object().member("caption", plot.caption);
    if (!plot.points.empty()) {
        w.key("points");
        write_drawn(w, plot.points);
    }
    if (!plot.secondary_points.empty()) {
        w.key("secondary_points");
        write_drawn(w, plot.secondary_points);
    }
    w.key("x");
    write_axis(w, plot.x);
    w.key("y");
    write_axis(w, plot.y);
    if (plot.y2) {
        w.key("y2");
        write_axis(w, *plot.y2);
    }
    w.end_object();
}

std::optional<double> gain_floor(const std::vector<std::complex<double>>& values) {
    std::optional<double> low, high;
    for (const std::complex<double> v : values) {
        if (v == 0.0) continue;
        const double gain = plotted_gain(v);
        low = low ? std::min(*low, gain) : gain;
        high = high ? std::max(*high, gain) : gain;
    }
    // Zeros are skipped, so an empty or all-zero response has no floor. Gains from -87 to 3 dB
    // give max(-100, -117) = -100, while gains from -300 to 0 dB give -120.
    if (!low) return std::nullopt;
    // The lowest gain rounded down to a whole step, unless that passes the 120 dB span: the span
    // then ends at its first whole decibel, so that no gain inside it is cut off.
    return std::max(20.0 * std::floor(*low / 20.0), std::ceil(*high - 120.0));
}

std::vector<DrawnPoint> phase_with_gaps(const std::vector<double>& x, const std::vector<double>& phase,
                                        const std::vector<std::complex<double>>& values) {
    // Only a response with an exact zero gets points here. Every x keeps its point, and the y is
    // left empty at each zero value so the line breaks there. `phase` and `values` are read along
    // `x` and must be at least as long.
    if (std::none_of(values.begin(), values.end(), [](std::complex<double> v) { return v == 0.0; })) return {};
    std::vector<DrawnPoint> drawn(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        drawn[i].x = x[i];
        if (values[i] != 0.0) drawn[i].y = phase[i];
    }
    return drawn;
}

std::string preview(const std::vector<double>& values, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i > 0) text += ", ";
        // With limit 3 and five values, the text is the first three values joined by ", " followed
        // by the note that all samples are in the result data.
        append_format(text, values[i], 12);
    }
    if (values.size() > limit) text += " … (all samples are included in the result data)";
    return text;
}

}  // namespace vantrel::workbench
