/*
 * Evaluates a rational digital filter's frequency response on a linear grid and reports it. solve
 * reads and normalises the filter, then steps through the frequencies in order. It passes each
 * call to evaluate_response the previous sample's phase, so each phase is unwrapped against the
 * last, and finally tests the denominator with schur_stability. evaluate_response computes H by
 * Horner in double and checks it against long-double sine and cosine sums, settling parts near
 * zero on that twin's bound. report turns the samples, the largest relative difference and the
 * zero bounds into the answer, steps, check and chart.
 */
#include "workbench/signals/digital_response.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "engine/core/json_writer.hpp"
#include "engine/core/precision.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace digital {
namespace {

using Complex = std::complex<double>;
using Wide = std::complex<long double>;

// Σ c[k]·w^k by Horner's method, from the last coefficient down to c[0], the complex products
// written out.
Complex horner(const std::vector<double>& c, Complex w) {
    // With w = exp(−jω) this yields Σ c[k]·exp(−jkω), the delay polynomial on the unit circle.
    double re = 0.0, im = 0.0;
    const double wr = w.real(), wi = w.imag();
    for (std::size_t k = c.size(); k-- > 0;) {
        const double next = re * wr - im * wi + c[k];
        im = re * wi + im * wr;
        re = next;
    }
    return {re, im};
}

double magnitude_sum(const std::vector<double>& c) {
    double sum = 0.0;
    for (const double v : c) sum += std::fabs(v);
    return sum;
}

// Σ b[k]·exp(jkθ) and Σ a[k]·exp(jkθ) as explicit sine and cosine sums in long double. Every
// 128th angle kθ has its sine and cosine taken afresh; the ones between turn the last by θ,
// which keeps the drift near the long-double rounding while costing a few multiplications.
std::pair<Wide, Wide> trigonometric_sums(const std::vector<double>& b, const std::vector<double>& a, long double theta) {
    const long double step_cos = std::cos(theta), step_sin = std::sin(theta);
    long double c = 1.0L, s = 0.0L;
    long double nr = 0.0L, ni = 0.0L, dr = 0.0L, di = 0.0L;
    const std::size_t count = std::max(b.size(), a.size());
    for (std::size_t k = 0; k < count; ++k) {
        // At k = 0 cos and sin are exactly 1 and 0. After that every multiple of 128 restarts from
        // the library functions, so a rotation's error builds up over at most 127 turns.
        if (k % 128 == 0) {
            const long double angle = static_cast<long double>(k) * theta;
            c = k == 0 ? 1.0L : std::cos(angle);
            s = k == 0 ? 0.0L : std::sin(angle);
        } else {
            const long double turned = c * step_cos - s * step_sin;
            s = s * step_cos + c * step_sin;
            c = turned;
        }
        if (k < b.size()) {
            nr += b[k] * c;
            ni += b[k] * s;
        }
        if (k < a.size()) {
            dr += a[k] * c;
            di += a[k] * s;
        }
    }
    return {Wide(nr, ni), Wide(dr, di)};
}

// A bound on the distance of the long-double sums' quotient from H at the exact angle 2πf/fs for
// the coefficients as typed: each fresh root at angle kθ within k·π + 4 long-double roundings,
// each turned one within 9 more than the one before it, so that root k lies within 4k + 1200;
// each product and the sum of its terms within k + 2 more; the angle itself within 4 double
// roundings of 2πf/fs moves term k by k times that; each coefficient lies within `rounding` of
// its typed value. The quotient's bound follows the numerator's and the denominator's.
long double sums_bound(const std::vector<double>& b, const std::vector<double>& a, Wide n, Wide d, double omega,
                       double rounding) {
    // For one list, roots collects |c[k]|·(7k + 1700) long-double roundings, angle collects
    // |c[k]|·k for the error in ω, and size collects Σ|c[k]| for the coefficients' own rounding.
    const auto terms = [omega, rounding](const std::vector<double>& c) {
        long double roots = 0.0L, angle = 0.0L, size = 0.0L;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const long double magnitude = std::fabs(static_cast<long double>(c[k]));
            roots += magnitude * static_cast<long double>(7 * k + 1700);
            angle += magnitude * static_cast<long double>(k);
            size += magnitude;
        }
        return (roots * wide_unit + angle * 4.0L * unit * std::fabs(omega) + size * rounding) * 1.01L;
    };
    const long double numerator_bound = terms(b), denominator_bound = terms(a);
    // When the denominator's bound reaches |d|, the exact denominator could be zero, so no finite
    // bound on the quotient exists and infinity is returned.
    const long double divisor = std::abs(d) - denominator_bound;
    if (!(divisor > 0.0L)) return std::numeric_limits<long double>::infinity();
    const long double quotient = std::abs(n) / std::abs(d);
    // This is the quotient bound (ε_n + |n/d|·ε_d) / (|d| − ε_d), plus four long-double roundings
    // for the division itself.
    return ((numerator_bound + quotient * denominator_bound) / divisor + 4.0L * wide_unit * quotient) * 1.01L;
}

}  // namespace

FrequencySample evaluate_response(const std::vector<double>& numerator, const std::vector<double>& denominator,
                                  double rounding, double f, double fs, std::optional<double> previous) {
    // The constant is 2π, and w = cos ω − j·sin ω = exp(−jω), so horner gives the polynomials in
    // z⁻¹ at z = exp(jω).
    const double omega = 6.283185307179586 * f / fs;
    const Complex w(std::cos(omega), std::sin(-omega));
    const Complex d = horner(denominator, w);
    const Complex n = horner(numerator, w);
    // The denominator reaching here is normalised to a[0] = 1, so this absolute threshold is
    // measured against a leading coefficient of 1.
    if (std::abs(d) < 1e-14) {
        fail("The requested digital frequency response hits, or approaches, a denominator zero on the unit circle. "
             "Change the range or inspect the filter before taking a ratio.");
    }
    const Complex h = n / d;
    if (!std::isfinite(std::abs(h))) fail("Digital frequency response overflowed");

    // The twin is taken at angle −ω to match Horner's exp(−jkω); direct_sum_error is |direct − h|
    // relative to size.
    const auto [direct_n, direct_d] = trigonometric_sums(numerator, denominator, -static_cast<long double>(omega));
    const Wide direct = direct_n / direct_d;
    const long double difference = std::abs(direct - Wide(h.real(), h.imag()));
    // The response's own size: Σ|b|/Σ|a| scales as H does whichever list is scaled, and keeps
    // its value where H passes through a zero, whose rounding is that of the coefficients.
    const double numerator_size = magnitude_sum(numerator);
    // The DBL_MIN floor keeps the division finite when everything else is zero. For a numerator of
    // [0], h = 0, direct = 0 and Σ|b| = 0, giving an error of 0 / DBL_MIN = 0.
    const long double size = std::max<long double>(
        {std::abs(direct), numerator_size / magnitude_sum(denominator), std::numeric_limits<double>::min()});
    FrequencySample sample{f, h, 0.0, static_cast<double>(difference / size), {}};

    // Only a part within the 12th digit of its scale Σ|b|/|A| can be 0 on it; its bound comes from
    // the long-double sums, whose own bound is formed only then.
    const auto scale = static_cast<double>(numerator_size / std::abs(direct_d));
    // twin_bound is computed at most once per call, on the first part that needs it, and is shared
    // by the real and imaginary parts.
    std::optional<long double> twin_bound;
    const Wide numerator_sum = direct_n, denominator_sum = direct_d;
    const auto shown = [&](double part, long double twin) {
        // A part that is exactly 0, or clearly larger than the zero scale, is returned as Horner
        // computed it. Only the rest is refined against the long-double twin and its bound, and a
        // part that settles to 0 records that bound for the evidence.
        if (part == 0.0 || std::fabs(part) > 1.001 * zero_scale_digits * scale) return part;
        if (!twin_bound) twin_bound = sums_bound(numerator, denominator, numerator_sum, denominator_sum, omega, rounding);
        const Estimate e = refined({part, std::numeric_limits<double>::infinity(), scale}, {twin, *twin_bound});
        const double value = settled(e);
        if (value == 0.0) sample.zero_bounds.push_back(e.bound);
        return value;
    };
    sample.value = {shown(h.real(), direct.real()), shown(h.imag(), direct.imag())};
    double phase = std::atan2(sample.value.imag(), sample.value.real()) * 180.0 / std::numbers::pi;
    // Unwrapping shifts the phase by 360° until it lies within 180° of the previous sample's. For
    // example, with a previous phase of 170° and atan2 giving −175°, the difference −345 is below
    // −180, so adding 360 gives 185°.
    if (previous) {
        while (phase - *previous > 180.0) phase -= 360.0;
        while (phase - *previous < -180.0) phase += 360.0;
    }
    sample.unwrapped_phase_deg = phase;
    return sample;
}

// Passes every recorded zero bound, sample by sample, to the Showing that the check's evidence is
// built from.
void count_zeros(Showing& showing, const std::vector<FrequencySample>& samples) {
    for (const FrequencySample& sample : samples) {
        for (const double bound : sample.zero_bounds) showing.note_zero(bound);
    }
}

// Writes the members that follow "kind" and "label" in ascending name order: "plot", "points",
// "response", "secondary_label", "secondary_points"; report adds "stability" after them. "points"
// draws zero gains at −600 dB through plotted_gain. "secondary_points" keeps the unwrapped phase
// at every frequency; gaps appear only in the plot's own copy.
void write_response(JsonWriter& w, const std::vector<FrequencySample>& samples) {
    write_kind(w, "Digital filter magnitude in dB versus frequency in Hz");
    std::vector<double> x, phase;
    std::vector<std::complex<double>> values;
    for (const FrequencySample& sample : samples) {
        x.push_back(sample.frequency_hz);
        phase.push_back(sample.unwrapped_phase_deg);
        values.push_back(sample.value);
    }
    Plot plot("Digital filter magnitude in dB versus frequency in Hz", {"Frequency", "Hz"},
              {"Digital filter magnitude", "dB", false, gain_floor(values)});
    plot.y2 = Axis("Unwrapped phase", "°");
    plot.secondary_points = phase_with_gaps(x, phase, values);
    write_plot(w, plot);
    w.key("points").begin_array();
    for (const FrequencySample& sample : samples) write_point(w, sample.frequency_hz, plotted_gain(sample.value));
    w.end_array().key("response").begin_array();
    for (const FrequencySample& sample : samples) {
        w.begin_object().key("direct_sum_error");
        write_finite(w, sample.direct_sum_error);
        write_response_members(w, sample.frequency_hz, sample.value, sample.unwrapped_phase_deg);
        w.end_object();
    }
    w.end_array().member("secondary_label", "Unwrapped phase in degrees versus frequency in Hz");
    w.key("secondary_points").begin_array();
    for (const FrequencySample& sample : samples) write_point(w, sample.frequency_hz, sample.unwrapped_phase_deg);
    w.end_array();
}

}  // namespace digital

namespace {

using namespace digital;

struct DigitalResponse {
    double fs = 0.0, f_min = 0.0, f_max = 0.0;
    std::vector<FrequencySample> samples;
    double residual = 0.0;
    Stability stability;
};

DigitalResponse solve(const Json& request) {
    // Only these keys are accepted. fs defaults to 1000 within [1e-12, 1e12], and f_min and f_max
    // default to 0 and fs/2 within [0, fs/2]. f_max > f_min is checked only after both are read,
    // and count defaults to 128 within [2, 512].
    request.only({"operation", "numerator", "denominator", "fs", "f_min", "f_max", "count"});
    const Filter filter = read_filter(request);
    DigitalResponse r;
    r.fs = bounded(request, "fs", 1000.0, 1e-12, 1e12);
    const double nyquist = 0.5 * r.fs;
    r.f_min = bounded(request, "f_min", 0.0, 0.0, nyquist);
    r.f_max = bounded(request, "f_max", nyquist, 0.0, nyquist);
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(2, 512) : 128;
    if (!(r.f_max > r.f_min)) fail("Digital response maximum frequency must exceed its minimum");

    r.samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The grid is linear and includes both ends; with fs = 1000 and the defaults, f =
        // i·500/127 runs from 0 to 500 Hz.
        const double f = static_cast<double>(i) * (r.f_max - r.f_min) / (count - 1) + r.f_min;
        std::optional<double> previous;
        // Samples must be evaluated in order, because each unwraps its phase against the one just
        // pushed; the first has no previous phase and keeps atan2's value.
        if (i > 0) previous = r.samples.back().unwrapped_phase_deg;
        r.samples.push_back(evaluate_response(filter.numerator, filter.denominator, filter.rounding, f, r.fs, previous));
        r.residual = larger(r.residual, r.samples.back().direct_sum_error);
    }
    // The test runs on the normalised denominator, which starts with exactly 1.
    r.stability = schur_stability(filter.denominator);
    return r;
}

SolutionBundle report(const DigitalResponse& r) {
    const std::string count = std::to_string(r.samples.size());
    SolutionBundle bundle = signals_bundle("digital_frequency_response");
    bundle.answer = "Evaluated H(exp(jω)) at " + count + " frequencies from " + format(r.f_min, 12) + " to " +
                    format(r.f_max, 12) + " Hz; fs=" + format(r.fs, 12) + " Hz.\nDenominator stability: " +
                    r.stability.status + ".";
    bundle.steps = {
        {"DIGITAL_UNIT_CIRCLE",
         "For a uniformly sampled discrete-time system, substitute z=exp(jω). A unit delay contributes exp(−jω), not jω "
         "as in a continuous-time transfer function.",
         "ω = 2πf/fs; H(z)=sum b[k]z^(−k) / sum a[k]z^(−k)"},
        {"DIGITAL_HORNER",
         "Evaluate numerator and denominator delay polynomials by Horner's method, then divide the complex values.",
         "coefficients are b[0], b[1], … and a[0], a[1], …"},
        {"DIGITAL_DIRECT_CHECK",
         "Independently expand each polynomial into sine and cosine sums in long-double arithmetic at every requested "
         "frequency.",
         count + " frequency points cross-checked"},
        {"DIGITAL_STABILITY", r.stability.reason,
         "reflection coefficients=" + reflection_text(r.stability)},
    };
    bundle.assumptions = {
        "Real coefficient causal recurrence. The frequency axis is linear and restricted to 0…fs/2; the other half is its "
        "conjugate mirror.",
        "The frequency response of an unstable recurrence is a formal rational evaluation, not proof that a bounded "
        "steady-state response exists.",
        "Zero gain has −infinite dB; exported data uses null and its plot uses −600 dB. Phase near a response zero is not "
        "physically well-conditioned.",
    };
    if (r.stability.status != "strictly_stable") bundle.warnings.push_back(r.stability.reason);
    // A fresh Showing gathers the zero bounds for the check's evidence text; the 1e-7 tolerance
    // applies to the largest relative direct-sum difference.
    Showing showing;
    count_zeros(showing, r.samples);
    record_check(bundle, r.residual, "independent trigonometric-sum frequency evaluation",
                 "Every requested frequency checked" + showing.evidence(), 1e-7, digital_check);
    // "stability" follows the response members, which keeps the visual's names in ascending order.
    JsonWriter w = bundle.visual.writer();
    w.begin_object();
    write_response(w, r.samples);
    w.key("stability");
    write_stability(w, r.stability);
    w.end_object();
    return bundle;
}

}  // namespace

// Evaluation runs first, then reporting; a fail thrown in solve leaves before any bundle is built.
SolutionBundle digital_frequency_response(const Json& request) { return report(solve(request)); }

}  // namespace vantrel::workbench
