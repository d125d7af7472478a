/*
 * Drives circuit_editor with a JSON state and a JSON action, both as text, and checks the answer's
 * state, netlist input, warnings, grid and nodes. edit wraps the two strings in a ProblemSpec.
 * refusal captures the message of an edit that throws. schematic_of reads an answered state back
 * into a Schematic, so that random edit sequences can be checked against topology's netlist. An
 * empty state stands for the divider, and each accepted answer's state must give the same answer
 * when sent back as a request.
 */
#include "workbench/circuit_lab/circuit_lab.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/schematic.hpp"
#include "workbench/circuit_lab/schematic_testing.hpp"

namespace vantrel::workbench {
namespace {

// Keys appear in the alphabetical order dump writes, since the tests compare dumped text with this
// literal character for character.
const char* const kDividerState =
    R"({"components":[{"id":"V1","rotation":1,"type":"V","value":"12","x":4,"y":4},)"
    R"({"id":"R1","rotation":0,"type":"R","value":"1k","x":10,"y":4},)"
    R"({"id":"R2","rotation":1,"type":"R","value":"2k","x":20,"y":4}],)"
    R"("grounds":[[4,12]],)"
    R"("wires":[{"a":[4,4],"b":[10,4]},{"a":[14,4],"b":[20,4]},{"a":[4,8],"b":[4,12]},{"a":[20,8],"b":[20,12]},)"
    R"({"a":[4,12],"b":[20,12]}]})";
// Both refusal texts are compared whole, so any change in wording must also be made here.
const char* const kOverlap = "Component symbols or labels would overlap. Leave more grid space between them.";
// The crowded state below has 49 components, one past this budget, and the long wired state holds
// exactly 96 segments.
const char* const kBudget = "Drawing budget: 48 components, 96 wire segments and 16 ground symbols";

Json edit(const std::string& state, const std::string& action) {
    return circuit_editor(ProblemSpec{"workbench", "circuit_editor", state, action, "manual"});
}

// Only meaningful for edits that throw; the rows below rely on each request being refused.
std::string refusal(const std::string& state, const std::string& action) {
    return test_support::failure_message([&] { edit(state, action); });
}

// Returns the dumped state after one action on the divider, for searches in its text.
std::string state_after(const std::string& action) { return edit(kDividerState, action).at("state").dump(); }

// The schematic an answer's state describes, read with the model's own readers.
Schematic schematic_of(const Json& state) {
    Schematic schematic;
    // Each list is read with the model's own part and point readers, in the answer's order, so
    // wire and ground indices match the state's.
    for (const Json& c : state.at("components").array()) schematic.parts.push_back(part(c));
    for (const Json& w : state.at("wires").array()) schematic.wires.push_back({point(w.at("a")), point(w.at("b"))});
    for (const Json& g : state.at("grounds").array()) schematic.grounds.push_back(point(g));
    return schematic;
}

// Builds keys in a different order from dump (rotation last), so the place and replace checks also
// show that answered states reorder them.
std::string component(const std::string& id, int x, int y, int rotation = 0) {
    return R"({"id":")" + id + R"(","type":"R","value":"1k","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"rotation":)" + std::to_string(rotation) + "}";
}

TEST(CircuitEditor, EmptyRequestAnswersTheDivider) {
    // An empty state and an empty action answer the default divider.
    const Json answer = edit("", "");
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.object()) keys.push_back(key);
    // The answer's keys come out sorted, which is the order the object iterates them in.
    EXPECT_EQ(keys, (std::vector<std::string>{"drawing", "grid", "input", "nodes", "state", "status", "warnings"}));
    EXPECT_EQ(answer.at("status").string(), "success");
    EXPECT_EQ(answer.at("state").dump(), kDividerState);
    EXPECT_EQ(answer.at("input").string(), "V V1 n1 0 12;R R1 n1 n2 1k;R R2 n2 0 2k");
    EXPECT_TRUE(answer.at("warnings").array().empty());
    EXPECT_EQ(answer.at("grid").dump(), R"({"height":18,"margin":24,"spacing":32,"width":24})");
    EXPECT_EQ(answer.at("nodes").array().size(), 8u);
    EXPECT_EQ(answer.at("drawing").at("kind").string(), "drawing");
    // The answered state is a request state that gives the same answer.
    EXPECT_EQ(edit(answer.at("state").dump(), ""), answer);
}

TEST(CircuitEditor, EachActionChangesTheState) {
    // The empty preset yields no netlist, no nodes and a warning about the missing ground.
    EXPECT_EQ(edit(kDividerState, R"({"action":"preset","preset":"empty"})").at("input").string(), "");
    const Json empty = edit(kDividerState, R"({"action":"preset","preset":"empty"})");
    EXPECT_EQ(empty.at("state").dump(), R"({"components":[],"grounds":[],"wires":[]})");
    EXPECT_EQ(empty.at("warnings").dump(),
              R"(["Add a ground symbol before solving. All ground symbols represent the same node 0."])");
    EXPECT_TRUE(empty.at("nodes").array().empty());
    EXPECT_EQ(edit(kDividerState, R"({"action":"preset","preset":"rc"})").at("input").string(),
              "V V1 n1 0 12;R R1 n1 n2 1k;C C1 n2 0 1u");

    const Json placed = edit(kDividerState, R"({"action":"place","component":)" + component("R9", 0, 16) + "}");
    EXPECT_EQ(placed.at("state").at("components").array().back().dump(),
              R"({"id":"R9","rotation":0,"type":"R","value":"1k","x":0,"y":16})");

    // A replace keeps the part's place in the order, and may rename it.
    const Json replaced = edit(kDividerState, R"({"action":"replace","id":"R1","component":)" + component("RX", 10, 0) + "}");
    EXPECT_EQ(replaced.at("state").at("components").array()[1].dump(),
              R"({"id":"RX","rotation":0,"type":"R","value":"1k","x":10,"y":0})");
    // Moving R1 off its wire ends leaves each of its terminals, and R2's upper end, on a node of
    // its own, so the netlist numbers them n2, n3 and n4.
    EXPECT_EQ(replaced.at("input").string(), "V V1 n1 0 12;R RX n2 n3 1k;R R2 n4 0 2k");

    const Json deleted = edit(kDividerState, R"({"action":"delete","id":"R2"})");
    EXPECT_EQ(deleted.at("state").at("components").array().size(), 2u);
    EXPECT_EQ(deleted.at("state").at("wires").array().size(), 5u);

    // A wire between points off a common line is routed along x first from a, then along y: from
    // (10,8) to (4,4) it turns at (4,8). The new segments are appended even when one duplicates an
    // existing wire.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {R"({"action":"wire","a":[4,4],"b":[10,8]})", R"({"a":[4,4],"b":[10,4]},{"a":[10,4],"b":[10,8]}])"},
        {R"({"action":"wire","a":[4,4],"b":[4,8]})", R"({"a":[4,4],"b":[4,8]}])"},
        {R"({"action":"wire","a":[4,4],"b":[10,4]})", R"({"a":[4,4],"b":[10,4]}])"},
        {R"({"action":"wire","a":[10,8],"b":[4,4]})", R"({"a":[10,8],"b":[4,8]},{"a":[4,8],"b":[4,4]}])"},
    };
    const std::string old_wires = R"({"a":[4,12],"b":[20,12]},)";
    for (const auto& [action, tail] : routes) {
        const std::string wires = edit(kDividerState, action).at("state").at("wires").dump();
        // Only the text after the last original wire is compared, which isolates the segments the
        // action added.
        EXPECT_EQ(wires.substr(wires.find(old_wires) + old_wires.size()), tail) << action;
    }

    // Wire 4 joins the two ground-side ends, so removing it leaves R2's lower end on a new node
    // n3.
    const Json unwired = edit(kDividerState, R"({"action":"delete_wire","wire":4})");
    EXPECT_EQ(unwired.at("state").at("wires").array().size(), 4u);
    EXPECT_EQ(unwired.at("input").string(), "V V1 n1 0 12;R R1 n1 n2 1k;R R2 n2 n3 2k");

    const Json grounded = edit(kDividerState, R"({"action":"ground","position":[0,0]})");
    EXPECT_EQ(grounded.at("state").at("grounds").dump(), "[[4,12],[0,0]]");
    // Grounding a point that already has a ground removes it, which restores the divider exactly.
    EXPECT_EQ(edit(grounded.at("state").dump(), R"({"action":"ground","position":[0,0]})").at("state").dump(), kDividerState);
    EXPECT_NE(state_after(R"({"action":"ground","position":[4,12]})").find(R"("grounds":[],)"), std::string::npos);
}

TEST(CircuitEditor, RefusesWithTheMessagesOfEachCheck) {
    const std::string no_wires = R"({"components":[],"wires":[],"grounds":[]})";
    std::string crowded = R"({"wires":[],"grounds":[],"components":[)";
    // All 49 sit at (0,0); the budget message is expected rather than the overlap one, so the
    // count is checked first.
    for (int i = 0; i < 49; ++i) {
        if (i > 0) crowded += ',';
        std::string id = "R";
        id += std::to_string(i);
        crowded += component(id, 0, 0);
    }
    crowded += "]}";
    std::string long_wired = R"({"components":[],"grounds":[],"wires":[)";
    for (int i = 0; i < 96; ++i) {
        if (i > 0) long_wired += ',';
        long_wired += R"({"a":[0,0],"b":[0,1]})";
    }
    long_wired += "]}";
    struct Row {
        std::string state;
        std::string action;
        std::string message;
    };
    // Rows with an empty state act on the divider, which explains the duplicate name R1, the
    // overlap with R1 at (12,4), and the wire index range 0 to 4.
    const std::vector<Row> rows = {
        {"{", "", "Expected '\"' in structured input"},
        {"[]", "", "Expected an object"},
        {R"({"components":[],"wires":[],"grounds":[],"extra":1})", "", "Unknown field: extra"},
        {R"({"wires":[],"grounds":[]})", "", "Missing field: components"},
        {R"({"components":[],"grounds":[]})", "", "Missing field: wires"},
        {R"({"components":[],"wires":[]})", "", "Missing field: grounds"},
        {R"({"components":{},"wires":[],"grounds":[]})", "", "Expected a list"},
        {R"({"components":[],"wires":[{"a":[0,0],"b":[0,1],"c":1}],"grounds":[]})", "", "Unknown field: c"},
        {R"({"components":[],"wires":[{"a":[0,0]}],"grounds":[]})", "", "Missing field: b"},
        {R"({"components":[],"wires":[{"a":[0,0],"b":[1,1]}],"grounds":[]})", "",
         "Wires must be nonzero horizontal or vertical segments"},
        {R"({"components":[],"wires":[],"grounds":[[0]]})", "", "A terminal needs an [x,y] grid coordinate"},
        {crowded, "", kBudget},
        {"", "[]", "Expected an object"},
        {"", "nope", "Invalid numeric value"},
        {"", R"({"action":"ground","position":[0,0],"rotation":1})", "Unknown field: rotation"},
        {"", R"({"zeta":1,"alpha":1})", "Unknown field: alpha"},
        {"", R"({"preset":"rc"})", "Missing field: action"},
        {"", R"({"action":"rotate"})", "Unknown circuit editing action"},
        {"", R"({"action":1})", "Expected text"},
        {"", R"({"action":"preset"})", "Missing field: preset"},
        {"", R"({"action":"preset","preset":"Divider"})", "Unknown circuit preset"},
        {"", R"({"action":"place"})", "Missing field: component"},
        {"", R"({"action":"place","component":)" + component("R1", 0, 16) + "}", "Duplicate component name: R1"},
        {"", R"({"action":"place","component":)" + component("R9", 12, 4) + "}", kOverlap},
        {"", R"({"action":"replace","component":)" + component("R1", 12, 4) + "}", "Missing field: id"},
        {"", R"({"action":"replace","id":"R7","component":)" + component("R7", 0, 16) + "}",
         "Select an existing component to edit"},
        {"", R"({"action":"replace","id":"R1","component":)" + component("R1", 20, 4) + "}", kOverlap},
        {"", R"({"action":"replace","id":"R1","component":)" + component("R2", 0, 16) + "}",
         "Duplicate component name: R2"},
        {"", R"({"action":"delete","id":"R7"})", "No component with that name"},
        {"", R"({"action":"delete"})", "Missing field: id"},
        {"", R"({"action":"wire","a":[4,4],"b":[4,4]})", "Choose two different wire endpoints"},
        {"", R"({"action":"wire","a":[4,4]})", "Missing field: b"},
        {"", R"({"action":"wire","a":[4,4],"b":[25,4]})", "Integer must be between 0 and 24"},
        {"", R"({"action":"delete_wire","wire":5})", "Integer must be between 0 and 4"},
        {"", R"({"action":"delete_wire","wire":-1})", "Integer must be between 0 and 4"},
        {no_wires, R"({"action":"delete_wire","wire":0})", "Integer must be between 0 and -1"},
        {"", R"({"action":"ground","position":[4,19]})", "Integer must be between 0 and 18"},
        {long_wired, R"({"action":"wire","a":[5,5],"b":[6,5]})", kBudget},
    };
    // Each refusal is compared whole, with the state and action printed on failure.
    for (const Row& row : rows) EXPECT_EQ(refusal(row.state, row.action), row.message) << row.state << " / " << row.action;
}

TEST(CircuitEditor, RandomEditSequencesAnswerStatesThatReadBack) {
    std::mt19937 random(42);
    int accepted = 0;
    for (int run = 0; run < 30; ++run) {
        std::string state = R"({"components":[],"wires":[],"grounds":[]})";
        Schematic now;
        for (int serial = 1; serial <= 40; ++serial) {
            // The action is chosen from the schematic read from the last accepted answer; serial
            // is passed along with it.
            const Json action = schematic_testing::random_action(random, serial, now);
            Json answer;
            try {
                answer = edit(state, action.dump());
            } catch (const std::runtime_error&) {
                continue;  // a refused edit leaves the caller's state as it was
            }
            ++accepted;
            // Only accepted answers advance the state, so later actions build on what the editor
            // actually kept.
            state = answer.at("state").dump();
            now = schematic_of(answer.at("state"));
            // Sending the answered state back with no action must reproduce the whole answer.
            EXPECT_EQ(edit(state, ""), answer) << state;
            const Topology nets = topology(now);
            // The answer's input must equal the netlist that topology derives from the same
            // schematic.
            EXPECT_EQ(answer.at("input").string(), nets.netlist);
            schematic_testing::expect_round_trip(now, nets);
            // Stopping at the first failure keeps one broken state from producing a cascade of
            // failures in the runs that follow.
            if (HasFailure()) return;
        }
    }
    // Of 1200 attempted actions, more than 300 must be accepted so that refusals do not make up
    // most of the run.
    EXPECT_GT(accepted, 300);
}

}  // namespace
}  // namespace vantrel::workbench
