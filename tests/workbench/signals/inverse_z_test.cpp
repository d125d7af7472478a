/*
 * Tests the causal inverse Z-transform operation by sending JSON requests through run and
 * comparing the returned SolutionBundle's answer text, steps, assumptions, verification record and
 * chart data with fixed expectations. Table rows cover the single, distinct, repeated and finite
 * pole cases by their closed-form texts and first samples. A seeded random sweep compares every
 * returned sample with an independent long-double long division of the numerator by the
 * denominator. Refusals are matched by their exact messages, and a last test requires that
 * shrinking the numerator by a power of two leaves the stated residual unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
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
using testing::visual_of;

// Each member text must begin with a comma, since it is spliced right after the operation member:
// ",\"numerator\":[1]" gives {"operation":"inverse_z","numerator":[1]}, and an empty string leaves
// only the operation.
SolutionBundle run(const std::string& members) {
    return inverse_z_transform(request(R"({"operation":"inverse_z")" + members + "}"));
}

// The power series of b(w)/a(w) by long division in long double: the causal impulse response.
std::vector<long double> series(const std::vector<double>& b, const std::vector<double>& a, std::size_t count) {
    std::vector<long double> h(count);
    for (std::size_t n = 0; n < count; ++n) {
        // Each step solves a[0]h[n] + a[1]h[n−1] + … = b[n] for h[n], treating numerator entries
        // past its end as zero; b=[1], a=[1,−0.5] gives 1, 0.5, 0.25. The inner loop stops at k ≤
        // n, so no history before h[0] is read, and a[0] must be nonzero.
        long double acc = n < b.size() ? b[n] : 0.0;
        for (std::size_t k = 1; k < a.size() && k <= n; ++k) acc -= a[k] * h[n - k];
        h[n] = acc / a[0];
    }
    return h;
}

// Expected reason text inside the chart's stability object whenever the denominator is strictly
// stable.
const std::string stable_reason =
    "All Schur reflection magnitudes are below one within the stated tolerance; the denominator roots lie inside the "
    "unit circle. This concerns the supplied recurrence, not possible exact pole-zero cancellations.";

TEST(SignalsInverseZ, SinglePoleBundle) {
    // Denominator [1,−0.5] is H = 1/(1 − 0.5z⁻¹) with one pole at 0.5, so h[n] = 0.5ⁿ, which the
    // answer writes as h[0]=1 followed by 0.5·(0.5)^(n−1).
    const SolutionBundle b = run(R"(,"numerator":[1],"denominator":[1,-0.5])");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "inverse_z_transform");
    EXPECT_EQ(b.answer,
              "h[0]=1; h[n]=0.5*(0.5)^(n−1), n≥1\nCausal: h[n]=0 for n<0.\nSufficient causal ROC: |z| > 0.5 (may be "
              "larger than necessary after exact cancellation).\nFirst samples: 1, 0.5, 0.25, 0.125, 0.0625, 0.03125, "
              "0.015625, 0.0078125, 0.00390625, 0.001953125, 0.0009765625, 0.00048828125, 0.000244140625, "
              "0.0001220703125, 6.103515625e-05, 3.0517578125e-05 … (all samples are included in the result data)");
    // One step each for normalization, initial samples, pole resolution, recurrence check and
    // forward check.
    ASSERT_EQ(b.steps.size(), 5u);
    test_support::expect_steps(b.steps, {
        {"INVERSE_Z_NORMALIZE",
         "Normalize the denominator and interpret coefficients in increasing powers of z⁻¹. Choose the causal "
         "(right-sided) inverse explicitly.",
         "H(z) = (b0+b1z⁻¹+b2z⁻²)/(1+a1z⁻¹+a2z⁻²)"},
        {"INVERSE_Z_INITIAL_SAMPLES",
         "Compute the first impulse samples directly from the recurrence to retain feedthrough and numerator terms "
         "before resolving the tail.",
         "h0=b0; h1=b1−a1h0; h2=b2−a1h1−a2h0"},
        {"INVERSE_Z_POLES",
         "Resolve the causal tail using one pole, two distinct poles or a repeated pole. Complex-conjugate terms "
         "combine to real samples.",
         "h[0]=1; h[n]=0.5*(0.5)^(n−1), n≥1"},
        {"INVERSE_Z_RECURRENCE_CHECK",
         "Compare every displayed closed-form sample with an independently filtered unit impulse, including "
         "explicit zero initial history.",
         "64 time samples checked"},
        {"INVERSE_Z_FORWARD_CHECK",
         "Transform the closed-form infinite causal expression back to a rational function and compare at 12 "
         "complex points in the ROC."},
    });
    // rfind at position 0 checks only that the expression begins with this prefix, because the
    // residual value written after it is not fixed by the test.
    EXPECT_EQ(b.steps[4].expression.rfind("maximum combined normalized residual=", 0), 0u);
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "The ROC/causality choice is essential: the same rational expression can have different noncausal "
                  "inverse sequences. Only the causal interpretation is implemented here.",
                  "Real coefficient degree 1–2 denominator, or a finite FIR. Repeated poles use a scale-relative 1e−12 "
                  "discriminant tolerance.",
                  "Pole-zero cancellation is not symbolically certified. The reported denominator pole radius gives a "
                  "sufficient, possibly conservative ROC.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "impulse-recurrence and forward Z-transform reconstruction");
    EXPECT_EQ(b.verification.evidence.rfind("64 samples and 12 complex points checked; normalized residual=", 0), 0u);

    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("label").string(), "Causal impulse response versus sample index");
    EXPECT_EQ(chart.at("pole_case").string(), "single");
    // Exact equality holds because the single pole 0.5 is exactly representable.
    EXPECT_EQ(chart.at("pole_radius").number(), 0.5);
    EXPECT_EQ(chart.at("stability").dump(),
              R"({"reason":")" + stable_reason + R"(","reflection_coefficients":[-0.5],"status":"strictly_stable"})");
    const std::vector<double> h = numbers_of(chart.at("samples"));
    // No count is given in the request, so 64 samples are expected.
    ASSERT_EQ(h.size(), 64u);
    // Each sample must equal 2⁻ⁿ exactly, not just approximately; ldexp builds that power of two
    // without rounding.
    for (std::size_t n = 0; n < h.size(); ++n) EXPECT_EQ(h[n], std::ldexp(1.0, -static_cast<int>(n))) << n;
    EXPECT_EQ(chart.at("points").array().size(), 64u);
}

// Worked rows: [1,−1,0.25] is (1 − 0.5z⁻¹)², so h[n] = (n+1)·0.5ⁿ giving 1, 1, 0.75, 0.5;
// [1,−0.9,0.2] has poles 0.5 and 0.4, and for n=1 the closed form gives 2.5 − 1.6 = 0.9;
// [1,0,0.25] has conjugate poles ±j0.5 whose terms combine to real samples.
TEST(SignalsInverseZ, PoleCasesAndTheirClosedForms) {
    const struct {
        std::string members;
        std::string pole_case;
        std::string text;
        double radius;
        std::vector<double> first;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1,-1,0.25])", "repeated",
         "h[0]=1; h[n]=(1 + j0+(0.5 + j0)*(n−1))*(0.5 + j0)^(n−1), n≥1", 0.5, {1, 1, 0.75, 0.5}},
        {R"(,"numerator":[1],"denominator":[1,-0.9,0.2])", "distinct",
         "h[0]=1; h[n]=(2.5 + j0)*(0.5 + j0)^(n−1)+(-1.6 + j0)*(0.4 + j0)^(n−1), n≥1", 0.5, {1, 0.9, 0.61, 0.369}},
        {R"(,"numerator":[1],"denominator":[1,0,0.25])", "distinct",
         "h[0]=1; h[n]=(0 + j0.25)*(0 + j0.5)^(n−1)+(0 - j0.25)*(0 - j0.5)^(n−1), n≥1", 0.5, {1, 0, -0.25, 0, 0.0625}},
        {R"(,"numerator":[1,2,3],"denominator":[1])", "finite",
         "h[n] equals the supplied numerator coefficient b[n] where defined and is zero elsewhere.", 0, {1, 2, 3, 0, 0}},
        {R"(,"numerator":[1,1],"denominator":[1,0.5])", "single", "h[0]=1; h[n]=0.5*(-0.5)^(n−1), n≥1", 0.5,
         {1, 0.5, -0.25, 0.125}},
        // A trailing zero of the denominator is trimmed: one pole.
        {R"(,"numerator":[2],"denominator":[2,1,0])", "single", "h[0]=1; h[n]=-0.5*(-0.5)^(n−1), n≥1", 0.5,
         {1, -0.5, 0.25}},
        // Poles a million apart in size: the small pole's coefficient −p2²/(p1 − p2) keeps its digits.
        {R"(,"numerator":[1],"denominator":[1,-1000.001,1])", "distinct",
         "h[0]=1; h[n]=(1000.001 + j0)*(1000 + j0)^(n−1)+(-1.000001e-09 + j0)*(0.001 + j0)^(n−1), n≥1", 1000,
         {1, 1000.001, 1000001.000001}},
    };
    for (const auto& row : rows) {
        // Rows with a pole radius above 10 request only 8 samples, keeping the growing samples
        // small; the others use the default count.
        const SolutionBundle b = run(row.members + (row.radius > 10 ? R"(,"count":8)" : ""));
        EXPECT_EQ(b.steps[2].expression, row.text) << row.members;
        EXPECT_EQ(b.answer.substr(0, b.answer.find('\n')), row.text) << row.members;
        const Json chart = visual_of(b);
        EXPECT_EQ(chart.at("pole_case").string(), row.pole_case) << row.members;
        EXPECT_EQ(chart.at("pole_radius").number(), row.radius) << row.members;
        const std::vector<double> h = numbers_of(chart.at("samples"));
        for (std::size_t n = 0; n < row.first.size(); ++n) {
            // The bound is 1e−12 relative, with 1 added so that expected zero samples still get an
            // absolute bound of 1e−12.
            EXPECT_NEAR(h[n], row.first[n], 1e-12 * (1 + std::fabs(row.first[n]))) << row.members << " n=" << n;
        }
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.members;
    }
    // The finite case also has its own answer lines after the closed form, checked here by
    // substring.
    const SolutionBundle finite = run(R"(,"numerator":[1,2,3],"denominator":[1])");
    EXPECT_NE(finite.answer.find("\nCausal: h[n]=0 for n<0.\nFinite impulse response; no nonzero finite poles.\nFirst "
                                 "samples: 1, 2, 3, 0, 0,"),
              std::string::npos);
}

TEST(SignalsInverseZ, SamplesMatchTheSeriesOfTheRationalFunction) {
    // The fixed seed makes all 200 trials repeat identically from run to run.
    std::mt19937_64 engine(99);
    std::uniform_real_distribution<double> pick(-1.5, 1.5), lead(0.5, 2.0);
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // na cycles through 1, 2, 3, giving denominator degrees 0 to 2; with na 1 the numerator is
        // an FIR of length 1 to 7, otherwise it has as many coefficients as the denominator, the
        // largest numerator degree the operation accepts.
        const std::size_t na = 1 + static_cast<std::size_t>(trial % 3);
        std::vector<double> a(na), b(na == 1 ? 1 + static_cast<std::size_t>(trial % 7) : na);
        for (double& c : a) c = pick(engine);
        for (double& c : b) c = pick(engine);
        // The sign of a[0] alternates with trial parity and its magnitude lies in [0.5, 2), so the
        // division by a[0] in series is never by a tiny number.
        a[0] = trial % 2 ? lead(engine) : -lead(engine);
        // Poles within radius 0.95 keep 512 samples of the series far from any overflow.
        if (na == 3) a[2] = a[0] * std::fmod(std::fabs(a[2]), 0.9) * (a[2] < 0 ? -1 : 1);
        // a[1] and a[2] are each rewritten as a[0] times a magnitude below 0.9, keeping their
        // original signs.
        if (na >= 2) a[1] = a[0] * std::fmod(std::fabs(a[1]), 0.9) * (a[1] < 0 ? -1 : 1);
        // 512 expected samples match the count of 512 sent in the request, so every returned
        // sample has a reference.
        const std::vector<long double> expected = series(b, a, 512);
        const SolutionBundle bundle =
            run(",\"numerator\":" + list_text(b) + ",\"denominator\":" + list_text(a) + ",\"count\":512");
        ASSERT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << list_text(b) << list_text(a);
        const std::vector<double> h = numbers_of(visual_of(bundle).at("samples"));
        // peak is the largest expected magnitude among samples 0 through n, so the tolerance grows
        // with the response; while every expected sample so far is zero the tolerance is zero and
        // equality is required.
        long double peak = 0.0L;
        for (std::size_t n = 0; n < h.size(); ++n) {
            peak = std::max(peak, std::fabs(expected[n]));
            EXPECT_NEAR(h[n], static_cast<double>(expected[n]), 1e-9 * static_cast<double>(peak))
                << list_text(b) << list_text(a) << " n=" << n;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 200);
}

TEST(SignalsInverseZ, UnstableAndDegenerateDenominators) {
    // A pole at 2 lies outside the unit circle, yet the operation still succeeds, reporting ROC
    // |z| > 2 and a stability warning.
    const SolutionBundle growing = run(R"(,"numerator":[1],"denominator":[1,-2])");
    EXPECT_EQ(growing.status, "success");
    EXPECT_NE(growing.answer.find("Sufficient causal ROC: |z| > 2 "), std::string::npos);
    EXPECT_EQ(growing.warnings, std::vector<std::string>{"A Schur reflection coefficient exceeds unit magnitude; the "
                                                         "supplied recurrence is not strictly stable."});
    // With the default 64 samples the last is h[63] = 2⁶³, exact as a power of two.
    EXPECT_EQ(numbers_of(visual_of(growing).at("samples")).back(), std::ldexp(1.0, 63));

    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1],"fs":1)", "Unknown field: fs"},
        {R"(,"numerator":[1],"denominator":[0,1],"count":1)", "The a[0] denominator coefficient cannot be zero"},
        {R"(,"numerator":[1],"denominator":[1,0.5,0.2,0.1],"count":1)",
         "Causal rational inverse Z supports denominator degree 1–2 with numerator degree no larger, or a finite FIR "
         "numerator with denominator 1"},
        {R"(,"numerator":[1,1,1],"denominator":[1,0.5])",
         "Causal rational inverse Z supports denominator degree 1–2 with numerator degree no larger, or a finite FIR "
         "numerator with denominator 1"},
        {R"(,"numerator":[1],"denominator":[1,0.5],"count":1)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1,0.5],"count":513)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1,0,1e-320])",
         "Numerically degenerate repeated zero pole; remove structural zero denominator coefficients before inversion"},
        {R"(,"numerator":[1],"denominator":[1,-2],"count":512)",
         "Filter output diverged or overflowed. Inspect its denominator, initial conditions and stability; use fewer "
         "samples."},
    };
    // Rows cover an unknown field, a zero a[0], a denominator of degree three, a numerator of
    // higher degree than its denominator, counts just outside 2 to 512, a subnormal a[2] with a[1]
    // zero, and 512 samples of the growing pole at 2.
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
}

// Scaling the numerator by 2⁻⁷⁰⁰ is exact and keeps every coefficient a normal double, so the
// residual is required to stay exactly the same rather than shrink with the numerator's size.
TEST(SignalsInverseZ, ScaledDownNumeratorsAreCheckedAsStrictly) {
    for (const std::string den : {"[1,-0.9,0.2]", "[1,-1,0.25]", "[1,0.3,0.5]", "[1,0.7]"}) {
        // The strings longer than 7 characters are the three-coefficient denominators, so the
        // numerator gets as many coefficients as the denominator.
        const std::string num = den.size() > 7 ? "[0.3,-1.7,0.9]" : "[0.3,-1.7]";
        const double original = stated_residual(run(",\"numerator\":" + num + ",\"denominator\":" + den));
        // The unscaled residual must be nonzero, so the equality below compares an actual measured
        // value rather than two zeros.
        EXPECT_GT(original, 0.0) << den;
        std::vector<double> tiny{0.3, -1.7, 0.9};
        if (den.size() <= 7) tiny.pop_back();
        for (double& v : tiny) v = std::ldexp(v, -700);
        EXPECT_EQ(stated_residual(run(",\"numerator\":" + list_text(tiny) + ",\"denominator\":" + den)), original) << den;
    }
}

}  // namespace
}  // namespace vantrel::workbench
