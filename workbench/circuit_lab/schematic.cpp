/*
 * Reads terminal coordinates and component objects from JSON, keeping every coordinate on the
 * grid, and checks a whole schematic against the drawing rules. A part is given by its `a` corner
 * and an optional rotation, and `b` is always derived `kSpan` units to the right (rotation 0) or
 * downward (rotation 1). `validate` then enforces the size budget, unique ids, non-overlapping
 * symbol boxes and axis-aligned, nonzero wires, failing on the first rule broken.
 */
#include "workbench/circuit_lab/schematic.hpp"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr int kColumns = 24;
constexpr int kRows = 18;
constexpr int kSpan = 4;
constexpr std::size_t kMaxParts = 48;
constexpr std::size_t kMaxWires = 96;
constexpr std::size_t kMaxGrounds = 16;
constexpr std::size_t kMaxIdBytes = 24;
constexpr std::size_t kMaxValueBytes = 40;
// Only which bytes appear is checked, not their order, so any mix of these characters within the
// length limit passes.
constexpr std::string_view kValueBytes = "0123456789.eE+-@pnumkKMGg";

// Accepts 1 to 24 ASCII letters, digits or underscores; any other byte, including non-ASCII,
// rejects the id.
bool identifier(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdBytes) return false;
    for (const char byte : text) {
        const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        const bool digit = byte >= '0' && byte <= '9';
        if (!letter && !digit && byte != '_') return false;
    }
    return true;
}

bool value_text(std::string_view text) {
    if (text.empty() || text.size() > kMaxValueBytes) return false;
    return text.find_first_not_of(kValueBytes) == std::string_view::npos;
}

// A symbol's box in grid units: centre and half extents, 1.6 along the part and 1.2 across.
struct Box {
    double x;
    double y;
    double hx;
    double hy;
};

Box box(const SchematicPart& p) {
    const bool vertical = p.a.x == p.b.x;
    return {(p.a.x + p.b.x) / 2.0, (p.a.y + p.b.y) / 2.0, vertical ? 1.2 : 1.6, vertical ? 1.6 : 1.2};
}

}  // namespace

Point point(const Json& value) {
    const Json::Array& pair = value.array();
    if (pair.size() != 2) fail("A terminal needs an [x,y] grid coordinate");
    return {pair[0].integer(0, kColumns), pair[1].integer(0, kRows)};
}

Json position(Point p) { return Json::Array{Json(p.x), Json(p.y)}; }

SchematicPart part(const Json& value) {
    value.only({"id", "type", "value", "x", "y", "rotation"});
    SchematicPart read;
    read.id = value.at("id").string();
    read.type = value.at("type").string();
    read.value = value.at("value").string();
    if (!identifier(read.id) || read.type.size() != 1 || std::string_view("RCLVI").find(read.type[0]) == std::string_view::npos) {
        fail("Draw R, C, L, V or I components with a unique short identifier. Controlled sources can be entered in "
             "the advanced netlist.");
    }
    if (!value_text(read.value)) {
        fail("Use a numeric component value with an optional SI prefix and AC phase, such as 1k, 10u or 2@90");
    }
    read.a = {value.at("x").integer(0, kColumns), value.at("y").integer(0, kRows)};
    const Json* rotation = value.find("rotation");
    // A missing rotation means horizontal; any value other than 0 or 1 is rejected by the range
    // check.
    const int turn = rotation == nullptr ? 0 : rotation->integer(0, 1);
    read.b = turn == 0 ? Point{read.a.x + kSpan, read.a.y} : Point{read.a.x, read.a.y + kSpan};
    // Only `b` needs this check because `a` was already range-checked. Example: a horizontal part
    // at x = 22 gives b.x = 26 > 24 and fails.
    if (read.b.x > kColumns || read.b.y > kRows) fail("The component would extend beyond the drawing grid");
    return read;
}

void validate(const Schematic& schematic) {
    if (schematic.parts.size() > kMaxParts || schematic.wires.size() > kMaxWires ||
        schematic.grounds.size() > kMaxGrounds) {
        fail("Drawing budget: 48 components, 96 wire segments and 16 ground symbols");
    }
    for (std::size_t i = 0; i < schematic.parts.size(); ++i) {
        const SchematicPart& current = schematic.parts[i];
        const Box mine = box(current);
        // Each part is compared only with earlier ones, so every pair is checked exactly once.
        for (std::size_t j = 0; j < i; ++j) {
            if (schematic.parts[j].id == current.id) fail("Duplicate component name: " + current.id);
        }
        for (std::size_t j = 0; j < i; ++j) {
            const Box other = box(schematic.parts[j]);
            // The comparison is strict, so touching boxes pass. Horizontal parts end to end
            // (centres 4 apart, needing 3.2) are allowed. Parallel parts 2 rows apart (needing
            // 2.4) overlap, while parts 3 rows apart are allowed.
            if (std::fabs(mine.x - other.x) < mine.hx + other.hx && std::fabs(mine.y - other.y) < mine.hy + other.hy) {
                fail("Component symbols or labels would overlap. Leave more grid space between them.");
            }
        }
    }
    for (const Wire& wire : schematic.wires) {
        if ((wire.a.x != wire.b.x && wire.a.y != wire.b.y) || wire.a == wire.b) {
            fail("Wires must be nonzero horizontal or vertical segments");
        }
    }
}

}  // namespace vantrel::workbench
