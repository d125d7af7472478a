// The state-machine operation on the largest machines the request allows: sixteen states, two
// input bits, four output bits and a 256-symbol simulation, with output functions that keep
// the K-map cover search busy.
#include <benchmark/benchmark.h>

#include <bit>
#include <string>

#include "engine/core/model.hpp"
#include "workbench/state_machine/operation.hpp"

namespace {

// Word bits: two to four ones among the six code and input bits (a map that exhausts the cover
// search), one to three ones, odd parity, and a fixed scatter.
int word(int cell) {
    const int ones = std::popcount(static_cast<unsigned>(cell));
    int value = 0;
    if (ones >= 2 && ones <= 4) value |= 1;
    if (ones >= 1 && ones <= 3) value |= 2;
    if (ones % 2 == 1) value |= 4;
    if ((cell * 37 + 11) % 7 < 3) value |= 8;
    return value;
}

std::string largest_request(bool moore) {
    std::string states;
    std::string transitions;
    for (int s = 0; s < 16; ++s) {
        std::string name = "\"S";
        name += std::to_string(s);
        name += '"';
        if (s > 0) states += ',';
        states += "{\"name\":";
        states += name;
        if (moore) {
            states += ",\"output\":";
            states += std::to_string(word(s << 2 | 1));
        }
        states += '}';
        for (int i = 0; i < 4; ++i) {
            if (!transitions.empty()) transitions += ',';
            transitions += "{\"from\":";
            transitions += name;
            transitions += ",\"input\":";
            transitions += std::to_string(i);
            transitions += ",\"to\":\"S";
            transitions += std::to_string((s * 5 + i * 3 + 1) % 16);
            transitions += '"';
            if (!moore) {
                transitions += ",\"output\":";
                transitions += std::to_string(word(s << 2 | i));
            }
            transitions += '}';
        }
    }
    std::string request = "{\"kind\":\"";
    request += moore ? "moore" : "mealy";
    request += "\",\"input_bits\":2,\"output_bits\":4,\"states\":[";
    request += states;
    request += "],\"initial\":\"S0\",\"transitions\":[";
    request += transitions;
    request += "],\"sequence\":[";
    for (int j = 0; j < 256; ++j) {
        if (j > 0) request += ',';
        request += std::to_string((j * 7 + j / 5) % 4);
    }
    request += "]}";
    return request;
}

void state_machine_largest(benchmark::State& state, bool moore) {
    const vantrel::ProblemSpec spec{"", "state_machine", largest_request(moore), "", ""};
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::state_machine(spec));
}

BENCHMARK_CAPTURE(state_machine_largest, mealy_16_states, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(state_machine_largest, moore_16_states, true)->Unit(benchmark::kMillisecond);

}  // namespace
