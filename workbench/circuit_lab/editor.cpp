// The stateless schematic editor: the browser's whole state and one edit action in, the new
// state with its drawing, nets and netlist out. A new state is answered only once it passes
// the same checks the next request will put it through.
#include <cstddef>
#include <string>
#include <vector>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/schematic.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// An empty input starts from the "divider" preset. Otherwise the state must hold exactly the keys
// "components", "wires" and "grounds", and each wire exactly "a" and "b". The state is validated
// before any action is applied, so a malformed stored state fails here rather than being edited.
Schematic read_state(const std::string& input) {
    if (input.empty()) return preset("divider");
    const Json document = Json::parse(input);
    document.only({"components", "wires", "grounds"});
    Schematic schematic;
    for (const Json& each : document.at("components").array()) schematic.parts.push_back(part(each));
    for (const Json& each : document.at("wires").array()) {
        each.only({"a", "b"});
        const Point a = point(each.at("a"));
        schematic.wires.push_back({a, point(each.at("b"))});
    }
    for (const Json& each : document.at("grounds").array()) schematic.grounds.push_back(point(each));
    validate(schematic);
    return schematic;
}

// Dispatches on "action". Every branch but "preset" edits the current parts, wires or grounds in
// place, and the caller validates the result afterwards.
void apply(Schematic& schematic, const Json& action) {
    if (!action.is_object()) fail("Expected an object");
    action.only({"action", "preset", "component", "id", "a", "b", "position", "wire"});
    const std::string& name = action.at("action").string();
    if (name == "preset") {
        schematic = preset(action.at("preset").string());
    } else if (name == "place") {
        schematic.parts.push_back(part(action.at("component")));
    } else if (name == "replace") {
        const SchematicPart replacement = part(action.at("component"));
        const std::string& id = action.at("id").string();
        // Replacement keeps the part's place in the list. Only the first part with a matching id
        // is replaced.
        for (SchematicPart& each : schematic.parts) {
            if (each.id == id) {
                each = replacement;
                return;
            }
        }
        fail("Select an existing component to edit");
    } else if (name == "delete") {
        const std::string& id = action.at("id").string();
        const std::size_t before = schematic.parts.size();
        // Removes every part carrying that id, so duplicates all go. It fails only when none was
        // removed.
        std::erase_if(schematic.parts, [&id](const SchematicPart& each) { return each.id == id; });
        if (schematic.parts.size() == before) fail("No component with that name");
    } else if (name == "wire") {
        const Point a = point(action.at("a"));
        const Point b = point(action.at("b"));
        if (a == b) fail("Choose two different wire endpoints");
        // Two points in the same column become one straight wire.
        if (a.x == b.x) {
            schematic.wires.push_back({a, b});
        } else {
            // An L-shaped route: along a's row first, then down b's column.
            const Point corner{b.x, a.y};
            schematic.wires.push_back({a, corner});
            if (a.y != b.y) schematic.wires.push_back({corner, b});
        }
    } else if (name == "delete_wire") {
        // The wire index must lie between 0 and the last wire's position; integer() reads the
        // action value within these bounds.
        const int last = static_cast<int>(schematic.wires.size()) - 1;
        const int index = action.at("wire").integer(0, last);
        schematic.wires.erase(schematic.wires.begin() + index);
    } else if (name == "ground") {
        const Point p = point(action.at("position"));
        // Acts as a toggle: a ground already at p is removed (the first match only), otherwise one
        // is added there.
        for (auto it = schematic.grounds.begin(); it != schematic.grounds.end(); ++it) {
            if (*it == p) {
                schematic.grounds.erase(it);
                return;
            }
        }
        schematic.grounds.push_back(p);
    } else {
        fail("Unknown circuit editing action");
    }
}

Json state_json(const Schematic& schematic) {
    Json::Array components;
    for (const SchematicPart& each : schematic.parts) {
        // Writes back the keys that part() is given on the next request. Position comes from
        // terminal a, and rotation is 1 when both terminals share an x (a vertical part), else 0.
        components.push_back(Json::Object{{"id", each.id},
                                          {"type", each.type},
                                          {"value", each.value},
                                          {"x", each.a.x},
                                          {"y", each.a.y},
                                          {"rotation", each.a.x == each.b.x ? 1 : 0}});
    }
    Json::Array wires;
    for (const Wire& wire : schematic.wires) wires.push_back(Json::Object{{"a", position(wire.a)}, {"b", position(wire.b)}});
    Json::Array grounds;
    for (const Point ground : schematic.grounds) grounds.push_back(position(ground));
    // These are the same three keys read_state accepts, so the answered state can be sent straight
    // back.
    return Json::Object{{"components", std::move(components)}, {"wires", std::move(wires)}, {"grounds", std::move(grounds)}};
}

}  // namespace

Json circuit_editor(const ProblemSpec& spec) {
    Schematic schematic = read_state(spec.input);
    // The edited state is validated again before anything is answered, so the next request's
    // read_state accepts it.
    if (!spec.payload.empty()) {
        apply(schematic, Json::parse(spec.payload));
        validate(schematic);
    }
    // The nets are derived from the final schematic. They supply the netlist, the node list and
    // the warnings, and the drawing is built from both the schematic and its nets.
    Topology nets = topology(schematic);
    Json drawing = draw(schematic, nets);
    return Json::Object{{"status", "success"},
                        {"state", state_json(schematic)},
                        {"drawing", std::move(drawing)},
                        {"input", std::move(nets.netlist)},
                        {"nodes", std::move(nets.nodes)},
                        {"warnings", std::move(nets.warnings)},
                        {"grid", Json::Object{{"width", 24}, {"height", 18}, {"spacing", 32}, {"margin", 24}}}};
}

}  // namespace vantrel::workbench
