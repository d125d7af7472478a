/*
 * Tests simulate and transition_table on a Machine read from a Sketch fixture's request. simulate
 * returns a Trace holding per-step JSON records, the space-separated output words and the final
 * state index. transition_table returns one row per state and input symbol. The cases pin the
 * Moore and Mealy output conventions, empty sequences and word bit widths, and compare random
 * traces with an independent run from testing::run.
 */
#include "workbench/state_machine/tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/state_machine/fixtures.hpp"

namespace vantrel::workbench {
namespace {

using testing::Sketch;

// Goes through the same request JSON and reader as the operation, so table and trace inputs are
// validated machines.
Machine machine_of(const Sketch& sketch) { return read_machine(testing::request(sketch)); }

// Expected values for one trace record; input and output hold binary words, not numbers.
struct StepRow {
    int step;
    std::string from, input, to, output;
};

// Sizes are asserted first so the indexed loop stays in range, and each record may carry only
// these five keys.
void expect_steps(const std::vector<Json>& steps, const std::vector<StepRow>& rows) {
    ASSERT_EQ(steps.size(), rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const Json& step = steps[j];
        step.only({"step", "from", "input", "to", "output"});
        EXPECT_EQ(step.at("step").number(), rows[j].step);
        EXPECT_EQ(step.at("from").string(), rows[j].from);
        EXPECT_EQ(step.at("input").string(), rows[j].input);
        EXPECT_EQ(step.at("to").string(), rows[j].to);
        EXPECT_EQ(step.at("output").string(), rows[j].output);
    }
}

// Transitions into B show 1 and transitions into A show 0, so the Mealy trace equals the Moore
// trace minus its initial word.
Sketch mealy_copy_of_two_state_moore() {
    Sketch sketch = testing::two_state_moore();
    sketch.moore = false;
    // Each transition shows its target's Moore word.
    sketch.words = {{0, 1}, {0, 1}};
    return sketch;
}

// Initial word 0 for A, then the words of B, B and A; final_state 0 is A's index. The dump shows
// keys in byte order.
TEST(StateMachineSimulation, MooreTraceStartsWithTheInitialWord) {
    const Trace trace = simulate(machine_of(testing::two_state_moore()));
    EXPECT_EQ(trace.output_text, "0 1 1 0");
    expect_steps(trace.steps, {{1, "A", "1", "B", "1"}, {2, "B", "1", "B", "1"}, {3, "B", "0", "A", "0"}});
    EXPECT_EQ(trace.final_state, 0u);
    EXPECT_EQ(trace.steps[0].dump(), R"({"from":"A","input":"1","output":"1","step":1,"to":"B"})");
}

// One word per input symbol and no initial word, so three words for three symbols.
TEST(StateMachineSimulation, MealyTraceShowsOneWordPerSymbol) {
    const Trace trace = simulate(machine_of(mealy_copy_of_two_state_moore()));
    EXPECT_EQ(trace.output_text, "1 1 0");
    expect_steps(trace.steps, {{1, "A", "1", "B", "1"}, {2, "B", "1", "B", "1"}, {3, "B", "0", "A", "0"}});
    EXPECT_EQ(trace.final_state, 0u);
}

// With no symbols, the Moore text is only the initial state's word (B shows "1"), the Mealy text
// is empty, and the final state stays at the initial one. The Mealy copy resets initial to 0.
TEST(StateMachineSimulation, EmptySequenceStaysInTheInitialState) {
    Sketch sketch = testing::two_state_moore();
    sketch.sequence.clear();
    sketch.initial = 1;
    const Trace moore = simulate(machine_of(sketch));
    EXPECT_TRUE(moore.steps.empty());
    EXPECT_EQ(moore.final_state, 1u);
    EXPECT_EQ(moore.output_text, "1");
    sketch = mealy_copy_of_two_state_moore();
    sketch.sequence.clear();
    const Trace mealy = simulate(machine_of(sketch));
    EXPECT_TRUE(mealy.steps.empty());
    EXPECT_EQ(mealy.output_text, "");
    EXPECT_EQ(mealy.final_state, 0u);
}

// Inputs print at 2 bits and outputs at 3: 5 is "101", 0 is "000", 7 is "111" and 2 is "010".
TEST(StateMachineSimulation, WordsUseTheirBitWidths) {
    Sketch sketch;
    sketch.moore = false;
    sketch.input_bits = 2;
    sketch.output_bits = 3;
    sketch.names = {"only"};
    sketch.next = {{0, 0, 0, 0}};
    sketch.words = {{5, 0, 7, 2}};
    sketch.sequence = {0, 1, 2, 3};
    sketch.with_sequence = true;
    const Trace trace = simulate(machine_of(sketch));
    EXPECT_EQ(trace.output_text, "101 000 111 010");
    expect_steps(trace.steps, {{1, "only", "00", "only", "101"},
                               {2, "only", "01", "only", "000"},
                               {3, "only", "10", "only", "111"},
                               {4, "only", "11", "only", "010"}});
}

// Lengths here may be 0, so the empty-sequence path is also compared against testing::run.
TEST(StateMachineSimulation, RandomTracesAgreeWithAnIndependentRun) {
    std::mt19937_64 random(5);
    for (int round = 0; round < 60; ++round) {
        Sketch sketch = testing::random_sketch(random, round % 2 == 0, 16);
        const int length = std::uniform_int_distribution<int>(0, 256)(random);
        for (int j = 0; j < length; ++j) {
            sketch.sequence.push_back(std::uniform_int_distribution<int>(0, (1 << sketch.input_bits) - 1)(random));
        }
        sketch.with_sequence = true;
        const Trace trace = simulate(machine_of(sketch));
        std::vector<int> expected = testing::run(sketch, sketch.initial, sketch.sequence);
        // testing::run gives one word per symbol; a Moore trace also starts with the initial
        // state's word.
        if (sketch.moore) expected.insert(expected.begin(), sketch.outputs[static_cast<std::size_t>(sketch.initial)]);
        std::string text;
        for (const int word : expected) {
            if (!text.empty()) text += ' ';
            text += binary(static_cast<std::uint64_t>(word), sketch.output_bits);
        }
        EXPECT_EQ(trace.output_text, text);
        ASSERT_EQ(trace.steps.size(), sketch.sequence.size());
        int state = sketch.initial;
        // The final state is recomputed by walking the next table directly, independent of
        // simulate.
        for (const int symbol : sketch.sequence) state = sketch.next[static_cast<std::size_t>(state)][static_cast<std::size_t>(symbol)];
        EXPECT_EQ(trace.final_state, static_cast<std::size_t>(state));
    }
}

// Rows go state by state, then input by input. In a Moore table the output column is the current
// state's word, so A's rows show 0 and B's rows show 1.
TEST(StateMachineTable, RowsFollowStatesThenInputs) {
    const Json table = transition_table(machine_of(testing::two_state_moore()));
    EXPECT_EQ(table.dump(),
              R"([{"input":"0","next":"A","output":"0","state":"A"},{"input":"1","next":"B","output":"0","state":"A"},)"
              R"({"input":"0","next":"A","output":"1","state":"B"},{"input":"1","next":"B","output":"1","state":"B"}])");
}

// Mealy rows show the transition word, here 0 on input 0 and 1 on input 1 for both states.
TEST(StateMachineTable, MealyRowsCarryTransitionWords) {
    const Json table = transition_table(machine_of(mealy_copy_of_two_state_moore()));
    const auto& rows = table.array();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("output").string(), "0");
    EXPECT_EQ(rows[1].at("output").string(), "1");
    EXPECT_EQ(rows[2].at("output").string(), "0");
    EXPECT_EQ(rows[3].at("output").string(), "1");
}

// Two input bits give 4 rows, from 00 to 11, and the output word 2 printed at 2 bits is "10".
TEST(StateMachineTable, OneStateWithTwoInputBitsHasFourRows) {
    Sketch sketch;
    sketch.input_bits = 2;
    sketch.output_bits = 2;
    sketch.names = {"Z"};
    sketch.outputs = {2};
    sketch.next = {{0, 0, 0, 0}};
    const Json table = transition_table(machine_of(sketch));
    ASSERT_EQ(table.array().size(), 4u);
    const char* inputs[] = {"00", "01", "10", "11"};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& row = table.array()[i];
        EXPECT_EQ(row.at("state").string(), "Z");
        EXPECT_EQ(row.at("next").string(), "Z");
        EXPECT_EQ(row.at("input").string(), inputs[i]);
        EXPECT_EQ(row.at("output").string(), "10");
    }
}

}  // namespace
}  // namespace vantrel::workbench
