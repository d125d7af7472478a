/*
 * Writes a network chart's node rows and its frame into a JsonWriter; write_network_chart fixes
 * the member order and calls the caller's two member writers at set points so that every name
 * stays in ascending order.
 */
#include "workbench/circuit_lab/study_charts.hpp"

#include <cmath>
#include <numbers>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

void write_node_rows(JsonWriter& out, const Network& network, const ComplexVector& x) {
    out.begin_array();
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        out.begin_object().member("node", network.nodes[i]).key("voltage");
        // x is indexed by node position, so its node voltages must come first, one per entry of
        // network.nodes.
        write_complex(out, x[i]);
        out.end_object();
    }
    out.end_array();
}

void write_network_chart(JsonWriter& out, const Network& network, const ComplexVector& x,
                         const std::vector<Json>& branches, const Members& middle, const Members& last) {
    out.begin_object().member("analysis", network.analysis).key("branches").begin_array();
    for (const Json& row : branches) row.write(out);
    out.end_array();
    middle(out);
    out.member("kind", "network").key("nodes");
    write_node_rows(out, network, x);
    // "points" is always written as an empty array.
    out.key("points").begin_array().end_array();
    last(out);
    out.end_object();
}

}  // namespace vantrel::workbench
