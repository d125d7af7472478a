// The largest linear-algebra inputs through the engine, steps included and the bundle written
// as JSON: a 16 × 16 inverse (eliminating a 16 × 32 augmented matrix, about 1.3 MB of bundle),
// a 16 × 16 product and a 16 × 17 row reduction, of typed decimals and of whole numbers. Beside them, small nearly singular inputs whose double answers
// the wide recomputation from the typed entries replaces (the catalog examples, where it only
// confirms them, are timed in catalog_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "engine/engine.hpp"

namespace {

using vantrel::Engine;
using vantrel::ProblemSpec;
using vantrel::SolveOptions;

// A matrix text whose entries `entry` writes from a generator with a fixed seed, so that runs
// stay comparable.
template <class Entry>
std::string matrix_text_of(std::size_t rows, std::size_t columns, std::uint64_t seed, Entry entry) {
    std::mt19937_64 random(seed);
    std::string text;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) text += ';';
        for (std::size_t j = 0; j < columns; ++j) {
            if (j > 0) text += ',';
            text += entry(random);
        }
    }
    return text;
}

// Entries with three decimals, as a student would type them (std::to_string writes six).
std::string random_matrix_text(std::size_t rows, std::size_t columns) {
    std::uniform_int_distribution<int> thousandths(-9999, 9999);
    return matrix_text_of(rows, columns, 20240611, [&](std::mt19937_64& r) { return std::to_string(thousandths(r) / 1000.0); });
}

// The same entries written with their three decimals only, so that two 16 × 16 matrices fit the
// engine's 4096-byte input.
std::string compact_matrix_text(std::size_t rows, std::size_t columns) {
    std::uniform_int_distribution<int> thousandths(-9999, 9999);
    return matrix_text_of(rows, columns, 20240611, [&](std::mt19937_64& r) {
        std::string text = std::to_string(thousandths(r) / 1000.0);
        return text.substr(0, text.size() - 3);
    });
}

// Whole numbers from -20 to 20, the common case of coursework matrices.
std::string random_whole_matrix_text(std::size_t rows, std::size_t columns) {
    std::uniform_int_distribution<int> whole(-20, 20);
    return matrix_text_of(rows, columns, 20240612, [&](std::mt19937_64& r) { return std::to_string(whole(r)); });
}

void solve_repeatedly(benchmark::State& state, const ProblemSpec& spec) {
    const Engine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.solve(spec, SolveOptions{}).to_json());
}

void Inverse16x16(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "inverse", random_matrix_text(16, 16), "", "manual"});
}
BENCHMARK(Inverse16x16);

void Inverse16x16WholeNumbers(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "inverse", random_whole_matrix_text(16, 16), "", "manual"});
}
BENCHMARK(Inverse16x16WholeNumbers);

void Multiply16x16(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "multiply",
                             compact_matrix_text(16, 16) + "|" + compact_matrix_text(16, 16), "", "manual"});
}
BENCHMARK(Multiply16x16);

void Multiply16x16WholeNumbers(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "multiply",
                             random_whole_matrix_text(16, 16) + "|" + random_whole_matrix_text(16, 16), "", "manual"});
}
BENCHMARK(Multiply16x16WholeNumbers);

void RowReduction16x17(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "rref", random_matrix_text(16, 17), "", "manual"});
}
BENCHMARK(RowReduction16x17);

void LinearSystem16(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "linear_system", random_matrix_text(16, 17), "", "manual"});
}
BENCHMARK(LinearSystem16);

void NearlySingularSystem3(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "linear_system", "1,2,3,1;4,5,6,0;7,8,9.000000001,0", "", "manual"});
}
BENCHMARK(NearlySingularSystem3);

void NearlySingularInverse2(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "inverse", "1,1;1,1.000000000001", "", "manual"});
}
BENCHMARK(NearlySingularInverse2);

void NearlySingularDeterminant2(benchmark::State& state) {
    solve_repeatedly(state, {"linear_algebra", "determinant", "1,1;1,1.000000000001", "", "manual"});
}
BENCHMARK(NearlySingularDeterminant2);

}  // namespace
