// The grid schematic behind the circuit editor: two-terminal parts, straight wires and ground
// symbols on a 24 by 18 grid, their JSON readers, the drawing rules, the named starting
// circuits, the nets and netlist they form, and the vector drawing of the sheet.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// A grid point, x 0…24 and y 0…18 (y grows downward). Ordered by x, then y.
struct Point {
    int x = 0;
    int y = 0;
    auto operator<=>(const Point&) const = default;
};

struct Wire {
    Point a;
    Point b;
};

// One component spanning 4 grid units; vertical exactly when a.x == b.x. `a` is the netlist's
// first node (the + of a V source, where an I source's current leaves).
struct SchematicPart {
    std::string id;
    std::string type;   // "R", "C", "L", "V" or "I"
    std::string value;  // written into the netlist unchanged
    Point a;
    Point b;
};

// `parts` in netlist order; the position in `wires` is what a wire deletion counts.
struct Schematic {
    std::vector<SchematicPart> parts;
    std::vector<Wire> wires;
    std::vector<Point> grounds;
};

// The nets of a schematic: the netlist ("" without parts), each registered point's node name,
// the node label objects {"node", "position"} in point order, and the drawing-time warnings.
struct Topology {
    std::string netlist;
    std::map<Point, std::string> node_names;
    std::vector<Json> nodes;
    std::vector<Json> warnings;
};

// Reads [x, y]. Throws "Expected a list", "A terminal needs an [x,y] grid coordinate" and the
// integer range messages.
Point point(const Json& value);

// [x, y].
Json position(Point p);

// Reads one component object ("id", "type", "value", "x", "y", optional "rotation"). Throws the
// JSON accessors' messages, the identifier and value messages, and "The component would extend
// beyond the drawing grid".
SchematicPart part(const Json& value);

// Throws on the first broken rule: the drawing budget, a duplicate id, overlapping symbols, a
// diagonal or zero-length wire.
void validate(const Schematic& schematic);

// "empty", "divider", "rc" or "rlc" (exact names). Throws "Unknown circuit preset".
Schematic preset(const std::string& name);

// Joins every registered point lying on a wire, names the nets (ground net "0", the others n1,
// n2, … in point order) and writes the netlist. Never throws for a validated schematic.
Topology topology(const Schematic& schematic);

// The schematic as a "drawing" document: grid dots, wires, part symbols with their labels,
// connection dots with node names, and ground symbols.
Json draw(const Schematic& schematic, const Topology& topology);

}  // namespace vantrel::workbench
