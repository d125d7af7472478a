#include "workbench/circuit_lab/reporting.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <utility>

#include "engine/core/precision.hpp"
#include "workbench/circuit_lab/element_laws.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
void require_node(const Network& network, std::string_view node) {
    if (node == "0" || network.node_index.contains(node)) return;
    fail("Unknown node: " + std::string(node) + ". Use the labels shown on the schematic.");
}

std::string unknown_name(const Network& network, std::uint64_t k) {
    if (k < network.nodes.size()) return "V(" + network.nodes[k] + ")";
    for (const Part& part : network.parts) {
        if (part.branch >= 0 && static_cast<std::uint64_t>(part.branch) == k) return "I(" + part.name + ")";
    }
    fail("Unlabeled modified-nodal unknown");
}

void study_verification(SolutionBundle& bundle, double residual, const std::string& method,
                        const std::string& evidence, double tolerance) {
    if (!std::isfinite(residual)) fail("Nonfinite circuit-study verification residual");
    const bool passed = residual <= tolerance;
    bundle.verification.status = passed ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = method;
    bundle.verification.evidence = evidence + "; maximum normalized residual=" + format(residual, 12);
    if (!passed) {
        bundle.status = "verification_failed";
        bundle.warnings.push_back("This circuit study did not meet its verification tolerance. Review scaling and conditioning.");
    }
}

void warn_if_ill_conditioned(SolutionBundle& bundle, const FactorizedSystem::Conditioning& conditioning) {
    if (!conditioning.ill) return;
    bundle.warnings.push_back(
        "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher precision when "
        "necessary.");
}

namespace {

// The scales the values of a solution are zero on: its largest unknown (solution_scale) for its
// voltages; for its currents that, its largest element current, or the largest current that an
// element's law forms from terms of the network's largest voltage and branch current (so that
// currents that are all zero, as in a network at rest between equal voltages, still have the
// scale their terms give them); and their product for powers.
struct ValueScales {
    double volts = 0.0;
    double amperes = 0.0;
    double watts() const { return volts * amperes; }
};

// From the network's scales (network_scales) of the solution.
ValueScales value_scales(const Network& network, const std::vector<Terminals>& ends, const Scales& network_wide,
                         const ComplexVector& currents, double floor = 0.0) {
    ValueScales scales;
    scales.volts = std::max({network_wide.volts, network_wide.amperes, floor});
    scales.amperes = scales.volts;
    if (currents.empty()) return scales;
    const LawContext context = law_context(network);
    for (std::size_t p = 0; p < currents.size(); ++p) {
        scales.amperes =
            std::max({scales.amperes, modulus(currents[p]),
                      current_reach(context, network.nodes.size(), network.parts[p], ends[p], network_wide, 0.0)});
    }
    return scales;
}

// A few roundings of a value formed by an element law from doubles, and the rounding below the
// normal range.
double evaluation_rounding(std::complex<double> value) {
    return 8.0 * double_unit_roundoff * modulus(value) + std::numeric_limits<double>::denorm_min();
}

// The solution x as shown from its values formed in doubles within the bounds of its unknowns;
// a value those leave fewer than 12 digits is formed instead in Wide from `exact`, the refined
// solution x approximates (at the refined level, where there always is one). Node voltages
// alone where `values` says so.
ShownSolution shown_within_bounds(Showing& show, const Network& network, const std::vector<Terminals>& ends,
                                  const ComplexVector& x, const std::vector<double>& bound,
                                  const ComplexVector& computed, const BoundedSolution* exact, ShownValues values) {
    // A part within the bounds is shown as 0 where they are the rounding of the double solution;
    // from a refined one, only where it lies within the refined bounds without the unknowns'
    // rounding to doubles (which is far coarser for a part far below the rest of its number),
    // and the rest is left to the Wide.
    const std::vector<double>& settling = exact != nullptr ? exact->bound : bound;
    // The refined unknowns in Wide, each formed the first time a value the doubles leave
    // undecided reads it (a few, where any).
    std::vector<BoundedComplex> wide_x;
    std::vector<bool> formed;
    const auto wide_solution = [&](std::initializer_list<int> unknowns) -> const std::vector<BoundedComplex>& {
        if (wide_x.empty()) {
            wide_x.resize(exact->x.size());
            formed.assign(exact->x.size(), false);
        }
        for (const int unknown : unknowns) {
            if (unknown < 0 || formed[static_cast<std::size_t>(unknown)]) continue;
            wide_x[static_cast<std::size_t>(unknown)] = at(*exact, unknown);
            formed[static_cast<std::size_t>(unknown)] = true;
        }
        return wide_x;
    };
    const LawContext context = law_context(network);
    const std::size_t n = network.nodes.size();
    // The voltages' scale does not depend on the currents, which are formed once the voltages
    // are shown.
    const Scales network_wide = network_scales(network, x);
    const double volts = value_scales(network, ends, network_wide, {}).volts;
    ShownSolution solution;
    solution.nodes.resize(n);
    // An attempt given up is shown again from the refined solution: its values are not read.
    for (std::size_t i = 0; i < n; ++i) {
        solution.nodes[i] = show.from_doubles(x[i], bound[i], settling[i], computed[i], volts,
                                              [&] { return wide_solution({static_cast<int>(i)})[i]; });
        if (show.given_up()) return {};
    }
    if (values == ShownValues::nodes) return solution;
    ComplexVector currents;
    currents.reserve(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        currents.push_back(element_current(context, network.parts[p], ends[p], x, 0.0));
    }
    const ValueScales scales = value_scales(network, ends, network_wide, currents);
    solution.branches.resize(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const std::complex<double> current = currents[p];
        const std::complex<double> across = value_at(x, t.a) - value_at(x, t.b);
        const std::complex<double> power = across * std::conj(current);
        const std::complex<double> computed_current = element_current(context, part, t, computed, 0.0);
        const std::complex<double> computed_across = value_at(computed, t.a) - value_at(computed, t.b);
        // Each formed in doubles, the power from the across voltage and current so formed.
        const double across_evaluation = evaluation_rounding(across);
        const double current_evaluation = evaluation_rounding(current);
        const double power_evaluation =
            modulus(across) * current_evaluation + modulus(current) * across_evaluation + evaluation_rounding(power);
        // The errors of the across voltage, the current and the power from unknowns within `b`.
        const auto errors = [&](const std::vector<double>& b) {
            const auto at_b = [&b](int unknown) { return unknown < 0 ? 0.0 : b[static_cast<std::size_t>(unknown)]; };
            const double across_error = at_b(t.a) + at_b(t.b);
            const double current_error = current_allowance(context, part, t, b);
            const double power_error = modulus(across) * current_error + modulus(current) * across_error +
                                       (across_error + across_evaluation) * (current_error + current_evaluation);
            return std::array<double, 3>{across_error, current_error, power_error};
        };
        const std::array<double, 3> error = errors(bound);
        const std::array<double, 3> settled = exact != nullptr ? errors(settling) : error;
        const auto wide_across = [&] {
            const std::vector<BoundedComplex>& wide = wide_solution({t.a, t.b});
            return at(wide, t.a) - at(wide, t.b);
        };
        // Every unknown the part's law may read.
        const auto wide_current = [&] {
            return bounded_current(network, part, t,
                                   wide_solution({t.a, t.b, t.control_positive, t.control_negative, t.control_branch,
                                                  part.branch}));
        };
        ShownBranch& shown_branch = solution.branches[p];
        shown_branch.across = show.from_doubles(across, error[0] + across_evaluation, settled[0] + across_evaluation,
                                                computed_across, scales.volts, wide_across);
        shown_branch.current = show.from_doubles(current, error[1] + current_evaluation,
                                                 settled[1] + current_evaluation, computed_current, scales.amperes,
                                                 wide_current);
        shown_branch.power = show.from_doubles(power, error[2] + power_evaluation, settled[2] + power_evaluation,
                                               computed_across * std::conj(computed_current), scales.watts(),
                                               [&] { return wide_across() * conjugate(wide_current()); });
        if (show.given_up()) return {};
    }
    return solution;
}

}  // namespace

ShownSolution show_solution(Showing& show, Solution& solution, ShownValues values) {
    const Network& network = solution.network();
    const ComplexVector& x = solution.x();
    if (show.level() == Level::rounding) {
        if (!rounding_at_scale(x, solution.rounding()) && show.give_up()) return {};
        return shown_within_bounds(show, network, solution.ends(), x, solution.rounding(), x, nullptr, values);
    }
    // The refined solution in doubles, each unknown within its bound and its rounding to a
    // double, which a difference of two close unknowns magnifies.
    const BoundedSolution& exact = solution.at(Level::refined);
    ComplexVector nearest(x.size());
    std::vector<double> bound(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        nearest[i] = narrow(exact.x[i]);
        bound[i] = exact.bound[i] + double_unit_roundoff * modulus(nearest[i]);
    }
    return shown_within_bounds(show, network, solution.ends(), nearest, bound, x, &exact, values);
}

ShownSolution show_solution(Showing& show, const Network& network, const std::vector<Terminals>& ends,
                            const BoundedSolution& exact, const ComplexVector& x, const std::vector<double>& state,
                            const std::vector<DoubleDouble>& typed_state, double scale) {
    const std::vector<BoundedComplex> bounded_x = bounded(exact);
    const LawContext context = law_context(network);
    const auto bound_at = [&exact](int unknown) {
        return unknown < 0 ? 0.0 : exact.bound[static_cast<std::size_t>(unknown)];
    };
    // The values from the run of the values as typed, and the scales they are zero on, of the
    // double step (scales need no more than a few digits).
    std::vector<BoundedComplex> currents;
    currents.reserve(network.parts.size());
    ComplexVector computed_currents;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        computed_currents.push_back(element_current(context, network.parts[p], ends[p], x, state.empty() ? 0.0 : state[p]));
    }
    const ValueScales scales = value_scales(network, ends, network_scales(network, x), computed_currents, scale);
    const auto volts = static_cast<Wide>(scales.volts), amperes = static_cast<Wide>(scales.amperes);
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        // A transient capacitor's state is its voltage of the step before, within about the
        // bounds of its terminals.
        const DoubleDouble typed_previous = typed_state.empty() ? DoubleDouble{} : typed_state[p];
        const double state_bound = part.type == 'C' ? bound_at(t.a) + bound_at(t.b) : 0.0;
        currents.push_back(bounded_current(network, part, t, bounded_x, typed_previous, state_bound));
    }
    ShownSolution solution;
    solution.nodes.reserve(network.nodes.size());
    for (std::size_t i = 0; i < network.nodes.size(); ++i) solution.nodes.push_back(show(bounded_x[i], x[i], volts));
    solution.branches.reserve(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const double previous = state.empty() ? 0.0 : state[p];
        const BoundedComplex across = at(bounded_x, t.a) - at(bounded_x, t.b);
        const std::complex<double> computed_current = element_current(context, part, t, x, previous);
        const std::complex<double> computed_across = value_at(x, t.a) - value_at(x, t.b);
        ShownBranch branch;
        branch.across = show(across, computed_across, volts);
        branch.current = show(currents[p], computed_current, amperes);
        branch.power = show(across * conjugate(currents[p]), computed_across * std::conj(computed_current),
                            volts * amperes);
        solution.branches.push_back(branch);
    }
    return solution;
}

bool rounding_at_scale(const ComplexVector& x, const std::vector<double>& rounding) {
    double largest = 0.0, widest = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        largest = std::max(largest, modulus(x[i]));
        widest = std::max(widest, rounding[i]);
    }
    return widest <= 1e-12 * largest;
}

std::vector<Json> branch_rows(const Network& network, const std::vector<ShownBranch>& branches) {
    std::vector<Json> rows;
    rows.reserve(branches.size());
    for (std::size_t p = 0; p < branches.size(); ++p) {
        const Part& part = network.parts[p];
        Json::Object row;
        row.emplace("component", Json(part.name));
        row.emplace("current", complex_json(branches[p].current));
        row.emplace("negative", Json(part.b));
        row.emplace("positive", Json(part.a));
        row.emplace("power", complex_json(branches[p].power));
        row.emplace("type", Json(std::string(1, part.type)));
        row.emplace("voltage", complex_json(branches[p].across));
        rows.emplace_back(std::move(row));
    }
    return rows;
}

std::vector<Json> node_rows(const Network& network, const ComplexVector& x) {
    std::vector<Json> rows;
    rows.reserve(network.nodes.size());
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        Json::Object row;
        row.emplace("node", Json(network.nodes[i]));
        row.emplace("voltage", complex_json(x[i]));
        rows.emplace_back(std::move(row));
    }
    return rows;
}

}  // namespace vantrel::workbench
