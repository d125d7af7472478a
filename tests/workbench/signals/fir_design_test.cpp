/*
 * Tests the "fir_design" operation, which builds a linear-phase windowed-sinc FIR from a band
 * kind, window, odd tap count, sample rate and cutoffs. It scales the design to unit gain at the
 * band's reference frequency and returns coefficients, a 257-point response and a ready filter
 * request. Two helpers rebuild the design independently: gain sums the frequency response in long
 * double, and windowed_sinc writes the definition out. Tests compare coefficients, symmetry,
 * reference gain and response rows against them. They also check the default texts, feed
 * filter_input back into the filter operation and pin the order of refusals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::numbers_of;
using testing::request;
using testing::stated_residual;
using testing::visual_of;

SolutionBundle run(const std::string& members) {
    // Works like the filter tests' wrapper, but with the fir_design operation; an empty string
    // asks for every default.
    return fir_design(request(R"({"operation":"fir_design")" + members + "}"));
}

// |Σ h[k]·exp(−j2πfk/fs)| summed term by term in long double.
double gain(const std::vector<double>& h, double f, double fs) {
    std::complex<long double> sum = 0.0L;
    // The frequency in radians per sample.
    const long double omega = 2 * std::numbers::pi_v<long double> * f / fs;
    for (std::size_t k = 0; k < h.size(); ++k) {
        sum += static_cast<long double>(h[k]) * std::polar(1.0L, -omega * static_cast<long double>(k));
    }
    return static_cast<double>(std::abs(sum));
}

TEST(SignalsFirDesign, DefaultHammingLowPass) {
    // The texts bear out these defaults: 31 Hamming-windowed low-pass taps and fs = 1000, since 15
    // samples are 0.015 s.
    const SolutionBundle b = run("");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "fir_design");
    // rfind(…, 0) == 0 tests only the prefix, because the coefficient list continues and is cut
    // off with an ellipsis.
    EXPECT_EQ(b.answer.rfind("31-tap hamming-window lowpass FIR.\nGroup delay = 15 samples = 0.015 s.\nCoefficients b[k]: ", 0),
              0u);
    EXPECT_NE(b.answer.find(" … (all samples are included in the result data)"), std::string::npos);
    ASSERT_EQ(b.steps.size(), 4u);
    test_support::expect_steps(b.steps, {
        {"FIR_IDEAL_KERNEL",
         "Start from the ideal low-pass impulse response. Use spectral inversion or the difference of two low-pass "
         "kernels for the selected band.",
         "h[m]=sin(2π(fc/fs)m)/(πm); h[0]=2fc/fs"},
        {"FIR_WINDOW_TRUNCATION",
         "Center the finite impulse response at (N−1)/2 and multiply by a symmetric window. Odd length gives "
         "type-I linear phase.",
         "window=hamming; taps=31"},
        {"FIR_REFERENCE_NORMALIZATION",
         "Normalize the response magnitude to one at a selected passband reference frequency: DC, Nyquist, or band "
         "midpoint.",
         "reference=0 Hz"},
        {"FIR_DESIGN_CHECK",
         "Check coefficient symmetry, unit reference gain, and direct trigonometric frequency evaluations. These "
         "checks do not certify an arbitrary stopband attenuation or transition-width specification."},
    });
    // Only the label is fixed; the residual's digits vary.
    EXPECT_EQ(b.steps[3].expression.rfind("max symmetry/normalization/response residual=", 0), 0u);
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Windowed-sinc design, not an optimal equiripple filter. More taps generally narrow the transition "
                  "band; no custom attenuation guarantee is inferred from cutoff values alone.",
                  "Cutoffs are ideal transition locations; the measured gain at a cutoff is not generally 0 dB. Inspect "
                  "the supplied frequency response.",
                  "The filter is causal after shifting by (N−1)/2. It has a finite impulse response and is BIBO stable, "
                  "with the displayed group delay.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "symmetry, passband normalization and direct response sums");
    // The taps at n = ±5, ±10, ±15 are sin(kπ) = 0 exactly, and so is the response's imaginary part
    // at Nyquist; their rounding is stated beside the residual.
    EXPECT_EQ(b.verification.evidence.rfind("257 frequency points; every coefficient symmetry pair checked; 8 nonzero "
                                            "results within the rounding bound of 0 shown as 0 on the scale of the data "
                                            "(largest bound ",
                                            0),
              0u);
    EXPECT_NE(b.verification.evidence.find("); normalized residual="), std::string::npos);

    const Json chart = visual_of(b);
    EXPECT_EQ(chart.dump(), b.visual.json());
    EXPECT_EQ(chart.at("label").string(), "Digital filter magnitude in dB versus frequency in Hz");
    EXPECT_EQ(chart.at("group_delay_samples").number(), 15);
    const Json::Array& rows = chart.at("response").array();
    ASSERT_EQ(rows.size(), 257u);
    EXPECT_EQ(rows.front().at("frequency_hz").number(), 0);
    // 257 rows span 0 to the 500 Hz Nyquist frequency in steps of 500/256.
    EXPECT_EQ(rows[1].at("frequency_hz").number(), 500.0 / 256);
    EXPECT_EQ(rows.back().at("frequency_hz").number(), 500);
    // An FIR has no denominator, so no stability object is emitted.
    EXPECT_FALSE(chart.find("stability"));
    const std::vector<double> h = numbers_of(chart.at("coefficients"));
    ASSERT_EQ(h.size(), 31u);
    double sum = 0;
    for (const double c : h) sum += c;
    // Unit gain at DC means the taps sum to 1.
    EXPECT_NEAR(sum, 1.0, 1e-14);
    // Taps k = 0, 5, 10, 20, 25, 30 are n = ±15, ±10, ±5, where the sinc's sine vanishes and the
    // value counts as exactly 0; the centre k = 15 is nonzero.
    for (std::size_t k = 0; k < h.size(); ++k) EXPECT_EQ(h[k] == 0.0, k % 5 == 0 && k != 15) << k;
    EXPECT_EQ(numbers_of(chart.at("filter_input").at("numerator")), h);
    // k = 0 is one of those zero taps, so the list opens with 0.
    EXPECT_EQ(b.answer.rfind("31-tap hamming-window lowpass FIR.\nGroup delay = 15 samples = 0.015 s.\nCoefficients b[k]: 0, ", 0),
              0u);
}

// The windowed-sinc definition written out: the ideal response of the band at n = k − M times
// the window, then divided by the gain at the band's reference frequency.
std::vector<double> windowed_sinc(const std::string& kind, const std::string& window, int taps, double fs, double f1,
                                  double f2) {
    // m is the group delay in samples, and n = k − m runs from −m to m.
    const int m = (taps - 1) / 2;
    const auto lowpass = [&](double fc, int n) {
        // At n = 0 the limit of the sinc, 2fc/fs, is used.
        return n == 0 ? 2 * fc / fs : std::sin(2 * std::numbers::pi * fc / fs * n) / (std::numbers::pi * n);
    };
    std::vector<double> h;
    for (int k = 0; k < taps; ++k) {
        const int n = k - m;
        const double delta = n == 0 ? 1 : 0;
        double ideal = lowpass(f1, n);
        // High-pass is a unit impulse minus a low-pass, band-pass the difference of two
        // low-passes, and band-stop an impulse minus that band-pass.
        if (kind == "highpass") ideal = delta - lowpass(f1, n);
        if (kind == "bandpass") ideal = lowpass(f2, n) - lowpass(f1, n);
        if (kind == "bandstop") ideal = delta - lowpass(f2, n) + lowpass(f1, n);
        // x runs from 0 to 2π across the taps, so each window is symmetric and Hann is zero at
        // both ends; any other name, rectangular included, leaves w = 1.
        const double x = 2 * std::numbers::pi * k / (taps - 1);
        double w = 1;
        if (window == "hann") w = 0.5 - 0.5 * std::cos(x);
        if (window == "hamming") w = 0.54 - 0.46 * std::cos(x);
        if (window == "blackman") w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
        h.push_back(ideal * w);
    }
    const double reference = kind == "highpass" ? fs / 2 : kind == "bandpass" ? (f1 + f2) / 2 : 0;
    const double g = gain(h, reference, fs);
    // Dividing by the reference gain makes the response magnitude there exactly 1 up to rounding.
    for (double& c : h) c /= g;
    return h;
}

TEST(SignalsFirDesign, CoefficientsFollowTheWindowedSincDefinition) {
    // Rows include a low-pass whose cutoff_high of 200 is below its cutoff, which is accepted
    // because it is unused, and a band-stop at fs = 2 with both edges under the Nyquist frequency
    // of 1.
    const struct {
        std::string kind, window;
        int taps;
        double fs, f1, f2;
    } rows[] = {
        {"lowpass", "hamming", 31, 1000, 100, 200},   {"lowpass", "rectangular", 3, 1000, 250, 200},
        {"highpass", "hann", 41, 8000, 1200, 200},    {"highpass", "blackman", 255, 44100, 15000, 200},
        {"bandpass", "hamming", 63, 1000, 100, 200},  {"bandpass", "rectangular", 15, 48000, 3000, 9000},
        {"bandstop", "blackman", 101, 1000, 150, 300}, {"bandstop", "hann", 9, 2, 0.2, 0.7},
    };
    for (const auto& row : rows) {
        // Json(…).dump() writes each number as JSON text for the request.
        const std::string members = R"(,"kind":")" + row.kind + R"(","window":")" + row.window +
                                    R"(","taps":)" + std::to_string(row.taps) + R"(,"fs":)" + Json(row.fs).dump() +
                                    R"(,"cutoff":)" + Json(row.f1).dump() + R"(,"cutoff_high":)" + Json(row.f2).dump();
        const SolutionBundle b = run(members);
        ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << members;
        const Json chart = visual_of(b);
        const std::vector<double> h = numbers_of(chart.at("coefficients"));
        const std::vector<double> expected = windowed_sinc(row.kind, row.window, row.taps, row.fs, row.f1, row.f2);
        ASSERT_EQ(h.size(), expected.size()) << members;
        for (std::size_t k = 0; k < h.size(); ++k) {
            EXPECT_NEAR(h[k], expected[k], 1e-13) << members << " k=" << k;
            // Type-I symmetry, h[k] = h[N−1−k], within 1e-15.
            EXPECT_NEAR(h[k], h[h.size() - 1 - k], 1e-15) << members << " k=" << k;
        }
        // Unit gain where the band passes: DC for low-pass and band-stop, Nyquist for high-pass,
        // the band's middle for band-pass.
        const double reference = row.kind == "highpass" ? row.fs / 2 : row.kind == "bandpass" ? (row.f1 + row.f2) / 2 : 0;
        EXPECT_NEAR(gain(h, reference, row.fs), 1.0, 1e-13) << members;
        if (row.kind == "lowpass") {
            double sum = 0;
            for (const double c : h) sum += c;
            EXPECT_NEAR(sum, 1.0, 1e-13) << members;
        }
        if (row.kind == "highpass") {
            // The last response row is at the Nyquist frequency, the high-pass reference.
            EXPECT_NEAR(chart.at("response").array().back().at("value").at("magnitude").number(), 1.0, 1e-13) << members;
        }
        // The response rows are the coefficients' own response.
        for (const Json& r : chart.at("response").array()) {
            // Each row's magnitude is checked against the returned taps rather than the ideal
            // band.
            EXPECT_NEAR(r.at("value").at("magnitude").number(), gain(h, r.at("frequency_hz").number(), row.fs), 1e-12)
                << members;
        }
    }
}

TEST(SignalsFirDesign, BandReferencesAndAnswerWords) {
    // The reference is (100 + 200)/2 = 150, with the default fs of 1000.
    const SolutionBundle band = run(R"(,"kind":"bandpass","cutoff":100,"cutoff_high":200)");
    EXPECT_EQ(band.steps[2].expression, "reference=150 Hz");
    EXPECT_NEAR(gain(numbers_of(visual_of(band).at("coefficients")), 150, 1000), 1.0, 1e-14);
    const SolutionBundle high = run(R"(,"kind":"highpass","taps":5,"window":"blackman","fs":48000,"cutoff":6000)");
    // 5 taps delay (5−1)/2 = 2 samples, 2/48000 s, printed to 12 significant digits.
    EXPECT_EQ(high.answer.substr(0, high.answer.find("\nCoefficients")),
              "5-tap blackman-window highpass FIR.\nGroup delay = 2 samples = 4.16666666667e-05 s.");
    EXPECT_EQ(high.steps[2].expression, "reference=24000 Hz");
    EXPECT_EQ(high.steps[1].expression, "window=blackman; taps=5");
    // A low-pass keeps its reference at DC whatever its unused upper edge.
    EXPECT_EQ(run(R"(,"cutoff_high":2000)").status, "success");
}

TEST(SignalsFirDesign, FilterInputFiltersWithTheDesign) {
    // Seven taps, so the seven-sample impulse below covers the whole impulse response.
    const Json chart = visual_of(run(R"(,"taps":7,"fs":100,"cutoff":10)"));
    const Json& input = chart.at("filter_input");
    EXPECT_EQ(input.at("operation").string(), "filter");
    EXPECT_EQ(input.at("denominator").dump(), "[1]");
    EXPECT_EQ(input.at("fs").number(), 100);
    // Copies filter_input's members, adds an impulse as x, and runs the result through
    // difference_equation.
    Json::Object members = input.object();
    members["x"] = Json(Json::Array{Json(1.0), Json(0.0), Json(0.0), Json(0.0), Json(0.0), Json(0.0), Json(0.0)});
    const SolutionBundle filtered = difference_equation(Json(std::move(members)));
    EXPECT_EQ(filtered.status, "success");
    // The impulse response of an FIR is its coefficients.
    EXPECT_EQ(visual_of(filtered).at("samples").dump(), chart.at("coefficients").dump());
}

TEST(SignalsFirDesign, RefusesInTheOrderOfItsChecks) {
    // Later faults in each row show the check order: member types and ranges come first, then the
    // kind name, the odd tap count, the cutoff against Nyquist, the band edges, and the window
    // name last. Kind and window names are case-sensitive, 31.5 gets the range message, and fs =
    // 100 narrows the cutoff range to [0, 50], which the default cutoff exceeds.
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"order":3)", "Unknown field: order"},
        {R"(,"kind":5)", "Expected text"},
        {R"(,"taps":2)", "Integer must be between 3 and 255"},
        {R"(,"taps":257)", "Integer must be between 3 and 255"},
        {R"(,"taps":31.5)", "Integer must be between 3 and 255"},
        {R"(,"fs":1e-10)", "fs is outside the supported range [1e-09, 1e+12]"},
        {R"(,"fs":100)", "cutoff is outside the supported range [0, 50]"},
        {R"(,"cutoff":600)", "cutoff is outside the supported range [0, 500]"},
        {R"(,"cutoff_high":-1)", "cutoff_high is outside the supported range [0, 1e+12]"},
        {R"(,"window":1)", "Expected text"},
        {R"(,"kind":"LowPass","taps":4,"window":"kaiser")", "FIR design supports lowpass, highpass, bandpass and bandstop"},
        {R"(,"taps":4,"cutoff":0)", "Use an odd FIR tap count from 3 through 255 (type-I linear phase)"},
        {R"(,"cutoff":500,"window":"kaiser")", "FIR cutoff must lie strictly between zero and Nyquist"},
        {R"(,"cutoff":0)", "FIR cutoff must lie strictly between zero and Nyquist"},
        {R"(,"kind":"bandpass","cutoff":100,"cutoff_high":100)",
         "The upper band edge must exceed the lower edge and remain below Nyquist"},
        {R"(,"kind":"bandstop","cutoff_high":500,"window":"kaiser")",
         "The upper band edge must exceed the lower edge and remain below Nyquist"},
        {R"(,"window":"kaiser")", "FIR window must be rectangular, hann, hamming or blackman"},
        {R"(,"window":"Hann")", "FIR window must be rectangular, hann, hamming or blackman"},
        // The Hann window zeroes both end taps, and the centre tap 2e-13 is all the gain left.
        {R"(,"window":"hann","taps":3,"cutoff":1e-10)", "FIR passband normalization is degenerate. Increase taps or adjust cutoffs"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
}

TEST(SignalsFirDesign, LongestDesignsStayAtRoundingLevel) {
    // A normalised design repeats its reference gain to the last unit or two, so the residual
    // stays at the rounding of double arithmetic over 255 taps.
    for (const std::string kind : {"lowpass", "highpass", "bandpass", "bandstop"}) {
        // 255 is the largest accepted tap count.
        const SolutionBundle b = run(R"(,"taps":255,"kind":")" + kind + R"(")");
        EXPECT_LT(stated_residual(b), 1e-13) << kind;
        const std::string& evidence = b.verification.evidence;
        // The step's residual text must equal the text after the last '=' in the evidence.
        EXPECT_EQ(b.steps[3].expression,
                  "max symmetry/normalization/response residual=" + evidence.substr(evidence.rfind('=') + 1))
            << kind;
    }
}

}  // namespace
}  // namespace vantrel::workbench
