/*
 * Checks how `read_machine` turns request JSON into a `Machine`, and how `binary` writes a value
 * as a fixed count of bits. Good requests are read back field by field: state names, initial
 * index, per-state words, the transition table and the input sequence. Faulty requests are made by
 * splicing one piece of text into the Moore template, then compared against the exact message
 * their read fails with. Further tests pin the limits on names, state count and sequence length,
 * the text forms a sequence may take, and which fault is reported when one request breaks several
 * rules.
 */
#include "workbench/state_machine/model.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "workbench/state_machine/fixtures.hpp"
#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

// The same two-state machine as the fixtures' `two_state_moore`, written as literal text so a
// single substring can be swapped for a fault.
constexpr const char* kMoore =
    R"({"kind":"moore","input_bits":1,"output_bits":1,"states":[{"name":"A","output":0},{"name":"B","output":1}],)"
    R"("initial":"A","transitions":[{"from":"A","input":0,"to":"A"},{"from":"A","input":1,"to":"B"},)"
    R"({"from":"B","input":0,"to":"A"},{"from":"B","input":1,"to":"B"}],"sequence":[1,1,0]})";

// One Mealy state whose four self-loops are listed out of symbol order, each emitting its own
// input symbol.
constexpr const char* kMealy =
    R"({"kind":"mealy","input_bits":2,"output_bits":2,"states":[{"name":"X"}],"initial":"X","transitions":[)"
    R"({"from":"X","input":3,"to":"X","output":3},{"from":"X","input":0,"to":"X","output":0},)"
    R"({"from":"X","input":2,"to":"X","output":2},{"from":"X","input":1,"to":"X","output":1}]})";

Machine read(const std::string& text) { return read_machine(Json::parse(text)); }

// Returns the message `failure_message` reports for the failed read; the tests compare it against
// exact texts.
std::string message_of(const std::string& text) {
    return test_support::failure_message([&] { read(text); });
}

// The Moore example with one piece of its text replaced.
std::string moore_with(const std::string& from, const std::string& to) {
    std::string text = kMoore;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The name fills the state, the initial state and both transitions, so only the name rule itself
// can fail.
std::string one_state_with_name(const std::string& name) {
    return R"({"kind":"moore","input_bits":1,"output_bits":1,"states":[{"name":")" + name +
           R"(","output":0}],"initial":")" + name + R"(","transitions":[{"from":")" + name +
           R"(","input":0,"to":")" + name + R"("},{"from":")" + name + R"(","input":1,"to":")" + name + R"("}]})";
}

// The whole sequence value is replaced, so its type can change from list to text, number or null.
std::string with_sequence(const std::string& sequence_json) {
    return moore_with(R"("sequence":[1,1,0])", R"("sequence":)" + sequence_json);
}

// Only the low `width` bits are written. So binary(2, 1) keeps bit 0 and gives "0", a width of 0
// or less gives "", and a width past the value's bits pads with zeros.
TEST(StateMachineBinary, WritesTheLowBitsMostSignificantFirst) {
    EXPECT_EQ(binary(5, 4), "0101");
    EXPECT_EQ(binary(2, 1), "0");
    EXPECT_EQ(binary(3, 2), "11");
    EXPECT_EQ(binary(5, 3), "101");
    EXPECT_EQ(binary(7, 0), "");
    EXPECT_EQ(binary(7, -3), "");
    EXPECT_EQ(binary(1, 70), std::string(69, '0') + "1");
}

TEST(StateMachineReader, ReadsTheMooreExample) {
    const Machine machine = read(kMoore);
    EXPECT_TRUE(machine.moore);
    EXPECT_EQ(machine.input_bits, 1);
    EXPECT_EQ(machine.output_bits, 1);
    // The initial state is read as an index into the state list.
    EXPECT_EQ(machine.initial, 0u);
    EXPECT_EQ(machine.states, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(machine.outputs, (std::vector<int>{0, 1}));
    EXPECT_EQ(machine.sequence, (std::vector<int>{1, 1, 0}));
    ASSERT_EQ(machine.table.size(), 2u);
    const std::size_t next[2][2] = {{0, 1}, {0, 1}};
    for (std::size_t s = 0; s < 2; ++s) {
        ASSERT_EQ(machine.table[s].size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(machine.table[s][i].next, next[s][i]);
            EXPECT_TRUE(machine.table[s][i].filled);
            // A Moore transition carries its source state's word.
            EXPECT_EQ(machine.table[s][i].output, machine.outputs[s]);
        }
    }
}

// Each transition lands in the table slot of its input symbol, whatever its place in the list.
TEST(StateMachineReader, ReadsMealyTransitionsInAnyOrder) {
    const Machine machine = read(kMealy);
    EXPECT_FALSE(machine.moore);
    // A Mealy machine still gets one per-state word, 0.
    EXPECT_EQ(machine.outputs, (std::vector<int>{0}));
    ASSERT_EQ(machine.table[0].size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(machine.table[0][static_cast<std::size_t>(i)].output, i);
    // With no sequence key, the sequence stays empty.
    EXPECT_TRUE(machine.sequence.empty());
}

// Checks that the fixtures' request writer and the reader agree on every state, transition and
// word across 100 random Moore and Mealy machines.
TEST(StateMachineReader, ReadsRandomSketchesBackExactly) {
    std::mt19937_64 random(11);
    for (int round = 0; round < 100; ++round) {
        const testing::Sketch sketch = testing::random_sketch(random, round % 2 == 0, 16);
        const Machine machine = read_machine(testing::request(sketch));
        ASSERT_EQ(machine.states, sketch.names);
        EXPECT_EQ(machine.initial, static_cast<std::size_t>(sketch.initial));
        for (std::size_t s = 0; s < sketch.names.size(); ++s) {
            for (std::size_t i = 0; i < sketch.next[s].size(); ++i) {
                EXPECT_EQ(machine.table[s][i].next, static_cast<std::size_t>(sketch.next[s][i]));
                EXPECT_EQ(machine.table[s][i].output, sketch.moore ? sketch.outputs[s] : sketch.words[s][i]);
            }
        }
    }
}

// Each row pairs a faulty request with its exact message. Several cases are easy to miss. A
// fractional count gets the range message, not a type message. A duplicate name gets the
// uniqueness message. A sequence given as text is read as numbers separated by free text, so "1,
// 2" fails only on the range of 2, and "," has no numbers at all.
TEST(StateMachineReader, ReportsEachBrokenRuleWithItsMessage) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"[]", "Expected an object"},
        {moore_with(R"("sequence")", R"("extra":1,"sequence")"), "Unknown field: extra"},
        {moore_with(R"("kind":"moore")", R"("kind":"Moore")"), "State-machine kind must be moore or mealy"},
        {moore_with(R"("kind":"moore")", R"("kind":1)"), "Expected text"},
        {moore_with(R"("kind":"moore",)", ""), "Missing field: kind"},
        {moore_with(R"("input_bits":1)", R"("input_bits":3)"), "Integer must be between 1 and 2"},
        {moore_with(R"("input_bits":1)", R"("input_bits":0)"), "Integer must be between 1 and 2"},
        {moore_with(R"("input_bits":1)", R"("input_bits":1.5)"), "Integer must be between 1 and 2"},
        {moore_with(R"("output_bits":1)", R"("output_bits":5)"), "Integer must be between 1 and 4"},
        {moore_with(R"("output_bits":1)", R"("output_bits":"1")"), "Expected a finite number"},
        {moore_with(R"("states":[{"name":"A","output":0},{"name":"B","output":1}])", R"("states":[])"),
         "Use 1–16 states"},
        {moore_with(R"("states":[{"name":"A","output":0},{"name":"B","output":1}])", R"("states":{})"),
         "Expected a list"},
        {moore_with(R"({"name":"B","output":1})", R"({"name":"B","output":1,"colour":"red"})"),
         "Unknown field: colour"},
        {moore_with(R"({"name":"B","output":1})", R"({"output":1})"), "Missing field: name"},
        {moore_with(R"({"name":"B","output":1})", R"({"name":"A","output":1})"),
         "State names must be unique identifiers of at most 12 characters"},
        {moore_with(R"({"name":"B","output":1})", R"({"name":"B"})"), "Missing field: output"},
        {moore_with(R"({"name":"B","output":1})", R"({"name":"B","output":2})"), "Integer must be between 0 and 1"},
        {R"({"kind":"mealy","input_bits":1,"output_bits":1,"states":[{"name":"A","output":0}],"initial":"A",)"
         R"("transitions":[]})",
         "Mealy outputs belong to transitions, not states"},
        {moore_with(R"("initial":"A")", R"("initial":"C")"), "Initial state is not in the state list"},
        {moore_with(R"("initial":"A",)", ""), "Missing field: initial"},
        {moore_with(R"(,{"from":"B","input":1,"to":"B"})", ""),
         "Supply exactly one transition for every state and input combination"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"B","input":1,"to":"C"})"),
         "Transition names an unknown state"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"b","input":1,"to":"B"})"),
         "Transition names an unknown state"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"B","input":2,"to":"B"})"),
         "Integer must be between 0 and 1"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"B","input":0,"to":"B"})"),
         "Duplicate state/input transition"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"B","input":1,"to":"B","output":1})"),
         "Moore outputs belong to states, not transitions"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"B","input":1,"to":"B","label":"x"})"),
         "Unknown field: label"},
        {moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"B","to":"B"})"), "Missing field: input"},
        {with_sequence("null"), "Expected a list"},
        {with_sequence("3"), "Expected a list"},
        {with_sequence("true"), "Expected a list"},
        {with_sequence("{}"), "Expected a list"},
        {with_sequence("[1,2]"), "Integer must be between 0 and 1"},
        {with_sequence("[1.5]"), "Integer must be between 0 and 1"},
        {with_sequence(R"(["1"])"), "Expected a finite number"},
        {with_sequence(R"("1, 2")"), "Integer must be between 0 and 1"},
        {with_sequence(R"("1 x")"), "Invalid finite number: x"},
        {with_sequence(R"(",")"), "At least one numeric sample is required"},
    };
    for (const auto& [text, message] : rows) EXPECT_EQ(message_of(text), message) << text;
}

// With two input bits and two output bits, both symbol ranges and word ranges become 0 to 3. Mealy
// requests also forbid a per-state output and require one on each transition.
TEST(StateMachineReader, MealyRowsCarryTheirOwnFaults) {
    const std::string base = kMealy;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = base;
        // The first `"output":3}` belongs to the first transition listed, so that is the entry
        // changed.
        return text.replace(text.find(from), from.size(), to);
    };
    EXPECT_EQ(message_of(with(R"({"from":"X","input":3,"to":"X","output":3})", R"({"from":"X","input":3,"to":"X"})")),
              "Missing field: output");
    EXPECT_EQ(message_of(with(R"("output":3})", R"("output":4})")), "Integer must be between 0 and 3");
    EXPECT_EQ(message_of(with(R"({"name":"X"})", R"({"name":"X","output":0})")),
              "Mealy outputs belong to transitions, not states");
    EXPECT_EQ(message_of(with(R"("input":3,)", R"("input":4,)")), "Integer must be between 0 and 3");
}

// A name is accepted only if it is 1 to 12 bytes of ASCII letters, digits and underscores. An
// empty name is rejected, as are 13 characters, a hyphen, a space, a dot and non-ASCII bytes.
TEST(StateMachineReader, StateNamesAreOneToTwelveAsciiIdentifierBytes) {
    for (const std::string name : {"0", "_", "abcdefghijkl", "Q_9", "ZZ"}) {
        EXPECT_EQ(read(one_state_with_name(name)).states.at(0), name);
    }
    for (const std::string name : {"abcdefghijklm", "", "a-b", "a b", "\xc3\xa9t\xc3\xa9", "a.b"}) {
        EXPECT_EQ(message_of(one_state_with_name(name)), "State names must be unique identifiers of at most 12 characters")
            << name;
    }
}

TEST(StateMachineReader, StateCountLimitIsSixteen) {
    // Builds n Moore states whose two transitions both lead to S0, so only the state count can
    // break a rule.
    auto with_states = [](int n) {
        std::string states;
        std::string transitions;
        for (int s = 0; s < n; ++s) {
            std::string name = "S";
            name += std::to_string(s);
            if (s > 0) {
                states += ",";
                transitions += ",";
            }
            states += R"({"name":")" + name + R"(","output":0})";
            transitions += R"({"from":")" + name + R"(","input":0,"to":"S0"},{"from":")" + name + R"(","input":1,"to":"S0"})";
        }
        return R"({"kind":"moore","input_bits":1,"output_bits":1,"states":[)" + states +
               R"(],"initial":"S0","transitions":[)" + transitions + "]}";
    };
    EXPECT_EQ(read(with_states(1)).states.size(), 1u);
    EXPECT_EQ(read(with_states(16)).states.size(), 16u);
    // The limit message uses an en dash, so an ASCII hyphen would not match.
    EXPECT_EQ(message_of(with_states(17)), "Use 1–16 states");
}

// With one input bit, even a single state needs both of its symbols covered, here by self-loops.
TEST(StateMachineReader, OneStateMachineNeedsExactlyTwoSelfTransitions) {
    const Machine machine = read(one_state_with_name("only"));
    EXPECT_EQ(machine.table[0][0].next, 0u);
    EXPECT_EQ(machine.table[0][1].next, 0u);
}

// The count is right with (B,1) missing and (A,0) twice, so the duplicate check is what reports
// the fault.
TEST(StateMachineReader, RightCountWithARepeatedPairIsADuplicateNotACountFault) {
    // (B,1) is missing and (A,0) appears twice: the count is right.
    EXPECT_EQ(message_of(moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"A","input":0,"to":"B"})")),
              "Duplicate state/input transition");
}

// Each case breaks two rules and expects the one checked first. The order is: unknown keys before
// the kind, the kind before the state list, names read before the unknown-state test, names before
// the symbol range, and the range before duplicates and stray outputs.
TEST(StateMachineReader, ChecksRunInTheirOrder) {
    // The kind is reported before the empty state list.
    EXPECT_EQ(message_of(R"({"kind":"x","input_bits":1,"output_bits":1,"states":[],"initial":"A","transitions":[]})"),
              "State-machine kind must be moore or mealy");
    // Unknown keys come first of all.
    EXPECT_EQ(message_of(R"({"kind":"x","zzz":1})"), "Unknown field: zzz");
    // The unknown-state test follows the reading of both names, so a missing "to" comes first.
    EXPECT_EQ(message_of(moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"C","input":1})")),
              "Missing field: to");
    // Names are tested before the input symbol.
    EXPECT_EQ(message_of(moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"C","input":9,"to":"B"})")),
              "Transition names an unknown state");
    // The input symbol range is tested before the duplicate.
    EXPECT_EQ(message_of(moore_with(R"({"from":"B","input":1,"to":"B"})", R"({"from":"A","input":5,"to":"B"})")),
              "Integer must be between 0 and 1");
    // A duplicate is found before a stray Moore output on the same entry.
    EXPECT_EQ(message_of(moore_with(R"({"from":"B","input":1,"to":"B"})",
                                    R"({"from":"A","input":0,"to":"B","output":1})")),
              "Duplicate state/input transition");
}

// A sequence given as text may use commas, spaces, semicolons, brackets or other whitespace
// between symbols. Empty or blank text gives an empty sequence, the same as an empty list.
TEST(StateMachineReader, SequenceTextForms) {
    const std::vector<std::pair<std::string, std::vector<int>>> rows = {
        {R"("")", {}},
        {R"("   ")", {}},
        {R"("1,0,1")", {1, 0, 1}},
        {R"("1 0 1")", {1, 0, 1}},
        {R"("[1;0;1]")", {1, 0, 1}},
        {R"(" 0\n1\t0 ")", {0, 1, 0}},
        {"[]", {}},
        {"[0,1,1,0]", {0, 1, 1, 0}},
    };
    for (const auto& [json, symbols] : rows) EXPECT_EQ(read(with_sequence(json)).sequence, symbols) << json;
    // Without the key there is no simulation either.
    EXPECT_TRUE(read(moore_with(R"(,"sequence":[1,1,0])", "")).sequence.empty());
}

// Both forms stop at 256 symbols but report different messages. The list form reports the
// simulation limit; the text form reports the sample limit.
TEST(StateMachineReader, SequenceLimitIs256Symbols) {
    auto list = [](int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i) text += i == 0 ? "1" : ",1";
        return text + "]";
    };
    auto words = [](int count) {
        std::string text = "\"";
        for (int i = 0; i < count; ++i) text += i == 0 ? "0" : " 0";
        return text + "\"";
    };
    EXPECT_EQ(read(with_sequence(list(256))).sequence.size(), 256u);
    EXPECT_EQ(message_of(with_sequence(list(257))), "Simulation is limited to 256 input symbols");
    EXPECT_EQ(read(with_sequence(words(256))).sequence.size(), 256u);
    EXPECT_EQ(message_of(with_sequence(words(257))), "Too many samples; maximum 256");
}

TEST(StateMachineReader, TwoInputBitsAllowSymbolsUpToThree) {
    std::string text = kMealy;
    // `text.size() - 1` is the position of the closing brace, so the key is added as the object's
    // last field.
    text.insert(text.size() - 1, R"(,"sequence":"3 2 1 0")");
    EXPECT_EQ(read(text).sequence, (std::vector<int>{3, 2, 1, 0}));
    text = kMealy;
    text.insert(text.size() - 1, R"(,"sequence":[4])");
    EXPECT_EQ(message_of(text), "Integer must be between 0 and 3");
}

}  // namespace
}  // namespace vantrel::workbench
