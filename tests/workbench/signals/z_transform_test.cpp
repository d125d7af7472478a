/*
 * Tests the finite bilateral Z-transform operation and digital::finite_z_value. run builds
 * requests, and the bundle's answer, step texts, ROC, chart and eight cross-checks are compared
 * with direct. direct sums each sample times an explicit long-double power of z, instead of a
 * shifted Horner walk. Table-driven tests fix the polynomial texts and regions for several index
 * ranges, the 32-term preview cap, and the order in which invalid requests are refused. Further
 * tests check that the stated residual is unchanged by power-of-two scaling, and pin evaluation at
 * z=0 directly on finite_z_value.
 */
#include "workbench/signals/z_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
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
using testing::numbers_of;
using testing::request;
using testing::stated_residual;
using testing::uniform;
using testing::visual_of;

using Wide = std::complex<long double>;

// Adds the operation name z_transform ahead of the caller's comma-led members.
SolutionBundle run(const std::string& members) {
    return finite_z_transform(request(R"({"operation":"z_transform")" + members + "}"));
}

// Σ x[k]·z^(−(origin+k)) with every power from the standard library's pow, in long double.
Wide direct(const std::vector<double>& x, int origin, std::complex<double> z) {
    // origin is the index of x[0], so sample k sits at n = origin+k and adds x[k]·z^(−n). For
    // example, {1,2,3} with origin 0 gives 1 + 2/z + 3/z².
    Wide sum = 0.0L;
    // z is widened before any power is taken, so every product and sum runs in long double.
    const Wide zl(z.real(), z.imag());
    for (std::size_t k = 0; k < x.size(); ++k) {
        sum += static_cast<long double>(x[k]) * std::pow(zl, -static_cast<long double>(origin + static_cast<int>(k)));
    }
    return sum;
}

TEST(SignalsZTransform, ThreeSamplesWithTheDefaults) {
    const SolutionBundle b = run(R"(,"x":[1,2,3])");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "finite_z_transform");
    // The default evaluation point, as the answer text below confirms.
    const std::complex<double> z(1.2, 0.1);
    const Wide expected = direct({1, 2, 3}, 0, z);
    // The long-double reference is rounded to double to compare with the chart's doubles.
    const std::complex<double> value(static_cast<double>(expected.real()), static_cast<double>(expected.imag()));
    const Json visual = visual_of(b);
    const Json& evaluation = visual.at("evaluation");
    const std::complex<double> found(evaluation.at("real").number(), evaluation.at("imag").number());
    // The value is formatted from the chart's own number, so this line checks only the wording.
    // Accuracy is checked on the next line.
    EXPECT_EQ(b.answer, "X(z) = (1)*z^(0) + (2)*z^(-1) + (3)*z^(-2)\nROC: 0 < |z| (all finite nonzero z).\nX(1.2 + j0.1) = " +
                            complex_text(found));
    EXPECT_LT(std::abs(found - value), 1e-15 * std::abs(value));
    ASSERT_EQ(b.steps.size(), 4u);
    test_support::expect_steps(b.steps, {
        {"BILATERAL_Z_DEFINITION",
         "Associate each sample with its explicitly supplied integer index; the first sample is x[origin]. Treat "
         "all unspecified samples as zero.",
         "X(z) = sum_n x[n] z^(−n), n=0…2"},
        {"FINITE_Z_POLYNOMIAL",
         "Collect the finite Laurent polynomial. Positive-time terms have negative powers of z; negative-time "
         "terms have positive powers.",
         "(1)*z^(0) + (2)*z^(-1) + (3)*z^(-2)"},
        {"FINITE_Z_ROC",
         "A finite sequence has no nonzero finite poles. Exclude z=0 only if a nonzero positive-time sample "
         "introduces a negative power; negative-time samples prevent convergence at the point at infinity.",
         "0 < |z| (all finite nonzero z)"},
        {"Z_HORNER_REPLAY",
         "Compare shifted Horner evaluation against independent direct powers at eight complex points near, but "
         "not exactly on, the unit circle."},
    });
    // Only the prefix is fixed, because the difference after it depends on rounding.
    EXPECT_EQ(b.steps[3].expression.rfind("maximum normalized difference=", 0), 0u);
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Finite, explicitly indexed sequence; no infinite continuation is inferred. This is a bilateral "
                  "Z-transform, not a DTFT or Laplace transform.",
                  "The displayed polynomial preview is capped at 32 nonzero terms. Every sample/index pair and all "
                  "numerical cross-checks are retained in JSON.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "independent direct Laurent-polynomial sums");
    EXPECT_EQ(b.verification.evidence.rfind("Eight complex evaluation points checked; normalized residual=", 0), 0u);

    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("label").string(), "Finite sequence versus integer index");
    // points pairs each index n with x[n]; start_index is the origin.
    EXPECT_EQ(chart.at("points").dump(), "[[0,1],[1,2],[2,3]]");
    EXPECT_EQ(chart.at("samples").dump(), "[1,2,3]");
    EXPECT_EQ(chart.at("start_index").number(), 0);
    EXPECT_EQ(chart.at("indexed_coefficients").dump(),
              R"([{"index":0,"value":1},{"index":1,"value":2},{"index":2,"value":3}])");
    EXPECT_EQ(chart.at("evaluation_point").at("real").number(), 1.2);
    EXPECT_NEAR(chart.at("evaluation").at("real").number(), value.real(), 1e-15);
    EXPECT_EQ(chart.at("roc").string(), "0 < |z| (all finite nonzero z)");
    // The chart is written as the writer of values writes it: members in byte order, compact.
    EXPECT_EQ(chart.dump(), b.visual.json());
    const Json::Array& checks = chart.at("cross_checks").array();
    ASSERT_EQ(checks.size(), 8u);
    // The cross-check points lie on radii 0.9995 and 1.0005. The first is 0.9995 times the unit
    // vector given here, and must match bit for bit.
    EXPECT_EQ(checks[0].at("z").at("real").number(), 0.9995 * 0.9915618937147881);
    EXPECT_EQ(checks[0].at("z").at("imag").number(), 0.9995 * 0.12963414261969486);
    EXPECT_NEAR(checks[7].at("z").at("magnitude").number(), 1.0005, 1e-15);
    // The last check sits just outside the unit circle at angle 1.04 radians, stated in degrees.
    EXPECT_NEAR(checks[7].at("z").at("phase_deg").number(), 1.04 * 180 / 3.14159265358979323846, 1e-12);
}

TEST(SignalsZTransform, RegionsAndPolynomialTexts) {
    const struct {
        std::string members;
        std::string polynomial;
        std::string roc;
        std::string range;
    } rows[] = {
        {R"(,"x":[1,0,1],"origin":-2)", "(1)*z^(2) + (1)*z^(0)", "all finite z (including zero)", "n=-2…0"},
        {R"(,"x":[1,1,1],"origin":-1)", "(1)*z^(1) + (1)*z^(0) + (1)*z^(-1)", "0 < |z| < infinity", "n=-1…1"},
        {R"(,"x":[5])", "(5)*z^(0)", "entire z-plane; no finite poles", "n=0…0"},
        {R"(,"x":[0,0])", "0", "entire z-plane; no finite poles", "n=0…1"},
        {R"(,"x":"0 -2.5 0","origin":1024)", "(-2.5)*z^(-1025)", "0 < |z| (all finite nonzero z)", "n=1024…1026"},
    };
    // Zero samples are left out of the text, so [1,0,1] at origin −2 shows only z^(2) and z^(0). A
    // negative-time term excludes infinity and a positive-time term excludes 0. The string "0 -2.5
    // 0" is read as a list of three samples.
    for (const auto& row : rows) {
        const SolutionBundle b = run(row.members);
        EXPECT_EQ(b.steps[1].expression, row.polynomial) << row.members;
        EXPECT_EQ(b.steps[2].expression, row.roc) << row.members;
        // The range counts every index, zeros included: three samples from 1024 run to 1026.
        EXPECT_EQ(b.steps[0].expression, "X(z) = sum_n x[n] z^(−n), " + row.range) << row.members;
        // The answer's first lines repeat the polynomial and the ROC, the ROC ending with a
        // period.
        EXPECT_EQ(b.answer.substr(0, b.answer.find("\nX(")), "X(z) = " + row.polynomial + "\nROC: " + row.roc + ".")
            << row.members;
    }
    const SolutionBundle five = run(R"(,"x":[5],"z_real":-3,"z_imag":7)");
    // A lone z^(0) term gives 5 at any z, here −3 + j7.
    EXPECT_EQ(five.answer.substr(five.answer.find("\nX(")), "\nX(-3 + j7) = 5 + j0");
    const SolutionBundle zeros = run(R"(,"x":[0,0])");
    EXPECT_EQ(zeros.answer.substr(zeros.answer.find("\nX(")), "\nX(1.2 + j0.1) = 0 + j0");
    // All-zero samples are still listed with their indices.
    EXPECT_EQ(visual_of(zeros).at("indexed_coefficients").dump(), R"([{"index":0,"value":0},{"index":1,"value":0}])");
}

TEST(SignalsZTransform, ThePolynomialTextStopsAtThirtyTwoTerms) {
    std::vector<double> x(40, 0.0);
    // Indices 3…35 hold 1…33, giving 33 nonzero terms, one past the cap, so 33·z^(−35) is left out
    // of the text.
    for (std::size_t k = 0; k < 33; ++k) x[k + 3] = static_cast<double>(k + 1);
    const SolutionBundle b = run(",\"x\":" + list_text(x));
    const std::string& text = b.steps[1].expression;
    // The three leading zeros move the first term to z^(−3).
    EXPECT_EQ(text.rfind("(1)*z^(-3) + (2)*z^(-4)", 0), 0u);
    const std::string tail = "(32)*z^(-34) + … (all indexed coefficients in the result data)";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // All 40 index/value pairs are kept, zeros included.
    EXPECT_EQ(visual_of(b).at("indexed_coefficients").array().size(), 40u);
}

TEST(SignalsZTransform, EvaluationsMatchDirectSums) {
    const struct {
        std::vector<double> x;
        int origin;
        double re, im;
    } rows[] = {
        {uniform(4096, -1, 1, 1), 0, 1.2, 0.1},
        {uniform(4096, -1e12, 1e12, 2), -1024, 0.2, -0.99},
        {uniform(300, -3, 3, 3), -150, -0.7, 0.7},
        {uniform(57, -1, 1, 4), 1024, 1.001, -0.002},
        {{0, 0, 4, 0, -2, 0, 0}, -3, 10, -10},
        {{7}, 0, 0, 0},
        {{1, 2}, -1, 0, 0},
    };
    // Rows mix long sequences of large values, both origin limits, points inside, outside and near
    // the unit circle, and z=0 with and without a negative-time term.
    for (const auto& row : rows) {
        const std::string members = ",\"x\":" + list_text(row.x) + ",\"origin\":" + std::to_string(row.origin) +
                                    ",\"z_real\":" + Json(row.re).dump() + ",\"z_imag\":" + Json(row.im).dump();
        const SolutionBundle b = run(members);
        ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << members.substr(0, 80);
        EXPECT_LT(stated_residual(b), 1e-12) << members.substr(0, 80);
        const Json chart = visual_of(b);
        EXPECT_EQ(chart.dump(), b.visual.json());
        const Json& got = chart.at("evaluation");
        const std::complex<double> value(got.at("real").number(), got.at("imag").number());
        // At z=0, only n=0 survives, giving x[−origin] when that index is in the sequence and 0
        // otherwise. For example, {1,2} at origin −1 gives 2 and {7} gives 7.
        if (row.re == 0 && row.im == 0) {
            const int zero_at = -row.origin;
            EXPECT_EQ(value, std::complex<double>(zero_at >= 0 && zero_at < static_cast<int>(row.x.size()) ? row.x[static_cast<std::size_t>(zero_at)] : 0.0, 0.0));
            continue;
        }
        const Wide expected = direct(row.x, row.origin, {row.re, row.im});
        // Σ|x[k]·z^(−n)| scales the error, so cancellation among large terms cannot make a small
        // absolute error fail.
        long double size = 0.0L;
        for (std::size_t k = 0; k < row.x.size(); ++k) {
            size += std::abs(static_cast<long double>(row.x[k]) *
                             std::pow(Wide(row.re, row.im), -static_cast<long double>(row.origin + static_cast<int>(k))));
        }
        // The error, divided by that term-magnitude sum, must stay below 1e-13.
        EXPECT_LT(static_cast<double>(std::abs(Wide(value.real(), value.imag()) - expected) / size), 1e-13)
            << members.substr(0, 80);
        // Each reported cross-check value is recomputed with direct. The bound 1e-12·(1+|d|) is
        // absolute near zero and relative for large values.
        for (const Json& check : chart.at("cross_checks").array()) {
            const std::complex<double> point(check.at("z").at("real").number(), check.at("z").at("imag").number());
            const std::complex<double> h(check.at("value").at("real").number(), check.at("value").at("imag").number());
            const Wide d = direct(row.x, row.origin, point);
            EXPECT_LT(static_cast<double>(std::abs(Wide(h.real(), h.imag()) - d)), 1e-12 * (1 + static_cast<double>(std::abs(d))))
                << members.substr(0, 80);
        }
    }
}

// Rows show the order of checks. An unknown field comes first, then a missing x before origin's
// range. A sample of 1e13 is refused before origin 5000, and a non-integer origin before z_real's
// range. Overflow: 0.001^(−1024) = 1e3072 and 10^1024 both exceed the double range.
TEST(SignalsZTransform, RefusesInTheOrderOfItsChecks) {
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"x":[1],"h":[1])", "Unknown field: h"},
        {R"(,"origin":5000)", "Missing field: x"},
        {R"(,"x":[1e13],"origin":5000)", "Signal values must be finite and no larger than 1e12 in magnitude"},
        {R"(,"x":[1],"origin":1025)", "Integer must be between -1024 and 1024"},
        {R"(,"x":[1],"origin":0.5,"z_real":11)", "Integer must be between -1024 and 1024"},
        {R"(,"x":[1],"z_real":11)", "z_real is outside the supported range [-10, 10]"},
        {R"(,"x":[1],"z_imag":-10.5)", "z_imag is outside the supported range [-10, 10]"},
        {R"(,"x":[1,2],"z_real":0,"z_imag":0)",
         "The finite sequence has a pole at z=0; choose a nonzero evaluation point"},
        {R"(,"x":[1],"origin":1024,"z_real":0.001,"z_imag":0)",
         "Z-transform evaluation overflowed. Choose a point nearer the unit circle or a shorter/less extreme sequence."},
        {R"(,"x":[1],"origin":-1024,"z_real":10,"z_imag":0)",
         "Z-transform evaluation overflowed. Choose a point nearer the unit circle or a shorter/less extreme sequence."},
    };
    for (const auto& row : rows) {
        // Each message must match exactly; the failing request is printed beside any mismatch.
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
}

TEST(SignalsZTransform, ScaledDownSequencesAreCheckedAsStrictly) {
    // Scaling by 2^-300 and 2^-900 changes only exponents, so the normalized residual must stay
    // exactly the same.
    const std::vector<double> x = uniform(500, -1, 1, 13);
    const double original = stated_residual(run(",\"x\":" + list_text(x) + ",\"origin\":-200"));
    EXPECT_GT(original, 0.0);
    for (const int exponent : {-300, -900}) {
        std::vector<double> tiny = x;
        for (double& v : tiny) v = std::ldexp(v, exponent);
        EXPECT_EQ(stated_residual(run(",\"x\":" + list_text(tiny) + ",\"origin\":-200")), original) << exponent;
    }
}

TEST(SignalsFiniteZValue, ZeroPointAndSpan) {
    using digital::finite_z_value;
    // {1,2} at origin −1 is 1·z + 2, which is 2 at z=0.
    EXPECT_EQ(finite_z_value({1, 2}, -1, 0.0), std::complex<double>(2, 0));
    // {3,0}: the zero at n=1 would be z^(−1), but a zero coefficient brings no pole.
    EXPECT_EQ(finite_z_value({3, 0}, 0, 0.0), std::complex<double>(3, 0));
    // A zero at a positive index is no pole; the walk reaches every sample before answering.
    EXPECT_EQ(finite_z_value({4, 0, 0}, -1, 0.0), std::complex<double>(0, 0));
    // {0,1,0,5} at origin −1 holds 5 at n=2, so 5·z^(−2) is a pole at z=0.
    EXPECT_EQ(failure_message([] { finite_z_value({0, 1, 0, 5}, -1, 0.0); }),
              "The finite sequence has a pole at z=0; choose a nonzero evaluation point");
    // An all-zero sequence gives 0 at any origin and any point.
    EXPECT_EQ(finite_z_value({0, 0, 0}, 7, {2, 1}), std::complex<double>(0, 0));
    // z^(−3)·(1 + 2/z) at z = 2: (1/8)·2.
    EXPECT_EQ(finite_z_value({0, 1, 2, 0}, 2, {2, 0}), std::complex<double>(0.25, 0));
}

}  // namespace
}  // namespace vantrel::workbench
