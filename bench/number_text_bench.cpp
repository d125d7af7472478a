// Writing numbers as %.12g and %.17g texts, the cost behind every chart point, matrix entry and
// workbench sample: the writer's path beside the standard library's general conversion with
// the same precision, over values shaped like chart samples.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "engine/core/text.hpp"

namespace {

// Polynomial samples on a grid, the chart's x and y values: short decimals and long ones.
const std::vector<double>& samples() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> coefficient(-9.0, 9.0);
        for (int chart = 0; chart < 8; ++chart) {
            const double a = coefficient(random), b = coefficient(random), c = coefficient(random);
            const double lo = coefficient(random) - 2;
            for (int i = 0; i <= 128; ++i) {
                const double x = (static_cast<double>(i) * 4.0) * 0.0078125 + lo;
                v.push_back(x);
                v.push_back((a * x + b) * x * x * x + c);
            }
        }
        return v;
    }();
    return values;
}

void BM_WriterNumbers(benchmark::State& state) {
    const int digits = static_cast<int>(state.range(0));
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (const double value : samples()) vantrel::append_general(out, value, digits);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples().size()));
}

void BM_StandardPrecisionNumbers(benchmark::State& state) {
    const int digits = static_cast<int>(state.range(0));
    std::string out;
    for (auto _ : state) {
        out.clear();
        char buffer[64];
        for (const double value : samples()) {
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
            out.append(buffer, written.ptr);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples().size()));
}

BENCHMARK(BM_WriterNumbers)->Arg(12)->Arg(17);
BENCHMARK(BM_StandardPrecisionNumbers)->Arg(12)->Arg(17);

}  // namespace
