// The four network studies on the largest networks their budgets allow. A ladder of `nodes`
// nodes fed by one source: its first `inductors` links are inductors (branch unknowns), the rest
// resistors; every node has a shunt resistor and capacitor until the netlist holds `parts`
// statements. Port: 48 parts on 32 nodes with 64 unknowns (AC). Superposition: 16 sources on
// 32 nodes. Sweep: 31 unknowns at 256 samples (U³·N <= 8e6). Sensitivity: 48 parts with 39
// unknowns (P·4·U³ <= 1.2e7).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"

namespace {

std::string node(int k) {
    std::string text = "n";
    text += std::to_string(k);
    return text;
}

void statement(std::string& netlist, const std::string& kind, const std::string& name, int k, const std::string& a,
               const std::string& b, const std::string& value) {
    if (!netlist.empty()) netlist += "; ";
    netlist += kind;
    netlist += ' ';
    netlist += name;
    netlist += std::to_string(k);
    netlist += ' ';
    netlist += a;
    netlist += ' ';
    netlist += b;
    netlist += ' ';
    netlist += value;
}

std::string ladder(int nodes, int inductors, int parts, int current_sources) {
    std::string netlist;
    statement(netlist, "V", "V", 1, node(1), "0", "1");
    int count = 1;
    for (int k = 1; k < nodes; ++k, ++count) {
        statement(netlist, k <= inductors ? "L" : "R", k <= inductors ? "L" : "R", k, node(k), node(k + 1),
                  k <= inductors ? "1m" : "100");
    }
    for (int k = 0; k < current_sources && count < parts; ++k, ++count) {
        statement(netlist, "I", "I", k, "0", node(2 + k % (nodes - 1)), "1m");
    }
    for (int k = 2; count < parts; ++k, ++count) {
        const int at = 2 + (k - 2) % (nodes - 1);
        if (k % 2 == 0) {
            statement(netlist, "R", "Rs", k, node(at), "0", "1k");
        } else {
            statement(netlist, "C", "Cs", k, node(at), "0", "10n");
        }
    }
    return netlist;
}

void run(benchmark::State& state, const std::string& netlist, const std::string& payload) {
    const vantrel::ProblemSpec spec{"workbench", "network_study", netlist, payload, "manual"};
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::network_study(spec));
}

void BM_PortStudy(benchmark::State& state) {
    run(state, ladder(32, 31, 48, 0), R"({"operation":"port","analysis":"ac","positive":"n32","negative":"n5"})");
}
BENCHMARK(BM_PortStudy)->Unit(benchmark::kMillisecond);

void BM_SuperpositionStudy(benchmark::State& state) {
    run(state, ladder(32, 31, 48, 15), R"({"operation":"superposition","analysis":"ac","observe":"n20"})");
}
BENCHMARK(BM_SuperpositionStudy)->Unit(benchmark::kMillisecond);

void BM_SweepStudy(benchmark::State& state) {
    run(state, ladder(30, 0, 48, 0), R"({"operation":"sweep","analysis":"ac","count":256,"frequency":1})");
}
BENCHMARK(BM_SweepStudy)->Unit(benchmark::kMillisecond);

void BM_SensitivityStudy(benchmark::State& state) {
    run(state, ladder(32, 6, 48, 0), R"({"operation":"sensitivity","analysis":"ac"})");
}
BENCHMARK(BM_SensitivityStudy)->Unit(benchmark::kMillisecond);

}  // namespace
