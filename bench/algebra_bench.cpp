// Heavy algebra cases beyond the catalog examples: the largest expansion the polynomial
// language allows and a long equation at the expression modules' 512-byte limit; the calculator
// with its 113-bit second computation, on the catalog example, on large angles and on a long sum;
// and the answers whose double digits the bounded 113-bit recomputation replaces (near-repeated
// roots, a definite integral whose limits cancel) with that recomputation at its largest (a
// degree-32 integrand, derivative and tangent line).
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

// Fifty copies of (2x+3)^32 summed: the heaviest expansion the 512-byte limit allows, every
// coefficient a whole number (up to about 1.9e17·50, past double's exact integers).
void BM_AlgebraSumOfFiftyPowers(benchmark::State& state) {
    std::string sum = "(2x+3)^32";
    for (int i = 1; i < 50; ++i) sum += "+(2x+3)^32";
    solve_repeatedly(state, {"algebra", "simplify", sum, "", "manual"});
}
BENCHMARK(BM_AlgebraSumOfFiftyPowers);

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

void BM_AlgebraNumericEvaluationCatalogExample(benchmark::State& state) {
    solve_repeatedly(state, {"algebra", "numeric_evaluation", "2*(3+4)^2", "", "manual"});
}
BENCHMARK(BM_AlgebraNumericEvaluationCatalogExample);

void BM_AlgebraNumericEvaluationLargeAngles(benchmark::State& state) {
    solve_repeatedly(state, {"algebra", "numeric_evaluation", "sin(1000001pi/6) + cos(1e23) + tan(10^20)", "", "manual"});
}
BENCHMARK(BM_AlgebraNumericEvaluationLargeAngles);

void BM_AlgebraNumericEvaluationLongSum(benchmark::State& state) {
    std::string sum = "0.1";
    while (sum.size() + 4 <= 500) sum += "+0.1";
    solve_repeatedly(state, {"algebra", "numeric_evaluation", sum, "", "manual"});
}
BENCHMARK(BM_AlgebraNumericEvaluationLongSum);

void BM_QuadraticNearRepeatedRoots(benchmark::State& state) {
    solve_repeatedly(state, {"algebra", "quadratic_equation", "x^2 = 2.000001x - 1.000001", "", "manual"});
}
BENCHMARK(BM_QuadraticNearRepeatedRoots);

void BM_FactorNearRepeatedRoots(benchmark::State& state) {
    solve_repeatedly(state, {"algebra", "factorisation", "x^2-2.000001x+1.000001", "", "manual"});
}
BENCHMARK(BM_FactorNearRepeatedRoots);

void BM_DefiniteIntegralCancellingLimits(benchmark::State& state) {
    solve_repeatedly(state, {"calculus", "definite_integral", "integrate (x-1000000)^2 from 999999 to 1000001", "", "manual"});
}
BENCHMARK(BM_DefiniteIntegralCancellingLimits);

void BM_DefiniteIntegralDegree32(benchmark::State& state) {
    solve_repeatedly(state, {"calculus", "definite_integral", "integrate (2x+3)^32 from 0 to 1", "", "manual"});
}
BENCHMARK(BM_DefiniteIntegralDegree32);

void BM_DerivativeDegree32(benchmark::State& state) {
    solve_repeatedly(state, {"calculus", "differentiation", "(2x+3)^32", "", "manual"});
}
BENCHMARK(BM_DerivativeDegree32);

void BM_TangentLineDegree32(benchmark::State& state) {
    solve_repeatedly(state, {"calculus", "tangent_line", "(x+1)^32;at=0.5", "", "manual"});
}
BENCHMARK(BM_TangentLineDegree32);

void BM_SecondOrderNearRepeatedRoots(benchmark::State& state) {
    solve_repeatedly(state, {"differential_equations", "second_order_constant_coefficient",
                             "y'' + 2.000001*y' + 1.000001*y = 0", "", "manual"});
}
BENCHMARK(BM_SecondOrderNearRepeatedRoots);

}  // namespace
