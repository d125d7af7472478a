/*
 * Runs the "state_machine" operation. study reads the machine, reduces it, replays every reachable
 * supplied transition against the reduced machine and simulates the supplied machine. The writers
 * then turn that one MachineStudy into the bundle's answer, steps, assumptions, verification
 * record and visual. group_lines is computed once and shared by the answer and the steps. Any
 * failure while reading, replaying, drawing, building tables or solving equations propagates out
 * of state_machine.
 */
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
        // Unreachable states have class -1 and no image in the reduced machine, so they are
        // skipped.
        if (!reduced.reachable[state]) continue;
        const std::size_t group = static_cast<std::size_t>(reduced.class_of[state]);
        // Only Moore machines compare state words here; Mealy words are compared per transition
        // below.
        if (machine.moore && machine.outputs[state] != target.outputs[group]) {
            fail("Moore output equivalence check failed");
        }
        for (int symbol = 0; symbol < machine.symbols(); ++symbol) {
            const Transition& original = machine.table[state][static_cast<std::size_t>(symbol)];
            const Transition& image = target.table[group][static_cast<std::size_t>(symbol)];
            // The successor's class must be the reduced successor. If A goes to C on input 1, C is
            // in G2, and A's group goes to G1 on input 1, the check fails.
            if (static_cast<std::size_t>(reduced.class_of[original.next]) != image.next ||
                original.output != image.output) {
                fail("State reduction transition/output check failed");
            }
            // One check is counted per reachable state and symbol, so 3 reachable states with 2
            // symbols give 6.
            ++checks;
        }
    }
    return checks;
}

// What the operation computes: the machine, its reduction proved by replay, and its trace.
struct MachineStudy {
    // This is the supplied machine, not the reduced one.
    Machine machine;
    Reduced reduced;
    std::size_t checks = 0;
    // The trace comes from the supplied machine, so its names and final_state refer to supplied
    // states.
    Trace trace;
};

MachineStudy study(const ProblemSpec& spec) {
    MachineStudy result;
    // The input is parsed under the JSON reader's byte limit before any machine rule is checked.
    result.machine = read_machine(Json::parse(spec.input, Json::byte_limit));
    result.reduced = reduce(result.machine);
    result.checks = replay(result.machine, result.reduced);
    // Simulation runs on the supplied machine; write_answer indexes machine.states with the
    // resulting final_state.
    result.trace = simulate(result.machine);
    return result;
}

std::string group_name(std::size_t group) {
    // Appended rather than concatenated: some compilers warn falsely on "G" + std::to_string.
    std::string name = "G";
    name += std::to_string(group);
    return name;
}

// "G0 = {A, B}" lines, one per reduced state.
std::string group_lines(const MachineStudy& study) {
    std::string text;
    for (std::size_t group = 0; group < study.reduced.machine.states.size(); ++group) {
        std::string names;
        for (std::size_t state = 0; state < study.machine.states.size(); ++state) {
            // Unreachable states have class -1, which matches no group, so they appear in no line.
            if (study.reduced.class_of[state] != static_cast<int>(group)) continue;
            if (!names.empty()) names += ", ";
            names += study.machine.states[state];
        }
        text += group_name(group) + " = {" + names + "}\n";
    }
    return text;
}

std::size_t unreachable_count(const MachineStudy& study) {
    std::size_t count = 0;
    for (std::size_t state = 0; state < study.machine.states.size(); ++state) {
        if (!study.reduced.reachable[state]) ++count;
    }
    return count;
}

void write_answer(SolutionBundle& bundle, const MachineStudy& study, const std::string& groups) {
    const Machine& machine = study.machine;
    // For example: "5 supplied states → 3 reachable, behaviorally distinct states." followed by
    // the group lines.
    bundle.answer = std::to_string(machine.states.size()) + " supplied states → " +
                    std::to_string(study.reduced.machine.states.size()) +
                    " reachable, behaviorally distinct states.\n" + groups;
    // The simulation summary appears only when the request supplied a sequence.
    if (!machine.sequence.empty()) {
        bundle.answer += "Simulation outputs: " + study.trace.output_text + "\nFinal state: " +
                         machine.states[study.trace.final_state];
    }
}

void write_steps(SolutionBundle& bundle, const MachineStudy& study, const std::string& groups) {
    // This is states × symbols, which read_machine requires to equal the number of supplied
    // transitions.
    const std::size_t transitions = study.machine.states.size() * static_cast<std::size_t>(study.machine.symbols());
    bundle.steps = {
        {"FSM_COMPLETENESS",
         "Require one deterministic transition for every state/input pair, valid state names and bounded output "
         "words.",
         std::to_string(transitions) + " supplied transitions"},
        {"FSM_REACHABILITY",
         "Explore all transitions from the specified initial state. Unreachable states are reported and omitted "
         "only from the reduced machine.",
         std::to_string(unreachable_count(study)) + " unreachable states"},
        {"FSM_PARTITION",
         "Initially partition by observable outputs, then refine by successor equivalence classes until the "
         "partition stabilizes.",
         std::to_string(study.reduced.rounds) + " refinement rounds\n" + groups},
        {"FSM_EQUIVALENCE",
         "For every reachable original state and every input, check output equality and that its successor maps "
         "to the reduced successor. This finite relation proves equivalent future output behavior from reset.",
         std::to_string(study.checks) + " transition/output checks"},
        {"FSM_D_INPUTS",
         "Assign binary codes to reduced states. D-flip-flop inputs equal next-state bits; derive each bit's SOP "
         "and check all assigned truth-table rows.",
         "Unused state codes are don't-cares; the resulting circuit is not guaranteed self-recovering from an "
         "invalid state."},
    };
}

void write_assumptions_and_record(SolutionBundle& bundle, const MachineStudy& study) {
    bundle.assumptions = {
        study.machine.moore
            ? "Moore trace includes the initial state's output, followed by the new state's output after each input."
            : "Mealy trace emits one transition output for each input; no extra initial output.",
        "Synchronous deterministic machines, one active edge per input. No metastability, propagation delay or "
        "asynchronous hazard model.",
        "Binary inputs in the table; simulation input is comma-separated integer symbols (0–1 or 0–3). Dense "
        "diagrams may have crossing edges; the complete transition table remains authoritative.",
    };
    // Reaching this point means replay found no mismatch.
    bundle.verification.status = VerificationStatus::verified_exhaustive;
    bundle.verification.method = "reachable-state equivalence relation and Boolean truth-table checks";
    bundle.verification.evidence = std::to_string(study.checks) + " original transition/output pairs replayed";
}

// [{"encoding", "group", "members"}, ...] in reduced-state order.
void write_groups(JsonWriter& out, const MachineStudy& study) {
    const std::size_t k = study.reduced.machine.states.size();
    // Codes are group indices at the width equations uses for the reduced machine; 3 groups give
    // width 2, so G2 is "10".
    const int width = state_code_width(k);
    out.begin_array();
    for (std::size_t group = 0; group < k; ++group) {
        out.begin_object().member("encoding", binary(group, width)).member("group", group_name(group));
        out.key("members").begin_array();
        for (std::size_t state = 0; state < study.machine.states.size(); ++state) {
            if (study.reduced.class_of[state] == static_cast<int>(group)) out.string(study.machine.states[state]);
        }
        out.end_array().end_object();
    }
    out.end_array();
}

// The "state_machine" visual, members in ascending order of their names. Its parts are built
// in the order that decides which failure a faulty machine reports: drawing, tables, equations.
void write_visual(SolutionBundle& bundle, const MachineStudy& study) {
    // Every part is built into a local value before the writer is opened, in the failure order
    // described above.
    const Json drawing = diagram(study.reduced.machine);
    const Json original_table = transition_table(study.machine);
    const Json table = transition_table(study.reduced.machine);
    const Json trace(study.trace.steps);
    const Json equation_list = equations(study.reduced.machine);
    JsonWriter out = bundle.visual.writer();
    // The keys are written in ascending name order: drawing, equations, groups, kind,
    // original_table, table, trace, unreachable.
    out.begin_object().key("drawing");
    drawing.write(out);
    out.key("equations");
    equation_list.write(out);
    out.key("groups");
    write_groups(out, study);
    out.member("kind", "state_machine").key("original_table");
    original_table.write(out);
    out.key("table");
    table.write(out);
    out.key("trace");
    trace.write(out);
    // Unreachable states are listed in supplied order.
    out.key("unreachable").begin_array();
    for (std::size_t state = 0; state < study.machine.states.size(); ++state) {
        if (!study.reduced.reachable[state]) out.string(study.machine.states[state]);
    }
    out.end_array().end_object();
}

}  // namespace

SolutionBundle state_machine(const ProblemSpec& spec) {
    const MachineStudy result = study(spec);
    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "state_machine";
    // The group lines are built once and passed to both the answer and the steps.
    const std::string groups = group_lines(result);
    write_answer(bundle, result, groups);
    write_steps(bundle, result, groups);
    write_assumptions_and_record(bundle, result);
    write_visual(bundle, result);
    return bundle;
}

}  // namespace vantrel::workbench
