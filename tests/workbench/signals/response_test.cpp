/*
 * Tests the frequency_response operation from request to result. Each test builds a JSON request
 * through run and checks the returned SolutionBundle: its status, texts, verification record, and
 * the chart that visual_of extracts. Expected values are either derived by hand, such as corner
 * gains and phases, or computed independently by power_sum. power_sum uses explicit powers in long
 * double instead of Horner's method, so an evaluation error in the code under test cannot cancel
 * out. Other tests fix the order in which invalid requests are refused, check that the stated
 * residual does not depend on coefficient scale, and check where the chart's gain floor sits.
 */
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

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::list_text;
using testing::request;
using testing::stated_residual;
using testing::visual_of;

using Wide = std::complex<long double>;

// Wraps caller members, each starting with a comma, into one request object. For example,
// run(R"(,"numerator":[1])") sends {"operation":"frequency_response","numerator":[1]}.
SolutionBundle run(const std::string& members) {
    return response(request(R"({"operation":"frequency_response")" + members + "}"));
}

// Σ c_k s^(n-k) term by term with explicit powers, in extended precision.
Wide power_sum(const std::vector<double>& c, Wide s) {
    Wide sum = 0.0L;
    // Coefficients run in descending powers, so c[0] multiplies s^degree. c must hold at least one
    // coefficient, because size() - 1 is unsigned.
    const std::size_t degree = c.size() - 1;
    // Every term gets its own pow call. For example, c={1,1} at s=j gives 1·j + 1·1 = 1+j.
    for (std::size_t k = 0; k < c.size(); ++k) sum += static_cast<long double>(c[k]) * std::pow(s, static_cast<int>(degree - k));
    return sum;
}

TEST(SignalsResponse, FirstOrderLowPassAtItsCorner) {
    // H(s)=1/(s+1) has its corner at ω=1, which is f = 1/(2π) ≈ 0.159 Hz. The sweep spans two
    // decades on each side of it.
    const double corner = 1 / (2 * std::numbers::pi);
    // With count 3, the logarithmic sweep gives f_min, their geometric mean (the corner itself),
    // and f_max.
    const SolutionBundle b = run(R"(,"numerator":[1],"denominator":[1,1],"count":3,"f_min":)" +
                                 Json(corner / 100).dump() + R"(,"f_max":)" + Json(corner * 100).dump());
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.topic, "frequency_response");
    const Json chart = visual_of(b);
    const Json::Array& rows = chart.at("response").array();
    ASSERT_EQ(rows.size(), 3u);
    // Two decades below the corner, |H| = 1/√(1+1e-4), about −4e-5 dB, so the gain is 0 within
    // 1e-3.
    EXPECT_NEAR(rows[0].at("gain_db").number(), 0.0, 1e-3);
    EXPECT_NEAR(rows[1].at("frequency_hz").number(), corner, 1e-6);
    // At ω=1, |H| = 1/√2, so 20·log10|H| = −3.0103 dB and arg(1/(1+j)) = −45°.
    EXPECT_NEAR(rows[1].at("gain_db").number(), -3.0103, 1e-4);
    EXPECT_NEAR(rows[1].at("unwrapped_phase_deg").number(), -45.0, 1e-4);
    // At ω=100, |H| ≈ 1/100, so the gain is about −40 dB.
    EXPECT_NEAR(rows[2].at("gain_db").number(), -40.0, 1e-3);
}

TEST(SignalsResponse, WholeBundleOfAFlatGain) {
    // A constant H=2 with count 2 samples only the two endpoints, 10 Hz and 1000 Hz.
    const SolutionBundle b = run(R"(,"numerator":[2],"denominator":[1],"count":2,"f_min":10,"f_max":1000)");
    EXPECT_EQ(b.answer, "Evaluated H(j2πf) at 2 logarithmically spaced frequencies from 10 to 1000 Hz.");
    ASSERT_EQ(b.steps.size(), 3u);
    test_support::expect_steps(b.steps, {
        {"TRANSFER_POLYNOMIALS",
         "Interpret coefficient lists in descending powers of s, including internal zeros.",
         "H(s) = numerator(s) / denominator(s)"},
        {"HORNER_EVALUATION",
         "Substitute s=j2πf and evaluate both polynomials by Horner's method.",
         "H(jω) = B(jω)/A(jω), ω=2πf"},
        {"BODE_CONVENTION",
         "Convert magnitude to decibels and unwrap adjacent phase samples by multiples of 360 degrees.",
         "gain=20 log10 |H|; phase=arg(H)"},
    });
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Continuous-time rational transfer function, not a digital z-domain filter. Coefficients are real "
                  "and in descending powers of s.",
                  "Frequency response does not certify stability, causality or pole cancellation. A coarse sweep may "
                  "miss a narrow resonance.",
                  "Exactly zero magnitude has −infinite dB; its data entry is null and the plot uses a −600 dB floor.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "rational identity substitution");
    // The ratio 2/1 leaves nothing to round, so the stated residual is exactly 0 here.
    EXPECT_EQ(b.verification.evidence,
              "A(jω)H(jω)−B(jω) checked at each requested frequency; normalized residual=0");
    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("label").string(), "Gain in dB versus log10(frequency in Hz)");
    EXPECT_EQ(chart.at("secondary_label").string(), "Unwrapped phase in degrees versus log10(frequency in Hz)");
    const Json::Array& rows = chart.at("response").array();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].at("frequency_hz").number(), 10, 1e-12);
    EXPECT_NEAR(rows[1].at("frequency_hz").number(), 1000, 1e-10);
    for (std::size_t i = 0; i < 2; ++i) {
        // 20·log10(2) ≈ 6.0206 dB at both frequencies.
        EXPECT_NEAR(rows[i].at("gain_db").number(), 6.0206, 1e-4);
        EXPECT_EQ(rows[i].at("unwrapped_phase_deg").number(), 0);
        // dump writes the members sorted by name, compact. A positive real 2 has zero imaginary
        // part and zero phase.
        EXPECT_EQ(rows[i].at("value").dump(), R"({"imag":0,"magnitude":2,"phase_deg":0,"real":2})");
    }
    // points pairs log10(frequency) with gain, so the second point's x is log10(1000) = 3.
    EXPECT_NEAR(chart.at("points").array()[1].array()[0].number(), 3, 1e-14);
    // secondary_points uses the same x and the unwrapped phase, which is 0 for a positive real
    // gain.
    EXPECT_EQ(chart.at("secondary_points").array()[1].array()[1].number(), 0);
}

TEST(SignalsResponse, ZeroNumeratorHasNullGainsAndTheFloorOnThePlot) {
    // A zero numerator makes |H|=0 at every frequency. The sweep uses count 4 and the default
    // range.
    const Json chart = visual_of(run(R"(,"numerator":[0],"denominator":[1,2],"count":4)"));
    for (const Json& row : chart.at("response").array()) EXPECT_TRUE(row.at("gain_db").is_null());
    // −∞ dB cannot be plotted, so every point sits on the −600 dB floor that the assumptions
    // state.
    for (const Json& point : chart.at("points").array()) EXPECT_EQ(point.array()[1].number(), -600);
}

TEST(SignalsResponse, ThirdOrderPhaseUnwrapsTowardMinus270) {
    // Each pole of 1/(s+1)^3 contributes −atan(ω). The total phase therefore falls from near 0
    // toward −270° and passes −180°, where a plain arg() would jump by 360°.
    const Json chart = visual_of(run(R"(,"numerator":[1],"denominator":[1,3,3,1],"f_min":0.01,"f_max":100)"));
    const Json::Array& phases = chart.at("secondary_points").array();
    // Without count, the sweep has 128 samples.
    ASSERT_EQ(phases.size(), 128u);
    // At 0.01 Hz, ω = 2π·0.01 and the phase is −3·atan(ω), converted to degrees.
    EXPECT_NEAR(phases.front().array()[1].number(), -3 * std::atan(2 * std::numbers::pi * 0.01) * 180 / std::numbers::pi,
                1e-9);
    // At 100 Hz, ω ≈ 628, so each atan is about 89.9° and the total is about −269.7°, within 0.5
    // of −270.
    EXPECT_NEAR(phases.back().array()[1].number(), -270, 0.5);
    // Strictly falling phase shows that no 360° step is left after unwrapping.
    for (std::size_t i = 1; i < phases.size(); ++i) {
        EXPECT_LT(phases[i].array()[1].number(), phases[i - 1].array()[1].number()) << i;
    }
}

TEST(SignalsResponse, EveryRowMatchesTheRationalFunctionEvaluatedDirectly) {
    // A degree-4 numerator with an internal zero coefficient, over a degree-6 denominator.
    const std::vector<double> num = {3, -1, 0, 2.5, 7};
    const std::vector<double> den = {1, 0.4, 9, 2, 10, 0.5, 1};
    const SolutionBundle b = run(R"(,"numerator":)" + list_text(num) + R"(,"denominator":)" + list_text(den) +
                                 R"(,"f_min":0.001,"f_max":1000,"count":512)");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    const Json chart = visual_of(b);
    const Json::Array& rows = chart.at("response").array();
    ASSERT_EQ(rows.size(), 512u);
    EXPECT_EQ(chart.at("points").array().size(), 512u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double f = rows[i].at("frequency_hz").number();
        // Logarithmic spacing is f_i = f_min·(f_max/f_min)^(i/(count−1)), here
        // 0.001·(1e6)^(i/511). Then i=0 gives 0.001 and i=511 gives 1000.
        EXPECT_NEAR(f, 0.001 * std::pow(1e6, i / 511.0), 1e-12 * f) << i;
        // s = j2πf is formed in long double, so the reference is more precise than the double
        // under test.
        const Wide s(0.0L, 2 * std::numbers::pi_v<long double> * f);
        const Wide h = power_sum(num, s) / power_sum(den, s);
        const Json& value = rows[i].at("value");
        const Wide got(value.at("real").number(), value.at("imag").number());
        // The bound is relative, on the complex difference itself, so it covers phase as well as
        // magnitude.
        EXPECT_LT(std::abs(got - h), 1e-12L * std::abs(h)) << i;
        EXPECT_NEAR(rows[i].at("gain_db").number(), 20 * std::log10(static_cast<double>(std::abs(h))), 1e-9) << i;
    }
    // Also runs the shared read-back check from support/bundle_checks on this 512-row bundle.
    testing::expect_bundle_reads_back(b);
}

// Each row triggers one refusal. Rows that break several rules at once show which check runs
// first.
TEST(SignalsResponse, RefusesInTheOrderOfItsSteps) {
    // Eighteen ones, one more than the 17 coefficients allowed in either list.
    const std::string eighteen = "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]";
    // The order shows through rows with two faults. An unknown field beats a present list. An
    // oversized numerator is refused though the denominator [0] is also bad. [0,1] with f_min 0
    // reports the leading coefficient before the range. f_min=f_max=5 with count 1 reports the
    // frequency order before the count. For the overflow row, 1e12·(2π·1e12)^16 ≈ 1e215 is divided
    // by 1e-250, beyond the double range.
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1],"gain":1)", "Unknown field: gain"},
        {R"(,"denominator":[1])", "Missing field: numerator"},
        {R"(,"numerator":[1])", "Missing field: denominator"},
        {R"(,"numerator":)" + eighteen + R"(,"denominator":[0])", "Sample count exceeds this operation's budget; maximum 17; 18 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":)" + eighteen, "Sample count exceeds this operation's budget; maximum 17; 18 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":[0,1],"f_min":0)", "The highest-order denominator coefficient must be nonzero"},
        {R"(,"numerator":[1],"denominator":[1],"f_min":0,"f_max":0)", "f_min is outside its supported range"},
        {R"(,"numerator":[1],"denominator":[1],"f_max":2e12)", "f_max is outside its supported range"},
        {R"(,"numerator":[1],"denominator":[1],"f_min":5,"f_max":5,"count":1)",
         "Maximum frequency must exceed minimum frequency"},
        {R"(,"numerator":[1],"denominator":[1],"f_min":200000)", "Maximum frequency must exceed minimum frequency"},
        {R"(,"numerator":[1],"denominator":[1],"count":1)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1],"count":513)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1e-300,0])", "The frequency sweep hits a pole; choose a range that excludes it"},
        {R"(,"numerator":)" + std::string("[1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12,1e12]") +
             R"(,"denominator":[1e-250],"f_min":1e11,"f_max":1e12,"count":2)",
         "Frequency response overflowed"},
    };
    // failure_message returns the text of the failure that run raises, and it must match exactly.
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
}

// Multiplying by 2^-400 is exact in binary floating point. The normalized residual must therefore
// come out bit-identical, not merely pass a threshold.
TEST(SignalsResponse, ScaledDownCoefficientsAreCheckedAsStrictly) {
    const std::vector<double> num = {3, -1, 0, 2.5, 7}, den = {1, 0.4, 9, 2, 10, 0.5, 1};
    std::vector<double> tiny = num;
    for (double& v : tiny) v = std::ldexp(v, -400);
    const std::string rest = R"(,"denominator":)" + list_text(den) + R"(,"f_min":0.01,"f_max":100)";
    const double original = stated_residual(run(R"(,"numerator":)" + list_text(num) + rest));
    // A nonzero residual shows the comparison is made on real rounding, not on a trivially exact
    // result.
    EXPECT_GT(original, 0.0);
    EXPECT_EQ(stated_residual(run(R"(,"numerator":)" + list_text(tiny) + rest)), original);
}

// A third-order low-pass swept over six decades falls far below its resonant peak; the chart's
// floor stays within 120 dB of that peak, on a whole decibel.
TEST(SignalsResponse, GainFloorStaysWithin120DecibelsOfThePeak) {
    // 128, 512 and 2 samples: the floor must hold whether the sweep resolves the peak or only sees
    // the endpoints.
    for (const int count : {128, 512, 2}) {
        const Json chart = visual_of(run(R"(,"numerator":[1],"denominator":[1e-12,1e-8,1e-4,1],"f_min":1,"f_max":1e6,)"
                                         R"("count":)" + std::to_string(count)));
        // Running extremes of the plotted gain, over all points.
        double peak = -1e300, lowest = 1e300;
        for (const Json& point : chart.at("points").array()) {
            peak = std::max(peak, point.array()[1].number());
            lowest = std::min(lowest, point.array()[1].number());
        }
        const double floor = chart.at("plot").at("y").at("floor").number();
        SCOPED_TRACE(std::to_string(count) + " points: peak " + std::to_string(peak) + ", floor " + std::to_string(floor));
        // The floor lies 100 to 120 dB under the highest plotted gain. Some point still falls
        // below it, and it is a whole decibel.
        EXPECT_LE(peak - floor, 120.0);
        EXPECT_GT(peak - floor, 100.0);
        EXPECT_LT(lowest, floor);
        EXPECT_EQ(floor, std::round(floor));
    }
}

}  // namespace
}  // namespace vantrel::workbench
