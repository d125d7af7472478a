/*
 * Checks the sum-of-products equations produced for a machine's next-state and output bits.
 * Machines are built as fixture sketches and read through the same reader as requests.
 * `expect_equations_implement` then re-evaluates every expression with a small parser of its own,
 * on every used state code and input. The tests pin the code width, the entry order and the
 * variable legend, and how unused codes become don't-cares. They also cover an entry whose cover
 * search hit its work limit, and random machines after reduction.
 */
#include "workbench/state_machine/flip_flops.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "workbench/state_machine/fixtures.hpp"
#include "workbench/state_machine/reduction.hpp"

namespace vantrel::workbench {
namespace {

using testing::Sketch;

// Going through the request document means every test machine passes the reader's checks before
// `equations` sees it.
Machine machine_of(const Sketch& sketch) { return read_machine(testing::request(sketch)); }

// The value of a sum of products "A & !B | C" (or "0", or "1") on the assignment whose bits are
// the variables, A the most significant. Read here on its own, without the K-map code.
bool evaluate(const std::string& expression, int variables, int assignment) {
    // "0" is the empty sum and has no terms to split. "1" falls through to the loop as a single
    // term that always holds.
    if (expression == "0") return false;
    std::size_t start = 0;
    for (;;) {
        // Terms are split on " | ". When no bar is left, `substr` takes the rest of the string as
        // the last term.
        const std::size_t bar = expression.find(" | ", start);
        const std::string term = expression.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        bool holds = true;
        if (term != "1") {
            std::size_t at = 0;
            for (;;) {
                const std::size_t amp = term.find(" & ", at);
                const std::string literal = term.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
                // A literal is one capital letter with an optional leading '!', and 'A' is
                // variable 0.
                const bool negated = literal[0] == '!';
                const int variable = literal[negated ? 1 : 0] - 'A';
                // A literal of any other length, or a letter past the variable count, fails the
                // test instead of being misread.
                EXPECT_EQ(literal.size(), negated ? 2u : 1u) << expression;
                EXPECT_LT(variable, variables) << expression;
                // A is the most significant bit. With 3 variables and assignment 5 (101), A is bit
                // 2 = 1, B is 0 and C is 1.
                const bool value = ((assignment >> (variables - 1 - variable)) & 1) != 0;
                // The literal holds when the bit is 1 and not negated, or 0 and negated. A product
                // needs every literal to hold.
                holds = holds && value != negated;
                if (amp == std::string::npos) break;
                at = amp + 3;
            }
        }
        // A sum holds as soon as one term holds, so later terms are not read.
        if (holds) return true;
        if (bar == std::string::npos) return false;
        start = bar + 3;
    }
}

std::vector<std::string> names_of(const Json& list) {
    std::vector<std::string> names;
    for (const Json& entry : list.array()) names.push_back(entry.at("name").string());
    return names;
}

// Every entry's expression reproduces, on every used state code and input, the next-state bit
// or output bit that the machine defines.
void expect_equations_implement(const Machine& machine, const Json& list) {
    // Assignments put the state code in the high bits and the input symbol in the low bits. That
    // makes width plus input bits variables in all.
    const int width = state_code_width(machine.states.size());
    const int variables = width + machine.input_bits;
    // There is one entry per state-code bit followed by one per output bit. Neither list may have
    // extra or missing entries.
    ASSERT_EQ(list.array().size(), static_cast<std::size_t>(width + machine.output_bits));
    for (std::size_t j = 0; j < list.array().size(); ++j) {
        const Json& entry = list.array()[j];
        entry.only({"name", "expression", "variables", "verification", "minimum_certified"});
        // Entries run from the most significant bit down. With width 3, entries 0 to 2 are bits 2,
        // 1, 0, and entry 3 is output bit `output_bits - 1`.
        const bool next_state = static_cast<int>(j) < width;
        const int bit = next_state ? width - 1 - static_cast<int>(j) : machine.output_bits - 1 - (static_cast<int>(j) - width);
        // The check count covers all 2^variables assignments, used codes or not. With 3 variables
        // the text begins "8 input assignments checked".
        EXPECT_EQ(entry.at("verification").string(),
                  std::to_string(1 << variables) + " input assignments checked; don't-care outputs unrestricted");
        EXPECT_TRUE(entry.at("minimum_certified").is_boolean());
        // Only codes below the state count are compared. Rows for unused codes are don't-cares, so
        // any value there passes.
        for (std::size_t s = 0; s < machine.states.size(); ++s) {
            for (int i = 0; i < machine.symbols(); ++i) {
                const Transition& t = machine.table[s][static_cast<std::size_t>(i)];
                // A next-state entry takes its bit from the target state's code. An output entry
                // uses the state's word for Moore and the transition's word for Mealy.
                const int value = next_state ? static_cast<int>(t.next) : (machine.moore ? machine.outputs[s] : t.output);
                // State 2 on input 1 with one input bit gives 2 << 1 | 1 = 5, the row the
                // expression is evaluated on.
                const int assignment = static_cast<int>(s) << machine.input_bits | i;
                EXPECT_EQ(evaluate(entry.at("expression").string(), variables, assignment), ((value >> bit) & 1) != 0)
                    << entry.at("name").string() << " " << entry.at("expression").string() << " row " << assignment;
            }
        }
    }
}

// The width is the bits needed to number the states, but never less than 1. So 1 state needs 1
// bit, 3 need 2, 9 need 4, and 16 still need 4.
TEST(StateMachineFlipFlops, CodeWidthFollowsTheStateCount) {
    const std::vector<std::pair<std::size_t, int>> rows = {{1, 1}, {2, 1},  {3, 2},  {4, 2},  {5, 3},
                                                            {8, 3}, {9, 4}, {15, 4}, {16, 4}};
    for (const auto& [states, width] : rows) EXPECT_EQ(state_code_width(states), width) << states;
}

TEST(StateMachineFlipFlops, TwoStateMooreExample) {
    const Machine machine = machine_of(testing::two_state_moore());
    const Json list = equations(machine);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"D0", "Y0"}));
    // The next state is the input; the output is the state bit.
    EXPECT_EQ(list.array()[0].at("expression").string(), "B");
    EXPECT_EQ(list.array()[1].at("expression").string(), "A");
    // The legend names state bits first and input bits after, most significant first, matching the
    // assignment layout.
    EXPECT_EQ(list.array()[0].at("variables").string(), "A=Q0, B=X0");
    EXPECT_TRUE(list.array()[0].at("minimum_certified").boolean());
    expect_equations_implement(machine, list);
}

// With one state only code 0 is used, so D0 is 0. Y0 copies the input (words 0 and 1), and with
// code 1 free it needs only B.
TEST(StateMachineFlipFlops, OneStateMachineSpecifiesOnlyCodeZero) {
    Sketch sketch;
    sketch.moore = false;
    sketch.names = {"S"};
    sketch.next = {{0, 0}};
    sketch.words = {{0, 1}};
    const Json list = equations(machine_of(sketch));
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"D0", "Y0"}));
    EXPECT_EQ(list.array()[0].at("expression").string(), "0");
    EXPECT_EQ(list.array()[1].at("expression").string(), "B");
    EXPECT_EQ(list.array()[1].at("variables").string(), "A=Q0, B=X0");
}

TEST(StateMachineFlipFlops, UnusedCodesAreDontCares) {
    // Three states count 0 -> 1 -> 2 -> 0 on input 1 and hold on 0; code 3 is unused.
    Sketch sketch;
    sketch.names = {"S0", "S1", "S2"};
    sketch.outputs = {0, 0, 1};
    sketch.next = {{0, 1}, {1, 2}, {2, 0}};
    const Machine machine = machine_of(sketch);
    const Json list = equations(machine);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"D1", "D0", "Y0"}));
    EXPECT_EQ(list.array()[0].at("variables").string(), "A=Q1, B=Q0, C=X0");
    // Y0 is 1 only in code 2 (A=1, B=0); with code 3 free it is just A.
    EXPECT_EQ(list.array()[2].at("expression").string(), "A");
    expect_equations_implement(machine, list);
}

// The random sketch supplies only the input width and any transition rows it drew; names, outputs
// and the initial state are overwritten. Output words 5 and 7 need the three output bits set here.
TEST(StateMachineFlipFlops, FiveStatesAndThreeOutputBitsGiveSixEntries) {
    std::mt19937_64 random(3);
    Sketch sketch = testing::random_sketch(random, true, 5);
    sketch.output_bits = 3;
    sketch.names = {"a", "b", "c", "d", "e"};
    sketch.outputs = {0, 5, 7, 2, 1};
    // `resize` keeps the rows already drawn and pads the rest with transitions to state 0, so all
    // five states have a full row.
    sketch.next.resize(5, std::vector<int>(static_cast<std::size_t>(1 << sketch.input_bits), 0));
    sketch.initial = 0;
    const Machine machine = machine_of(sketch);
    const Json list = equations(machine);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"D2", "D1", "D0", "Y2", "Y1", "Y0"}));
    expect_equations_implement(machine, list);
}

// Sixteen states need 4 code bits; with 2 input bits the maps have six variables, A to F.
TEST(StateMachineFlipFlops, SixVariableMapsForSixteenStatesAndTwoInputBits) {
    std::mt19937_64 random(99);
    Sketch sketch;
    sketch.moore = false;
    sketch.input_bits = 2;
    sketch.output_bits = 2;
    for (int s = 0; s < 16; ++s) {
        sketch.names.push_back(std::string(1, static_cast<char>('a' + s)));
        std::vector<int> next;
        std::vector<int> words;
        for (int i = 0; i < 4; ++i) {
            next.push_back(std::uniform_int_distribution<int>(0, 15)(random));
            words.push_back(std::uniform_int_distribution<int>(0, 3)(random));
        }
        sketch.next.push_back(next);
        sketch.words.push_back(words);
    }
    const Machine machine = machine_of(sketch);
    const Json list = equations(machine);
    EXPECT_EQ(list.array()[0].at("variables").string(), "A=Q3, B=Q2, C=Q1, D=Q0, E=X1, F=X0");
    expect_equations_implement(machine, list);
}

TEST(StateMachineFlipFlops, NineStatesLeaveCodesNineToFifteenFree) {
    Sketch sketch;
    sketch.input_bits = 2;
    for (int s = 0; s < 9; ++s) {
        sketch.names.push_back(std::string(1, static_cast<char>('a' + s)));
        sketch.outputs.push_back(s == 8 ? 1 : 0);
        // Symbol 0 advances modulo 9, 1 holds, 2 returns to state 0 and 3 jumps to state 8.
        sketch.next.push_back({(s + 1) % 9, s, 0, 8});
    }
    const Machine machine = machine_of(sketch);
    const Json list = equations(machine);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"D3", "D2", "D1", "D0", "Y0"}));
    // Y0 marks code 8 alone; with codes 9 to 15 free, A alone is the minimum.
    EXPECT_EQ(list.array()[4].at("expression").string(), "A");
    expect_equations_implement(machine, list);
}

TEST(StateMachineFlipFlops, WorkLimitLeavesAVerifiedButUncertifiedEntry) {
    // Y0 is 1 where the six variables hold two, three or four ones: a map whose cover search
    // stops at its work limit.
    Sketch sketch;
    sketch.moore = false;
    sketch.input_bits = 2;
    for (int s = 0; s < 16; ++s) {
        sketch.names.push_back(std::string(1, static_cast<char>('a' + s)));
        std::vector<int> words;
        for (int i = 0; i < 4; ++i) {
            // `s << 2 | i` is the same six-bit assignment the equations are written over, state
            // code high and input low.
            const int ones = std::popcount(static_cast<unsigned>(s << 2 | i));
            words.push_back(ones >= 2 && ones <= 4 ? 1 : 0);
        }
        // Every transition goes to state 0, so every next-state entry is the constant 0 and is
        // certified.
        sketch.next.push_back({0, 0, 0, 0});
        sketch.words.push_back(words);
    }
    const Machine machine = machine_of(sketch);
    const Json list = equations(machine);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"D3", "D2", "D1", "D0", "Y0"}));
    EXPECT_TRUE(list.array()[0].at("minimum_certified").boolean());
    EXPECT_EQ(list.array()[0].at("expression").string(), "0");
    EXPECT_FALSE(list.array()[4].at("minimum_certified").boolean());
    expect_equations_implement(machine, list);
}

// Rounds alternate Moore and Mealy with up to 16 states. The reduced machine, not the sketch, is
// what the equations must implement.
TEST(StateMachineFlipFlops, RandomReducedMachinesAreImplemented) {
    std::mt19937_64 random(404);
    for (int round = 0; round < 40; ++round) {
        const Sketch sketch = testing::random_sketch(random, round % 2 == 0, 16);
        const Machine reduced = reduce(machine_of(sketch)).machine;
        expect_equations_implement(reduced, equations(reduced));
    }
}

}  // namespace
}  // namespace vantrel::workbench
