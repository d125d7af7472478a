/*
 * Tests the schematic model: reading grid points and components from JSON, validating a whole
 * schematic, and building the named preset circuits. A component read by part gets its second
 * terminal four grid units from its first, along x, or along y when rotation is 1; the grid runs
 * from 0 to 24 in x and from 0 to 18 in y. validate checks the drawing budget, duplicate names,
 * overlapping symbol boxes and wire shapes. Each failure is compared by its exact message text, as
 * failure_message captures it, with "(no failure)" when the call returns normally.
 */
#include "workbench/circuit_lab/schematic.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

// Messages shared by several rows, compared word for word with what the code reports.
const char* const kIdentity =
    "Draw R, C, L, V or I components with a unique short identifier. Controlled sources can be entered in the "
    "advanced netlist.";
const char* const kValue = "Use a numeric component value with an optional SI prefix and AC phase, such as 1k, 10u or 2@90";
const char* const kOverlap = "Component symbols or labels would overlap. Leave more grid space between them.";
const char* const kBudget = "Drawing budget: 48 components, 96 wire segments and 16 ground symbols";
const char* const kWireShape = "Wires must be nonzero horizontal or vertical segments";

std::string part_failure(const std::string& text) {
    return test_support::failure_message([&] { part(Json::parse(text)); });
}

// Builds a 1k resistor through part itself, so its second terminal is derived just as it would be
// for user input.
SchematicPart at(const std::string& id, int x, int y, int rotation) {
    return part(Json::parse("{\"id\":\"" + id + "\",\"type\":\"R\",\"value\":\"1k\",\"x\":" + std::to_string(x) +
                            ",\"y\":" + std::to_string(y) + ",\"rotation\":" + std::to_string(rotation) + "}"));
}

std::string validation_failure(const Schematic& schematic) {
    return test_support::failure_message([&] { validate(schematic); });
}

TEST(SchematicModel, ReadsPointsAndWritesThemBack) {
    EXPECT_EQ(point(Json::parse("[24,18]")), (Point{24, 18}));
    EXPECT_EQ(position({3, 7}).dump(), "[3,7]");
    // A fractional coordinate gets the range message rather than a type one, while a text
    // coordinate gets "Expected a finite number".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"{}", "Expected a list"},
        {"[1]", "A terminal needs an [x,y] grid coordinate"},
        {"[1,2,3]", "A terminal needs an [x,y] grid coordinate"},
        {"[25,0]", "Integer must be between 0 and 24"},
        {"[-1,0]", "Integer must be between 0 and 24"},
        {"[0,19]", "Integer must be between 0 and 18"},
        {"[0,1.5]", "Integer must be between 0 and 18"},
        {"[\"1\",0]", "Expected a finite number"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(test_support::failure_message([&row] { point(Json::parse(row.first)); }), row.second) << row.first;
    }
}

TEST(SchematicModel, ReadsComponentsWithTheirSecondTerminal) {
    const SchematicPart flat = part(Json::parse(R"({"id":"R1","type":"R","value":"4k7","x":20,"y":3})"));
    EXPECT_EQ(flat.id, "R1");
    EXPECT_EQ(flat.value, "4k7");
    EXPECT_EQ(flat.a, (Point{20, 3}));
    // With no rotation the part lies horizontally: b = (20 + 4, 3).
    EXPECT_EQ(flat.b, (Point{24, 3}));
    const SchematicPart upright = part(Json::parse(R"({"id":"V_9","type":"V","value":"2@90","x":0,"y":14,"rotation":1})"));
    EXPECT_EQ(upright.b, (Point{0, 18}));
    // 24 characters of name and 40 of value are the longest accepted; 25 and 41 are refused below.
    const std::string id24(24, 'a');
    const std::string value40(40, '1');
    EXPECT_EQ(part(Json::parse("{\"id\":\"" + id24 + "\",\"type\":\"I\",\"value\":\"" + value40 + "\",\"x\":0,\"y\":0}")).id,
              id24);
}

TEST(SchematicModel, RefusesMalformedComponents) {
    const std::string base = R"("type":"R","value":"1k","x":0,"y":0)";
    // The identity message covers a bad name and a bad type alike, the controlled type E and the
    // lowercase r included. x = 21 fails because 21 + 4 = 25 passes 24, and y = 15 with rotation 1
    // fails because 15 + 4 = 19 passes 18.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"[]", "Expected an object"},
        {R"({"id":"R1",)" + base + R"(,"angle":1})", "Unknown field: angle"},
        {R"({"type":"R","value":"1k","x":0,"y":0})", "Missing field: id"},
        {R"({"id":"R1","value":"1k","x":0,"y":0})", "Missing field: type"},
        {R"({"id":"R1","type":"R","x":0,"y":0})", "Missing field: value"},
        {R"({"id":"R1","type":"R","value":"1k","y":0})", "Missing field: x"},
        {R"({"id":1,)" + base + "}", "Expected text"},
        {R"({"id":"",)" + base + "}", kIdentity},
        {"{\"id\":\"" + std::string(25, 'a') + "\"," + base + "}", kIdentity},
        {R"({"id":"R-1",)" + base + "}", kIdentity},
        {"{\"id\":\"R\xc3\xa9\"," + base + "}", kIdentity},
        {R"({"id":"E1","type":"E","value":"1","x":0,"y":0})", kIdentity},
        {R"({"id":"R1","type":"RR","value":"1","x":0,"y":0})", kIdentity},
        {R"({"id":"R1","type":"r","value":"1","x":0,"y":0})", kIdentity},
        {R"({"id":"R1","type":"R","value":"","x":0,"y":0})", kValue},
        {"{\"id\":\"R1\",\"type\":\"R\",\"value\":\"" + std::string(41, '1') + "\",\"x\":0,\"y\":0}", kValue},
        {R"({"id":"R1","type":"R","value":"1 k","x":0,"y":0})", kValue},
        {R"({"id":"R1","type":"R","value":"1kOhm","x":0,"y":0})", kValue},
        {R"({"id":"R1","type":"R","value":"1k","x":25,"y":0})", "Integer must be between 0 and 24"},
        {R"({"id":"R1","type":"R","value":"1k","x":0,"y":-1})", "Integer must be between 0 and 18"},
        {R"({"id":"R1","type":"R","value":"1k","x":0,"y":0,"rotation":2})", "Integer must be between 0 and 1"},
        {R"({"id":"R1","type":"R","value":"1k","x":0,"y":0,"rotation":1.5})", "Integer must be between 0 and 1"},
        {R"({"id":"R1","type":"R","value":"1k","x":21,"y":0})", "The component would extend beyond the drawing grid"},
        {R"({"id":"R1","type":"R","value":"1k","x":0,"y":15,"rotation":1})",
         "The component would extend beyond the drawing grid"},
    };
    for (const auto& [text, message] : rows) EXPECT_EQ(part_failure(text), message) << text;
    // Characters of a number that reads as none pass here; the netlist reader refuses them.
    EXPECT_EQ(part_failure(R"({"id":"R1","type":"R","value":"1e+","x":20,"y":0})"), "(no failure)");
}

TEST(SchematicModel, OverlapFollowsTheSymbolBoxes) {
    struct Row {
        int x1, y1, r1, x2, y2, r2;
        bool overlap;
    };
    // First row traced: both parts horizontal, with ends summing to 4 and 10 in x, so dx = 10·6 =
    // 60 < 2·(16 + 16) = 64, and they overlap; moved to x = 4, dx = 80 and they do not.
    const std::vector<Row> rows = {
        {0, 0, 0, 3, 0, 0, true},   {0, 0, 0, 4, 0, 0, false}, {0, 0, 0, 3, 2, 0, true},
        {0, 0, 0, 3, 3, 0, false},  {0, 0, 1, 2, 3, 1, true},  {0, 0, 1, 0, 4, 1, false},
        {0, 0, 1, 3, 0, 1, false},  {4, 4, 0, 6, 0, 1, true},  {4, 4, 0, 9, 0, 1, false},
        {4, 4, 0, 6, 7, 1, false},  {4, 4, 0, 4, 4, 0, true},  {10, 10, 0, 10, 10, 1, true},
    };
    for (const Row& row : rows) {
        Schematic schematic;
        schematic.parts = {at("A", row.x1, row.y1, row.r1), at("B", row.x2, row.y2, row.r2)};
        // An independent reading of the rule: symbol boxes in doubled grid units, so every
        // figure is an integer.
        const auto extents = [](const SchematicPart& p) {
            // Half-extents in tenths of a grid unit: 1.6 along a part and 1.2 across it.
            return p.a.x == p.b.x ? std::pair{12, 16} : std::pair{16, 12};
        };
        const auto [hx1, hy1] = extents(schematic.parts[0]);
        const auto [hx2, hy2] = extents(schematic.parts[1]);
        const int dx = std::abs(10 * (schematic.parts[0].a.x + schematic.parts[0].b.x - schematic.parts[1].a.x - schematic.parts[1].b.x));
        const int dy = std::abs(10 * (schematic.parts[0].a.y + schematic.parts[0].b.y - schematic.parts[1].a.y - schematic.parts[1].b.y));
        // The row is first checked against this reading, so a wrong expected flag fails here
        // instead of passing quietly.
        EXPECT_EQ(dx < 2 * (hx1 + hx2) && dy < 2 * (hy1 + hy2), row.overlap);
        EXPECT_EQ(validation_failure(schematic), row.overlap ? kOverlap : "(no failure)")
            << row.x1 << "," << row.y1 << " / " << row.x2 << "," << row.y2;
    }
}

TEST(SchematicModel, ValidatesBudgetNamesAndWiresInOrder) {
    Schematic same;
    // Two identical parts would also overlap, but the duplicate name is what is reported.
    same.parts = {at("R1", 0, 0, 0), at("R1", 0, 0, 0)};
    EXPECT_EQ(validation_failure(same), "Duplicate component name: R1");

    Schematic wires;
    // Ninety-six identical wires pass: repeated wires are not refused, only counted.
    wires.wires.assign(96, Wire{{0, 0}, {0, 1}});
    EXPECT_EQ(validation_failure(wires), "(no failure)");
    wires.wires.push_back(Wire{{0, 0}, {0, 1}});
    EXPECT_EQ(validation_failure(wires), kBudget);

    Schematic grounds;
    grounds.grounds.assign(16, Point{1, 1});
    EXPECT_EQ(validation_failure(grounds), "(no failure)");
    grounds.grounds.push_back({1, 1});
    EXPECT_EQ(validation_failure(grounds), kBudget);

    // The budget is checked before any overlap.
    Schematic crowded;
    // Forty-nine identical parts report the budget, before any duplicate name or overlap.
    crowded.parts.assign(49, at("R1", 0, 0, 0));
    EXPECT_EQ(validation_failure(crowded), kBudget);

    // A zero-length wire and a diagonal one are both refused.
    for (const Wire& wire : {Wire{{3, 3}, {3, 3}}, Wire{{3, 3}, {5, 4}}}) {
        Schematic bad;
        // A valid wire comes first, so the bad one is found in second place.
        bad.wires = {{{0, 0}, {5, 0}}, wire};
        EXPECT_EQ(validation_failure(bad), kWireShape);
    }
}

TEST(SchematicPresets, BuildTheFourCircuits) {
    EXPECT_TRUE(preset("empty").parts.empty());
    EXPECT_TRUE(preset("empty").wires.empty());
    EXPECT_TRUE(preset("empty").grounds.empty());
    // Names are case- and space-sensitive: "divider" and "rc" work, while "Divider", "RC",
    // "divider " and the empty name do not.
    for (const std::string name : {"Divider", "RC", "", "divider "}) {
        EXPECT_EQ(test_support::failure_message([&] { preset(name); }), "Unknown circuit preset") << name;
    }
    const Schematic rlc = preset("rlc");
    ASSERT_EQ(rlc.parts.size(), 4u);
    EXPECT_EQ(rlc.parts[3].id, "L1");
    // The fourth part, L1, lies horizontally from (10,12) to (14,12).
    EXPECT_EQ(rlc.parts[3].a, (Point{10, 12}));
    EXPECT_EQ(rlc.parts[3].b, (Point{14, 12}));
    EXPECT_EQ(rlc.wires.size(), 6u);
    const Schematic divider = preset("divider");
    ASSERT_EQ(divider.parts.size(), 3u);
    EXPECT_EQ(divider.parts[0].b, (Point{4, 8}));
    EXPECT_EQ(divider.parts[2].value, "2k");
    EXPECT_EQ(divider.wires.size(), 5u);
    ASSERT_EQ(divider.grounds.size(), 1u);
    // The divider's single ground sits at (4,12), below its first part, which ends at (4,8).
    EXPECT_EQ(divider.grounds[0], (Point{4, 12}));
    EXPECT_EQ(preset("rc").parts[2].type, "C");
}

}  // namespace
}  // namespace vantrel::workbench
