#include "workbench/circuit_lab/refinement.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

Network read(const std::string& netlist) {
    return read_network(ProblemSpec{"", "network", netlist, "", ""},
                        Json::parse(R"({"analysis":"ac","frequency":50})"));
}

bool same_bits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

bool same_bits(std::complex<double> x, std::complex<double> y) {
    return same_bits(x.real(), y.real()) && same_bits(x.imag(), y.imag());
}

bool same_bits(const DoubleDouble& x, const DoubleDouble& y) { return same_bits(x.hi, y.hi) && same_bits(x.lo, y.lo); }

void expect_same_solution(Solution& a, Solution& b) {
    ASSERT_EQ(a.x().size(), b.x().size());
    for (std::size_t i = 0; i < a.x().size(); ++i) {
        EXPECT_TRUE(same_bits(a.x()[i], b.x()[i])) << i;
        EXPECT_TRUE(same_bits(a.rounding()[i], b.rounding()[i])) << i;
    }
    const BoundedSolution& p = a.at(Level::refined);
    const BoundedSolution& q = b.at(Level::refined);
    ASSERT_EQ(p.x.size(), q.x.size());
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        EXPECT_TRUE(same_bits(p.x[i].re, q.x[i].re) && same_bits(p.x[i].im, q.x[i].im)) << i;
        EXPECT_TRUE(same_bits(p.bound[i], q.bound[i])) << i;
    }
}

// A DC solution refined in real steps keeps imaginary parts of +0, bit for bit, as the complex
// sums of its steps would leave them, over networks whose values lie decades apart and which take
// several corrections (controlled sources with large gains, values that are not binary).
TEST(RefinedSolution, RealStepsLeaveImaginaryPartsOfPositiveZero) {
    const std::vector<std::string> netlists = {
        "V V1 a 0 5; R R1 a b 2.2k; R R2 b 0 3.3meg; E E1 c 0 b 0 0.05; R R3 c 0 1m",
        "V V1 n1 0 -1.2e-9; L L1 n2 n1 3m; E E2 n3 n2 n1 0 0.05; H H1 n2 n3 H1 10; R R1 n3 0 0.1",
        "I I1 0 a 7u; R R1 a 0 1G; G G1 b 0 a 0 1e-9; R R2 b 0 1p; F F1 c 0 V1 1e6; V V1 c d 0; R R3 d 0 47",
    };
    for (const std::string& netlist : netlists) {
        const Network network = read_network(ProblemSpec{"", "network", netlist, "", ""}, Json::parse("{}"));
        SteadySolve solve = solve_steady(network, terminals(network));
        const BoundedSolution& refined = solve.solution.at(Level::refined);
        for (std::size_t i = 0; i < refined.x.size(); ++i) {
            EXPECT_TRUE(same_bits(refined.x[i].im, DoubleDouble{})) << netlist << " " << i;
            EXPECT_TRUE(std::isfinite(refined.bound[i])) << netlist << " " << i;
        }
    }
}

// Equations renewed frequency after frequency, each refined before the next, are those a sweep
// would form new at each: the same factors, double solution, rounding bounds, refined solution
// and bound, bit for bit; ladders of a few and of many stages, with capacitors and inductors on
// and off the diagonal, entries whose terms cancel, and values decades apart.
TEST(RenewSteadyEquations, FormsTheEquationsOfEachFrequencyAsNewOnesAre) {
    // A ladder of 23 stages: a series resistor, and a capacitor or an inductor to ground, each.
    std::string ladder = "V V1 n0 0 1@15";
    for (int k = 1; k <= 23; ++k) {
        const std::string number = std::to_string(k), before = std::to_string(k - 1);
        ladder.append("; R R").append(number).append(" n").append(before).append(" n").append(number);
        ladder.append(k % 3 == 0 ? " 10" : " 1k");
        ladder.append(k % 2 == 0 ? "; C C" : "; L L").append(number).append(" n").append(number).append(" 0 ");
        ladder.append(k % 2 == 0 ? (k % 4 == 0 ? "1u" : "3.3p") : (k % 5 == 0 ? "10" : "1m"));
    }
    const std::vector<std::string> netlists = {
        "V V1 a 0 1@30; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; C C2 c a 1u; R R2 c 0 330",
        "I I1 0 a 1m; C C1 a b 3.3u; L L1 b 0 0.1; E E1 c 0 a b 2.5; G G1 c 0 b 0 1e-3; R R1 c 0 1k; "
        "H H1 d 0 L1 7; F F1 d 0 L1 0.5; R R2 d 0 47; C C3 d c 1p",
        "V V1 a 0 5; C C1 a b 1u; C C2 b 0 1u; C C3 a b 2u; L L1 b 0 1m; L L2 b 0 1m; R R1 b 0 1e9",
        ladder,
    };
    for (const std::string& netlist : netlists) {
        Network network = read(netlist);
        const std::vector<Terminals> ends = terminals(network);
        const FrequencyStamps stamps(network, ends);
        FactorizedSystem::Workspace workspace, own;
        std::shared_ptr<Equations> renewed;
        const Equations* first = nullptr;
        for (const double frequency : {50.0, 1.0, 159.15494309189535, 1e6, 7.3e10, 3e-3, 2.2e4}) {
            network.frequency = frequency;
            SCOPED_TRACE(netlist.substr(0, 40) + " at " + std::to_string(frequency));
            renew_steady_equations(renewed, network, ends, stamps, workspace);
            if (first == nullptr) first = renewed.get();
            // None but the caller held them: the same equations, renewed in place.
            EXPECT_EQ(renewed.get(), first);
            const std::shared_ptr<Equations> fresh = steady_equations(network, ends, {}, &stamps, &own);
            const FactorizedSystem& a = renewed->factors();
            const FactorizedSystem& b = fresh->factors();
            EXPECT_EQ(a.permutation(), b.permutation());
            const ComplexMatrix p = a.lu(), q = b.lu();
            for (std::size_t i = 0; i < p.size(); ++i) {
                for (std::size_t j = 0; j < p.size(); ++j) EXPECT_TRUE(same_bits(p[i][j], q[i][j])) << i << "," << j;
            }
            SteadySolve x = solve_with(renewed, network, &stamps);
            SteadySolve y = solve_with(fresh, network, &stamps);
            EXPECT_TRUE(same_bits(x.residual, y.residual));
            expect_same_solution(x.solution, y.solution);
        }
    }
}

// How far the typed equations lie from the factors, kept from one frequency to the next and
// measured again at the entries a capacitance or an inductance enters alone, is at every
// frequency what measuring every entry finds, and lists as distance_between does.
TEST(EntryDistances, MeasuredAgainAtTheVaryingEntriesAloneAreThoseOfEveryEntry) {
    const std::vector<std::string> netlists = {
        "V V1 a 0 1@30; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; C C2 c a 1u; R R2 c 0 330",
        "I I1 0 a 1m; C C1 a b 3.3u; L L1 b 0 0.1; E E1 c 0 a b 2.5; G G1 c 0 b 0 1e-3; R R1 c 0 1k; "
        "H H1 d 0 L1 7; F F1 d 0 L1 0.5; R R2 d 0 47; C C3 d c 1p",
        "V V1 a 0 5; C C1 a b 1u; C C2 b 0 1u; C C3 a b 2u; L L1 b 0 1m; L L2 b 0 1m; R R1 b 0 1e9",
        // A capacitance and an inductance whose susceptances cancel near resonance, and
        // conductances that cancel at every frequency.
        "V V1 a 0 1; C C1 a b 1u; L L1 a b 1m; R R1 b 0 1k; G G1 b 0 a b 1e-3; G G2 b 0 a b -1e-3; R R2 a b 3",
    };
    int measured = 0;
    for (const std::string& netlist : netlists) {
        Network network = read(netlist);
        const std::vector<Terminals> ends = terminals(network);
        const FrequencyStamps stamps(network, ends);
        std::vector<double> kept;
        TypedMatrix typed;
        for (const double frequency : {50.0, 1.0, 159.15494309189535, 5032.921210448704, 1e6, 7.3e10, 3e-3}) {
            network.frequency = frequency;
            SCOPED_TRACE(netlist.substr(0, 40) + " at " + std::to_string(frequency));
            const FactorizedSystem factors(stamps.sparse.matrix());
            stamps.typed.matrix(typed);
            entry_distances(factors, typed, kept, kept.empty() ? nullptr : &stamps.typed.varying_entries());
            std::vector<double> every;
            entry_distances(factors, typed, every);
            ASSERT_EQ(kept.size(), every.size());
            for (std::size_t e = 0; e < every.size(); ++e) EXPECT_TRUE(same_bits(kept[e], every[e])) << e;
            std::vector<Cancellation> listed;
            list_distances(typed, kept, listed);
            const std::vector<Cancellation> expected = distance_between(factors, typed);
            ASSERT_EQ(listed.size(), expected.size());
            for (std::size_t k = 0; k < listed.size(); ++k) {
                EXPECT_EQ(listed[k].row, expected[k].row);
                EXPECT_EQ(listed[k].column, expected[k].column);
                EXPECT_TRUE(same_bits(listed[k].stamped, expected[k].stamped));
            }
            measured += static_cast<int>(listed.size());
        }
    }
    EXPECT_GT(measured, 0);
}

// Equations that a solution still refers to are left as they are: new ones are formed, and the
// solution keeps the values of its own frequency.
TEST(RenewSteadyEquations, LeavesEquationsASolutionHolds) {
    Network network = read("V V1 a 0 1@30; R R1 a b 2.2k; C C1 b 0 4.7n; L L1 b c 10m; C C2 c a 1u; R R2 c 0 330");
    const std::vector<Terminals> ends = terminals(network);
    const FrequencyStamps stamps(network, ends);
    FactorizedSystem::Workspace workspace, own;
    std::shared_ptr<Equations> renewed;
    renew_steady_equations(renewed, network, ends, stamps, workspace);
    SteadySolve held = solve_with(renewed, network, &stamps);
    const Equations* before = renewed.get();
    network.frequency = 1e5;
    renew_steady_equations(renewed, network, ends, stamps, workspace);
    EXPECT_NE(renewed.get(), before);
    EXPECT_EQ(&held.solution.equations(), before);
    network.frequency = 50;
    SteadySolve fresh = solve_with(steady_equations(network, ends, {}, &stamps, &own), network, &stamps);
    expect_same_solution(held.solution, fresh.solution);
}

}  // namespace
}  // namespace vantrel::workbench
