#include "workbench/circuit_lab/transient.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

const char* const kRc = "V V1 a 0 5; R R1 a b 1k; C C1 b 0 1u";

Json options_of(const std::string& text) { return Json::parse(text); }

Network read(const std::string& netlist, const Json& options) {
    return read_network(ProblemSpec{"", "network", netlist, "", ""}, options);
}

Transient run(const std::string& netlist, const std::string& options, int steps, const std::string& observe,
              bool record = true) {
    const Json parsed = options_of(options);
    return integrate(read(netlist, parsed), parsed, steps, observe, record);
}

// Backward Euler on dv/dt = (target - v)/tau from v0 has the closed form
// v_k = target + (v0 - target) / (1 + h/tau)^k.
double euler(double target, double v0, double h_over_tau, int k) {
    return target + (v0 - target) / std::pow(1 + h_over_tau, k);
}

TEST(InitialMemory, StartsAtZeroAndReadsInitialConditions) {
    const Json options = options_of(R"({"analysis":"transient","initial":{"C1":2,"L1":-0.5}})");
    const Network network = read("V V1 a 0 5; C C1 a b 1u; L L1 b 0 1m; C C2 b 0 1n", options);
    EXPECT_EQ(initial_memory(network, options), (Memory{{"C1", 2.0}, {"C2", 0.0}, {"L1", -0.5}}));
    const Json none = options_of(R"({"analysis":"dc","initial":{}})");
    EXPECT_EQ(initial_memory(read("C C1 a 0 1u; R R1 a 0 1", none), none), (Memory{{"C1", 0.0}}));
}

TEST(InitialMemory, RefusesEachFaultInKeyOrder) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"analysis":"dc","initial":{"C1":2}})", "Initial conditions apply only to transient analysis"},
        {R"({"analysis":"ac","initial":{"R1":2}})", "Initial conditions apply only to transient analysis"},
        {R"({"analysis":"transient","initial":{"R1":1}})",
         "Initial condition must name a capacitor voltage or inductor current: R1"},
        {R"({"analysis":"transient","initial":{"C1":"2"}})", "Expected a finite number"},
        {R"({"analysis":"transient","initial":{"C1":2e9}})", "Initial condition is too large"},
        {R"({"analysis":"transient","initial":{"C1":-1.0000001e9}})", "Initial condition is too large"},
        {R"({"analysis":"transient","initial":5})", "Expected an object"},
        // Members in ascending key order: "A9" before "C1".
        {R"({"analysis":"transient","initial":{"C1":1e10,"A9":0}})",
         "Initial condition must name a capacitor voltage or inductor current: A9"},
    };
    for (const auto& [options, message] : rows) {
        const Json parsed = options_of(options);
        const Network network = read("C C1 a 0 1u; R R1 a 0 1", parsed);
        EXPECT_EQ(test_support::failure_message([&] { initial_memory(network, parsed); }), message) << options;
    }
    const Json edge = options_of(R"({"analysis":"transient","initial":{"C1":1e9}})");
    EXPECT_EQ(initial_memory(read("C C1 a 0 1u; R R1 a 0 1", edge), edge).at("C1"), 1e9);
}

TEST(Integrate, FirstStepOfAnRcCharge) {
    const Transient t = run(kRc, R"({"analysis":"transient","step":1e-4})", 1, "b");
    ASSERT_EQ(t.points.size(), 1u);
    EXPECT_NEAR(t.points[0].time, 1e-4, 1e-20);
    EXPECT_NEAR(t.points[0].volts, 5 * 0.1 / 1.1, 1e-14);
    // The memory is the one the last step was computed with: the initial state here.
    EXPECT_EQ(t.memory, (Memory{{"C1", 0.0}}));
    const ReplayResult check = replay(read(kRc, options_of(R"({"analysis":"transient","step":1e-4})")), t.x, t.memory, false);
    EXPECT_LT(std::max(check.kcl, check.branch_law), 1e-14);
}

TEST(Integrate, ChargedCapacitorStaysAtTheSourceVoltage) {
    const Transient t = run(kRc, R"({"analysis":"transient","initial":{"C1":5}})", 100, "b");
    ASSERT_EQ(t.points.size(), 100u);
    for (const TimePoint& point : t.points) EXPECT_NEAR(point.volts, 5, 1e-12);
    EXPECT_LT(t.max_kcl, 1e-7);
}

// The recurrence of every recorded point, an RC charge and an RL rise each, against the closed
// form of backward Euler and, within the method's first-order error, against the exponential.
TEST(Integrate, RcAndRlRunsFollowTheClosedForm) {
    struct Row {
        std::string netlist;
        std::string observe;
        double tau;
        double target;  // observed voltage as t grows
        double start;   // observed voltage's state at t = 0
        double h;
        int steps;
        std::string initial;
    };
    const std::vector<Row> rows = {
        {kRc, "b", 1e-3, 5, 0, 1e-5, 399, ""},
        {kRc, "b", 1e-3, 5, 0, 1e-4, 2000, ""},
        {kRc, "b", 1e-3, 5, 2, 2e-5, 600, R"(,"initial":{"C1":2})"},
        // The inductor's voltage V(b) = 5 - R·i decays as i rises to 50 mA.
        {"V V1 a 0 5; R R1 a b 100; L L1 b 0 10m", "b", 1e-4, 0, 5, 1e-6, 1000, ""},
        // Starting from 20 mA the first step already has V(b) = 5 - 100·i_1.
        {"V V1 a 0 5; R R1 a b 100; L L1 b 0 10m", "b", 1e-4, 0, 3, 1e-6, 450, R"(,"initial":{"L1":0.02})"},
    };
    for (const Row& row : rows) {
        const std::string options = std::string(R"({"analysis":"transient","step":)") + format(row.h, 17) + row.initial + "}";
        const Transient t = run(row.netlist, options, row.steps, row.observe);
        const double ratio = row.h / row.tau;
        for (const TimePoint& point : t.points) {
            const double time = point.time;
            const int k = static_cast<int>(std::lround(time / row.h));
            const double v = point.volts;
            EXPECT_NEAR(v, euler(row.target, row.start, ratio, k), 1e-9) << row.netlist << " k=" << k;
            const double exact = row.target + (row.start - row.target) * std::exp(-time / row.tau);
            EXPECT_NEAR(v, exact, ratio * std::fabs(row.start - row.target)) << row.netlist << " k=" << k;
        }
        EXPECT_LT(t.max_residual, 1e-12);
        EXPECT_LT(t.max_kcl, 1e-9);
    }
}

TEST(Integrate, RecordsEveryStepBelow400AndAStrideAbove) {
    const std::vector<std::pair<int, std::size_t>> rows = {{1, 1}, {100, 100}, {399, 399}, {400, 201},
                                                           {599, 301}, {2000, 201}};
    for (const auto& [steps, points] : rows) {
        const Transient t = run(kRc, R"({"analysis":"transient","step":1e-5})", steps, "b");
        ASSERT_EQ(t.points.size(), points) << steps;
        EXPECT_NEAR(t.points.back().time, steps * 1e-5, 1e-15) << steps;
    }
    const Transient stride = run(kRc, R"({"analysis":"transient","step":1e-5})", 599, "b");
    EXPECT_NEAR(stride.points[1].time, 2e-5, 1e-18);
    EXPECT_TRUE(run(kRc, R"({"analysis":"transient"})", 50, "b", false).points.empty());
    const Transient ground = run(kRc, R"({"analysis":"transient"})", 10, "0");
    for (const TimePoint& point : ground.points) EXPECT_EQ(point.volts, 0);
    const Transient none = run(kRc, R"({"analysis":"transient"})", 0, "b");
    EXPECT_TRUE(none.x.empty());
    EXPECT_TRUE(none.points.empty());
}

TEST(Integrate, InductorStartsWithItsInitialCurrent) {
    // 2 mA from a to b through L1 at t = 0, returning through R1 (R2 carries nothing): it decays
    // as i/(1 + h·R1/L)^k.
    const Transient t = run("L L1 a b 1; R R1 a b 1k; R R2 b 0 1", R"({"analysis":"transient","step":1e-4,"initial":{"L1":0.002}})",
                            3, "a");
    const double ratio = 1e-4 * 1000 / 1;
    EXPECT_NEAR(t.x[2].real(), 0.002 / std::pow(1 + ratio, 3), 1e-15);
    EXPECT_NEAR(t.memory.at("L1"), 0.002 / std::pow(1 + ratio, 2), 1e-15);
}

TEST(Integrate, SeriesRlcReachesSteadyStateVerified) {
    // Currents decay to rounding level while the node voltages stay at the source voltage.
    const Transient t = run("V V1 a 0 5; R R1 a b 10; L L1 b c 1m; C C1 c 0 10u",
                            R"({"analysis":"transient","step":1e-5})", 2000, "c");
    EXPECT_NEAR(t.x[2].real(), 5, 1e-9);
    EXPECT_LT(std::abs(t.x[4]), 1e-12);
    EXPECT_LT(t.max_residual, 1e-12);
    EXPECT_LT(t.max_kcl, 1e-9);
}

// The largest |h·s| over the natural frequencies against closed forms, at several steps: an RC
// lag (1/RC), an undamped and a damped LC (1/sqrt(LC)), two capacitors in parallel (one mode),
// a capacitor across a source (a constraint: no mode), an RL lag (R/L) and no reactive element.
TEST(StepResolution, IsTheStepTimesTheFastestNaturalFrequency) {
    struct Row {
        std::string netlist;
        double rate;  // the fastest |s| in 1/s
    };
    const std::vector<Row> rows = {
        {kRc, 1e3},
        {"L L1 a 0 1m; C C1 a 0 1u", 1 / std::sqrt(1e-3 * 1e-6)},
        {"V V1 a 0 1; R R1 a b 1; L L1 b c 1m; C C1 c 0 1u", 1 / std::sqrt(1e-3 * 1e-6)},
        {"V V1 a 0 5; R R1 a b 1k; C C1 b 0 1u; C C2 b 0 3u", 1 / (1e3 * 4e-6)},
        {"V V1 a 0 5; C C1 a 0 1u; R R1 a b 1k; C C2 b 0 10u", 1 / (1e3 * 10e-6)},
        {"V V1 a 0 5; R R1 a b 50; L L1 b 0 10m", 50 / 10e-3},
        {"V V1 a 0 5; R R1 a 0 1k", 0},
    };
    for (const Row& row : rows) {
        for (const double h : {1e-7, 1e-4, 1e-1}) {
            const Json options = options_of(R"({"analysis":"transient","step":)" + format(h, 17) + "}");
            const double found = step_resolution(read(row.netlist, options));
            EXPECT_NEAR(found, h * row.rate, 1e-9 * h * row.rate) << row.netlist << " h=" << h;
        }
    }
}

// A transient step is solved and replayed in real arithmetic: the same doubles as the complex
// solve's real parts and the same residuals as the complex replay, on random networks of every
// size with random capacitor and inductor states.
TEST(RealStep, SolvesAndReplaysAsTheComplexPathDoes) {
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(-1, 1);
    int compared = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const int nodes = 1 + static_cast<int>(random() % 32);
        const int statements = nodes + static_cast<int>(random() % (49 - nodes));
        const auto circuit = circuit_testing::random_circuit(random, nodes, statements, false);
        const Json options = options_of(R"({"analysis":"transient","step":)" + format(1e-6 * (1 + trial), 17) + "}");
        Network network;
        std::vector<Terminals> ends;
        std::vector<double> state;
        std::optional<FactorizedSystem> system;
        const std::string refused = test_support::failure_message([&] {
            network = read(circuit.netlist(), options);
            ends = terminals(network);
            Memory memory = initial_memory(network, options);
            for (auto& [name, value] : memory) value = unit(random);
            state = part_state(network, memory);
            system.emplace(stamp(network, ends, memory).matrix);
        });
        if (refused != "(no failure)") continue;
        ++compared;
        std::vector<double> rhs, x;
        stamp_rhs(network, law_context(network), ends, state, rhs);
        const ComplexVector complex_rhs = stamp_rhs(network, ends, state);
        ASSERT_EQ(rhs.size(), complex_rhs.size());
        for (std::size_t i = 0; i < rhs.size(); ++i) EXPECT_EQ(rhs[i], complex_rhs[i].real()) << i;
        FactorizedSystem::RealScratch scratch;
        double real_residual = 0;
        LinearSolution solution;
        const std::string real_refused = test_support::failure_message([&] { real_residual = system->solve(rhs, x, scratch); });
        const std::string complex_refused = test_support::failure_message([&] { solution = system->solve(complex_rhs); });
        EXPECT_EQ(real_refused, complex_refused) << circuit.netlist();
        if (real_refused != "(no failure)") continue;
        EXPECT_EQ(real_residual, solution.residual);
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], solution.x[i].real()) << i;
        ReplayScratch<double> replaying;
        const ReplayResult real_check = replay(network, ends, x, state, replaying);
        const ReplayResult complex_check = replay(network, ends, solution.x, state, false);
        EXPECT_EQ(real_check.kcl, complex_check.kcl) << circuit.netlist();
        EXPECT_EQ(real_check.branch_law, complex_check.branch_law) << circuit.netlist();
    }
    EXPECT_GT(compared, 60);
}

}  // namespace
}  // namespace vantrel::workbench
