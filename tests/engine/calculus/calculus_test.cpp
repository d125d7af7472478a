/*
 * Tests the calculus solver through solve_manual in the "calculus" domain, checking each bundle's
 * answer text, step rule ids and wording, verification status, method and evidence, chart JSON,
 * assumptions and warnings. The topics covered are differentiation, tangent lines, indefinite and
 * definite integrals, removable limits and monomial curve analysis. Several tests are independent
 * checks: they draw random polynomials from fixed seeds, compute expected values here in long
 * double (value_at, the product rule, a central difference, composite Simpson), and compare them
 * with the answer read back through poly::Parser. Other tests pin the exact messages for rejected
 * input, the 512-byte limit, and definite integrals whose antiderivative values cancel at large
 * centres, where the answer must keep only its reliable digits, warn, or refuse.
 */
#include "engine/calculus/calculus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/maths/polynomial.hpp"
#include "support/bundle_checks.hpp"

namespace vantrel {
namespace {

using test_support::expect_error;
using test_support::rule_ids;
using test_support::solve_manual;

// Expected for any text that the module does not recognise as one of its forms. The limit,
// curve-analysis, dispatch and pattern tests all compare against this message word for word.
constexpr const char* not_implemented =
    "This calculus form is not implemented yet. Supported: a*x^n derivatives, 'integrate a*x^n dx', and factored "
    "polynomial limits.";
// Expected when the input has the quotient shape but its numbers do not fit x^2-a^2 over x-a at
// the same a, for example (x^2-4)/(x-2) as x -> 3.
constexpr const char* removable = "For this removable limit use (x^2-a^2)/(x-a) as x -> a";
// Expected for a monomial with a zero coefficient or a degree outside 2–32, such as 5x, 0x^2 or
// x^33.
constexpr const char* monomial = "Curve-analysis monomial needs a nonzero coefficient and degree 2–32";
// Expected as the only warning when plotting fails but the answer and its check still stand.
constexpr const char* chart_warning =
    "The optional preview exceeded the finite plotting range; the algebraic answer is retained.";

// Fixes the domain to "calculus", so each test gives only the topic and the input text.
SolutionBundle calc(const std::string& topic, const std::string& input) {
    return solve_manual("calculus", topic, input);
}

// The x range of a calculus chart, read from its first and last points.
std::pair<double, double> chart_range(const std::string& visual) {
    // The chart JSON must start with this prefix. The first number after "[[" is therefore the x
    // of the first point.
    const std::string prefix = "{\"kind\":\"trajectory\",\"label\":\"Polynomial f(x)\",\"points\":[[";
    // rfind with position 0 can only match at the start, so it acts as a starts-with test. On a
    // mismatch the expectation fails, but the parsing below still runs at the same offsets.
    EXPECT_EQ(visual.rfind(prefix, 0), 0u) << visual.substr(0, 60);
    const double first = std::strtod(visual.c_str() + prefix.size(), nullptr);
    // The last '[' in the JSON opens the final point, so strtod starting just past it reads that
    // point's x. A chart drawn over -2..2 gives the pair (-2, 2).
    const double last = std::strtod(visual.c_str() + visual.rfind('[') + 1, nullptr);
    return {first, last};
}

// A polynomial read back from a text this system wrote, such as an answer.
poly::Polynomial read_back(const std::string& text) { return poly::Parser::for_written_text(text).read(); }

// Evaluates coefficients (ascending) in extended precision, independently of the engine's Horner.
long double value_at(const std::vector<double>& c, long double t) {
    // Coefficients are ascending, so power equals t^i when coefficient i is added. For c = {1, 0,
    // 2} at t = 3 the sum is 1 + 0·3 + 2·9 = 19. Each double coefficient is promoted to long
    // double before it is multiplied.
    long double sum = 0;
    long double power = 1;
    for (double k : c) {
        sum += k * power;
        power *= t;
    }
    return sum;
}

// One row per topic: polynomial topics chart and verify numerically, limits and curve analysis
// verify exactly and draw no chart. For the tangent row, 3x^2 at 2 gives f = 12 and slope 12, so
// the intercept is 12 − 24 = −12, printed as "+ -12".
TEST(CalculusCatalog, ExamplesAnswer) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        VerificationStatus status;
        bool chart;
    };
    // The definite row works as ∫0..2 (x+1)^2 = ((3)^3 − 1^3)/3 = 26/3. It is shown rounded to 12
    // significant digits as 8.66666666667.
    const Row rows[] = {
        {"differentiation", "3x^4-2x+7", "12x^3 - 2", VerificationStatus::verified_numerical, true},
        {"tangent_line", "3x^2;at=2", "y = 12x + -12", VerificationStatus::verified_numerical, true},
        {"integration", "integrate 3x^2-2x+7 dx", "x^3 - x^2 + 7x + C", VerificationStatus::verified_numerical, true},
        {"definite_integral", "integrate (x+1)^2 from 0 to 2", "∫ = 8.66666666667", VerificationStatus::verified_numerical,
         true},
        {"limits", "limit (x^2-25)/(x-5) as x -> 5", "10", VerificationStatus::verified_exact, false},
        {"curve_analysis", "-2x^4", "critical point: (0, 0); local/global maximum", VerificationStatus::verified_exact,
         false},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = calc(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.domain, "calculus") << row.input;
        EXPECT_EQ(b.topic, row.topic) << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, row.status) << row.input;
        // The chart JSON is empty exactly when the row expects no chart.
        EXPECT_EQ(b.visual.json().empty(), !row.chart) << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input;
    }
}

TEST(CalculusDifferentiation, StepsVerificationAndChart) {
    const SolutionBundle b = calc("differentiation", "3x^2 + 2x + 1");
    EXPECT_EQ(b.answer, "6x + 2");
    // One POLY_NORMALIZE, one CALC_POWER_RULE for each x term (3x^2 and 2x), then CALC_CONSTANT
    // for the 1 and a final collecting step. Here the constant's step comes after the power-rule
    // steps.
    EXPECT_EQ(rule_ids(b), (std::vector<std::string>{"POLY_NORMALIZE", "CALC_POWER_RULE", "CALC_POWER_RULE",
                                                     "CALC_CONSTANT", "CALC_COLLECT_DERIVATIVE"}));
    EXPECT_EQ(b.steps.back().explanation,
              "Add the term derivatives; the derivative of a sum is the sum of the derivatives.");
    EXPECT_EQ(b.steps.back().expression, "f'(x) = 6x + 2");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "five-point finite-difference cross-check");
    // A differentiation chart spans -2..2 in this example.
    EXPECT_EQ(chart_range(b.visual.json()), std::make_pair(-2.0, 2.0));
    EXPECT_TRUE(b.assumptions.empty());
}

TEST(CalculusDifferentiation, ZeroAndConstants) {
    // "x - x" normalises to the zero polynomial. That yields a single CALC_ZERO step instead of
    // per-term steps, and the answer "0".
    const SolutionBundle zero = calc("differentiation", "x - x");
    EXPECT_EQ(zero.answer, "0");
    EXPECT_EQ(rule_ids(zero), (std::vector<std::string>{"POLY_NORMALIZE", "CALC_ZERO", "CALC_COLLECT_DERIVATIVE"}));
    const SolutionBundle seven = calc("differentiation", "7");
    EXPECT_EQ(seven.answer, "0");
    // steps[0] is the normalising step, so the constant's derivative is the second step.
    EXPECT_EQ(seven.steps[1].expression, "d/dx(7) = 0");
}

// A huge leading coefficient keeps its answer and check; only the preview gives way.
TEST(CalculusDifferentiation, OverflowingChartBecomesAWarning) {
    // The derivative coefficient 1e300·32 = 3.2e301 is still finite. On the -2..2 span, however,
    // 1e300·2^32 ≈ 4.3e309 already passes the double maximum of about 1.8e308, so no preview can
    // be drawn.
    const SolutionBundle b = calc("differentiation", "1e300x^32");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.answer, "3.2e+301x^31");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_TRUE(b.visual.json().empty());
    EXPECT_EQ(b.warnings, std::vector<std::string>{chart_warning});
}

// Independent check: products of random linear factors, differentiated here by the product
// rule on the factors' values, agree with the answer read back at sample points.
TEST(CalculusDifferentiation, RandomProductsMatchTheProductRule) {
    // A fixed seed makes every trial reproducible. Each trial uses 1 to 6 linear factors with
    // slopes from -9 to 9.
    std::mt19937_64 rng(4242);
    std::uniform_int_distribution<int> digit(-9, 9);
    std::uniform_int_distribution<int> count(1, 6);
    for (int trial = 0; trial < 150; ++trial) {
        std::vector<std::pair<double, double>> factors;  // (slope, offset)
        std::string text;
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            const double slope = digit(rng);
            // Offsets are halves from -4.5 to 4.5, so they are exact in binary.
            const double offset = digit(rng) / 2.0;
            factors.emplace_back(slope, offset);
            // The text multiplies the factors written side by side in parentheses, each as slope·x
            // plus offset.
            text.append("(").append(poly::format(slope)).append("x + ").append(poly::format(offset)).append(")");
        }
        const double extra = digit(rng);
        text += " - " + poly::format(extra) + "x^2";
        const SolutionBundle b = calc("differentiation", text);
        ASSERT_EQ(b.status, "success") << text;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << text;
        const poly::Polynomial d = read_back(b.answer);
        for (const long double t : {-1.5L, -0.25L, 0.0L, 0.75L, 2.0L}) {
            long double slope_sum = 0;
            // Product rule: the derivative of ∏(s_j t + o_j) is Σ_i s_i ∏_{j≠i}(s_j t + o_j). For
            // (2x+1)(3x−1) at t = 0 this gives 2·(−1) + 3·1 = 1.
            for (std::size_t i = 0; i < factors.size(); ++i) {
                long double term = factors[i].first;
                for (std::size_t j = 0; j < factors.size(); ++j) {
                    if (j != i) term *= factors[j].first * t + factors[j].second;
                }
                slope_sum += term;
            }
            const long double expected = slope_sum - 2 * extra * t;
            // The tolerance is relative, 1e-9, with 1 added so that it stays absolute near zero
            // values.
            EXPECT_NEAR(static_cast<double>(value_at(d.coefficients, t)), static_cast<double>(expected),
                        1e-9 * (1 + std::fabs(static_cast<double>(expected))))
                << text << " at " << static_cast<double>(t);
        }
    }
}

TEST(CalculusTangent, ExampleSteps) {
    // x^2 at 1 gives f(1) = 1 and m = 2, so the intercept is 1 − 2·1 = −1. The answer keeps the
    // sign as "+ -1".
    const SolutionBundle b = calc("tangent_line", "x^2;at=1");
    EXPECT_EQ(b.answer, "y = 2x + -1");
    EXPECT_EQ(rule_ids(b), (std::vector<std::string>{"POLY_NORMALIZE", "CALC_POWER_RULE", "CALC_TANGENT_POINT",
                                                     "CALC_TANGENT_SLOPE", "CALC_POINT_SLOPE"}));
    EXPECT_EQ(b.steps[2].explanation, "Evaluate the original function at the chosen x coordinate.");
    EXPECT_EQ(b.steps[2].expression, "f(1) = 1");
    EXPECT_EQ(b.steps[3].explanation, "Evaluate the derivative at the same point to obtain the line's slope.");
    EXPECT_EQ(b.steps[3].expression, "m = f'(1) = 2");
    EXPECT_EQ(b.steps[4].explanation, "Use y - f(x0) = m(x - x0), then collect the intercept.");
    EXPECT_EQ(b.steps[4].expression, "y = 2x + -1");
    const std::string& evidence = b.verification.evidence;
    const std::string residual = "; point residual = 0";
    // The evidence must end with a zero residual for the point of tangency.
    EXPECT_EQ(evidence.substr(evidence.size() - residual.size()), residual);
    // The tangent chart spans -1..3, which is 2 on each side of x0 = 1.
    EXPECT_EQ(chart_range(b.visual.json()), std::make_pair(-1.0, 3.0));
    // "tangent" is accepted as an alias for tangent_line. A constant has slope 0, printed as "0x".
    // The point may be a constant expression: x^3 at −2 gives f = −8 and m = 12, so the intercept
    // is −8 − 12·(−2) = 16.
    EXPECT_EQ(calc("tangent", "x^2;at=1").answer, "y = 2x + -1");
    EXPECT_EQ(calc("tangent_line", "5;at=3").answer, "y = 0x + 5");
    EXPECT_EQ(calc("tangent_line", "x;at=1/2").answer, "y = 1x + 0");
    EXPECT_EQ(calc("tangent_line", "x^3;at=-(1+1)").answer, "y = 12x + 16");
}

// Independent check: the tangent line touches f at x0 and its slope matches a central
// difference of f computed here.
TEST(CalculusTangent, LinesTouchWithTheRightSlope) {
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int> digit(-9, 9);
    for (int trial = 0; trial < 100; ++trial) {
        // Five coefficients in quarters from -2.25 to 2.25, each written with an explicit power
        // x^0 through x^4.
        std::vector<double> c(5);
        std::string text;
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = digit(rng) / 4.0;
            text += (i ? " + " : "") + poly::format(c[i]) + "x^" + std::to_string(i);
        }
        const double x0 = digit(rng) / 3.0;
        const std::string input = text + ";at=" + poly::format(x0);
        const SolutionBundle b = calc("tangent_line", input);
        ASSERT_EQ(b.status, "success") << input;
        const std::string& a = b.answer;
        // The answer reads "y = m x + b". substr(4) skips "y = ", and "x + " separates the slope
        // from the intercept, which may itself begin with a minus sign.
        const std::size_t x_at = a.find("x + ");
        const double m = std::stod(a.substr(4, x_at - 4));
        const double intercept = std::stod(a.substr(x_at + 4));
        const long double x = std::stold(poly::format(x0));
        const long double h = 1e-5L;
        // A central difference with h = 1e-5 in long double has an error of order h^2. That is why
        // the slope tolerance, 1e-6, is looser than the 1e-9 used for the touching point.
        const long double slope = (value_at(c, x + h) - value_at(c, x - h)) / (2 * h);
        EXPECT_NEAR(m, static_cast<double>(slope), 1e-6 * (1 + std::fabs(static_cast<double>(slope)))) << input;
        const double touch = m * static_cast<double>(x) + intercept;
        EXPECT_NEAR(touch, static_cast<double>(value_at(c, x)), 1e-9 * (1 + std::fabs(touch))) << input;
    }
}

// The tangent to (x − c)^n at c + 1 passes through (c + 1, 1) with slope n, so its intercept is
// 1 − n(c + 1). Far from 0, f(c + 1) cancels all its terms but the last digit and the intercept
// cancels f against x0·m; double arithmetic answered f = 0 and an intercept one unit off.
TEST(CalculusTangent, CancellingPointsKeepTheTypedDigits) {
    // For n = 2 and c = 10 the point is 11. f(11) = 1 and the slope is 2, so the expected answer
    // is "y = 2x + -21", from 1 − 2·11.
    for (const int n : {2, 3}) {
        for (const long long c : {10LL, 1000LL, 1000000LL, 100000000LL}) {
            const std::string input = "(x-" + std::to_string(c) + ")^" + std::to_string(n) + ";at=" + std::to_string(c + 1);
            const SolutionBundle b = calc("tangent_line", input);
            EXPECT_EQ(b.status, "success") << input;
            EXPECT_EQ(b.answer, "y = " + std::to_string(n) + "x + " + std::to_string(1 - n * (c + 1))) << input;
            // The last three steps are point, slope and point-slope, so size()−3 is the step that
            // evaluates f at the point.
            EXPECT_EQ(b.steps.at(b.steps.size() - 3).expression, "f(" + std::to_string(c + 1) + ") = 1") << input;
            // (x − 10⁸)³ has coefficients of 10²⁴: whole numbers the 113-bit expansion holds exactly.
            EXPECT_TRUE(b.warnings.empty()) << input;
        }
    }
}

TEST(CalculusIntegration, IndefiniteExample) {
    // 3x^2 becomes x^3 + C: the exponent rises to 3 and 3/3 = 1, so the unit coefficient is not
    // printed.
    const SolutionBundle b = calc("integration", "integrate 3x^2 dx");
    EXPECT_EQ(b.answer, "x^3 + C");
    EXPECT_EQ(rule_ids(b), (std::vector<std::string>{"POLY_NORMALIZE", "CALC_REVERSE_POWER_RULE",
                                                     "CALC_INTEGRATION_CONSTANT"}));
    EXPECT_EQ(b.steps[0].explanation, "Expand the polynomial and integrate each term separately using linearity.");
    EXPECT_EQ(b.steps[0].expression, "f(x) = 3x^2");
    EXPECT_EQ(b.steps[1].explanation, "Increase exponent 2 to 3 and divide coefficient 3 by 3.");
    EXPECT_EQ(b.steps[1].expression, "x^3");
    EXPECT_EQ(b.steps[2].explanation, "Add one arbitrary constant: differentiating a constant gives zero.");
    EXPECT_EQ(b.steps[2].expression, "x^3 + C");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "differentiate antiderivative coefficients");
    EXPECT_EQ(b.verification.evidence,
              "Every original coefficient reconstructed; maximum scaled residual = 0; tolerance = 1e-12");
    EXPECT_EQ(chart_range(b.visual.json()), std::make_pair(-2.0, 2.0));
    // The chart shows the integrand: 3x² at x = -2 is 12.
    EXPECT_NE(b.visual.json().find("[[-2,12],"), std::string::npos);
    // A constant integrates to a linear term. The zero integrand keeps its "0" before " + C".
    EXPECT_EQ(calc("integration", "integrate 2 dx").steps[1].expression, "2x");
    EXPECT_EQ(calc("integration", "integrate 0 dx").answer, "0 + C");
}

TEST(CalculusIntegration, DefiniteExampleAndReversedLimits) {
    // ∫0..2 x uses F = 0.5x^2, with F(2) = 2 and F(0) = 0. Two more rule ids follow the reverse
    // power rule: the antiderivative, each bound in turn, and the fundamental theorem.
    const SolutionBundle b = calc("definite_integral", "integrate x from 0 to 2");
    EXPECT_EQ(b.answer, "∫ = 2");
    EXPECT_EQ(rule_ids(b), (std::vector<std::string>{"POLY_NORMALIZE", "CALC_REVERSE_POWER_RULE", "CALC_ANTIDERIVATIVE",
                                                     "CALC_UPPER_BOUND", "CALC_LOWER_BOUND",
                                                     "CALC_FUNDAMENTAL_THEOREM"}));
    // The last four steps are the antiderivative, the upper bound, the lower bound and the
    // difference.
    const std::vector<Step> tail(b.steps.end() - 4, b.steps.end());
    EXPECT_EQ(tail[0].explanation, "Use this antiderivative; its additive constant cancels between endpoints.");
    EXPECT_EQ(tail[0].expression, "F(x) = 0.5x^2");
    EXPECT_EQ(tail[1].explanation, "Substitute the upper integration limit.");
    EXPECT_EQ(tail[1].expression, "F(2) = 2");
    EXPECT_EQ(tail[2].explanation, "Substitute the lower integration limit.");
    EXPECT_EQ(tail[2].expression, "F(0) = 0");
    EXPECT_EQ(tail[3].explanation, "Subtract lower from upper. This is signed area, not necessarily geometric area.");
    EXPECT_EQ(tail[3].expression, "2 - (0) = 2");
    EXPECT_TRUE(b.assumptions.empty());
    // The chart spans the limits themselves.
    EXPECT_EQ(chart_range(b.visual.json()), std::make_pair(0.0, 2.0));

    const SolutionBundle reversed = calc("definite_integral", "integrate x from 2 to 0");
    EXPECT_EQ(reversed.answer, "∫ = -2");
    EXPECT_EQ(reversed.assumptions,
              std::vector<std::string>{"Reversed limits are retained; reversing the limits negates the integral."});
    // Reversed limits still chart from the smaller to the larger, and they add one assumption
    // explaining the sign.
    EXPECT_EQ(chart_range(reversed.visual.json()), std::make_pair(0.0, 2.0));

    // Bounds are constant expressions; the last " from " and " to " split the text.
    EXPECT_EQ(calc("definite_integral", "integrate 3x^2 from 1/2 to 2^1").answer, "∫ = 7.875");
    EXPECT_EQ(calc("definite_integral", "integrate 1 from 3 to 3").answer, "∫ = 0");
    // Equal limits give 0, and the chart widens to 1 on each side of the point.
    EXPECT_EQ(chart_range(calc("definite_integral", "integrate 1 from 3 to 3").visual.json()), std::make_pair(2.0, 4.0));
}

// Independent check: random polynomials, integrated by the solver, against a composite Simpson
// rule (exact for these degrees up to rounding once the panels are fine) and against the
// coefficient reconstruction done here.
// ∫ (x − c)² dx over [c − 1, c + 1] is 2/3 for every centre c, but the antiderivative's values
// at the limits are about c³/3 and cancel all but the last few of their digits: at c = 10⁶
// double arithmetic answered −64. The value is recomputed from the typed text with a carried
// bound, about a centre near the limits, where the whole coefficients keep it exact.
TEST(CalculusIntegration, CancellingLimitsShowTheDigitsTheyKeep) {
    // digits is how many significant digits the answer should show. Below 12, the matching warning
    // is expected.
    struct Row {
        long long centre;
        const char* answer;
        int digits;
    };
    const Row rows[] = {
        {1, "∫ = 0.666666666667", 12},         {100, "∫ = 0.666666666667", 12},
        {1000, "∫ = 0.666666666667", 12},      {10000, "∫ = 0.666666666667", 12},
        {100000, "∫ = 0.666666666667", 12},    {1000000, "∫ = 0.666666666667", 12},
        {10000000, "∫ = 0.666666666667", 12},  {100000000, "∫ = 0.666666666667", 12},
        {1000000000, "∫ = 0.666666666667", 12},
    };
    for (const Row& row : rows) {
        const std::string c = std::to_string(row.centre);
        // Centre 1000 yields "integrate (x-1000)^2 from 999 to 1001".
        const std::string input =
            "integrate (x-" + c + ")^2 from " + std::to_string(row.centre - 1) + " to " + std::to_string(row.centre + 1);
        const SolutionBundle b = calc("definite_integral", input);
        EXPECT_EQ(b.status, "success") << input;
        EXPECT_EQ(b.answer, row.answer) << input;
        // Independent check: the digits shown are 2/3 rounded to that many digits.
        EXPECT_NEAR(std::strtod(b.answer.c_str() + std::string("∫ = ").size(), nullptr), 2.0 / 3, 0.6 * std::pow(10.0, -row.digits))
            << input;
        if (row.digits < 12) {
            EXPECT_EQ(b.warnings, std::vector<std::string>{"The antiderivative's values at the limits cancel in their "
                                                           "difference; only the " +
                                                           std::to_string(row.digits) +
                                                           " significant digits that rounding leaves reliable are shown."})
                << input;
        } else {
            EXPECT_TRUE(b.warnings.empty()) << input;
        }
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
        // The record names the check that decided the digits: the double computation's own bounds
        // where they grant all 12, the 113-bit recomputation where the limits cancel more.
        const bool in_double =
            b.verification.evidence.find("; value confirmed in double with error bounds carried from the typed text") !=
            std::string::npos;
        EXPECT_TRUE(in_double || b.verification.evidence.find("113-bit") != std::string::npos) << input;
        EXPECT_TRUE(!in_double || row.digits == 12) << input;
        // The final step's expression must end in " = " followed by the same number the answer
        // prints after its last space.
        EXPECT_EQ(b.steps.back().expression.substr(b.steps.back().expression.rfind(" = ")), " = " + b.answer.substr(b.answer.rfind(' ') + 1))
            << input;
    }
    // An integral that the typed numbers make exactly 0 is 0.
    EXPECT_EQ(calc("definite_integral", "integrate x - 0.1 from 0 to 0.2").answer, "∫ = 0");
    EXPECT_EQ(calc("definite_integral", "integrate x - 1000.1 from 1000 to 1000.2").answer, "∫ = 0");
    // The catalog example's record names the check and its figure.
    const SolutionBundle example = calc("definite_integral", "integrate (x+1)^2 from 0 to 2");
    EXPECT_EQ(example.answer, "∫ = 8.66666666667");
    EXPECT_NE(example.verification.evidence.find(
                  "; value confirmed in double with error bounds carried from the typed text: relative error bound = "),
              std::string::npos)
        << example.verification.evidence;
}

// A coefficient that the typed decimals cancel exactly is no term on any polynomial path; double
// rounding left 5.55111512313e-17x^2 in the integrand and its residue in every answer built on it.
TEST(CalculusIntegration, CancelledCoefficientsLeaveNoTerm) {
    // In decimal 0.1+0.2−0.3 and 1.1+2.2−3.3 are exactly 0, so the first step's polynomial must
    // drop that term. ∫0..1000 x = 10^6/2 = 500000.
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* first_step;
    };
    const Row rows[] = {
        {"differentiation", "0.1x^2+0.2x^2-0.3x^2+x^3", "3x^2", "f(x) = x^3"},
        {"integration", "integrate 0.1x^2+0.2x^2-0.3x^2+x dx", "0.5x^2 + C", "f(x) = x"},
        {"definite_integral", "integrate 0.1x^2+0.2x^2-0.3x^2+x from 0 to 1", "∫ = 0.5", "f(x) = x"},
        {"definite_integral", "integrate 1.1x^3+2.2x^3-3.3x^3+x from 0 to 1000", "∫ = 500000", "f(x) = x"},
        {"tangent_line", "0.1x^2+0.2x^2-0.3x^2+x;at=1", "y = 1x + 0", "f(x) = x"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = calc(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.steps.at(0).expression, row.first_step) << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input;
    }
}

TEST(CalculusIntegration, RandomPolynomialsAgainstQuadrature) {
    // Degrees run from 0 to 7, with coefficients in halves written as "c*x^i". The limits are
    // thirds from -3 to 3.
    std::mt19937_64 rng(5150);
    std::uniform_int_distribution<int> digit(-9, 9);
    std::uniform_int_distribution<int> degree(0, 7);
    for (int trial = 0; trial < 120; ++trial) {
        std::vector<double> c(static_cast<std::size_t>(degree(rng)) + 1);
        std::string text;
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = digit(rng) / 2.0;
            text += (i ? " + " : "") + poly::format(c[i]) + "*x^" + std::to_string(i);
        }
        const double lower = digit(rng) / 3.0;
        const double upper = digit(rng) / 3.0;

        const SolutionBundle indefinite = calc("integration", "integrate " + text + " dx");
        ASSERT_EQ(indefinite.status, "success") << text;
        EXPECT_EQ(indefinite.verification.status, VerificationStatus::verified_numerical);
        const std::string& a = indefinite.answer;
        ASSERT_EQ(a.substr(a.size() - 4), " + C");
        const poly::Polynomial F = read_back(a.substr(0, a.size() - 4));
        for (std::size_t i = 0; i < c.size(); ++i) {
            // Differentiating F term by term should give back c: (i+1)·F_{i+1} = c_i. A
            // coefficient past F's length counts as 0.
            const double Fi = i + 1 < F.coefficients.size() ? F.coefficients[i + 1] : 0.0;
            EXPECT_NEAR(Fi * static_cast<double>(i + 1), c[i], 1e-10 * (1 + std::fabs(c[i]))) << text;
        }

        const std::string input = "integrate " + text + " from " + poly::format(lower) + " to " + poly::format(upper);
        const SolutionBundle definite = calc("definite_integral", input);
        ASSERT_EQ(definite.status, "success") << input;
        const double shown = std::stod(definite.answer.substr(definite.answer.find("= ") + 2));
        const long double lo = std::stold(poly::format(lower));
        const long double hi = std::stold(poly::format(upper));
        // Composite Simpson needs an even panel count. Its weights are 1, 4, 2, …, 4, 1 times
        // step/3, and its error shrinks as step^4 with step at most 0.003 here. Reversed limits
        // make step negative, which keeps the sign of the integral; equal limits give 0.
        const int panels = 2000;
        const long double step = (hi - lo) / panels;
        long double simpson = value_at(c, lo) + value_at(c, hi);
        for (int k = 1; k < panels; ++k) simpson += (k % 2 ? 4 : 2) * value_at(c, lo + k * step);
        simpson *= step / 3;
        EXPECT_NEAR(shown, static_cast<double>(simpson), 1e-8 * (1 + std::fabs(shown))) << input;
        // An assumption is expected exactly when the limits are reversed; equal limits add none.
        EXPECT_EQ(definite.assumptions.empty(), !(lower > upper)) << input;
    }
}

TEST(CalculusLimits, RemovableDifferenceOfSquares) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // The rows show that "limit" and "as" are optional, and that blanks and leading zeros are
    // ignored. 46340^2 = 2147395600 still fits the 0–2147483647 constant range, while 46341^2 =
    // 2147488281 would not. The answer is 2a = 92680.
    const Row rows[] = {
        {"(x^2-9)/(x-3) as x -> 3", "6"},
        {"limit (x^2-25)/(x-5) as x -> 5", "10"},
        {"limit(x^2 - 1)/( x - 1 ) x->1", "2"},
        {"  limit  ( x^2-0 ) / ( x-0 )  as  x  ->  0  ", "0"},
        {"(x^2-09)/(x-003) as x -> 3", "6"},
        {"limit (x^2-2147395600)/(x-46340) as x -> 46340", "92680"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = calc("limits", row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
    }
    // The topic word is lower-cased here, and the bundle reports it lower-cased. The whole
    // solution is one step whose expression is 2 × a.
    const SolutionBundle b = calc("LIMITS", "(x^2-9)/(x-3) as x -> 3");
    EXPECT_EQ(b.topic, "limits");
    ASSERT_EQ(b.steps.size(), 1u);
    EXPECT_EQ(b.steps[0].rule_id, "CALC_FACTOR_LIMIT");
    EXPECT_EQ(b.steps[0].explanation, "Factor the difference of squares, cancel away from the excluded point, then substitute.");
    EXPECT_EQ(b.steps[0].expression, "2 × 3");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
    EXPECT_EQ(b.verification.method, "algebraic cancellation then substitution");
    EXPECT_EQ(b.verification.evidence, "removable discontinuity handled");
    EXPECT_TRUE(b.visual.json().empty());
}

// Only the whole supported form is answered: text before or after the quotient makes it a
// different function, whose limit is not 2a.
TEST(CalculusLimits, WholeInputMustBeTheSupportedForm) {
    struct Row {
        const char* input;
        const char* message;
    };
    // Extra text or a different numerator coefficient gives not_implemented. The right shape with
    // mismatched numbers gives the removable message. A point beyond the integer range gives its
    // own message.
    const Row rows[] = {
        {"(2x^2-9)/(x-3) as x -> 3", not_implemented},
        {"(x^2-9)/(x-3) + 100 as x -> 3", not_implemented},
        {"5 + (x^2-9)/(x-3) as x -> 3", not_implemented},
        {"(x^2-9)/(x-3) as x -> 3 + 1", not_implemented},
        {"(x^2-9)/(x-3) as x -> 3 then double it", not_implemented},
        {"x^2-9)/(x-3) as x -> 3", not_implemented},
        {"x^2 as x -> 3", not_implemented},
        {"(x^2-4)/(x-2) as x -> 3", removable},
        {"(x^2-9)/(x-2) as x -> 3", removable},
        {"(x^2-8)/(x-3) as x -> 3", removable},
        {"(x^2-9)/(x-3) as x -> 99999999999", "Removable-limit constants must be integers from 0 to 2147483647"},
    };
    for (const Row& row : rows) expect_error(calc("limits", row.input), row.message, row.input);
}

TEST(CalculusCurveAnalysis, MonomialClassification) {
    struct Row {
        const char* input;
        const char* answer;
        const char* first_explanation;
    };
    // The derivative coefficient is a·n with exponent n−1, so 3x^4 gives 12x^3, and x^2 keeps the
    // written "2x^1". Even n with a > 0 is a minimum, even n with a < 0 a maximum, and odd n an
    // inflection. The digits "007" read as 7.
    const Row rows[] = {
        {"3x^4", "critical point: (0, 0); local/global minimum", "Solve f'(x) = 12x^3 = 0."},
        {"-2*x^3", "critical point: (0, 0); stationary inflection", "Solve f'(x) = -6x^2 = 0."},
        {"x^2", "critical point: (0, 0); local/global minimum", "Solve f'(x) = 2x^1 = 0."},
        {"-2x^4", "critical point: (0, 0); local/global maximum", "Solve f'(x) = -8x^3 = 0."},
        {"+0.5 * x^32", "critical point: (0, 0); local/global minimum", "Solve f'(x) = 16x^31 = 0."},
        {"2x^007", "critical point: (0, 0); stationary inflection", "Solve f'(x) = 14x^6 = 0."},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = calc("CURVE_ANALYSIS", row.input);
        EXPECT_EQ(b.topic, "curve_analysis");
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_EQ(b.steps.size(), 2u);
        EXPECT_EQ(b.steps[0].rule_id, "CALC_FIRST_DERIVATIVE");
        EXPECT_EQ(b.steps[0].explanation, row.first_explanation) << row.input;
        EXPECT_EQ(b.steps[0].expression, "x = 0");
        EXPECT_EQ(b.steps[1].rule_id, "CALC_SECOND_DERIVATIVE");
        EXPECT_EQ(b.steps[1].explanation, "Classify from the monomial parity and leading-coefficient sign.");
        EXPECT_EQ(b.steps[1].expression, b.answer);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
        EXPECT_EQ(b.verification.method, "first/second derivative sign analysis");
        EXPECT_EQ(b.verification.evidence, "only stationary point is x=0");
    }
    // These are rejected for their coefficient or degree: degree 1, 0 or above 32, a zero
    // coefficient, or a sign with degree 1.
    for (const char* input : {"5x", "0x^2", "x^33", "x^1", "x^0", "2x^99999999999", "0.0*x^4", "-x", "-x^1", "+x^33"}) {
        expect_error(calc("curve_analysis", input), monomial, input);
    }
    // These fall outside the monomial syntax altogether: doubled signs, a blank between a sign and
    // a digit, sums, fractional exponents, another variable, and blanks inside the term.
    for (const char* input : {"--x^2", "-+x^2", "- 2x^2", "x^2 + 1", "3x^2.5", "y^2", "2 x ^ 2"}) {
        expect_error(calc("curve_analysis", input), not_implemented, input);
    }
}

// A sign written alone is a coefficient of ±1, as "-1x^2" and "1x^3" are. Independent check:
// the kind of the stationary point at 0 follows from the signs of a·xⁿ just left and right of it.
TEST(CalculusCurveAnalysis, SignAloneIsAUnitCoefficient) {
    struct Row {
        const char* input;
        const char* spelled;
        double a;
        int n;
    };
    const Row rows[] = {
        {"-x^2", "-1x^2", -1, 2},
        {"- x^3", "-1x^3", -1, 3},
        {"+x^4", "1x^4", 1, 4},
        {" -x^32 ", "-1x^32", -1, 32},
        {"-x^5", "-1*x^5", -1, 5},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = calc("curve_analysis", row.input);
        ASSERT_EQ(b.status, "success") << row.input << ": " << b.answer;
        const SolutionBundle spelled = calc("curve_analysis", row.spelled);
        EXPECT_EQ(b.answer, spelled.answer) << row.input;
        EXPECT_EQ(b.steps.front().explanation, spelled.steps.front().explanation) << row.input;
        // Sign test at ±0.1: for −x^3 the left value is 0.001 and the right is −0.001. The signs
        // differ, so the answer must be a stationary inflection.
        const double left = row.a * std::pow(-0.1, row.n);
        const double right = row.a * std::pow(0.1, row.n);
        const char* kind = left > 0 && right > 0   ? "local/global minimum"
                           : left < 0 && right < 0 ? "local/global maximum"
                                                   : "stationary inflection";
        EXPECT_EQ(b.answer, std::string("critical point: (0, 0); ") + kind) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
    }
}

TEST(CalculusDispatch, TopicWords) {
    // The polynomial topics are compared exactly; the others after lower-casing.
    expect_error(calc("Tangent", "x^2;at=1"), not_implemented, "Tangent");
    // Polynomial topic words must be written in lower case, and unknown topics are not recognised.
    // Surrounding blanks and tabs in the input are ignored.
    expect_error(calc("Differentiation", "x^2"), not_implemented, "Differentiation");
    expect_error(calc("series", "x^2"), not_implemented, "series");
    EXPECT_EQ(calc("Limits", "(x^2-9)/(x-3) as x -> 3").answer, "6");
    EXPECT_EQ(calc("differentiation", "  x^2\t").answer, "2x");
    // The same answer comes through Engine{}.solve with the domain written in upper case.
    EXPECT_EQ(Engine{}.solve({"CALCULUS", "differentiation", "x^2", "", "manual"}, SolveOptions{}).answer, "2x");
}

TEST(CalculusFailures, Messages) {
    const char* tangent = "Tangent input: polynomial;at=value";
    const char* starts = "Integral input starts with 'integrate '";
    const char* ends = "Indefinite integral input ends with ' dx'";
    const char* definite = "Definite input: integrate polynomial from lower to upper";
    const char* constants = "Bounds and evaluation points must be real constants";
    const char* length = "Polynomial input must be 1–512 bytes";
    struct Row {
        const char* topic;
        const char* input;
        const char* message;
    };
    // Empty polynomial text, as in "x^2;at=" or "integrate dx", fails on the length rule. "from"
    // must come before "to". 1e308 times 10^33/33 overflows at the upper bound.
    const Row rows[] = {
        {"tangent_line", "x^2", tangent},
        {"tangent_line", "x^2;at=x", constants},
        {"tangent", "x^2;at=", length},
        {"tangent_line", ";at=1", length},
        {"tangent_line", "x^2;at=(1", "Unclosed polynomial parenthesis"},
        {"integration", "integral x dx", starts},
        {"integration", "Integrate x dx", starts},
        {"integration", "integrate x", ends},
        {"integration", "integrate dx", length},
        {"integration", "integrate x^2 dx dx", "Unsupported polynomial syntax near: dx"},
        {"definite_integral", "integrate x^2 dx", definite},
        {"definite_integral", "integrate x to 1 from 0", definite},
        {"definite_integral", "integrate x from 0", definite},
        {"definite_integral", "integrate x^2 dx from 0 to 1", "Unsupported polynomial syntax near: dx"},
        {"definite_integral", "integrate x from 0 to x", constants},
        {"definite_integral", "integrate from 0 to 1", length},
        {"definite_integral", "integrate x from to 1", length},
        {"definite_integral", "integrate x^40 from 0 to 1", "Polynomial exponent must be an integer from 0 to 32"},
        {"definite_integral", "integrate 1e308x^32 from 0 to 10", "Polynomial calculation overflowed the finite real range"},
        {"differentiation", "2X", "Unsupported polynomial syntax near: X"},
        {"differentiation", "1/x", "Polynomial division requires a nonzero constant denominator"},
    };
    for (const Row& row : rows) expect_error(calc(row.topic, row.input), row.message, row.input);
    // 400 nines exceed the largest finite double, so the coefficient itself is rejected.
    expect_error(calc("curve_analysis", std::string(400, '9') + "x^2"), "Coefficient is outside the finite real range",
                 "overflowing coefficient");
}

TEST(CalculusScalar, ConstantExpressions) {
    // scalar evaluates constant expressions. "x-x+1" is accepted because x cancels; a bare "x"
    // throws, and the empty string throws the length message.
    EXPECT_EQ(scalar("1/2"), 0.5);
    EXPECT_EQ(scalar(" 2^3 "), 8.0);
    EXPECT_EQ(scalar("-(1+1)"), -2.0);
    EXPECT_EQ(scalar("x-x+1"), 1.0);
    EXPECT_THROW(scalar("x"), std::runtime_error);
    try {
        scalar("");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Polynomial input must be 1–512 bytes");
    }
}

// The two patterns that meet user text, at the domain's 512-byte limit with long runs of
// blanks and digits.
TEST(CalculusPatterns, HoldAtTheLargestInput) {
    // Spaces pad head and tail out to exactly 512 bytes, so head and tail together must not exceed
    // 512.
    auto padded = [](const std::string& head, const std::string& tail) {
        return head + std::string(512 - head.size() - tail.size(), ' ') + tail;
    };
    // 440 leading zeros still read as the same number, such as 9 or 4 in the rows below.
    const std::string zeros(440, '0');
    struct Row {
        const char* topic;
        std::string input;
        const char* answer;
    };
    const std::vector<Row> rows = {
        {"limits", padded("limit (x^2-9)/(x-3)", "as x -> 3"), "6"},
        {"limits", padded("limit (", "x^2-9)/(x-3) as x -> 3"), "6"},
        {"limits", "(x^2-" + zeros + "9)/(x-3) as x -> " + std::string(20, '0') + "3", "6"},
        {"curve_analysis", padded("3", "x^4"), "critical point: (0, 0); local/global minimum"},
        {"curve_analysis", padded("-", "x^4"), "critical point: (0, 0); local/global maximum"},
        {"curve_analysis", zeros + "3*x^" + std::string(60, '0') + "4", "critical point: (0, 0); local/global minimum"},
    };
    for (const Row& row : rows) {
        ASSERT_LE(row.input.size(), 512u);
        EXPECT_EQ(calc(row.topic, row.input).answer, row.answer) << row.topic << " " << row.input.size();
    }
    // At the limit, text after the quotient is still refused, and so is a run of 512 parentheses.
    // 513 bytes fails the module's own size check before any parsing.
    expect_error(calc("limits", padded("(x^2-9)/(x-3)", "+ 1 as x -> 3")), not_implemented, "padded suffix");
    expect_error(calc("limits", std::string(512, '(')), not_implemented, "parentheses");
    expect_error(calc("curve_analysis", std::string(511, '1') + "y"), not_implemented, "digits");
    expect_error(calc("limits", std::string(513, ' ') + "x"), "This expression module accepts at most 512 bytes", "513");
}

// ∫ (x − c)^n from c + α to c + β is (β^(n+1) − α^(n+1))/(n + 1) whatever the centre c (worked
// here in extended precision, exact up to its one division for these halves and quarters). The
// expanded integrand's antiderivative terms at the limits grow as c^(n+1) and cancel into it; for
// centres from 10 to 1e9 the answer shows digits within what they promise of the exact value, or
// refuses where the typed numbers leave none (the expansion of (x − 1e9)^12 passes 113 bits), and
// never shows 0 for these non-zero integrals.
TEST(CalculusIntegration, CentredPolynomialsFrom10To1e9AgainstTheirExactValues) {
    const char* refusal =
        "No digit of the integral is reliable: its antiderivative's values at the limits cancel below the rounding of a "
        "113-bit computation";
    const struct {
        int n;
        long double alpha, beta;
    } shapes[] = {{3, 0.5L, 1}, {12, -0.5L, 0.5L}, {20, 0, 0.5L}, {5, -1, 0.25L}, {2, -1, 1}};
    for (const long long c : {10LL, 100LL, 10000LL, 1000000LL, 50000000LL, 100000000LL, 1000000000LL}) {
        for (const auto& shape : shapes) {
            char from[40], to[40];
            // Two decimals print the halves and quarters exactly, for example c + 0.25 ends in
            // ".25".
            std::snprintf(from, sizeof from, "%.2Lf", static_cast<long double>(c) + shape.alpha);
            std::snprintf(to, sizeof to, "%.2Lf", static_cast<long double>(c) + shape.beta);
            const std::string input = "integrate (x-" + std::to_string(c) + ")^" + std::to_string(shape.n) + " from " + from +
                                      " to " + to;
            const long double exact =
                (std::pow(shape.beta, shape.n + 1.0L) - std::pow(shape.alpha, shape.n + 1.0L)) / (shape.n + 1);
            const SolutionBundle b = calc("definite_integral", input);
            // A failure is accepted only if it is the refusal. Otherwise the answer must succeed
            // and must not be 0.
            if (b.status == "error") {
                EXPECT_EQ(b.answer, refusal) << input;
                continue;
            }
            ASSERT_EQ(b.status, "success") << input;
            ASSERT_NE(b.answer, "∫ = 0") << input;
            const long double shown = std::strtold(b.answer.c_str() + std::string("∫ = ").size(), nullptr);
            int digits = 12;
            if (!b.warnings.empty()) {
                const std::string& w = b.warnings.front();
                // The digit count is read from the warning after "only the ", which is 9
                // characters long.
                digits = std::atoi(w.c_str() + w.find("only the ") + 9);
            }
            // The shown value must fall within 6·10^-digits of the exact value, relative to it.
            EXPECT_LE(std::fabs(shown - exact), 6 * std::pow(10.0L, -digits) * std::fabs(exact)) << input << ": " << b.answer;
        }
    }
    // The integrals of the issue, in full: 1/53248, 1/44040192 and 15/64 at two centres.
    EXPECT_EQ(calc("definite_integral", "integrate (x-100)^12 from 99.5 to 100.5").answer, "∫ = 1.87800480769e-05");
    EXPECT_EQ(calc("definite_integral", "integrate (x-10)^20 from 10 to 10.5").answer, "∫ = 2.2706531343e-08");
    EXPECT_EQ(calc("definite_integral", "integrate (x-100000000)^3 from 100000000.5 to 100000001").answer, "∫ = 0.234375");
    EXPECT_EQ(calc("definite_integral", "integrate (x-50000000)^3 from 50000000.5 to 50000001").answer, "∫ = 0.234375");
    EXPECT_EQ(calc("definite_integral", "integrate (x-1000000000)^12 from 999999999.5 to 1000000000.5").answer, refusal);
}

// Integrals exactly 0 at an ordinary scale answer 0: exact arithmetic, or a zero below the 12th
// digit of the integrand's size over the interval, whose bound the record states.
TEST(CalculusIntegration, ZeroIntegralsAtOrdinaryScaleAnswerZero) {
    // Odd powers over intervals symmetric about their centre integrate to exactly 0, and must
    // answer 0 with no warning.
    for (const char* input : {"integrate x^3 from -2 to 2", "integrate (x-100)^3 from 99 to 101",
                              "integrate (x-10)^5 from 9 to 11", "integrate (x-0.1)^3 from -0.9 to 1.1",
                              "integrate (x-0.3)^3 from 0.3-1 to 0.3+1"}) {
        const SolutionBundle b = calc("definite_integral", input);
        EXPECT_EQ(b.answer, "∫ = 0") << input;
        EXPECT_TRUE(b.warnings.empty()) << input;
    }
    // 0.1 is not exact in binary, so the zero is reached within a bound, and the evidence states
    // that 0 lies within it.
    const SolutionBundle inexact = calc("definite_integral", "integrate (x-0.1)^3 from -0.9 to 1.1");
    EXPECT_NE(inexact.verification.evidence.find("; 0 lies within "), std::string::npos) << inexact.verification.evidence;
}

}  // namespace
}  // namespace vantrel
