// Time per K-map solve of the workbench's K-map tool: the documented examples, the hardest
// six-variable maps found (a symmetric function certified just inside the search budget, two
// that reach the work limit, and the slowest map a random climb over six-variable maps found).
// Each benchmark reports the search steps of its map as the counter "search_states"; the
// cover search alone is timed in cover_search_bench.cpp.
#include <benchmark/benchmark.h>

#include <bit>
#include <string>

#include "workbench/kmap/minimiser.hpp"
#include "workbench/toolkit/json.hpp"

namespace {

using vantrel::ProblemSpec;
using vantrel::workbench::extended_kmap;
using vantrel::workbench::Json;

// Six-variable cells whose value depends only on the number of ones in the index.
std::string symmetric_cells(const std::string& by_weight) {
    std::string cells(64, '0');
    for (int i = 0; i < 64; ++i) cells[static_cast<std::size_t>(i)] = by_weight[std::popcount(static_cast<unsigned>(i))];
    return cells;
}

std::string symmetric(const std::string& by_weight) {
    return R"({"variables":6,"cells":")" + symmetric_cells(by_weight) + "\"}";
}

constexpr char kSlowestFound[] = "10X1011X011111X10111111111111010011111011111X110111111101X10100X";

void solve(benchmark::State& state, const std::string& input) {
    const ProblemSpec spec{"logic", "kmap_minimization", input, "", "manual"};
    double states = 0;
    for (auto _ : state) {
        const vantrel::SolutionBundle bundle = extended_kmap(spec);
        benchmark::DoNotOptimize(bundle.answer.data());
        states = Json::parse(bundle.visual.json()).at("search_states").number();
    }
    state.counters["search_states"] = states;
}

BENCHMARK_CAPTURE(solve, two_variables_or, std::string("vars=2; minterms=1,2,3"));
BENCHMARK_CAPTURE(solve, four_variables_single_cube, std::string("vars=4; minterms=1,3,5,7"));
BENCHMARK_CAPTURE(solve, four_variables_dont_cares, std::string("vars=4; minterms=0,8,9,13,15; dc=4,7,11,12"));
BENCHMARK_CAPTURE(solve, four_variables_parity, std::string("vars=4; minterms=1,2,4,7,8,11,13,14"));
BENCHMARK_CAPTURE(solve, four_variables_manual_groups,
                  std::string(R"({"variables":4,"cells":"0101010100000000","groups":[[1,3],[5,7]]})"));
BENCHMARK_CAPTURE(solve, six_variables_all_ones, std::string(R"({"variables":6,"cells":")" + std::string(64, '1') + "\"}"));
BENCHMARK_CAPTURE(solve, six_variables_symmetric_1_3_4_certified, symmetric("0101100"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solve, six_variables_symmetric_2_3_4_limit, symmetric("0011100"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solve, six_variables_symmetric_dont_cares_limit, symmetric("101110X"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solve, six_variables_slowest_found, R"({"variables":6,"cells":")" + std::string(kSlowestFound) + "\"}")
    ->Unit(benchmark::kMillisecond);

}  // namespace
