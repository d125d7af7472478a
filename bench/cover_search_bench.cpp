// Time of the engine's K-map cover search alone on the hardest six-variable maps found (a
// symmetric function certified just inside the search budget, two that reach the work limit,
// and the slowest map a random climb over six-variable maps found), with its search steps as
// the counter "search_states" and its time per step as "time_per_state".
#include <benchmark/benchmark.h>

#include <bit>
#include <string>

#include "engine/logic/cover_search.hpp"

namespace {

// Six-variable cells whose value depends only on the number of ones in the index.
std::string symmetric_cells(const std::string& by_weight) {
    std::string cells(64, '0');
    for (int i = 0; i < 64; ++i) cells[static_cast<std::size_t>(i)] = by_weight[std::popcount(static_cast<unsigned>(i))];
    return cells;
}

constexpr char kSlowestFound[] = "10X1011X011111X10111111111111010011111011111X110111111101X10100X";

void search(benchmark::State& state, const std::string& cells) {
    const vantrel::KmapCells map{6, cells};
    double states = 0;
    for (auto _ : state) {
        const vantrel::Minimized cover = vantrel::minimize(map);
        benchmark::DoNotOptimize(cover.cubes.data());
        states = static_cast<double>(cover.search_states);
    }
    state.counters["search_states"] = states;
    state.counters["time_per_state"] =
        benchmark::Counter(states, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(search, six_variables_symmetric_1_3_4_certified, symmetric_cells("0101100"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, six_variables_symmetric_2_3_4_limit, symmetric_cells("0011100"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, six_variables_symmetric_dont_cares_limit, symmetric_cells("101110X"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, six_variables_slowest_found, std::string(kSlowestFound))->Unit(benchmark::kMillisecond);

}  // namespace
