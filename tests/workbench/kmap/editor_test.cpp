/*
 * Checks the K-map editor end to end. Each request carries an input, either a stored JSON state or
 * the vars/minterms text, and an optional edit payload. The answer holds the canonical text,
 * Gray-coded panels, the checked groups and a state. Tests chain edits by passing state_of one
 * answer as the input of the next call, which is how cycling, clearing and the group limit are
 * followed across requests. Failures are compared by their exact message text.
 */
#include "workbench/kmap/editor.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <stdexcept>
#include <string>

namespace vantrel::workbench {
namespace {

// Fills only the third and fourth request fields, with the input and the edit payload. With an
// empty payload no edit is made, so the answer renders the input as read, as the byte-for-byte
// test shows.
Json edit(const std::string& input, const std::string& payload = "") {
    return kmap_editor({"", "", input, payload, ""});
}

// Runs one request and returns the text failure_message reports. The FailureMessages table expects
// "(no failure)" for a request that succeeds.
std::string message_of(const std::string& input, const std::string& payload) {
    return test_support::failure_message([&] { edit(input, payload); });
}

// The next request carries the answer's state back as its input.
std::string state_of(const Json& answer) { return answer.at("state").dump(); }

// The dump fixes the key order (groups, help, input, panels, state, status) as well as the
// content. Cells "0111" give minterms 1,2,3. With two variables A labels the rows and B the
// columns, so row "1", column "0" holds index 2.
TEST(KmapEditor, AnswersTheTwoVariableExampleByteForByte) {
    EXPECT_EQ(edit(R"({"variables":2,"cells":"0111"})").dump(),
              R"({"groups":[],"help":"Click a cell to cycle 0 → 1 → X. Row/column labels use Gray code. Groups may )"
              R"(wrap across edges and combine matching cells across panels.","input":"vars=2; minterms=1,2,3; dc=",)"
              R"("panels":[{"column_variables":"B","columns":["0","1"],"row_variables":"A","rows":[{"cells":[)"
              R"({"index":0,"value":"0"},{"index":1,"value":"1"}],"label":"0"},{"cells":[{"index":2,"value":"1"},)"
              R"({"index":3,"value":"1"}],"label":"1"}],"title":"Karnaugh map"}],"state":{"cells":"0111",)"
              R"("groups":[],"order":"AB","variables":2},"status":"success"})");
}

// With no input the editor starts from sixteen '0' cells in order ABCD. AB runs down the rows and
// CD across the columns, both in Gray order 00, 01, 11, 10, so adjacent labels differ in one bit.
TEST(KmapEditor, EmptyInputStartsABlankFourVariableMap) {
    const Json answer = edit("");
    EXPECT_EQ(answer.at("input").string(), "vars=4; minterms=; dc=");
    EXPECT_EQ(state_of(answer), R"({"cells":"0000000000000000","groups":[],"order":"ABCD","variables":4})");
    const auto& panels = answer.at("panels").array();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].at("title").string(), "Karnaugh map");
    EXPECT_EQ(panels[0].at("row_variables").string(), "AB");
    EXPECT_EQ(panels[0].at("column_variables").string(), "CD");
    EXPECT_EQ(panels[0].at("columns").dump(), R"(["00","01","11","10"])");
    const auto& rows = panels[0].at("rows").array();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("label").string(), "00");
    EXPECT_EQ(rows[1].at("label").string(), "01");
    EXPECT_EQ(rows[2].at("label").string(), "11");
    EXPECT_EQ(rows[3].at("label").string(), "10");
    // Row "11", column "10" is A=1, B=1, C=1, D=0.
    EXPECT_EQ(rows[2].at("cells").array()[3].at("index").number(), 14);
    EXPECT_EQ(answer.at("groups").dump(), "[]");
    EXPECT_EQ(answer.at("status").string(), "success");
}

// Cell 5 is 0101. A=0, B=1 picks row "01", the second row, and C=0, D=1 picks column "01", the
// second cell. Each cycle moves it one step, from minterm to don't-care and then back to '0', as
// the canonical text shows.
TEST(KmapEditor, CycleTurnsZeroToOneToDontCareAndBack) {
    const Json first = edit("", R"({"action":"cycle","cell":5})");
    EXPECT_EQ(first.at("input").string(), "vars=4; minterms=5; dc=");
    EXPECT_EQ(first.at("panels").array()[0].at("rows").array()[1].at("cells").array()[1].dump(),
              R"({"index":5,"value":"1"})");
    const Json second = edit(state_of(first), R"({"action":"cycle","cell":5})");
    EXPECT_EQ(second.at("input").string(), "vars=4; minterms=; dc=5");
    const Json third = edit(state_of(second), R"({"action":"cycle","cell":5})");
    EXPECT_EQ(third.at("state").at("cells").string(), std::string(16, '0'));
}

// Group cells are indices weighted with A as the most significant bit, whatever the display order.
// Cells 1 (001) and 3 (011) fix A=0 and C=1 while B changes, so the term is "!A & C" with two
// literals even though the order is CAB.
TEST(KmapEditor, CellEditsDropTheGroupsAndGroupEditsKeepTheCells) {
    const std::string grouped = R"({"variables":3,"cells":"01X10110","order":"CAB","groups":[[1,3]]})";
    const Json kept = edit(grouped);
    EXPECT_EQ(kept.at("groups").dump(), R"([{"cells":[1,3],"id":1,"literals":2,"term":"!A & C"}])");

    // Changing a cell empties the stored groups, which were checked against the old cells. Here
    // cell 7 turns from '0' to '1' and the order is kept.
    const Json cycled = edit(grouped, R"({"action":"cycle","cell":7})");
    EXPECT_EQ(state_of(cycled), R"({"cells":"01X10111","groups":[],"order":"CAB","variables":3})");
    EXPECT_EQ(cycled.at("groups").dump(), "[]");

    // clear resets every cell to '0' and drops the groups but keeps the order. clear_groups below
    // keeps the cells as they were.
    const Json cleared = edit(grouped, R"({"action":"clear"})");
    EXPECT_EQ(state_of(cleared), R"({"cells":"00000000","groups":[],"order":"CAB","variables":3})");

    const Json ungrouped = edit(grouped, R"({"action":"clear_groups"})");
    EXPECT_EQ(state_of(ungrouped), R"({"cells":"01X10110","groups":[],"order":"CAB","variables":3})");
}

// The state keeps the group exactly as sent ([3,1]), while the rendered group lists its cells in
// ascending order. Cells 1 (0001) and 3 (0011) fix A=0, B=0 and D=1, so three literals remain.
TEST(KmapEditor, AddGroupAppendsTheGroupAsGiven) {
    const Json added = edit(R"({"variables":4,"cells":"0101000000000000"})", R"({"action":"add_group","group":[3,1]})");
    EXPECT_EQ(added.at("state").at("groups").dump(), "[[3,1]]");
    EXPECT_EQ(added.at("groups").dump(), R"([{"cells":[1,3],"id":1,"literals":3,"term":"!A & !B & D"}])");
    // A second add appends rather than merges, even for a cell that is already grouped. Each id is
    // the group's position, counted from 1.
    const Json again = edit(state_of(added), R"({"action":"add_group","group":[1]})");
    EXPECT_EQ(again.at("state").at("groups").dump(), "[[3,1],[1]]");
    EXPECT_EQ(again.at("groups").array()[1].at("id").number(), 2);

    // Cell 0 is '0' in this map, so the group is refused and nothing is stored.
    EXPECT_EQ(message_of(R"({"variables":4,"cells":"0101000000000000"})", R"({"action":"add_group","group":[0]})"),
              "A group cannot include a zero cell");
}

TEST(KmapEditor, AddGroupBeyondTheLimitIsRefusedSoTheStateStaysReadable) {
    // The initial "[1]" plus 62 more makes 63 stored groups, so one add reaches exactly 64.
    std::string groups = "[1]";
    for (int k = 1; k < 63; ++k) groups += ",[1]";
    const std::string sixty_three = R"({"variables":2,"cells":"0100","groups":[)" + groups + "]}";
    const Json full = edit(sixty_three, R"({"action":"add_group","group":[1]})");
    EXPECT_EQ(full.at("state").at("groups").array().size(), 64u);
    EXPECT_EQ(full.at("groups").array().back().at("id").number(), 64);
    // The 64-group state is a valid next input; a 65th group is refused, not stored.
    EXPECT_EQ(edit(state_of(full)).at("groups").array().size(), 64u);
    EXPECT_EQ(message_of(state_of(full), R"({"action":"add_group","group":[1]})"), "At most 64 groups are allowed");
    // An invalid group on a full map still reports its own fault first.
    EXPECT_EQ(message_of(state_of(full), R"({"action":"add_group","group":[0]})"),
              "A group cannot include a zero cell");
}

// Five variables split on A into two panels, with BC on the rows and DE on the columns. Six
// variables split on AB into four panels, titled in Gray order.
TEST(KmapEditor, PanelsFollowTheOrderAndGrayCode) {
    const Json five = edit(R"({"variables":5,"cells":")" + std::string(32, '0') + R"("})");
    const auto& panels5 = five.at("panels").array();
    ASSERT_EQ(panels5.size(), 2u);
    EXPECT_EQ(panels5[0].at("title").string(), "A=0");
    EXPECT_EQ(panels5[1].at("title").string(), "A=1");
    EXPECT_EQ(panels5[1].at("row_variables").string(), "BC");
    EXPECT_EQ(panels5[1].at("column_variables").string(), "DE");

    const Json six = edit(R"({"variables":6,"cells":")" + std::string(64, '0') + R"("})");
    const auto& panels6 = six.at("panels").array();
    ASSERT_EQ(panels6.size(), 4u);
    const char* titles[] = {"AB=00", "AB=01", "AB=11", "AB=10"};
    for (std::size_t p = 0; p < 4; ++p) EXPECT_EQ(panels6[p].at("title").string(), titles[p]);

    // The order changes only the layout. An index still weights A, B and C as 4, 2 and 1, so C=1,
    // A=0, B=1 gives 0+2+1 = 3.
    const Json three = edit(R"({"variables":3,"cells":"00000000","order":"CAB"})");
    const Json& panel = three.at("panels").array()[0];
    EXPECT_EQ(panel.at("row_variables").string(), "C");
    EXPECT_EQ(panel.at("column_variables").string(), "AB");
    EXPECT_EQ(panel.at("columns").dump(), R"(["00","01","11","10"])");
    // Row "1", column "01": C=1, A=0, B=1.
    EXPECT_EQ(panel.at("rows").array()[1].at("cells").array()[1].at("index").number(), 3);
}

// Every displayed cell, read back from the labels and the variable names, is the cell it
// claims to be; each cell appears once; neighbours in a row or column differ in one variable.
TEST(KmapEditor, EveryLayoutPlacesEachCellOnceWhereItsLabelsSay) {
    // The orders span two to six variables, including reversed and shuffled ones, so every panel,
    // row and column split is exercised.
    const std::string orders[] = {"BA", "ACB", "BCA", "DBCA", "ABCD", "EDCBA", "CEADB", "FEDCBA", "BDFACE"};
    for (const std::string& order : orders) {
        const int n = static_cast<int>(order.size());
        std::string cells;
        // 7 leaves remainder 1 mod 3, so this is "01X"[i % 3], giving 0,1,X,0,1,X and so on. Each
        // value therefore appears and is checked against its placement.
        for (int i = 0; i < (1 << n); ++i) cells += "01X"[(i * 7) % 3];
        const Json answer = edit(R"({"variables":)" + std::to_string(n) + R"(,"cells":")" + cells +
                                 R"(","order":")" + order + "\"}");
        std::set<int> seen;
        for (const Json& panel : answer.at("panels").array()) {
            const std::string title = panel.at("title").string();
            std::string panel_variables;
            std::string panel_label;
            // A single-panel map is titled "Karnaugh map" and fixes no variable. Otherwise a title
            // such as "AB=01" splits into the panel variables "AB" and their bits "01".
            if (title != "Karnaugh map") {
                panel_variables = title.substr(0, title.find('='));
                panel_label = title.substr(title.find('=') + 1);
            }
            const std::string rows_of = panel.at("row_variables").string();
            const std::string columns_of = panel.at("column_variables").string();
            // Panel, row and column variables, read in that sequence, must spell the order
            // exactly.
            EXPECT_EQ(panel_variables + rows_of + columns_of, order);
            const auto& columns = panel.at("columns").array();
            const auto& rows = panel.at("rows").array();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const auto& row_cells = rows[r].at("cells").array();
                ASSERT_EQ(row_cells.size(), columns.size());
                for (std::size_t c = 0; c < row_cells.size(); ++c) {
                    // Panel bits, row label and column label together give one bit per letter, in
                    // the same sequence as the order.
                    const std::string labels = panel_label + rows[r].at("label").string() + columns[c].string();
                    int expected = 0;
                    // Letter order[k] carries weight 2^(n-1-(letter-'A')), so A is the most
                    // significant bit in any layout. For order "BA", labels "10" set B=1 and A=0,
                    // giving index 1.
                    for (int k = 0; k < n; ++k) {
                        if (labels[static_cast<std::size_t>(k)] == '1') expected |= 1 << (n - 1 - (order[k] - 'A'));
                    }
                    const int index = static_cast<int>(row_cells[c].at("index").number());
                    EXPECT_EQ(index, expected) << order;
                    EXPECT_EQ(row_cells[c].at("value").string(), std::string(1, cells[static_cast<std::size_t>(index)]));
                    // insert fails on a repeat. With the size check after the loops, this shows
                    // each of the 2^n cells exactly once.
                    EXPECT_TRUE(seen.insert(index).second) << order;
                    // The right-hand neighbour wraps from the last column to the first, so the
                    // Gray sequence must also close its cycle. The guard skips a one-cell row,
                    // where the neighbour would be the cell itself.
                    const int right = static_cast<int>(row_cells[(c + 1) % row_cells.size()].at("index").number());
                    if (row_cells.size() > 1) {
                        EXPECT_EQ(std::popcount(static_cast<unsigned>(index ^ right)), 1);
                    }
                }
            }
        }
        EXPECT_EQ(seen.size(), std::size_t{1} << n) << order;
    }
}

// Text input is read into the same state: minterms 1 and 2 become '1' at those positions. Three
// variables put a single variable on the rows, so the first row label is "0".
TEST(KmapEditor, TextInputIsAccepted) {
    const Json answer = edit("vars=3; minterms=1,2");
    EXPECT_EQ(state_of(answer), R"({"cells":"01100000","groups":[],"order":"ABC","variables":3})");
    EXPECT_EQ(answer.at("panels").array()[0].at("rows").array()[0].at("label").string(), "0");
}

// Action names are case-sensitive, and an extra payload field is named in the message. The cell
// range 0..3 comes from 2^2 cells, and "1" as text is not a number. Cells 1 (01) and 2 (10) differ
// in both bits, so they form no cube. An input starting with a blank is read as text, not JSON.
TEST(KmapEditor, FailureMessages) {
    struct Row {
        const char* input;
        const char* payload;
        const char* message;
    };
    const char* map = R"({"variables":2,"cells":"0110"})";
    // A state holding an invalid group fails when it is read as is. clear_groups on that same
    // state succeeds, as the "(no failure)" row records.
    const Row rows[] = {
        {map, R"({"action":"Cycle","cell":1})", "Unknown K-map edit action"},
        {map, R"({"action":"paint","cell":1})", "Unknown K-map edit action"},
        {map, R"({"action":"cycle","cell":1,"colour":"red"})", "Unknown field: colour"},
        {map, "{}", "Missing field: action"},
        {map, R"({"action":"cycle"})", "Missing field: cell"},
        {map, R"({"action":"add_group"})", "Missing field: group"},
        {map, R"({"action":3})", "Expected text"},
        {map, R"({"action":"cycle","cell":4})", "Integer must be between 0 and 3"},
        {map, R"({"action":"cycle","cell":-1})", "Integer must be between 0 and 3"},
        {map, R"({"action":"cycle","cell":"1"})", "Expected a finite number"},
        {map, R"({"action":"add_group","group":[1,2]})",
         "Those cells do not form a Boolean cube. Wrap-around and matching cells across panels are allowed; "
         "diagonal-only groups are not."},
        {map, R"({"action":"add_group","group":1})", "Expected a list"},
        {map, "[]", "Expected an object"},
        {map, "{", "Expected '\"' in structured input"},
        {map, " ", "Missing JSON value"},
        {R"({"variables":2,"cells":"0110","groups":[[0]]})", "", "A group cannot include a zero cell"},
        {R"({"variables":2,"cells":"0110","groups":[[0]]})", R"({"action":"clear_groups"})", "(no failure)"},
        {R"({"variables":9,"cells":"0110"})", "", "Integer must be between 2 and 6"},
        {"vars=2; minterms=4", "", "Integer must be between 0 and 3"},
        {" {}", "", "Invalid or duplicate K-map field"},
    };
    // Each failing row is reported with its input and payload so the row can be found.
    for (const Row& row : rows) {
        EXPECT_EQ(message_of(row.input, row.payload), row.message) << row.input << " " << row.payload;
    }
}

}  // namespace
}  // namespace vantrel::workbench
