// Heavy algebra cases beyond the catalog examples: the largest expansion the polynomial
// language allows and a long equation at the expression modules' 512-byte limit.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine.hpp"

namespace {

using vantrel::Engine;
using vantrel::ProblemSpec;
using vantrel::SolveOptions;

void solve_repeatedly(benchmark::State& state, const ProblemSpec& spec) {
    const Engine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.solve(spec, SolveOptions{}));
}

void BM_AlgebraExpandDegree32(benchmark::State& state) {
    solve_repeatedly(state, {"algebra", "simplify", "(2x+3)^32", "", "manual"});
}
BENCHMARK(BM_AlgebraExpandDegree32);

void BM_AlgebraProductOfFactors(benchmark::State& state) {
    solve_repeatedly(state, {"algebra", "simplify", "(x-1)^8(x+2)^8(2x-3)^8(x+0.5)^8", "", "manual"});
}
BENCHMARK(BM_AlgebraProductOfFactors);

void BM_AlgebraLongQuadraticEquation(benchmark::State& state) {
    std::string left = "(x+1)(x-2)";
    while (left.size() + 12 < 500) left += " + (x+1)(x-2)";
    solve_repeatedly(state, {"algebra", "quadratic_equation", left + " = 3x", "", "manual"});
}
BENCHMARK(BM_AlgebraLongQuadraticEquation);

}  // namespace
