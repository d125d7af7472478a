#include "workbench/circuit_lab/reporting.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/core/precision.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// Whether the interval of `value` ± `error` holds a point where rounding to 12 significant
// digits goes the other way, so that the 12-digit text of the double shown for it could differ
// from the exact value's: measured in Wide against the nearest half unit of the 12th digit,
// with the rounding of the double that is printed added to the error.
bool straddles_rounding(Wide value, Wide error) {
    const Wide size = wide_abs(value);
    const auto approximate = static_cast<double>(size);
    if (!(approximate > 0.0) || !std::isfinite(approximate)) return false;
    const int exponent = static_cast<int>(std::floor(std::log10(approximate))) - (shown_digits - 1);
    Wide unit = 1;
    for (int k = 0; k < std::abs(exponent); ++k) unit *= 10;
    const Wide scaled = exponent < 0 ? size * unit : size / unit;
    const Wide fraction = scaled - static_cast<Wide>(static_cast<long long>(scaled));
    const Wide reach = (error + 2 * static_cast<Wide>(double_unit_roundoff) * size) / (exponent < 0 ? 1 / unit : unit);
    return wide_abs(fraction - Wide(0.5)) <= reach;
}

}  // namespace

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

double shown(const Bounded& q, double computed, DigitCount& count) {
    if (!std::isfinite(static_cast<double>(q.error))) {  // no bound: an infinite or NaN one
        count.note(1);
        return round_to_digits(computed, 1);
    }
    // A zero keeps the sign the solver gave it, which the phase of a real quantity follows.
    if (wide_abs(q.value) <= q.error) return std::copysign(0.0, computed);
    int digits = std::max(1, reliable_digits(q));
    const auto nearest = static_cast<double>(q.value);
    // Twelve digits are shown correctly rounded, or not at all.
    if (digits == shown_digits && straddles_rounding(q.value, q.error)) --digits;
    count.note(digits);
    if (digits < shown_digits) return round_to_digits(nearest, digits);
    if (computed == nearest || format(computed, shown_digits) == format(nearest, shown_digits)) return computed;
    return nearest;
}

std::complex<double> shown(const BoundedComplex& q, std::complex<double> computed, DigitCount& count) {
    return {shown(q.re, computed.real(), count), shown(q.im, computed.imag(), count)};
}

void warn_fewer_digits(SolutionBundle& bundle, const DigitCount& count, const FactorizedSystem::Conditioning& conditioning) {
    if (count.fewest() >= shown_digits) return;
    if (!conditioning.ill) {
        bundle.warnings.push_back(fewer_digits_warning(
            "Some values lie many orders of magnitude below the rest of the network, where its rounding reaches them",
            count.fewest()));
        return;
    }
    char estimate[32];
    const auto written =
        std::to_chars(estimate, estimate + sizeof estimate, conditioning.estimate, std::chars_format::general, 3);
    bundle.warnings.push_back(fewer_digits_warning(
        "The network's equations are ill-conditioned (condition number estimate " + std::string(estimate, written.ptr) +
            ")",
        count.fewest()));
}

ShownSolution shown_solution(const Network& network, const std::vector<Terminals>& ends, const BoundedSolution& exact,
                             const ComplexVector& x, DigitCount& count, const std::vector<double>& state,
                             const std::vector<DoubleDouble>& typed_state) {
    const std::vector<BoundedComplex> bounded_x = bounded(exact);
    ShownSolution solution;
    solution.nodes.reserve(network.nodes.size());
    for (std::size_t i = 0; i < network.nodes.size(); ++i) solution.nodes.push_back(shown(bounded_x[i], x[i], count));
    const LawContext context = law_context(network);
    const auto bound_at = [&exact](int unknown) {
        return unknown < 0 ? 0.0 : exact.bound[static_cast<std::size_t>(unknown)];
    };
    solution.branches.reserve(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const double previous = state.empty() ? 0.0 : state[p];
        // A transient capacitor's state is its voltage of the step before, within about the
        // bounds of its terminals.
        const DoubleDouble typed_previous = typed_state.empty() ? DoubleDouble{} : typed_state[p];
        const double state_bound = part.type == 'C' ? bound_at(t.a) + bound_at(t.b) : 0.0;
        const BoundedComplex current = bounded_current(network, part, t, bounded_x, typed_previous, state_bound);
        const BoundedComplex across = at(bounded_x, t.a) - at(bounded_x, t.b);
        const std::complex<double> computed_current = element_current(context, part, t, x, previous);
        const std::complex<double> computed_across = value_at(x, t.a) - value_at(x, t.b);
        solution.branches.push_back({shown(across, computed_across, count), shown(current, computed_current, count),
                                     shown(across * conjugate(current), computed_across * std::conj(computed_current),
                                           count)});
    }
    return solution;
}

namespace {

// What an answer shows of a double value within `error` (a bound on the modulus of its distance
// from the exact value), part by part: 0 where the error reaches the part, the part itself where
// the error leaves its 12 digits; false where it leaves fewer.
bool shown_within(std::complex<double> value, double error, std::complex<double>& shown_value) {
    double parts[2] = {value.real(), value.imag()};
    for (double& part : parts) {
        if (std::fabs(part) <= error) {
            part = std::copysign(0.0, part);
        } else if (!(error <= 1e-12 * std::fabs(part)) ||
                   straddles_rounding(static_cast<Wide>(part), static_cast<Wide>(error))) {
            return false;
        }
    }
    shown_value = {parts[0], parts[1]};
    return true;
}

// A few roundings of a value formed by an element law from doubles, and the rounding below the
// normal range.
double evaluation_rounding(std::complex<double> value) {
    return 8.0 * double_unit_roundoff * modulus(value) + std::numeric_limits<double>::denorm_min();
}

}  // namespace

std::optional<ShownSolution> shown_within_rounding(const Network& network, const std::vector<Terminals>& ends,
                                                   const ComplexVector& x, const std::vector<double>& rounding,
                                                   DigitCount& count) {
    if (!rounding_at_scale(x, rounding)) return std::nullopt;
    ShownSolution solution;
    solution.nodes.resize(network.nodes.size());
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        if (!shown_within(x[i], rounding[i], solution.nodes[i])) return std::nullopt;
    }
    const LawContext context = law_context(network);
    const auto bound_at = [&rounding](int unknown) {
        return unknown < 0 ? 0.0 : rounding[static_cast<std::size_t>(unknown)];
    };
    solution.branches.resize(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const std::complex<double> current = element_current(context, part, t, x, 0.0);
        const std::complex<double> across = value_at(x, t.a) - value_at(x, t.b);
        const std::complex<double> power = across * std::conj(current);
        const double across_error = bound_at(t.a) + bound_at(t.b) + evaluation_rounding(across);
        const double current_error = current_allowance(network, part, t, rounding) + evaluation_rounding(current);
        const double power_error = modulus(across) * current_error + modulus(current) * across_error +
                                   across_error * current_error + evaluation_rounding(power);
        ShownBranch& shown_branch = solution.branches[p];
        if (!shown_within(across, across_error, shown_branch.across) ||
            !shown_within(current, current_error, shown_branch.current) ||
            !shown_within(power, power_error, shown_branch.power)) {
            return std::nullopt;
        }
    }
    // Every value shown has its 12 digits.
    count.note(shown_digits);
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
