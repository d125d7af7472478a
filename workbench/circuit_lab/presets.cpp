// The editor's starting circuits. All three share one frame: the source V1 on the left, a top
// rail, the element at column 20, the return rail on row 12 and one ground at (4, 12).
#include "workbench/circuit_lab/schematic.hpp"

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

SchematicPart horizontal(std::string id, std::string type, std::string value, Point a) {
    return {std::move(id), std::move(type), std::move(value), a, {a.x + 4, a.y}};
}

SchematicPart vertical(std::string id, std::string type, std::string value, Point a) {
    return {std::move(id), std::move(type), std::move(value), a, {a.x, a.y + 4}};
}

Schematic frame(const std::string& source, const std::string& series, SchematicPart shunt) {
    Schematic schematic;
    schematic.parts = {vertical("V1", "V", source, {4, 4}), horizontal("R1", "R", series, {10, 4}), std::move(shunt)};
    schematic.wires = {{{4, 4}, {10, 4}}, {{14, 4}, {20, 4}}, {{4, 8}, {4, 12}}, {{20, 8}, {20, 12}}};
    schematic.grounds = {{4, 12}};
    return schematic;
}

}  // namespace

Schematic preset(const std::string& name) {
    Schematic schematic;
    if (name == "empty") return schematic;
    if (name == "divider" || name == "rc") {
        schematic = frame("12", "1k", name == "rc" ? vertical("C1", "C", "1u", {20, 4}) : vertical("R2", "R", "2k", {20, 4}));
        schematic.wires.push_back({{4, 12}, {20, 12}});
    } else if (name == "rlc") {
        schematic = frame("1", "100", vertical("C1", "C", "1u", {20, 4}));
        schematic.parts.push_back(horizontal("L1", "L", "10m", {10, 12}));
        // The return rail is split by L1, so C1 reaches ground only through it.
        schematic.wires.push_back({{4, 12}, {10, 12}});
        schematic.wires.push_back({{14, 12}, {20, 12}});
    } else {
        fail("Unknown circuit preset");
    }
    validate(schematic);
    return schematic;
}

}  // namespace vantrel::workbench
