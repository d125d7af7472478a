/*
 * Tests the radix-2 FFT kernel and the forward and inverse transform operations built on it.
 * Kernel tests run fft in place on vectors of std::complex<double> and compare the results with
 * direct_dft, an extended-precision O(N²) reference, with the input itself after a round trip, or
 * with the kernel's refusal message. Operation tests build a request from JSON text, pass it to
 * transform with a flag that selects the inverse, and check the bundle's answer, steps,
 * assumptions, warnings, verification and chart, which they read back through visual_of. Other
 * tests cover windows, padding, the order in which checks refuse bad input, sample-rate bounds,
 * the decimated plot and a residual that does not change when the data is scaled by powers of two.
 */
#include "workbench/signals/fft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::list_text;
using testing::request;
using testing::stated_residual;
using testing::uniform;
using testing::visual_of;

using Complex = std::complex<double>;
using Wide = std::complex<long double>;

// The direct O(N²) transform in extended precision, at the chosen bins only.
std::vector<Wide> direct_dft(const std::vector<Complex>& x, const std::vector<std::size_t>& bins, bool inverse) {
    // Precomputes the n roots e^(sign·j2πm/n) once, so bin k can use roots[(k·j) mod n] because
    // the exponent repeats every n. For example, n=4, k=3, j=2 gives index 6 mod 4 = 2, the root
    // e^(−jπ) = −1 in the forward direction.
    const std::size_t n = x.size();
    std::vector<Wide> roots(n);
    const long double sign = inverse ? 1.0L : -1.0L;
    for (std::size_t m = 0; m < n; ++m) {
        // The long double product 2·π·m is formed before dividing by n, so m/n is never an integer
        // division.
        const long double angle = sign * 2.0L * std::numbers::pi_v<long double> * m / n;
        roots[m] = {std::cos(angle), std::sin(angle)};
    }
    std::vector<Wide> out;
    for (const std::size_t k : bins) {
        Wide sum = 0.0L;
        // k and j are below n ≤ 8192, so k·j stays under 2^26 and fits in size_t before it is
        // reduced mod n.
        for (std::size_t j = 0; j < n; ++j) sum += Wide(x[j].real(), x[j].imag()) * roots[(k * j) % n];
        // Only the inverse divides by n, which matches the convention stated in the FFT_CONVENTION
        // step.
        out.push_back(inverse ? sum / static_cast<long double>(n) : sum);
    }
    return out;
}

// The real and imaginary parts come from the seeds seed and seed+1, so the two parts are drawn
// separately.
std::vector<Complex> random_signal(std::size_t n, unsigned seed) {
    const std::vector<double> re = uniform(n, -1, 1, seed), im = uniform(n, -1, 1, seed + 1);
    std::vector<Complex> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = {re[i], im[i]};
    return x;
}

TEST(SignalsFftKernel, AgreesWithTheDirectTransformNearTheRoundingUnit) {
    // Covers the 14 lengths 1, 2, …, 8192, and each length also serves as its own seed.
    for (std::size_t n = 1; n <= 8192; n *= 2) {
        for (const bool inverse : {false, true}) {
            const std::vector<Complex> x = random_signal(n, static_cast<unsigned>(n));
            // Every bin up to 4096 points; a spread of 97 bins for the largest length.
            std::vector<std::size_t> bins;
            // For 8192 points a stride of 85 picks the bins 0, 85, …, 8160, which is 97 bins.
            for (std::size_t k = 0; k < n; k += n <= 4096 ? 1 : 85) bins.push_back(k);
            const std::vector<Wide> reference = direct_dft(x, bins, inverse);
            std::vector<Complex> y = x;
            fft(y, inverse);
            // std::norm is the squared magnitude, so sqrt(error/size) is the relative 2-norm error
            // over the chosen bins, and it must stay within a few rounding units of a double.
            long double error = 0.0L, size = 0.0L;
            for (std::size_t b = 0; b < bins.size(); ++b) {
                error += std::norm(Wide(y[bins[b]].real(), y[bins[b]].imag()) - reference[b]);
                size += std::norm(reference[b]);
            }
            EXPECT_LT(std::sqrt(error / size), 1e-15) << n << (inverse ? " inverse" : " forward");
        }
    }
}

TEST(SignalsFftKernel, InverseOfForwardGivesTheInputBack) {
    // Inputs lie between −1 and 1, so the worst absolute deviation after forward and inverse is
    // also close to a relative one.
    for (const std::size_t n : {2u, 64u, 4096u, 8192u}) {
        const std::vector<Complex> x = random_signal(n, 7);
        std::vector<Complex> y = x;
        fft(y, false);
        fft(y, true);
        double worst = 0.0;
        for (std::size_t i = 0; i < n; ++i) worst = std::fmax(worst, std::abs(y[i] - x[i]));
        EXPECT_LT(worst, 1e-15) << n;
    }
}

// With one sample there are no butterfly stages and the inverse divides by 1, so both directions
// must return the value bit for bit, which is why EXPECT_EQ is used here.
TEST(SignalsFftKernel, OneSampleIsUnchanged) {
    std::vector<Complex> one{{3, -2}};
    fft(one, false);
    EXPECT_EQ(one[0], Complex(3, -2));
    fft(one, true);
    EXPECT_EQ(one[0], Complex(3, -2));
}

TEST(SignalsFftKernel, RefusesLengthsThatAreNotPowersOfTwoUpTo8192) {
    // Zero, three lengths that are not powers of two and 16384 (a power of two above the cap) all
    // get the same message, which failure_message returns from the refused call.
    for (const std::size_t n : {0u, 3u, 6u, 1000u, 16384u}) {
        std::vector<Complex> data(n);
        EXPECT_EQ(failure_message([&] { fft(data, false); }), "FFT length must be a power of two, at most 8192 internally")
            << n;
    }
}

// The exact list and order that every transform bundle must state; it is compared whole in the
// impulse test.
const std::vector<std::string> kAssumptions = {
    "Samples are uniformly spaced. Frequencies above Nyquist alias; the solver cannot recover missing sampling "
    "information.",
    "The forward output is a raw two-sided DFT, not an amplitude-normalized one-sided spectrum. The Nyquist bin is "
    "labeled +fs/2; bins above it are negative frequencies.",
    "Plots show at most 513 decimated points; exported coefficient data retains every bin.",
};

// The DFT of a unit impulse is 1 in every bin. With no fs, bin k reads k/N and bins above N/2 read
// k/N − 1, so bin 3 of 4 is −0.25. The forward energy is N times the input energy, 4 = 4·1,
// because only the inverse is normalised.
TEST(SignalsFftOperation, ImpulseGivesFlatBinsWithTheirFrequencies) {
    const SolutionBundle b = transform(request(R"({"operation":"fft","x":[1,0,0,0]})"), false);
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "fft");
    EXPECT_EQ(b.answer,
              "Forward transform: 4 complex samples.\nLargest coefficient: index 0, 1 + j0.\nAll coefficients are "
              "included in the result data.");
    ASSERT_EQ(b.steps.size(), 4u);
    test_support::expect_steps(b.steps, {
        {"FFT_CONVENTION",
         "Use a negative complex-exponential sign for the forward transform and divide by N only in the inverse "
         "transform.",
         "X[k] = sum x[n] exp(-j 2 pi k n / N); x[n] = (1/N) sum X[k] exp(j 2 pi k n / N)"},
        {"FFT_WINDOW",
         "Apply the selected time-domain window before a forward transform. Zero padding changes bin spacing, "
         "not the information or true frequency resolution.",
         "rectangular; original samples=4; coherent gain=1"},
        {"FFT_BUTTERFLY",
         "Bit-reverse the sample indices, then combine even and odd transforms in radix-2 butterfly stages.",
         "2 stages; O(N log N) work"},
        {"FFT_REPLAY",
         "Apply the opposite transform and compare every sample. Also check Parseval's energy identity with the "
         "stated normalization.",
         "input energy=1; transformed energy=4"},
    });
    EXPECT_EQ(b.assumptions, kAssumptions);
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "inverse reconstruction and Parseval identity");
    EXPECT_EQ(b.verification.evidence, "all 4 samples checked; normalized residual=0");

    // The expected text lists each object's keys in sorted order, and the plot repeats the
    // top-level points.
    EXPECT_EQ(b.visual.json(),
              R"({"bins":[)"
              R"({"frequency_hz":0,"index":0,"value":{"imag":0,"magnitude":1,"phase_deg":0,"real":1}},)"
              R"({"frequency_hz":0.25,"index":1,"value":{"imag":0,"magnitude":1,"phase_deg":0,"real":1}},)"
              R"({"frequency_hz":0.5,"index":2,"value":{"imag":0,"magnitude":1,"phase_deg":0,"real":1}},)"
              R"({"frequency_hz":-0.25,"index":3,"value":{"imag":0,"magnitude":1,"phase_deg":0,"real":1}}],)"
              R"("coherent_gain":1,"kind":"signal",)"
              R"x("label":"Raw DFT magnitude versus bin index (negative frequencies occupy upper bins)",)x"
              R"("original_samples":4,)"
              R"x("plot":{"caption":"Raw DFT magnitude versus bin index (negative frequencies occupy upper bins)",)x"
              R"("points":[[0,1],[1,1],[2,1],[3,1]],"x":{"title":"Bin index","unit":"bins"},)"
              R"("y":{"title":"Raw DFT magnitude","unit":"signal units"}},)"
              R"("points":[[0,1],[1,1],[2,1],[3,1]]})");
}

// The inverse of [4,0,0,0] is [1,1,1,1], whose energy is 4 = 16/N. With fs=8, bin 2 is 2/4·8 = 4
// Hz. The imaginary part is given as space-separated text instead of a list.
TEST(SignalsFftOperation, InverseNamesItsTopicAndPlotsRealParts) {
    const SolutionBundle b =
        transform(request(R"({"operation":"ifft","x":[4,0,0,0],"imag":"0 0 0 0","window":"rectangular","fs":8})"),
                  true);
    EXPECT_EQ(b.topic, "ifft");
    EXPECT_EQ(b.answer,
              "Inverse transform: 4 complex samples.\nLargest coefficient: index 0, 1 + j0.\nAll coefficients are "
              "included in the result data.");
    EXPECT_EQ(b.steps[3].expression, "input energy=16; transformed energy=4");
    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("label").string(), "Reconstructed real component versus sample index");
    EXPECT_EQ(chart.at("points").dump(), "[[0,1],[1,1],[2,1],[3,1]]");
    EXPECT_EQ(chart.at("bins").array()[2].at("frequency_hz").number(), 4);
}

// A single sample leaves the Hann request unapplied (coherent gain 1) and takes log2 1 = 0 stages.
TEST(SignalsFftOperation, OneSampleSkipsTheWindow) {
    const SolutionBundle b = transform(request(R"({"operation":"fft","x":[3],"window":"hann"})"), false);
    EXPECT_EQ(b.answer,
              "Forward transform: 1 complex samples.\nLargest coefficient: index 0, 3 + j0.\nAll coefficients are "
              "included in the result data.");
    EXPECT_EQ(b.steps[1].expression, "hann; original samples=1; coherent gain=1");
    EXPECT_EQ(b.steps[2].expression, "0 stages; O(N log N) work");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
}

// The weights 0.5 − 0.5·cos(2πn/(N−1)) with N−1 = 1 are 0 at n=0 and 0 at n=1, so the transform is
// all zero, the gain is 0 and the residual is exactly 0.
TEST(SignalsFftOperation, TwoSampleHannIsAllZeroAndWarns) {
    const SolutionBundle b = transform(request(R"({"operation":"fft","x":[5,7],"window":"hann"})"), false);
    EXPECT_EQ(b.steps[1].expression, "hann; original samples=2; coherent gain=0");
    EXPECT_EQ(b.warnings,
              std::vector<std::string>{"This very short Hann window is entirely zero; use more samples or a different window."});
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(stated_residual(b), 0.0);
    EXPECT_EQ(visual_of(b).at("coherent_gain").number(), 0.0);
}

TEST(SignalsFftOperation, WindowsWeightTheSamples) {
    // The transform of all ones at bin 0 is the sum of the weights.
    const struct {
        std::string window;
        double a0, a1;
    } rows[] = {{"hann", 0.5, 0.5}, {"hamming", 0.54, 0.46}};
    for (const auto& row : rows) {
        const SolutionBundle b = transform(
            request(R"({"operation":"fft","x":[1,1,1,1,1,1,1,1],"window":")" + row.window + "\"}"), false);
        double sum = 0.0;
        // The windows are symmetric, dividing by N−1 = 7. For Hann, cos(2πn/7) sums to 0 over n =
        // 0..6 and adds 1 at n = 7, so the sum is 4 − 0.5 = 3.5 and the gain is 3.5/8 = 0.4375.
        // For Hamming the sum is 4.32 − 0.46 = 3.86.
        for (int n = 0; n < 8; ++n) sum += row.a0 - row.a1 * std::cos(2 * std::numbers::pi * n / 7);
        const Json bin0 = visual_of(b).at("bins").array()[0].at("value");
        EXPECT_NEAR(bin0.at("real").number(), sum, 1e-14) << row.window;
        EXPECT_NEAR(visual_of(b).at("coherent_gain").number(), sum / 8, 1e-15) << row.window;
    }
}

TEST(SignalsFftOperation, PadsOnlyAForwardTransformThatAsks) {
    // Three samples are zero-padded to the next power of two, 4. original_samples still reports 3,
    // and the window step names the 3 typed samples.
    const SolutionBundle padded = transform(request(R"({"operation":"fft","x":[1,2,3],"pad":true})"), false);
    EXPECT_EQ(padded.answer.substr(0, 37), "Forward transform: 4 complex samples.");
    EXPECT_EQ(padded.steps[1].expression, "rectangular; original samples=3; coherent gain=1");
    EXPECT_EQ(visual_of(padded).at("original_samples").number(), 3);
    EXPECT_EQ(visual_of(padded).at("bins").array().size(), 4u);
    // A pad member that is not a flag is ignored when no padding is needed.
    EXPECT_EQ(transform(request(R"({"operation":"fft","x":[1,2],"pad":"yes"})"), false).status, "success");
}

// Each row breaks one rule while leaving earlier checks satisfied, so its message shows which
// check runs first. For example, the over-long list begins with a non-number yet is refused for
// its count, and a length mismatch is reported before an invalid window.
TEST(SignalsFftOperation, RefusesInTheOrderOfItsChecks) {
    // A string followed by 4096 zeros makes 4097 entries, one over the 4096 limit.
    std::string long_list = "[\"a\"";
    for (int i = 0; i < 4096; ++i) long_list += ",0";
    long_list += "]";
    // 4097 numbers written as text hit the same limit through the text reader, which has its own
    // message.
    std::string long_text = "\"";
    for (int i = 0; i < 4097; ++i) long_text += "1 ";
    long_text += "\"";
    const struct {
        std::string json;
        bool inverse;
        std::string message;
    } rows[] = {
        {R"({"operation":"fft","x":[1],"bogus":1})", false, "Unknown field: bogus"},
        {R"({"operation":"fft"})", false, "Missing field: x"},
        {R"({"operation":"fft","x":5})", false, "Expected a list"},
        {R"({"operation":"fft","x":[]})", false, "Enter at least one sample or coefficient"},
        {R"({"operation":"fft","x":""})", false, "At least one numeric sample is required"},
        {R"({"operation":"fft","x":[1e13]})", false, "Samples must be finite and at most 1e12 in magnitude"},
        {R"({"operation":"fft","x":)" + long_list + "}", false, "Sample count exceeds this operation's budget; maximum 4096; 4097 given, 1 over: remove 1 of them"},
        {R"({"operation":"fft","x":)" + long_text + "}", false, "Too many samples; maximum 4096; 4097 given, 1 over: remove 1 of them"},
        {R"({"operation":"fft","x":[1e13],"imag":[]})", false, "Samples must be finite and at most 1e12 in magnitude"},
        {R"({"operation":"fft","x":[1],"imag":[]})", false, "Enter at least one sample or coefficient"},
        {R"({"operation":"fft","x":[1],"imag":[1,2]})", false, "Real and imaginary arrays must have the same length"},
        {R"({"operation":"fft","x":[1,2],"imag":[1],"window":"bad"})", false,
         "Real and imaginary arrays must have the same length"},
        {R"({"operation":"fft","x":[1],"window":3})", false, "Expected text"},
        {R"({"operation":"fft","x":[1],"window":"Hann"})", false, "Window must be rectangular, hann or hamming"},
        {R"({"operation":"ifft","x":[1],"window":"hann"})", true,
         "A time-domain window cannot be applied to inverse-FFT coefficients"},
        {R"({"operation":"ifft","x":[1,2,3],"window":"hamming"})", true,
         "A time-domain window cannot be applied to inverse-FFT coefficients"},
        {R"({"operation":"fft","x":[1,2,3],"fs":0})", false,
         "Use a power-of-two sample count or explicitly enable zero padding for a forward FFT"},
        {R"({"operation":"fft","x":[1,2,3],"pad":false})", false,
         "Use a power-of-two sample count or explicitly enable zero padding for a forward FFT"},
        {R"({"operation":"fft","x":[1,2,3],"pad":"yes"})", false, "Expected true or false"},
        {R"({"operation":"ifft","x":[1,2,3],"pad":true})", true,
         "Use a power-of-two sample count or explicitly enable zero padding for a forward FFT"},
        {R"({"operation":"ifft","x":[1,2,3],"pad":1})", true, "Expected true or false"},
        {R"({"operation":"fft","x":[1,2],"fs":0})", false, "fs is outside its supported range"},
        {R"({"operation":"fft","x":[1,2],"fs":1.5e12})", false, "fs is outside its supported range"},
        {R"({"operation":"fft","x":[1,2],"fs":"1"})", false, "Expected a finite number"},
        {R"([1,2])", false, "Expected an object"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { transform(request(row.json), row.inverse); }), row.message) << row.json;
    }
}

// 1e-12 is the smallest fs accepted, and bin 1 of 2 lies at 0.5·fs.
TEST(SignalsFftOperation, AcceptsTheSmallestSampleRate) {
    const SolutionBundle b = transform(request(R"({"operation":"fft","x":[1,2],"fs":1e-12})"), false);
    EXPECT_EQ(visual_of(b).at("bins").array()[1].at("frequency_hz").number(), 0.5e-12);
}

TEST(SignalsFftOperation, LongTransformKeepsEveryBinBehindTheDecimatedPlot) {
    // Large real parts and small imaginary parts, with fs=4096 so that each bin's frequency in Hz
    // equals its signed index.
    const std::vector<double> re = uniform(4096, -1e3, 1e3, 11), im = uniform(4096, -1, 1, 12);
    const SolutionBundle b = transform(
        request(R"({"operation":"fft","fs":4096,"x":)" + list_text(re) + R"(,"imag":)" + list_text(im) + "}"), false);
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    // 4096 = 2^12 samples take 12 butterfly stages.
    EXPECT_EQ(b.steps[2].expression, "12 stages; O(N log N) work");
    const Json chart = visual_of(b);
    const Json::Array& bins = chart.at("bins").array();
    ASSERT_EQ(bins.size(), 4096u);
    EXPECT_EQ(chart.at("points").array().size(), 513u);

    std::vector<Complex> x(4096);
    for (std::size_t i = 0; i < 4096; ++i) x[i] = {re[i], im[i]};
    std::vector<Complex> expected = x;
    fft(expected, false);
    for (std::size_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(bins[i].at("index").number(), static_cast<double>(i));
        // Written with 17 digits, every bin reads back exactly.
        EXPECT_EQ(bins[i].at("value"), complex_json(expected[i])) << i;
        // Bins above 2048 are negative frequencies; bin 2048 itself stays +2048 because the
        // Nyquist bin is labelled +fs/2.
        const double f = i > 2048 ? static_cast<double>(i) - 4096.0 : static_cast<double>(i);
        EXPECT_EQ(bins[i].at("frequency_hz").number(), f) << i;
    }
    testing::expect_bundle_reads_back(b);
    // The document is exactly what the Json writer makes of it: keys in order, 17 digits.
    EXPECT_EQ(chart.dump(), b.visual.json());
}

// A 100 Hz cosine sampled at 1000 Hz: the drawn spectrum peaks at the bin that the data rows
// say is largest, at that bin's frequency when fs is given and at its index otherwise, and the
// drawn line spans the whole axis in increasing x.
TEST(SignalsFftOperation, DrawnSpectrumPeaksWhereTheBinsDo) {
    // With fs the x axis starts at the most negative bin frequency. For 1024 points that is
    // −511·1000/1024 = −499.0234375, for 4096 it is −2047·1000/4096 = −499.755859375, and both end
    // at the Nyquist value 500. Without fs the axis runs over the raw indices 0 to n−1.
    const struct {
        std::size_t n;
        bool fs;
        std::string caption, x_title, x_unit;
        double first, last;
    } rows[] = {
        {1024, true, "Raw DFT magnitude versus frequency at fs = 1000 Hz", "Frequency", "Hz", -499.0234375, 500},
        {4096, true, "Raw DFT magnitude versus frequency at fs = 1000 Hz", "Frequency", "Hz", -499.755859375, 500},
        {1024, false, "Raw DFT magnitude versus bin index (negative frequencies occupy upper bins)", "Bin index", "bins", 0, 1023},
        {4096, false, "Raw DFT magnitude versus bin index (negative frequencies occupy upper bins)", "Bin index", "bins", 0, 4095},
    };
    for (const auto& row : rows) {
        std::vector<double> x(row.n);
        for (std::size_t i = 0; i < row.n; ++i) x[i] = std::cos(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / 1000.0);
        const Json chart = visual_of(transform(
            request(R"({"operation":"fft","x":)" + list_text(x) + (row.fs ? R"(,"fs":1000})" : "}")), false));
        const Json& plot = chart.at("plot");
        EXPECT_EQ(plot.at("caption").string(), row.caption) << row.n;
        EXPECT_EQ(plot.at("x").at("title").string(), row.x_title);
        EXPECT_EQ(plot.at("x").at("unit").string(), row.x_unit);
        EXPECT_EQ(plot.at("y").at("title").string(), "Raw DFT magnitude");

        const Json::Array& bins = chart.at("bins").array();
        std::size_t peak = 0;
        for (std::size_t i = 0; i < bins.size(); ++i) {
            if (bins[i].at("value").at("magnitude").number() > bins[peak].at("value").at("magnitude").number()) peak = i;
        }
        const Json::Array& drawn = plot.at("points").array();
        ASSERT_LE(drawn.size(), 514u) << row.n;
        EXPECT_EQ(drawn.front().array()[0].number(), row.first) << row.n;
        EXPECT_EQ(drawn.back().array()[0].number(), row.last) << row.n;
        std::size_t top = 0;
        for (std::size_t p = 0; p < drawn.size(); ++p) {
            if (p > 0) {
                // The x values must strictly increase, so with fs the negative-frequency bins are
                // drawn before the positive ones.
                EXPECT_LT(drawn[p - 1].array()[0].number(), drawn[p].array()[0].number()) << row.n << " point " << p;
            }
            if (drawn[p].array()[1].number() > drawn[top].array()[1].number()) top = p;
        }
        // Decimation must keep the peak's exact magnitude, not a neighbouring or averaged value.
        EXPECT_EQ(drawn[top].array()[1].number(), bins[peak].at("value").at("magnitude").number()) << row.n;
        const double at = drawn[top].array()[0].number();
        if (row.fs) {
            // The peak's own frequency, within one bin of ±100 Hz.
            EXPECT_EQ(std::fabs(at), std::fabs(bins[peak].at("frequency_hz").number())) << row.n;
            // The bin spacing is 1000/n Hz; at n=1024 it is 0.9765625 Hz, so 100 Hz falls between
            // bin 102 (about 99.6 Hz) and bin 103 (about 100.6 Hz).
            EXPECT_LE(std::fabs(std::fabs(at) - 100.0), 1000.0 / static_cast<double>(row.n)) << row.n;
        } else {
            const double n = static_cast<double>(row.n);
            // Without fs the peak is at an index near 0.1·n or at its mirror 0.9·n. At n=1024
            // these are 102.4 and 921.6.
            EXPECT_LE(std::min(std::fabs(at - 0.1 * n), std::fabs(at - 0.9 * n)), 1.0) << row.n;
        }
    }
}

TEST(SignalsFftOperation, InverseOperationRestoresTheForwardInput) {
    const std::vector<double> x = uniform(256, -5, 5, 3);
    // The spectrum passes through the chart's printed numbers, so the round trip also checks that
    // the written bins read back precisely enough.
    const SolutionBundle forward = transform(request(R"({"operation":"fft","x":)" + list_text(x) + "}"), false);
    std::vector<double> re, im;
    const Json spectrum = visual_of(forward);
    for (const Json& bin : spectrum.at("bins").array()) {
        re.push_back(bin.at("value").at("real").number());
        im.push_back(bin.at("value").at("imag").number());
    }
    const SolutionBundle back = transform(
        request(R"({"operation":"ifft","x":)" + list_text(re) + R"(,"imag":)" + list_text(im) + "}"), true);
    const Json restored = visual_of(back);
    const Json::Array& bins = restored.at("bins").array();
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(bins[i].at("value").at("real").number(), x[i], 1e-14) << i;
        EXPECT_NEAR(bins[i].at("value").at("imag").number(), 0.0, 1e-14) << i;
    }
}

TEST(SignalsFftOperation, ScaledDownDataIsCheckedAsStrictly) {
    // Scaling by a power of two is exact, so the measured residual must not change at all; a
    // check that divided only by scales above 1 would report a residual 2^-200 times smaller.
    const std::vector<double> x = uniform(1024, -1, 1, 5);
    const double original = stated_residual(transform(request(R"({"operation":"fft","x":)" + list_text(x) + "}"), false));
    // Random data leaves a small nonzero residual, so the scaled runs below have a real value to
    // match.
    EXPECT_GT(original, 0.0);
    EXPECT_LT(original, 1e-13);
    // Down to where the squares of the rounding errors leave the range of a double.
    for (const int exponent : {-200, -600, -900}) {
        std::vector<double> tiny = x;
        // ldexp multiplies by 2^exponent exactly while the results stay normal; 2^−900 times
        // values within 1 is about 1e−271, still above the smallest normal double.
        for (double& v : tiny) v = std::ldexp(v, exponent);
        const SolutionBundle b = transform(request(R"({"operation":"fft","x":)" + list_text(tiny) + "}"), false);
        EXPECT_EQ(stated_residual(b), original) << exponent;
    }
}

}  // namespace
}  // namespace vantrel::workbench
