/*
 * Tests two-mesh analysis through the whole Engine: the input "mesh Vleft Vright Rleft Rright
 * Rshared" is solved for the currents I1 and I2 of two clockwise meshes that share one resistor.
 * solve() sends a manual circuit request for the given topic with default options and returns the
 * resulting bundle. The tests pin the exact bundle for one known circuit, keyword case and
 * trailing words, input errors, a singular matrix, and 200 random circuits checked against
 * Cramer's rule.
 */
#include "engine/circuit/mesh.hpp"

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

// Every malformed input in the tests gets this same message, whatever its fault.
constexpr const char* mesh_message = "Mesh input: mesh Vleft Vright Rleft Rright Rshared (SI values)";

SolutionBundle solve(const std::string& input, const std::string& topic = "mesh_analysis") {
    return Engine{}.solve({"circuit", topic, input, "", "manual"}, SolveOptions{});
}

TEST(Mesh, CatalogExample) {
    const SolutionBundle b = solve("mesh 12 6 1000 1000 1000");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "circuit");
    EXPECT_EQ(b.topic, "mesh_analysis");
    // The equations 2000·I1 − 1000·I2 = 12 and −1000·I1 + 2000·I2 = 6 have determinant 3e6, so I1
    // = 30000/3e6 = 0.01 A and I2 = 24000/3e6 = 0.008 A.
    EXPECT_EQ(b.answer, "I1 = 0.01 A; I2 = 0.008 A");
    ASSERT_EQ(b.steps.size(), 2u);
    EXPECT_EQ(b.steps[0].rule_id, "MESH_KVL");
    EXPECT_EQ(b.steps[0].explanation,
              "Write one KVL equation for each clockwise mesh; the shared-resistor drop is Rshared(I1−I2).");
    EXPECT_EQ(b.steps[0].expression, "(2000)I1 − 1000I2 = 12");
    EXPECT_EQ(b.steps[1].rule_id, "MESH_SOLVE");
    EXPECT_EQ(b.steps[1].explanation, "Solve the two simultaneous mesh equations.");
    EXPECT_EQ(b.steps[1].expression, b.answer);
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "KVL residual");
    EXPECT_EQ(b.verification.evidence, "max residual = 0");
    EXPECT_TRUE(b.visual.json().empty());
    EXPECT_TRUE(b.assumptions.empty());
    EXPECT_TRUE(b.warnings.empty());
}

TEST(Mesh, UncoupledMeshesAndLetterCase) {
    // With Rshared = 0 the meshes are uncoupled, so each current is its own voltage over its own
    // resistor: 12/1000 and 6/1000.
    EXPECT_EQ(solve("Mesh 12 6 1000 1000 0").answer, "I1 = 0.012 A; I2 = 0.006 A");
    EXPECT_EQ(solve("MESH -12 6 1000 1000 0 trailing").answer, "I1 = -0.012 A; I2 = 0.006 A");
    // A request under the topic "mesh" still comes back with the topic mesh_analysis.
    EXPECT_EQ(solve("mesh 12 6 1000 1000 1000", "mesh").topic, "mesh_analysis");
}

TEST(Mesh, Failures) {
    // The cases are a negative shared resistor, a wrong keyword, zero or negative loop resistors,
    // too few values, a unit suffix on a number and a missing keyword.
    for (const char* input : {"mesh 12 6 1000 1000 -1", "loop 12 6 1000 1000 1000", "mesh 12 6 0 1000 1000",
                              "mesh 12 6 1000 -5 1000", "mesh 12 6 1000 1000", "mesh", "mesh 12 6 1000 1000 1k",
                              "mesh 12V 6 1000 1000 1000", "12 6 1000 1000 1000"}) {
        const SolutionBundle b = solve(input);
        EXPECT_EQ(b.status, "error") << input;
        EXPECT_EQ(b.answer, mesh_message) << input;
    }
    // The tiny resistors pass the input checks and are only refused once the solver meets the
    // near-zero matrix.
    EXPECT_EQ(solve("mesh 1 1 1e-13 1e-13 0").answer, "Circuit matrix is singular or disconnected");
}

TEST(Mesh, RandomCircuitsAgreeWithCramersRule) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> volts(-50.0, 50.0);
    std::uniform_real_distribution<double> decade(0.0, 5.0);
    for (int i = 0; i < 200; ++i) {
        const double vl = volts(random), vr = volts(random);
        const double rl = std::pow(10.0, decade(random)), rr = std::pow(10.0, decade(random));
        // Every tenth circuit has Rshared = 0, so the uncoupled case is sampled as well.
        const double rs = i % 10 == 0 ? 0.0 : std::pow(10.0, decade(random));
        char input[200];
        // %.17g prints enough digits for each double to be read back exactly.
        std::snprintf(input, sizeof input, "mesh %.17g %.17g %.17g %.17g %.17g", vl, vr, rl, rr, rs);
        const SolutionBundle b = solve(input);
        ASSERT_EQ(b.status, "success") << input;
        const long double a11 = static_cast<long double>(rl) + rs, a12 = -rs, a22 = static_cast<long double>(rr) + rs;
        const long double det = a11 * a22 - a12 * a12;
        const long double i1 = (vl * a22 - a12 * vr) / det;
        const long double i2 = (a11 * vr - a12 * vl) / det;
        // The tolerance is relative to the total source voltage over the smaller loop resistor, so
        // large and small currents are judged alike.
        const double scale = (std::fabs(vl) + std::fabs(vr)) / std::min(rl, rr);
        EXPECT_NEAR(value_after(b.answer, "I1 = "), static_cast<double>(i1), 1e-10 * scale) << input;
        EXPECT_NEAR(value_after(b.answer, "I2 = "), static_cast<double>(i2), 1e-10 * scale) << input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
    }
}

}  // namespace
}  // namespace vantrel
