// Nets of a schematic. Connection is purely geometric: a wire joins every registered point on
// it, its interior included, so a T-junction connects and a bare crossing does not.
#include "workbench/circuit_lab/schematic.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

// Disjoint sets over the indices of registered points; find shortens each chain it walks, so later
// lookups stay short.
class Sets {
public:
    explicit Sets(std::size_t size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }

    std::size_t find(std::size_t at) {
        while (parent_[at] != at) {
            // Path halving: each visited entry is pointed at its grandparent before moving on.
            parent_[at] = parent_[parent_[at]];
            at = parent_[at];
        }
        return at;
    }

    void join(std::size_t one, std::size_t other) { parent_[find(one)] = find(other); }

private:
    std::vector<std::size_t> parent_;
};

// A point lies on a wire when it shares the wire's fixed coordinate and falls between the ends,
// inclusive. For example, (2,0)-(2,5) holds (2,3) but not (2,6).
bool on_wire(Point p, const Wire& wire) {
    if (wire.a.x == wire.b.x) {
        return p.x == wire.a.x && std::min(wire.a.y, wire.b.y) <= p.y && p.y <= std::max(wire.a.y, wire.b.y);
    }
    return p.y == wire.a.y && std::min(wire.a.x, wire.b.x) <= p.x && p.x <= std::max(wire.a.x, wire.b.x);
}

}  // namespace

Topology topology(const Schematic& schematic) {
    std::map<Point, std::size_t> registered;
    // emplace ignores a point already present, so each distinct point keeps the index it got when
    // first seen.
    const auto add = [&registered](Point p) { registered.emplace(p, registered.size()); };
    for (const SchematicPart& each : schematic.parts) {
        add(each.a);
        add(each.b);
    }
    for (const Wire& wire : schematic.wires) {
        add(wire.a);
        add(wire.b);
    }
    for (const Point ground : schematic.grounds) add(ground);

    Sets sets(registered.size());
    // Every registered point on the wire, its interior included, joins the wire's end a. The cost
    // is wires times points.
    for (const Wire& wire : schematic.wires) {
        const std::size_t end = registered.at(wire.a);
        for (const auto& [p, at] : registered) {
            if (on_wire(p, wire)) sets.join(at, end);
        }
    }
    std::map<std::size_t, std::string> names;
    // All grounds merge into one set, named "0" before the numbering below, so that set never
    // receives an n-name.
    if (!schematic.grounds.empty()) {
        const std::size_t first = registered.at(schematic.grounds.front());
        for (const Point ground : schematic.grounds) sets.join(registered.at(ground), first);
        names[sets.find(first)] = "0";
    }

    Topology result;
    int count = 0;
    // The map walks points in Point order, so n1, n2 and so on follow that order, and a set takes
    // the name of its first point met.
    for (const auto& [p, at] : registered) {
        auto [entry, added] = names.try_emplace(sets.find(at));
        if (added) entry->second = "n" + std::to_string(++count);
        result.node_names.emplace(p, entry->second);
        result.nodes.push_back(Json::Object{{"node", entry->second}, {"position", position(p)}});
    }

    if (schematic.grounds.empty()) {
        result.warnings.emplace_back("Add a ground symbol before solving. All ground symbols represent the same node 0.");
    }
    std::map<std::string, int> terminals;
    for (const SchematicPart& each : schematic.parts) {
        const std::string& na = result.node_names.at(each.a);
        const std::string& nb = result.node_names.at(each.b);
        ++terminals[na];
        ++terminals[nb];
        if (!result.netlist.empty()) result.netlist += ';';
        result.netlist += each.type + ' ' + each.id + ' ' + na + ' ' + nb + ' ' + each.value;
        if (na == nb) result.warnings.emplace_back(each.id + " has both terminals on the same node (shorted component).");
    }
    // Ground is exempt, since a lone terminal there still reaches node 0 through the ground
    // symbol.
    for (const auto& [name, count_of] : terminals) {
        if (count_of == 1 && name != "0") {
            result.warnings.emplace_back("Node " + name + " has only one component terminal; check for a missing wire.");
        }
    }
    return result;
}

}  // namespace vantrel::workbench
