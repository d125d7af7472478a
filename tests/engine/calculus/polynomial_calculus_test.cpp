/*
 * Tests the polynomial calculus helpers through what they leave behind. derivative_steps appends a
 * normalization step and then one step per nonzero term to a SolutionBundle. verify_derivative
 * compares a claimed derivative against the function and reports a status and an evidence
 * sentence. attach_chart either samples the polynomial into a trajectory visual or leaves the
 * bundle's visual as it was and adds a warning. chart_points parses the visual's JSON back into
 * numbers, so the chart tests can check positions without trusting the chart code.
 */
#include "engine/calculus/polynomial_calculus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::poly {
namespace {

// The exact text attach_chart adds when the preview cannot be drawn; the tests expect it as the
// only warning.
constexpr const char* chart_warning =
    "The optional preview exceeded the finite plotting range; the algebraic answer is retained.";

// Walks the points array with strtod, so each point must be written "[x,y]" with no blanks.
// Failures use EXPECT, so a malformed chart reports each mismatch but still returns whatever
// points were read.
std::vector<std::pair<double, double>> chart_points(const std::string& visual) {
    const std::string prefix = "{\"kind\":\"trajectory\",\"label\":\"Polynomial f(x)\",\"points\":[";
    // rfind with position 0 returns 0 only when the visual begins with the prefix.
    EXPECT_EQ(visual.rfind(prefix, 0), 0u) << visual.substr(0, 80);
    EXPECT_EQ(visual.substr(visual.size() - 2), "]}");
    std::vector<std::pair<double, double>> points;
    // p starts at the first '[' of the array; the loop stops at the first character that does not
    // open a point.
    const char* p = visual.c_str() + prefix.size();
    while (*p == '[') {
        char* end = nullptr;
        const double x = std::strtod(p + 1, &end);
        EXPECT_EQ(*end, ',');
        const double y = std::strtod(end + 1, &end);
        EXPECT_EQ(*end, ']');
        points.emplace_back(x, y);
        p = end + 1;
        // Points are separated by commas; after the last point p must sit on the closing "]}"
        // checked below.
        if (*p == ',') ++p;
    }
    EXPECT_EQ(std::string(p), "]}");
    return points;
}

// Coefficient i multiplies x^i, so {5, -1, 3} is 3x^2 - x + 5, as the normalized expression in the
// next test shows.
Polynomial poly(std::vector<double> c) { return Polynomial{std::move(c)}; }

TEST(DerivativeSteps, TermByTermWithSignsKept) {
    SolutionBundle b;
    // Steps run from the highest power down to the constant. The -1 coefficient is printed as
    // "-1x^1" in its term step, while the normalized form writes "- x". derivative_steps leaves
    // the answer empty.
    derivative_steps(b, poly({5, -1, 3}));
    ASSERT_EQ(b.steps.size(), 4u);
    EXPECT_EQ(b.steps[0].rule_id, "POLY_NORMALIZE");
    EXPECT_EQ(b.steps[0].explanation, "Expand products and powers, then collect coefficients of equal powers of x.");
    EXPECT_EQ(b.steps[0].expression, "f(x) = 3x^2 - x + 5");
    EXPECT_EQ(b.steps[1].rule_id, "CALC_POWER_RULE");
    EXPECT_EQ(b.steps[1].explanation, "Multiply the coefficient 3 by the exponent 2, then reduce the exponent by one.");
    EXPECT_EQ(b.steps[1].expression, "d/dx(3x^2) = 6x");
    EXPECT_EQ(b.steps[2].explanation, "Multiply the coefficient -1 by the exponent 1, then reduce the exponent by one.");
    EXPECT_EQ(b.steps[2].expression, "d/dx(-1x^1) = -1");
    EXPECT_EQ(b.steps[3].rule_id, "CALC_CONSTANT");
    EXPECT_EQ(b.steps[3].explanation, "A constant does not change as x changes, so its derivative is zero.");
    EXPECT_EQ(b.steps[3].expression, "d/dx(5) = 0");
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_TRUE(b.answer.empty());
}

TEST(DerivativeSteps, ZeroConstantAndGaps) {
    SolutionBundle zero;
    derivative_steps(zero, poly({0}));
    ASSERT_EQ(zero.steps.size(), 2u);
    EXPECT_EQ(zero.steps[0].expression, "f(x) = 0");
    EXPECT_EQ(zero.steps[1].rule_id, "CALC_ZERO");
    EXPECT_EQ(zero.steps[1].explanation, "The zero function has zero slope everywhere.");
    EXPECT_EQ(zero.steps[1].expression, "d/dx(0) = 0");

    SolutionBundle constant;
    derivative_steps(constant, poly({7}));
    ASSERT_EQ(constant.steps.size(), 2u);
    EXPECT_EQ(constant.steps[1].rule_id, "CALC_CONSTANT");
    EXPECT_EQ(constant.steps[1].expression, "d/dx(7) = 0");

    // Zero coefficients get no step; the single term keeps only its one power.
    SolutionBundle sparse;
    // Only index 10 is nonzero, so there is one term step: 0.5 × 10 = 5 with exponent 10 - 1 = 9.
    derivative_steps(sparse, poly({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5}));
    ASSERT_EQ(sparse.steps.size(), 2u);
    EXPECT_EQ(sparse.steps[1].expression, "d/dx(0.5x^10) = 5x^9");
}

TEST(VerifyDerivative, AcceptsCorrectDerivatives) {
    // f = 1 + 2x + 3x^2 and f' = 2 + 6x, so the measured error is only rounding noise.
    const Verification v = verify_derivative(poly({1, 2, 3}), poly({2, 6}));
    EXPECT_EQ(v.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(v.method, "five-point finite-difference cross-check");
    const std::string head = "Five sample points; maximum scaled error = ";
    const std::string tail = "; tolerance = 1e-7. Sampling is not a symbolic proof.";
    ASSERT_EQ(v.evidence.rfind(head, 0), 0u) << v.evidence;
    ASSERT_EQ(v.evidence.substr(v.evidence.size() - tail.size()), tail);
    // stod stops at the ';' after the number, so this reads just the printed maximum error.
    const double measured = std::stod(v.evidence.substr(head.size()));
    EXPECT_LT(measured, 1e-12);

    // x^32 reaches about 1262 at 1.25; the stencil in extended precision still passes.
    std::vector<double> power(33, 0.0);
    power[32] = 1;
    std::vector<double> slope(32, 0.0);
    slope[31] = 32;
    EXPECT_EQ(verify_derivative(poly(power), poly(slope)).status, VerificationStatus::verified_numerical);
}

TEST(VerifyDerivative, RejectsAWrongDerivative) {
    const Verification v = verify_derivative(poly({0, 0, 1}), poly({0, 3}));
    EXPECT_EQ(v.status, VerificationStatus::not_verified);
    // The worst sample is x = 1.25: |3.75 - 2.5| / 3.75.
    EXPECT_EQ(v.evidence,
              "Five sample points; maximum scaled error = 0.333333333333; tolerance = 1e-7. Sampling is not a symbolic "
              "proof.");
}

TEST(AttachChart, PointsAndInterval) {
    SolutionBundle b;
    const Polynomial f = poly({1, -2, 1});
    // The ends are passed reversed, yet the points run from -5 to 5. For f = (x - 1)^2, f(-5) = 36
    // and f(5) = 16, and both are printed without a decimal point. 129 points give 128 gaps of
    // 10/128 = 0.078125.
    attach_chart(b, f, 5, -5);
    const auto points = chart_points(b.visual.json());
    ASSERT_EQ(points.size(), 129u);
    EXPECT_EQ(points.front().first, -5.0);
    EXPECT_EQ(points.back().first, 5.0);
    EXPECT_NE(b.visual.json().find("[[-5,36],"), std::string::npos);
    EXPECT_NE(b.visual.json().find(",[5,16]]}"), std::string::npos);
    EXPECT_EQ(b.visual.json().find(' ', b.visual.json().find("\"points\"")), std::string::npos);
    // Every point lies on f, evaluated here independently of the chart code.
    for (const auto& [x, y] : points) EXPECT_NEAR(y, (x - 1) * (x - 1), 1e-9 * (1 + y)) << x;
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_NEAR(points[i].first - points[i - 1].first, 10.0 / 128, 1e-9);
    EXPECT_TRUE(b.warnings.empty());
}

TEST(AttachChart, EqualEndsAreWidened) {
    SolutionBundle b;
    // Equal ends are widened by one on each side, so 3..3 becomes 2..4.
    attach_chart(b, poly({0, 1}), 3, 3);
    const auto points = chart_points(b.visual.json());
    ASSERT_EQ(points.size(), 129u);
    EXPECT_EQ(points.front().first, 2.0);
    EXPECT_EQ(points.back().first, 4.0);
}

TEST(AttachChart, OverflowKeepsTheVisualAndWarns) {
    std::vector<double> power(33, 0.0);
    power[32] = 1;
    SolutionBundle b;
    b.visual = Visual::from_json("kept");
    b.answer = "answer";
    // x^32 at 1e10 is 1e320, which is beyond the double range. The earlier visual and answer must
    // survive untouched.
    attach_chart(b, poly(power), 1e10, 1e10 + 4);
    EXPECT_EQ(b.visual.json(), "kept");
    EXPECT_EQ(b.answer, "answer");
    EXPECT_EQ(b.warnings, std::vector<std::string>{chart_warning});

    // An interval too wide for a finite width fails the same way.
    SolutionBundle wide;
    // The width 3.4e308 exceeds the largest double even though both ends are finite; the fresh
    // bundle's visual stays empty.
    attach_chart(wide, poly({1}), -1.7e308, 1.7e308);
    EXPECT_TRUE(wide.visual.json().empty());
    EXPECT_EQ(wide.warnings, std::vector<std::string>{chart_warning});
}

}  // namespace
}  // namespace vantrel::poly
