// Machines as the state-machine tests build them, written out as request documents, plus a
// random machine generator and a brute-force simulator that share no code with the tool.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::testing {

struct Sketch {
    bool moore = true;
    int input_bits = 1;
    int output_bits = 1;
    std::vector<std::string> names;
    std::vector<int> outputs;             // per state (Moore only)
    std::vector<std::vector<int>> next;   // next[state][symbol]
    std::vector<std::vector<int>> words;  // words[state][symbol] (Mealy only)
    int initial = 0;
    std::vector<int> sequence;
    bool with_sequence = false;
};

inline Json request(const Sketch& sketch) {
    Json::Object document;
    document["kind"] = Json(sketch.moore ? "moore" : "mealy");
    document["input_bits"] = Json(sketch.input_bits);
    document["output_bits"] = Json(sketch.output_bits);
    Json::Array states;
    for (std::size_t s = 0; s < sketch.names.size(); ++s) {
        Json::Object state;
        state["name"] = Json(sketch.names[s]);
        if (sketch.moore) state["output"] = Json(sketch.outputs[s]);
        states.emplace_back(std::move(state));
    }
    document["states"] = Json(std::move(states));
    document["initial"] = Json(sketch.names[static_cast<std::size_t>(sketch.initial)]);
    Json::Array transitions;
    for (std::size_t s = 0; s < sketch.next.size(); ++s) {
        for (std::size_t i = 0; i < sketch.next[s].size(); ++i) {
            Json::Object transition;
            transition["from"] = Json(sketch.names[s]);
            transition["input"] = Json(i);
            transition["to"] = Json(sketch.names[static_cast<std::size_t>(sketch.next[s][i])]);
            if (!sketch.moore) transition["output"] = Json(sketch.words[s][i]);
            transitions.emplace_back(std::move(transition));
        }
    }
    document["transitions"] = Json(std::move(transitions));
    if (sketch.with_sequence) {
        Json::Array sequence;
        for (const int symbol : sketch.sequence) sequence.emplace_back(symbol);
        document["sequence"] = Json(std::move(sequence));
    }
    return Json(std::move(document));
}

// The two-state Moore machine A (0), B (1): input 1 goes to B, input 0 to A.
inline Sketch two_state_moore() {
    Sketch sketch;
    sketch.names = {"A", "B"};
    sketch.outputs = {0, 1};
    sketch.next = {{0, 1}, {0, 1}};
    sketch.sequence = {1, 1, 0};
    sketch.with_sequence = true;
    return sketch;
}

// A random machine; few output words so that equivalent states are common.
inline Sketch random_sketch(std::mt19937_64& random, bool moore, int max_states = 8) {
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Sketch sketch;
    sketch.moore = moore;
    sketch.input_bits = pick(1, 2);
    sketch.output_bits = pick(1, 2);
    const int n = pick(1, max_states);
    const int words = pick(1, 1 << sketch.output_bits);
    for (int s = 0; s < n; ++s) {
        std::string name = "S";
        name += std::to_string(s);
        sketch.names.push_back(name);
        sketch.outputs.push_back(moore ? pick(0, words - 1) : 0);
        std::vector<int> next;
        std::vector<int> out;
        for (int i = 0; i < (1 << sketch.input_bits); ++i) {
            next.push_back(pick(0, n - 1));
            out.push_back(moore ? 0 : pick(0, words - 1));
        }
        sketch.next.push_back(next);
        sketch.words.push_back(out);
    }
    sketch.initial = pick(0, n - 1);
    return sketch;
}

// The output words a sketch shows on `inputs` from `state`: Moore words of the states entered,
// or Mealy words of the transitions taken (the Moore word of the start state is left out).
inline std::vector<int> run(const Sketch& sketch, int state, const std::vector<int>& inputs) {
    std::vector<int> seen;
    for (const int symbol : inputs) {
        const auto s = static_cast<std::size_t>(state);
        const auto i = static_cast<std::size_t>(symbol);
        seen.push_back(sketch.moore ? sketch.outputs[static_cast<std::size_t>(sketch.next[s][i])] : sketch.words[s][i]);
        state = sketch.next[s][i];
    }
    return seen;
}

// True iff machine `a` from state p and machine `b` from state q show the same words on every
// input sequence of up to `depth` symbols (the Moore word of the start state included), found
// by walking the whole tree of sequences.
inline bool same_future(const Sketch& a, int p, const Sketch& b, int q, int depth) {
    const auto sp = static_cast<std::size_t>(p);
    const auto sq = static_cast<std::size_t>(q);
    if (a.moore && a.outputs[sp] != b.outputs[sq]) return false;
    if (depth == 0) return true;
    for (std::size_t i = 0; i < a.next[sp].size(); ++i) {
        if (!a.moore && a.words[sp][i] != b.words[sq][i]) return false;
        if (!same_future(a, a.next[sp][i], b, b.next[sq][i], depth - 1)) return false;
    }
    return true;
}

// Every input sequence of length 0 to `length` over `symbols` symbols.
inline std::vector<std::vector<int>> all_sequences(int symbols, int length) {
    std::vector<std::vector<int>> result{{}};
    std::vector<std::vector<int>> frontier{{}};
    for (int l = 0; l < length; ++l) {
        std::vector<std::vector<int>> longer;
        for (const auto& prefix : frontier) {
            for (int x = 0; x < symbols; ++x) {
                auto sequence = prefix;
                sequence.push_back(x);
                longer.push_back(sequence);
            }
        }
        result.insert(result.end(), longer.begin(), longer.end());
        frontier = std::move(longer);
    }
    return result;
}

}  // namespace vantrel::workbench::testing
