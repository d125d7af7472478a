#include "workbench/circuit_lab/transient.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/step_kernels.hpp"
#include "workbench/circuit_lab/typed_system.hpp"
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

// A run that records nothing shows no residual and keeps only the refusals of its steps' solves: its
// last step, typed and in doubles, and its scale are the bits of the run that measures every
// residual, on networks whose values and states lie many decades apart.
TEST(Integrate, RunWithoutRecordsEndsAsTheMeasuredRunDoes) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {kRc, R"({"analysis":"transient","step":1e-5})"},
        {"V V1 a 0 1e-15; R R1 a b 1e12; C C1 b 0 1e-15; R R2 b 0 1e-15", R"({"analysis":"transient","step":1e-12})"},
        {"V V1 a 0 1e12; R R1 a b 1e-15; C C1 b 0 1e12; L L1 b 0 1e-15", R"({"analysis":"transient","step":1e-12})"},
        {"I I1 0 a 1e12; R R1 a b 1e12; C C1 b 0 1e-15; L L1 b 0 1e12", R"({"analysis":"transient","step":1e3})"},
        {"V V1 a 0 5; R R1 a b 10; L L1 b c 1m; C C1 c 0 10u; R R2 c 0 1e12",
         R"({"analysis":"transient","step":1e-5,"initial":{"C1":1e9,"L1":-3}})"},
    };
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    for (const auto& row : rows) {
        // Named apart: the lambdas below capture them.
        const std::string& netlist = row.first;
        const std::string& options = row.second;
        Transient measured, unmeasured;
        const std::string measured_refusal = test_support::failure_message([&] { measured = run(netlist, options, 300, "b", true); });
        const std::string refusal = test_support::failure_message([&] { unmeasured = run(netlist, options, 300, "b", false); });
        EXPECT_EQ(refusal, measured_refusal) << netlist;
        EXPECT_EQ(bits(unmeasured.scale), bits(measured.scale)) << netlist;
        ASSERT_EQ(unmeasured.x.size(), measured.x.size()) << netlist;
        for (std::size_t i = 0; i < measured.x.size(); ++i) EXPECT_EQ(bits(unmeasured.x[i].real()), bits(measured.x[i].real()));
        ASSERT_EQ(unmeasured.exact.x.size(), measured.exact.x.size()) << netlist;
        for (std::size_t i = 0; i < measured.exact.x.size(); ++i) {
            EXPECT_EQ(bits(unmeasured.exact.x[i].re.hi), bits(measured.exact.x[i].re.hi)) << netlist << " " << i;
            EXPECT_EQ(bits(unmeasured.exact.x[i].re.lo), bits(measured.exact.x[i].re.lo)) << netlist << " " << i;
            EXPECT_EQ(bits(unmeasured.exact.bound[i]), bits(measured.exact.bound[i])) << netlist << " " << i;
        }
    }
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

// The netlist with each "{m}" replaced by m·scale: values that scale one time scale.
std::string scaled(const std::string& pattern, double scale) {
    std::string netlist;
    std::size_t at = 0;
    for (std::size_t open = pattern.find('{'); open != std::string::npos; open = pattern.find('{', at)) {
        const std::size_t close = pattern.find('}', open);
        netlist += pattern.substr(at, open - at);
        netlist += format(std::stod(pattern.substr(open + 1, close - open - 1)) * scale, 17);
        at = close + 1;
    }
    return netlist + pattern.substr(at);
}

Json step_options(double h) { return options_of(R"({"analysis":"transient","step":)" + format(h, 17) + "}"); }

// However far the step lies beyond a mode, the mode counts: |h·s| = h/τ for an LC tank, an RC
// and an RL lag and a parallel RLC (|s| = 1/τ for each), from a thousandth of τ to 1e15 times
// it, with τ from a nanosecond to 1e9 s (the values and the step scaled together). The tank at
// τ = 1 ns is stepped at 1 µs to 3000 s among them.
TEST(StepResolution, CountsAModeHoweverFarTheStepLiesBeyondIt) {
    const std::vector<std::string> netlists = {
        "V V1 a 0 1; L L1 a b {1}; C C1 b 0 {1}",
        "V V1 a 0 1; R R1 a b 1; C C1 b 0 {1}",
        "V V1 a 0 1; R R1 a b 1; L L1 b 0 {1}",
        "I I1 0 a 1; C C1 a 0 {1}; R R1 a 0 1; L L1 a 0 {1}",
    };
    int compared = 0;
    for (const std::string& netlist : netlists) {
        for (const double tau : {1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9}) {
            for (const double ratio : {1e-3, 1.0, 1e3, 1.5e3, 2e3, 3e3, 1e4, 1e6, 1e9, 3e12, 1e15}) {
                const double h = ratio * tau;
                if (h < 1e-12 || h > 1e6) continue;
                const double found = step_resolution(read(scaled(netlist, tau), step_options(h)));
                EXPECT_NEAR(found, ratio, 1e-9 * ratio) << netlist << " tau=" << tau << " h=" << h;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 168);
}

// What the equations hold without dynamics has no time scale, however short the step: a
// capacitor across a source, an inductor in series with a current source, an inductor into a
// resistor that ends nowhere, a floating capacitor (its charge stays: s = 0), a capacitor at the
// output of a controlled source. The modes that such parts leave are found as they are: two
// capacitors in series across a source, two inductors on a current source's node, the RC lag
// beside an inductor that KCL holds at zero current. Time scales 1 ns to 1e9 s, steps from a
// thousandth of τ to a million τ.
TEST(StepResolution, PartsWithoutDynamicsHaveNoTimeScale) {
    struct Row {
        std::string netlist;
        double rate;  // the fastest |s|·τ
    };
    const std::vector<Row> rows = {
        {"V V1 a 0 1; C C1 a 0 {1}; R R1 a 0 1k", 0},
        {"I I1 0 a 1m; L L1 a b {1}; R R1 b 0 1k", 0},
        {"V V1 a 0 1; L L1 a b {1}; R R1 b c 1k", 0},
        {"V V1 a 0 1; R R1 a b 1; C C1 b c {1}", 0},
        {"V V1 a 0 1; R R1 a b 1k; E E1 c 0 b 0 2; C C1 c 0 {1}", 0},
        {"V V1 a 0 1; C C1 a b {1}; C C2 b 0 {3}; R R1 b 0 1", 0.25},
        {"I I1 0 a 1m; L L1 a 0 {1}; L L2 a b {3}; R R1 b 0 1", 0.25},
        {"V V1 a 0 1; R R1 a b 1; C C1 b 0 {1}; E E1 c 0 b 0 2; C C2 c 0 {1}", 1},
        {"V V1 a 0 1; R R1 a b 1; C C1 b 0 {10}; L L1 c 0 {1}; R R2 d c 1978.82171", 0.1},
    };
    for (const Row& row : rows) {
        for (const double tau : {1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9}) {
            for (const double ratio : {1e-3, 1.0, 1e6}) {
                const double h = ratio * tau;
                if (h < 1e-12 || h > 1e6) continue;
                const double found = step_resolution(read(scaled(row.netlist, tau), step_options(h)));
                EXPECT_NEAR(found, ratio * row.rate, 1e-9 * ratio * row.rate)
                    << row.netlist << " tau=" << tau << " h=" << h;
            }
        }
    }
}

// Exact arithmetic modulo the prime 2³¹ - 1, for the degree of det(G + s·E) of a network as its
// doubles give it.
constexpr std::uint64_t kPrime = 2147483647;

std::uint64_t times(std::uint64_t a, std::uint64_t b) { return a * b % kPrime; }

std::uint64_t reciprocal(std::uint64_t a) {
    std::uint64_t result = 1;
    for (std::uint64_t e = kPrime - 2; e != 0; e >>= 1, a = times(a, a)) {
        if ((e & 1) != 0) result = times(result, a);
    }
    return result;
}

std::uint64_t negated(std::uint64_t a) { return (kPrime - a) % kPrime; }

// The double as the dyadic rational it is: mantissa · 2^e, and 2³¹ = 1 modulo the prime.
std::uint64_t residue(double x) {
    int e = 0;
    const double mantissa = std::frexp(x, &e);
    const auto whole = static_cast<std::int64_t>(std::ldexp(mantissa, 53));
    const std::uint64_t r = static_cast<std::uint64_t>(whole < 0 ? -whole : whole) % kPrime;
    const int shift = ((e - 53) % 31 + 31) % 31;
    const std::uint64_t value = times(r, std::uint64_t{1} << shift);
    return whole < 0 ? negated(value) : value;
}

using ModularMatrix = std::vector<std::vector<std::uint64_t>>;

std::uint64_t determinant(ModularMatrix a) {
    const std::size_t n = a.size();
    std::uint64_t result = 1;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        while (p < n && a[p][k] == 0) ++p;
        if (p == n) return 0;
        if (p != k) {
            std::swap(a[p], a[k]);
            result = negated(result);
        }
        result = times(result, a[k][k]);
        const std::uint64_t inverse = reciprocal(a[k][k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const std::uint64_t factor = times(a[i][k], inverse);
            for (std::size_t j = k; j < n && factor != 0; ++j) {
                a[i][j] = (a[i][j] + kPrime - times(factor, a[k][j])) % kPrime;
            }
        }
    }
    return result;
}

struct Roots {
    int finite = 0;   // the degree of det(G + s·E)
    int nonzero = 0;  // less the multiplicity of s = 0
};

// The roots of det(G + s·E), G and E stamped here from the parts (an inductor's law reads
// V(a) - V(b) - s·L·I), counted from the polynomial's values at s = 0, 1, ..., m (m capacitors
// and inductors bound its degree). {-1, -1} when it vanishes.
Roots exact_roots(const Network& network) {
    const std::vector<Terminals> ends = terminals(network);
    const std::size_t n = network.unknowns;
    ModularMatrix g(n, std::vector<std::uint64_t>(n, 0)), e = g;
    const auto add = [](ModularMatrix& y, int row, int column, std::uint64_t value) {
        if (row < 0 || column < 0) return;
        std::uint64_t& entry = y[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        entry = (entry + value) % kPrime;
    };
    const auto across = [&](ModularMatrix& y, int a, int b, int c, int d, std::uint64_t value) {
        add(y, a, c, value);
        add(y, a, d, negated(value));
        add(y, b, c, negated(value));
        add(y, b, d, value);
    };
    std::size_t m = 0;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const std::uint64_t value = residue(part.value);
        switch (part.type) {
        case 'R': across(g, t.a, t.b, t.a, t.b, residue(1.0 / part.value)); break;
        case 'C':
            across(e, t.a, t.b, t.a, t.b, value);
            ++m;
            break;
        case 'G': across(g, t.a, t.b, t.control_positive, t.control_negative, value); break;
        case 'F': across(g, t.a, t.b, t.control_branch, -1, value); break;
        case 'I': break;
        default:
            across(g, t.a, t.b, part.branch, -1, 1);
            across(g, part.branch, -1, t.a, t.b, 1);
            if (part.type == 'E') across(g, part.branch, -1, t.control_positive, t.control_negative, negated(value));
            if (part.type == 'H') add(g, part.branch, t.control_branch, negated(value));
            if (part.type == 'L') {
                add(e, part.branch, part.branch, negated(value));
                ++m;
            }
        }
    }
    std::vector<std::uint64_t> c(m + 1);
    for (std::size_t point = 0; point <= m; ++point) {
        ModularMatrix a = g;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) a[i][j] = (a[i][j] + times(point, e[i][j])) % kPrime;
        }
        c[point] = determinant(std::move(a));
    }
    // Divided differences, then the power basis by nested multiplication over the factors (s - k).
    for (std::size_t j = 1; j <= m; ++j) {
        for (std::size_t i = m; i >= j; --i) c[i] = times((c[i] + kPrime - c[i - 1]) % kPrime, reciprocal(j));
    }
    std::vector<std::uint64_t> power{c[m]};
    for (std::size_t k = m; k-- > 0;) {
        std::vector<std::uint64_t> next(power.size() + 1, 0);
        for (std::size_t i = 0; i < power.size(); ++i) {
            next[i + 1] = (next[i + 1] + power[i]) % kPrime;
            next[i] = (next[i] + kPrime - times(power[i], k)) % kPrime;
        }
        next[0] = (next[0] + c[k]) % kPrime;
        power = std::move(next);
    }
    Roots roots{-1, -1};
    int lowest = -1;
    for (std::size_t i = 0; i < power.size(); ++i) {
        if (power[i] == 0) continue;
        roots.finite = static_cast<int>(i);
        if (lowest < 0) lowest = static_cast<int>(i);
    }
    roots.nonzero = roots.finite - lowest;
    return roots;
}

// On random networks of every size, their capacitors and inductors scaled together by 1e-3, 1
// or 1e3, the natural frequencies are as many as the roots of det(G + s·E) in exact arithmetic,
// and the longest step (1e6 s) is reported unresolved exactly when one of them is not zero.
TEST(NaturalFrequencies, AreAsManyAsTheExactDeterminantHasRoots) {
    std::mt19937_64 random(29);
    int compared = 0, moving = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int nodes = 1 + static_cast<int>(random() % 32);
        const int statements = nodes + static_cast<int>(random() % (49 - nodes));
        auto circuit = circuit_testing::random_circuit(random, nodes, statements, false);
        const double scale = std::pow(10.0, 3 * (trial % 3 - 1));
        for (circuit_testing::Element& e : circuit.elements) {
            if (e.type == 'C' || e.type == 'L') e.value *= scale;
        }
        const Network network = read(circuit.netlist(), step_options(1e6));
        ComplexVector modes;
        const std::string refused = test_support::failure_message([&] { modes = natural_frequencies(network); });
        if (refused != "(no failure)") continue;
        const Roots roots = exact_roots(network);
        ASSERT_GE(roots.finite, 0) << circuit.netlist();
        EXPECT_EQ(static_cast<int>(modes.size()), roots.finite) << circuit.netlist();
        EXPECT_EQ(step_resolution(network) > 1, roots.nonzero > 0) << circuit.netlist();
        ++compared;
        moving += roots.nonzero > 0 ? 1 : 0;
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(moving, 100);
}

// Random resistive networks with capacitors across their voltage-defined elements, inductors in
// series with current sources and inductors into resistors that end nowhere have no time scale
// at any step: nothing in them moves.
TEST(NaturalFrequencies, ConstraintsAloneNeverWarn) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> decades(-12, 3);
    int compared = 0;
    for (int trial = 0; trial < 100; ++trial) {
        const int nodes = 1 + static_cast<int>(random() % 26);
        const int statements = nodes + static_cast<int>(random() % (40 - nodes));
        circuit_testing::Circuit circuit = circuit_testing::random_circuit(random, nodes, statements, false);
        std::vector<circuit_testing::Element> kept;
        for (const circuit_testing::Element& e : circuit.elements) {
            const bool reactive = e.type == 'C' || e.type == 'L';
            const bool controlled_by_inductor = !e.control.empty() && e.control[0] == 'L';
            if (!reactive && !controlled_by_inductor) kept.push_back(e);
        }
        const auto value = [&] { return std::pow(10.0, decades(random)); };
        const std::size_t sources = kept.size();
        for (std::size_t i = 0; i < sources; ++i) {
            const circuit_testing::Element& e = kept[i];
            // A capacitor's current joins its source's, which must control nothing.
            const bool controls =
                std::any_of(kept.begin(), kept.end(), [&](const auto& other) { return other.control == e.name; });
            if ((e.type == 'V' || e.type == 'E' || e.type == 'H') && !controls) {
                kept.push_back({'C', "Cx" + std::to_string(i), e.a, e.b, "", "", "", value(), 0.0});
            }
        }
        kept.push_back({'I', "Ix", "0", "x1", "", "", "", 1e-3, 0.0});
        kept.push_back({'L', "Lx", "x1", "n1", "", "", "", value(), 0.0});
        kept.push_back({'L', "Ly", "n1", "x2", "", "", "", value(), 0.0});
        kept.push_back({'R', "Ry", "x2", "x3", "", "", "", 1e3, 0.0});
        circuit.elements = kept;
        for (const double h : {1e-12, 1e-3, 1e6}) {
            double found = -1;
            const std::string refused = test_support::failure_message(
                [&] { found = step_resolution(read(circuit.netlist(), step_options(h))); });
            if (refused != "(no failure)") continue;
            EXPECT_EQ(found, 0.0) << circuit.netlist() << " h=" << h;
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
}

// A transient step is solved and replayed in real arithmetic: the same doubles as the complex
// solve's real parts and the same residuals as the complex replay, on random networks of every
// size with random capacitor and inductor states; the replay of a run's steps gives them again,
// and its decision alone the same decision.
TEST(RealStep, SolvesAndReplaysAsTheComplexPathDoes) {
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(-1, 1);
    int compared = 0;
    std::map<bool, int> decisions;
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
        // The forcing read once for a run gives the same doubles, in a vector it reuses.
        const RealForcing forcing(network, law_context(network), ends);
        std::vector<double> formed(3, 7.0);
        for (int repeat = 0; repeat < 2; ++repeat) {
            forcing(state, formed);
            ASSERT_EQ(formed.size(), rhs.size());
            for (std::size_t i = 0; i < rhs.size(); ++i) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(formed[i]), std::bit_cast<std::uint64_t>(rhs[i])) << i;
            }
        }
        FactorizedSystem::RealScratch scratch;
        double real_residual = 0;
        LinearSolution solution;
        const std::string real_refused = test_support::failure_message([&] { real_residual = system->solve(rhs, x, scratch); });
        const std::string complex_refused = test_support::failure_message([&] { solution = system->solve(complex_rhs); });
        EXPECT_EQ(real_refused, complex_refused) << circuit.netlist();
        if (real_refused != "(no failure)") continue;
        EXPECT_EQ(real_residual, solution.residual);
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], solution.x[i].real()) << i;
        // Two right-hand sides in one pass, each the doubles of its own substitution, the first
        // over a scale or not.
        std::vector<double> other(rhs.size()), y, w, first, second, alone;
        for (double& value : other) value = unit(random);
        system->substitute_pair(rhs, 1.0, other, y, w, first, second);
        system->substitute(other, y, alone, false);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(first[i]), std::bit_cast<std::uint64_t>(x[i])) << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(second[i]), std::bit_cast<std::uint64_t>(alone[i])) << i;
        }
        for (const double scale : {3.0, -0.7, 1e-300, 1e300}) {
            std::vector<double> scaled = rhs, apart;
            for (double& value : scaled) value /= scale;
            system->substitute(scaled, y, apart, false);
            system->substitute_pair(rhs, scale, other, y, w, first, second);
            for (std::size_t i = 0; i < x.size(); ++i) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(first[i]), std::bit_cast<std::uint64_t>(apart[i])) << scale;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(second[i]), std::bit_cast<std::uint64_t>(alone[i])) << scale;
            }
        }
        ReplayScratch<double> replaying;
        const ReplayResult real_check = replay(network, ends, x, state, replaying);
        const ReplayResult complex_check = replay(network, ends, solution.x, state, false);
        EXPECT_EQ(real_check.kcl, complex_check.kcl) << circuit.netlist();
        EXPECT_EQ(real_check.branch_law, complex_check.branch_law) << circuit.netlist();
        // And the replay of a run's steps, its laws read once, the same doubles again.
        StepReplay step_replay(network, ends);
        for (int repeat = 0; repeat < 2; ++repeat) {
            const ReplayResult step_check = step_replay(x, state);
            EXPECT_EQ(step_check.kcl, real_check.kcl) << circuit.netlist();
            EXPECT_EQ(step_check.branch_law, real_check.branch_law) << circuit.netlist();
        }
        // Its decision alone is the figures' decision, for solutions the laws hold for and for
        // solutions moved from them by amounts on either side of the tolerance, with the
        // largest unknown it read.
        for (const double moved : {0.0, 1e-12, 1e-9, 3e-8, 1e-7, 3e-7, 1e-5, 1e-2}) {
            std::vector<double> off = x;
            double largest = 0;
            for (double& value : off) {
                value *= 1 + moved * unit(random);
                largest = std::max(largest, std::fabs(value));
            }
            const bool holds = step_replay.holds(off, state);
            EXPECT_EQ(step_replay.largest(), largest) << circuit.netlist();
            const ReplayResult figures = step_replay(off, state);
            EXPECT_EQ(holds, laws_hold(figures)) << circuit.netlist() << " " << moved;
            ++decisions[holds];
        }
    }
    EXPECT_GT(compared, 60);
    EXPECT_GT(decisions[true], 100);
    EXPECT_GT(decisions[false], 100);
}

// The real solve refuses a forcing or a solution out of range as the complex solve does, the
// forcing first where both are.
TEST(RealStep, RefusesWhatTheComplexSolveRefuses) {
    using C = std::complex<double>;
    const FactorizedSystem system(ComplexMatrix{{C(1e-300, 0), C(0, 0)}, {C(0, 0), C(1, 0)}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> b;
        const char* refusal;
    } cases[] = {
        {{1, 2}, "(no failure)"},
        {{nan, 2}, "Non-finite network forcing"},
        {{1, -infinity}, "Non-finite network forcing"},
        {{1e300, 2}, "Network solution overflow"},
        {{1e300, nan}, "Non-finite network forcing"},
    };
    for (const auto& c : cases) {
        std::vector<double> x;
        FactorizedSystem::RealScratch scratch;
        const std::string real = test_support::failure_message([&] { system.solve(c.b, x, scratch); });
        const std::string complex =
            test_support::failure_message([&] { system.solve(ComplexVector(c.b.begin(), c.b.end())); });
        EXPECT_EQ(real, c.refusal) << c.b[0] << " " << c.b[1];
        EXPECT_EQ(complex, c.refusal) << c.b[0] << " " << c.b[1];
    }
}

// A solve whose residual is not wanted refuses where the measured one does, with the same
// message, the forcing first: over systems at scales from where the rounding alone keeps the
// residual below its tolerance to where it must be measured (pivots beyond 2^±200, solutions
// whose residual sums overflow).
TEST(RealStep, AdmitsWhatTheMeasuredSolveAccepts) {
    using C = std::complex<double>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> matrices = {{1, 1, 1, 2}, {2, -1, -1, 3}, {1e-25, 0, 0, 1}, {1, 1e-70, 1e-70, 1}};
    const std::vector<std::vector<double>> forcings = {{1, 2},       {0, -1.7e308}, {1e300, 2},      {nan, 2},
                                                       {1, -infinity}, {1e-310, 3e-320}, {1e200, -1e200}, {0, 0}};
    std::map<std::string, int> refusals;
    for (const double scale : {1e-280, 1e-150, 1e-60, 1.0, 1e60, 1e150, 1e280}) {
        for (const std::vector<double>& m : matrices) {
            const FactorizedSystem system(ComplexMatrix{{C(m[0] * scale, 0), C(m[1] * scale, 0)}, {C(m[2] * scale, 0), C(m[3] * scale, 0)}});
            for (const std::vector<double>& b : forcings) {
                std::vector<double> y, x;
                system.substitute(b, y, x, false);
                FactorizedSystem::RealScratch scratch;
                const std::string measured = test_support::failure_message([&] { system.accept(b, x, scratch); });
                const std::string admitted = test_support::failure_message([&] { system.admit(b, x, scratch); });
                EXPECT_EQ(admitted, measured) << scale << " " << m[0] << " " << b[0] << " " << b[1];
                ++refusals[measured];
            }
        }
    }
    EXPECT_GT(refusals["(no failure)"], 50);
    EXPECT_GT(refusals["Non-finite network forcing"], 10);
    EXPECT_GT(refusals["Network solution overflow"], 5);
    EXPECT_GT(refusals["Network residual exceeds tolerance; no verified solution can be reported"], 0);
}

// The product of matrices of centres and radii is, entry by entry, the sum of that entry alone
// in the order of k: the same doubles over sizes, scales and signs (zeros of either sign too).
TEST(TransientBounds, IntervalProductIsEachEntrySummedAlone) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    int compared = 0;
    for (const std::size_t m : {1, 2, 3, 5, 8, 13, 19, 24}) {
        for (const double scale : {1e-150, 1e-8, 1.0, 3e5, 1e140}) {
            std::vector<double> c1(m * m), r1(m * m), c2(m * m), r2(m * m);
            for (std::size_t e = 0; e < m * m; ++e) {
                const auto pick = random() % 8;
                c1[e] = pick == 0 ? 0.0 : pick == 1 ? -0.0 : scale * unit(random) * std::pow(2.0, unit(random) * 30);
                c2[e] = pick == 2 ? -0.0 : unit(random) * std::pow(2.0, unit(random) * 30) / scale;
                r1[e] = pick == 3 ? 0.0 : std::fabs(c1[e]) * 1e-12 * std::fabs(unit(random));
                r2[e] = std::fabs(c2[e]) * 1e-9 * std::fabs(unit(random));
            }
            std::vector<double> c, r;
            interval_product(c1, r1, c2, r2, m, c, r);
            const double gamma = (2.0 * static_cast<double>(m) + 4.0) * 0x1p-53;
            for (std::size_t i = 0; i < m; ++i) {
                for (std::size_t j = 0; j < m; ++j) {
                    double centre = 0.0, radius = 0.0, size = 0.0;
                    for (std::size_t k = 0; k < m; ++k) {
                        const double a = c1[i * m + k], b = c2[k * m + j], ra = r1[i * m + k], rb = r2[k * m + j];
                        centre += a * b;
                        radius += std::fabs(a) * rb + ra * std::fabs(b) + ra * rb;
                        size += std::fabs(a) * std::fabs(b);
                    }
                    radius = (radius + gamma * size) * (1.0 + gamma);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(c[i * m + j]), std::bit_cast<std::uint64_t>(centre)) << m;
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(r[i * m + j]), std::bit_cast<std::uint64_t>(radius)) << m;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// The largest residual figure of a row, computed in full for every row here: each row's mismatch
// against |b| + |A|·|x| and against |L|·|U|·|x| of its position, the terms in column order.
double figure_in_full(const FactorizedSystem& system, const std::vector<double>& b, const std::vector<double>& x) {
    const ComplexMatrix a = system.matrix(), lu = system.lu();
    const std::size_t n = x.size();
    std::vector<double> upper(n);
    for (std::size_t p = 0; p < n; ++p) {
        double sum = std::fabs(lu[p][p].real()) * std::fabs(x[p]);
        for (std::size_t j = p + 1; j < n; ++j) {
            if (lu[p][j] != 0.0) sum += std::fabs(lu[p][j].real()) * std::fabs(x[j]);
        }
        upper[p] = sum;
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double sum = -b[i], size = std::fabs(b[i]);
        for (std::size_t j = 0; j < n; ++j) {
            if (a[i][j] == 0.0) continue;
            const double term = a[i][j].real() * x[j];
            sum += term;
            size += std::fabs(term);
        }
        const auto k = static_cast<std::size_t>(
            std::find(system.permutation().begin(), system.permutation().end(), i) - system.permutation().begin());
        double combined = upper[k];
        for (std::size_t j = 0; j < k; ++j) {
            if (lu[k][j] != 0.0) combined += std::fabs(lu[k][j].real()) * upper[j];
        }
        worst = std::max(worst, std::fabs(sum) / std::max({1e-30, size, combined}));
    }
    return worst;
}

// The residual figure of a real solve, with any floor a caller keeps, is the larger of the floor
// and the figure of every row measured in full: over systems at several scales, solutions moved
// off their substitution by various amounts, and floors on either side of the figure.
TEST(RealStep, ResidualFigureIsEveryRowMeasuredInFull) {
    using C = std::complex<double>;
    std::mt19937_64 random(49);
    std::uniform_real_distribution<double> unit(-1, 1);
    int below = 0, above = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t n = 3 + static_cast<std::size_t>(trial % 10);
        const double scale = std::pow(10.0, -200.0 + 40.0 * (trial % 11));
        ComplexMatrix a(n, ComplexVector(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                if (i == j || random() % 3 == 0) a[i][j] = C(scale * unit(random) * std::pow(10.0, unit(random) * 6), 0);
            }
            a[i][i] += C(scale * 4.0, 0);
        }
        const FactorizedSystem system(a);
        std::vector<double> b(n), y, x;
        for (double& value : b) value = unit(random) * std::pow(10.0, unit(random) * 5);
        system.substitute(b, y, x, false);
        for (const double moved : {0.0, 1e-15, 1e-13, 1e-11}) {
            std::vector<double> off = x;
            for (double& value : off) value *= 1 + moved * unit(random);
            const double full = figure_in_full(system, b, off);
            for (const double floor : {0.0, full * 0.5, full * (1 - 0x1p-50), full, full * (1 + 0x1p-50), full * 2, 1e-12}) {
                FactorizedSystem::RealScratch scratch;
                const double found = system.accept(b, off, scratch, floor);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(found), std::bit_cast<std::uint64_t>(std::max(floor, full)))
                    << trial << " " << moved << " " << floor;
                ++(floor < full ? below : above);
            }
        }
    }
    EXPECT_GT(below, 300);
    EXPECT_GT(above, 300);
}


// A transient network (netlist_of), its terminals and a random state of its capacitors and
// inductors (per part) at `scale`; no network where reading it is refused.
struct RandomStep {
    Network network;
    std::vector<Terminals> ends;
    Memory memory;
    std::vector<double> state;
};

// Networks whose parts meet in every way a random network leaves out: capacitors whose terminals
// are one node, beside others, current sources and inductors on the same nodes.
const char* const kShared[] = {
    "V V1 a 0 1; R R1 a b 1k; C C1 b b 1u; C C2 b 0 2u; I I1 b 0 1m; C C3 a b 3u; L L1 b 0 1m",
    "I I1 0 a 2m; C C1 a a 1n; R R1 a 0 10; C C2 0 a 5n; L L1 a 0 1u; C C3 a a 7n",
    "V V1 a 0 -2.53; R R2 a b 30.9; C C2 b b 5.67e-05; R R3 b c 33; C C3 c 0 1.58e-05; C C4 c b 9.23e-07",
};

// The k-th network a test replays: kShared first, then random ones.
std::string netlist_of(std::mt19937_64& random, int k) {
    if (k < static_cast<int>(std::size(kShared))) return kShared[k];
    const int nodes = 1 + static_cast<int>(random() % 32);
    const int statements = nodes + static_cast<int>(random() % (49 - nodes));
    return circuit_testing::random_circuit(random, nodes, statements, false).netlist();
}

std::optional<RandomStep> random_step(std::mt19937_64& random, int trial, double scale) {
    std::uniform_real_distribution<double> unit(-1, 1);
    const std::string netlist = netlist_of(random, trial);
    const Json options = options_of(R"({"analysis":"transient","step":)" + format(1e-6 * (1 + trial), 17) + "}");
    RandomStep step;
    const std::string refused = test_support::failure_message([&] {
        step.network = read(netlist, options);
        step.ends = terminals(step.network);
        step.memory = initial_memory(step.network, options);
        for (auto& [name, value] : step.memory) value = scale * unit(random);
        step.state = part_state(step.network, step.memory);
    });
    if (refused != "(no failure)") return std::nullopt;
    return step;
}

// The replay of a run's steps forms each part's current once and each node's sums from the
// currents that meet there: the bits of the replay of one solution, its figures and its
// decision, for solutions and states from 1e-200 to 1e200 and for solutions moved off the laws.
TEST(StepReplay, GivesTheReplaysBitsAtEveryScale) {
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::map<bool, int> decisions;
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        for (const double scale : {1e-200, 1e-6, 1.0, 1e6, 1e200}) {
            const std::optional<RandomStep> step = random_step(random, trial, scale);
            if (!step) continue;
            std::vector<double> rhs, x;
            stamp_rhs(step->network, law_context(step->network), step->ends, step->state, rhs);
            std::optional<FactorizedSystem> system;
            const std::string refused = test_support::failure_message([&] {
                system.emplace(stamp(step->network, step->ends, step->memory).matrix);
                FactorizedSystem::RealScratch scratch;
                system->solve(rhs, x, scratch);
            });
            if (refused != "(no failure)") continue;
            ++compared;
            StepReplay step_replay(step->network, step->ends);
            ReplayScratch<double> scratch;
            for (const double moved : {0.0, 1e-9, 1e-7, 1e-3}) {
                std::vector<double> off = x;
                for (double& value : off) value *= 1 + moved * unit(random);
                const ReplayResult expected = replay(step->network, step->ends, off, step->state, scratch);
                const ReplayResult found = step_replay(off, step->state);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(found.kcl), std::bit_cast<std::uint64_t>(expected.kcl)) << scale;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(found.branch_law), std::bit_cast<std::uint64_t>(expected.branch_law))
                    << scale;
                const bool holds = step_replay.holds(off, step->state);
                EXPECT_EQ(holds, laws_hold(expected)) << scale << " " << moved;
                ++decisions[holds];
            }
        }
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(decisions[true], 200);
    EXPECT_GT(decisions[false], 100);
}

// A step's forcing formed again in the rows the companions drive is the forcing formed whole,
// pair for pair, from one state to the next at every scale of the states.
TEST(TypedForcing, RefillsTheForcingItFilledWhole) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> unit(-1, 1);
    int compared = 0, unforced = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const std::optional<RandomStep> step = random_step(random, trial, 1.0);
        if (!step) continue;
        ++compared;
        const TypedForcing forcing(step->network, step->ends);
        TypedVector refilled, whole;
        std::vector<DoubleDouble> state(step->state.size());
        forcing.fill(state, refilled);
        const std::vector<std::uint8_t> first = forcing.first_drivers();
        unforced += static_cast<int>(std::count_if(first.begin(), first.end(), [](std::uint8_t bits) { return (bits & 4) != 0; }));
        // The largest doubles overflow the companions' products: rows of infinities and NaNs.
        for (const double scale : {1e-200, 1e-6, 1.0, 1e6, 1e200, 0.0, std::numeric_limits<double>::max()}) {
            for (DoubleDouble& value : state) value = two_sum(scale * unit(random), scale * 0x1p-60 * unit(random));
            forcing.refill(state, first, refilled);
            forcing.fill(state, whole);
            EXPECT_EQ(refilled.real, whole.real);
            ASSERT_EQ(refilled.value.size(), whole.value.size());
            ASSERT_EQ(refilled.magnitude.size(), whole.magnitude.size());
            for (std::size_t i = 0; i < whole.value.size(); ++i) {
                for (const auto& [found, expected] : {std::pair{refilled.value[i].re, whole.value[i].re},
                                                      std::pair{refilled.value[i].im, whole.value[i].im}}) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(found.hi), std::bit_cast<std::uint64_t>(expected.hi)) << i;
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(found.lo), std::bit_cast<std::uint64_t>(expected.lo)) << i;
                }
                EXPECT_EQ(std::bit_cast<std::uint64_t>(refilled.magnitude[i]), std::bit_cast<std::uint64_t>(whole.magnitude[i]))
                    << i;
            }
        }
    }
    EXPECT_GT(compared, 40);
    EXPECT_GT(unforced, 40);  // companions whose first row holds no source
}

// A run's state across a node and ground is the node's pair with its zeros made +0, as quick_sum
// gives it with ground's negated zero pair, for every finite pair a two_sum leaves: at every scale,
// subnormal ones and zeros of either sign among them.
TEST(TypedRun, StateAcrossGroundIsTheNodesPairWithPositiveZeros) {
    std::mt19937_64 random(53);
    std::uniform_real_distribution<double> unit(-1, 1);
    int compared = 0;
    for (const double scale : {0.0, 1e-320, 1e-300, 1e-8, 1.0, 1e8, 1e300, std::numeric_limits<double>::max()}) {
        for (int trial = 0; trial < 50; ++trial) {
            const double high = trial % 5 == 0 ? -0.0 : scale * unit(random);
            const DoubleDouble v = two_sum(high, trial % 3 == 0 ? -0.0 : scale * 0x1p-60 * unit(random));
            const DoubleDouble found{v.hi + 0.0, v.lo + 0.0};
            const DoubleDouble expected = quick_sum(v, -DoubleDouble{});
            EXPECT_EQ(std::bit_cast<std::uint64_t>(found.hi), std::bit_cast<std::uint64_t>(expected.hi)) << scale;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(found.lo), std::bit_cast<std::uint64_t>(expected.lo)) << scale;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 400);
}

// The largest of the rows' residual quotients, four rows at a time, is the maximum the rows give
// one by one with std::max, bit for bit: at every scale, any count of rows (a remainder of one to
// three among them), and rows whose size is 0 (a quotient that is infinite or NaN).
TEST(LargestRowResidual, IsTheRowByRowMaximumAtEveryScale) {
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> unit(0, 1);
    int nonzero = 0;
    for (const double scale : {1e-300, 1e-150, 1e-8, 1.0, 1e8, 1e150, 1e300}) {
        for (std::size_t n = 0; n <= 41; ++n) {
            std::vector<double> magnitude(n), doubled(n), units(n), per_correction(n), sizes(n);
            for (std::size_t i = 0; i < n; ++i) {
                const bool idle = random() % 7 == 0;  // a row of no terms
                sizes[i] = idle ? 0.0 : scale * std::ldexp(unit(random), -static_cast<int>(random() % 40));
                magnitude[i] = idle ? 0.0 : scale * unit(random);
                doubled[i] = 2.0 * sizes[i];
                units[i] = 8.0 * static_cast<double>(2 + random() % 6);
                per_correction[i] = idle ? 0.0 : std::ldexp(unit(random), -50);
            }
            for (const double largest : {0.0, scale * unit(random), scale * 1e3}) {
                for (const double correction : {0.0, scale * 1e-17 * unit(random), scale}) {
                    double expected = 0.0;
                    for (std::size_t i = 0; i < n; ++i) {
                        const double size = magnitude[i] + doubled[i] * largest;
                        double pairs = 0.0;
                        if (size > 0.0) pairs = units[i] * (0x1p-106 * size + std::numeric_limits<double>::denorm_min());
                        const double numerator = correction * per_correction[i] * (1.0 + 0x1p-40) + 2.0 * pairs;
                        expected = std::max(expected, numerator / sizes[i]);
                    }
                    const double found = largest_row_residual(
                        {magnitude.data(), doubled.data(), units.data(), per_correction.data(), sizes.data(), n}, largest,
                        correction);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(found), std::bit_cast<std::uint64_t>(expected))
                        << scale << " " << n << " " << largest << " " << correction;
                    nonzero += expected > 0.0 && std::isfinite(expected) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(nonzero, 1000);
}

// A correction added four rows at a time gives every row's pair, and the largest step and size,
// bit for bit as quick_sum and std::max give them row by row: at every scale, any count of rows,
// zeros of either sign, and a correction that overflowed (its NaN and infinite terms passed over
// by the maxima as std::max passes them).
TEST(AddRealCorrection, IsTheRowByRowSumAtEveryScale) {
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto same = [](const DoubleDouble& a, const DoubleDouble& b) {
        return std::bit_cast<std::uint64_t>(a.hi) == std::bit_cast<std::uint64_t>(b.hi) &&
               std::bit_cast<std::uint64_t>(a.lo) == std::bit_cast<std::uint64_t>(b.lo);
    };
    int compared = 0;
    for (const double scale : {1e-310, 1e-200, 1e-8, 1.0, 1e8, 1e200, 1e307}) {
        for (std::size_t n = 0; n <= 13; ++n) {
            for (int trial = 0; trial < 6; ++trial) {
                std::vector<ExtendedComplex> x(n);
                std::vector<double> e(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const int kind = static_cast<int>(random() % 8);
                    x[i].re = two_sum(kind == 0 ? -0.0 : scale * unit(random), kind == 1 ? 0.0 : scale * 1e-17 * unit(random));
                    x[i].im = {unit(random), kind == 2 ? -0.0 : 0.0};
                    e[i] = kind == 3 ? -0.0 : kind == 4 && trial == 5 ? std::numeric_limits<double>::quiet_NaN() : unit(random);
                }
                const double correction_scale = trial == 4 ? std::numeric_limits<double>::max() : scale * 1e-9;
                std::vector<ExtendedComplex> expected = x;
                double expected_step = 0.0, expected_size = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double term = e[i] * correction_scale;
                    expected[i].re = quick_sum(expected[i].re, DoubleDouble{term, 0.0});
                    expected_step = std::max(expected_step, std::fabs(term));
                    expected_size = std::max(expected_size, std::fabs(expected[i].re.hi));
                }
                double step = 0.0, size = 0.0;
                add_real_correction(e.data(), correction_scale, n, x.data(), step, size);
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(same(x[i].re, expected[i].re) && same(x[i].im, expected[i].im)) << scale << " " << n << " " << i;
                }
                EXPECT_EQ(std::bit_cast<std::uint64_t>(step), std::bit_cast<std::uint64_t>(expected_step)) << scale << " " << n;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(size), std::bit_cast<std::uint64_t>(expected_size)) << scale << " " << n;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 7 * 14 * 6);
}

// The next start carried four rows at a time is each row's two_sum of the next double solution
// and the difference of the runs, bit for bit, at every scale and any count of rows.
TEST(CarryDifference, IsTheRowByRowStartAtEveryScale) {
    std::mt19937_64 random(47);
    std::uniform_real_distribution<double> unit(-1, 1);
    int compared = 0;
    for (const double scale : {1e-310, 1e-200, 1e-8, 1.0, 1e8, 1e200, 1e307}) {
        for (std::size_t n = 0; n <= 13; ++n) {
            std::vector<ExtendedComplex> typed(n);
            std::vector<double> x(n), next(n);
            for (std::size_t i = 0; i < n; ++i) {
                const int kind = static_cast<int>(random() % 6);
                x[i] = kind == 0 ? -0.0 : scale * unit(random);
                typed[i].re = two_sum(kind == 1 ? x[i] : x[i] * (1 + 1e-13 * unit(random)), scale * 1e-17 * unit(random));
                typed[i].im = {unit(random), 0.0};
                next[i] = kind == 2 ? 0.0 : scale * unit(random);
            }
            std::vector<ExtendedComplex> expected = typed;
            for (std::size_t i = 0; i < n; ++i) {
                expected[i].re = two_sum(next[i], (expected[i].re.hi - x[i]) + expected[i].re.lo);
            }
            carry_difference(x.data(), next.data(), n, typed.data());
            for (std::size_t i = 0; i < n; ++i) {
                for (const auto& [found, wanted] : {std::pair{typed[i].re.hi, expected[i].re.hi}, std::pair{typed[i].re.lo, expected[i].re.lo},
                                                    std::pair{typed[i].im.hi, expected[i].im.hi}}) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(found), std::bit_cast<std::uint64_t>(wanted)) << scale << " " << n << " " << i;
                }
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 7 * 91);
}

// The extent four values at a time is the largest magnitude as std::max finds it one by one, or
// infinity wherever one value is not finite, whatever its place among any count of values.
TEST(FiniteExtent, IsTheLargestMagnitudeOrInfinity) {
    std::mt19937_64 random(59);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double infinity = std::numeric_limits<double>::infinity();
    int finite = 0;
    for (const double scale : {0.0, 1e-320, 1e-8, 1.0, 1e300, std::numeric_limits<double>::max()}) {
        for (std::size_t n = 0; n <= 13; ++n) {
            for (const double odd : {0.0, -0.0, infinity, -infinity, std::numeric_limits<double>::quiet_NaN()}) {
                std::vector<double> v(n);
                for (double& value : v) value = scale * unit(random);
                if (n > 0) v[random() % n] = odd;
                double expected = 0.0;
                for (const double value : v) expected = std::max(expected, std::fabs(value));
                if (!std::all_of(v.begin(), v.end(), [](double value) { return std::isfinite(value); })) {
                    expected = infinity;
                }
                const double found = finite_extent(v.data(), n);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(found), std::bit_cast<std::uint64_t>(expected)) << scale << " " << n;
                finite += expected < infinity ? 1 : 0;
            }
        }
    }
    EXPECT_GT(finite, 150);
}

}  // namespace
}  // namespace vantrel::workbench
