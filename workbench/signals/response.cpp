#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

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
    for (const double c : coefficients) acc = acc * s + c;
    return acc;
}

}  // namespace

SolutionBundle response(const Json& request) {
    request.only({"operation", "numerator", "denominator", "f_min", "f_max", "count"});
    const std::vector<double> numerator = analog::samples(request.at("numerator"), 17);
    const std::vector<double> denominator = analog::samples(request.at("denominator"), 17);
    if (denominator.front() == 0.0) fail("The highest-order denominator coefficient must be nonzero");
    const double f_min = analog::bounded(request, "f_min", 1.0, 1e-9, 1e12);
    const double f_max = analog::bounded(request, "f_max", 100000.0, 1e-9, 1e12);
    if (f_max <= f_min) fail("Maximum frequency must exceed minimum frequency");
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(2, 512) : 128;

    const double low = std::log(f_min);
    const double span = std::log(f_max) - low;
    Json::Array rows, gains, phases;
    rows.reserve(static_cast<std::size_t>(count));
    gains.reserve(static_cast<std::size_t>(count));
    phases.reserve(static_cast<std::size_t>(count));
    double residual = 0.0;
    double previous = 0.0;
    for (int i = 0; i < count; ++i) {
        const double f = std::exp(span * i / (count - 1) + low);
        const std::complex<double> s(0.0, 2.0 * std::numbers::pi * f);
        const std::complex<double> a = horner(denominator, s);
        const std::complex<double> b = horner(numerator, s);
        if (std::abs(a) < 1e-280) fail("The frequency sweep hits a pole; choose a range that excludes it");
        const std::complex<double> h = b / a;
        const double magnitude = std::abs(h);
        if (!(magnitude <= std::numeric_limits<double>::max())) fail("Frequency response overflowed");
        // The substitution's rounding is a few units of |B| itself, at any scale of the data.
        residual = larger(residual, relative_error(std::abs(h * a - b), std::abs(b)));

        double phase = std::atan2(h.imag(), h.real()) * 180.0 / std::numbers::pi;
        if (i > 0) {
            while (phase - previous > 180.0) phase -= 360.0;
            while (phase - previous < -180.0) phase += 360.0;
        }
        previous = phase;
        const bool silent = magnitude == 0.0;
        const double gain = silent ? -600.0 : 20.0 * std::log10(magnitude);
        const double x = std::log10(f);
        rows.emplace_back(Json::Object{
            {"frequency_hz", Json(f)},
            {"gain_db", silent ? Json() : Json(gain)},
            {"unwrapped_phase_deg", Json(phase)},
            {"value", complex_json(h)},
        });
        gains.emplace_back(Json::Array{Json(x), Json(gain)});
        phases.emplace_back(Json::Array{Json(x), Json(phase)});
    }

    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = "frequency_response";
    bundle.answer = "Evaluated H(j2πf) at " + std::to_string(count) + " logarithmically spaced frequencies from " +
                    format(f_min, 12) + " to " + format(f_max, 12) + " Hz.";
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
    analog::verify(bundle, residual, "rational identity substitution",
                   "A(jω)H(jω)−B(jω) checked at each requested frequency", 1e-8);

    Json::Object chart = signal_chart("Gain in dB versus log10(frequency in Hz)", std::move(gains));
    chart["response"] = Json(std::move(rows));
    chart["secondary_label"] = Json("Unwrapped phase in degrees versus log10(frequency in Hz)");
    chart["secondary_points"] = Json(std::move(phases));
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
