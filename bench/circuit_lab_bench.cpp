// The "network" operation on the largest networks its budgets allow: 48 statements on 32
// non-ground nodes with 80 unknowns in DC and AC, and the two extremes of the transient work
// budget (unknowns² · steps <= 3e6): 80 unknowns for 468 steps and 38 unknowns for the full
// 2000 steps, each with its half-step refinement run.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/toolkit/json.hpp"

namespace {

// prefix + k in decimal.
std::string named(const char* prefix, int k) {
    std::string text = prefix;
    text += std::to_string(k);
    return text;
}

std::string node(int k) { return k == 0 ? std::string("0") : named("n", k); }

// Appends one statement; pieces are joined with blanks. (Built by appends: a literal followed by a
// string temporary trip a false -Wrestrict in some compilers.)
void statement(std::string& netlist, std::initializer_list<std::string> pieces) {
    if (!netlist.empty()) netlist += "; ";
    bool first = true;
    for (const std::string& piece : pieces) {
        if (!first) netlist += ' ';
        netlist += piece;
        first = false;
    }
}

std::string number(int k) { return std::to_string(k); }

// A source and a chain of 31 voltage-defined links (inductors and gain stages) span the 32
// nodes; 16 current-controlled voltage sources close loops across the chain. Every element
// owns a branch unknown: 32 + 48 = 80, and the network is regular in DC and in AC.
std::string largest_branch_network() {
    std::string netlist;
    statement(netlist, {"V", "V1", "n1", "0", "5"});
    for (int k = 2; k <= 32; ++k) {
        if (k % 2 == 0) {
            statement(netlist, {"L", named("L", k), node(k), node(k - 1), number(k) + "m"});
        } else {
            statement(netlist, {"E", named("E", k), node(k), node(k - 1), node(k - 2), "0", "0.05"});
        }
    }
    for (int j = 1; j <= 16; ++j) {
        const int a = 2 * j;
        statement(netlist, {"H", named("H", j), node(a), node((a + 7) % 33), named("H", j), number(10 * j)});
    }
    return netlist;
}

// A source and five inductors (6 branch unknowns) with 42 resistors and capacitors on 32
// nodes: 38 unknowns, the largest network that may run all 2000 steps.
std::string ladder_network() {
    std::string netlist;
    statement(netlist, {"V", "V1", "n1", "0", "5"});
    for (int k = 2; k <= 32; ++k) statement(netlist, {"R", named("R", k), node(k - 1), node(k), number(k) + "00"});
    for (int k = 1; k <= 11; ++k) statement(netlist, {"C", named("C", k), node(3 * k - 1), "0", number(k) + "00n"});
    for (int k = 1; k <= 5; ++k) statement(netlist, {"L", named("L", k), node(6 * k), "0", number(k) + "0m"});
    return netlist;
}

void network(benchmark::State& state, const std::string& netlist, const std::string& options) {
    const vantrel::ProblemSpec spec{"", "network", netlist, options, ""};
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::circuit_analysis(spec));
}

// The analysis without the answer, steps and chart: read, stamp, factorise, solve and replay.
void operating_point(benchmark::State& state, const std::string& netlist, const std::string& options) {
    const vantrel::ProblemSpec spec{"", "network", netlist, "", ""};
    const auto parsed = vantrel::workbench::Json::parse(options);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::workbench::operating_point(vantrel::workbench::read_network(spec, parsed)));
    }
}

BENCHMARK_CAPTURE(operating_point, dc_80_unknowns, largest_branch_network(), "{}")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(operating_point, ac_80_unknowns, largest_branch_network(), R"({"analysis":"ac","frequency":50})")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(network, dc_80_unknowns, largest_branch_network(), "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(network, ac_80_unknowns, largest_branch_network(), R"({"analysis":"ac","frequency":50})")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(network, transient_80_unknowns_468_steps, largest_branch_network(),
                  R"({"analysis":"transient","step":1e-5,"steps":468})")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(network, transient_38_unknowns_2000_steps, ladder_network(),
                  R"({"analysis":"transient","step":1e-6,"steps":2000})")
    ->Unit(benchmark::kMillisecond);

}  // namespace
