// The heaviest circuit solves the budgets allow: a netlist at every limit at once (32 nodes,
// 16 sources, 128 components), through the whole engine and through the nodal solver alone.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/circuit/nodal.hpp"
#include "engine/engine.hpp"

namespace {

using vantrel::Engine;
using vantrel::ProblemSpec;
using vantrel::SolveOptions;

// 16 sources into the first 16 nodes, a resistor from every node to ground, and 80 resistors
// between nodes in a ring and its chords.
std::string largest_netlist() {
    std::string text;
    for (int i = 0; i < 16; ++i) text += "V V" + std::to_string(i) + " n" + std::to_string(i) + " 0 " + std::to_string(i + 1) + ";";
    for (int i = 0; i < 32; ++i) text += "R G" + std::to_string(i) + " n" + std::to_string(i) + " 0 " + std::to_string(100 + i) + ";";
    for (int i = 0; i < 80; ++i) {
        const int a = i % 32;
        const int b = (a + 1 + i / 32 * 5) % 32;
        text += "R R" + std::to_string(i) + " n" + std::to_string(a) + " n" + std::to_string(b) + " " + std::to_string(1000 + 7 * i) + ";";
    }
    return text;
}

void BM_LargestNetlistThroughEngine(benchmark::State& state) {
    const ProblemSpec spec{"circuit", "dc_nodal_analysis", largest_netlist(), "", "manual"};
    const Engine engine;
    if (engine.solve(spec, SolveOptions{}).status != "success") {
        state.SkipWithError("the largest netlist did not solve");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(engine.solve(spec, SolveOptions{}));
    state.counters["bytes"] = static_cast<double>(spec.input.size());
}
BENCHMARK(BM_LargestNetlistThroughEngine)->Unit(benchmark::kMicrosecond);

void BM_LargestNetlistSolverOnly(benchmark::State& state) {
    const ProblemSpec spec{"circuit", "dc_nodal_analysis", largest_netlist(), "", "manual"};
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::solve_nodal_netlist(spec));
}
BENCHMARK(BM_LargestNetlistSolverOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
