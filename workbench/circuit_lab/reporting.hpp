// Helpers that the network analysis and the network studies share to name unknowns, check
// user-given node labels, list node voltages, record a study's verification and show a
// solution's values (showing.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/quantities.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/showing.hpp"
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

// What an answer and a chart show of one part: the voltage across it, its current and the
// complex power it absorbs, S = (V(a) - V(b))·conj(I).
struct ShownBranch {
    std::complex<double> across;
    std::complex<double> current;
    std::complex<double> power;
};

// A solution as an answer shows it: its node voltages and, per part, its branch.
struct ShownSolution {
    ComplexVector nodes;
    std::vector<ShownBranch> branches;
};

// Which values of a solution an answer shows: its node voltages alone, or with every branch's.
enum class ShownValues { nodes, all };

// A DC or AC solution as an answer shows it at the showing's level, node voltages against the
// largest node voltage, currents against the largest current and powers against their product:
// its values formed in doubles from the double solution within the bounds that its rounding
// carries through each law, where that rounding is at the solution's scale (rounding_at_scale);
// or from the refined solution, each within the bound its unknowns' bounds and their rounding
// to doubles carry through its law, and in Wide (bounded_current) where that leaves a value
// fewer than 12 digits (a part far below the rest of its complex number, a half unit within
// reach). Each value is written as the double solution x gives it where its 12-digit text is
// the same.
ShownSolution show_solution(Showing& show, Solution& solution, ShownValues values = ShownValues::all);

// A transient step as an answer shows it, every value formed in Wide from the run of the values
// as typed (`exact`, refined level) and written as the double run's step x gives it where its
// 12-digit text is the same; `state` is the transient state x was computed with and
// `typed_state` the one `exact` was; `scale` the run's (Transient::scale), below which the
// step's own does not fall.
ShownSolution show_solution(Showing& show, const Network& network, const std::vector<Terminals>& ends,
                            const BoundedSolution& exact, const ComplexVector& x, const std::vector<double>& state,
                            const std::vector<DoubleDouble>& typed_state, double scale);

// Whether the rounding bounds of a double solution x (per unknown) are at the rounding of its
// scale: none above 1e-12 of its largest unknown. Where they are not, a value they put below
// its bound may well be a value the refined solution shows.
bool rounding_at_scale(const ComplexVector& x, const std::vector<double>& rounding);

// The chart's branch rows of the shown branches, one per part in statement order:
// {"component", "current", "negative", "positive", "power", "type", "voltage"}.
std::vector<Json> branch_rows(const Network& network, const std::vector<ShownBranch>& branches);

// {"node", "voltage": complex_json} per node in `nodes` order.
std::vector<Json> node_rows(const Network& network, const ComplexVector& x);

}  // namespace vantrel::workbench
