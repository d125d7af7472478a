#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/digital_response.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/shown.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

enum class Band { lowpass, highpass, bandpass, bandstop };
enum class Window { rectangular, hann, hamming, blackman };

std::optional<Band> band_named(const std::string& kind) {
    if (kind == "lowpass") return Band::lowpass;
    if (kind == "highpass") return Band::highpass;
    if (kind == "bandpass") return Band::bandpass;
    if (kind == "bandstop") return Band::bandstop;
    return std::nullopt;
}

Window window_named(const std::string& name) {
    if (name == "rectangular") return Window::rectangular;
    if (name == "hann") return Window::hann;
    if (name == "hamming") return Window::hamming;
    if (name == "blackman") return Window::blackman;
    fail("FIR window must be rectangular, hann, hamming or blackman");
}

double window_value(Window window, double x) {
    switch (window) {
        case Window::rectangular: return 1.0;
        case Window::hann: return 0.5 - 0.5 * std::cos(x);
        case Window::hamming: return 0.54 - 0.46 * std::cos(x);
        case Window::blackman: return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    }
    return 1.0;
}

// The ideal low-pass impulse response with cutoff fc (a fraction of the sample rate) at n.
double sinc(double fc, int n) {
    if (n == 0) return 2.0 * fc;
    return std::sin(2.0 * std::numbers::pi * fc * n) / (std::numbers::pi * n);
}

// |Σ h[k]·exp(jθk)| by Horner's method.
double gain_at(const std::vector<double>& h, double theta) {
    const std::complex<double> e(std::cos(theta), std::sin(theta));
    std::complex<double> acc = 0.0;
    for (std::size_t k = h.size(); k-- > 0;) acc = acc * e + h[k];
    return std::abs(acc);
}

struct FirSpec {
    std::string kind, window_name;
    Band band = Band::lowpass;
    Window window = Window::hamming;
    int taps = 31;
    double fs = 0.0, nyquist = 0.0, cutoff = 0.0, cutoff_high = 0.0;
    bool two_edges = false;  // a band kind, with an upper edge
};

FirSpec read_spec(const Json& request) {
    request.only({"operation", "kind", "taps", "fs", "cutoff", "cutoff_high", "window"});
    FirSpec spec;
    spec.kind = request.text("kind", "lowpass");
    const Json* taps_member = request.find("taps");
    spec.taps = taps_member ? taps_member->integer(3, 255) : 31;
    spec.fs = digital::bounded(request, "fs", 1000.0, 1e-9, 1e12);
    spec.nyquist = 0.5 * spec.fs;
    spec.cutoff = digital::bounded(request, "cutoff", 100.0, 0.0, spec.nyquist);
    spec.cutoff_high = digital::bounded(request, "cutoff_high", 200.0, 0.0, 1e12);
    spec.window_name = request.text("window", "hamming");

    const std::optional<Band> band = band_named(spec.kind);
    if (!band) fail("FIR design supports lowpass, highpass, bandpass and bandstop");
    spec.band = *band;
    if (spec.taps < 3 || spec.taps > 255 || spec.taps % 2 == 0) {
        fail("Use an odd FIR tap count from 3 through 255 (type-I linear phase)");
    }
    if (!(spec.fs > 0.0 && spec.cutoff > 0.0 && spec.nyquist > spec.cutoff)) {
        fail("FIR cutoff must lie strictly between zero and Nyquist");
    }
    spec.two_edges = spec.band == Band::bandpass || spec.band == Band::bandstop;
    if (spec.two_edges && !(spec.cutoff_high > spec.cutoff && spec.nyquist > spec.cutoff_high)) {
        fail("The upper band edge must exceed the lower edge and remain below Nyquist");
    }
    spec.window = window_named(spec.window_name);
    return spec;
}

// The windowed ideal kernel of the band, centred on tap (N − 1)/2, before normalisation.
std::vector<double> windowed_kernel(const FirSpec& spec) {
    const int m = (spec.taps - 1) / 2;
    const double fc1 = spec.cutoff / spec.fs;
    const double fc2 = spec.two_edges ? spec.cutoff_high / spec.fs : 0.0;
    std::vector<double> h(static_cast<std::size_t>(spec.taps));
    for (int n = -m; n <= m; ++n) {
        const double s1 = sinc(fc1, n);
        const double s2 = spec.two_edges ? sinc(fc2, n) : 0.0;
        const double delta = n == 0 ? 1.0 : 0.0;
        double ideal = s1;
        switch (spec.band) {
            case Band::lowpass: ideal = s1; break;
            case Band::highpass: ideal = delta - s1; break;
            case Band::bandpass: ideal = s2 - s1; break;
            case Band::bandstop: ideal = (delta - s2) + s1; break;
        }
        const double x = 2.0 * std::numbers::pi * (n + m) / (spec.taps - 1);
        h[static_cast<std::size_t>(n + m)] = ideal * window_value(spec.window, x);
    }
    return h;
}

using Real = long double;

// The window weight in long double, within 16 long-double roundings of the weight of the typed
// constants: its angle within 3 roundings of at most 4π, the cosines within 2 units in their last
// place, the products and sums.
Real typed_window(Window window, Real x) {
    switch (window) {
        case Window::rectangular: return 1.0L;
        case Window::hann: return 0.5L - 0.5L * std::cos(x);
        case Window::hamming: return 0.54L - 0.46L * std::cos(x);
        case Window::blackman: return 0.42L - 0.5L * std::cos(x) + 0.08L * std::cos(2.0L * x);
    }
    return 1.0L;
}

// The ideal kernel at n for the cutoff fraction fc in long double, and its bound: the angle
// 2π·fc·n within 6 roundings (fc within 3 of the typed quotient), so the sine within 6|x| + 4|sin|
// of its exact value, then the division by π·n: 12·fc + 7|sinc| roundings.
Twin typed_sinc(Real fc, int n) {
    const Real pi = std::numbers::pi_v<Real>;
    const Real value = n == 0 ? 2.0L * fc : std::sin(2.0L * pi * fc * n) / (pi * n);
    return {value, (12.0L * fc + 7.0L * std::fabs(value)) * wide_unit * 1.01L};
}

// The design recomputed in long double from the typed cutoffs and rate, each coefficient with
// its bound: the twins of the double design. The kernel's bound follows its sincs, the window
// weight's 16 roundings and the product's; the gain at the reference is summed term by term, each
// root from its own long-double cosine and sine (its angle k·θ within 7k·π roundings, the root
// within 2 more per part), and the quotient adds the gain's relative bound.
std::vector<Twin> typed_design(const FirSpec& spec) {
    const auto typed = [](double v) { return static_cast<Real>(v) + typed_offset(v); };
    const Real pi = std::numbers::pi_v<Real>;
    const Real fs = typed(spec.fs), low = typed(spec.cutoff), high = typed(spec.cutoff_high);
    const Real fc1 = low / fs, fc2 = spec.two_edges ? high / fs : 0.0L;
    const int m = (spec.taps - 1) / 2;
    std::vector<Twin> h(static_cast<std::size_t>(spec.taps));
    for (int n = -m; n <= m; ++n) {
        const Twin s1 = typed_sinc(fc1, n), s2 = spec.two_edges ? typed_sinc(fc2, n) : Twin{};
        const Real delta = n == 0 ? 1.0L : 0.0L;
        Real ideal = s1.value;
        switch (spec.band) {
            case Band::lowpass: ideal = s1.value; break;
            case Band::highpass: ideal = delta - s1.value; break;
            case Band::bandpass: ideal = s2.value - s1.value; break;
            case Band::bandstop: ideal = (delta - s2.value) + s1.value; break;
        }
        const Real ideal_bound = s1.bound + s2.bound + 2.0L * wide_unit * (delta + std::fabs(s1.value) + std::fabs(s2.value));
        const Real w = typed_window(spec.window, 2.0L * pi * (n + m) / (spec.taps - 1));
        const Real window_bound = spec.window == Window::rectangular ? 0.0L : 16.0L * wide_unit;
        const Real value = ideal * w;
        h[static_cast<std::size_t>(n + m)] = {
            value, (ideal_bound * std::fabs(w) + std::fabs(ideal) * window_bound + wide_unit * std::fabs(value)) * 1.01L};
    }
    const Real reference = spec.band == Band::highpass   ? 0.5L * fs
                           : spec.band == Band::bandpass ? (low + high) / 2.0L
                                                         : 0.0L;
    const Real theta = -2.0L * pi * reference / fs;
    Real re = 0.0L, im = 0.0L, terms = 0.0L, gain_bound = 0.0L;
    for (std::size_t k = 0; k < h.size(); ++k) {
        const Real angle = theta * static_cast<Real>(k);
        re += h[k].value * std::cos(angle);
        im += h[k].value * std::sin(angle);
        const Real size = std::fabs(h[k].value);
        terms += size;
        gain_bound += h[k].bound + size * (7.0L * pi * static_cast<Real>(k) + 6.0L) * wide_unit;
    }
    const Real gain = std::hypot(re, im);
    gain_bound = (gain_bound + static_cast<Real>(h.size() + 2) * wide_unit * terms) * 1.01L;
    for (Twin& c : h) {
        c.value /= gain;
        c.bound = ((c.bound + std::fabs(c.value) * gain_bound) / gain + 2.0L * wide_unit * std::fabs(c.value)) * 1.01L;
    }
    return h;
}

struct FirDesign {
    FirSpec spec;
    std::vector<double> h;  // normalised to unit gain at the reference
    std::vector<Estimate> coefficients;  // h with bounds, as the answer shows them
    std::vector<double> shown;           // h as shown: 0 where zero on the scale of the design
    double reference = 0.0;  // Hz
    std::vector<digital::FrequencySample> samples;  // 257 points from 0 to Nyquist
    double residual = 0.0;
    Showing showing;
};

// The coefficients with the bounds their twins give, on the scale of the largest of them.
void show(FirDesign& d) {
    const std::vector<Twin> twins = typed_design(d.spec);
    double scale = 0.0;
    for (const double c : d.h) scale = std::max(scale, std::fabs(c));
    const double unknown = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < d.h.size(); ++k) d.coefficients.push_back(refined({d.h[k], unknown, scale}, twins[k]));
    d.shown = d.showing.settle(d.coefficients);
}

FirDesign solve(const Json& request) {
    FirDesign d;
    d.spec = read_spec(request);
    d.h = windowed_kernel(d.spec);
    const FirSpec& spec = d.spec;
    d.reference = spec.band == Band::highpass   ? spec.nyquist
                  : spec.band == Band::bandpass ? (spec.cutoff + spec.cutoff_high) / 2.0
                                                : 0.0;
    const double theta = -2.0 * std::numbers::pi * d.reference / spec.fs;
    const double gain = gain_at(d.h, theta);
    if (!(gain > 1e-12)) fail("FIR passband normalization is degenerate. Increase taps or adjust cutoffs");
    for (double& c : d.h) c /= gain;

    // The design is normalised to unit gain, so its coefficients carry their own scale of one.
    d.residual = std::fabs(gain_at(d.h, theta) - 1.0);
    for (std::size_t k = 0; k < d.h.size(); ++k) d.residual = larger(d.residual, std::fabs(d.h[k] - d.h[d.h.size() - 1 - k]));
    const std::vector<double> all_pass{1.0};
    d.samples.reserve(257);
    for (int i = 0; i <= 256; ++i) {
        const double f = (i * spec.nyquist) * 0.00390625;
        std::optional<double> previous;
        if (i > 0) previous = d.samples.back().unwrapped_phase_deg;
        d.samples.push_back(digital::evaluate_response(d.h, all_pass, 0.0, f, spec.fs, previous));
        d.residual = larger(d.residual, d.samples.back().direct_sum_error);
    }
    show(d);
    return d;
}

// The response chart with the coefficients, the group delay and the "filter" request that runs
// the design, "x" left out.
void write_chart(JsonWriter& w, const FirDesign& d) {
    w.begin_object().key("coefficients");
    write_values(w, d.shown);
    w.key("filter_input").begin_object().key("denominator").begin_array().number(1.0).end_array().key("fs");
    write_finite(w, d.spec.fs);
    w.key("numerator");
    write_values(w, d.shown);
    w.member("operation", "filter").end_object();
    w.key("group_delay_samples").integer((d.spec.taps - 1) / 2);
    digital::write_response(w, d.samples);
    w.end_object();
}

SolutionBundle report(FirDesign& d) {
    const FirSpec& spec = d.spec;
    const std::string count = std::to_string(spec.taps);
    SolutionBundle bundle = signals_bundle("fir_design");
    bundle.answer = count + "-tap " + spec.window_name + "-window " + spec.kind + " FIR.\nGroup delay = " +
                    std::to_string((spec.taps - 1) / 2) + " samples = " + format((spec.taps - 1) / (2.0 * spec.fs), 12) +
                    " s.\nCoefficients b[k]: " + d.showing.preview(d.coefficients, 16);
    bundle.steps = {
        {"FIR_IDEAL_KERNEL",
         "Start from the ideal low-pass impulse response. Use spectral inversion or the difference of two low-pass "
         "kernels for the selected band.",
         "h[m]=sin(2π(fc/fs)m)/(πm); h[0]=2fc/fs"},
        {"FIR_WINDOW_TRUNCATION",
         "Center the finite impulse response at (N−1)/2 and multiply by a symmetric window. Odd length gives type-I "
         "linear phase.",
         "window=" + spec.window_name + "; taps=" + count},
        {"FIR_REFERENCE_NORMALIZATION",
         "Normalize the response magnitude to one at a selected passband reference frequency: DC, Nyquist, or band "
         "midpoint.",
         "reference=" + format(d.reference, 12) + " Hz"},
        {"FIR_DESIGN_CHECK",
         "Check coefficient symmetry, unit reference gain, and direct trigonometric frequency evaluations. These checks "
         "do not certify an arbitrary stopband attenuation or transition-width specification.",
         "max symmetry/normalization/response residual=" + format(d.residual, 12)},
    };
    bundle.assumptions = {
        "Windowed-sinc design, not an optimal equiripple filter. More taps generally narrow the transition band; no "
        "custom attenuation guarantee is inferred from cutoff values alone.",
        "Cutoffs are ideal transition locations; the measured gain at a cutoff is not generally 0 dB. Inspect the "
        "supplied frequency response.",
        "The filter is causal after shifting by (N−1)/2. It has a finite impulse response and is BIBO stable, with the "
        "displayed group delay.",
    };
    digital::count_zeros(d.showing, d.samples);
    record_check(bundle, d.residual, "symmetry, passband normalization and direct response sums",
                 "257 frequency points; every coefficient symmetry pair checked" + d.showing.evidence(), 1e-7,
                 digital_check);
    d.showing.warn(bundle);
    JsonWriter w = bundle.visual.writer();
    write_chart(w, d);
    return bundle;
}

}  // namespace

SolutionBundle fir_design(const Json& request) {
    FirDesign d = solve(request);
    return report(d);
}

}  // namespace vantrel::workbench
