#include "workbench/signals/chart.hpp"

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
    const std::size_t stride = n <= 512 ? 1 : (n + 511) / 512;
    w.begin_array();
    for (std::size_t i = 0; i < n; i += stride) write_point(w, static_cast<double>(i) * scale + offset, values[i]);
    if (n >= 2 && (n - 1) % stride != 0) write_point(w, static_cast<double>(n - 1) * scale + offset, values[n - 1]);
    w.end_array();
}

double plotted_gain(std::complex<double> h) {
    const double magnitude = std::abs(h);
    return magnitude == 0.0 ? -600.0 : 20.0 * std::log10(magnitude);
}

void write_response_members(JsonWriter& w, double frequency, std::complex<double> value, double phase) {
    w.key("frequency_hz");
    write_finite(w, frequency);
    w.key("gain_db");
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

std::string preview(const std::vector<double>& values, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i > 0) text += ", ";
        append_format(text, values[i], 12);
    }
    if (values.size() > limit) text += " … (all samples are included in the result data)";
    return text;
}

}  // namespace vantrel::workbench
