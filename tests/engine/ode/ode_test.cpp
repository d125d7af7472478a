/*
 * Drives the differential-equation solver through the engine's public solve call and checks the
 * SolutionBundle it returns: status, topic, answer text, steps, verification record, warnings and
 * trajectory chart. The closed-form tests cover separable, first-order linear, exact, Bernoulli,
 * homogeneous, second-order constant-coefficient and initial-value inputs. The numerical tests
 * cover fixed-step Euler and RK4 runs of y' = a·y. Many tests do not trust the answer string
 * alone: they parse its numbers back out (numbers_in, closed_form, chart_points) and substitute
 * them into the equation, using central differences, Vieta's relations or amplification factors.
 * Each request builds a fresh Engine, so no test depends on another's order.
 */
#include "engine/ode/ode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

using test_support::numbers_in;

using test_support::expect_error;

// Builds the request fields in the order domain, topic, input, an empty field and "manual", and
// solves it with default options on a new Engine. The domain defaults to the canonical word; some
// tests pass aliases or other spellings to check normalisation and the byte limit.
SolutionBundle ode(const std::string& topic, const std::string& input,
                   const std::string& domain = "differential_equations") {
    return Engine{}.solve({domain, topic, input, "", "manual"}, SolveOptions{});
}


// The numerical-run trajectory's points, read back from its compact JSON text.
std::vector<std::pair<double, double>> chart_points(const std::string& visual) {
    // rfind(prefix, 0) == 0 is a starts-with test. When it fails, the expectation is recorded but
    // parsing still skips prefix.size() characters, so the point list that follows may be
    // meaningless.
    const std::string prefix = "{\"kind\":\"trajectory\",\"points\":[";
    EXPECT_EQ(visual.rfind(prefix, 0), 0u) << visual;
    std::vector<std::pair<double, double>> points;
    // Every number after the prefix is read in order and paired as (x, y). For example,
    // "[0,1],[0.1,1.1]]}" yields 0, 1, 0.1, 1.1, which becomes (0,1) and (0.1,1.1).
    const std::vector<double> values = numbers_in(visual.substr(prefix.size()));
    // The bound i + 1 < size drops a trailing unpaired value instead of reading past the end.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) points.emplace_back(values[i], values[i + 1]);
    return points;
}

// Runs one canonical example per closed-form family and checks the whole bundle: status,
// normalised domain and topic, exact answer, first step, verification method and evidence, plus
// the absence of any chart or warning.
TEST(OdeClosedForms, CatalogExamples) {
    struct Row {
        const char* topic;
        const char* input;
        const char* bundle_topic;
        const char* answer;
        const char* first_expression;
        const char* method;
        const char* evidence;
    };
    // The evidence strings are compared character for character. The second-order row therefore
    // pins the exact residual figure and tolerance the solver reports, so any change to how that
    // residual is computed or formatted changes this table.
    const Row rows[] = {
        {"separable", "dy/dx = 2*x*y", "separable", "y = C·exp(x^2)", "ln|y| = x² + C", "differentiate and substitute",
         "y' = ax·y"},
        {"first_order_linear", "dy/dx + 2*y = 4", "first_order_linear", "y = 2 + C·exp(-2x)", "(μy)' = 4μ",
         "differentiate and substitute", "y' + 2y = 4"},
        {"exact", "exact 1 3 2", "exact", "1x^2y + 3x + 2y^2 = C", "2a x", "mixed-partial and gradient check",
         "Fx = 2axy+b; Fy = ax²+2cy"},
        {"bernoulli", "bernoulli 2 4 2", "bernoulli", "y = (2 + C·exp(2x))^(-1)", "z' + -2z = -4",
         "Bernoulli substitution replay", "z=y^(1−n) reduces the equation to first-order linear"},
        {"homogeneous", "homogeneous 3", "homogeneous", "y = C·x^3", "ln|y| = 3ln|x| + C", "differentiate and substitute",
         "y' = k·y/x where x ≠ 0"},
        {"second_order_constant_coefficient", "y'' + 3*y' + 2*y = 0", "second_order_constant_coefficient",
         "y = C1·exp(-x) + C2·exp(-2x)", "y = C1·exp(-x) + C2·exp(-2x)", "characteristic-polynomial substitution",
         "basis substituted into y'' + a·y' + b·y; largest relative residual = 3.31521618211e-20; tolerance = 1e-10"},
        {"initial_value", "2 3 1", "initial_value", "y(1) = 22.1671682968", "C = 3", "initial condition plus substitution",
         "y(0)=y0 and y'=a·y"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = ode(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.domain, "differential_equations") << row.input;
        EXPECT_EQ(b.topic, row.bundle_topic) << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_FALSE(b.steps.empty()) << row.input;
        EXPECT_EQ(b.steps.front().expression, row.first_expression) << row.input;
        // The last step always restates the answer, whatever the family.
        EXPECT_EQ(b.steps.back().expression, b.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        EXPECT_EQ(b.verification.method, row.method) << row.input;
        EXPECT_EQ(b.verification.evidence, row.evidence) << row.input;
        // Closed-form answers carry no trajectory, so the visual serialises to an empty string.
        EXPECT_TRUE(b.visual.json().empty()) << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input;
    }
}

// Compares every step's rule id, explanation and expression. Rows whose topic is "x", "anything"
// or "ivp" still receive the steps of the family their input matches, so for these inputs the
// input text, not the topic word, selects the family.
TEST(OdeClosedForms, StepsOfEachFamily) {
    struct Row {
        const char* topic;
        const char* input;
        // Steps are brace-initialised as rule id, explanation and expression, the same order read
        // back when StepRow entries are built below.
        std::vector<Step> steps;
    };
    const std::vector<Row> rows = {
        {"separable",
         "dy/dx = 2*x*y",
         {{"ODE_SEPARATE", "Separate y⁻¹dy = ax dx.", "ln|y| = x² + C"},
          {"ODE_EXPONENTIATE", "Exponentiate and absorb sign into C.", "y = C·exp(x^2)"}}},
        {"x",
         "dy/dx + 2*y = 4*x",
         {{"ODE_INTEGRATING_FACTOR", "Use integrating factor μ(x)=exp(2x).", "(μy)' = 4xμ"},
          {"ODE_SOLVE_LINEAR", "Integrate and divide by μ.", "y = 2x - 1 + C·exp(-2x)"}}},
        {"exact",
         "exact 1 3 2",
         {{"ODE_EXACT_CHECK", "Check ∂M/∂y = ∂N/∂x = 2ax.", "2a x"},
          {"ODE_EXACT_POTENTIAL", "Integrate M with respect to x and recover the y-only term from N.",
           "1x^2y + 3x + 2y^2 = C"}}},
        {"bernoulli",
         "bernoulli 2 4 2",
         {{"ODE_BERNOULLI_SUBSTITUTION", "Set z = y^(1−n) to obtain a linear equation.", "z' + -2z = -4"},
          {"ODE_BERNOULLI_SOLVE", "Solve for z and raise to 1/(1−n).", "y = (2 + C·exp(2x))^(-1)"}}},
        {"homogeneous",
         "homogeneous 3",
         {{"ODE_HOMOGENEOUS_SUBSTITUTION", "The RHS k·y/x is homogeneous; separate dy/y = k dx/x.",
           "ln|y| = 3ln|x| + C"},
          {"ODE_HOMOGENEOUS_SOLVE", "Exponentiate and absorb constants.", "y = C·x^3"}}},
        {"anything",
         "y'' + 3*y' + 2*y = 0",
         {{"ODE_CHARACTERISTIC", "Solve r² + 3r + 2 = 0.", "y = C1·exp(-x) + C2·exp(-2x)"}}},
        {"ivp",
         "2 3 1",
         {{"ODE_IVP_SEPARATE", "For y'=a·y, y=C·exp(ax).", "C = 3"},
          {"ODE_IVP_APPLY_INITIAL", "Apply y(0)=y0 and evaluate at x.", "y(1) = 22.1671682968"}}},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = ode(row.topic, row.input);
        // The sizes are asserted first so that expect_steps compares lists of equal length.
        ASSERT_EQ(b.steps.size(), row.steps.size()) << row.input;
        std::vector<test_support::StepRow> expected;
        // StepRow holds raw c_str pointers into row.steps. They stay valid because the row
        // outlives the comparison in this loop body.
        for (const Step& s : row.steps) expected.push_back({s.rule_id.c_str(), s.explanation.c_str(), s.expression.c_str()});
        test_support::expect_steps(b.steps, expected, row.input);
    }
    // Only the homogeneous family records an assumption, x ≠ 0, because its right-hand side
    // divides by x.
    EXPECT_EQ(ode("homogeneous", "homogeneous 3").assumptions, std::vector<std::string>{"x ≠ 0"});
    EXPECT_TRUE(ode("separable", "dy/dx = 2*x*y").assumptions.empty());
}

// Covers signs, zero coefficients, upper-case letters, implicit multiplication ("3xy") and topic
// rerouting. A linear input under the "separable" topic is reported as first_order_linear, and
// "IVP" is reported as "ivp" while "initial_value" keeps its own name.
TEST(OdeClosedForms, AnswersAcrossFamilies) {
    struct Row {
        const char* topic;
        const char* input;
        const char* bundle_topic;
        const char* answer;
    };
    // Worked Bernoulli row "bernoulli 2 4 -32": z = y^(1−n) with 1−n = 33 gives z' + 66z = 132, so
    // z = 2 + C·exp(-66x) and y = z^(1/33) = z^0.030303030303. The separable row with 3xy gives
    // the exponent 3/2 = 1.5. The linear row with 4*x gives the particular solution 2x − 1, since
    // 2 + 2(2x − 1) = 4x.
    const Row rows[] = {
        {"separable", "dy/dx = -2*x*y", "separable", "y = C·exp(-x^2)"},
        {"separable", "dy/dx = 3xy", "separable", "y = C·exp(1.5x^2)"},
        {"separable", "DY/DX = 2*X*Y", "separable", "y = C·exp(x^2)"},
        {"separable", "dy/dx = 0*x*y", "separable", "y = C·exp(0x^2)"},
        {"separable", "dy/dx + 2*y = 4", "first_order_linear", "y = 2 + C·exp(-2x)"},
        {"first_order_linear", "dy/dx + 2*y = 4*x", "first_order_linear", "y = 2x - 1 + C·exp(-2x)"},
        {"first_order_linear", "dy/dx + 2*y = -4*x", "first_order_linear", "y = -2x + 1 + C·exp(-2x)"},
        {"first_order_linear", "dy/dx + -0.5y = 1", "first_order_linear", "y = -2 + C·exp(0.5x)"},
        {"second_order_constant_coefficient", "y'' + 2*y' + 1*y = 0", "second_order_constant_coefficient",
         "y = (C1 + C2x)·exp(-x)"},
        {"second_order_constant_coefficient", "y'' + 0*y' + 1*y = 0", "second_order_constant_coefficient",
         "y = exp(0x)·(C1 cos(1x) + C2 sin(1x))"},
        {"second_order_constant_coefficient", "y'' + 2*y' + 0*y = 0", "second_order_constant_coefficient",
         "y = C1·exp(0x) + C2·exp(-2x)"},
        {"second_order_constant_coefficient", "y'' + -3*y' + 2*y = 0", "second_order_constant_coefficient",
         "y = C1·exp(2x) + C2·exp(x)"},
        {"second_order_constant_coefficient", "y'' + 2y' + 5y = 0", "second_order_constant_coefficient",
         "y = exp(-x)·(C1 cos(2x) + C2 sin(2x))"},
        {"IVP", "2 3 1", "ivp", "y(1) = 22.1671682968"},
        {"initial_value", "0 5 7 trailing words are ignored", "initial_value", "y(7) = 5"},
        {"exact", "exact 1 -3 2", "exact", "1x^2y + -3x + 2y^2 = C"},
        {"Bernoulli", "bernoulli 2 4 -32", "bernoulli", "y = (2 + C·exp(-66x))^(0.030303030303)"},
        {"bernoulli", "bernoulli 2 4 +2", "bernoulli", "y = (2 + C·exp(2x))^(-1)"},
        {"bernoulli", "bernoulli 1 0 0", "bernoulli", "y = (0 + C·exp(-1x))^(1)"},
        {"homogeneous", "homogeneous -0.5", "homogeneous", "y = C·x^-0.5"},
    };
    // Only status, topic, answer and exact verification are checked here; steps and evidence are
    // covered by the catalog tests.
    for (const Row& row : rows) {
        const SolutionBundle b = ode(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.topic, row.bundle_topic) << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
    }
}

// Each spelling of the domain, in any case and with a space or an underscore, reaches the same
// solver, and the bundle always reports the canonical "differential_equations".
TEST(OdeClosedForms, DomainWordsReachTheSameSolver) {
    for (const char* domain : {"differential_equations", "differential equations", "ode", "ODE", "Differential_Equations"}) {
        const SolutionBundle b = ode("separable", "dy/dx = 2*x*y", domain);
        EXPECT_EQ(b.status, "success") << domain;
        EXPECT_EQ(b.domain, "differential_equations") << domain;
        EXPECT_EQ(b.answer, "y = C·exp(x^2)") << domain;
    }
}

// The equation "dy/dx = 2*x*y" is 13 bytes, so padding it with 499 blanks makes exactly 512 bytes.
// The solver ignores those blanks, and one more byte triggers the limit message.
TEST(OdeClosedForms, ExpressionByteLimit) {
    const std::string at_limit = "dy/dx = 2*x*y" + std::string(512 - 13, ' ');
    const std::string above = at_limit + " ";
    ASSERT_EQ(at_limit.size(), 512u);
    EXPECT_EQ(ode("separable", at_limit).answer, "y = C·exp(x^2)");
    EXPECT_EQ(ode("separable", at_limit, "ode").answer, "y = C·exp(x^2)");
    // The limit applies under both the canonical domain word and the "ode" alias; the third
    // argument of expect_error labels each case.
    expect_error(ode("separable", above), "This expression module accepts at most 512 bytes", "differential_equations");
    expect_error(ode("separable", above, "ode"), "This expression module accepts at most 512 bytes", "ode");
    // The spelled-out domain word has no expression limit and reaches the solver itself.
    EXPECT_EQ(ode("separable", above, "differential equations").answer, "y = C·exp(x^2)");
}

// Every equation pattern is matched against the largest input the domain accepts, with long
// runs of blanks and of digits where the patterns repeat.
TEST(OdeClosedForms, PatternsHoldAtTheLargestInput) {
    // Builds a 512-byte input: the head, then blanks filling the gap, then the tail. This places
    // the longest possible blank run at the point where the patterns allow whitespace.
    auto padded = [](const std::string& head, const std::string& tail) {
        return head + std::string(512 - head.size() - tail.size(), ' ') + tail;
    };
    // The 480 zeros go ahead of a coefficient. "dy/dx = " + 480 zeros + "2*x*y" is 8 + 480 + 5 =
    // 493 bytes, so it stays under the limit while stressing the digit runs.
    const std::string digits(480, '0');
    struct Row {
        std::string input;
        const char* answer;
    };
    // All rows are sent under the second-order topic, yet first-order and separable answers come
    // back, so the topic does not restrict the pattern. Worked affine row "dy/dx - y = -x": a =
    // −1, b = −1, and y = Px + Q requires aP = b and P + aQ = 0, so P = 1 and Q = 1.
    const std::vector<Row> rows = {
        {padded("dy/dx =", "2*x*y"), "y = C·exp(x^2)"},
        {padded("dy/dx + 2*y = 4 ", "*x"), "y = 2x - 1 + C·exp(-2x)"},
        {padded("dy/dx + 2*y", "= 4"), "y = 2 + C·exp(-2x)"},
        {padded("y'' + 3*y' +", "2*y = 0"), "y = C1·exp(-x) + C2·exp(-2x)"},
        {"dy/dx = " + digits + "2*x*y", "y = C·exp(x^2)"},
        {"dy/dx + 2*y = " + digits + "4", "y = 2 + C·exp(-2x)"},
        {"y'' + 3*y' + " + digits + "2*y = 0", "y = C1·exp(-x) + C2·exp(-2x)"},
        // 2e-481 lies below the smallest double and reads as 0.
        {"dy/dx = 0." + digits + "2*x*y", "y = C·exp(0x^2)"},
        {padded("y'' -", "y = 0"), "y = C1·exp(x) + C2·exp(-x)"},
        {padded("y''", "+ 9*y = 0"), "y = exp(0x)·(C1 cos(3x) + C2 sin(3x))"},
        {padded("y'' - 3*y'", "= 0"), "y = C1·exp(3x) + C2·exp(0x)"},
        {padded("dy/dx -", "2*y = 4"), "y = -2 + C·exp(2x)"},
        {padded("dy/dx - y = ", "-x"), "y = 1x + 1 + C·exp(1x)"},
        {padded("dy/dx = -", "x*y"), "y = C·exp(-0.5x^2)"},
        {"y'' - " + digits + "3*y' = 0", "y = C1·exp(3x) + C2·exp(0x)"},
    };
    for (const Row& row : rows) {
        // This guard keeps every row under the byte limit, so a failure reflects the pattern match
        // and not the size check.
        ASSERT_LE(row.input.size(), 512u);
        EXPECT_EQ(ode("second_order_constant_coefficient", row.input).answer, row.answer) << row.input.size();
    }
    // Near-misses of the same length fall through every pattern.
    expect_error(ode("separable", padded("dy/dx =", "2*x*z")),
                 "Unsupported ODE form. Supported: dy/dx=a*x*y; dy/dx+a*y=b; y''+a*y'+b*y=0.", "padded miss");
    // A 512-byte run of nines matches no pattern and gets the unsupported-form message, not the
    // coefficient-range message tested at the end.
    expect_error(ode("separable", std::string(512, '9')),
                 "Unsupported ODE form. Supported: dy/dx=a*x*y; dy/dx+a*y=b; y''+a*y'+b*y=0.", "digits");
    // Repeats " +" after "y''" while it still fits: 3 + 2k ≤ 512 gives k = 254, so the string is
    // 511 bytes of operators with no operands.
    std::string signs = "y''";
    while (signs.size() + 2 <= 512) signs += " +";
    // signs.substr(7) drops "y'' + +" and keeps 504 bytes starting at " +", so "dy/dx = " plus
    // that text is exactly 512 bytes. Each of the four inputs has the full length but fails to
    // match.
    for (const std::string& input : {padded("y'' -", "y = 1"), padded("dy/dx -", "y"), signs, "dy/dx = " + signs.substr(7)}) {
        expect_error(ode("separable", input), "Unsupported ODE form. Supported: dy/dx=a*x*y; dy/dx+a*y=b; y''+a*y'+b*y=0.",
                     "near miss");
    }
    // Four hundred nines exceed the largest finite double, so this input matches the separable
    // pattern and is then rejected as out of range. The input is 8 + 400 + 4 = 412 bytes.
    expect_error(ode("separable", "dy/dx = " + std::string(400, '9') + "*x*y"), "Coefficient is outside the finite real range",
                 "overflowing coefficient");
}

TEST(OdeClosedForms, FailureMessages) {
    // The messages are compared exactly. Each one names the check that rejected the input, so the
    // table records which parser or guard each malformed input reaches.
    const char* unsupported = "Unsupported ODE form. Supported: dy/dx=a*x*y; dy/dx+a*y=b; y''+a*y'+b*y=0.";
    const char* ivp = "IVP input: a y0 x for y'=a*y, y(0)=y0";
    const char* exact = "Exact ODE input: exact a b c for (2axy+b)dx + (a x^2+2cy)dy=0";
    const char* bernoulli = "Bernoulli input: bernoulli p q n for y'+p*y=q*y^n (p≠0, n≠1)";
    const char* homogeneous = "Homogeneous input: homogeneous k for y'=k*y/x";
    const char* linear = "This is not a first-order linear equation with non-zero y coefficient";
    const char* not_finite = "Result is not finite; check the domain or reduce the input magnitude";
    struct Row {
        const char* topic;
        const char* input;
        const char* message;
    };
    // Several pairs separate neighbouring rules. "0*y" before y reaches the zero-coefficient
    // message, while "y*0" fails the pattern. 2e3 and 1e200 fail the equation patterns, and a
    // plain literal of similar size reaches the not-finite message instead. A coefficient of 1e-13
    // counts as zero for both linear a and Bernoulli p. Exponents 33 and −33 are rejected, while
    // −32 is accepted in an earlier test. For "1000 1 1", exp(1000) overflows.
    const Row rows[] = {
        {"second_order_constant_coefficient", "y'' - 3y' + 2y = 1", unsupported},
        {"separable", "y' = y", unsupported},
        {"separable", "dy/dx = y*x", unsupported},
        // A sign or a star alone is no coefficient; terms keep their order; a first-order
        // linear equation writes its y term.
        {"first_order_linear", "dy/dx + *y = 4", unsupported},
        {"first_order_linear", "dy/dx +- y = 4", unsupported},
        {"first_order_linear", "dy/dx = 4", unsupported},
        {"separable", "dy/dx = *x*y", unsupported},
        {"second_order_constant_coefficient", "y'' + *y = 0", unsupported},
        {"second_order_constant_coefficient", "y'' + y + y' = 0", unsupported},
        {"second_order_constant_coefficient", "y'' + - 4*y = 0", unsupported},
        {"first_order_linear", "dy/dx - 0*y = 4", linear},
        {"first_order_linear", "dy/dx - y*0 = 4", unsupported},
        {"separable", "dy/dx = 2e3*x*y", unsupported},
        {"first_order_linear", "dy/dx + 0*y = 4", linear},
        {"first_order_linear", "dy/dx + 0.0000000000001*y = 4*x", linear},
        {"ivp", "2 3", ivp},
        {"initial_value", "a 3 1", ivp},
        {"ivp", "2e999 3 1", ivp},
        {"ivp", "1000 1 1", not_finite},
        {"exact", "1 3 2", exact},
        {"exact", "exactly 1 3 2", exact},
        {"exact", "exact 1 3", exact},
        {"bernoulli", "bernoulli 2 4 1", bernoulli},
        {"bernoulli", "bernoulli 2 4 33", bernoulli},
        {"bernoulli", "bernoulli 2 4 -33", bernoulli},
        {"bernoulli", "bernoulli 0 4 2", bernoulli},
        {"bernoulli", "bernoulli 1e-13 4 2", bernoulli},
        {"bernoulli", "bernoulli 2 4", bernoulli},
        {"bernoulli", "2 4 2", bernoulli},
        {"homogeneous", "homogeneous", homogeneous},
        {"homogeneous", "homogenous 3", homogeneous},
        {"second_order_constant_coefficient", "y'' + 1e200*y' + 1*y = 0", unsupported},
        {"second_order_constant_coefficient",
         "y'' + 1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000*y' + 1*y = 0",
         not_finite},
    };
    // Each row is checked only for its message; expect_error's third argument labels failures with
    // the input.
    for (const Row& row : rows) expect_error(ode(row.topic, row.input), row.message, row.input);
}

// A field read as an integer must be a whole integer word: "2.5" is not cut to 2, and nothing
// may follow it.
TEST(OdeClosedForms, BernoulliExponentMustBeAWholeInteger) {
    // Every rejected form gets the same usage message, whether the value is fractional, has a
    // suffix, uses exponent or hex notation, is a lone sign, is followed by a fifth word, or is
    // too large for the integer range.
    const char* message = "Bernoulli input: bernoulli p q n for y'+p*y=q*y^n (p≠0, n≠1)";
    for (const char* input : {"bernoulli 2 4 2.5", "bernoulli 2 4 2abc", "bernoulli 2 4 2e0", "bernoulli 2 4 2 junk",
                              "bernoulli 2 4 2 .5", "bernoulli 2 4 +", "bernoulli 2 4 99999999999", "bernoulli 2 4 0x2"}) {
        expect_error(ode("bernoulli", input), message, input);
    }
    // Surrounding blanks are ignored. With n = −2, 1−n = 3, so z' + 6z = 12, z = 2 + C·exp(-6x)
    // and y = z^(1/3), shown to 12 significant digits as 0.333333333333.
    EXPECT_EQ(ode("bernoulli", "  bernoulli 2 4 -2  ").answer, "y = (2 + C·exp(-6x))^(0.333333333333)");
}

// Independent check: the displayed closed forms, evaluated from their own text, satisfy the
// equation at sample points (derivatives by central differences in the test).
TEST(OdeClosedForms, FirstOrderAnswersSatisfyTheirEquations) {
    // A fixed seed makes the 200 trials repeatable. a takes steps of 1/8 in [−5, 5], and b takes
    // steps of 1/4 in [−10, 10].
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<int> coefficient(-40, 40);
    for (int trial = 0; trial < 200; ++trial) {
        const double a = coefficient(rng) / 8.0;
        const double b = coefficient(rng) / 4.0;
        // A zero y-coefficient is rejected with the linear-equation message, so those draws are
        // skipped rather than counted as failures.
        if (a == 0) continue;
        const bool affine = trial % 2 == 0;
        // The input uses pretty, the engine's own number formatter, so the coefficients the solver
        // parses are spelled as the engine would print them. Even trials ask for an x right-hand
        // side.
        const std::string input = "dy/dx + " + pretty(a) + "*y = " + pretty(b) + (affine ? "*x" : "");
        const SolutionBundle bundle = ode("first_order_linear", input);
        ASSERT_EQ(bundle.status, "success") << input;
        // The arbitrary constant C is taken as 1 in both shapes below, so y is the particular
        // solution plus one exponential.
        const std::vector<double> n = numbers_in(bundle.answer);
        // "y = Px ± Q + C·exp(Rx)" or "y = K + C·exp(Rx)"
        std::function<double(double)> y;
        if (affine) {
            ASSERT_EQ(n.size(), 3u) << bundle.answer;
            // The minus in " x - " is read as a separator and not as part of n[1], so the offset's
            // sign is restored from the text. In "y = 2x - 1 + C·exp(-2x)", q becomes −1.
            const double q = bundle.answer.find("x - ") != std::string::npos ? -n[1] : n[1];
            y = [=](double x) { return n[0] * x + q + std::exp(n[2] * x); };
        } else {
            ASSERT_EQ(n.size(), 2u) << bundle.answer;
            y = [=](double x) { return n[0] + std::exp(n[1] * x); };
        }
        // The central difference has O(h²) truncation error; h = 1e-5 keeps it far below the
        // tolerance. Worked example with a = 2, b = 4 and the x right-hand side: y' + 2y = (2 −
        // 2e^{-2x}) + (4x − 2 + 2e^{-2x}) = 4x.
        for (double x : {-0.3, 0.0, 0.4}) {
            const double h = 1e-5;
            const double slope = (y(x + h) - y(x - h)) / (2 * h);
            const double residual = slope + a * y(x) - (affine ? b * x : b);
            // The tolerance grows with |a·y| because that term's own rounding scales with it.
            EXPECT_NEAR(residual, 0.0, 1e-5 * (1 + std::fabs(a * y(x)))) << input << " at " << x;
        }
    }
}

TEST(OdeClosedForms, SeparableAnswersSatisfyTheirEquation) {
    // The chosen rates include the case a = 2, whose exponent coefficient 1 prints as nothing, and
    // a = −2, whose coefficient prints as a lone "-". Both are handled below.
    for (double a : {-7.5, -2.0, -0.4, 0.6, 2.0, 3.0, 9.25}) {
        const std::string input = "dy/dx = " + pretty(a) + "*x*y";
        const SolutionBundle b = ode("separable", input);
        ASSERT_EQ(b.status, "success") << input;
        // The coefficient of x^2 in the exponent, with "" meaning 1 and "-" meaning -1.
        const std::string inside = b.answer.substr(b.answer.find("exp(") + 4);
        // The text between "exp(" and "x^2" is the exponent's coefficient, expected to be a/2. For
        // a = −7.5 it reads "-3.75".
        const std::string shown = inside.substr(0, inside.find("x^2"));
        const double k = shown.empty() ? 1.0 : shown == "-" ? -1.0 : std::stod(shown);
        // The arbitrary constant is fixed to 1; the ODE is linear in y, so any other C scales both
        // sides equally.
        auto y = [k](double x) { return std::exp(k * x * x); };
        for (double x : {-0.5, 0.25, 0.7}) {
            const double h = 1e-6;
            const double slope = (y(x + h) - y(x - h)) / (2 * h);
            // dy/dx must equal a·x·y, with a tolerance relative to the size of that product.
            EXPECT_NEAR(slope, a * x * y(x), 1e-6 * (1 + std::fabs(a * x * y(x)))) << input;
        }
    }
}

// Independent check: the roots written in the answer solve r² + a·r + b = 0; complex roots are
// α ± iω with α from the exponential and ω from the cosine.
TEST(OdeClosedForms, CharacteristicRootsSolveTheCharacteristicPolynomial) {
    // Seed 7 and 300 trials draw a and b in quarter steps over [−15, 15]. Zero and equal
    // coefficients can occur, so any of the three answer shapes may come back.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> coefficient(-60, 60);
    for (int trial = 0; trial < 300; ++trial) {
        const double a = coefficient(rng) / 4.0;
        const double b = coefficient(rng) / 4.0;
        const std::string input = "y'' + " + pretty(a) + "*y' + " + pretty(b) + "*y = 0";
        const SolutionBundle bundle = ode("second_order_constant_coefficient", input);
        ASSERT_EQ(bundle.status, "success") << input;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_exact) << input;
        const std::string& text = bundle.answer;
        // Reads the rate right after "exp(" or "cos(": "x)" means 1, "-x)" means −1, and otherwise
        // stod stops at the 'x', so "-2x)" gives −2.
        auto exponent_after = [&](std::size_t at) {
            const std::string rest = text.substr(at);
            if (rest.rfind("x)", 0) == 0) return 1.0;
            if (rest.rfind("-x)", 0) == 0) return -1.0;
            return std::stod(rest);
        };
        // The tolerance scale grows with the larger coefficient, so large polynomials are not held
        // to an absolute error.
        const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
        if (text.rfind("y = C1·exp(", 0) == 0) {
            const std::size_t first = text.find("exp(") + 4;
            const std::size_t second = text.find("exp(", first) + 4;
            for (double r : {exponent_after(first), exponent_after(second)}) {
                // The r² factor widens the tolerance for large roots, whose square dominates the
                // polynomial's rounding.
                EXPECT_NEAR(r * r + a * r + b, 0.0, 1e-9 * scale * std::max(1.0, r * r)) << input << " r=" << r;
            }
        } else if (text.rfind("y = (C1 + C2x)·exp(", 0) == 0) {
            const double r = exponent_after(text.find("exp(") + 4);
            EXPECT_NEAR(r * r + a * r + b, 0.0, 1e-9 * scale) << input;
            // A repeated root also zeros the derivative 2r + a, which distinguishes it from two
            // nearby distinct roots.
            EXPECT_NEAR(2 * r + a, 0.0, 1e-12) << input;
        } else {
            ASSERT_EQ(text.rfind("y = exp(", 0), 0u) << text;
            // Offset 8 is just past "y = exp(", where the real part α begins.
            const double alpha = exponent_after(8);
            const double omega = std::stod(text.substr(text.find("cos(") + 4));
            // Substituting α + iω gives the real part α² − ω² + aα + b and the imaginary part ω(2α
            // + a). With ω > 0, both vanish exactly when these two expectations hold.
            EXPECT_NEAR(alpha * alpha - omega * omega + a * alpha + b, 0.0, 1e-9 * scale * (1 + omega * omega)) << input;
            EXPECT_NEAR(2 * alpha + a, 0.0, 1e-12) << input;
            EXPECT_GT(omega, 0.0) << input;
        }
    }
}

// A small root beside a large one keeps its digits: r² + 1e8·r + 1 has roots near -1e-8 and
// -1e8; subtracting nearly equal numbers would lose the small one entirely.
TEST(OdeClosedForms, SecondOrderRootsAreNumericallyStable) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // Vieta checks on the third row: the product is 3.00000000001e-06 × 999999.999997 ≈ 3 and the
    // sum is ≈ −1e6. The last row has a = 0 and b = −4, giving roots ±2.
    const Row rows[] = {
        {"y'' + 100000000*y' + 1*y = 0", "y = C1·exp(-1e-08x) + C2·exp(-100000000x)"},
        {"y'' + -100000000*y' + 1*y = 0", "y = C1·exp(100000000x) + C2·exp(1e-08x)"},
        {"y'' + 1000000*y' + 3*y = 0", "y = C1·exp(-3.00000000001e-06x) + C2·exp(-999999.999997x)"},
        {"y'' + 0*y' + -4*y = 0", "y = C1·exp(2x) + C2·exp(-2x)"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = ode("second_order_constant_coefficient", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
    }
}

using Function = std::function<double(double)>;

// A closed-form answer read back from its own text, with the arbitrary constants set to c1 and
// c2 (C is c1); empty when the text has none of the families' shapes.
Function closed_form(const std::string& answer, double c1, double c2) {
    // number matches an optionally negative decimal with an optional signed exponent, such as
    // "-1e-08". rate also allows the empty string and a lone "-", the forms used for rates 1 and
    // −1.
    const std::string number = R"((-?[0-9.]+(?:e[-+][0-9]+)?))";
    // An exponent's coefficient before x: "" is 1 and "-" is -1.
    const std::string rate = R"((-?(?:[0-9.]+(?:e[-+][0-9]+)?)?))";
    // Converts a captured rate: empty means 1, "-" means −1, and anything else is parsed. For
    // example, "0.5" gives 0.5.
    auto rate_of = [](const std::string& text) { return text.empty() ? 1.0 : text == "-" ? -1.0 : std::stod(text); };
    std::smatch m;
    // The shapes are tried in order and regex_match must cover the whole answer, so a text fitting
    // none falls through to the empty function.
    if (std::regex_match(answer, m, std::regex("y = C1·exp\\(" + rate + "x\\) \\+ C2·exp\\(" + rate + "x\\)"))) {
        const double r = rate_of(m[1]);
        const double s = rate_of(m[2]);
        return [=](double x) { return c1 * std::exp(r * x) + c2 * std::exp(s * x); };
    }
    if (std::regex_match(answer, m, std::regex("y = \\(C1 \\+ C2x\\)·exp\\(" + rate + "x\\)"))) {
        const double r = rate_of(m[1]);
        return [=](double x) { return (c1 + c2 * x) * std::exp(r * x); };
    }
    if (std::regex_match(answer, m,
                         std::regex("y = exp\\(" + rate + "x\\)·\\(C1 cos\\(" + number + "x\\) \\+ C2 sin\\(\\2x\\)\\)"))) {
        const double alpha = rate_of(m[1]);
        const double omega = std::stod(m[2]);
        return [=](double x) { return std::exp(alpha * x) * (c1 * std::cos(omega * x) + c2 * std::sin(omega * x)); };
    }
    // First-order answers have a single constant C, which takes c1. c2 is ignored, so the (0, 1)
    // choice tests the bare particular solution.
    if (std::regex_match(answer, m, std::regex("y = " + number + " \\+ C·exp\\(" + rate + "x\\)"))) {
        const double level = std::stod(m[1]);
        const double r = rate_of(m[2]);
        return [=](double x) { return level + c1 * std::exp(r * x); };
    }
    // Group 2 is the sign between the terms. For "y = -0.5x + 0.25 + C·exp(-2x)", slope is −0.5,
    // offset is 0.25 and r is −2.
    if (std::regex_match(answer, m, std::regex("y = " + number + "x ([+-]) " + number + " \\+ C·exp\\(" + rate + "x\\)"))) {
        const double slope = std::stod(m[1]);
        const double offset = m[2] == "-" ? -std::stod(m[3]) : std::stod(m[3]);
        const double r = rate_of(m[4]);
        return [=](double x) { return slope * x + offset + c1 * std::exp(r * x); };
    }
    // h here is the x² coefficient of the separable exponent, not a step size.
    if (std::regex_match(answer, m, std::regex("y = C·exp\\(" + rate + "x\\^2\\)"))) {
        const double h = rate_of(m[1]);
        return [=](double x) { return c1 * std::exp(h * x * x); };
    }
    // An empty std::function signals an unrecognised shape. The caller asserts non-empty before
    // calling it, since calling an empty one would throw.
    return {};
}

// Equations written with a coefficient left implicit (a term of 0 left out, ±1 written as a
// sign alone, a minus operator before a term) answer as the explicit form does. Independent
// check: the answer, read back from its text with several choices of constants, satisfies
// s2·y'' + s1·y' + q·y + m·x·y = f0 + f1·x at sample points, derivatives by central differences.
TEST(OdeClosedForms, ImplicitCoefficientsAnswerAsTheExplicitForm) {
    // s2, s1, q, m, f0 and f1 are the coefficients of the residual form in the comment above. A
    // separable equation dy/dx = a·x·y is written y' − a·x·y = 0, so its m is −a.
    struct Row {
        const char* topic;
        const char* input;
        const char* explicit_input;
        const char* family;
        const char* answer;
        double s2, s1, q, m, f0, f1;
    };
    const char* second = "second_order_constant_coefficient";
    const char* linear = "first_order_linear";
    const char* separable = "separable";
    // Worked linear row "dy/dx - 2*y = 4": s1 = 1, q = −2, f0 = 4, and y = −2 + C·exp(2x) gives y'
    // − 2y = 2C·e^{2x} + 4 − 2C·e^{2x} = 4.
    const Row rows[] = {
        {second, "y'' + 9*y = 0", "y'' + 0*y' + 9*y = 0", second, "y = exp(0x)·(C1 cos(3x) + C2 sin(3x))", 1, 0, 9, 0, 0, 0},
        {second, "y'' - y = 0", "y'' + 0*y' + -1*y = 0", second, "y = C1·exp(x) + C2·exp(-x)", 1, 0, -1, 0, 0, 0},
        {second, "y'' - 3*y' = 0", "y'' + -3*y' + 0*y = 0", second, "y = C1·exp(3x) + C2·exp(0x)", 1, -3, 0, 0, 0, 0},
        {second, "y'' + 2*y' + y = 0", "y'' + 2*y' + 1*y = 0", second, "y = (C1 + C2x)·exp(-x)", 1, 2, 1, 0, 0, 0},
        {second, "y'' - 3y' + 2y = 0", "y'' + -3*y' + 2*y = 0", second, "y = C1·exp(2x) + C2·exp(x)", 1, -3, 2, 0, 0, 0},
        {second, "y''+y'=0", "y'' + 1*y' + 0*y = 0", second, "y = C1·exp(0x) + C2·exp(-x)", 1, 1, 0, 0, 0, 0},
        {second, "y'' - y' - 2*y = 0", "y'' + -1*y' + -2*y = 0", second, "y = C1·exp(2x) + C2·exp(-x)", 1, -1, -2, 0, 0, 0},
        {second, "y'' - 2.5*y' + y = 0", "y'' + -2.5*y' + 1*y = 0", second, "y = C1·exp(2x) + C2·exp(0.5x)", 1, -2.5, 1, 0, 0, 0},
        {second, "y'' - -4*y' + 4*y = 0", "y'' + 4*y' + 4*y = 0", second, "y = (C1 + C2x)·exp(-2x)", 1, 4, 4, 0, 0, 0},
        {second, "y'' = 0", "y'' + 0*y' + 0*y = 0", second, "y = (C1 + C2x)·exp(0x)", 1, 0, 0, 0, 0, 0},
        {"anything", "Y'' + Y = 0", "y'' + 0*y' + 1*y = 0", second, "y = exp(0x)·(C1 cos(1x) + C2 sin(1x))", 1, 0, 1, 0, 0, 0},
        {linear, "dy/dx - 2*y = 4", "dy/dx + -2*y = 4", linear, "y = -2 + C·exp(2x)", 0, 1, -2, 0, 4, 0},
        {linear, "dy/dx + y = 3", "dy/dx + 1*y = 3", linear, "y = 3 + C·exp(-1x)", 0, 1, 1, 0, 3, 0},
        {linear, "dy/dx - 0.5*y = -3", "dy/dx + -0.5*y = -3", linear, "y = 6 + C·exp(0.5x)", 0, 1, -0.5, 0, -3, 0},
        {linear, "dy/dx - y = x", "dy/dx + -1*y = 1*x", linear, "y = -1x - 1 + C·exp(1x)", 0, 1, -1, 0, 0, 1},
        {linear, "dy/dx + 2y = -x", "dy/dx + 2*y = -1*x", linear, "y = -0.5x + 0.25 + C·exp(-2x)", 0, 1, 2, 0, 0, -1},
        {separable, "dy/dx = x*y", "dy/dx = 1*x*y", separable, "y = C·exp(0.5x^2)", 0, 1, 0, -1, 0, 0},
        {separable, "dy/dx = -x*y", "dy/dx = -1*x*y", separable, "y = C·exp(-0.5x^2)", 0, 1, 0, 1, 0, 0},
        {separable, "dy/dx = - x y", "dy/dx = -1*x*y", separable, "y = C·exp(-0.5x^2)", 0, 1, 0, 1, 0, 0},
        {separable, "dy/dx = +xy", "dy/dx = 1*x*y", separable, "y = C·exp(0.5x^2)", 0, 1, 0, -1, 0, 0},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = ode(row.topic, row.input);
        ASSERT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.topic, row.family) << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        // The explicit spelling must give the same answer and the same first explanation, so
        // implicit forms are parsed to identical coefficients.
        const SolutionBundle spelled = ode(row.topic, row.explicit_input);
        EXPECT_EQ(spelled.answer, b.answer) << row.explicit_input;
        EXPECT_EQ(spelled.steps.front().explanation, b.steps.front().explanation) << row.input;

        // The pairs (1,0) and (0,1) check each basis function alone, and the mixed pair checks
        // that their combination also satisfies the equation.
        for (const auto& [c1, c2] : std::vector<std::pair<double, double>>{{1, 0}, {0, 1}, {0.7, -1.3}}) {
            const Function y = closed_form(b.answer, c1, c2);
            ASSERT_TRUE(y) << b.answer;
            for (const double x : {-0.5, 0.1, 0.6}) {
                // The step is larger than in the first-order checks because the second difference
                // divides by h², which magnifies rounding in y.
                const double h = 1e-4;
                const double d1 = (y(x + h) - y(x - h)) / (2 * h);
                const double d2 = (y(x + h) - 2 * y(x) + y(x - h)) / (h * h);
                // Signed terms of the residual form; the forcing terms are negated so that a
                // solution sums to zero.
                const double terms[] = {row.s2 * d2, row.s1 * d1, row.q * y(x), row.m * x * y(x), -row.f0, -row.f1 * x};
                double residual = 0;
                // scale starts at 1 and adds every |term|, so the tolerance is relative when terms
                // are large and absolute when they are small.
                double scale = 1;
                for (const double t : terms) {
                    residual += t;
                    scale += std::fabs(t);
                }
                EXPECT_NEAR(residual, 0.0, 1e-6 * scale) << row.input << " C=" << c1 << "," << c2 << " x=" << x;
            }
        }
    }
}

// A characteristic discriminant a² − 4b that is only the rounding of typed decimals is a repeated
// root, as on the algebra paths. Independent check: the coefficients scaled to integers give
// A² − 4B = 0 exactly, and the root is −a/2.
TEST(OdeClosedForms, DiscriminantResidueIsARepeatedRoot) {
    // A and B are a·scale and b·scale². In the first row, 2.2·100 = 220 and 1.21·10000 = 12100,
    // and 220² = 48400 = 4·12100.
    struct Row {
        const char* input;
        long long A;
        long long B;
        long long scale;
        const char* answer;
    };
    const Row rows[] = {
        {"y'' + 2.2*y' + 1.21*y = 0", 220, 12100, 100, "y = (C1 + C2x)·exp(-1.1x)"},
        {"y'' + 220.2*y' + 12122.01*y = 0", 22020, 121220100, 100, "y = (C1 + C2x)·exp(-110.1x)"},
        {"y'' - 0.7*y' + 0.1225*y = 0", -7000, 12250000, 10000, "y = (C1 + C2x)·exp(0.35x)"},
    };
    for (const Row& row : rows) {
        // Integer arithmetic proves each row is a true perfect square before the solver is asked,
        // so a distinct-root answer cannot be blamed on the data.
        ASSERT_EQ(row.A * row.A - 4 * row.B, 0) << row.input;
        const SolutionBundle b = ode("second_order_constant_coefficient", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        const std::string exponent = b.answer.substr(b.answer.find("exp(") + 4);
        // The repeated root must be −A/(2·scale); the first row expects −220/200 = −1.1.
        EXPECT_NEAR(std::stod(exponent), -0.5 * static_cast<double>(row.A) / static_cast<double>(row.scale), 1e-12) << row.input;
    }
}

// Whether the characteristic roots are repeated is decided at the coefficients' own scale:
// tiny coefficients have distinct, repeated and complex roots as large ones do. Independent
// check: the rates read back from the answer obey Vieta's relations r1 + r2 = -a and
// r1·r2 = b (complex roots α ± iω: 2α = -a and α² + ω² = b), each relative to its own terms.
TEST(OdeClosedForms, SmallCoefficientsKeepTheirRootKind) {
    // Rows with a null answer check only the root kind through Vieta. For a = 2e-3, b = 1.1e-6 the
    // discriminant is 4e-6 − 4.4e-6 < 0 (complex). For b = 9e-7 it is 4e-6 − 3.6e-6 > 0
    // (distinct).
    enum Kind { distinct, repeated, complex };
    struct Row {
        const char* input;
        double a;
        double b;
        Kind kind;
        const char* answer;
    };
    const Row rows[] = {
        {"y'' + 0.000001*y' + 0*y = 0", 1e-6, 0, distinct, "y = C1·exp(0x) + C2·exp(-1e-06x)"},
        {"y'' + 0*y' + 0.0000000000001*y = 0", 0, 1e-13, complex,
         "y = exp(0x)·(C1 cos(3.16227766017e-07x) + C2 sin(3.16227766017e-07x))"},
        {"y'' + 0.0000001*y' + 0.000000000000002*y = 0", 1e-7, 2e-15, distinct,
         "y = C1·exp(-2.7639320225e-08x) + C2·exp(-7.2360679775e-08x)"},
        {"y'' + 0.0000002*y' + 0.00000000000001*y = 0", 2e-7, 1e-14, repeated, "y = (C1 + C2x)·exp(-1e-07x)"},
        {"y'' + 0.002*y' + 0.000001*y = 0", 2e-3, 1e-6, repeated, "y = (C1 + C2x)·exp(-0.001x)"},
        {"y'' + 0.002*y' + 0.0000011*y = 0", 2e-3, 1.1e-6, complex, nullptr},
        {"y'' + 0.002*y' + 0.0000009*y = 0", 2e-3, 9e-7, distinct, nullptr},
        {"y'' + 2*y' + 1*y = 0", 2, 1, repeated, "y = (C1 + C2x)·exp(-x)"},
        {"y'' + 2000000*y' + 1000000000000*y = 0", 2e6, 1e12, repeated, "y = (C1 + C2x)·exp(-1000000x)"},
        {"y'' + 2000000*y' + 999999999999*y = 0", 2e6, 999999999999, distinct,
         "y = C1·exp(-999999x) + C2·exp(-1000001x)"},
        {"y'' + 2000000*y' + 1000000000001*y = 0", 2e6, 1000000000001, complex,
         "y = exp(-1000000x)·(C1 cos(1x) + C2 sin(1x))"},
    };
    // Same parse as in the characteristic-root test: "x)" is 1, "-x)" is −1, and otherwise the
    // number before 'x'.
    auto rate = [](const std::string& text) {
        if (text.rfind("x)", 0) == 0) return 1.0;
        if (text.rfind("-x)", 0) == 0) return -1.0;
        return std::stod(text);
    };
    for (const Row& row : rows) {
        const SolutionBundle b = ode("second_order_constant_coefficient", row.input);
        ASSERT_EQ(b.status, "success") << row.input;
        if (row.answer != nullptr) {
            EXPECT_EQ(b.answer, row.answer) << row.input;
        }
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        const std::string& text = b.answer;
        const std::size_t first = text.find("exp(") + 4;
        if (row.kind == distinct) {
            ASSERT_EQ(text.rfind("y = C1·exp(", 0), 0u) << text;
            const double r1 = rate(text.substr(first));
            const double r2 = rate(text.substr(text.find("exp(", first) + 4));
            EXPECT_NE(r1, r2) << row.input;
            EXPECT_NEAR(r1 + r2, -row.a, 1e-11 * (std::fabs(r1) + std::fabs(r2))) << row.input;
            // The 1e-300 floor covers the first row, where b = 0: roots 0 and −1e-6 multiply to 0,
            // and a purely relative tolerance would be zero.
            EXPECT_NEAR(r1 * r2, row.b, 1e-11 * std::fabs(r1 * r2) + 1e-300) << row.input;
        } else if (row.kind == repeated) {
            ASSERT_EQ(text.rfind("y = (C1 + C2x)·exp(", 0), 0u) << text;
            const double r = rate(text.substr(first));
            EXPECT_NEAR(2 * r, -row.a, 1e-11 * std::fabs(row.a)) << row.input;
            // A repeated root r satisfies 2r = −a and r² = b.
            EXPECT_NEAR(r * r, row.b, 1e-11 * row.b) << row.input;
        } else {
            ASSERT_EQ(text.rfind("y = exp(", 0), 0u) << text;
            const double alpha = rate(text.substr(first));
            const double omega = std::stod(text.substr(text.find("cos(") + 4));
            EXPECT_GT(omega, 0.0) << row.input;
            EXPECT_NEAR(2 * alpha, -row.a, 1e-11 * std::fabs(row.a)) << row.input;
            // For complex roots the product of α ± iω is α² + ω², which must equal b.
            EXPECT_NEAR(alpha * alpha + omega * omega, row.b, 1e-11 * row.b) << row.input;
        }
        // The record states the residual it measured, below its tolerance.
        const std::string& evidence = b.verification.evidence;
        // The evidence must start with the substitution wording; value_after then reads the
        // residual figure that follows "residual = ".
        ASSERT_EQ(evidence.rfind("basis substituted into y'' + a·y' + b·y; largest relative residual = ", 0), 0u)
            << evidence;
        EXPECT_LE(test_support::value_after(evidence, "residual = "), 1e-10) << row.input;
        EXPECT_NE(evidence.find("; tolerance = 1e-10"), std::string::npos) << evidence;
    }
}

// Characteristic roots a millionth or less apart, typed with exact decimal coefficients at
// several scales, known in closed form from how each row was built: (r − r1)(r − r2) or
// (r − α)² + ω². Double rounding moved such roots in their sixth digit or gave ω = 9.996e-08
// for 1e-07; the roots are now decided and written from the typed digits.
TEST(OdeClosedForms, NearRepeatedCharacteristicRootsKeepTheTypedDigits) {
    // digits is the number of significant digits the answer may show. Twelve is the full display
    // precision and expects no warning; any fewer expects the rounding-sensitivity warning naming
    // that count.
    struct Row {
        const char* input;
        const char* answer;
        int digits;
    };
    // Worked row: (r + 1)(r + 1.000001) = r² + 2.000001r + 1.000001, giving rates −1 and
    // −1.000001. The row with −2 and 1.00000000000001 is (r − 1)² + 1e-14, so α = 1 and ω = 1e-7.
    const Row rows[] = {
        {"y'' + 2.000001*y' + 1.000001*y = 0", "y = C1·exp(-x) + C2·exp(-1.000001x)", 12},
        {"y'' + 2000.001*y' + 1000001*y = 0", "y = C1·exp(-1000x) + C2·exp(-1000.001x)", 12},
        {"y'' + 0.002000001*y' + 0.000001000001*y = 0", "y = C1·exp(-0.001x) + C2·exp(-0.001000001x)", 12},
        {"y'' + 2*y' + 0.99999999999999*y = 0", "y = C1·exp(-0.9999999x) + C2·exp(-1.0000001x)", 12},
        {"y'' + 200*y' + 9999.9999999999*y = 0", "y = C1·exp(-99.99999x) + C2·exp(-100.00001x)", 12},
        {"y'' + -2*y' + 1.00000000000001*y = 0", "y = exp(x)·(C1 cos(1e-07x) + C2 sin(1e-07x))", 12},
        {"y'' + -200*y' + 10000.0000000001*y = 0", "y = exp(100x)·(C1 cos(1e-05x) + C2 sin(1e-05x))", 12},
        {"y'' - 0.02*y' + 0.000100000000000001*y = 0", "y = exp(0.01x)·(C1 cos(1e-09x) + C2 sin(1e-09x))", 12},
        // ω² = 1e-31 is below the rounding of 1 + 1e-31 itself in double; the twin, which reads the
        // 32-digit coefficient within one 113-bit rounding, keeps three digits (√1e-31 = 3.162…e-16).
        {"y'' + 2*y' + 1.0000000000000000000000000000001*y = 0",
         "y = exp(-x)·(C1 cos(3.16e-16x) + C2 sin(3.16e-16x))", 3},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = ode("second_order_constant_coefficient", row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        // Every row here must use the 113-bit recomputation as its verification method, not the
        // plain substitution record.
        EXPECT_EQ(b.verification.method, "bounded 113-bit recomputation") << row.input;
        if (row.digits < 12) {
            // The warning text is compared exactly, with the digit count inserted, so both the
            // wording and the count are fixed.
            EXPECT_EQ(b.warnings,
                      std::vector<std::string>{"The characteristic roots of these coefficients are sensitive to rounding; "
                                               "only the " +
                                               std::to_string(row.digits) +
                                               " significant digits that rounding leaves reliable are shown."})
                << row.input;
        } else {
            EXPECT_TRUE(b.warnings.empty()) << row.input;
        }
    }
    // Coefficients whose double roots are right keep their answer and the substitution record.
    const SolutionBundle exact = ode("second_order_constant_coefficient", "y'' + 2.1*y' + 1.1*y = 0");
    EXPECT_EQ(exact.answer, "y = C1·exp(-x) + C2·exp(-1.1x)");
    EXPECT_EQ(exact.verification.method, "characteristic-polynomial substitution");
    // A perfect square typed in decimals stays a repeated root.
    EXPECT_EQ(ode("second_order_constant_coefficient", "y'' + 2.2*y' + 1.21*y = 0").answer, "y = (C1 + C2x)·exp(-1.1x)");
}

// Rates within 5e-13 of ±1 print as the bare "x" or "-x", but an offset of 2e-12 prints "1x", so
// the snapping window lies between those offsets. Negative zero prints "0x", never "-0x".
TEST(OdeClosedForms, ExponentText) {
    EXPECT_EQ(exponent_text(1), "x");
    EXPECT_EQ(exponent_text(1 + 5e-13), "x");
    EXPECT_EQ(exponent_text(-1), "-x");
    EXPECT_EQ(exponent_text(-1 - 5e-13), "-x");
    EXPECT_EQ(exponent_text(1 + 2e-12), "1x");
    EXPECT_EQ(exponent_text(0), "0x");
    EXPECT_EQ(exponent_text(-0.0), "0x");
    EXPECT_EQ(exponent_text(-2), "-2x");
    EXPECT_EQ(exponent_text(0.25), "0.25x");
}

TEST(OdeClosedForms, InitialValueMatchesTheExponential) {
    // The last row multiplies exp(700) by 1e-300, a product near 1e4; the row with y0 = 0 must
    // print exactly 0.
    for (const auto& [a, y0, x] : std::vector<std::tuple<double, double, double>>{
             {2, 3, 1}, {-1.5, 4, 2}, {0.3, -2, 10}, {-20, 1, 1}, {5, 0, 3}, {700, 1e-300, 1}}) {
        const std::string input = pretty(a) + " " + pretty(y0) + " " + pretty(x);
        const SolutionBundle b = ode("initial_value", input);
        ASSERT_EQ(b.status, "success") << input;
        // The expected value is computed in long double and rounded once to double before pretty
        // formats it, so the answer must match that rounding to every displayed digit.
        const long double expected = static_cast<long double>(y0) * std::exp(static_cast<long double>(a) * x);
        EXPECT_EQ(b.answer, "y(" + pretty(x) + ") = " + pretty(static_cast<double>(expected))) << input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << input;
    }
}

// The initial-value record promises a substitution; when the double result has lost its digits
// (here exp(-1000)·1e300 underflows to 0 while the true value is about 5e-135) the measured
// residual is reported instead of the exact status.
TEST(OdeClosedForms, InitialValueReportsAFailedSubstitution) {
    // The answer still prints the double result, but status, verification status and evidence all
    // switch to the failed form. A zero result against the non-zero true value gives a stated
    // residual of exactly 1.
    const SolutionBundle b = ode("initial_value", "-1000 1e300 1");
    EXPECT_EQ(b.answer, "y(1) = 0");
    EXPECT_EQ(b.status, "verification_failed");
    EXPECT_EQ(b.verification.status, VerificationStatus::verification_failed);
    EXPECT_EQ(b.verification.method, "initial condition plus substitution");
    EXPECT_EQ(b.verification.evidence, "Substitution residual = 1; tolerance = 1e-10");
}

// --- Fixed-step runs ---

TEST(OdeNumerical, EulerExample) {
    // Ten Euler steps of y' = y with h = 0.1 give 1.1^10 = 2.5937424601 against e = 2.71828182846.
    // The tolerance is 1e-5·|exact| = 2.718e-5 because |exact| > 1, so the error of 0.1245 leaves
    // the run not_verified and adds two warnings.
    const SolutionBundle b = ode("euler", "1 1 0.1 10");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.topic, "euler");
    EXPECT_EQ(b.answer, "y(1) ≈ 2.5937424601");
    // The ten steps are the initial condition, the update rule, iterations 1–6, iteration 10 and
    // the reference comparison; iterations 7–9 are not expanded.
    ASSERT_EQ(b.steps.size(), 10u);
    test_support::expect_steps(
        b.steps, {{"ODE_INITIAL", "Start from the initial condition and choose a fixed step size.", "y(0) = 1, h = 0.1"},
                  {"ODE_EULER_RULE", "Use the slope at the beginning of each interval.", "y[n+1] = y[n] + h*a*y[n]"},
                  {"ODE_ADVANCE", "Iteration 1: advance from y = 1 using the update rule.", "x = 0.1, y = 1.1"}});
    EXPECT_EQ(b.steps[8].explanation, "Iteration 10: advance from y = 2.357947691 using the update rule.");
    EXPECT_EQ(b.steps[8].expression, "x = 1, y = 2.5937424601");
    EXPECT_EQ(b.steps[9].rule_id, "ODE_REFERENCE");
    EXPECT_EQ(b.steps[9].explanation,
              "Compare to the analytic reference y0*exp(a*x). This comparison quantifies discretization error.");
    EXPECT_EQ(b.steps[9].expression, "reference = 2.71828182846; absolute error = 0.124539368359");
    EXPECT_EQ(b.verification.status, VerificationStatus::not_verified);
    EXPECT_EQ(b.verification.method, "analytic y'=a·y reference");
    EXPECT_EQ(b.verification.evidence, "|numerical−exact| = 0.124539368359; tolerance = 2.71828182846e-05");
    EXPECT_EQ(b.warnings, (std::vector<std::string>{
                              "Approximation exceeds the reference tolerance. Decrease h and increase steps to retain "
                              "the same interval.",
                              "Only the first six and final iterations are expanded; the chart is sampled to at most "
                              "129 points.",
                              "This result has not been independently verified."}));
    EXPECT_TRUE(b.assumptions.empty());
    // With only 10 steps, every iterate appears, giving 11 points including x = 0.
    EXPECT_EQ(b.visual.json(),
              "{\"kind\":\"trajectory\",\"points\":[[0,1],[0.1,1.1],[0.2,1.21],[0.3,1.331],[0.4,1.4641],[0.5,1.61051],"
              "[0.6,1.771561],[0.7,1.9487171],[0.8,2.14358881],[0.9,2.357947691],[1,2.5937424601]]}");
}

TEST(OdeNumerical, Rk4Example) {
    // The topic "RK4" is reported in lower case. One RK4 step multiplies by 1.10517083333, and ten
    // steps give an error of 2.08e-6, under 2.718e-5. The run is therefore verified_numerical and
    // keeps only the sampling warning.
    const SolutionBundle b = ode("RK4", "1 1 0.1 10");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.topic, "rk4");
    EXPECT_EQ(b.answer, "y(1) ≈ 2.71827974414");
    ASSERT_EQ(b.steps.size(), 10u);
    EXPECT_EQ(b.steps[1].rule_id, "ODE_RK4_RULE");
    EXPECT_EQ(b.steps[1].explanation,
              "Sample four slopes: start, two midpoints and endpoint; combine with weights 1,2,2,1.");
    EXPECT_EQ(b.steps[1].expression, "y[n+1] = y[n] + h*(k1+2*k2+2*k3+k4)/6");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.evidence, "|numerical−exact| = 2.08432387927e-06; tolerance = 2.71828182846e-05");
    EXPECT_EQ(b.warnings, std::vector<std::string>{
                              "Only the first six and final iterations are expanded; the chart is sampled to at most "
                              "129 points."});
}

TEST(OdeNumerical, StepAndChartCounts) {
    struct Row {
        int steps;
        std::size_t bundle_steps;
        std::size_t points;
        bool sampling_warning;
    };
    // The counts fit a stride of ceil(steps/128), with the final iterate added when the stride
    // skips it. For 129 steps the stride is 2, giving 65 even indices plus index 129, or 66
    // points. For 10000 the stride is 79, giving 127 points plus the final one, or 128. For 256,
    // index 256 is already on the stride, giving 129.
    const Row rows[] = {
        {1, 4, 2, false},       {6, 9, 7, false},      {7, 10, 8, false},      {8, 10, 9, true},
        {128, 10, 129, true},   {129, 10, 66, true},   {10000, 10, 128, true}, {256, 10, 129, true},
    };
    for (const Row& row : rows) {
        // a = 0.001 and h = 0.001 keep y near 1 over at most 10 units of x, so even 10000 steps
        // stay finite and succeed.
        const std::string input = "0.001 1 0.001 " + std::to_string(row.steps);
        for (const char* topic : {"euler", "rk4"}) {
            const SolutionBundle b = ode(topic, input);
            ASSERT_EQ(b.status, "success") << input;
            EXPECT_EQ(b.steps.size(), row.bundle_steps) << topic << " " << input;
            const auto points = chart_points(b.visual.json());
            EXPECT_EQ(points.size(), row.points) << topic << " " << input;
            EXPECT_EQ(points.front().first, 0.0);
            // The last point is the final iterate at x = steps·h.
            EXPECT_DOUBLE_EQ(points.back().first, row.steps * 0.001) << input;
            const bool warned = std::find(b.warnings.begin(), b.warnings.end(),
                                          "Only the first six and final iterations are expanded; the chart is "
                                          "sampled to at most 129 points.") != b.warnings.end();
            EXPECT_EQ(warned, row.sampling_warning) << input;
            // Iterations 1..min(6, steps) and the last one are expanded, in order.
            std::vector<std::string> iterations;
            for (const Step& s : b.steps) {
                // Only ODE_ADVANCE steps are kept, trimmed at the colon; "Iteration 10: advance…"
                // becomes "Iteration 10".
                if (s.rule_id == "ODE_ADVANCE") iterations.push_back(s.explanation.substr(0, s.explanation.find(':')));
            }
            std::vector<std::string> expected;
            for (int n = 1; n <= std::min(6, row.steps); ++n) expected.push_back("Iteration " + std::to_string(n));
            if (row.steps > 6) expected.push_back("Iteration " + std::to_string(row.steps));
            EXPECT_EQ(iterations, expected) << input;
        }
    }
}

// Independent check: for y' = a·y one Euler step multiplies by (1 + z) and one RK4 step by the
// degree-4 Taylor polynomial of exp(z), z = a·h; the answer, the chart and the stated error
// follow from those closed forms.
TEST(OdeNumerical, IteratesMatchTheAmplificationFactor) {
    // Seed 99 and 60 trials. a and y0 are rounded to hundredths, and h = 2/steps, so every run
    // covers x ≈ 2 with 1 to 400 steps.
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> rate(-3, 3);
    std::uniform_real_distribution<double> start(-5, 5);
    std::uniform_int_distribution<int> count(1, 400);
    for (int trial = 0; trial < 60; ++trial) {
        const double a = std::round(rate(rng) * 100) / 100;
        const double y0 = std::round(start(rng) * 100) / 100;
        const int steps = count(rng);
        const double h = 2.0 / steps;
        const std::string input = pretty(a) + " " + pretty(y0) + " " + pretty(h) + " " + std::to_string(steps);
        for (const bool rk4 : {false, true}) {
            const SolutionBundle b = ode(rk4 ? "rk4" : "euler", input);
            ASSERT_EQ(b.status, "success") << input;
            // The solver reads h as pretty printed it, so the factor uses that printed value and
            // not the unrounded 2/steps.
            const long double ah = static_cast<long double>(a) * std::stold(pretty(h));
            // For y' = a·y the four RK4 slopes combine to exactly the degree-4 Taylor polynomial
            // of exp(ah). Euler multiplies by 1 + ah, so with a = 1 and h = 0.1 the factor is 1.1.
            const long double factor = rk4 ? 1 + ah + ah * ah / 2 + ah * ah * ah / 6 + ah * ah * ah * ah / 24 : 1 + ah;
            const long double final_value = y0 * std::pow(factor, static_cast<long double>(steps));
            // The shown value is the first number after "≈" in the answer.
            const double shown = numbers_in(b.answer.substr(b.answer.find("≈"))).at(0);
            EXPECT_NEAR(shown, static_cast<double>(final_value), 1e-9 * (1 + std::fabs(static_cast<double>(final_value))))
                << (rk4 ? "rk4 " : "euler ") << input;
            for (const auto& [x, y] : chart_points(b.visual.json())) {
                // Rounding x/h recovers each chart point's iterate index, so sampled points are
                // checked against factor^n and not against their position in the list.
                const long double n = std::round(x / std::stod(pretty(h)));
                const long double expected = y0 * std::pow(factor, n);
                EXPECT_NEAR(y, static_cast<double>(expected), 1e-9 * (1 + std::fabs(static_cast<double>(expected))))
                    << input << " at x=" << x;
            }
            // The stated error is the distance to the exact exponential, and it decides the status.
            const double exact = y0 * std::exp(a * std::stod(pretty(h)) * steps);
            const double error = std::fabs(shown - exact);
            const double stated = numbers_in(b.steps.back().expression.substr(b.steps.back().expression.find("error")))
                                      .at(0);
            EXPECT_NEAR(stated, error, 1e-9 * (1 + std::fabs(exact))) << input;
            // This mirrors the reporting rule seen in the examples: relative 1e-5 when |exact| >
            // 1, absolute 1e-5 otherwise. The Euler example's 2.718e-5 and the decay test's 1e-05
            // both follow it.
            const double tolerance = std::fabs(exact) > 1 ? std::fabs(exact) * 1e-5 : 1e-5;
            // Errors within about 1e-9 of the tolerance are skipped, since the test's own double
            // arithmetic could land on either side of the boundary.
            if (std::fabs(error - tolerance) > 1e-9 * (1 + tolerance)) {
                EXPECT_EQ(b.verification.status, error <= tolerance ? VerificationStatus::verified_numerical
                                                                    : VerificationStatus::not_verified)
                    << input;
            }
        }
    }
}

// RK4's global error falls as h^4: halving h divides it by about 16, while Euler's halves.
TEST(OdeNumerical, ErrorsShrinkAtTheMethodsOrders) {
    // Reads the absolute error stated in the final reference step, the first number after the word
    // "error".
    auto error_of = [](const char* topic, const std::string& input) {
        const SolutionBundle b = ode(topic, input);
        const std::string& e = b.steps.back().expression;
        return numbers_in(e.substr(e.find("error"))).at(0);
    };
    // Both pairs cover x from 0 to 1 with a = −1. Halving h should halve Euler's global error
    // (order 1) and divide RK4's by 16 (order 4).
    const double euler_ratio = error_of("euler", "-1 1 0.02 50") / error_of("euler", "-1 1 0.01 100");
    const double rk4_ratio = error_of("rk4", "-1 1 0.2 5") / error_of("rk4", "-1 1 0.1 10");
    EXPECT_NEAR(euler_ratio, 2.0, 0.05);
    EXPECT_NEAR(rk4_ratio, 16.0, 1.5);
}

TEST(OdeNumerical, DecayUsesTheAbsoluteTolerance) {
    // exp(−1) ≈ 0.368 is below 1, so the absolute tolerance 1e-05 applies. Euler with h = 0.01
    // misses it, while RK4 with the same step meets it.
    const SolutionBundle b = ode("euler", "-1 1 0.01 100");
    const std::string& e = b.steps.back().expression;
    EXPECT_EQ(e.substr(0, e.find(';')), "reference = 0.367879441171");
    EXPECT_EQ(b.verification.evidence.substr(b.verification.evidence.find(';')), "; tolerance = 1e-05");
    EXPECT_EQ(b.verification.status, VerificationStatus::not_verified);
    const SolutionBundle fine = ode("rk4", "-1 1 0.01 100");
    EXPECT_EQ(fine.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(fine.verification.evidence.substr(fine.verification.evidence.find(';')), "; tolerance = 1e-05");
}

TEST(OdeNumerical, FailureMessages) {
    // The usage message names positive h and 1–10000 steps. The rows below reject zero or negative
    // h, 0 and 10001 steps, a trailing word, fractional or exponent step counts, commas, a missing
    // field, a negative count, an oversized count and a suffixed count.
    const char* usage = "Numerical ODE input: a y0 h steps for y'=a*y; positive h and 1–10000 steps";
    const char* overflow = "Numerical ODE overflow; reduce the step size or interval";
    struct Row {
        const char* topic;
        const char* input;
        const char* message;
    };
    // With a = 1000 and h = 1, Euler multiplies by 1001 each step, so 1000 steps overflow. With a
    // = 0, y stays 1, but the end point 1e305·10000 exceeds the double range and yields the
    // not-finite message.
    const Row rows[] = {
        {"euler", "1 1 0 10", usage},          {"euler", "1 1 -0.1 10", usage},      {"rk4", "1 1 0.1 0", usage},
        {"rk4", "1 1 0.1 10001", usage},       {"euler", "1 1 0.1 10 x", usage},     {"euler", "1 1 0.1 10.5", usage},
        {"euler", "1,1,0.1,10", usage},        {"rk4", "1 1 0.1 1e3", usage},        {"rk4", "1 1 0.1", usage},
        {"rk4", "1 1 0.1 -5", usage},          {"euler", "1 1 0.1 99999999999", usage}, {"rk4", "1 1 0.1 10x", usage},
        {"euler", "1000 1 1 1000", overflow},  {"rk4", "1000 1 1 1000", overflow},
        {"euler", "0 1 1e305 10000", "Result is not finite; check the domain or reduce the input magnitude"},
    };
    for (const Row& row : rows) expect_error(ode(row.topic, row.input), row.message, row.input);
}

TEST(OdeNumerical, StepCountBoundaries) {
    // 10000 steps is the inclusive upper bound, and a lone step gives one RK4 factor. A leading
    // "+" on the step count is accepted, and three Euler steps give 1.1³ = 1.331.
    EXPECT_EQ(ode("rk4", "1 1 0.0001 10000").status, "success");
    EXPECT_EQ(ode("rk4", "1 1 0.1 1").answer, "y(0.1) ≈ 1.10517083333");
    EXPECT_EQ(ode("euler", "1 1 0.1 +3").answer, "y(0.3) ≈ 1.331");
}

TEST(OdeNumerical, ChartAbscissaeAreMultiplesOfTheStep) {
    // With a = 0 every iterate stays at 2, so only the abscissae vary; 300 steps need a stride of
    // 3, giving indices 0, 3, …, 300, or 101 points.
    const SolutionBundle b = ode("euler", "0 2 0.1 300");
    EXPECT_EQ(b.answer, "y(30) ≈ 2");
    const auto points = chart_points(b.visual.json());
    ASSERT_EQ(points.size(), 101u);  // stride 3
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Each abscissa must equal the printed value of index·h, so i = 5 expects the point at x =
        // 1.5 exactly.
        EXPECT_EQ(points[i].first, std::stod(pretty(static_cast<double>(3 * i) * 0.1))) << i;
        EXPECT_EQ(points[i].second, 2.0);
    }
}

}  // namespace
}  // namespace vantrel
