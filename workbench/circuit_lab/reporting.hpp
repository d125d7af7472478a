// Helpers that the network analysis and the network studies share to name unknowns, check
// user-given node labels, list node voltages, record a study's verification and show only the
// digits of a number that its bound guarantees, with the warning when fewer than 12 remain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/quantities.hpp"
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

// The fewest significant digits among the numbers an answer shows, for its warning.
class DigitCount {
public:
    void note(int digits) { fewest_ = digits < fewest_ ? digits : fewest_; }
    int fewest() const { return fewest_; }

private:
    int fewest_ = 12;
};

// What an answer shows of a number with a bound: 0 where the bound reaches the value; else the
// value with the digits the bound guarantees (12 at most, 1 at least), correctly rounded, and
// counted. `computed`, the double the solver computed, where its 12 digits are already those,
// so that an answer that was right keeps every byte. An infinite or NaN bound shows the
// computed value with one digit. For a complex number each part on its own.
double shown(const Bounded& q, double computed, DigitCount& count);
std::complex<double> shown(const BoundedComplex& q, std::complex<double> computed, DigitCount& count);

// Appends, when `count` holds fewer than 12 digits, the warning that says so and why: "The
// network's equations are ill-conditioned (condition number estimate <estimate>)" (3 digits)
// when `conditioning` is ill, else "Some values lie many orders of magnitude below the rest of
// the network, where its rounding reaches them"; then "; only the <n> significant digits that
// rounding leaves reliable are shown."
void warn_fewer_digits(SolutionBundle& bundle, const DigitCount& count, const FactorizedSystem::Conditioning& conditioning);

// What an answer and a chart show of one part: the voltage across it, its current and the
// complex power it absorbs, S = (V(a) - V(b))·conj(I).
struct ShownBranch {
    std::complex<double> across;
    std::complex<double> current;
    std::complex<double> power;
};

// A solution as an answer shows it: its node voltages and, per part, its branch, each from the
// refined solution `exact` within its bound and kept as the double solution x computed it
// where that is the same to 12 digits. `state` is the transient state x was computed with and
// `typed_state` the one `exact` was (empty for DC and AC).
struct ShownSolution {
    ComplexVector nodes;
    std::vector<ShownBranch> branches;
};

ShownSolution shown_solution(const Network& network, const std::vector<Terminals>& ends, const BoundedSolution& exact,
                             const ComplexVector& x, DigitCount& count, const std::vector<double>& state = {},
                             const std::vector<DoubleDouble>& typed_state = {});

// Which values of a solution an answer shows: its node voltages alone, or with every branch's.
enum class ShownValues { nodes, all };

// Whether the rounding bounds of a double solution x (per unknown) are at the rounding of its
// scale: none above 1e-12 of its largest unknown. Where they are not, a value they put below
// its bound may well be a value the refined solution shows.
bool rounding_at_scale(const ComplexVector& x, const std::vector<double>& rounding);

// The same from the double solution x of a DC or AC network alone, each value within the bound
// that `rounding` (per unknown, FactorizedSystem::rounding_bounds) carries through its law, in
// double arithmetic: where the rounding is at the solution's scale (rounding_at_scale) and every
// value shows 12 digits or 0, as `shown_solution` would show them; nothing (and `count`
// untouched) otherwise, for the caller to refine the solution instead.
std::optional<ShownSolution> shown_within_rounding(const Network& network, const std::vector<Terminals>& ends,
                                                   const ComplexVector& x, const std::vector<double>& rounding,
                                                   DigitCount& count, ShownValues values = ShownValues::all);

// A DC or AC solution refined (`exact`) as an answer shows it: its values formed in doubles from
// the refined solution, each within the bound its unknowns' bounds and their rounding to doubles
// carry through its law, and kept as the double solution x gives them where their 12-digit texts
// are the same; a value that this leaves fewer than 12 digits (a part far below the rest of its
// complex number, a half unit within reach) formed in Wide from `exact` as shown_solution does.
ShownSolution shown_refined(const Network& network, const std::vector<Terminals>& ends, const BoundedSolution& exact,
                            const ComplexVector& x, DigitCount& count, ShownValues values = ShownValues::all);

// The chart's branch rows of the shown branches, one per part in statement order:
// {"component", "current", "negative", "positive", "power", "type", "voltage"}.
std::vector<Json> branch_rows(const Network& network, const std::vector<ShownBranch>& branches);

// {"node", "voltage": complex_json} per node in `nodes` order.
std::vector<Json> node_rows(const Network& network, const ComplexVector& x);

}  // namespace vantrel::workbench
