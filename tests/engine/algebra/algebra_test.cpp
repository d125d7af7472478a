#include "engine/algebra/algebra.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/maths/arithmetic.hpp"
#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"
#include "engine/maths/polynomial.hpp"
#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

using test_support::expect_error;
using test_support::rule_ids;
using test_support::solve_manual;

SolutionBundle solve(const std::string& topic, const std::string& input, const std::string& domain = "algebra") {
    return solve_manual(domain, topic, input);
}

std::string polynomial_error(const std::string& topic, const std::string& input) {
    return test_support::failure_message([&] { solve_polynomial_algebra({"algebra", topic, input, "", "manual"}); });
}

// Reads the numbers of "x₁ = a, x₂ = b", "x = a" and "x = a, b" back: each follows "= " or ", ".
std::vector<double> roots_of(const std::string& answer) {
    std::vector<double> roots;
    for (std::size_t at = 0; at + 2 <= answer.size(); ++at) {
        if ((answer[at] == '=' || answer[at] == ',') && answer[at + 1] == ' ' && at + 2 < answer.size() &&
            answer[at + 2] != 'x') {
            roots.push_back(std::stod(answer.substr(at + 2)));
        }
    }
    return roots;
}

TEST(AlgebraSolver, EveryCatalogExampleAnswers) {
    struct Row {
        const char* topic;
        const char* answer;
        VerificationStatus status;
    };
    const Row expected[] = {
        {"numeric_evaluation", "98", VerificationStatus::verified_exact},
        {"simplify", "x + 1, with x ≠ 1", VerificationStatus::verified_exact},
        {"factorisation", "(x - 3)(x - 2)", VerificationStatus::verified_exact},
        {"linear_equation", "x = 4", VerificationStatus::verified_exact},
        {"quadratic_equation", "x₁ = 3, x₂ = 2", VerificationStatus::verified_exact},
        // sin(pi/6) is 0.5 within the bound of a 113-bit computation, not by exact arithmetic.
        {"trigonometry", "0.5", VerificationStatus::verified_numerical},
        {"logarithms", "3", VerificationStatus::verified_exact},
    };
    std::size_t seen = 0;
    for (const TopicInfo& row : topic_catalog()) {
        if (row.domain != "algebra") continue;
        for (const Row& e : expected) {
            if (row.topic != e.topic) continue;
            ++seen;
            const SolutionBundle b = solve(std::string(row.topic), std::string(row.example));
            EXPECT_EQ(b.status, "success") << row.topic;
            EXPECT_EQ(b.answer, e.answer) << row.topic;
            EXPECT_EQ(b.verification.status, e.status) << row.topic;
            EXPECT_EQ(b.domain, "algebra");
            EXPECT_EQ(b.topic, std::string(row.topic));
            EXPECT_TRUE(b.warnings.empty()) << row.topic;
        }
    }
    EXPECT_EQ(seen, 7u);
}

TEST(AlgebraSolver, CancellationBundle) {
    SolutionBundle b = solve("simplify", "(x^2 - 1)/(x - 1)");
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"algebra\",\"topic\":\"simplify\","
              "\"answer\":{\"text\":\"x + 1, with x ≠ 1\"},\"steps\":[{\"rule_id\":\"ALG_FACTOR_DIFFERENCE_SQUARES\","
              "\"explanation\":\"Factor a(x² − 1) as a(x − 1)(x + 1).\",\"expression\":\"a(x − 1)(x + 1)/(x − 1)\"},"
              "{\"rule_id\":\"ALG_CANCEL_FACTOR\",\"explanation\":\"Cancel the common non-zero factor x − 1.\","
              "\"expression\":\"x + 1\"}],\"assumptions\":[\"x ≠ 1 (the original denominator cannot be zero)\"],"
              "\"warnings\":[],\"verification\":{\"status\":\"verified_exact\",\"method\":\"symbolic equivalence with "
              "domain tracking\",\"evidence\":\"factored numerator and excluded value checked\"},\"visual\":\"\","
              "\"duration_ms\":0}");
}

TEST(AlgebraSolver, CancellationShapes) {
    for (const char* topic : {"simplify", "numeric_evaluation", "anything", ""}) {
        EXPECT_EQ(solve(topic, "(x^2 - 1)/(x - 1)").answer, "x + 1, with x ≠ 1") << topic;
    }
    EXPECT_EQ(solve("simplify", "(3x^2-3)/(x-1)").answer, "3x + 3, with x ≠ 1");
    EXPECT_EQ(solve("simplify", "(-x^2+1)/(x-1)").answer, "-x - 1, with x ≠ 1");
    EXPECT_EQ(solve("simplify", "(-2.5X^2 + 2.5) / (X - 1)").answer, "-2.5x - 2.5, with x ≠ 1");
    EXPECT_EQ(solve("simplify", "(0x^2+0)/(x-1)").answer, "0x, with x ≠ 1");
    expect_error(solve("simplify", "(2x^2-3)/(x-1)"), "Cancellation form requires a·(x²−1)/(x−1)", "2x^2-3");
    expect_error(solve("simplify", "(x^2+1)/(x-1)"), "Cancellation form requires a·(x²−1)/(x−1)", "x^2+1");
}

TEST(AlgebraSolver, CancellationNeedsTheWholeParenthesisedNumerator) {
    // Without the parentheses the text is x² − 1/(x − 1), a different expression; unbalanced
    // parentheses are no cancellation either. Both reach the polynomial reader and fail there.
    const std::string division = "Polynomial division requires a nonzero constant denominator";
    expect_error(solve("simplify", "x^2-1/(x-1)"), division, "no parentheses");
    expect_error(solve("simplify", "(x^2-1/(x-1)"), division, "open only");
    expect_error(solve("simplify", "x^2-1)/(x-1)"), "Unsupported polynomial syntax near: )/(x-1)", "close only");
    expect_error(solve("", "x^2-1/(x-1)"), "Expected '('", "empty topic evaluates");
    expect_error(solve("simplify", "((x^2-1)/(x-1)"), division, "extra open");
}

TEST(AlgebraSolver, Factorisation) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* roots;
    };
    const Row rows[] = {
        {"factorisation", "x^2-5x+6", "(x - 3)(x - 2)", "x = 3, 2"},
        {"Factorization", "x^2-5x+6", "(x - 3)(x - 2)", "x = 3, 2"},
        {"anything", "factor x^2-5x+6", "(x - 3)(x - 2)", "x = 3, 2"},
        {"simplify", "factor x^2-5x+6", "(x - 3)(x - 2)", "x = 3, 2"},
        {"simplification", "factor x^2-5x+6", "(x - 3)(x - 2)", "x = 3, 2"},
        {"", "Factor X^2 - 5X + 6", "(x - 3)(x - 2)", "x = 3, 2"},
        {"factorisation", "2x^2-2x-4", "2(x - 2)(x + 1)", "x = 2, -1"},
        {"factorisation", "x^2+5x+6", "(x + 2)(x + 3)", "x = -2, -3"},
        {"factorisation", "x^2-x+0", "(x - 1)(x - 0)", "x = 1, 0"},
        {"factorisation", "x^2+2x+1", "(x + 1)(x + 1)", "x = -1, -1"},
        {"factorisation", "-x^2+x+2", "-1(x + 1)(x - 2)", "x = -1, 2"},
        {"factorisation", "x^2-5x+6=0", "(x - 3)(x - 2)", "x = 3, 2"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.topic, "factorisation") << row.input;
        ASSERT_EQ(b.steps.size(), 2u) << row.input;
        EXPECT_EQ(b.steps[0].rule_id, "ALG_FIND_ROOTS");
        EXPECT_EQ(b.steps[0].expression, row.roots) << row.input;
        EXPECT_EQ(b.steps[1].rule_id, "ALG_FACTOR_QUADRATIC");
        EXPECT_EQ(b.steps[1].explanation, "Write a(x−x₁)(x−x₂).");
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        EXPECT_EQ(b.verification.method, "expanded-factor comparison");
        EXPECT_EQ(b.verification.evidence, "coefficients a, b, c reconstructed");
    }
    // A cubic is no quadratic shape; it is evaluated and fails there.
    expect_error(solve("factorisation", "x^3-4"), "Expected '('", "x^3-4");
    // A factor request that is no quadratic shape still reaches the polynomial reader under a
    // simplification topic, which cannot read the word.
    expect_error(solve("simplify", "factor x^3-4"), "Expected a number, x, or a polynomial in parentheses", "x^3-4");
}

TEST(AlgebraSolver, QuadraticEquations) {
    const SolutionBundle b = solve("quadratic_equation", "x^2-5x+6=0");
    EXPECT_EQ(b.answer, "x₁ = 3, x₂ = 2");
    EXPECT_EQ(rule_ids(b), (std::vector<std::string>{"ALG_QUADRATIC_FORMULA", "ALG_QUADRATIC_ROOTS"}));
    EXPECT_EQ(b.steps[0].explanation, "Apply x = (−b ± √(b²−4ac)) / (2a).");
    EXPECT_EQ(b.steps[0].expression, "Δ = 1");
    EXPECT_EQ(b.verification.method, "Vieta and substitution");
    EXPECT_EQ(b.verification.evidence, "sum = 5, product = 6");
    EXPECT_EQ(solve("quadratic_equation", "x^2+2x+1=0").answer, "x = -1");
    EXPECT_EQ(solve("", "x^2+2x+1").answer, "x = -1");
    EXPECT_EQ(solve("", "x^2+2x+1").topic, "quadratic_equation");
    // The exact topic test sends "simplify" to the polynomial path; other spellings do not.
    EXPECT_EQ(solve("simplify", "x^2-5x+6").answer, "x^2 - 5x + 6");
    EXPECT_EQ(solve("Simplify", "x^2-5x+6").answer, "x₁ = 3, x₂ = 2");
    expect_error(solve("quadratic_equation", "x^2+x+1=0"), "This offline quadratic solver currently returns real roots only", "x^2+x+1");
    expect_error(solve("quadratic_equation", "0x^2+x+1"), "Quadratic coefficient cannot be zero", "0x^2");
}

TEST(AlgebraSolver, QuadraticSmallRootKeepsItsPrecision) {
    // b² ≫ 4ac: the textbook form would lose most digits of the small root to cancellation.
    const SolutionBundle b = solve("quadratic_equation", "x^2-100000000x+1=0");
    EXPECT_EQ(b.answer, "x₁ = 100000000, x₂ = 1e-08");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
    const SolutionBundle f = solve("factorisation", "x^2+100000000x+1");
    EXPECT_EQ(f.answer, "(x + 1e-08)(x + 100000000)");
    EXPECT_EQ(f.verification.evidence, "coefficients a, b, c reconstructed");
    const SolutionBundle p = solve_polynomial_algebra({"algebra", "t", "x^2 - 100000000x + 1 = 0", "", "manual"});
    EXPECT_EQ(p.answer, "x₁ = 100000000, x₂ = 1e-08");
    EXPECT_EQ(p.verification.status, VerificationStatus::verified_numerical);
}

TEST(AlgebraSolver, RandomQuadraticsWithKnownRoots) {
    // Roots chosen first; the coefficients of a(x − r)(x − s) are exact in doubles, so the
    // answer must name exactly those roots, and the checks must pass.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> root(-40, 40);
    std::uniform_int_distribution<int> lead(1, 5);
    for (int trial = 0; trial < 300; ++trial) {
        const double r = root(rng);
        const double s = root(rng);
        const double a = lead(rng) * (rng() % 2 == 0 ? 1 : -1);
        const double b = -a * (r + s);
        const double c = a * r * s;
        auto signed_text = [](double v) { return std::string(v < 0 ? "-" : "+").append(pretty(std::fabs(v))); };
        const std::string text = pretty(a) + "x^2" + signed_text(b) + "x" + signed_text(c);
        for (const char* topic : {"quadratic_equation", "factorisation"}) {
            const SolutionBundle bundle = solve(topic, text);
            ASSERT_EQ(bundle.status, "success") << text;
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_exact) << text;
            const std::vector<double> found = roots_of(topic == std::string("factorisation") ? bundle.steps[0].expression : bundle.answer);
            const std::multiset<double> expected = r == s ? std::multiset<double>{r} : std::multiset<double>{r, s};
            std::multiset<double> got(found.begin(), found.end());
            if (topic == std::string("factorisation") && r == s) got = {found.at(0)};
            EXPECT_EQ(got, expected) << topic << " " << text << " -> " << bundle.answer;
        }
    }
}

TEST(AlgebraSolver, RandomWideRangeQuadraticsPassTheirChecks) {
    // Coefficients over many magnitudes: each reported root must satisfy ax² + bx + c = 0 to
    // rounding, judged independently here in long double.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> exponent(-6, 6);
    std::uniform_int_distribution<int> mantissa(1, 999);
    auto value = [&] {
        const double v = mantissa(rng) * std::pow(10.0, std::round(exponent(rng))) / 1000.0 * (rng() % 2 == 0 ? 1 : -1);
        return std::stod(pretty(v));
    };
    int solved = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const double a = value();
        const double b = value();
        const double c = value();
        auto signed_text = [](double v) { return std::string(v < 0 ? "-" : "+").append(pretty(std::fabs(v))); };
        const std::string text = pretty(a) + "x^2" + signed_text(b) + "x" + signed_text(c) + "=0";
        const SolutionBundle bundle = solve("quadratic_equation", text);
        if (bundle.status == "error") {
            // Exponent-form coefficients are no quadratic shape and reach the polynomial path.
            const bool no_real_roots =
                bundle.answer == "This offline quadratic solver currently returns real roots only" ||
                bundle.answer == "No real roots; complex-root output is not implemented for this algebra module";
            EXPECT_TRUE(no_real_roots) << text << " " << bundle.answer;
            EXPECT_LT(std::stold(pretty(b)) * std::stold(pretty(b)), 4 * std::stold(pretty(a)) * std::stold(pretty(c))) << text;
            continue;
        }
        ++solved;
        EXPECT_EQ(bundle.status, "success") << text << " " << bundle.verification.evidence;
        // Re-read the coefficients as the solver did (from the 12-digit texts) and the roots
        // from the answer, then evaluate in long double.
        const long double A = std::stold(pretty(a));
        const long double B = std::stold(pretty(b));
        const long double C = std::stold(pretty(c));
        for (const double root : roots_of(bundle.answer)) {
            const long double x = root;
            const long double scale = std::fabs(A * x * x) + std::fabs(B * x) + std::fabs(C);
            // The answer prints 12 digits, so the root itself is only good to about 1e-12.
            const long double derivative_scale = (std::fabs(2 * A * x) + std::fabs(B)) * std::fabs(x) * 1e-11L;
            EXPECT_LE(std::fabs((A * x + B) * x + C), scale * 1e-12L + derivative_scale) << text << " root " << root;
        }
    }
    EXPECT_GT(solved, 100);
}

// A quadratic written without its x term, its constant or both is the same shape with those
// coefficients 0. Independent check: every reported root makes ax² + bx + c vanish, with a, b
// and c written out in the row, and a factorisation expands back to a, b and c.
TEST(AlgebraSolver, QuadraticsWithATermLeftOut) {
    struct Row {
        const char* topic;
        const char* input;
        double a;
        double b;
        double c;
        const char* answer;
        const char* first_expression;
    };
    const Row rows[] = {
        {"factorisation", "x^2-4", 1, 0, -4, "(x - 2)(x + 2)", "x = 2, -2"},
        {"factorisation", "2x^2-8", 2, 0, -8, "2(x - 2)(x + 2)", "x = 2, -2"},
        {"factorisation", "x^2-3x", 1, -3, 0, "(x - 3)(x - 0)", "x = 3, 0"},
        {"factorisation", "-x^2+9", -1, 0, 9, "-1(x + 3)(x - 3)", "x = -3, 3"},
        {"Factorization", "x^2", 1, 0, 0, "(x - 0)(x - 0)", "x = 0, 0"},
        {"simplify", "factor x^2-4", 1, 0, -4, "(x - 2)(x + 2)", "x = 2, -2"},
        {"SIMPLIFICATION", "Factor 2X^2 - 8", 2, 0, -8, "2(x - 2)(x + 2)", "x = 2, -2"},
        {"quadratic_equation", "x^2-4", 1, 0, -4, "x₁ = 2, x₂ = -2", "Δ = 16"},
        {"quadratic_equation", "3x^2-12", 3, 0, -12, "x₁ = 2, x₂ = -2", "Δ = 144"},
        {"quadratic_equation", "x^2-3x", 1, -3, 0, "x₁ = 3, x₂ = 0", "Δ = 9"},
        {"quadratic_equation", "x^2+5x", 1, 5, 0, "x₁ = 0, x₂ = -5", "Δ = 25"},
        {"quadratic_equation", "x^2 - x", 1, -1, 0, "x₁ = 1, x₂ = 0", "Δ = 1"},
        {"quadratic_equation", "-x^2 + 2.25", -1, 0, 2.25, "x₁ = -1.5, x₂ = 1.5", "Δ = 9"},
        {"quadratic_equation", "x^2", 1, 0, 0, "x = 0", "Δ = 0"},
        {"", "x^2-4", 1, 0, -4, "x₁ = 2, x₂ = -2", "Δ = 16"},
        {"numeric_evaluation", "0.5x^2-2", 0.5, 0, -2, "x₁ = 2, x₂ = -2", "Δ = 4"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        ASSERT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_EQ(b.steps.size(), 2u) << row.input;
        EXPECT_EQ(b.steps[0].expression, row.first_expression) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        const bool factorised = b.topic == "factorisation";
        EXPECT_EQ(factorised, std::string(row.answer).find('(') != std::string::npos) << row.input;
        if (!factorised) {
            EXPECT_EQ(b.topic, "quadratic_equation") << row.input;
        }
        const std::vector<double> roots = roots_of(factorised ? b.steps[0].expression : b.answer);
        ASSERT_FALSE(roots.empty()) << row.input;
        for (const double r : roots) EXPECT_NEAR((row.a * r + row.b) * r + row.c, 0.0, 1e-12) << row.input << " at " << r;
        if (factorised) {
            ASSERT_EQ(roots.size(), 2u);
            EXPECT_NEAR(-row.a * (roots[0] + roots[1]), row.b, 1e-12) << row.input;
            EXPECT_NEAR(row.a * roots[0] * roots[1], row.c, 1e-12) << row.input;
        }
    }

    const std::string real_only = "This offline quadratic solver currently returns real roots only";
    const struct {
        const char* topic;
        const char* input;
        std::string message;
    } failures[] = {
        {"factorisation", "x^2+1", real_only},
        {"quadratic_equation", "x^2+1", real_only},
        {"", "x^2+1", real_only},
        {"quadratic_equation", "2x^2+8", real_only},
        {"quadratic_equation", "0x^2-4", "Quadratic coefficient cannot be zero"},
        // A bare sign is no constant, and other terms stay outside the shape.
        {"factorisation", "x^2-", "Expected '('"},
        {"factorisation", "x^2+.5", "Expected '('"},
        {"factorisation", "x^2-4x-4x", "Expected '('"},
        {"factorisation", "x^2*x", "Expected '('"},
    };
    for (const auto& row : failures) expect_error(solve(row.topic, row.input), row.message, row.input);

    // What was answered before keeps its answer: a simplification topic expands the text, and an
    // equation with a term left out is solved on the polynomial path.
    EXPECT_EQ(solve("Simplify", "x^2-4").answer, "x^2 - 4");
    EXPECT_EQ(solve("simplification", "x^2").answer, "x^2");
    for (const char* topic : {"quadratic_equation", "factorisation"}) {
        for (const char* input : {"3x^2=12", "x^2-4=0"}) {
            const SolutionBundle b = solve(topic, input);
            EXPECT_EQ(b.answer, "x₁ = -2, x₂ = 2") << topic << " " << input;
            EXPECT_EQ(b.topic, "quadratic_equation") << topic << " " << input;
            EXPECT_EQ(b.verification.method, "original-equation substitution") << topic << " " << input;
        }
    }
}

// Coefficients typed for a perfect square leave a discriminant of a unit or so in the last place;
// every path that forms one reads it as the 0 it is. Independent check: the row's coefficients,
// scaled to integers, give B² − 4AC = 0 exactly, and the answer is −B/(2A).
TEST(AlgebraSolver, TypedPerfectSquaresHaveADoubleRoot) {
    struct Row {
        const char* topic;
        const char* input;
        long long A;
        long long B;
        long long C;
        const char* answer;
        const char* discriminant_expression;
    };
    const Row rows[] = {
        {"quadratic_equation", "x^2+2.2x+1.21=0", 100, 220, 121, "x = -1.1", "Δ = 0"},
        {"quadratic_equation", "x^2+0.2x+0.01=0", 100, 20, 1, "x = -0.1", "Δ = 0"},
        {"quadratic_equation", "x^2+1.4x+0.49=0", 100, 140, 49, "x = -0.7", "Δ = 0"},
        {"quadratic_equation", "x^2+0.7x+0.1225=0", 10000, 7000, 1225, "x = -0.35", "Δ = 0"},
        {"quadratic_equation", "2.25x^2-0.3x+0.01=0", 225, -30, 1, "x = 0.0666666666667", "Δ = 0"},
        {"quadratic_equation", "x^2=-1.4x-0.49", 100, 140, 49, "x = -0.7", "a = 1, b = 1.4, c = 0.49; discriminant = 0"},
        {"quadratic_equation", "x^2 + 2.2x = -1.21", 100, 220, 121, "x = -1.1",
         "a = 1, b = 2.2, c = 1.21; discriminant = 0"},
        {"factorisation", "x^2+2.2x+1.21", 100, 220, 121, "(x + 1.1)(x + 1.1)", "x = -1.1, -1.1"},
        {"factorisation", "4x^2-4.4x+1.21", 400, -440, 121, "4(x - 0.55)(x - 0.55)", "x = 0.55, 0.55"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.B * row.B - 4 * row.A * row.C, 0) << row.input;
        const SolutionBundle b = solve(row.topic, row.input);
        ASSERT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        bool shown = false;
        for (const Step& step : b.steps) shown = shown || step.expression == row.discriminant_expression;
        EXPECT_TRUE(shown) << row.input;
        for (const double r : roots_of(b.topic == "factorisation" ? b.steps[0].expression : b.answer)) {
            EXPECT_NEAR(r, -static_cast<double>(row.B) / (2.0 * static_cast<double>(row.A)), 1e-12) << row.input;
        }
        EXPECT_NE(b.verification.status, VerificationStatus::verification_failed) << row.input;
    }

    // x² + (k/100)x + (k/200)², typed exactly, on the shape path and the polynomial path; moving the
    // constant by one unit of its last digit changes the discriminant by ∓4e-6, which stays visible.
    for (int k = 1; k <= 400; ++k) {
        const std::string b = pretty(k / 100.0);
        const std::string root = pretty(-k / 200.0);
        const double square = 25.0 * k * k;
        const std::string c = pretty(square / 1e6);
        EXPECT_EQ(solve("quadratic_equation", "x^2+" + b + "x+" + c + "=0").answer, "x = " + root) << k;
        EXPECT_EQ(solve("quadratic_equation", "x^2=-" + b + "x-" + c).answer, "x = " + root) << k;
        EXPECT_EQ(solve("quadratic_equation", "x^2+" + b + "x+" + pretty((square + 1) / 1e6) + "=0").status, "error") << k;
        EXPECT_EQ(roots_of(solve("quadratic_equation", "x^2+" + b + "x+" + pretty((square - 1) / 1e6) + "=0").answer).size(),
                  2u)
            << k;
    }
}

// Roots a millionth or less apart, typed with exact decimal coefficients on the shape path, the
// polynomial path and the factorisation, at several scales. Double rounding of such coefficients
// moved the roots in their sixth digit (1.00000100024, 0.999999999756) or merged them into one;
// the roots are known in closed form from how each row was built, (x − r1)(x − r2). A
// well-separated pair keeps its double answer and its substitution record.
TEST(AlgebraSolver, NearRepeatedRootsKeepTheTypedDigits) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* method;
    };
    constexpr const char* bounded = "bounded 113-bit recomputation";
    const Row rows[] = {
        {"quadratic_equation", "x^2 - 2.000001x + 1.000001 = 0", "x₁ = 1.000001, x₂ = 1", bounded},
        {"quadratic_equation", "x^2 - 2000.001x + 1000001 = 0", "x₁ = 1000.001, x₂ = 1000", bounded},
        {"quadratic_equation", "x^2 - 0.002000001x + 0.000001000001 = 0", "x₁ = 0.001000001, x₂ = 0.001", bounded},
        {"quadratic_equation", "x^2 - 2x + 0.9999999999999999 = 0", "x₁ = 1.00000001, x₂ = 0.99999999", bounded},
        {"quadratic_equation", "x^2 - 200x + 9999.999999999999 = 0", "x₁ = 100.000001, x₂ = 99.999999", bounded},
        {"quadratic_equation", "x^2 + 2x + 0.99999999999999 = 0", "x₁ = -0.9999999, x₂ = -1.0000001", bounded},
        {"quadratic_equation", "x^2 = 2.000001x - 1.000001", "x₁ = 1.000001, x₂ = 1", bounded},
        {"quadratic_equation", "(x - 1000)(x - 1000.001) = 0", "x₁ = 1000.001, x₂ = 1000", bounded},
        {"quadratic_equation", "(x + 0.001)(x + 0.001000001) = 0", "x₁ = -0.001000001, x₂ = -0.001", bounded},
        {"factorisation", "x^2-2.000001x+1.000001", "(x - 1.000001)(x - 1)", bounded},
        {"factorisation", "x^2-2000.001x+1000001", "(x - 1000.001)(x - 1000)", bounded},
        {"factorisation", "x^2+2x+0.99999999999999", "(x + 0.9999999)(x + 1.0000001)", bounded},
        {"quadratic_equation", "x^2 - 2.1x + 1.1 = 0", "x₁ = 1.1, x₂ = 1", "Vieta and substitution"},
        {"quadratic_equation", "x^2 = 2.1x - 1.1", "x₁ = 1.1, x₂ = 1", "original-equation substitution"},
        {"factorisation", "x^2-2.1x+1.1", "(x - 1.1)(x - 1)", "expanded-factor comparison"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input;
        EXPECT_EQ(b.verification.method, row.method) << row.input;
        EXPECT_NE(b.verification.status, VerificationStatus::verification_failed) << row.input;
    }
    const SolutionBundle b = solve("quadratic_equation", "x^2 = 2.000001x - 1.000001");
    EXPECT_EQ(b.steps[2].expression, "a = 1, b = -2.000001, c = 1.000001; discriminant = 1e-12");
    EXPECT_EQ(b.steps[4].expression, "x = 1.000001: left = 1.000002, right = 1.000002");
    EXPECT_EQ(b.verification.evidence.rfind("roots recomputed in 113-bit arithmetic from the typed numbers", 0), 0u)
        << b.verification.evidence;
}

// A coefficient that the typed decimals cancel exactly is no term: the degree, and an identity
// or a contradiction, follow the typed numbers and not the residue of double rounding (which
// made 0.1x² + 0.2x² − 0.3x² a quadratic with a root near −1.8e16).
TEST(AlgebraSolver, ExactCancellationsDoNotDecideTheDegree) {
    struct Row {
        const char* input;
        const char* answer;
        const char* collected;
    };
    const Row rows[] = {
        {"0.1x^2+0.2x^2-0.3x^2+x=1", "x = 1", "x - 1 = 0"},
        {"1.1x^2+2.2x^2-3.3x^2+2x=1", "x = 0.5", "2x - 1 = 0"},
        {"x + 0.1 + 0.2 = x + 0.3", "All real x satisfy the equation", "0 = 0"},
        {"x + 100.1 + 200.2 = x + 300.3", "All real x satisfy the equation", "0 = 0"},
        {"x + 100.1 + 200.2 = x + 300.4", "No solution", "-0.1 = 0"},
        // Nor do cancellations the rule does not show as 0 lose their term: (1 + 1e-30 - 1)x^2 is a
        // quadratic term of 1e-30 (three digits of it correctly rounded), whose roots are -1e30 + 1
        // and -1 - 1e-30.
        {"(1+1e-30-1)x^2 + x + 1 = 0", "x₁ = -1e+30, x₂ = -1", "1e-30x^2 + x + 1 = 0"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("simplify", row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.steps.at(1).expression, row.collected) << row.input;
    }
    // A discriminant the rule can neither show as 0 nor tell from it is refused: c keeps 4 digits.
    expect_error(solve("quadratic_equation", "x^2 + 2x + 1e-30/(1+1e-30-1) = 0"),
                 "No digit of the roots is reliable: the coefficients as typed cancel below the rounding of a 113-bit "
                 "computation",
                 "open discriminant");
}

// Terms that the typed decimals cancel exactly leave no coefficient in the collected polynomial;
// double rounding left residues such as 5.55111512313e-17x^2. Each answer is known by hand.
TEST(AlgebraSolver, CollectedCoefficientsAreTheTypedNumbers) {
    struct Row {
        const char* input;
        const char* answer;
    };
    const Row rows[] = {
        {"0.1x^2+0.2x^2-0.3x^2+x", "x"},
        {"1.1x^3+2.2x^3-3.3x^3+x^2", "x^2"},
        {"(x + 0.1)(x - 0.1) - x^2 + 0.01 + x", "x"},
        {"0.1x + 0.2x - 0.3x + 1e-30x^2", "1e-30x^2"},
        {"(x-1000000.1)^2", "x^2 - 2000000.2x + 1.0000002e+12"},
        {"x/3", "0.333333333333x"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("simplify", row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input;
    }
}

TEST(AlgebraSolver, LinearEquations) {
    const SolutionBundle b = solve("linear_equation", "2x+3=11");
    EXPECT_EQ(b.answer, "x = 4");
    EXPECT_EQ(rule_ids(b), (std::vector<std::string>{"ALG_ISOLATE_VARIABLE", "ALG_DIVIDE_COEFFICIENT"}));
    EXPECT_EQ(b.steps[0].expression, "2x = 8");
    EXPECT_EQ(b.steps[1].expression, "x = 4");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
    EXPECT_EQ(b.verification.method, "substitution");
    EXPECT_EQ(b.verification.evidence, "2·4 + 3 = 11");
    const SolutionBundle five = solve("", "x=5");
    EXPECT_EQ(five.answer, "x = 5");
    EXPECT_EQ(five.steps[0].expression, "1x = 5");
    EXPECT_EQ(five.topic, "linear_equation");
    EXPECT_EQ(solve("linear_equation", "-x-2=sqrt(16)").answer, "x = -6");
    EXPECT_EQ(solve("linear_equation", "-x-2=sqrt(16)").verification.evidence, "-1·-6 + -2 = 4");
    EXPECT_EQ(solve("linear_equation", "0.5x = 2pi").answer, "x = 12.5663706144");
    EXPECT_EQ(solve("linear_equation", "3 X + 1 = 2").answer, "x = 0.333333333333");
    // A right-hand side with x goes to the polynomial path.
    const SolutionBundle both = solve("linear_equation", "2x+3=x+1");
    EXPECT_EQ(both.answer, "x = -2");
    EXPECT_EQ(both.verification.method, "original-equation substitution");
    expect_error(solve("linear_equation", "0x+1=2"), "Not a solvable linear equation", "0x");
    expect_error(solve("linear_equation", "2x+=5"), "Expected a number", "bare sign");
    expect_error(solve("linear_equation", "2x+3=1/0"), "Division by zero", "rhs");
    expect_error(solve("linear_equation", "x = 1 = 2"), "Unexpected token near '=2'", "two equals");
}

TEST(AlgebraSolver, RandomLinearEquationsSubstituteBack) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> digits(-999, 999);
    for (int trial = 0; trial < 300; ++trial) {
        const int a = digits(rng) == 0 ? 7 : digits(rng);
        const double a_value = a == 0 ? 7 : a / 10.0;
        const double b = digits(rng) / 100.0;
        const double c = digits(rng);
        const std::string text =
            pretty(a_value) + "x" + (b < 0 ? "-" : "+") + pretty(std::fabs(b)) + "=" + pretty(c);
        const SolutionBundle bundle = solve("linear_equation", text);
        ASSERT_EQ(bundle.status, "success") << text;
        const double x = roots_of(bundle.answer).at(0);
        EXPECT_NEAR(a_value * x + b, c, 1e-9 * (std::fabs(c) + std::fabs(b) + 1)) << text;
    }
}

TEST(AlgebraSolver, PythagoreanIdentity) {
    for (const char* text : {"sin(x)^2+cos(x)^2", "cos(x)^2+sin(x)^2", "SIN(X)^2 + COS(X)^2"}) {
        const SolutionBundle b = solve("trigonometry", text);
        EXPECT_EQ(b.answer, "1") << text;
        EXPECT_EQ(rule_ids(b), std::vector<std::string>{"TRIG_PYTHAGOREAN_IDENTITY"});
        EXPECT_EQ(b.steps[0].explanation, "Use sin²(x) + cos²(x) = 1.");
        EXPECT_EQ(b.verification.method, "trigonometric identity");
        EXPECT_EQ(b.verification.evidence, "Pythagorean identity");
    }
    expect_error(solve("trigonometry", "sin(x)^2+cos(x)^3"), "Expected '('", "not the identity");
}

// An exact value keeps the fixed record. Any other names the check that decided its digits: the
// double computation's own carried bounds where they grant all 12 (most values), the 113-bit
// computation where they do not (a 12th digit the double gets wrong, a typed 1e23 that double
// cannot hold).
TEST(AlgebraSolver, NumericEvaluation) {
    constexpr const char* exact = nullptr;
    constexpr const char* in_double = "bounded double evaluation";
    constexpr const char* in_wide = "bounded 113-bit recomputation";
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* method;  // exact: the answer is the value of the numbers as typed
    };
    const Row rows[] = {
        {"numeric_evaluation", "2*(3+4)^2", "98", exact},
        {"simplify", "2+3", "5", exact},
        {"simplify", "exp(1)", "2.71828182846", in_double},
        {"Simplification", "exp(2)", "7.38905609893", in_double},
        {"trigonometry", "sin(pi/6)", "0.5", in_wide},
        {"logarithms", "ln(e^2)", "2", in_wide},
        {"numeric_evaluation", "  1/3  ", "0.333333333333", in_double},
        {"numeric_evaluation", "2 (3)", "6", exact},
        {"numeric_evaluation", "0.1+0.2", "0.3", exact},
        {"numeric_evaluation", "tan(7*pi/2 + 0.001)", "-999.999666667", in_wide},
        {"numeric_evaluation", "sin(1e23)", "0.701140639861", in_wide},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_EQ(b.steps.size(), 1u);
        EXPECT_EQ(b.steps[0].rule_id, "ALG_EVALUATE");
        if (row.method == exact) {
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
            EXPECT_EQ(b.verification.method, "independent parser evaluation") << row.input;
            EXPECT_EQ(b.verification.evidence, "no variables present") << row.input;
            continue;
        }
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_EQ(b.verification.method, row.method) << row.input;
        const std::string evidence = row.method == in_wide
                                         ? "value recomputed in 113-bit arithmetic from the typed numbers with carried "
                                           "error bounds; largest relative error bound = "
                                         : "value computed in double with error bounds carried from the typed numbers; "
                                           "largest relative error bound = ";
        EXPECT_EQ(b.verification.evidence.rfind(evidence, 0), 0u) << b.verification.evidence;
    }
    expect_error(solve("numeric_evaluation", "2 3"), "Unexpected token near '3'", "2 3");
    expect_error(solve("numeric_evaluation", "Sin(1)"), "Unknown function: Sin", "Sin");
    expect_error(solve("numeric_evaluation", "sqrt(-1)"), "Undefined real expression or numeric overflow", "sqrt");
    expect_error(solve("numeric_evaluation", std::string(64, '(') + "1" + std::string(64, ')')),
                 "Expression nesting exceeds 64 levels", "nesting");
    expect_error(solve("numeric_evaluation", " \t "), "Enter an expression", "blank");
}

// The check that decided the digits is behind the record: an exact value keeps the fixed record,
// any other names the check and its figure; fewer digits are shown with
// the warning and the count, and a value it leaves unknown is refused, never answered 0. The
// expected digits are the values' own, from 50-digit arithmetic.
TEST(AlgebraSolver, NumericEvaluationShowsOnlyConfirmedDigits) {
    const struct {
        const char* input;
        const char* answer;
        const char* warning;
        int digits;  // 0: the exact value, with the fixed record
    } rows[] = {
        {"sin(10^22)", "-0.852200849767", "", 12},
        {"sin(1e23)", "0.701140639861", "", 12},
        {"tan(10^20)", "-0.84460246302", "", 12},
        {"sin(2^52)", "0.874217302624", "", 12},
        // Values of pi's multiples are as good as pi's bound: within it, not exact.
        {"cos(1e17*pi)", "1", "", 12},
        {"sin(1000001pi/6)", "0.5", "", 12},
        {"sin(1000000*pi)", "0", "", 12},
        // The 12th digit of the double was off here; the 113-bit value is shown correctly rounded.
        {"tan(7*pi/2 + 0.001)", "-999.999666667", "", 12},
        {"cos(7*pi/2 + 0.001)", "0.000999999833333", "", 12},
        // Below double's normal range the double keeps few digits or none.
        {"1e-320", "1e-320", "", 0},
        {"(1e-160)^2", "1e-320", "", 0},
        {"exp(-745)*1e300", "2.82235073047e-24", "", 12},
        {"exp(-746)*1e300", "1.03828480952e-24", "", 12},
        {"exp(-730)", "9.22631356912e-318", "", 12},
        {"1e30+0.1-1e30", "0.1",
         "Subtracting nearly equal numbers cancelled their leading digits; only the 3 significant digits that rounding "
         "leaves reliable are shown.",
         3},
        {"sin(1e24*0.1)", "0.7011406399",
         "The sine, cosine or tangent magnifies the rounding of its angle; only the 10 significant digits that rounding leaves "
         "reliable are shown.",
         10},
        // Cancellations below the 12th digit of their terms are 0 on that scale, within the bound
        // stated (1 against 1e50; 2^(10^-50) is 1 + 6.9e-51; the logarithm's argument is
        // 1 + 2e-50).
        {"1e50+1-1e50", "0", "", 12},
        {"2^(10^-50)-1", "0", "", 12},
        {"ln(pi^(exp(-pi)^(pi^pi)))", "0", "", 12},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = solve("numeric_evaluation", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        if (row.digits == 0) {
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
            EXPECT_EQ(b.verification.evidence, "no variables present") << row.input;
        } else {
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
            // All 12 digits may be granted by the double's own bounds; fewer only by the 113-bit
            // computation.
            if (row.digits < 12 || b.verification.method != "bounded double evaluation") {
                EXPECT_EQ(b.verification.method, "bounded 113-bit recomputation") << row.input;
            }
            const std::string confirmed = "; a 113-bit evaluation with carried rounding bounds confirms " +
                                          std::to_string(row.digits) + " significant digits";
            const std::string& evidence = b.verification.evidence;
            EXPECT_EQ(row.digits < 12 && evidence.size() > confirmed.size() &&
                          evidence.compare(evidence.size() - confirmed.size(), confirmed.size(), confirmed) == 0,
                      row.digits < 12)
                << evidence;
        }
        if (*row.warning == '\0') {
            EXPECT_TRUE(b.warnings.empty()) << row.input;
        } else {
            EXPECT_EQ(b.warnings, std::vector<std::string>{row.warning}) << row.input;
        }
    }
    expect_error(solve("numeric_evaluation", "sin(1e300)"),
                 "sin of this argument is unknown: rounded to 113 bits, the numbers as typed leave the angle uncertain "
                 "by more than pi",
                 "sin(1e300)");
    expect_error(solve("numeric_evaluation", "tan(pi/2)"), "tan is undefined at odd multiples of pi/2", "tan(pi/2)");
    // A value whose bound is not far below its scale, and that its bound does not tell from 0,
    // is refused, never answered 0: 1/(1 + 1e-30 - 1) keeps 4 digits, too few to take 1e30 off.
    expect_error(solve("numeric_evaluation", "1/(1+1e-30-1)-1e30"),
                 "Subtracting nearly equal numbers cancelled their leading digits; no digit of the result is reliable",
                 "1/(1+1e-30-1)-1e30");
}

// Identities of the elementary functions, at several scales and near the edges of their
// domains: the 113-bit functions decide each difference as 0 on its scale, as they decide
// 0.1 + 0.2 − 0.3, and the record states the bound; only the logarithms of powers of ten are
// exact arithmetic.
TEST(AlgebraSolver, IdentitiesOfFunctionsAreZero) {
    for (const char* input : {"atan(1)*4-pi", "asin(1)-pi/2", "2^0.5-sqrt(2)", "8^(1/3)-2", "e^2-exp(2)", "exp(1)-e",
                              "10^log(2)-2", "ln(2)+ln(3)-ln(6)", "ln(e)-1", "ln(e^2)-2", "log(1000)-3", "exp(ln(2))-2",
                              "ln(1e-300)+300*ln(10)", "exp(ln(1e-300))*1e300-1", "ln(exp(700))-700",
                              "exp(700)*exp(-700)-1", "log(1e-300)+300", "asin(0.999999)-atan(0.999999/sqrt(1-0.999999^2))",
                              "2*acos(0)-pi", "acos(-0.5)*3-2*pi", "3*asin(0.5)-pi/2", "acos(-1)-pi", "asin(sin(pi/2))-pi/2",
                              "(1e-300)^0.5*1e150-1", "1e300^(1/3)-1e100"}) {
        const SolutionBundle b = solve("numeric_evaluation", input);
        EXPECT_EQ(b.answer, "0") << input;
        if (std::string(input) == "log(1000)-3" || std::string(input) == "log(1e-300)+300") {
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << input;
        } else {
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
            EXPECT_EQ(b.verification.evidence.rfind("value recomputed in 113-bit arithmetic from the typed numbers with "
                                                    "carried error bounds; 0 lies within ",
                                                    0),
                      0u)
                << b.verification.evidence;
        }
        EXPECT_TRUE(b.warnings.empty()) << input;
    }
    // Values of the same functions against 50-digit references, rounded to 12 digits.
    const struct {
        const char* input;
        const char* answer;
    } values[] = {
        {"ln(1e-320)", "-736.827229758"},      {"log(1000.5)", "3.00021709297"},
        {"acos(0.999999)", "0.00141421368022"}, {"asin(-0.999999999999)", "-1.57079491258"},
        {"2^(1/3)", "1.25992104989"},          {"exp(0.5)", "1.6487212707"},
    };
    for (const auto& row : values) EXPECT_EQ(solve("numeric_evaluation", row.input).answer, row.answer) << row.input;
}

TEST(AlgebraSolver, EmptyDomainAndTopic) {
    const SolutionBundle b = solve("", "2+3", "");
    EXPECT_EQ(b.domain, "algebra");
    EXPECT_EQ(b.topic, "simplify");
    EXPECT_EQ(b.answer, "5");
    expect_error(solve("", "x^3+1", ""), "Expected '('", "empty topic is no simplification");
    // The domain word is kept as given (not lower-cased) and never tested.
    EXPECT_EQ(solve("numeric_evaluation", "1+1", "ALGEBRA").domain, "ALGEBRA");
}

TEST(PolynomialAlgebra, SimplificationBundle) {
    SolutionBundle b = solve("simplify", "(x+1)^2");
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"algebra\",\"topic\":\"simplify\","
              "\"answer\":{\"text\":\"x^2 + 2x + 1\"},\"steps\":[{\"rule_id\":\"POLY_EXPAND\",\"explanation\":\"Expand "
              "products and integer powers without changing the polynomial.\",\"expression\":\"(x+1)^2\"},{\"rule_id\":"
              "\"POLY_COLLECT\",\"explanation\":\"Add coefficients belonging to the same power of x.\",\"expression\":"
              "\"x^2 + 2x + 1\"}],\"assumptions\":[],\"warnings\":[],\"verification\":{\"status\":\"verified_numerical\","
              "\"method\":\"formatted-polynomial coefficient round-trip\",\"evidence\":\"Maximum scaled coefficient "
              "residual = 0; tolerance = 1e-10. This checks the emitted polynomial, not arbitrary symbolic "
              "identities.\"},\"visual\":\"\",\"duration_ms\":0}");
}

TEST(PolynomialAlgebra, ReadBackMeasuresTheRoundedText) {
    const SolutionBundle b = solve("simplify", "x/3");
    EXPECT_EQ(b.answer, "0.333333333333x");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.evidence,
              "Maximum scaled coefficient residual = " + poly::format(1.0 / 3 - 0.333333333333) +
                  "; tolerance = 1e-10. This checks the emitted polynomial, not arbitrary symbolic identities.");
}

TEST(PolynomialAlgebra, DegreeThirtyTwoExpansionSucceeds) {
    // The answer is longer than a user input may be; reading it back must still work.
    const SolutionBundle b = solve("simplify", "(2x+3)^32");
    ASSERT_EQ(b.status, "success") << b.answer;
    EXPECT_GT(b.answer.size(), 512u);
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.answer.rfind("4294967296x^32 + 206158430208x^31 + ", 0), 0u);
    // Independent check: the answer's text, read term by term, agrees with (2t+3)^32 at samples.
    const poly::Polynomial p = poly::Parser::for_written_text(b.answer).read();
    for (const double t : {-2.0, -1.5, -1.0, 0.0, 0.5}) {
        const double expected = std::pow(2 * t + 3, 32);
        double scale = 0;
        for (std::size_t i = 0; i < p.coefficients.size(); ++i) scale += std::fabs(p.coefficients[i]) * std::pow(std::fabs(t), i);
        EXPECT_NEAR(poly::evaluate(p, t), expected, 1e-11 * scale) << t;
    }
    EXPECT_EQ(solve("simplify", "(x-1)^32").verification.status, VerificationStatus::verified_numerical);
}

TEST(PolynomialAlgebra, RandomExpansionsAgreeAtSamplePoints) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> digit(-9, 9);
    for (int trial = 0; trial < 200; ++trial) {
        // (p1)(p2)^k - (p3), with small integer coefficients: exact in doubles.
        std::vector<std::vector<int>> parts(3);
        for (auto& part : parts) {
            part.resize(1 + rng() % 4);
            for (int& v : part) v = digit(rng);
        }
        const int k = 1 + static_cast<int>(rng() % 3);
        auto text_of = [](const std::vector<int>& c) {
            std::string out;
            for (std::size_t i = 0; i < c.size(); ++i) {
                out += c[i] < 0 ? '-' : '+';
                out += std::to_string(std::abs(c[i]));
                if (i > 0) out += "x^" + std::to_string(i);
            }
            return "(" + out + ")";
        };
        const std::string input = text_of(parts[0]) + text_of(parts[1]) + "^" + std::to_string(k) + " - " + text_of(parts[2]);
        const SolutionBundle b = solve("simplify", input);
        ASSERT_EQ(b.status, "success") << input << " " << b.answer;
        const poly::Polynomial answer = poly::Parser(b.answer).read();
        for (const double t : {-2.0, -1.0, -0.5, 0.0, 1.0, 3.0}) {
            auto value = [t](const std::vector<int>& c) {
                double v = 0;
                for (std::size_t i = 0; i < c.size(); ++i) v += c[i] * std::pow(t, static_cast<double>(i));
                return v;
            };
            const double expected = value(parts[0]) * std::pow(value(parts[1]), k) - value(parts[2]);
            EXPECT_NEAR(poly::evaluate(answer, t), expected, 1e-9 * (1 + std::fabs(expected))) << input << " at " << t;
        }
    }
}

TEST(PolynomialAlgebra, Equations) {
    const SolutionBundle q = solve_polynomial_algebra({"algebra", "anything", "x^2 - 5x + 6 = 0", "", "manual"});
    EXPECT_EQ(q.topic, "quadratic_equation");
    EXPECT_EQ(q.answer, "x₁ = 3, x₂ = 2");
    EXPECT_EQ(rule_ids(q), (std::vector<std::string>{"ALG_EXPAND_BOTH_SIDES", "ALG_MOVE_TO_ZERO", "ALG_DISCRIMINANT",
                                                     "ALG_STABLE_QUADRATIC", "ALG_SUBSTITUTE_ROOT", "ALG_SUBSTITUTE_ROOT"}));
    EXPECT_EQ(q.steps[0].expression, "x^2 - 5x + 6 = 0");
    EXPECT_EQ(q.steps[1].expression, "x^2 - 5x + 6 = 0");
    EXPECT_EQ(q.steps[2].explanation, "Read a, b and c from the collected equation, then calculate b²−4ac.");
    EXPECT_EQ(q.steps[2].expression, "a = 1, b = -5, c = 6; discriminant = 1");
    EXPECT_EQ(q.steps[4].expression, "x = 3: left = 0, right = 0");
    EXPECT_EQ(q.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(q.verification.method, "original-equation substitution");
    EXPECT_EQ(q.verification.evidence, "Maximum scaled residual = 0; tolerance = 1e-8");

    const SolutionBundle lin = solve_polynomial_algebra({"algebra", "t", "2x + 4 = 0", "", "manual"});
    EXPECT_EQ(lin.topic, "linear_equation");
    EXPECT_EQ(lin.answer, "x = -2");
    EXPECT_EQ(lin.steps[2].expression, "2x = -4; x = -2");
    EXPECT_EQ(lin.steps[3].expression, "x = -2: left = 0, right = 0");

    const SolutionBundle dbl = solve_polynomial_algebra({"algebra", "t", "x^2 = 0", "", "manual"});
    EXPECT_EQ(dbl.answer, "x = 0");
    EXPECT_EQ(dbl.steps[3].rule_id, "ALG_STABLE_QUADRATIC");
    EXPECT_EQ(dbl.steps[3].expression, "x = 0");

    const SolutionBundle all = solve_polynomial_algebra({"algebra", "t", "x = x", "", "manual"});
    EXPECT_EQ(all.answer, "All real x satisfy the equation");
    EXPECT_EQ(all.topic, "t");
    EXPECT_EQ(all.steps.back().explanation, "The two sides are identical for every real x.");
    EXPECT_EQ(all.verification.status, VerificationStatus::verified_exact);
    EXPECT_EQ(all.verification.method, "constant polynomial comparison");
    EXPECT_EQ(all.verification.evidence, "0 = 0");

    const SolutionBundle none = solve_polynomial_algebra({"algebra", "t", "x + 1 = x", "", "manual"});
    EXPECT_EQ(none.answer, "No solution");
    EXPECT_EQ(none.steps.back().explanation, "The remaining nonzero constant cannot equal zero.");
    EXPECT_EQ(none.verification.evidence, "1 = 0");

    EXPECT_EQ(solve_polynomial_algebra({"algebra", "t", "x^3 - x^3 + x = 1", "", "manual"}).topic, "linear_equation");
    EXPECT_EQ(solve("linear_equation", "2(x+3)=x+11").answer, "x = 5");
}

TEST(PolynomialAlgebra, EquationFailures) {
    EXPECT_EQ(polynomial_error("t", "x^3 = 0"), "Equation solving is limited to degree two");
    EXPECT_EQ(polynomial_error("t", "x = 1 = 2"), "Provide one equation at a time or choose linear systems");
    EXPECT_EQ(polynomial_error("t", "= x"), "Polynomial input must be 1–512 bytes");
    EXPECT_EQ(polynomial_error("t", "x ="), "Polynomial input must be 1–512 bytes");
    EXPECT_EQ(polynomial_error("t", "x^2 + 1 = 0"), "No real roots; complex-root output is not implemented for this algebra module");
    EXPECT_EQ(polynomial_error("t", "x = 1e308*10"), "Polynomial calculation overflowed the finite real range");
    EXPECT_EQ(polynomial_error("t", "x^2/x = 1"), "Polynomial division requires a nonzero constant denominator");
    // Each side has its own 512-byte limit.
    const std::string side(512, ' ');
    EXPECT_EQ(polynomial_error("t", std::string("x").append(side, 1).append("=1").append(side, 1)), "(no failure)");
    EXPECT_EQ(polynomial_error("t", "x" + side + "=1"), "Polynomial input must be 1–512 bytes");
    // Through the solver: the no-real-roots failure and the degree limit surface as errors.
    expect_error(solve("quadratic_equation", "x^2 + 1 = 0"),
                 "No real roots; complex-root output is not implemented for this algebra module", "x^2+1");
    expect_error(solve("simplify", "x^33"), "Polynomial exponent must be an integer from 0 to 32", "x^33");
    expect_error(solve("simplify", "(x^2)^17"), "Expanded polynomial degree exceeds 32", "(x^2)^17");
}

TEST(PolynomialAlgebra, SubstitutionIsJudgedAtTheScaleOfItsTerms) {
    // The root 1e10 makes both large terms cancel: L(r) = 1 against R(r) = 0, while the terms
    // themselves are 1e20. The root is right to the last digit, and the check says so.
    const SolutionBundle b = solve("quadratic_equation", "x^2 - 10000000000x + 1 = 0 + 0x");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.answer, "x₁ = 10000000000, x₂ = 1e-10");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.steps[4].expression, "x = 10000000000: left = 1, right = 0");
    // Tiny data are judged against their own size too: a correct root still passes.
    const SolutionBundle tiny = solve("linear_equation", "1e-20x = 3e-20 + 0x^2");
    EXPECT_EQ(tiny.answer, "x = 3");
    EXPECT_EQ(tiny.verification.status, VerificationStatus::verified_numerical);
}

TEST(PolynomialAlgebra, RandomEquationsWithKnownRoots) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> digit(-12, 12);
    for (int trial = 0; trial < 300; ++trial) {
        // (x - r)(x - s) + extra = extra, written with the extra terms on both sides.
        const int r = digit(rng);
        const int s = digit(rng);
        const int e = digit(rng);
        const std::string input = "(x - (" + std::to_string(r) + "))(x - (" + std::to_string(s) + ")) + " +
                                  std::to_string(e) + "x = " + std::to_string(e) + "x";
        const SolutionBundle b = solve("quadratic_equation", input);
        ASSERT_EQ(b.status, "success") << input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
        const std::vector<double> roots = roots_of(b.answer);
        const std::multiset<double> got(roots.begin(), roots.end());
        const std::multiset<double> expected = r == s ? std::multiset<double>{double(r)} : std::multiset<double>{double(r), double(s)};
        EXPECT_EQ(got, expected) << input << " -> " << b.answer;
    }
}

TEST(AlgebraSolver, ShapePatternsAtTheLargestInputs) {
    // The empty domain has no 512-byte limit, so the shape patterns meet up to 4096 bytes.
    std::string sum = "x=1";
    while (sum.size() + 2 <= 4096) sum += "+1";
    ASSERT_EQ(sum.size(), 4095u);
    EXPECT_EQ(solve("", sum + " ", "").answer, "x = 2047");
    std::string digits(4096 - 13, '1');
    expect_error(solve("", "(" + digits + "x^2-1)/(x-1)", ""), "Undefined real expression or numeric overflow", "cancellation");
    expect_error(solve("", digits + "x^2+1x+1=0", ""), "Undefined real expression or numeric overflow", "quadratic");
    expect_error(solve("", digits + "x^2-1", ""), "Undefined real expression or numeric overflow", "term left out");
    expect_error(solve("", "x^2-" + digits, ""), "Undefined real expression or numeric overflow", "constant");
    expect_error(solve("", "x^2-" + std::string(4091, '1') + "x", ""), "Undefined real expression or numeric overflow", "x term");
    expect_error(solve("", "x^2-1" + std::string(4091, 'x'), ""), "Expected '('", "no shape");
    expect_error(solve("", digits + "x+1=1", ""), "Undefined real expression or numeric overflow", "linear");
    // A number of 4096 digits is held by the 113-bit computation; the x after 4095 of them is the
    // fault.
    EXPECT_EQ(solve("", std::string(4096, '1'), "").answer, "1.11111111111e+4095");
    expect_error(solve("", std::string(4095, '1') + "x", ""), "Expected '('", "digits then x");
    std::string decimals = "1";
    while (decimals.size() + 2 <= 4094) decimals += ".1";
    expect_error(solve("", decimals + "x=", ""), "Polynomial input must be 1–512 bytes", "decimals");
    expect_error(solve("simplify", std::string(4096, 'x'), ""), "Polynomial input must be 1–512 bytes", "long polynomial");
    expect_error(solve("", std::string(4096, 'x'), ""), "Expected '('", "long name");
    expect_error(solve("", std::string("1").append(4094, ' ').append("="), ""), "Polynomial input must be 1–512 bytes", "blank run");
    // The algebra domain's own limit is 512 bytes.
    std::string small = "x=1";
    while (small.size() + 2 <= 512) small += "+1";
    EXPECT_EQ(solve("", small).answer, "x = 255");
    expect_error(solve("", small + "+1"), "This expression module accepts at most 512 bytes", "513");
}

// A value of sin, cos or tan of a non-zero number depends on the angle unit, and the answer says
// which one it used; values that do not depend on it carry no such assumption.
TEST(NumericEvaluation, TrigonometricValuesStateTheAngleUnit) {
    const struct {
        const char* topic;
        const char* input;
        const char* answer;
        bool radians;
    } rows[] = {
        {"numeric_evaluation", "sin(30)", "-0.988031624093", true},
        {"numeric_evaluation", "cos(1e15)", nullptr, true},
        {"trigonometry", "tan(pi/4)", "1", true},
        {"numeric_evaluation", "2*sin(pi/6)+1", "2", true},
        {"numeric_evaluation", "sin(pi)", "0", true},
        {"numeric_evaluation", "sin(0)", "0", false},
        {"numeric_evaluation", "asin(1)", "1.57079632679", false},
        {"numeric_evaluation", "2+3", "5", false},
        {"logarithms", "log(1000)", "3", false},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        ASSERT_EQ(b.status, "success") << row.input;
        if (row.answer != nullptr) {
            EXPECT_EQ(b.answer, row.answer) << row.input;
        }
        EXPECT_EQ(b.assumptions, row.radians ? std::vector<std::string>{"Angles are in radians."} : std::vector<std::string>{})
            << row.input;
    }
    // Independent check of the radian reading: sin(30) is sin of 30 radians, not of 30 degrees.
    EXPECT_NEAR(std::stod(solve("numeric_evaluation", "sin(30)").answer), std::sin(30.0), 1e-12);
}

}  // namespace
}  // namespace vantrel
