#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/digital_response.hpp"
#include "workbench/signals/measure.hpp"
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

}  // namespace

SolutionBundle fir_design(const Json& request) {
    using namespace digital;
    request.only({"operation", "kind", "taps", "fs", "cutoff", "cutoff_high", "window"});
    const std::string kind = request.text("kind", "lowpass");
    const Json* taps_member = request.find("taps");
    const int taps = taps_member ? taps_member->integer(3, 255) : 31;
    const double fs = bounded(request, "fs", 1000.0, 1e-9, 1e12);
    const double nyquist = 0.5 * fs;
    const double cutoff = bounded(request, "cutoff", 100.0, 0.0, nyquist);
    const double cutoff_high = bounded(request, "cutoff_high", 200.0, 0.0, 1e12);
    const std::string window_name = request.text("window", "hamming");

    const std::optional<Band> band = band_named(kind);
    if (!band) fail("FIR design supports lowpass, highpass, bandpass and bandstop");
    if (taps < 3 || taps > 255 || taps % 2 == 0) fail("Use an odd FIR tap count from 3 through 255 (type-I linear phase)");
    if (!(fs > 0.0 && cutoff > 0.0 && nyquist > cutoff)) fail("FIR cutoff must lie strictly between zero and Nyquist");
    const bool two_edges = *band == Band::bandpass || *band == Band::bandstop;
    if (two_edges && !(cutoff_high > cutoff && nyquist > cutoff_high)) {
        fail("The upper band edge must exceed the lower edge and remain below Nyquist");
    }
    const Window window = window_named(window_name);

    const int m = (taps - 1) / 2;
    const double fc1 = cutoff / fs;
    const double fc2 = two_edges ? cutoff_high / fs : 0.0;
    std::vector<double> h(static_cast<std::size_t>(taps));
    for (int n = -m; n <= m; ++n) {
        const double s1 = sinc(fc1, n);
        const double s2 = two_edges ? sinc(fc2, n) : 0.0;
        const double delta = n == 0 ? 1.0 : 0.0;
        double ideal = s1;
        switch (*band) {
            case Band::lowpass: ideal = s1; break;
            case Band::highpass: ideal = delta - s1; break;
            case Band::bandpass: ideal = s2 - s1; break;
            case Band::bandstop: ideal = (delta - s2) + s1; break;
        }
        const double x = 2.0 * std::numbers::pi * (n + m) / (taps - 1);
        h[static_cast<std::size_t>(n + m)] = ideal * window_value(window, x);
    }

    const double reference = *band == Band::highpass   ? nyquist
                             : *band == Band::bandpass ? (cutoff + cutoff_high) / 2.0
                                                       : 0.0;
    const double theta = -2.0 * std::numbers::pi * reference / fs;
    const double gain = gain_at(h, theta);
    if (!(gain > 1e-12)) fail("FIR passband normalization is degenerate. Increase taps or adjust cutoffs");
    for (double& c : h) c /= gain;

    // The design is normalised to unit gain, so its coefficients carry their own scale of one.
    double residual = std::fabs(gain_at(h, theta) - 1.0);
    for (std::size_t k = 0; k < h.size(); ++k) residual = larger(residual, std::fabs(h[k] - h[h.size() - 1 - k]));
    const std::vector<double> all_pass{1.0};
    std::vector<FrequencySample> samples;
    samples.reserve(257);
    for (int i = 0; i <= 256; ++i) {
        const double f = (i * nyquist) * 0.00390625;
        std::optional<double> previous;
        if (i > 0) previous = samples.back().unwrapped_phase_deg;
        samples.push_back(evaluate_response(h, all_pass, f, fs, previous));
        residual = larger(residual, samples.back().direct_sum_error);
    }

    const std::string count = std::to_string(taps);
    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = "fir_design";
    bundle.answer = count + "-tap " + window_name + "-window " + kind + " FIR.\nGroup delay = " + std::to_string(m) +
                    " samples = " + format((taps - 1) / (2.0 * fs), 12) + " s.\nCoefficients b[k]: " + preview(h, 16);
    bundle.steps = {
        {"FIR_IDEAL_KERNEL",
         "Start from the ideal low-pass impulse response. Use spectral inversion or the difference of two low-pass "
         "kernels for the selected band.",
         "h[m]=sin(2π(fc/fs)m)/(πm); h[0]=2fc/fs"},
        {"FIR_WINDOW_TRUNCATION",
         "Center the finite impulse response at (N−1)/2 and multiply by a symmetric window. Odd length gives type-I "
         "linear phase.",
         "window=" + window_name + "; taps=" + count},
        {"FIR_REFERENCE_NORMALIZATION",
         "Normalize the response magnitude to one at a selected passband reference frequency: DC, Nyquist, or band "
         "midpoint.",
         "reference=" + format(reference, 12) + " Hz"},
        {"FIR_DESIGN_CHECK",
         "Check coefficient symmetry, unit reference gain, and direct trigonometric frequency evaluations. These checks "
         "do not certify an arbitrary stopband attenuation or transition-width specification.",
         "max symmetry/normalization/response residual=" + format(residual, 12)},
    };
    bundle.assumptions = {
        "Windowed-sinc design, not an optimal equiripple filter. More taps generally narrow the transition band; no "
        "custom attenuation guarantee is inferred from cutoff values alone.",
        "Cutoffs are ideal transition locations; the measured gain at a cutoff is not generally 0 dB. Inspect the "
        "supplied frequency response.",
        "The filter is causal after shifting by (N−1)/2. It has a finite impulse response and is BIBO stable, with the "
        "displayed group delay.",
    };
    checked(bundle, residual, "symmetry, passband normalization and direct response sums",
            "257 frequency points; every coefficient symmetry pair checked", 1e-7);

    bundle.visual = Visual::from_json(frequency_visual(samples, Json::Object{
                                                  {"coefficients", array_json(h)},
                                                  {"group_delay_samples", Json(m)},
                                                  {"filter_input", Json(Json::Object{
                                                                       {"denominator", Json(Json::Array{Json(1.0)})},
                                                                       {"fs", Json(fs)},
                                                                       {"numerator", array_json(h)},
                                                                       {"operation", Json("filter")},
                                                                   })},
                                              }));
    return bundle;
}

}  // namespace vantrel::workbench
