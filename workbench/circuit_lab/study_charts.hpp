// The network studies' charts written straight into a bundle's visual: complex values, node
// rows and the frame of a "network" chart, with members in ascending byte order of their names,
// as the laboratory's other documents write them.
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// node_rows(network, x) in place: [{"node", "voltage"}, ...].
void write_node_rows(JsonWriter& out, const Network& network, const ComplexVector& x);

// Writes members of the open object.
using Members = std::function<void(JsonWriter&)>;

// {"analysis", "branches", <middle>, "kind": "network", "nodes", "points": [], <last>}: a
// study's own members go where their names sort, `middle` between "branches" and "kind",
// `last` after "points".
void write_network_chart(JsonWriter& out, const Network& network, const ComplexVector& x,
                         const std::vector<Json>& branches, const Members& middle, const Members& last);

}  // namespace vantrel::workbench
