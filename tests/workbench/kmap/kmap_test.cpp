/*
 * Exercises the K-map model directly. read_map turns a JSON document into a Map of variables,
 * cells, order and groups, and from_text reads the vars/minterms/dc text. canonical writes a Map
 * back as that text, and read_input picks a reader by the first byte. validate_group turns a list
 * of cell indices into a Cube, which term, literals and group_json render. The tests pin defaults,
 * exact failure messages and round trips through canonical text, and random trials check that
 * every sub-cube of a six-variable map validates.
 */
#include "workbench/kmap/kmap.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

// Parses the document with the same 32768 bound that group uses, then reads it as a Map.
Map json_map(const std::string& document) { return read_map(Json::parse(document, 32768)); }

Json group(const std::string& list) { return Json::parse(list, 32768); }

// Takes any callable, so one helper serves the JSON reader, the text reader and the group checks.
// It returns the failure text reported.
std::string message_of(const auto& action) {
    return test_support::failure_message([&] { action(); });
}

// These messages are shared by several table rows below.
constexpr const char* kPermutation = "Variable order must be a permutation of the selected variables";
constexpr const char* kUsage = "Use vars=2..6; minterms=...; dc=...";
constexpr const char* kDisjoint = "Minterms and don't-cares must be disjoint and must not repeat";
constexpr const char* kField = "Invalid or duplicate K-map field";

// Order defaults to the first n letters, groups default to empty, and a lower-case 'x' is stored
// as 'X'. Group entries are not validated when read: even a string survives read_map unchanged.
TEST(KmapDocument, ReadsDefaultsAndStoresLowerCaseDontCaresAsUpper) {
    const Map blank = json_map(R"({"variables":4,"cells":"0000000000000000"})");
    EXPECT_EQ(blank.variables, 4);
    EXPECT_EQ(blank.cells, std::string(16, '0'));
    EXPECT_EQ(blank.order, "ABCD");
    EXPECT_TRUE(blank.groups.empty());

    EXPECT_EQ(json_map(R"({"variables":2,"cells":"01x1"})").cells, "01X1");
    EXPECT_EQ(json_map(R"({"variables":2,"cells":"0101","order":"BA"})").order, "BA");
    EXPECT_EQ(json_map(R"({"variables":6,"cells":")" + std::string(64, 'x') + R"("})").order, "ABCDEF");
    EXPECT_TRUE(json_map(R"({"variables":2,"cells":"0101","groups":[]})").groups.empty());

    const Map grouped = json_map(R"({"variables":3,"cells":"01X10110","groups":[[1,3],"kept as given"]})");
    ASSERT_EQ(grouped.groups.size(), 2u);
    EXPECT_EQ(grouped.groups[0].dump(), "[1,3]");
    EXPECT_EQ(grouped.groups[1].dump(), "\"kept as given\"");
}

TEST(KmapDocument, AcceptsSixtyFourGroupsAndRefusesSixtyFive) {
    // One initial "[1]" and 63 more make 64 groups, which are accepted. Appending a 65th is
    // refused.
    std::string list = "[1]";
    for (int k = 1; k < 64; ++k) list += ",[1]";
    EXPECT_EQ(json_map(R"({"variables":2,"cells":"0101","groups":[)" + list + "]}").groups.size(), 64u);
    EXPECT_EQ(message_of([&] { json_map(R"({"variables":2,"cells":"0101","groups":[)" + list + ",[1]]}"); }),
              "At most 64 groups are allowed");
}

// 2.5 fails as out of range, while the text "4" fails as not a number. The cell count must be
// exactly 2^variables. The order must use each of the first n upper-case letters once, so "ab",
// "AA" and "AC" all fail alike; C lies beyond two variables.
TEST(KmapDocument, FailureMessages) {
    struct Row {
        const char* document;
        const char* message;
    };
    const Row rows[] = {
        {R"({"variables":7,"cells":"0"})", "Integer must be between 2 and 6"},
        {R"({"variables":1,"cells":"01"})", "Integer must be between 2 and 6"},
        {R"({"variables":2.5,"cells":"0101"})", "Integer must be between 2 and 6"},
        {R"({"variables":"4","cells":"0101"})", "Expected a finite number"},
        {R"({"cells":"0101"})", "Missing field: variables"},
        {R"({"variables":2})", "Missing field: cells"},
        {R"({"variables":2,"cells":5})", "Expected text"},
        {R"({"variables":2,"cells":"0121"})", "K-map cells must be 0, 1 or X"},
        {R"({"variables":2,"cells":"011"})", "The K-map needs exactly 2^variables cells"},
        {R"({"variables":2,"cells":"01210"})", "The K-map needs exactly 2^variables cells"},
        {R"({"variables":2,"cells":"0101","order":"ABC"})", kPermutation},
        {R"({"variables":2,"cells":"0101","order":"ab"})", kPermutation},
        {R"({"variables":2,"cells":"0101","order":"AA"})", kPermutation},
        {R"({"variables":2,"cells":"0101","order":"AC"})", kPermutation},
        {R"({"variables":2,"cells":"0101","order":3})", "Expected text"},
        {R"({"variables":2,"cells":"0101","groups":{}})", "Expected a list"},
        {R"({"variables":2,"cells":"0101","colour":"red"})", "Unknown field: colour"},
        {R"([1,2])", "Expected an object"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(message_of([&] { json_map(row.document); }), row.message) << row.document;
    }
}

// The text reader trims blanks, tabs and CR/LF around names and values. It skips empty fields
// between semicolons, accepts fields in any order and takes "2.0" and "+1" as integers. The last
// row puts the don't-care at cell 0 and the minterm at cell 63, the two ends of the 64-cell
// string.
TEST(KmapText, ReadsFieldsWithBlanksAndDefaults) {
    struct Row {
        const char* text;
        int variables;
        const char* cells;
    };
    const Row rows[] = {
        {"vars=4; minterms=1,3; dc=2", 4, "01X1000000000000"},
        {" vars = 2 ; minterms = 0 , 3 ", 2, "1001"},
        {"vars=3;minterms=", 3, "00000000"},
        {"vars=4; minterms=2.0", 4, "0010000000000000"},
        {"vars=4; minterms=1;", 4, "0100000000000000"},
        {";;dc=;minterms=3;\tvars=2\r\n", 2, "0001"},
        {"vars=2.0; minterms=+1", 2, "0100"},
        {"vars=6; minterms=63; dc=0", 6, "X000000000000000000000000000000000000000000000000000000000000001"},
    };
    for (const Row& row : rows) {
        const Map map = from_text(row.text);
        EXPECT_EQ(map.variables, row.variables) << row.text;
        EXPECT_EQ(map.cells, row.cells) << row.text;
        // Text carries no order and no groups, so both come out as defaults.
        EXPECT_EQ(map.order, std::string("ABCDEF").substr(0, static_cast<std::size_t>(row.variables))) << row.text;
        EXPECT_TRUE(map.groups.empty());
    }
}

// A cell listed as both minterm and don't-care, or twice in one list, fails as kDisjoint. Values
// run from 0 to 2^vars - 1, and doubled or trailing commas leave an empty item that still needs a
// number. A missing vars or minterms field, or a missing semicolon, gives kUsage. A repeated
// field, or one without '=', gives kField. Field names are case-sensitive, and the first unknown
// one is named, even when empty.
TEST(KmapText, FailureMessages) {
    struct Row {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"vars=4; minterms=1,2; dc=2", kDisjoint},
        {"vars=4; minterms=1,1", kDisjoint},
        {"vars=4; minterms=; dc=5,5", kDisjoint},
        {"vars=4; minterms=16", "Integer must be between 0 and 15"},
        {"vars=4; minterms=-1", "Integer must be between 0 and 15"},
        {"vars=4; minterms=1.5", "Integer must be between 0 and 15"},
        {"vars=6; minterms=64", "Integer must be between 0 and 63"},
        {"vars=4; minterms=1,,2", "A numeric value is required"},
        {"vars=4; minterms=1,", "A numeric value is required"},
        {"vars=4; minterms=1; dc=,", "A numeric value is required"},
        {"vars=4; minterms=x", "Invalid finite number: x"},
        {"vars=4; minterms=0x1", "Invalid finite number: 0x1"},
        {"vars=4; dc=1", kUsage},
        {"minterms=1", kUsage},
        {"", kUsage},
        {" \t ; ", kUsage},
        {"vars=4 minterms=1", kUsage},
        {"vars=4; minterms=1; vars=4", kField},
        {"vars=4; minterms=1; dc", kField},
        {"vars=4; minterms=1; terms=2", "Unknown K-map field: terms"},
        {"vars=4; minterms=1; Vars=2; zz=1", "Unknown K-map field: Vars"},
        {"vars=4; minterms=1; =2", "Unknown K-map field: "},
        {"vars=7; minterms=1", "Integer must be between 2 and 6"},
        {"vars=; minterms=1", "A numeric value is required"},
        {"vars=four; minterms=1", "Invalid finite number: four"},
        {"vars=1e999; minterms=1", "Invalid finite number: 1e999"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(message_of([&] { from_text(row.text); }), row.message) << row.text;
    }
}

// Lists come out ascending with minterms before dc, whatever order they were read in. An empty map
// writes empty lists.
TEST(KmapText, CanonicalWritesAscendingListsAndReadsBack) {
    EXPECT_EQ(canonical(json_map(R"({"variables":3,"cells":"01X11000"})")), "vars=3; minterms=1,3,4; dc=2");
    EXPECT_EQ(canonical(json_map(R"({"variables":2,"cells":"0000"})")), "vars=2; minterms=; dc=");
    EXPECT_EQ(canonical(from_text("vars=4; dc=9,2; minterms=15,0")), "vars=4; minterms=0,15; dc=2,9");

    // With a fixed seed, 200 random maps of 2 to 6 variables (2 + trial % 5) must survive
    // canonical and then from_text with their cells unchanged. The order comes back as the
    // default.
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        Map map;
        map.variables = 2 + trial % 5;
        map.cells.clear();
        for (int i = 0; i < (1 << map.variables); ++i) map.cells += "01X"[random() % 3];
        const Map back = from_text(canonical(map));
        EXPECT_EQ(back.cells, map.cells);
        EXPECT_EQ(back.variables, map.variables);
        EXPECT_EQ(back.order, std::string("ABCDEF").substr(0, static_cast<std::size_t>(map.variables)));
    }
}

// A leading '{' selects the JSON reader and anything else the text reader. So JSON after a leading
// blank is read as text and fails as kField, and a truncated document fails inside the JSON
// parser.
TEST(KmapText, InputChoosesTheReaderByTheFirstByte) {
    EXPECT_EQ(read_input(R"({"variables":2,"cells":"0110"})").cells, "0110");
    EXPECT_EQ(read_input("vars=2; minterms=1,2").cells, "0110");
    EXPECT_EQ(message_of([] { read_input(R"( {"variables":2,"cells":"0110"})"); }), kField);
    EXPECT_EQ(message_of([] { read_input(""); }), kUsage);
    EXPECT_EQ(message_of([] { read_input("{\"variables\":2"); }), "Expected ',' in structured input");
}

// Cells 1, 3, 5 and 7 are 0001, 0011, 0101 and 0111. B and C change, so the mask is 0110 = 6 and
// the fixed bits leave value 0001 = 1. ones marks the cube's cells that hold '1' in the map, here
// bits 1, 3, 5 and 7. Listing the cells in another order gives the same cube.
TEST(KmapGroup, ValidatesCubesWhateverTheOrderOfTheirCells) {
    const Map map = json_map(R"({"variables":4,"cells":"0101010100000000"})");
    const Cube cube = validate_group(group("[1,3,5,7]"), map);
    EXPECT_EQ(cube.value, 1);
    EXPECT_EQ(cube.mask, 6);
    EXPECT_EQ(cube.ones, 0b10101010u);
    EXPECT_EQ(term(cube, 4), "!A & D");
    EXPECT_EQ(literals(cube, 4), 2);
    const Cube same = validate_group(group("[1,3,7,5]"), map);
    EXPECT_EQ(same.value, cube.value);
    EXPECT_EQ(same.mask, cube.mask);
    EXPECT_EQ(same.ones, cube.ones);

    // Wrap-around and cross-panel cubes are cubes whatever the layout.
    const Map wide = json_map(R"({"variables":5,"cells":"1X000000000000001X00000000000000"})");
    // Cells 0, 1, 16 and 17 are 00000, 00001, 10000 and 10001. A and E change, so the mask is
    // 10001 = 17. Only cells 0 and 16 are '1' (1 and 17 are 'X'), so ones holds just those bits,
    // and the term names B, C and D.
    const Cube across = validate_group(group("[0,1,16,17]"), wide);
    EXPECT_EQ(across.value, 0);
    EXPECT_EQ(across.mask, 17);
    EXPECT_EQ(across.ones, (std::uint64_t{1} << 0) | (std::uint64_t{1} << 16));
    EXPECT_EQ(term(across, 5), "!B & !C & !D");
}

TEST(KmapGroup, FailureMessages) {
    // In this map cells 10 and 11 are 'X' and cell 0 is '0'. A four-entry list with a repeat
    // reports the repeat rather than the size, and so do eight copies of cell 1. Cells 1 (0001)
    // and 7 (0111) differ in two bits, so they form no cube.
    const Map map = json_map(R"({"variables":4,"cells":"0101010100XX0000"})");
    struct Row {
        const char* group;
        const char* message;
    };
    const char* power = "A group must contain 1, 2, 4, 8, 16, 32 or 64 distinct cells";
    const Row rows[] = {
        {"[1,3,5]", power},
        {"[]", power},
        {"[1,3,5,7,9,11]", power},
        {"[1,3,5,5]", "A manual group repeats a cell"},
        {"[1,7]", "Those cells do not form a Boolean cube. Wrap-around and matching cells across panels are "
                  "allowed; diagonal-only groups are not."},
        {"[0,1]", "A group cannot include a zero cell"},
        {"[10,11]", "A useful group must cover at least one required 1"},
        {"[\"1\"]", "Expected a finite number"},
        {"[16]", "Integer must be between 0 and 15"},
        {"[1.5]", "Integer must be between 0 and 15"},
        {"{\"cells\":[1]}", "Expected a list"},
        {"[1,1,1,1,1,1,1,1]", "A manual group repeats a cell"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(message_of([&] { validate_group(group(row.group), map); }), row.message) << row.group;
    }
}

// A random mask and value (value kept outside the mask) define a cube. Cell i belongs to it when
// it matches value on every bit outside the mask, that is (i | mask) == (value | mask). The cells
// are shuffled before validation, and group_json must list them ascending, use id 4 + 1 = 5 and
// count 6 - popcount(mask) literals.
TEST(KmapGroup, MembersOfEveryValidGroupAreExactlyItsCells) {
    // Independent check: every sub-cube of a six-variable all-'1' map validates, and its
    // rendered members are the cells given.
    const Map map = from_text("vars=6; minterms=" + [] {
        std::string list = "0";
        for (int i = 1; i < 64; ++i) list.append(1, ',').append(std::to_string(i));
        return list;
    }());
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        const int mask = static_cast<int>(random() % 64);
        // Clearing the mask bits makes value a valid base. With mask 0b000011 and value drawn as
        // 0b000111, value becomes 0b000100 and the cube holds cells 4 to 7.
        const int value = static_cast<int>(random() % 64) & ~mask;
        std::vector<Json> cells;
        std::string expected = "[";
        for (int i = 0; i < 64; ++i) {
            if ((i | mask) != (value | mask)) continue;
            cells.emplace_back(static_cast<double>(i));
            if (expected.size() > 1) expected += ',';
            expected += std::to_string(i);
        }
        expected += "]";
        std::shuffle(cells.begin(), cells.end(), random);
        const Cube cube = validate_group(Json(cells), map);
        EXPECT_EQ(cube.mask, mask);
        EXPECT_EQ(cube.value, value);
        const Json object = group_json(cube, map, 4);
        EXPECT_EQ(object.at("cells").dump(), expected);
        EXPECT_EQ(object.at("id").number(), 5);
        EXPECT_EQ(object.at("literals").number(), 6 - std::popcount(static_cast<unsigned>(mask)));
    }
}

// Bits are read with A as the most significant: value 5 over three variables is 101, giving A & !B
// & C. Masked bits are left out, so a full mask gives "1". {32,31} over six variables fixes only
// A=1, and {1,2} over two variables frees A and leaves B.
TEST(KmapTerm, WritesLiteralsFromTheMostSignificantVariable) {
    struct Row {
        int value;
        int mask;
        int variables;
        const char* text;
    };
    const Row rows[] = {
        {5, 0, 3, "A & !B & C"}, {2, 1, 3, "!A & B"},          {0, 3, 2, "1"},
        {0, 63, 6, "1"},         {32, 31, 6, "A"},            {0, 62, 6, "!F"},
        {42, 0, 6, "A & !B & C & !D & E & !F"}, {1, 2, 2, "B"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(term(Cube{row.value, row.mask, 1}, row.variables), row.text);
    }
}

// Keys come out sorted by byte (cells, id, literals, term), and id is the third argument plus one.
// A cube with every bit masked lists all eight cells with no literals.
TEST(KmapTerm, GroupObjectWritesItsKeysInByteOrder) {
    const Map map = json_map(R"({"variables":3,"cells":"01X10110"})");
    EXPECT_EQ(group_json(validate_group(group("[1,3]"), map), map, 0).dump(),
              R"({"cells":[1,3],"id":1,"literals":2,"term":"!A & C"})");
    EXPECT_EQ(group_json(Cube{0, 7, 1}, map, 1).dump(),
              R"({"cells":[0,1,2,3,4,5,6,7],"id":2,"literals":0,"term":"1"})");
}

}  // namespace
}  // namespace vantrel::workbench
