#include "workbench/circuit_lab/reporting.hpp"

#include <algorithm>
#include <array>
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

// 10^k in Wide: exact up to 10^48, within a unit of the Wide's last place for each further 10^48.
Wide wide_power_of_ten(int k) {
    static const auto powers = [] {
        std::array<Wide, 49> table{};
        table[0] = 1;
        for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10;
        return table;
    }();
    Wide result = 1;
    for (; k > 48; k -= 48) result *= powers[48];
    return result * powers[static_cast<std::size_t>(k)];
}

// The exponent of the 12th significant digit of a nonzero finite size, and |value| in units of
// it (from 1e11 to just under 1e12), in Wide.
struct TwelfthDigit {
    int exponent = 0;
    Wide scaled = 0;
};

TwelfthDigit twelfth_digit(Wide size, double approximate) {
    TwelfthDigit digit;
    digit.exponent = static_cast<int>(std::floor(std::log10(approximate))) - (shown_digits - 1);
    const Wide power = wide_power_of_ten(std::abs(digit.exponent));
    digit.scaled = digit.exponent < 0 ? size * power : size / power;
    return digit;
}

// Whether a point where rounding to 12 significant digits goes the other way (a half unit of the
// 12th digit) lies within `reach` of `value`: measured in doubles, and in Wide where the doubles'
// thousandths of a unit do not decide it.
bool straddles_rounding(Wide value, Wide reach) {
    const Wide size = wide_abs(value);
    const auto approximate = static_cast<double>(size);
    if (!(approximate > 0.0) || !std::isfinite(approximate)) return false;
    const double unit = std::pow(10.0, std::floor(std::log10(approximate)) - (shown_digits - 1));
    const double scaled = approximate / unit;
    const double distance = std::fabs(scaled - std::floor(scaled) - 0.5);
    const double units = static_cast<double>(reach) / unit;
    if (distance > units + 1e-3) return false;
    if (distance + 1e-3 < units) return true;
    const TwelfthDigit digit = twelfth_digit(size, approximate);
    const Wide fraction = digit.scaled - static_cast<Wide>(static_cast<long long>(digit.scaled));
    const Wide power = wide_power_of_ten(std::abs(digit.exponent));
    return wide_abs(fraction - Wide(0.5)) <= (digit.exponent < 0 ? reach * power : reach / power);
}

// The double whose 12-digit text is `value` correctly rounded to 12 digits, decided in Wide: for a
// value so near a half unit that its nearest double may fall on the other side.
double rounded_to_twelve(Wide value) {
    const Wide size = wide_abs(value);
    const TwelfthDigit digit = twelfth_digit(size, static_cast<double>(size));
    const auto mantissa = static_cast<long long>(digit.scaled + Wide(0.5));
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(digit.exponent);
    const double rounded = std::strtod(text.c_str(), nullptr);
    return value < 0 ? -rounded : rounded;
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
    auto nearest = static_cast<double>(q.value);
    // Twelve digits are shown correctly rounded, or not at all. A half unit of the 12th digit
    // within the bound leaves it undecided, unless the bound is below a millionth of a unit: the
    // value then is that half unit, and either neighbour is as near. A value within its double's
    // resolution of a half unit is rounded in Wide.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(nearest))) - (shown_digits - 1));
    const bool tie = digits == shown_digits && straddles_rounding(q.value, q.error);
    if (tie && static_cast<double>(q.error) > 1e-6 * unit) --digits;
    count.note(digits);
    if (digits < shown_digits) return round_to_digits(nearest, digits);
    const Wide resolution = 2 * static_cast<Wide>(double_unit_roundoff) * wide_abs(q.value);
    if (tie) {
        if (wide_abs(static_cast<Wide>(computed) - q.value) <= resolution + q.error) return computed;
    } else if (straddles_rounding(q.value, resolution + q.error)) {
        nearest = rounded_to_twelve(q.value);
    }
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

// What an answer shows of a double value within `error` of the exact value, and within
// `evaluation` more of the value its operations would give exactly, part by part: 0 where a part
// lies within `settled` (at most the two together), its 12 digits where they leave them
// correctly rounded (the evaluation's few units of the last place counted as the double's
// resolution, as in any printed double), as `computed` holds them where its 12-digit text is the
// same; false where they leave fewer or reach a part beyond `settled`.
bool shown_within(std::complex<double> value, double error, double evaluation, double settled,
                  std::complex<double> computed, std::complex<double>& shown_value) {
    double parts[2] = {value.real(), value.imag()};
    const double given[2] = {computed.real(), computed.imag()};
    const double total = error + evaluation;
    for (int k = 0; k < 2; ++k) {
        double& part = parts[k];
        if (std::fabs(part) <= settled) {
            part = std::copysign(0.0, given[k]);
        } else if (!(total <= 1e-12 * std::fabs(part)) ||
                   straddles_rounding(static_cast<Wide>(part), static_cast<Wide>(total))) {
            return false;
        } else if (given[k] == part || format(given[k], shown_digits) == format(part, shown_digits)) {
            part = given[k];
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

// The solution x as shown from its values formed in doubles within the bounds of its unknowns;
// a value those leave fewer than 12 digits is formed instead in Wide from `exact`, the refined
// solution x approximates, or, without one, the whole is refused. Node voltages alone where
// `values` says so.
std::optional<ShownSolution> shown_within_bounds(const Network& network, const std::vector<Terminals>& ends,
                                                 const ComplexVector& x, const std::vector<double>& bound,
                                                 const ComplexVector& computed, DigitCount& count,
                                                 const BoundedSolution* exact, ShownValues values) {
    // A part within the bounds is shown as 0 where they are the rounding of the double solution;
    // from a refined one, only where it lies within the refined bounds without the unknowns'
    // rounding to doubles (which is far coarser for a part far below the rest of its number),
    // and the rest is left to the Wide.
    const std::vector<double>& settling = exact != nullptr ? exact->bound : bound;
    std::vector<BoundedComplex> wide_x;
    // The Wide value of the exact solution's quantity, shown.
    const auto in_wide = [&](const auto& quantity, std::complex<double> computed_value, std::complex<double>& out) {
        if (exact == nullptr) return false;
        if (wide_x.empty()) wide_x = bounded(*exact);
        out = shown(quantity(wide_x), computed_value, count);
        return true;
    };
    ShownSolution solution;
    solution.nodes.resize(network.nodes.size());
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        if (shown_within(x[i], bound[i], 0.0, settling[i], computed[i], solution.nodes[i])) continue;
        if (!in_wide([i](const std::vector<BoundedComplex>& z) { return z[i]; }, computed[i], solution.nodes[i])) {
            return std::nullopt;
        }
    }
    // Every value shown in doubles has its 12 digits.
    count.note(shown_digits);
    if (values == ShownValues::nodes) return solution;
    const LawContext context = law_context(network);
    solution.branches.resize(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const std::complex<double> current = element_current(context, part, t, x, 0.0);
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
            const double current_error = current_allowance(network, part, t, b);
            const double power_error = modulus(across) * current_error + modulus(current) * across_error +
                                       (across_error + across_evaluation) * (current_error + current_evaluation);
            return std::array<double, 3>{across_error, current_error, power_error};
        };
        const std::array<double, 3> error = errors(bound);
        const std::array<double, 3> settled = exact != nullptr ? errors(settling) : error;
        const auto wide_across = [&](const std::vector<BoundedComplex>& z) { return at(z, t.a) - at(z, t.b); };
        const auto wide_current = [&](const std::vector<BoundedComplex>& z) {
            return bounded_current(network, part, t, z);
        };
        ShownBranch& shown_branch = solution.branches[p];
        if (!shown_within(across, error[0], across_evaluation, settled[0] + across_evaluation, computed_across,
                          shown_branch.across) &&
            !in_wide(wide_across, computed_across, shown_branch.across)) {
            return std::nullopt;
        }
        if (!shown_within(current, error[1], current_evaluation, settled[1] + current_evaluation, computed_current,
                          shown_branch.current) &&
            !in_wide(wide_current, computed_current, shown_branch.current)) {
            return std::nullopt;
        }
        const std::complex<double> computed_power = computed_across * std::conj(computed_current);
        if (!shown_within(power, error[2], power_evaluation, settled[2] + power_evaluation, computed_power,
                          shown_branch.power) &&
            !in_wide([&](const std::vector<BoundedComplex>& z) { return wide_across(z) * conjugate(wide_current(z)); },
                     computed_power, shown_branch.power)) {
            return std::nullopt;
        }
    }
    return solution;
}

}  // namespace

std::optional<ShownSolution> shown_within_rounding(const Network& network, const std::vector<Terminals>& ends,
                                                   const ComplexVector& x, const std::vector<double>& rounding,
                                                   DigitCount& count, ShownValues values) {
    if (!rounding_at_scale(x, rounding)) return std::nullopt;
    DigitCount trial;
    std::optional<ShownSolution> shown = shown_within_bounds(network, ends, x, rounding, x, trial, nullptr, values);
    if (shown) count.note(trial.fewest());
    return shown;
}

ShownSolution shown_refined(const Network& network, const std::vector<Terminals>& ends, const BoundedSolution& exact,
                            const ComplexVector& x, DigitCount& count, ShownValues values) {
    // The refined solution in doubles, each unknown within its bound and its rounding to a
    // double, which a difference of two close unknowns magnifies.
    ComplexVector nearest(x.size());
    std::vector<double> bound(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        nearest[i] = narrow(exact.x[i]);
        bound[i] = exact.bound[i] + double_unit_roundoff * modulus(nearest[i]);
    }
    return std::move(*shown_within_bounds(network, ends, nearest, bound, x, count, &exact, values));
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
