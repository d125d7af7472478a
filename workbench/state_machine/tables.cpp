/*
 * Produces the tabular views of a machine. transition_table gives one row per state and input
 * symbol, in state-then-symbol order, with the input and output written as bit strings. simulate
 * runs the stored sequence from the initial state and records each step, a space-separated output
 * string and the final state. Both functions look states up by index in machine.states.
 */
#include "workbench/state_machine/tables.hpp"

#include <utility>

namespace vantrel::workbench {

Json transition_table(const Machine& machine) {
    Json::Array rows;
    for (std::size_t state = 0; state < machine.states.size(); ++state) {
        for (int symbol = 0; symbol < machine.symbols(); ++symbol) {
            const Transition& transition = machine.table[state][static_cast<std::size_t>(symbol)];
            Json::Object row;
            row["state"] = Json(machine.states[state]);
            row["input"] = Json(binary(static_cast<std::uint64_t>(symbol), machine.input_bits));
            row["next"] = Json(machine.states[transition.next]);
            // word() gives Moore rows their state's word and Mealy rows the transition's word.
            row["output"] = Json(binary(static_cast<std::uint64_t>(machine.word(state, symbol)), machine.output_bits));
            rows.emplace_back(std::move(row));
        }
    }
    return rows;
}

Trace simulate(const Machine& machine) {
    Trace trace;
    std::size_t current = machine.initial;
    if (machine.moore) {
        // A Moore trace begins with the initial state's word, so n inputs give n + 1 words; a
        // Mealy trace gives n.
        trace.output_text = binary(static_cast<std::uint64_t>(machine.outputs[current]), machine.output_bits);
    }
    for (std::size_t j = 0; j < machine.sequence.size(); ++j) {
        const int symbol = machine.sequence[j];
        const Transition& transition = machine.table[current][static_cast<std::size_t>(symbol)];
        // After each input, a Moore machine shows the new state's word.
        const int word = machine.moore ? machine.outputs[transition.next] : transition.output;
        const std::string bits = binary(static_cast<std::uint64_t>(word), machine.output_bits);
        // Words are separated by single spaces; with two output bits this reads like "01 10 00".
        if (!trace.output_text.empty()) trace.output_text += ' ';
        trace.output_text += bits;
        Json::Object step;
        // Steps are numbered from 1.
        step["step"] = Json(j + 1);
        step["from"] = Json(machine.states[current]);
        step["input"] = Json(binary(static_cast<std::uint64_t>(symbol), machine.input_bits));
        step["to"] = Json(machine.states[transition.next]);
        step["output"] = Json(bits);
        trace.steps.emplace_back(std::move(step));
        // The state advances only after the step is recorded, so "from" is the state before the
        // input.
        current = transition.next;
    }
    trace.final_state = current;
    return trace;
}

}  // namespace vantrel::workbench
