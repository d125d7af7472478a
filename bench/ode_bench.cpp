// The heaviest differential-equation inputs: fixed-step runs at the 10,000-step limit, whose
// cost is the iteration itself rather than the thinned steps and chart.
#include <benchmark/benchmark.h>

#include "engine/engine.hpp"

namespace {

void run(benchmark::State& state, const char* topic) {
    const vantrel::Engine engine;
    const vantrel::ProblemSpec spec{"differential_equations", topic, "1 1 0.0001 10000", "", "manual"};
    for (auto _ : state) benchmark::DoNotOptimize(engine.solve(spec, vantrel::SolveOptions{}));
}

void rk4_10000_steps(benchmark::State& state) { run(state, "rk4"); }
void euler_10000_steps(benchmark::State& state) { run(state, "euler"); }

BENCHMARK(rk4_10000_steps);
BENCHMARK(euler_10000_steps);

}  // namespace
