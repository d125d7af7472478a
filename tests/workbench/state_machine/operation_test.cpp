/*
 * Tests the state_machine operation end to end. A JSON request built from a Sketch fixture goes in
 * as the third field of ProblemSpec. The returned SolutionBundle's answer text, steps,
 * assumptions, verification record and visual JSON are then compared with exact strings. The
 * helpers solve and message_of wrap that one call for the success and failure paths, and visual_of
 * parses the visual back for inspection. Cases cover a two-state Moore example, unreachable and
 * equivalent states, Mealy output, code widths, reader errors, the 32768-byte request limit and a
 * randomized replay through the reduced table.
 */
#include "workbench/state_machine/operation.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbench/state_machine/fixtures.hpp"
#include "workbench/state_machine/model.hpp"
#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

using testing::Sketch;

// Expected assumption texts, compared verbatim and in order against bundle.assumptions: the first
// entry is kMooreTrace or kMealyTrace by machine kind, followed by kTiming and kInputs.
constexpr const char* kMooreTrace =
    "Moore trace includes the initial state's output, followed by the new state's output after each input.";
constexpr const char* kMealyTrace = "Mealy trace emits one transition output for each input; no extra initial output.";
constexpr const char* kTiming =
    "Synchronous deterministic machines, one active edge per input. No metastability, propagation delay or "
    "asynchronous hazard model.";
constexpr const char* kInputs =
    "Binary inputs in the table; simulation input is comma-separated integer symbols (0–1 or 0–3). Dense diagrams "
    "may have crossing edges; the complete transition table remains authoritative.";

// The other four ProblemSpec fields are left empty; ReadsOnlyTheInput shows that filling them does
// not change the bundle.
SolutionBundle solve(const Sketch& sketch) {
    return state_machine(ProblemSpec{"", "", testing::request(sketch).dump(), "", ""});
}

// Returns the text of the failure raised by state_machine; the lambda discards any result, so only
// the thrown message matters.
std::string message_of(const std::string& input) {
    return test_support::failure_message([&] { state_machine(ProblemSpec{"", "", input, "", ""}); });
}

// The visual can exceed the request byte limit; it is read back here without that limit.
Json visual_of(const SolutionBundle& bundle) { return Json::parse(bundle.visual.json(), 1u << 24); }

// Flattens a JSON array of strings into a vector so a list such as unreachable can be compared
// with one EXPECT_EQ.
std::vector<std::string> texts(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list.array()) out.push_back(item.string());
    return out;
}

// The fixture goes A -1-> B -1-> B -0-> A, so the Moore trace is A's word 0 followed by the words
// of B, B and A: "0 1 1 0", ending in A.
TEST(StateMachineOperation, TwoStateMooreExample) {
    const SolutionBundle bundle = solve(testing::two_state_moore());
    EXPECT_EQ(bundle.status, "success");
    EXPECT_EQ(bundle.domain, "logic");
    EXPECT_EQ(bundle.topic, "state_machine");
    EXPECT_EQ(bundle.answer,
              "2 supplied states → 2 reachable, behaviorally distinct states.\nG0 = {A}\nG1 = {B}\n"
              "Simulation outputs: 0 1 1 0\nFinal state: A");
    // Asserted rather than expected, so the indexed loop below cannot run past the end of steps.
    ASSERT_EQ(bundle.steps.size(), 5u);
    // Each inner vector holds rule_id, explanation and expression; note that the FSM_PARTITION
    // expression ends with a newline.
    const std::vector<std::vector<std::string>> steps = {
        {"FSM_COMPLETENESS",
         "Require one deterministic transition for every state/input pair, valid state names and bounded output "
         "words.",
         "4 supplied transitions"},
        {"FSM_REACHABILITY",
         "Explore all transitions from the specified initial state. Unreachable states are reported and omitted "
         "only from the reduced machine.",
         "0 unreachable states"},
        {"FSM_PARTITION",
         "Initially partition by observable outputs, then refine by successor equivalence classes until the "
         "partition stabilizes.",
         "1 refinement rounds\nG0 = {A}\nG1 = {B}\n"},
        {"FSM_EQUIVALENCE",
         "For every reachable original state and every input, check output equality and that its successor maps to "
         "the reduced successor. This finite relation proves equivalent future output behavior from reset.",
         "4 transition/output checks"},
        {"FSM_D_INPUTS",
         "Assign binary codes to reduced states. D-flip-flop inputs equal next-state bits; derive each bit's SOP and "
         "check all assigned truth-table rows.",
         "Unused state codes are don't-cares; the resulting circuit is not guaranteed self-recovering from an invalid "
         "state."},
    };
    // Steps are matched by position, so their order is part of what is checked.
    for (std::size_t j = 0; j < steps.size(); ++j) {
        EXPECT_EQ(bundle.steps[j].rule_id, steps[j][0]);
        EXPECT_EQ(bundle.steps[j].explanation, steps[j][1]);
        EXPECT_EQ(bundle.steps[j].expression, steps[j][2]);
    }
    EXPECT_EQ(bundle.assumptions, (std::vector<std::string>{kMooreTrace, kTiming, kInputs}));
    EXPECT_TRUE(bundle.warnings.empty());
    // The 4 pairs are 2 reachable states times 2 input symbols, which is every reachable
    // transition, hence the exhaustive status.
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_exhaustive);
    EXPECT_EQ(bundle.verification.method, "reachable-state equivalence relation and Boolean truth-table checks");
    EXPECT_EQ(bundle.verification.evidence, "4 original transition/output pairs replayed");

    const Json visual = visual_of(bundle);
    // Limits the visual's members to these eight keys.
    visual.only({"kind", "drawing", "original_table", "table", "groups", "unreachable", "trace", "equations"});
    EXPECT_EQ(visual.at("kind").string(), "state_machine");
    EXPECT_EQ(visual.at("drawing").at("kind").string(), "drawing");
    // Two groups need one code bit, so the encodings are "0" and "1".
    EXPECT_EQ(visual.at("groups").dump(),
              R"([{"encoding":"0","group":"G0","members":["A"]},{"encoding":"1","group":"G1","members":["B"]}])");
    EXPECT_EQ(visual.at("unreachable").dump(), "[]");
    EXPECT_EQ(visual.at("trace").dump(),
              R"([{"from":"A","input":"1","output":"1","step":1,"to":"B"},)"
              R"({"from":"B","input":"1","output":"1","step":2,"to":"B"},)"
              R"({"from":"B","input":"0","output":"0","step":3,"to":"A"}])");
    EXPECT_EQ(visual.at("original_table").array().size(), 4u);
    // The reduced table names group labels in both state and next, unlike original_table, which
    // uses the supplied names.
    EXPECT_EQ(visual.at("table").array()[0].dump(), R"({"input":"0","next":"G0","output":"0","state":"G0"})");
    ASSERT_EQ(visual.at("equations").array().size(), 2u);
    // D0 = B with B=X0: both states go to A (code 0) on input 0 and to B (code 1) on input 1, so
    // the next-state bit is the input bit. The 4 assignments are the 2x2 values of Q0 and X0.
    EXPECT_EQ(visual.at("equations").array()[0].dump(),
              R"({"expression":"B","minimum_certified":true,"name":"D0","variables":"A=Q0, B=X0",)"
              R"("verification":"4 input assignments checked; don't-care outputs unrestricted"})");
    // The writer orders the keys.
    EXPECT_EQ(bundle.visual.json().rfind(R"({"drawing":)", 0), 0u);
}

// The fourth field "{bad" is not valid JSON, yet the bundle is unchanged, showing that only the
// third field is parsed.
TEST(StateMachineOperation, ReadsOnlyTheInput) {
    const std::string input = testing::request(testing::two_state_moore()).dump();
    const SolutionBundle plain = state_machine(ProblemSpec{"", "", input, "", ""});
    const SolutionBundle dressed = state_machine(ProblemSpec{"circuit", "whatever", input, "{bad", "auto"});
    EXPECT_EQ(dressed.to_json(), plain.to_json());
}

// Without a sequence the answer stops after the group lines, keeping their trailing newline, and
// the trace is empty.
TEST(StateMachineOperation, WithoutSequenceTheAnswerEndsWithTheGroups) {
    Sketch sketch = testing::two_state_moore();
    sketch.with_sequence = false;
    const SolutionBundle bundle = solve(sketch);
    EXPECT_EQ(bundle.answer, "2 supplied states → 2 reachable, behaviorally distinct states.\nG0 = {A}\nG1 = {B}\n");
    EXPECT_EQ(visual_of(bundle).at("trace").dump(), "[]");
    // An empty list means no simulation too.
    sketch.with_sequence = true;
    // A present but empty sequence is treated the same as having no sequence.
    sketch.sequence.clear();
    EXPECT_EQ(solve(sketch).answer, bundle.answer);
}

// Lost adds a third state with two transitions, so 6 transitions are supplied. The checks stay at
// 4 because only A and B are reachable, each with 2 inputs.
TEST(StateMachineOperation, UnreachableStateIsListedAndLeftOutOfTheChecks) {
    Sketch sketch = testing::two_state_moore();
    sketch.names.push_back("Lost");
    sketch.outputs.push_back(1);
    sketch.next.push_back({0, 1});
    const SolutionBundle bundle = solve(sketch);
    EXPECT_EQ(bundle.steps[0].expression, "6 supplied transitions");
    EXPECT_EQ(bundle.steps[1].expression, "1 unreachable states");
    EXPECT_EQ(bundle.steps[3].expression, "4 transition/output checks");
    EXPECT_EQ(bundle.verification.evidence, "4 original transition/output pairs replayed");
    EXPECT_EQ(bundle.answer.substr(0, bundle.answer.find('\n')),
              "3 supplied states → 2 reachable, behaviorally distinct states.");
    const Json visual = visual_of(bundle);
    EXPECT_EQ(texts(visual.at("unreachable")), (std::vector<std::string>{"Lost"}));
    EXPECT_EQ(visual.at("original_table").array().size(), 6u);
    // Index 4 is Lost's first row, since original_table lists every supplied state in order, input
    // by input, after A's and B's two rows each.
    EXPECT_EQ(visual.at("original_table").array()[4].at("state").string(), "Lost");
    EXPECT_EQ(visual.at("table").array().size(), 4u);
}

// A and C both show 0, go to a member of {A, C} on 0 and to B on 1, so they merge. The checks are
// 3 reachable states times 2 inputs, giving 6.
TEST(StateMachineOperation, EquivalentStatesShareAGroup) {
    Sketch sketch;
    sketch.names = {"A", "B", "C"};
    sketch.outputs = {0, 1, 0};
    sketch.next = {{2, 1}, {0, 1}, {0, 1}};
    const SolutionBundle bundle = solve(sketch);
    EXPECT_EQ(bundle.answer,
              "3 supplied states → 2 reachable, behaviorally distinct states.\nG0 = {A, C}\nG1 = {B}\n");
    EXPECT_EQ(visual_of(bundle).at("groups").dump(),
              R"([{"encoding":"0","group":"G0","members":["A","C"]},{"encoding":"1","group":"G1","members":["B"]}])");
    EXPECT_EQ(bundle.steps[3].expression, "6 transition/output checks");
}

// Each transition word equals its target's Moore word. The Mealy trace therefore drops the initial
// word and gives "1 1 0".
TEST(StateMachineOperation, MealyMachineGetsTheMealyAssumption) {
    Sketch sketch = testing::two_state_moore();
    sketch.moore = false;
    sketch.words = {{0, 1}, {0, 1}};
    const SolutionBundle bundle = solve(sketch);
    EXPECT_EQ(bundle.assumptions, (std::vector<std::string>{kMealyTrace, kTiming, kInputs}));
    EXPECT_EQ(bundle.answer.substr(bundle.answer.find("Simulation")), "Simulation outputs: 1 1 0\nFinal state: A");
    EXPECT_EQ(visual_of(bundle).at("drawing").at("title").string(),
              "Mealy state diagram: input/output labels on arrows. The complete table is the accessible reference.");
}

// The machine is a ring: input 0 stays put and input 1 advances, and only e shows 1. All five
// states differ in their distance to e, so none merge. Five groups need 3 code bits, from 000 to
// 100.
TEST(StateMachineOperation, EncodingsUseTheReducedCodeWidth) {
    Sketch sketch;
    for (int s = 0; s < 5; ++s) {
        sketch.names.push_back(std::string(1, static_cast<char>('a' + s)));
        sketch.outputs.push_back(s == 4 ? 1 : 0);
        sketch.next.push_back({s, (s + 1) % 5});
    }
    const Json visual = visual_of(solve(sketch));
    std::vector<std::string> codes;
    for (const Json& group : visual.at("groups").array()) codes.push_back(group.at("encoding").string());
    EXPECT_EQ(codes, (std::vector<std::string>{"000", "001", "010", "011", "100"}));
    EXPECT_EQ(visual.at("equations").array().size(), 4u);
}

// Each row pairs an input with the exact failure text. The last row is one byte over the
// 32768-byte limit.
TEST(StateMachineOperation, FailuresOfTheReadersPropagate) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "Missing JSON value"},
        {"[1]", "Expected an object"},
        {R"({"kind":"moore"} x)", "Unexpected data after JSON"},
        {R"({"kind":"fsm","input_bits":1})", "State-machine kind must be moore or mealy"},
        {R"({"kind":"moore","input_bits":1,"output_bits":1,"states":[{"name":"A","output":0}],"initial":"A",)"
         R"("transitions":[{"from":"A","input":0,"to":"B"},{"from":"A","input":1,"to":"A"}]})",
         "Transition names an unknown state"},
        {std::string(32769, ' '), "Structured JSON exceeds its bounded byte limit"},
    };
    // The input is truncated in the diagnostic so the 32769-byte row stays readable.
    for (const auto& [input, message] : rows) EXPECT_EQ(message_of(input), message) << input.substr(0, 60);
}

// Pads a valid request with trailing spaces to exactly 32768 bytes; together with the 32769-byte
// row above, this pins the limit's boundary.
TEST(StateMachineOperation, AcceptsARequestOfExactlyTheByteLimit) {
    std::string input = testing::request(testing::two_state_moore()).dump();
    input.append(32768 - input.size(), ' ');
    EXPECT_EQ(state_machine(ProblemSpec{"", "", input, "", ""}).status, "success");
}

// End to end on random machines: running the reduced table of the visual from the reduced
// initial state over the sequence reproduces the supplied machine's trace, the groups partition
// the reachable states, and the check count is reachable states times input symbols.
TEST(StateMachineOperation, RandomMachinesReplayThroughTheReducedTable) {
    // A fixed seed makes the 40 random machines the same on every run.
    std::mt19937_64 random(31);
    for (int round = 0; round < 40; ++round) {
        // Alternates between Moore machines on even rounds and Mealy machines on odd rounds.
        Sketch sketch = testing::random_sketch(random, round % 2 == 0, 16);
        const int symbols = 1 << sketch.input_bits;
        // The length is at least 1, so every round produces a simulation line to compare.
        const int length = std::uniform_int_distribution<int>(1, 256)(random);
        for (int j = 0; j < length; ++j) sketch.sequence.push_back(std::uniform_int_distribution<int>(0, symbols - 1)(random));
        sketch.with_sequence = true;
        const SolutionBundle bundle = solve(sketch);
        const Json visual = visual_of(bundle);
        // Written in the canonical form of its value tree: members in byte order, numbers as dumped.
        EXPECT_EQ(visual.dump(), bundle.visual.json());

        // Maps each reachable supplied state name to its group name while counting members, so the
        // groups can be checked as a partition.
        std::map<std::string, std::string> group_of;
        std::size_t members = 0;
        for (const Json& group : visual.at("groups").array()) {
            for (const Json& member : group.at("members").array()) {
                group_of[member.string()] = group.at("group").string();
                ++members;
            }
        }
        const std::size_t unreachable = visual.at("unreachable").array().size();
        EXPECT_EQ(members + unreachable, sketch.names.size());
        // Evidence equals reachable states times input symbols; for example, 5 reachable states
        // with 2 input bits give 5 x 4 = 20.
        EXPECT_EQ(bundle.verification.evidence,
                  std::to_string((sketch.names.size() - unreachable) * static_cast<std::size_t>(symbols)) +
                      " original transition/output pairs replayed");

        // Keyed by (group, input bits) and mapping to (next group, output word). own_word keeps a
        // row's output per state, which a Moore table repeats on every input of that state.
        std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> table;
        std::map<std::string, std::string> own_word;
        for (const Json& row : visual.at("table").array()) {
            table[{row.at("state").string(), row.at("input").string()}] = {row.at("next").string(),
                                                                           row.at("output").string()};
            own_word[row.at("state").string()] = row.at("output").string();
        }
        // Replay starts from the group of the supplied initial state, not from the reduced
        // machine's own initial index.
        std::string state = group_of.at(sketch.names[static_cast<std::size_t>(sketch.initial)]);
        std::string text = sketch.moore ? own_word.at(state) : "";
        for (const int symbol : sketch.sequence) {
            // The symbol is rendered at input_bits width to match the table keys; for example,
            // symbol 2 with 2 bits becomes "10".
            const auto& [next, word] = table.at({state, binary(static_cast<std::uint64_t>(symbol), sketch.input_bits)});
            if (!text.empty()) text += ' ';
            text += sketch.moore ? own_word.at(next) : word;
            state = next;
        }
        const std::string answer = bundle.answer;
        const auto at = answer.find("Simulation outputs: ");
        ASSERT_NE(at, std::string::npos);
        // 20 is the length of "Simulation outputs: "; the substring runs up to the next newline.
        EXPECT_EQ(answer.substr(at + 20, answer.find('\n', at) - at - 20), text);
        // 13 is the length of "Final state: "; the reported name is a supplied state and must fall
        // in the group the replay ended in.
        const std::string final_name = answer.substr(answer.find("Final state: ") + 13);
        EXPECT_EQ(group_of.at(final_name), state);
    }
}

}  // namespace
}  // namespace vantrel::workbench
