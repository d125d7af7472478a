// Helpers that the network analysis and the network studies share to name unknowns, check
// user-given node labels, list node voltages, record a study's verification and show only the
// digits of an answer that the conditioning of its solves leaves reliable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// Accepts "0" and every node of the network; throws "Unknown node: <node>. Use the labels shown
// on the schematic." otherwise.
void require_node(const Network& network, std::string_view node);

// "V(<node>)" for a node unknown, "I(<name>)" of the first part owning branch unknown k.
// Throws "Unlabeled modified-nodal unknown" when no part owns it.
std::string unknown_name(const Network& network, std::uint64_t k);

// Sets the study's verification: verified_numerical when residual <= tolerance, else
// verification_failed with the bundle status "verification_failed" and a warning; the evidence
// ends with the measured residual. Throws "Nonfinite circuit-study verification residual".
void study_verification(SolutionBundle& bundle, double residual, const std::string& method,
                        const std::string& evidence, double tolerance);

// Appends "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher
// precision when necessary." when `conditioning` is ill.
void warn_if_ill_conditioned(SolutionBundle& bundle, const FactorizedSystem::Conditioning& conditioning);

// z as an answer shows it when only `digits` (1–12) significant digits are reliable: both parts
// rounded at the digits-th significant digit of the larger one, so that a 12-digit text of it
// shows no more; z itself for 12 digits, a zero or a part beyond the finite range.
std::complex<double> reliable(std::complex<double> z, int digits);
double reliable(double value, int digits);

// {"node", "voltage": complex_json} per node in `nodes` order.
std::vector<Json> node_rows(const Network& network, const ComplexVector& x);

}  // namespace vantrel::workbench
