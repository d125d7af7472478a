#include "workbench/state_machine/operation.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "workbench/state_machine/diagram.hpp"
#include "workbench/state_machine/flip_flops.hpp"
#include "workbench/state_machine/model.hpp"
#include "workbench/state_machine/reduction.hpp"
#include "workbench/state_machine/tables.hpp"
#include "workbench/toolkit/helpers.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

// Every reachable supplied state must behave as its reduced state: the same word now, and on
// every input the same word and a successor in the reduced successor's class. Returns the
// number of (state, input) pairs compared.
std::size_t replay(const Machine& machine, const Reduced& reduced) {
    std::size_t checks = 0;
    const Machine& target = reduced.machine;
    for (std::size_t state = 0; state < machine.states.size(); ++state) {
        if (!reduced.reachable[state]) continue;
        const std::size_t group = static_cast<std::size_t>(reduced.class_of[state]);
        if (machine.moore && machine.outputs[state] != target.outputs[group]) {
            fail("Moore output equivalence check failed");
        }
        for (int symbol = 0; symbol < machine.symbols(); ++symbol) {
            const Transition& original = machine.table[state][static_cast<std::size_t>(symbol)];
            const Transition& image = target.table[group][static_cast<std::size_t>(symbol)];
            if (static_cast<std::size_t>(reduced.class_of[original.next]) != image.next ||
                original.output != image.output) {
                fail("State reduction transition/output check failed");
            }
            ++checks;
        }
    }
    return checks;
}

}  // namespace

SolutionBundle state_machine(const ProblemSpec& spec) {
    const Machine machine = read_machine(Json::parse(spec.input, Json::byte_limit));
    const Reduced reduced = reduce(machine);
    const std::size_t checks = replay(machine, reduced);
    const std::size_t n = machine.states.size();
    const std::size_t k = reduced.machine.states.size();

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "state_machine";

    const int width = state_code_width(k);
    Json::Array groups;
    std::string group_text;
    for (std::size_t group = 0; group < k; ++group) {
        Json::Array members;
        std::string names;
        for (std::size_t state = 0; state < n; ++state) {
            if (reduced.class_of[state] != static_cast<int>(group)) continue;
            if (!members.empty()) names += ", ";
            names += machine.states[state];
            members.emplace_back(machine.states[state]);
        }
        std::string name = "G";
        name += std::to_string(group);
        Json::Object entry;
        entry["group"] = Json(name);
        entry["members"] = Json(std::move(members));
        entry["encoding"] = Json(binary(group, width));
        groups.emplace_back(std::move(entry));
        group_text += name + " = {" + names + "}\n";
    }

    Json::Array unreachable;
    std::size_t unreachable_count = 0;
    for (std::size_t state = 0; state < n; ++state) {
        if (reduced.reachable[state]) continue;
        unreachable.emplace_back(machine.states[state]);
        ++unreachable_count;
    }

    const Trace trace = simulate(machine);

    bundle.answer = std::to_string(n) + " supplied states → " + std::to_string(k) +
                    " reachable, behaviorally distinct states.\n" + group_text;
    if (!machine.sequence.empty()) {
        bundle.answer += "Simulation outputs: " + trace.output_text + "\nFinal state: " +
                         machine.states[trace.final_state];
    }

    bundle.steps = {
        {"FSM_COMPLETENESS",
         "Require one deterministic transition for every state/input pair, valid state names and bounded output "
         "words.",
         std::to_string(n * static_cast<std::size_t>(machine.symbols())) + " supplied transitions"},
        {"FSM_REACHABILITY",
         "Explore all transitions from the specified initial state. Unreachable states are reported and omitted "
         "only from the reduced machine.",
         std::to_string(unreachable_count) + " unreachable states"},
        {"FSM_PARTITION",
         "Initially partition by observable outputs, then refine by successor equivalence classes until the "
         "partition stabilizes.",
         std::to_string(reduced.rounds) + " refinement rounds\n" + group_text},
        {"FSM_EQUIVALENCE",
         "For every reachable original state and every input, check output equality and that its successor maps "
         "to the reduced successor. This finite relation proves equivalent future output behavior from reset.",
         std::to_string(checks) + " transition/output checks"},
        {"FSM_D_INPUTS",
         "Assign binary codes to reduced states. D-flip-flop inputs equal next-state bits; derive each bit's SOP "
         "and check all assigned truth-table rows.",
         "Unused state codes are don't-cares; the resulting circuit is not guaranteed self-recovering from an "
         "invalid state."},
    };

    bundle.assumptions = {
        machine.moore
            ? "Moore trace includes the initial state's output, followed by the new state's output after each input."
            : "Mealy trace emits one transition output for each input; no extra initial output.",
        "Synchronous deterministic machines, one active edge per input. No metastability, propagation delay or "
        "asynchronous hazard model.",
        "Binary inputs in the table; simulation input is comma-separated integer symbols (0–1 or 0–3). Dense "
        "diagrams may have crossing edges; the complete transition table remains authoritative.",
    };

    bundle.verification.status = VerificationStatus::verified_exhaustive;
    bundle.verification.method = "reachable-state equivalence relation and Boolean truth-table checks";
    bundle.verification.evidence = std::to_string(checks) + " original transition/output pairs replayed";

    Json::Object visual;
    visual["kind"] = Json("state_machine");
    visual["drawing"] = diagram(reduced.machine);
    visual["original_table"] = transition_table(machine);
    visual["table"] = transition_table(reduced.machine);
    visual["groups"] = Json(std::move(groups));
    visual["unreachable"] = Json(std::move(unreachable));
    visual["trace"] = Json(trace.steps);
    visual["equations"] = equations(reduced.machine);
    JsonWriter chart = bundle.visual.writer();
    Json(std::move(visual)).write(chart);
    return bundle;
}

}  // namespace vantrel::workbench
