/*
 * Runs first-order RC and RL step problems through the whole engine and checks the answer, steps,
 * verification and refused inputs. Random circuits are also solved with the closed form final·(1 −
 * e^(−t/τ)) and with a separate Runge–Kutta integration, and the engine's figure must agree with
 * both.
 */
#include "engine/circuit/transient.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/engine.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

using test_support::value_after;

constexpr const char* transient_message = "Transient input: RC Vin R C t or RL Vin R L t (SI values)";

// The topic defaults to rc_transient, but the first word of the input picks the circuit, as the
// keyword test shows.
SolutionBundle solve(const std::string& input, const std::string& topic = "rc_transient") {
    return Engine{}.solve({"circuit", topic, input, "", "manual"}, SolveOptions{});
}

TEST(Transient, CatalogExamples) {
    const SolutionBundle rc = solve("RC 10 1000 0.000001 0.001");
    // τ = 1000 × 1e-6 = 1e-3 s and t = τ, so Vc = 10·(1 − e^−1) ≈ 6.3212 V.
    EXPECT_EQ(rc.answer, "Vc(0.001 s) = 6.32120558829 V");
    EXPECT_EQ(rc.topic, "first_order_transient");
    ASSERT_EQ(rc.steps.size(), 2u);
    EXPECT_EQ(rc.steps[0].rule_id, "TRANSIENT_TIME_CONSTANT");
    EXPECT_EQ(rc.steps[0].explanation, "Find τ = R·C = 0.001 s.");
    EXPECT_EQ(rc.steps[0].expression, "τ = 0.001 s");
    EXPECT_EQ(rc.steps[1].rule_id, "TRANSIENT_RESPONSE");
    EXPECT_EQ(rc.steps[1].explanation, "Apply the zero-initial-condition first-order step response.");
    EXPECT_EQ(rc.steps[1].expression, rc.answer);
    EXPECT_EQ(rc.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(rc.verification.method, "initial/final condition check");
    EXPECT_EQ(rc.verification.evidence, "response is 0 at t=0 and approaches the DC final value");
    EXPECT_TRUE(rc.visual.json().empty());

    // τ = 0.001/1000 = 1e-6 s and t = 1000τ, so IL has settled at 10/1000 = 0.01 A.
    const SolutionBundle rl = solve("RL 10 1000 0.001 0.001", "rl_transient");
    EXPECT_EQ(rl.answer, "IL(0.001 s) = 0.01 A");
    EXPECT_EQ(rl.steps[0].explanation, "Find τ = L/R = 1e-06 s.");
    EXPECT_EQ(rl.verification.status, VerificationStatus::verified_numerical);
}

TEST(Transient, KeywordChoosesTheCircuitAndEdgeTimes) {
    EXPECT_EQ(solve("rc 10 1000 0.000001 0").answer, "Vc(0 s) = 0 V");
    EXPECT_EQ(solve("RL 10 1000 0.001 0.001", "rc_transient").answer, "IL(0.001 s) = 0.01 A");
    // The keyword is read in any letter case, a word past the fifth is ignored, and a negative
    // source is allowed; at t = 0 the response is 0.
    EXPECT_EQ(solve("rL -10 1000 0.001 0 extra", "transient").answer, "IL(0 s) = 0 A");
    // With τ = 1 s and t = 1e9 s the exponential term has vanished, leaving the full source value.
    EXPECT_EQ(solve("RC -5 1 1 1e9").answer, "Vc(1000000000 s) = -5 V");
}

TEST(Transient, Failures) {
    // Negative time, zero R, zero C, negative R or L, missing fields, SI suffixes and a missing
    // keyword all give the one usage message; only an unknown keyword gets its own text.
    for (const char* input : {"RC 10 1000 0.000001 -1", "RC 10 0 0.000001 1", "RC 10 1000 0 1", "RC 10 -1 1 1",
                              "RL 10 1000 -0.001 1", "RC 10 1000 0.000001", "RC", "RC 10 1000 0.000001 1m",
                              "RC 10 1k 0.000001 0.001", "RC 10 1000 1u 0.001", "10 1000 0.000001 0.001"}) {
        const SolutionBundle b = solve(input);
        EXPECT_EQ(b.status, "error") << input;
        EXPECT_EQ(b.answer, transient_message) << input;
    }
    EXPECT_EQ(solve("LC 10 1000 0.001 0.001").answer, "Transient type must be RC or RL");
}

// A separate integration of τ·dy/dt = final − y from y(0) = 0 by classical Runge–Kutta.
double integrate(double final_value, double tau, double t) {
    // With t at most 6τ, each step h is at most 0.0015τ.
    const int steps = 4000;
    const double h = t / steps;
    double y = 0.0;
    const auto slope = [&](double value) { return (final_value - value) / tau; };
    for (int i = 0; i < steps; ++i) {
        const double k1 = slope(y), k2 = slope(y + h / 2 * k1), k3 = slope(y + h / 2 * k2), k4 = slope(y + h * k3);
        y += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    return y;
}

TEST(Transient, RandomCircuitsMatchTheClosedFormAndAnIntegration) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> volts(-24.0, 24.0);
    std::uniform_real_distribution<double> decade(0.0, 1.0);
    std::uniform_real_distribution<double> constants(0.0, 6.0);
    for (int i = 0; i < 100; ++i) {
        const bool rc = i % 2 == 0;
        const double vin = volts(random);
        // R spans 10 Ω to 1e5 Ω and the second element spans 1e-6 to 1e-3, each spread evenly over
        // decades; t runs up to six time constants.
        const double r = 10.0 * std::pow(10.0, 4.0 * decade(random));
        const double x = std::pow(10.0, -6.0 + 3.0 * decade(random));
        const double tau = rc ? r * x : x / r;
        const double t = tau * constants(random);
        char input[160];
        // %.17g writes each double so that it reads back unchanged, so the engine solves exactly
        // the circuit the checks use.
        std::snprintf(input, sizeof input, "%s %.17g %.17g %.17g %.17g", rc ? "RC" : "RL", vin, r, x, t);
        const SolutionBundle b = solve(input);
        ASSERT_EQ(b.status, "success") << input;
        const double final_value = rc ? vin : vin / r;
        const double closed = final_value * (1.0 - std::exp(-t / tau));
        const double value = value_after(b.answer, rc ? " s) = " : " s) = ");
        // Tolerances scale with the final value: 1e-10 against the closed form and 1e-9 against
        // the integration.
        EXPECT_NEAR(value, closed, 1e-10 * std::fabs(final_value)) << input;
        EXPECT_NEAR(value, integrate(final_value, tau, t), 1e-9 * std::fabs(final_value)) << input;
        EXPECT_NEAR(value_after(b.steps[0].expression, "τ = "), tau, 1e-11 * tau) << input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
    }
}

}  // namespace
}  // namespace vantrel
