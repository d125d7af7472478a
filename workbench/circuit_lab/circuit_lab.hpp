// The circuit laboratory as the rest of the workbench calls it: the "network" operation, which
// analyses a netlist in DC, AC or transient mode with an independent replay check, and the
// listing of a network's modified nodal equations.
#pragma once

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/network.hpp"

namespace vantrel::workbench {

// The "network" operation: the netlist in `spec.input`, the analysis options as JSON text in
// `spec.payload` (empty for all defaults). Returns a bundle with domain "circuit", topic
// "network_analysis", node voltages and branch currents, one step per element law, the solver
// steps, a "network" chart and the replay's verification record (verification_failed, with the
// measured residuals, when a residual exceeds 1e-7; the bundle status is left to the caller).
// Throws the messages of the JSON reader, the network reader, the initial conditions,
// "Integer must be between 1 and 2000", "Unknown observation node: <label>", "Transient work
// budget exceeded. Reduce steps or circuit size.", and the transient and solver failures.
SolutionBundle circuit_analysis(const ProblemSpec& spec);
SolutionBundle network_study(const ProblemSpec& spec);  // "network_study": netlist in input, study document in payload

// Appends one "MNA_EQUATION" step per unknown (node rows, then branch rows) spelling out the
// network's DC or AC equations, each coefficient and forcing as the values typed make it, with
// the digits that leaves (a coefficient whose terms cancel exactly is left out); nothing else of
// the bundle changes but for the fewer-digits warning where a coefficient shows fewer than 12.
// Requires a network whose analysis is "dc" or "ac".
void append_equations(SolutionBundle& bundle, const Network& network);

// The "circuit_editor" operation: the schematic state in `spec.input` (empty for the divider) and one edit action in `spec.payload` (empty for none); answers {"drawing", "grid", "input", "nodes", "state", "status", "warnings"}.
Json circuit_editor(const ProblemSpec& spec);

}  // namespace vantrel::workbench
