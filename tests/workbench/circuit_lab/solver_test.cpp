/*
 * Checks the circuit solver end to end. Netlist text is read into a Network, stamped into a dense
 * or compressed-row system (with stored part state for transient steps), factorised by
 * FactorizedSystem and solved into a LinearSolution that carries a residual and a pivot ratio.
 * Reference code written here (termwise_residual, exact_condition, plain loops) and
 * circuit_testing's dense_solve and random_circuit provide what the solver's results are measured
 * against. Random trials use fixed seeds, so each run draws the same networks and matrices.
 * stamped_pairs and conditioning_systems build shared inputs, each call rebuilding them from its
 * own seed.
 */
#include "workbench/circuit_lab/solver.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/transient.hpp"

namespace vantrel::workbench {
namespace {

using C = std::complex<double>;

// Compared with EXPECT_EQ against the text the solver throws, so it has to match that text
// character for character.
const char* const kSingular =
    "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
    "constraints";
// Expected text for a group with no row or path that fixes its values, as opposed to kSingular's
// dependent or ill-conditioned rows.
const char* const kDisconnected = "Disconnected or underdetermined network; check ground and connections";

// Only the network field of the ProblemSpec is filled. Empty options become an empty JSON object,
// so the netlist's defaults apply. A JSON text such as {"analysis":"ac"} selects the analysis, its
// frequency and its step.
Network read(const std::string& netlist, const std::string& options = "") {
    return read_network(ProblemSpec{"", "network", netlist, "", ""},
                        options.empty() ? Json(Json::Object{}) : Json::parse(options));
}

// Stamps with no stored part state and then solves. Returns the message of whatever either step
// throws, or "(no failure)" when both succeed, as the comparisons below expect.
std::string failure_of(const std::string& netlist, const std::string& options = "") {
    return test_support::failure_message([&] {
        // An empty Memory means capacitors and inductors start from no stored voltage or current.
        const StampedSystem s = stamp(read(netlist, options), {});
        solve_linear(s.matrix, s.rhs);
    });
}

// Largest |A·x - b| of each row over |b| + |A|·|x|.
double termwise_residual(const ComplexMatrix& a, const ComplexVector& x, const ComplexVector& b) {
    // Componentwise backward error. Example: a 1×1 row with a = 1, b = 1 and x = 1.0000001 gives
    // |sum| = 1e-7 and size = 2.0000001, so about 5e-8.
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Starting from -b makes the accumulated sum A·x − b, while size accumulates |b| and each
        // |a|·|x| beside it.
        C sum = -b[i];
        double size = std::abs(b[i]);
        for (std::size_t j = 0; j < a.size(); ++j) {
            sum += a[i][j] * x[j];
            size += std::abs(a[i][j]) * std::abs(x[j]);
        }
        // The 1e-30 floor keeps a row whose b, coefficients and unknowns are all zero from
        // dividing 0 by 0. Such a row then counts as 0.
        worst = std::max(worst, std::abs(sum) / std::max(1e-30, size));
    }
    return worst;
}

// Each entry must lie within 1e-12 of its expected modulus. The 1e-300 term leaves an expected
// zero essentially no slack, so a stamped entry that should be empty must come out as zero.
void expect_matrix(const ComplexMatrix& actual, const ComplexMatrix& expected, const std::string& context) {
    // Stops before indexing when the row counts differ. The column loop below then uses the
    // expected size for every row.
    ASSERT_EQ(actual.size(), expected.size()) << context;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (std::size_t j = 0; j < expected.size(); ++j) {
            EXPECT_NEAR(std::abs(actual[i][j] - expected[i][j]), 0, 1e-12 * std::abs(expected[i][j]) + 1e-300)
                << context << " [" << i << "][" << j << "]";
        }
    }
}

TEST(Stamp, SourceAndResistor) {
    // One node and one source branch: unknowns V(a) and the source current.
    const Network network = read("V V1 a 0 5; R R1 a 0 1k");
    const StampedSystem s = stamp(network, {});
    // Row 0 is the node equation at a: 1/1k = 0.001 from R1, plus the source current's coefficient
    // 1. Row 1 is the source's constraint V(a) = 5, which puts 5 in the right-hand side.
    expect_matrix(s.matrix, {{0.001, 1}, {1, 0}}, "V1 R1");
    EXPECT_EQ(s.rhs, (ComplexVector{0, 5}));
    const LinearSolution solution = solve_linear(s.matrix, s.rhs);
    // With V(a) = 5, the branch row gives 0.001·5 + i = 0, so i = −0.005.
    EXPECT_NEAR(solution.x[0].real(), 5, 1e-15);
    // The source's current flows from ground to a through the source: -5 mA from a to 0.
    EXPECT_NEAR(solution.x[1].real(), -0.005, 1e-18);
    // For this system the residual is exactly zero, not just rounding-sized.
    EXPECT_EQ(solution.residual, 0);
}

TEST(Stamp, CurrentSourceDrivesIntoItsSecondTerminal) {
    // The source runs from 0 to a, so it adds +2 at node a's row. The solution is V(a) = 2·10 =
    // 20.
    const StampedSystem s = stamp(read("I I1 0 a 2; R R1 a 0 10"), {});
    EXPECT_EQ(s.rhs, ComplexVector{2});
    EXPECT_NEAR(solve_linear(s.matrix, s.rhs).x[0].real(), 20, 1e-13);
}

TEST(Stamp, EveryElementInEveryAnalysis) {
    // Unknowns: V(a), V(b), V(c), then branches in statement order.
    const double w = 2 * std::numbers::pi * 50;
    const C j(0, 1);
    // Memory gives each named part's stored state, which the transient rows turn into
    // right-hand-side terms.
    struct Row {
        std::string netlist;
        std::string options;
        Memory memory;
        ComplexMatrix matrix;
        ComplexVector rhs;
    };
    // Worked transient rows. C = 2u with step 1e-3 stamps 2e-6/1e-3 = 0.002 between a and b, and
    // the stored 3.0 forces ±0.002·3 = ±0.006. L = 2m stamps −2e-3/1e-3 = −2 on its branch row,
    // and the stored 0.5 forces −2·0.5 = −1. In DC the capacitor stamps nothing and the inductor
    // is a branch with V(a) − V(b) = 0. The controlled sources place their gain 3 in the
    // controlling node's or branch's column. The AC source 2@30 forces polar(2, π/6).
    const std::vector<Row> rows = {
        {"R R1 a b 4; R R2 b 0 2", "", {}, {{0.25, -0.25}, {-0.25, 0.75}}, {0, 0}},
        {"C C1 a b 1u; R R1 a 0 1; R R2 b 0 1", "", {}, {{1, 0}, {0, 1}}, {0, 0}},
        {"C C1 a b 1u; R R1 a 0 1; R R2 b 0 1", R"({"analysis":"ac","frequency":50})", {},
         {{1. + j * w * 1e-6, -j * w * 1e-6}, {-j * w * 1e-6, 1. + j * w * 1e-6}}, {0, 0}},
        {"C C1 a b 2u; R R1 a 0 1; R R2 b 0 1", R"({"analysis":"transient","step":1e-3})", {{"C1", 3.0}},
         {{1.002, -0.002}, {-0.002, 1.002}}, {0.006, -0.006}},
        {"L L1 a b 2m; R R1 a 0 1", "", {}, {{1, 0, 1}, {0, 0, -1}, {1, -1, 0}}, {0, 0, 0}},
        {"L L1 a b 2m; R R1 a 0 1", R"({"analysis":"ac","frequency":50})", {},
         {{1, 0, 1}, {0, 0, -1}, {1, -1, -j * w * 2e-3}}, {0, 0, 0}},
        {"L L1 a b 2m; R R1 a 0 1", R"({"analysis":"transient","step":1e-3})", {{"L1", 0.5}},
         {{1, 0, 1}, {0, 0, -1}, {1, -1, -2}}, {0, 0, -1}},
        {"I I1 a b 3; R R1 a 0 1; R R2 b 0 1", "", {}, {{1, 0}, {0, 1}}, {-3, 3}},
        {"V V1 a b 2@30; R R1 a 0 1; R R2 b 0 1", R"({"analysis":"ac"})", {}, {{1, 0, 1}, {0, 1, -1}, {1, -1, 0}},
         {0, 0, std::polar(2.0, std::numbers::pi / 6)}},
        {"G G1 a b c 0 3; R R1 a 0 1; R R2 b 0 1; R R3 c 0 1", "", {}, {{1, 0, 3}, {0, 1, -3}, {0, 0, 1}}, {0, 0, 0}},
        {"E E1 a b c 0 3; R R1 a 0 1; R R2 b 0 1; R R3 c 0 1", "", {},
         {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 0}, {1, -1, -3, 0}}, {0, 0, 0, 0}},
        {"V V1 c 0 1; F F1 a b V1 3; R R1 a 0 1; R R2 b 0 1", "", {},
         {{1, 0, 0, 3}, {0, 1, 0, -3}, {0, 0, 0, 1}, {0, 0, 1, 0}}, {0, 0, 0, 1}},
        {"V V1 c 0 1; H H1 a b V1 3; R R1 a 0 1; R R2 b 0 1", "", {},
         {{1, 0, 0, 0, 1}, {0, 1, 0, 0, -1}, {0, 0, 0, 1, 0}, {0, 0, 1, 0, 0}, {1, -1, 0, -3, 0}},
         {0, 0, 0, 1, 0}},
    };
    for (const Row& row : rows) {
        // Each row brings its own memory, so only the transient rows get stored state.
        const StampedSystem s = stamp(read(row.netlist, row.options), row.memory);
        expect_matrix(s.matrix, row.matrix, row.netlist + row.options);
        ASSERT_EQ(s.rhs.size(), row.rhs.size());
        for (std::size_t i = 0; i < row.rhs.size(); ++i) {
            // Right-hand sides are held to an absolute 1e-12, since several expected entries are
            // zero.
            EXPECT_NEAR(std::abs(s.rhs[i] - row.rhs[i]), 0, 1e-12) << row.netlist << " rhs " << i;
        }
    }
}

TEST(Stamp, RightHandSideAloneMatchesTheFullStamp) {
    // A transient network that mixes every element whose right-hand side depends on stored state
    // or sources.
    const Network network = read("V V1 a 0 5; C C1 a b 2u; L L1 b 0 1m; I I1 0 b 1; R R1 b 0 3",
                                 R"({"analysis":"transient","step":1e-4})");
    // Stored state for both reactive parts, with a negative inductor value so that sign errors
    // show.
    const Memory memory{{"C1", 1.5}, {"L1", -0.25}};
    // The right-hand side alone, rebuilt from part_state, must equal the full stamp's exactly. A
    // transient step can then reuse a factorised matrix and restamp only the forcing.
    EXPECT_EQ(stamp_rhs(network, terminals(network), part_state(network, memory)), stamp(network, memory).rhs);
}

TEST(Solver, RefusesUnsolvableNetworks) {
    // Two sources fixing one node to different values, and a floating resistor, give singular
    // rows. In DC a capacitor is open, so its far node b, or a node with only a current source,
    // has nothing that fixes it. An inductor in DC shorts the source, which makes a voltage loop.
    // A transconductance controlled by c leaves c untouched by any element's terminals.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"V V1 a 0 5; V V2 a 0 6", kSingular},
        {"V V1 a 0 5; R R1 b c 1k", kSingular},
        {"V V1 a 0 5; C C1 a b 1u", kDisconnected},
        {"V V1 a 0 5; L L1 a 0 1m", kSingular},
        {"I I1 a 0 1; C C1 a 0 1u", kDisconnected},
        {"R R1 a 0 1; G G1 a 0 c 0 1", kDisconnected},
    };
    for (const auto& [netlist, message] : rows) EXPECT_EQ(failure_of(netlist), message) << netlist;
    // In AC the same capacitor conducts and ties b to a, so the network that failed in DC solves.
    EXPECT_EQ(failure_of("V V1 a 0 5; C C1 a b 1u", R"({"analysis":"ac"})"), "(no failure)");
}

TEST(FactorizedSystem, RefusesMalformedSystems) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows in order: no unknowns and 97 unknowns (outside 1–96), rows of unequal length, infinite
    // and NaN coefficients, a row of zeros (disconnected), rank one (singular), and rows differing
    // by 1e-14, which are refused as ill-conditioned rather than solved.
    const std::vector<std::pair<ComplexMatrix, std::string>> rows = {
        {{}, "Linear network requires 1–96 unknowns"},
        {ComplexMatrix(97, ComplexVector(97, 1.0)), "Linear network requires 1–96 unknowns"},
        {{{1, 0}, {1}}, "Invalid network matrix shape"},
        {{{1, 0, 0}, {0, 1}}, "Invalid network matrix shape"},
        {{{1, inf}, {0, 1}}, "Non-finite network coefficient"},
        {{{1, 0}, {C(0, nan), 1}}, "Non-finite network coefficient"},
        {{{1, 0}, {0, 0}}, kDisconnected},
        {{{1, 2}, {2, 4}}, kSingular},
        {{{1, 1}, {1, 1 + 1e-14}}, kSingular},
    };
    for (const auto& row : rows) {
        // Constructing the factorisation is enough to trigger each refusal. The object is
        // discarded straight away.
        EXPECT_EQ(test_support::failure_message([&] { FactorizedSystem{row.first}; }), row.second) << row.first.size();
    }
    // A valid system, used to check that solve refuses a bad right-hand side as well.
    const FactorizedSystem system(ComplexMatrix{{1, 0}, {0, 2}});
    EXPECT_EQ(test_support::failure_message([&] { system.solve({1}); }), "Network right-hand side has the wrong size");
    EXPECT_EQ(test_support::failure_message([&] { system.solve({1, C(inf, 0)}); }), "Non-finite network forcing");
    // Solving 1e-300·x = 1e10 needs x = 1e310, beyond the largest double, so the solve reports
    // overflow instead of returning infinity.
    const FactorizedSystem tiny(ComplexMatrix{{1e-300}});
    EXPECT_EQ(test_support::failure_message([&] { tiny.solve({1e10}); }), "Network solution overflow");
}

TEST(FactorizedSystem, KeepsTheFirstOfEqualPivotsAndReportsTheScaledPivotRatio) {
    // Column 0 scaled by each row's largest entry gives 1/1 and 2/2, a tie. The first row stays,
    // so the permutation is the identity. The multiplier is 2/1 = 2 and the updated pivot is 2 −
    // 2·0 = 2.
    const FactorizedSystem tie(ComplexMatrix{{1, 0}, {2, 2}});
    EXPECT_EQ(tie.permutation(), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(tie.lu()[1][0], C(2));
    EXPECT_EQ(tie.lu()[1][1], C(2));
    // matrix() returns the matrix as given, not the factors.
    EXPECT_EQ(tie.matrix(), (ComplexMatrix{{1, 0}, {2, 2}}));
    // The pivots 1 and 1e-9 are each 1 against their row's largest entry, so the scaled ratio is 1
    // despite the nine decades between them.
    EXPECT_EQ(FactorizedSystem(ComplexMatrix{{1, 0}, {0, 1e-9}}).pivot_ratio(), 1);
    // Scaled column 0 gives row 0 1/4 = 0.25 and row 1 3/3 = 1, so row 1 is pivoted first.
    const FactorizedSystem swapped(ComplexMatrix{{1, 4}, {3, 1}});
    EXPECT_EQ(swapped.permutation(), (std::vector<std::uint64_t>{1, 0}));
    // Scaled pivots 1 (row 1: 3/3) and then (4 - 1/3)/4.
    EXPECT_NEAR(swapped.pivot_ratio(), (4 - 1.0 / 3) / 4, 1e-15);
    // A real matrix solved with a complex right-hand side.
    const LinearSolution solution = swapped.solve({C(6, 3), C(5, 1)});
    // x = (2 + j/11·..): check by substitution.
    EXPECT_LT(termwise_residual(swapped.matrix(), solution.x, {C(6, 3), C(5, 1)}), 1e-15);
    // The solution reports the pivot ratio of the factorisation it came from.
    EXPECT_EQ(solution.pivot_ratio, swapped.pivot_ratio());
}

// The solver's own solutions of random networks pass its residual test far below 1e-8 and agree
// with a dense solve written here (complete pivoting); the same solutions with their largest
// entry perturbed by one part in 10^4 are refused.
TEST(FactorizedSystem, ResidualAcceptsRoundingAndRefusesAWrongSolution) {
    // A fixed seed, so the same 300 circuits are drawn on every run.
    std::mt19937_64 random(20240611);
    int compared = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Between 1 and 32 nodes, and between nodes and 48 statements. 49 − nodes bounds the
        // random extra count.
        const int nodes = 1 + static_cast<int>(random() % 32);
        const bool ac = trial % 2 == 1;
        const auto circuit =
            circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % (49 - nodes)), ac);
        const Network network = read(circuit.netlist(), ac ? R"({"analysis":"ac","frequency":1000})" : "");
        const StampedSystem s = stamp(network, {});
        const auto reference = circuit_testing::dense_solve(s.matrix, s.rhs);
        // When the reference solve finds no solution, there is nothing to compare.
        if (!reference) continue;
        std::optional<FactorizedSystem> system;
        try {
            system.emplace(s.matrix);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), kSingular);
            continue;
        }
        ++compared;
        const LinearSolution solution = system->solve(s.rhs);
        EXPECT_LT(solution.residual, 1e-12) << circuit.netlist();
        double largest = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < reference->size(); ++i) {
            // Records both the largest reference modulus and its index in one pass.
            if (std::abs((*reference)[i]) > largest) largest = std::abs((*reference)[at = i]);
        }
        for (std::size_t i = 0; i < reference->size(); ++i) {
            // Agreement is measured against the largest component, so components near zero are
            // held to an absolute bound.
            EXPECT_NEAR(std::abs(solution.x[i] - (*reference)[i]), 0, 1e-9 * largest) << circuit.netlist();
        }
        ComplexVector wrong = solution.x;
        // When every component is zero, scaling would change nothing, so the entry is set to 1
        // instead. Otherwise it grows by one part in 10^4.
        wrong[at] = largest == 0 ? C(1) : wrong[at] * (1 + 1e-4);
        // The residual of the wrong solution must exceed the acceptance level, while the solver's
        // own stays below 1e-12.
        EXPECT_GT(system->residual(wrong, s.rhs), 1e-8) << circuit.netlist();
    }
    EXPECT_GT(compared, 250);
}

TEST(FactorizedSystem, StructuralZerosDoNotFailTheResidual) {
    // Currents or voltages that are zero by structure come out as exact zeros or as rounding
    // noise of larger terms. Measured only against the row's own terms (|b| + |A|·|x|) such
    // noise can be the whole row; measured against the terms the elimination combined into the
    // row it stays at rounding level.
    const char* const ac = R"({"analysis":"ac","frequency":159.2})";
    // Networks whose solutions contain components that are zero by structure, each in DC and at
    // about 159.2 Hz (ω ≈ 1000 rad/s). Zero-volt sources, negative controlled gains, and parts of
    // widely differing sizes in parallel produce the rounding noise described above.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"V V1 n0 0 1.7; H H1 0 n1 V1 2; V V3 n2 n1 2.5; R R3 n1 0 0.1; R R4 n1 n2 3; R R5 n2 0 47", ""},
        {"V V1 n0 0 1.7; H H1 0 n1 V1 2; V V3 n2 n1 2.5; R R3 n1 0 0.1; R R4 n1 n2 3; R R5 n2 0 47", ac},
        {"V V1 n0 0 5; C C1 n0 n1 1e-3; C C2 n0 n1 2.2k; R R3 n1 0 2.2k; R R4 0 n1 10k; R R5 n0 n1 1e-3; E E6 n1 0 0 "
         "n1 -1.5",
         ""},
        {"V V1 n0 0 5; C C1 n0 n1 1e-3; C C2 n0 n1 2.2k; R R3 n1 0 2.2k; R R4 0 n1 10k; R R5 n0 n1 1e-3; E E6 n1 0 0 "
         "n1 -1.5",
         ac},
        {"V V1 n0 0 1.7; C C1 n0 0 10k; V V3 n1 0 0; E E3 n2 n0 n1 n2 -1.5; R R4 n0 n1 10k; R R5 n1 0 1m", ""},
        {"V V1 n0 0 1.7; C C1 n0 0 10k; V V3 n1 0 0; E E3 n2 n0 n1 n2 -1.5; R R4 n0 n1 10k; R R5 n1 0 1m", ac},
        {"V V1 n0 0 3.3; R R1 n1 n0 1m; V V3 n3 0 0; R R3 n2 n1 2.2k; L L4 n3 n0 47; L L5 n3 0 0.1; C C6 n1 n3 47", ac},
        {"V V1 a 0 5; R R1 a 0 3; V V2 b a 1", ""},
        {"V V1 a 0 10; R R1 a b 3; R R2 b c 7", ""},
        {"V V1 a 0 10; R R1 a b 3; R R2 b c 7", ac},
    };
    for (const auto& [netlist, options] : rows) {
        const StampedSystem s = stamp(read(netlist, options), {});
        const FactorizedSystem system(s.matrix);
        const LinearSolution solution = system.solve(s.rhs);
        // A tighter bound than the random trials, since the residual here is measured against the
        // combined terms.
        EXPECT_LT(solution.residual, 1e-14) << netlist << options;
        // The same solution from the dense solve here, where that one finds the system regular.
        const auto reference = circuit_testing::dense_solve(s.matrix, s.rhs);
        if (!reference) continue;
        double largest = 0;
        for (const C& z : *reference) largest = std::max(largest, std::abs(z));
        for (std::size_t i = 0; i < s.rhs.size(); ++i) {
            // Where the reference is regular, components match within 1e-12 of its largest
            // modulus.
            EXPECT_NEAR(std::abs(solution.x[i] - (*reference)[i]), 0, 1e-12 * largest) << netlist << options;
        }
    }
}

// A group of nodes tied to ground only through controlling inputs is refused by topology,
// whatever its names and values; a node that only a controlling input touches has an empty row.
TEST(Stamp, RefusesANodeGroupWithoutATerminalPathToGround) {
    // In each group the floating nodes b and c touch ground only as the controlling inputs of E, G
    // or F, or through a source that is itself floating, so the stamp refuses them as singular. A
    // node that appears only as a controlling input (c, and d) has an empty row, so it is reported
    // as disconnected.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"V V1 a 0 5; R R1 b c 1k", kSingular},
        {"V V1 a 0 5; R R1 b c 1k; E E1 d 0 b 0 2; R R2 d 0 1", kSingular},
        {"V V1 a 0 5; R R1 b c 1k; G G1 a 0 b c 1m", kSingular},
        {"V V1 a 0 5; V V2 b c 1; F F1 a 0 V2 2", kSingular},
        {"R R1 a 0 1; G G1 a 0 c 0 1", kDisconnected},
        {"R R1 a 0 1; E E1 a 0 c d 1", kDisconnected},
    };
    for (const auto& row : rows) {
        // The refusal comes from topology, so it must be the same in DC, AC and transient
        // analysis.
        for (const char* options : {"", R"({"analysis":"ac"})", R"({"analysis":"transient"})"}) {
            EXPECT_EQ(test_support::failure_message([&] { stamp(read(row.first, options), {}); }), row.second)
                << row.first << options;
        }
    }
    // One resistor from c to ground gives the b–c group a terminal path, and the network then
    // solves.
    EXPECT_EQ(failure_of("V V1 a 0 5; R R1 b c 1k; R R2 c 0 1"), "(no failure)");
    // A current source and a DC capacitor stamp no coefficient between their terminals.
    const std::vector<std::array<std::string, 3>> joined = {
        {"I I1 0 a 1; R R1 a b 1k; R R2 b a 2k", "", kSingular},
        {"I I1 0 a 1; R R1 a b 1k; R R2 b a 2k", R"({"analysis":"ac"})", kSingular},
        {"V V1 a 0 5; C C1 a b 1u; R R1 b c 1; R R2 c b 2", "", kSingular},
        {"V V1 a 0 5; C C1 a b 1u; R R1 b c 1; R R2 c b 2", R"({"analysis":"ac"})", "(no failure)"},
        {"V V1 a 0 5; G G1 b 0 b 0 1m; R R1 b c 1; R R2 c b 2", "", "(no failure)"},
    };
    // A current source or a DC capacitor joins no nodes, so the resistor pairs behind them float
    // as singular groups. In AC the capacitor couples b to a and the network solves. A
    // transconductance controlled by its own terminals b and 0 acts as a conductance to ground, so
    // it ties b down.
    for (const auto& [netlist, options, message] : joined) {
        EXPECT_EQ(failure_of(netlist, options), message) << netlist << options;
    }
}

// The 1-norm condition number of the row-scaled matrix, from its inverse by Gauss-Jordan.
double exact_condition(const ComplexMatrix& a) {
    // Serves as the reference the condition estimates are measured against. It assumes a square
    // matrix with no all-zero row, since each row is divided by its largest modulus.
    const std::size_t n = a.size();
    ComplexMatrix b = a, inverse(n, ComplexVector(n));
    // Each row is scaled to a largest modulus of 1, the same row scaling the factorisation's pivot
    // choice uses, so both measure one matrix.
    for (std::size_t i = 0; i < n; ++i) {
        double scale = 0;
        for (const C z : b[i]) scale = std::max(scale, std::abs(z));
        for (C& z : b[i]) z /= scale;
        inverse[i][i] = 1;
    }
    // The 1-norm: the largest column sum of moduli.
    const auto norm = [n](const ComplexMatrix& m) {
        double worst = 0;
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0;
            for (std::size_t i = 0; i < n; ++i) sum += std::abs(m[i][j]);
            worst = std::max(worst, sum);
        }
        return worst;
    };
    const double size = norm(b);
    // Gauss–Jordan with partial pivoting. Each pivot row is divided by its pivot and eliminated
    // from every other row. The same operations applied to the identity leave the scaled matrix's
    // inverse in inverse.
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::abs(b[i][k]) > std::abs(b[p][k])) p = i;
        }
        // Rows of the matrix and of the forming inverse are swapped together, so the inverse
        // tracks the same row order.
        std::swap(b[k], b[p]);
        std::swap(inverse[k], inverse[p]);
        const C pivot = b[k][k];
        for (std::size_t j = 0; j < n; ++j) b[k][j] /= pivot, inverse[k][j] /= pivot;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == k) continue;
            const C m = b[i][k];
            for (std::size_t j = 0; j < n; ++j) b[i][j] -= m * b[k][j], inverse[i][j] -= m * inverse[k][j];
        }
    }
    // κ₁ = ‖B‖₁·‖B⁻¹‖₁ of the row-scaled matrix B.
    return size * norm(inverse);
}

// The estimate never exceeds the condition number and seldom falls far below it: random
// matrices from well to badly conditioned, real and complex, of several sizes.
TEST(FactorizedSystem, ConditionEstimateFollowsTheExactConditionNumber) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    int close = 0, total = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Sizes cycle from 1 to 8.
        const std::size_t n = 1 + trial % 8;
        const double spread = std::pow(10.0, trial % 10);  // up to 1e9 between columns
        ComplexMatrix a(n, ComplexVector(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // Column j is scaled by spread^(−j/n). With n = 4 and spread 1e9, the last column
                // is 1e9^(−3/4) ≈ 1.8e-7 of the first. Odd trials add an imaginary part.
                a[i][j] = C(unit(random), trial % 2 == 0 ? 0.0 : unit(random)) * std::pow(spread, -double(j) / n);
            }
        }
        const FactorizedSystem system(a);
        const double exact = exact_condition(a);
        const double estimate = system.condition_estimate();
        // An estimate may fall short of the condition number but may exceed it only by rounding.
        EXPECT_LE(estimate, exact * (1 + 1e-6)) << trial;
        // It may fall short by at most a factor 3n, for example 24 at n = 8.
        EXPECT_GE(estimate, exact / (3.0 * static_cast<double>(n))) << trial;
        // Counts estimates within a factor of 2. At least 90% of trials must reach that.
        close += estimate >= exact / 2 ? 1 : 0;
        ++total;
    }
    EXPECT_GT(close, total * 9 / 10);
}

// The same double in both parts, the sign of a zero included.
bool same_bits(C x, C y) {
    // Comparing bit patterns tells −0 from +0, which == does not.
    return std::bit_cast<std::uint64_t>(x.real()) == std::bit_cast<std::uint64_t>(y.real()) &&
           std::bit_cast<std::uint64_t>(x.imag()) == std::bit_cast<std::uint64_t>(y.imag());
}

// Random networks of 1 to 32 nodes in each analysis, stamped densely and by nonzero entries.
struct StampedPair {
    std::string netlist;
    std::string options;
    StampedSystem dense;
    SparseSystem sparse;
};

std::vector<StampedPair> stamped_pairs() {
    // A fixed seed, so every call returns the same 120 networks.
    std::mt19937_64 random(11);
    std::vector<StampedPair> pairs;
    for (int trial = 0; trial < 120; ++trial) {
        const int kind = trial % 3;
        // Trials cycle through DC, AC and transient, and every third trial advances through 1, 4,
        // 12 and 32 nodes.
        const int nodes = std::array{1, 4, 12, 32}[static_cast<std::size_t>(trial / 3 % 4)];
        const int statements = nodes + static_cast<int>(random() % static_cast<unsigned>(49 - nodes));
        const auto circuit = circuit_testing::random_circuit(random, nodes, statements, kind == 1);
        const std::string options = kind == 0 ? "" : kind == 1 ? R"({"analysis":"ac","frequency":50})"
                                                               : R"({"analysis":"transient","step":1e-5})";
        const Network network = read(circuit.netlist(), options);
        // Transient networks start from the initial state read from an empty object, so both
        // stamps see identical memory.
        const Memory memory = initial_memory(network, Json(Json::Object{}));
        const std::vector<Terminals> ends = terminals(network);
        try {
            // A network is kept only if both stamps succeed. Terminals are computed once and
            // shared, so both stamps read the same ends.
            pairs.push_back({circuit.netlist(), options, stamp(network, ends, memory), stamp_sparse(network, ends, memory)});
        } catch (const std::runtime_error&) {
            // When either stamp throws, the other must throw the same message. If only one throws,
            // the other gives "(no failure)" and the comparison fails.
            EXPECT_EQ(test_support::failure_message([&] { stamp(network, ends, memory); }),
                      test_support::failure_message([&] { stamp_sparse(network, ends, memory); }))
                << circuit.netlist();
        }
    }
    return pairs;
}

TEST(Stamp, SparseStampHoldsEveryNonzeroEntryOfTheDenseStampAsItIs) {
    const std::vector<StampedPair> pairs = stamped_pairs();
    // Most random networks must stamp, so the comparisons below have data.
    EXPECT_GT(pairs.size(), 100u);
    for (const StampedPair& pair : pairs) {
        const SparseMatrix& sparse = pair.sparse.matrix;
        const std::size_t n = pair.dense.matrix.size();
        ASSERT_EQ(sparse.size, n) << pair.netlist;
        // Compressed rows: start holds n + 1 offsets, and row i's entries lie at start[i] up to
        // start[i + 1].
        ASSERT_EQ(sparse.start.size(), n + 1) << pair.netlist;
        for (std::size_t i = 0; i < n; ++i) {
            // Walks the dense row in column order beside the sparse entries, so the sparse columns
            // must be ascending and hold exactly the dense nonzeros.
            std::uint32_t e = sparse.start[i];
            for (std::size_t j = 0; j < n; ++j) {
                const C z = pair.dense.matrix[i][j];
                // A zero of either sign counts as empty, so exact cancellations must drop out of
                // the sparse row.
                if (z == 0.0) continue;
                ASSERT_LT(e, sparse.start[i + 1]) << pair.netlist << pair.options << " row " << i;
                EXPECT_EQ(sparse.column[e], j) << pair.netlist << pair.options << " row " << i;
                EXPECT_TRUE(same_bits(sparse.value[e], z)) << pair.netlist << pair.options << " " << i << "," << j;
                ++e;
            }
            // The row must be exhausted, so no sparse entry lies where the dense one is zero.
            EXPECT_EQ(e, sparse.start[i + 1]) << pair.netlist << pair.options << " row " << i;
        }
        ASSERT_EQ(pair.sparse.rhs.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(pair.sparse.rhs[i], pair.dense.rhs[i])) << i;
        // The sparse stamp lists the entries whose coefficients' sizes exceed the dense entry.
        std::size_t listed = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // dense.stamped holds, per entry, the size of the coefficients stamped into it. A
                // larger size than the result's means terms cancelled there.
                const double stamped = modulus(pair.dense.stamped[i][j]);
                // The negated comparison also skips NaN sizes.
                if (!(stamped > modulus(pair.dense.matrix[i][j]))) continue;
                // Cancellations are listed in row-major order, one per cancelling entry, and none
                // may be left over.
                ASSERT_LT(listed, sparse.cancellations.size()) << pair.netlist << pair.options;
                const Cancellation& c = sparse.cancellations[listed++];
                EXPECT_EQ(c.row, i) << pair.netlist << pair.options;
                EXPECT_EQ(c.column, j) << pair.netlist << pair.options;
                EXPECT_EQ(c.stamped, stamped) << pair.netlist << pair.options;
            }
        }
        EXPECT_EQ(listed, sparse.cancellations.size()) << pair.netlist << pair.options;
    }
}

// Entries that many coefficients reach, in both orders of their terminals and mixed with
// others, are summed as the dense stamp sums them, however the storage the sums are found in
// was left by a larger stamp before.
TEST(Stamp, SparseStampSumsRepeatedEntriesAsTheDenseStamp) {
    // Many parts join a and b in both terminal orders: three resistors, a capacitor, an inductor,
    // a transconductance across its own terminals, and two 1e-9 Ω resistors whose large
    // conductances dwarf the rest.
    const std::string crowded =
        "V V1 a 0 1; R R1 a b 1; R R2 b a 3; R R3 a b 7; C C1 b a 1u; L L1 a b 2m; R R4 b 0 5; "
        "G G1 b a a b 0.25; R R5 a b 1e-9; R R6 b a 1e-9; R R7 b 0 11";
    for (const std::string options : {"", R"({"analysis":"ac","frequency":50})"}) {
        std::ostringstream ladder;
        ladder << "V V1 n1 0 1";
        // A 24-node ladder whose larger stamp runs first, leaving the sparse stamp's storage sized
        // and filled for another network.
        for (int k = 1; k < 24; ++k) ladder << "; R R" << k << " n" << k << " n" << k + 1 << " 2; C C" << k << " n" << k << " 0 1u";
        ladder << "; R R24 n24 0 3";
        const Network large = read(ladder.str(), options);
        const Network network = read(crowded, options);
        const std::vector<Terminals> ends = terminals(network);
        // Three rounds, so any state a previous stamp leaves behind meets the crowded network more
        // than once.
        for (int round = 0; round < 3; ++round) {
            // Only the side effect on storage matters, so the result is discarded.
            static_cast<void>(stamp_sparse(large, terminals(large), Memory{}));
            const StampedSystem dense = stamp(network, ends, Memory{});
            const SparseMatrix sparse = stamp_sparse(network, ends, Memory{}).matrix;
            std::size_t e = 0;
            for (std::size_t i = 0; i < dense.matrix.size(); ++i) {
                for (std::size_t j = 0; j < dense.matrix.size(); ++j) {
                    // Zeros are skipped here as in the sparse layout, so e advances only over
                    // stored entries.
                    if (dense.matrix[i][j] == 0.0) continue;
                    ASSERT_LT(e, sparse.column.size()) << options;
                    EXPECT_EQ(sparse.column[e], j) << options << " row " << i;
                    EXPECT_TRUE(same_bits(sparse.value[e], dense.matrix[i][j])) << options << " " << i << "," << j;
                    ++e;
                }
                EXPECT_EQ(e, sparse.start[i + 1]) << options << " row " << i;
            }
        }
    }
}

TEST(Stamp, SparseStampRefusesWhatTheDenseStampRefuses) {
    // The unsolvable networks of the refusal test, plus the AC case that solves. Both paths must
    // agree on that one too, as "(no failure)".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"V V1 a 0 5; V V2 a 0 6", ""},       {"V V1 a 0 5; R R1 b c 1k", ""},
        {"V V1 a 0 5; C C1 a b 1u", ""},      {"V V1 a 0 5; L L1 a 0 1m", ""},
        {"I I1 a 0 1; C C1 a 0 1u", ""},      {"R R1 a 0 1; G G1 a 0 c 0 1", ""},
        {"V V1 a 0 5; C C1 a b 1u", R"({"analysis":"ac"})"},
    };
    for (const auto& [netlist, options] : rows) {
        const Network network = read(netlist, options);
        // Runs stamping, factorisation and solve by one path. Whichever step fails first supplies
        // the message.
        const auto solved_from = [&](bool sparse) {
            return test_support::failure_message([&] {
                if (sparse) {
                    const SparseSystem s = stamp_sparse(network, terminals(network), {});
                    FactorizedSystem(s.matrix).solve(s.rhs);
                } else {
                    const StampedSystem s = stamp(network, {});
                    FactorizedSystem(s.matrix).solve(s.rhs);
                }
            });
        };
        EXPECT_EQ(solved_from(true), solved_from(false)) << netlist << options;
    }
}

// The factorisation of the nonzero entries solves to the same doubles, signs of zeros included,
// with the same residual, pivots and condition estimate.
TEST(FactorizedSystem, SparseAndDenseFactorisationsAgreeBitForBit) {
    int solved = 0;
    for (const StampedPair& pair : stamped_pairs()) {
        std::optional<FactorizedSystem> dense, sparse;
        // The dense factorisation gets the coefficient sizes as well as the matrix, and the sparse
        // one takes them from its cancellations. Both must refuse or accept alike.
        const std::string refused = test_support::failure_message([&] { dense.emplace(pair.dense.matrix, pair.dense.stamped); });
        EXPECT_EQ(test_support::failure_message([&] { sparse.emplace(pair.sparse.matrix); }), refused) << pair.netlist;
        if (!dense || !sparse) continue;
        ++solved;
        EXPECT_EQ(sparse->permutation(), dense->permutation()) << pair.netlist;
        EXPECT_EQ(sparse->pivot_ratio(), dense->pivot_ratio()) << pair.netlist;
        EXPECT_EQ(sparse->condition_estimate(), dense->condition_estimate()) << pair.netlist;
        // The sparse system's matrix() rebuilds the dense matrix exactly.
        EXPECT_EQ(sparse->matrix(), pair.dense.matrix) << pair.netlist;
        const LinearSolution x = sparse->solve(pair.sparse.rhs);
        const LinearSolution y = dense->solve(pair.dense.rhs);
        EXPECT_EQ(x.residual, y.residual) << pair.netlist;
        for (std::size_t i = 0; i < x.x.size(); ++i) EXPECT_TRUE(same_bits(x.x[i], y.x[i])) << pair.netlist << " " << i;
    }
    // At least 60 of the pairs must factorise for the comparison to carry weight.
    EXPECT_GT(solved, 60);
}

// The substitutions of a complex system give the doubles of the complex products formed one by
// one from the factors, rows in their order and entries by column, over scales from the
// subnormal to those whose products overflow (where a product's recovery of infinities decides
// the result).
TEST(FactorizedSystem, ComplexSubstitutionsFormTheComplexProductsBitForBit) {
    // The seed fixes which off-diagonal entries are filled and the values of the entries and
    // forcings.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int checked = 0, overflowed = 0;
    // Scales from 1e-300 to 1e300 send products into the subnormals and past overflow.
    for (const double scale : {1e-300, 1e-150, 1.0, 1e150, 1e300}) {
        for (const double forcing : {1.0, 1e300, std::numeric_limits<double>::infinity()}) {
            for (const std::size_t n : {std::size_t{2}, std::size_t{7}, std::size_t{16}}) {
                ComplexMatrix a(n, ComplexVector(n));
                for (std::size_t i = 0; i < n; ++i) {
                    for (std::size_t j = 0; j < n; ++j) {
                        // An off-diagonal entry is filled when a draw exceeds 0.2, which happens
                        // with probability 0.4.
                        if (i == j || unit(random) > 0.2) a[i][j] = scale * C(unit(random), unit(random));
                    }
                    // Adding 4·scale to each diagonal entry keeps the matrix diagonally dominant,
                    // so it factorises at every scale.
                    a[i][i] += scale * 4.0;
                }
                ComplexVector b(n);
                for (C& z : b) z = C(unit(random), unit(random)) * forcing;
                const FactorizedSystem factors(a);
                ComplexVector y, x;
                // The factors are computed once, and only the substitutions are compared.
                factors.substitute(b, y, x, false);
                // The same substitutions with the complex products themselves.
                const ComplexMatrix lu = factors.lu();
                ComplexVector expected_y(n), expected_x(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // Forward substitution with the unit lower factor, starting from the permuted
                    // forcing. It has no division, since L's diagonal is implicit.
                    C sum = b[factors.permutation()[i]];
                    for (std::size_t j = 0; j < i; ++j) {
                        // Zero factors are skipped, which is what bit-for-bit agreement with the
                        // substitution requires. A zero times an infinite y would otherwise form
                        // NaN.
                        if (lu[i][j] != 0.0) sum -= lu[i][j] * expected_y[j];
                    }
                    expected_y[i] = sum;
                }
                for (std::size_t i = n; i-- > 0;) {
                    C sum = expected_y[i];
                    for (std::size_t j = i + 1; j < n; ++j) {
                        if (lu[i][j] != 0.0) sum -= lu[i][j] * expected_x[j];
                    }
                    // The back substitution multiplies by the reciprocal of the pivot rather than
                    // dividing. The two round differently, and agreement bit for bit requires this
                    // order.
                    expected_x[i] = sum * (1.0 / lu[i][i]);
                }
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(same_bits(y[i], expected_y[i])) << scale << " " << forcing << " " << n << " " << i;
                    EXPECT_TRUE(same_bits(x[i], expected_x[i])) << scale << " " << forcing << " " << n << " " << i;
                    // Counts components that reached infinity, to confirm the overflow cases were
                    // actually exercised.
                    overflowed += std::isinf(x[i].real()) || std::isinf(x[i].imag()) ? 1 : 0;
                }
                ++checked;
            }
        }
    }
    // 5 scales × 3 forcings × 3 sizes = 45 systems.
    EXPECT_EQ(checked, 45);
    EXPECT_GT(overflowed, 0);  // the infinite forcings reach the products' recovery
}

// One system renewed matrix after matrix, DC, AC and transient of 1 to 32 nodes, larger and
// smaller in turn, is each time the system a new factorisation forms: the same factors, solves,
// bounds and estimates, bit for bit, and the same refusals, after which it is renewed again.
TEST(FactorizedSystem, RenewedFactorsAreThoseOfANewFactorisation) {
    const auto expect_same_matrix = [](const ComplexMatrix& a, const ComplexMatrix& b, const std::string& where) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = 0; j < a.size(); ++j) EXPECT_TRUE(same_bits(a[i][j], b[i][j])) << where << " " << i << "," << j;
        }
    };
    // Bounds are compared by bit pattern, so a zero's sign and any NaN must match as well.
    const auto expect_same_bounds = [](const std::vector<double>& a, const std::vector<double>& b, const std::string& where) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i])) << where << " " << i;
        }
    };
    std::vector<StampedPair> pairs = stamped_pairs();
    // Matrices the factorisation refuses, among the others: singular, with a row of zeros, with an
    // infinite coefficient, and of no unknowns.
    const auto matrix = [](std::size_t size, std::vector<std::uint32_t> start, std::vector<std::uint32_t> column,
                           ComplexVector value) {
        // A pair with only a sparse matrix and a forcing of ones. Its dense stamp and netlist are
        // placeholders for the refusal checks.
        StampedPair refused{"refused", "", {}, {}};
        refused.sparse.matrix.size = size;
        refused.sparse.matrix.start = std::move(start);
        refused.sparse.matrix.column = std::move(column);
        refused.sparse.matrix.value = std::move(value);
        refused.sparse.rhs.assign(size, 1.0);
        return refused;
    };
    // In order: a 2×2 matrix of ones (singular), a matrix whose second row is empty, an infinite
    // imaginary coefficient, and a matrix of no unknowns.
    const StampedPair refusing[] = {
        matrix(2, {0, 2, 4}, {0, 1, 0, 1}, {1.0, 1.0, 1.0, 1.0}),
        matrix(2, {0, 1, 1}, {0}, {1.0}),
        matrix(2, {0, 1, 2}, {0, 1}, {1.0, C(0.0, std::numeric_limits<double>::infinity())}),
        matrix(0, {0}, {}, {}),
    };
    // Inserted at indices 7, 26, 45 and 64. Each insertion counts the ones before it, so the
    // refusals are spread between stamped networks.
    for (std::size_t k = 0; k < std::size(refusing); ++k) pairs.insert(pairs.begin() + 7 + 19 * k, refusing[k]);
    // Separate workspaces, so the fresh factorisation cannot share scratch storage with the
    // renewed one.
    FactorizedSystem::Workspace workspace, own;
    std::optional<FactorizedSystem> renewed;
    int compared = 0, refused = 0;
    for (const StampedPair& pair : pairs) {
        const std::string where = pair.netlist + pair.options;
        std::optional<FactorizedSystem> fresh;
        const std::string refusal = test_support::failure_message([&] { fresh.emplace(pair.sparse.matrix, own); });
        // The renewed system is constructed from the first matrix that factorises. Every later
        // pair renews it.
        if (!renewed) {
            if (fresh) renewed.emplace(pair.sparse.matrix, workspace);
            continue;
        }
        // Renewal must refuse with exactly the message a new factorisation gives. After a refusal,
        // the same object is renewed again on the next pair.
        EXPECT_EQ(test_support::failure_message([&] { renewed->renew(pair.sparse.matrix, workspace); }), refusal) << where;
        if (!fresh) {
            ++refused;
            continue;
        }
        ++compared;
        EXPECT_EQ(renewed->real(), fresh->real()) << where;
        EXPECT_EQ(renewed->permutation(), fresh->permutation()) << where;
        EXPECT_EQ(renewed->pivot_ratio(), fresh->pivot_ratio()) << where;
        expect_same_matrix(renewed->matrix(), fresh->matrix(), where);
        expect_same_matrix(renewed->lu(), fresh->lu(), where);
        const LinearSolution x = renewed->solve(pair.sparse.rhs);
        const LinearSolution y = fresh->solve(pair.sparse.rhs);
        EXPECT_EQ(x.residual, y.residual) << where;
        for (std::size_t i = 0; i < x.x.size(); ++i) EXPECT_TRUE(same_bits(x.x[i], y.x[i])) << where << " " << i;
        const std::vector<double> forcing(x.x.size(), 1.0);
        // Rounding bounds are computed from each system's own solution with unit forcing sizes,
        // and must agree bit for bit.
        expect_same_bounds(renewed->rounding_bounds(x.x, forcing), fresh->rounding_bounds(y.x, forcing), where);
        EXPECT_EQ(renewed->condition_estimate(), fresh->condition_estimate()) << where;
        EXPECT_EQ(renewed->screened_conditioning().estimate, fresh->screened_conditioning().estimate) << where;
        // Real systems also offer a real solve. It is checked with the real parts of the forcing.
        if (fresh->real()) {
            std::vector<double> b(x.x.size()), real_x, real_y;
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = pair.sparse.rhs[i].real();
            FactorizedSystem::RealScratch scratch;
            // The shared scratch is reused between the two real solves, so leftover contents must
            // not change the second result.
            EXPECT_EQ(renewed->solve(b, real_x, scratch), fresh->solve(b, real_y, scratch)) << where;
            expect_same_bounds(real_x, real_y, where);
        }
    }
    EXPECT_GT(compared, 60);
    // Exactly the four inserted matrices are refused once a renewed system exists, so every
    // stamped pair here factorises.
    EXPECT_EQ(refused, 4);
}

// The estimate of a network's matrix, in real arithmetic for DC and complex for AC, against the
// exact condition number, on networks of 1 to 32 nodes.
TEST(FactorizedSystem, NetworkConditionEstimateFollowsTheExactConditionNumber) {
    int real = 0, complex = 0;
    for (const StampedPair& pair : stamped_pairs()) {
        std::optional<FactorizedSystem> system;
        // Refusals are swallowed, and only systems that factorise are measured.
        test_support::failure_message([&] { system.emplace(pair.dense.matrix); });
        if (!system) continue;
        const double exact = exact_condition(pair.dense.matrix);
        const double estimate = system->condition_estimate();
        EXPECT_LE(estimate, exact * (1 + 1e-6)) << pair.netlist << pair.options;
        EXPECT_GE(estimate, exact / (3.0 * static_cast<double>(pair.dense.matrix.size()))) << pair.netlist << pair.options;
        (system->real() ? real : complex) += 1;
    }
    EXPECT_GT(real, 30);
    EXPECT_GT(complex, 10);
}

// The stamps of a sweep form, at each frequency, the very matrix stamp_sparse forms, bit for bit,
// with its cancellations and count of terms: capacitors and inductors on and off the diagonal
// beside every kind of element whose coefficients do not change, entries whose coefficients
// cancel, and in DC; and they refuse what it refuses, with its message.
TEST(SparseStamps, FormTheStampedMatrixAtEveryFrequency) {
    // Compares two compressed matrices in full: layout, the most terms summed into an entry,
    // values by bit pattern, and the cancellations with their sizes.
    const auto expect_same = [](const SparseMatrix& a, const SparseMatrix& b) {
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.column, b.column);
        EXPECT_EQ(a.most_terms, b.most_terms);
        ASSERT_EQ(a.value.size(), b.value.size());
        for (std::size_t e = 0; e < a.value.size(); ++e) EXPECT_TRUE(same_bits(a.value[e], b.value[e])) << e;
        ASSERT_EQ(a.cancellations.size(), b.cancellations.size());
        for (std::size_t e = 0; e < a.cancellations.size(); ++e) {
            EXPECT_EQ(a.cancellations[e].row, b.cancellations[e].row);
            EXPECT_EQ(a.cancellations[e].column, b.cancellations[e].column);
            EXPECT_EQ(a.cancellations[e].stamped, b.cancellations[e].stamped);
        }
    };
    // An AC ladder with reactive parts on and off the diagonal; every controlled source beside
    // reactive parts, with H and F controlled by an inductor's current; parallel capacitors and
    // inductors summing into shared entries; and two transconductances of opposite gain that
    // cancel.
    const std::vector<std::string> netlists = {
        "V V1 a 0 1@30; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; C C2 c a 1u; R R2 c 0 330",
        "I I1 0 a 1m; C C1 a b 3.3u; L L1 b 0 0.1; E E1 c 0 a b 2.5; G G1 c 0 b 0 1e-3; R R1 c 0 1k; "
        "H H1 d 0 L1 7; F F1 d 0 L1 0.5; R R2 d 0 47; C C3 d c 1p",
        "V V1 a 0 5; C C1 a b 1u; C C2 b 0 1u; C C3 a b 2u; L L1 b 0 1m; L L2 b 0 1m",
        "V V1 a 0 1; R R1 a b 1k; R R2 a b 1k; R R3 b 0 0.5k; G G1 b 0 a b 1e-3; G G2 b 0 a b -1e-3",
    };
    for (const std::string& netlist : netlists) {
        Network network = read(netlist, R"({"analysis":"ac","frequency":50})");
        const std::vector<Terminals> ends = terminals(network);
        // The stamps are built once. Each frequency below is then set on the network, and the
        // stamps must follow that change when matrix() is called.
        const SparseStamps stamps(network, ends);
        // 159.15494309189535 Hz gives ω = 1000 rad/s. 7.3e10 Hz pushes the capacitor terms far
        // above the resistive ones.
        for (const double frequency : {50.0, 1.0, 159.15494309189535, 1e6, 7.3e10}) {
            network.frequency = frequency;
            SCOPED_TRACE(netlist + " at " + std::to_string(frequency));
            expect_same(stamps.matrix(), stamp_sparse(network, ends, Memory{}).matrix);
        }
    }
    const Network dc = read("V V1 a 0 1; R R1 a b 1k; C C1 b 0 1u; L L1 b 0 1m");
    const std::vector<Terminals> ends = terminals(dc);
    // In DC the reactive parts have no frequency term, and the result must still equal
    // stamp_sparse.
    expect_same(SparseStamps(dc, ends).matrix(), stamp_sparse(dc, ends, Memory{}).matrix);
    // A floating b–c group held by a capacitor; a node d touched only as a controlling input; and
    // both a node like d and a floating capacitor, where the disconnected message takes
    // precedence.
    const std::pair<std::string, std::string> refused[] = {
        {"V V1 a 0 1; R R1 a 0 1k; C C1 b c 1u; R R2 c b 1k", kSingular},
        {"V V1 a 0 1; R R1 a 0 1k; E E1 c 0 a d 2; R R2 c 0 1k", kDisconnected},
        {"V V1 a 0 1; R R1 a 0 1k; E E1 c 0 a d 2; R R2 c 0 1k; C C1 e f 1u", kDisconnected},
    };
    for (const auto& [netlist, message] : refused) {
        const Network network = read(netlist, R"({"analysis":"ac","frequency":50})");
        const std::vector<Terminals> refused_ends = terminals(network);
        EXPECT_EQ(test_support::failure_message([&] { stamp_sparse(network, refused_ends, Memory{}); }), message);
        EXPECT_EQ(test_support::failure_message([&] { SparseStamps(network, refused_ends).matrix(); }), message)
            << netlist;
    }
}

// Random matrices of several spreads, from well to badly conditioned, and random networks, real
// and complex, each factorised where it can be.
std::vector<FactorizedSystem> conditioning_systems() {
    // Random matrices first, then network matrices. Refused ones are dropped, so the indices later
    // used for grouping refer to the kept systems.
    std::vector<ComplexMatrix> matrices;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t n = 1 + trial % 8;
        // Spreads run up to 1e11, two decades beyond the estimate test's, to yield ill-conditioned
        // systems.
        const double spread = std::pow(10.0, trial % 12);
        ComplexMatrix a(n, ComplexVector(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                a[i][j] = C(unit(random), trial % 2 == 0 ? 0.0 : unit(random)) * std::pow(spread, -double(j) / n);
            }
        }
        matrices.push_back(std::move(a));
    }
    for (const StampedPair& pair : stamped_pairs()) matrices.push_back(pair.dense.matrix);
    std::vector<FactorizedSystem> systems;
    for (const ComplexMatrix& a : matrices) {
        std::optional<FactorizedSystem> system;
        test_support::failure_message([&] { system.emplace(a); });
        if (system) systems.push_back(std::move(*system));
    }
    return systems;
}

// The screened conditioning decides as the estimate does, and where it skips the estimate its
// bound stands above it.
TEST(FactorizedSystem, ScreenedConditioningDecidesAsTheEstimate) {
    int screened = 0, ill = 0;
    for (const FactorizedSystem& system : conditioning_systems()) {
        // The full conditioning always runs the estimate. The screened one may settle from a
        // cheaper bound.
        const FactorizedSystem::Conditioning full = system.conditioning();
        const FactorizedSystem::Conditioning quick = system.screened_conditioning();
        ASSERT_EQ(quick.ill, full.ill);
        if (full.ill) {
            EXPECT_EQ(quick.estimate, full.estimate);
            ++ill;
        } else {
            // When the screen settles a system as well conditioned, its bound must not fall below
            // the estimate.
            EXPECT_GE(quick.estimate, full.estimate);
            screened += quick.estimate != full.estimate ? 1 : 0;
        }
    }
    // More than 100 systems must be settled by the screen alone, so the skipping path is
    // exercised.
    EXPECT_GT(screened, 100);
    EXPECT_GT(ill, 10);
}

// The conditioning of several systems combined from screened ones is the combination of their
// conditioning wherever one is ill, the largest estimate included: runs of one to four systems,
// ill and well conditioned mixed.
TEST(FactorizedSystem, CombinedConditioningShowsTheLargestEstimateOfAnIllSet) {
    const std::vector<FactorizedSystem> systems = conditioning_systems();
    int ill = 0, mixed = 0;
    // Windows start every three systems, so consecutive windows overlap and runs of one to four
    // members are drawn from each start.
    for (std::size_t first = 0; first + 4 <= systems.size(); first += 3) {
        for (std::size_t count = 1; count <= 4; ++count) {
            std::vector<const FactorizedSystem*> group;
            FactorizedSystem::Conditioning expected;
            int ill_members = 0;
            for (std::size_t k = first; k < first + count; ++k) {
                group.push_back(&systems[k]);
                // The expected result folds combined() over each member's full conditioning,
                // starting from a default Conditioning.
                expected = combined(expected, systems[k].conditioning());
                ill_members += systems[k].conditioning().ill ? 1 : 0;
            }
            const FactorizedSystem::Conditioning got = combined_conditioning(group);
            // The combined result decides ill-conditioning as the fold does. Its estimate is
            // required to agree only when the set is ill.
            ASSERT_EQ(got.ill, expected.ill) << first << " " << count;
            if (!expected.ill) continue;
            EXPECT_EQ(got.estimate, expected.estimate) << first << " " << count;
            ++ill;
            // Counts ill sets with some well-conditioned members. At least 10 such sets show that
            // a well-conditioned member does not hide an ill one.
            mixed += ill_members < static_cast<int>(count) ? 1 : 0;
        }
    }
    EXPECT_GT(ill, 20);
    EXPECT_GT(mixed, 10);
}

// The double form of same_bits, which also distinguishes −0 from +0.
bool same_bits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

// The dense product, four rows at a time, is each row summed on its own in column order: the
// same doubles over sizes around the blocks of four and scales from subnormal to overflowing,
// infinities and NaNs among the entries.
TEST(DenseProduct, SumsEachRowAsAPlainLoopDoes) {
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double infinity = std::numeric_limits<double>::infinity();
    int checked = 0;
    // Sizes around multiples of four test the leftover rows of the four-row blocks, and 80 tests
    // many full blocks.
    for (const std::size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 13, 80}) {
        // 1e-315 is subnormal, and 1e300 squared overflows.
        for (const double scale : {1e-315, 1e-160, 1.0, 1e160, 1e300}) {
            for (const double odd : {0.0, infinity, std::numeric_limits<double>::quiet_NaN()}) {
                std::vector<double> matrix(n * n), v(n), out;
                // About 35% of entries are zero, since a draw must exceed 0.3 to give a value.
                for (double& value : matrix) value = unit(random) > 0.3 ? scale * unit(random) : 0.0;
                for (double& value : v) value = scale * unit(random);
                // One infinity or NaN is placed in the middle entry, so inf·0 and NaN reach a
                // single row's sum.
                if (odd != 0.0) matrix[(n * n) / 2] = odd;
                dense_product(matrix, v, out);
                ASSERT_EQ(out.size(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    double sum = 0.0;
                    // The reference sums from 0.0 in column order, one row at a time.
                    for (std::size_t j = 0; j < n; ++j) sum += matrix[i * n + j] * v[j];
                    // NaNs may differ in sign or payload, so two NaNs count as a match.
                    EXPECT_TRUE(same_bits(out[i], sum) || (std::isnan(out[i]) && std::isnan(sum)))
                        << n << " " << scale << " " << odd << " " << i;
                }
                ++checked;
            }
        }
    }
    // 10 sizes × 5 scales × 3 middle entries = 150 products.
    EXPECT_EQ(checked, 150);
}

// What a real system's computed inverse times its matrix rests on: sums of products of reals
// formed as complex numbers (the imaginary parts zeros of either sign) and as reals have the same
// modulus, less from 1 or 0, bit for bit, over the edges of the doubles: zeros of either sign,
// subnormals, overflowing products, infinities and NaNs.
TEST(DenseProduct, RealProductsHaveTheModuliOfTheirComplexForms) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values covering signed zeros, the smallest subnormal, a negative subnormal, magnitudes whose
    // products overflow, both infinities and NaN.
    const std::vector<double> values = {0.0, -0.0, 1.0, -2.5, 0x1p-1074, -0x1p-1060, 1e300, -1e300, infinity, -infinity, nan};
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::size_t terms = 1 + round % 4;
        C complex_sum{};
        double real_sum = 0.0;
        for (std::size_t t = 0; t < terms; ++t) {
            const double r = values[pick(random)], value = values[pick(random)];
            // Every third round gives the entry's imaginary part a negative zero, so both zero
            // signs meet the products.
            const double zero = round % 3 == 0 ? -0.0 : 0.0;  // the entry's imaginary part
            complex_sum += C(r, 0.0) * C(value, zero);
            real_sum += r * value;
        }
        for (const double identity : {0.0, 1.0}) {
            // The moduli of 1 − sum and 0 − sum in complex form must equal the real form's
            // absolute values, NaN matching NaN.
            const double complex_modulus = modulus(C(identity) - complex_sum);
            const double real_modulus = std::fabs(identity - real_sum);
            EXPECT_TRUE(same_bits(complex_modulus, real_modulus) || (std::isnan(complex_modulus) && std::isnan(real_modulus)))
                << round << " " << complex_modulus << " " << real_modulus;
            ++checked;
        }
    }
    // 4000 rounds × 2 identity values = 8000 comparisons.
    EXPECT_EQ(checked, 8000);
}

}  // namespace
}  // namespace vantrel::workbench
