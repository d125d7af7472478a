/*
 * Sweeps a continuous-time rational transfer function H(s) = B(s)/A(s) over logarithmically spaced
 * frequencies and reports gain and unwrapped phase with a chart. solve reads the coefficient lists
 * and sweep limits. For each frequency it calls evaluate, which runs horner on both polynomials at
 * s = j2πf and folds the rounding of the division into one shared residual. report states the
 * method, records that residual against 1e-8 and writes the chart from the same rows, so every row
 * must be computed before report is called.
 */
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// The polynomial with coefficients in descending powers, at s.
std::complex<double> horner(const std::vector<double>& coefficients, std::complex<double> s) {
    std::complex<double> acc = 0.0;
    // With descending coefficients {1, 2, 5} the loop gives (1·s + 2)·s + 5 = s² + 2s + 5. An
    // internal zero keeps its place, so {1, 0, 5} gives s² + 5.
    for (const double c : coefficients) acc = acc * s + c;
    return acc;
}

// One frequency of the sweep.
struct BodeRow {
    // In Hz.
    double frequency = 0.0;
    // H(j2πf) at this row's frequency.
    std::complex<double> value;
    double phase = 0.0;  // unwrapped, degrees
};

struct Bode {
    double f_min = 0.0, f_max = 0.0;
    std::vector<BodeRow> rows;
    // The largest relative substitution error over all rows, or NaN if any measurement was NaN.
    double residual = 0.0;
};

// H at f, with the substitution's rounding against |B| added to `residual`.
std::complex<double> evaluate(const std::vector<double>& numerator, const std::vector<double>& denominator, double f,
                              double& residual) {
    const std::complex<double> s(0.0, 2.0 * std::numbers::pi * f);
    const std::complex<double> a = horner(denominator, s);
    const std::complex<double> b = horner(numerator, s);
    // A quotient by an |A| this small would be meaningless or would overflow, so the sweep is
    // refused instead of reporting a spike.
    if (std::abs(a) < 1e-280) fail("The frequency sweep hits a pole; choose a range that excludes it");
    const std::complex<double> h = b / a;
    // The negated <= test refuses NaN as well as infinity.
    if (!(std::abs(h) <= std::numeric_limits<double>::max())) fail("Frequency response overflowed");
    // The substitution's rounding is a few units of |B| itself, at any scale of the data.
    residual = larger(residual, relative_error(std::abs(h * a - b), std::abs(b)));
    return h;
}

Bode solve(const Json& request) {
    request.only({"operation", "numerator", "denominator", "f_min", "f_max", "count"});
    // Each list holds at most 17 coefficients, which means degree 16 at most.
    const std::vector<double> numerator = analog::samples(request.at("numerator"), 17);
    const std::vector<double> denominator = analog::samples(request.at("denominator"), 17);
    if (denominator.front() == 0.0) fail("The highest-order denominator coefficient must be nonzero");
    Bode bode;
    bode.f_min = analog::bounded(request, "f_min", 1.0, 1e-9, 1e12);
    bode.f_max = analog::bounded(request, "f_max", 100000.0, 1e-9, 1e12);
    if (bode.f_max <= bode.f_min) fail("Maximum frequency must exceed minimum frequency");
    const Json* count_member = request.find("count");
    // count is at least 2, so count − 1 below is never zero.
    const int count = count_member ? count_member->integer(2, 512) : 128;

    const double low = std::log(bode.f_min);
    const double span = std::log(bode.f_max) - low;
    bode.rows.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        BodeRow& row = bode.rows[static_cast<std::size_t>(i)];
        // Row i sits at f_min·(f_max/f_min)^(i/(count−1)), so row 0 is f_min and the last row is
        // f_max. With the defaults of 1 Hz to 100000 Hz over 128 rows, each step multiplies f by
        // 10^(5/127) ≈ 1.095.
        row.frequency = std::exp(span * i / (count - 1) + low);
        row.value = evaluate(numerator, denominator, row.frequency, bode.residual);
        // atan2 gives a phase in (−180, 180] degrees before unwrapping.
        row.phase = std::atan2(row.value.imag(), row.value.real()) * 180.0 / std::numbers::pi;
        if (i > 0) {
            // Each row is shifted by whole turns until it lies within 180° of the row before, so
            // the phase curve stays continuous. For example, a previous −170° and a raw 175°
            // differ by 345°, so the phase becomes 175 − 360 = −185°.
            const double previous = bode.rows[static_cast<std::size_t>(i) - 1].phase;
            while (row.phase - previous > 180.0) row.phase -= 360.0;
            while (row.phase - previous < -180.0) row.phase += 360.0;
        }
    }
    return bode;
}

void write_chart(JsonWriter& w, const Bode& bode) {
    w.begin_object();
    write_kind(w, "Gain in dB versus log10(frequency in Hz)");
    std::vector<double> x, phase;
    std::vector<std::complex<double>> values;
    // The points, response and secondary point arrays all walk bode.rows in the same order, so
    // index k in each refers to the same frequency.
    for (const BodeRow& row : bode.rows) {
        // The x axis is log10 of the frequency in Hz, matching the points written below.
        x.push_back(std::log10(row.frequency));
        phase.push_back(row.phase);
        values.push_back(row.value);
    }
    Plot plot("Gain in dB versus log10(frequency in Hz)", {"Frequency", "Hz", true}, {"Gain", "dB", false, gain_floor(values)});
    plot.y2 = Axis("Unwrapped phase", "°");
    plot.secondary_points = phase_with_gaps(x, phase, values);
    write_plot(w, plot);
    w.key("points").begin_array();
    for (const BodeRow& row : bode.rows) write_point(w, std::log10(row.frequency), plotted_gain(row.value));
    w.end_array().key("response").begin_array();
    for (const BodeRow& row : bode.rows) {
        w.begin_object();
        write_response_members(w, row.frequency, row.value, row.phase);
        w.end_object();
    }
    w.end_array().member("secondary_label", "Unwrapped phase in degrees versus log10(frequency in Hz)");
    w.key("secondary_points").begin_array();
    for (const BodeRow& row : bode.rows) write_point(w, std::log10(row.frequency), row.phase);
    w.end_array().end_object();
}

SolutionBundle report(const Bode& bode) {
    SolutionBundle bundle = signals_bundle("frequency_response");
    // The stated number of frequencies is the row count, which equals the requested count.
    bundle.answer = "Evaluated H(j2πf) at " + std::to_string(bode.rows.size()) +
                    " logarithmically spaced frequencies from " + format(bode.f_min, 12) + " to " +
                    format(bode.f_max, 12) + " Hz.";
    bundle.steps = {
        {"TRANSFER_POLYNOMIALS", "Interpret coefficient lists in descending powers of s, including internal zeros.",
         "H(s) = numerator(s) / denominator(s)"},
        {"HORNER_EVALUATION", "Substitute s=j2πf and evaluate both polynomials by Horner's method.",
         "H(jω) = B(jω)/A(jω), ω=2πf"},
        {"BODE_CONVENTION",
         "Convert magnitude to decibels and unwrap adjacent phase samples by multiples of 360 degrees.",
         "gain=20 log10 |H|; phase=arg(H)"},
    };
    bundle.assumptions = {
        "Continuous-time rational transfer function, not a digital z-domain filter. Coefficients are real and in "
        "descending powers of s.",
        "Frequency response does not certify stability, causality or pole cancellation. A coarse sweep may miss a "
        "narrow resonance.",
        "Exactly zero magnitude has −infinite dB; its data entry is null and the plot uses a −600 dB floor.",
    };
    // The check is recorded before the chart is written, so a failed check still leaves the chart
    // in the bundle.
    record_check(bundle, bode.residual, "rational identity substitution",
                 "A(jω)H(jω)−B(jω) checked at each requested frequency", 1e-8, analog_check);
    JsonWriter w = bundle.visual.writer();
    write_chart(w, bode);
    return bundle;
}

}  // namespace

SolutionBundle response(const Json& request) { return report(solve(request)); }

}  // namespace vantrel::workbench
