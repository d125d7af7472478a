/*
 * Runs convolution end to end. Two sample lists are built into a JSON request, and the returned
 * SolutionBundle is checked: its answer text, steps, verification evidence, warnings and chart.
 * Small cases are compared against sums worked by hand, and the largest inputs against a long
 * double direct sum. The tests also check how many outputs are verified directly and what warning
 * appears past that count. Further checks cover the order of validation messages, and that
 * rescaling x by a power of two leaves the stated residual unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::list_text;
using testing::numbers_of;
using testing::request;
using testing::stated_residual;
using testing::uniform;
using testing::visual_of;

// The request text is built from both lists with list_text. The operation field is always
// convolution, and correlation is chosen only by the flag.
SolutionBundle run(const std::vector<double>& x, const std::vector<double>& h, bool correlation) {
    return convolution(request(R"({"operation":"convolution","x":)" + list_text(x) + R"(,"h":)" + list_text(h) + "}"),
                       correlation);
}

// The sums written straight from their definitions, in extended precision: y[n] = Σ x[k] h[n-k]
// and, at lag l, r[l] = Σ x[k] h[k-l], for every output in order of index or lag.
std::vector<long double> direct(const std::vector<double>& x, const std::vector<double>& h, bool correlation) {
    // There are nx + nh - 1 outputs. For correlation, output n stands for lag n - (nh - 1), so
    // with nx = nh = 3 the outputs are lags -2 through 2.
    const long nx = static_cast<long>(x.size()), nh = static_cast<long>(h.size());
    std::vector<long double> out;
    for (long n = 0; n < nx + nh - 1; ++n) {
        const long lag = n - (nh - 1);
        long double sum = 0.0L;
        for (long k = 0; k < nx; ++k) {
            // Convolution pairs x[k] with h[n-k], and correlation pairs it with h[k-lag]. Terms
            // whose h index falls outside 0..nh-1 count as zero.
            const long j = correlation ? k - lag : n - k;
            // Forming the product in long double keeps the reference's own rounding well below the
            // 1e-14 bound it is later checked against.
            if (j >= 0 && j < nh) sum += static_cast<long double>(x[static_cast<std::size_t>(k)]) * h[static_cast<std::size_t>(j)];
        }
        out.push_back(sum);
    }
    return out;
}

TEST(SignalsConvolution, SingleSamples) {
    const SolutionBundle b = run({1}, {1}, false);
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "convolution");
    EXPECT_EQ(b.answer, "1 output samples; indices 0 through 0.\nFirst values: 1");
    ASSERT_EQ(b.steps.size(), 3u);
    // A single pair needs an FFT of length 1, and its one output is the one direct-sum comparison.
    test_support::expect_steps(b.steps, {
        {"LINEAR_NOT_CIRCULAR",
         "Assume finite sequences are zero outside the supplied samples. Pad to at least N+M−1 so circular "
         "wrap-around cannot contaminate linear output.",
         "FFT length=1; output length=1"},
        {"CONVOLUTION_THEOREM",
         "Multiply the two forward transforms pointwise, then apply the normalized inverse transform.",
         "y[n] = sum_k x[k] h[n-k]"},
        {"DIRECT_SUM_REPLAY",
         "Recompute independent finite sums at the indicated output locations.",
         "1 direct-sum comparisons"},
    });
    EXPECT_TRUE(b.assumptions.empty());
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "independent direct sums and imaginary leakage");
    EXPECT_EQ(b.verification.evidence, "1 of 1 outputs directly checked; normalized residual=0");
    // The chart carries the plotted points, the full list of samples, and the index of the first
    // sample.
    EXPECT_EQ(b.visual.json(),
              R"({"kind":"signal","label":"Linear convolution versus sample index",)"
              R"("plot":{"caption":"Linear convolution versus sample index","x":{"title":"Sample index","unit":"samples"},)"
              R"("y":{"title":"Linear convolution","unit":"signal units"}},"points":[[0,1]],)"
              R"("samples":[1],"start_index":0})");
}

TEST(SignalsConvolution, ShortExamplesMatchTheirSums) {
    // Hand sums for x = {1, 2, 3} and h = {0, 1, 0.5}. Convolution gives 0, 1, 1·0.5+2·1 = 2.5,
    // 2·0.5+3·1 = 4 and 3·0.5 = 1.5. Correlation at lags -2..2 gives x0h2 = 0.5, x0h1+x1h2 = 2,
    // x1h1+x2h2 = 3.5, x2h1 = 3 and x2h0 = 0.
    const struct {
        bool correlation;
        std::vector<double> expected;
        double start;
        std::string answer_head;
    } rows[] = {
        {false, {0, 1, 2.5, 4, 1.5}, 0, "5 output samples; indices 0 through 4.\nFirst values: "},
        {true, {0.5, 2, 3.5, 3, 0}, -2, "5 output samples; indices -2 through 2.\nFirst values: "},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = run({1, 2, 3}, {0, 1, 0.5}, row.correlation);
        EXPECT_EQ(b.topic, row.correlation ? "correlation" : "convolution");
        EXPECT_EQ(b.answer.substr(0, row.answer_head.size()), row.answer_head);
        // Five outputs are padded to an FFT of length 8, just as 8191 outputs are padded to 8192
        // further down.
        EXPECT_EQ(b.steps[0].expression, "FFT length=8; output length=5");
        const Json chart = visual_of(b);
        EXPECT_EQ(chart.at("start_index").number(), row.start);
        const std::vector<double> y = numbers_of(chart.at("samples"));
        ASSERT_EQ(y.size(), 5u);
        // FFT results carry rounding, so they are compared within 1e-14 rather than exactly.
        for (std::size_t n = 0; n < 5; ++n) EXPECT_NEAR(y[n], row.expected[n], 1e-14) << n;
        const Json::Array& points = chart.at("points").array();
        // Point x values are sample indices offset by the start, so the correlation points run
        // from lag -2 to lag 2.
        EXPECT_EQ(points.front().array()[0].number(), row.start);
        EXPECT_EQ(points.back().array()[0].number(), row.start + 4);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    }
    const SolutionBundle corr = run({1, 2, 3}, {0, 1, 0.5}, true);
    EXPECT_EQ(corr.steps[1].explanation,
              "Reverse the second real sequence, then convolve. Lag l means r[l] = sum_n x[n] h[n-l]; no "
              "biased/unbiased normalization is applied.");
    EXPECT_EQ(corr.steps[1].expression, "r_xh[l] = sum_n x[n] h[n-l]");
    EXPECT_EQ(visual_of(corr).at("label").string(), "Unnormalized cross-correlation versus lag");
}

TEST(SignalsConvolution, ChecksEveryOutputUpTo256AndSpreadLocationsBeyond) {
    // With 200 + 57 - 1 = 256 outputs, every output is checked directly. One more coefficient
    // makes 257, past that count, so only 66 spread locations are checked and the long-sequence
    // warning appears.
    const struct {
        std::size_t nx, nh;
        std::string evidence_head;
        bool warns;
    } rows[] = {
        {200, 57, "256 of 256 outputs directly checked", false},
        {200, 58, "66 of 257 outputs directly checked", true},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = run(uniform(row.nx, -1, 1, 1), uniform(row.nh, -1, 1, 2), false);
        EXPECT_EQ(b.verification.evidence.substr(0, row.evidence_head.size()), row.evidence_head);
        // The direct-sum step reports the same count that leads the evidence, such as 66.
        EXPECT_EQ(b.steps[2].expression, row.evidence_head.substr(0, row.evidence_head.find(' ')) + " direct-sum comparisons");
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
        if (row.warns) {
            EXPECT_EQ(b.warnings, std::vector<std::string>{"Long-sequence verification samples deterministic locations; "
                                                           "it is not an exhaustive independent check of every output."});
        } else {
            EXPECT_TRUE(b.warnings.empty());
        }
    }
}

TEST(SignalsConvolution, LongestInputsMatchDirectSumsAtEveryOutput) {
    // Two 4096-sample inputs give 8191 outputs, and x reaches 1e6 in magnitude so the error bound
    // is tested on large values.
    const std::vector<double> x = uniform(4096, -1e6, 1e6, 3), h = uniform(4096, -2, 2, 4);
    for (const bool correlation : {false, true}) {
        const SolutionBundle b = run(x, h, correlation);
        EXPECT_EQ(b.steps[0].expression, "FFT length=8192; output length=8191");
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
        const Json chart = visual_of(b);
        // The chart thins the curve to 513 points, while samples still holds every output.
        EXPECT_EQ(chart.at("points").array().size(), 513u);
        const std::vector<double> y = numbers_of(chart.at("samples"));
        const std::vector<long double> expected = direct(x, h, correlation);
        ASSERT_EQ(y.size(), expected.size());
        // The worst absolute difference is taken over every output against the long double
        // reference.
        long double worst = 0.0L;
        for (std::size_t n = 0; n < y.size(); ++n) worst = std::fmax(worst, std::fabs(y[n] - expected[n]));
        // Relative to the largest any output can be, |x|·|h|.
        long double xx = 0.0L, hh = 0.0L;
        for (const double v : x) xx += static_cast<long double>(v) * v;
        for (const double v : h) hh += static_cast<long double>(v) * v;
        // By Cauchy–Schwarz no output can exceed the product of the two Euclidean norms, so
        // dividing by that product gives an error that does not depend on the data's scale.
        EXPECT_LT(worst / std::sqrt(xx * hh), 1e-14L) << correlation;
        testing::expect_bundle_reads_back(b);
    }
}

TEST(SignalsConvolution, AnswerListsSixteenValuesThenNotesTheRest) {
    // Ten ones against nine ones give 18 outputs that rise from 1 to 9, hold 9 twice, then fall.
    // Only the first sixteen are listed before the note.
    const SolutionBundle b = run({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, false);
    EXPECT_EQ(b.answer,
              "18 output samples; indices 0 through 17.\nFirst values: 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3 … "
              "(complete data in export)");
}

TEST(SignalsConvolution, RefusesXBeforeH) {
    // The row order shows the order of the checks. An unknown field is reported before missing
    // ones, and an empty x before h being a bare number. A string x of "1 2" is accepted, so that
    // row fails on h's 1e12 limit.
    const struct {
        std::string json;
        std::string message;
    } rows[] = {
        {R"({"operation":"convolution","x":[1],"h":[1],"y":[1]})", "Unknown field: y"},
        {R"({"operation":"convolution","h":[1]})", "Missing field: x"},
        {R"({"operation":"convolution","x":[1]})", "Missing field: h"},
        {R"({"operation":"convolution","x":[],"h":5})", "Enter at least one sample or coefficient"},
        {R"({"operation":"convolution","x":"1 2","h":[1e13]})", "Samples must be finite and at most 1e12 in magnitude"},
        {R"({"operation":"convolution","x":[1],"h":"a"})", "Invalid finite number: a"},
    };
    for (const auto& row : rows) {
        // The flag is false for every row, so only the convolution path is exercised.
        EXPECT_EQ(failure_message([&] { convolution(request(row.json), false); }), row.message) << row.json;
    }
}

TEST(SignalsConvolution, ScaledDownDataIsCheckedAsStrictly) {
    const std::vector<double> x = uniform(300, -1, 1, 8), h = uniform(40, -1, 1, 9);
    for (const bool correlation : {false, true}) {
        // The residual must be positive, so that the equality below cannot pass as a trivial 0 ==
        // 0.
        const double original = stated_residual(run(x, h, correlation));
        EXPECT_GT(original, 0.0);
        for (const int exponent : {-300, -900}) {
            std::vector<double> tiny = x;
            // ldexp multiplies each sample by an exact power of two, 2^-300 or 2^-900. Every
            // product and sum then scales exactly, unless it reaches the subnormal range.
            for (double& v : tiny) v = std::ldexp(v, exponent);
            // The stated residual must be identical after the rescale, not just close.
            EXPECT_EQ(stated_residual(run(tiny, h, correlation)), original) << correlation << " " << exponent;
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
