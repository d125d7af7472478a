/*
 * Tests replay, which takes a network and a vector of unknowns and measures how far that vector is
 * from obeying KCL, each element's branch law and the power balance, optionally writing one JSON
 * row per element; it also tests operating_point, which solves and then checks with replay, and
 * worse, which merges residuals. The helpers read a netlist with optional analysis settings, then
 * stamp and solve it directly, so replay is handed the vector the linear solver produces. The
 * order of the unknowns is whatever stamp assigns. The residuals are relative, so a correct
 * solution leaves them at rounding level.
 */
#include "workbench/circuit_lab/replay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/solver.hpp"

namespace vantrel::workbench {
namespace {

using C = std::complex<double>;

// Empty options become an empty JSON object rather than a parse of the empty string, so the reader
// sees no analysis settings and the network stays a DC one.
Network read(const std::string& netlist, const std::string& options = "") {
    return read_network(ProblemSpec{"", "network", netlist, "", ""},
                        options.empty() ? Json(Json::Object{}) : Json::parse(options));
}

// Only x of the linear solve is kept: that is the vector of unknowns that replay checks element by
// element.
ComplexVector solved(const Network& network) {
    const StampedSystem s = stamp(network, {});
    return solve_linear(s.matrix, s.rhs).x;
}

// Rows hold each complex quantity as an object of named parts, such as "real" and "imag".
double number(const Json& row, const char* key, const char* part) { return row.at(key).at(part).number(); }

TEST(Replay, WritesOneRowPerElementWithAbsorbedPower) {
    const Network network = read("V V1 a 0 5; R R1 a 0 1k");
    // The last argument asks for rows; the residuals come back either way.
    const ReplayResult r = replay(network, solved(network), {}, true);
    EXPECT_LT(r.kcl, 1e-15);
    EXPECT_LT(r.branch_law, 1e-15);
    EXPECT_LT(r.power_balance, 1e-15);
    ASSERT_EQ(r.rows.size(), 2u);
    const Json& v1 = r.rows[0];
    EXPECT_EQ(v1.at("component").string(), "V1");
    EXPECT_EQ(v1.at("type").string(), "V");
    EXPECT_EQ(v1.at("positive").string(), "a");
    EXPECT_EQ(v1.at("negative").string(), "0");
    EXPECT_NEAR(number(v1, "voltage", "real"), 5, 1e-15);
    // The sign is such that voltage times current gives the power absorbed: 5 V across 1 kΩ draws
    // 5 mA, so V1 absorbs 5 × (−0.005) = −0.025 W.
    EXPECT_NEAR(number(v1, "current", "real"), -0.005, 1e-18);
    EXPECT_NEAR(number(v1, "power", "real"), -0.025, 1e-17);
    const Json& r1 = r.rows[1];
    EXPECT_NEAR(number(r1, "current", "real"), 0.005, 1e-18);
    EXPECT_NEAR(number(r1, "power", "real"), 0.025, 1e-17);
    EXPECT_EQ(r1.at("current").object().size(), 4u);
    // Rows do not change the residuals.
    const ReplayResult bare = replay(network, solved(network), {}, false);
    EXPECT_TRUE(bare.rows.empty());
    EXPECT_EQ(bare.kcl, r.kcl);
    EXPECT_EQ(bare.branch_law, r.branch_law);
    EXPECT_EQ(bare.power_balance, r.power_balance);
}

TEST(Replay, CurrentSourceRowsAndReactivePower) {
    // At 50 Hz, I1 drives 2 A into node a, which feeds a resistor, a capacitor and an inductor in
    // parallel; rows follow the netlist order.
    const Network network = read("I I1 0 a 2; R R1 a 0 10; C C1 a 0 1u; L L1 a 0 1", R"({"analysis":"ac","frequency":50})");
    const ReplayResult r = replay(network, solved(network), {}, true);
    const Json& source = r.rows[0];
    EXPECT_NEAR(number(source, "current", "real"), 2, 1e-15);
    // The source delivers: it absorbs negative real power.
    EXPECT_LT(number(source, "power", "real"), 0);
    // The resistor takes no reactive power, the capacitor takes negative reactive power and the
    // inductor positive.
    EXPECT_NEAR(number(r.rows[1], "power", "imag"), 0, 1e-15);
    EXPECT_NEAR(number(r.rows[2], "power", "real"), 0, 1e-15);
    EXPECT_LT(number(r.rows[2], "power", "imag"), 0);
    EXPECT_GT(number(r.rows[3], "power", "imag"), 0);
    EXPECT_LT(std::max({r.kcl, r.branch_law, r.power_balance}), 1e-14);
}

TEST(Replay, MeasuresAWrongSolutionWithoutRefusingIt) {
    const Network network = read("V V1 a 0 5; R R1 a 0 1k");
    // With every unknown zero, V1's law asks for 5 V and finds 0, a relative error of 1; KCL holds
    // trivially because no current flows.
    const ReplayResult zero = replay(network, {0, 0}, {}, false);
    EXPECT_EQ(zero.branch_law, 1);
    EXPECT_EQ(zero.kcl, 0);
    // A branch current 10% too large breaks KCL and the power balance.
    const ReplayResult current = replay(network, {5, -0.0055}, {}, false);
    // The source current of −0.0055 against the resistor's 0.005 leaves 0.0005 unbalanced at node
    // a, which is taken relative to 0.0055 + 0.005 = 0.0105.
    EXPECT_NEAR(current.kcl, 0.0005 / 0.0105, 1e-12);
    EXPECT_NEAR(current.power_balance, 0.0025 / (5 * 0.0055 + 5 * 0.005), 1e-12);
    EXPECT_EQ(current.branch_law, 0);
}

// The correct solutions of these networks stay far below the tolerance, including those whose
// currents are zero by structure or rounding-level differences of equal node voltages, while
// perturbing any one entry by a part in 10^4 (or, for an entry that is zero, by 10^-4 of the
// largest) breaks KCL or a voltage law well beyond it.
TEST(Replay, RoundingPassesAndSmallPerturbationsFail) {
    struct Row {
        std::string netlist;
        std::string options;
    };
    const std::vector<Row> rows = {
        {"V V1 a 0 10; R R1 a b 3; R R2 b c 7", ""},
        {"V V1 a 0 10; R R1 a b 3; R R2 b c 7", R"({"analysis":"ac"})"},
        {"V V1 a 0 5; R R1 a 0 3; V V2 b a 1", ""},
        {"V V1 a 0 5; R R1 a 0 3; E E1 b 0 a 0 2", ""},
        {"V V1 a 0 5; R R1 a b 3; L L1 b c 1m", R"({"analysis":"ac"})"},
        {"V V1 n0 0 1.7; H H1 0 n1 V1 2; V V3 n2 n1 2.5; R R3 n1 0 0.1; R R4 n1 n2 3; R R5 n2 0 47", ""},
        {"V V1 a 0 1000; R R1 a b 1; V V2 b c 1; R R2 c 0 1e6", ""},
    };
    for (const Row& row : rows) {
        const Network network = read(row.netlist, row.options);
        const ComplexVector x = solved(network);
        const ReplayResult good = replay(network, x, {}, false);
        EXPECT_LT(std::max({good.kcl, good.branch_law, good.power_balance}), 1e-9) << row.netlist;
        for (std::size_t k = 0; k < x.size(); ++k) {
            ComplexVector wrong = x;
            // Relative where the entry is not zero, else at the scale of the other entries.
            double largest = 0;
            for (const C& z : x) largest = std::max(largest, std::abs(z));
            // Example: with a largest entry of 10, an entry of 0 becomes 1e-3, while an entry of 2
            // becomes 2.0002.
            wrong[k] = std::abs(x[k]) < 1e-9 * largest ? C(1e-4 * largest) : x[k] * (1 + 1e-4);
            const ReplayResult bad = replay(network, wrong, {}, false);
            // The limit of 1e-7 lies two decades above the 1e-9 that the correct solutions must
            // pass, so the gap between them is tested.
            EXPECT_GT(std::max(bad.kcl, bad.branch_law), 1e-7) << row.netlist << " unknown " << k;
        }
    }
}

TEST(OperatingPoint, SolvesAndVerifiesOrRefuses) {
    const Network network = read("V V1 a 0 10; R R1 a b 1k; R R2 b 0 1k");
    const OperatingPoint point = operating_point(network);
    // Two equal 1 kΩ resistors halve 10 V, so the second unknown, node b, is 5 V.
    EXPECT_NEAR(point.x()[1].real(), 5, 1e-14);
    EXPECT_LT(point.worst, 1e-15);
    EXPECT_EQ(point.worst, std::max({point.kcl, point.branch_law, point.power_balance, point.worst}));
    // Two ideal sources forcing 5 V and 6 V onto the same node cannot both hold, so
    // operating_point fails with this message instead of returning a point.
    EXPECT_EQ(test_support::failure_message([] { operating_point(read("V V1 a 0 5; V V2 a 0 6")); }),
              "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and "
              "incompatible constraints");
}

TEST(Worse, KeepsTheLargestAndAnyNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is kept from either side, so a residual that is not a number is never hidden by a finite
    // one.
    EXPECT_EQ(worse(1, 2), 2);
    EXPECT_EQ(worse(2, 1), 2);
    EXPECT_TRUE(std::isnan(worse(1, nan)));
    EXPECT_TRUE(std::isnan(worse(nan, 5)));
}

}  // namespace
}  // namespace vantrel::workbench
