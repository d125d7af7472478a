// Heavy logic cases beyond the catalog examples: the largest truth table and four-variable
// maps with many required minterms and many candidate groups.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine.hpp"

namespace {

// The engine is built once, and only solve runs inside the timed loop; the spec takes the "logic"
// domain with the captured topic and input text.
void solve_logic_case(benchmark::State& state, const char* topic, const char* input) {
    const vantrel::Engine engine;
    const vantrel::ProblemSpec spec{"logic", topic, input, "", "manual"};
    for (auto _ : state) benchmark::DoNotOptimize(engine.solve(spec, vantrel::SolveOptions{}));
}

// The expression uses all six letters A to F, so the table has 64 rows.
BENCHMARK_CAPTURE(solve_logic_case, truth_table_six_variables, "truth_table",
                  "(A & !B | C ^ D) & !(E | F) | A & B & C & D & E & F | !A ^ (B + C * !D) | E & !F");
// The parity of six variables is true on 32 of the 64 rows, and no two of those rows differ in a
// single variable.
BENCHMARK_CAPTURE(solve_logic_case, sop_pos_six_variables, "sop_pos", "A ^ B ^ C ^ D ^ E ^ F");
BENCHMARK_CAPTURE(solve_logic_case, kmap_four_variables, "kmap_minimization",
                  "vars=4; minterms=0,2,3,5,7,8,10,11,13,15; dc=6,14");
// All sixteen minterms are listed, so the whole map is ones.
BENCHMARK_CAPTURE(solve_logic_case, kmap_four_variables_sixteen_minterms, "kmap_minimization",
                  "vars=4; minterms=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
// Twelve minterms and one don't-care.
BENCHMARK_CAPTURE(solve_logic_case, kmap_four_variables_cyclic, "kmap_minimization",
                  "vars=4; minterms=0,1,2,4,5,6,8,9,10,12,13,15; dc=3");

}  // namespace
