/*
 * Routes a circuit request by its lower-cased topic to the transient, formula, mesh or nodal
 * solvers. Other topics fall back to a guess from the raw input, and the chosen solver's bundle is
 * returned with a warning added when the topic was unknown.
 */
#include "engine/circuit/circuit.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/circuit/formulas.hpp"
#include "engine/circuit/mesh.hpp"
#include "engine/circuit/nodal.hpp"
#include "engine/circuit/transient.hpp"
#include "engine/core/text.hpp"

namespace vantrel {

SolutionBundle solve_circuit(const ProblemSpec& spec) {
    const std::string t = lower(spec.topic);
    if (is_one_of(t, {"first_order_transient", "transient", "rc_transient", "rl_transient"})) {
        return solve_transient(spec);
    }
    if (is_one_of(t, {"source_transformation", "source_transform"})) return solve_source_transformation(spec);
    if (t == "superposition") return solve_superposition(spec);
    if (is_one_of(t, {"network_theorems", "thevenin", "norton", "thevenin_norton", "maximum_power"})) {
        return solve_network_theorems(spec);
    }
    if (is_one_of(t, {"mesh_analysis", "mesh"})) return solve_mesh(spec);
    if (is_one_of(t, {"dc_nodal_analysis", "dc_nodal", "nodal"})) return solve_nodal_netlist(spec);
    // Any other topic: a netlist is recognised by an upper-case element letter and a blank.
    const bool netlist = spec.input.find("R ") != std::string::npos || spec.input.find("V ") != std::string::npos;
    SolutionBundle bundle = netlist ? solve_nodal_netlist(spec) : solve_voltage_divider(spec);
    // The empty topic and "voltage_divider" also pass through the netlist test but get no warning.
    if (!is_one_of(t, {"", "voltage_divider"})) {
        warn_unknown_topic(bundle, spec.topic, netlist ? "dc_nodal_analysis" : "voltage_divider");
    }
    return bundle;
}

}  // namespace vantrel
