#include "workbench/circuit_lab/replay.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;

// Node voltages come out of the solver with rounding relative to the largest node voltage, and
// branch currents relative to the largest branch current, however small their own values. Each
// check is therefore also measured against this fraction of what its terms would be at those
// network-wide scales (the element's reach): an idle corner of a network, a current that is the
// difference of two equal node voltages, or a transient that has settled then carries rounding
// far below it, while a mismatch above a millionth of the reach still counts.
constexpr double kReachFloor = 1e-6;

// A residual within the allowance that the bounds of the solution give its equation is rounding:
// measured against the allowance this many times over, it stays a tenth of the tolerance.
constexpr double kAllowed = 1e8;

}  // namespace

namespace {

// Number is the solution's type: a real solution's sources are their plain values.
template <class Number>
double reach_of(const LawContext& context, const Part& part, const Scales& scales, double previous) {
    if (part.branch >= 0) return scales.amperes;
    const double g = std::fabs(part.value);
    switch (part.type) {
    case 'R':
        return 2.0 * scales.volts / g;
    case 'C':
        if (context.ac) return context.omega * g * 2.0 * scales.volts;
        if (context.transient) return g / context.step * (2.0 * scales.volts + std::fabs(previous));
        return 0.0;
    case 'G':
        return g * 2.0 * scales.volts;
    case 'F':
        return g * scales.amperes;
    default:
        return modulus(source_value<Number>(context, part));
    }
}

// How far the part's current, computed from unknowns each within its bound, may be from the
// current of the exact unknowns: the bounds carried through its law.
double current_allowance(const LawContext& context, const Part& part, const Terminals& ends,
                         const std::vector<double>& bound) {
    const auto at = [&bound](int unknown) { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; };
    if (part.branch >= 0) return at(part.branch);
    const double g = std::fabs(part.value);
    const double across = at(ends.a) + at(ends.b);
    switch (part.type) {
    case 'R':
        return across / g;
    case 'C':
        if (context.ac) return context.omega * g * across;
        if (context.transient) return g / context.step * across;
        return 0.0;
    case 'G':
        return g * (at(ends.control_positive) + at(ends.control_negative));
    case 'F':
        return g * at(ends.control_branch);
    default:
        return 0.0;
    }
}

// The same for the voltage the part's law expects across it.
double law_allowance(const LawContext& context, const Part& part, const Terminals& ends,
                     const std::vector<double>& bound) {
    const auto at = [&bound](int unknown) { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; };
    const double g = std::fabs(part.value);
    switch (part.type) {
    case 'E':
        return g * (at(ends.control_positive) + at(ends.control_negative));
    case 'H':
        return g * at(ends.control_branch);
    case 'L':
        if (context.ac) return context.omega * g * at(part.branch);
        if (context.transient) return g / context.step * at(part.branch);
        return 0.0;
    default:
        return 0.0;
    }
}

// The voltage an element's law expects across it, with its reach as above.
template <class Number>
struct Law {
    bool present = false;
    Number expected;
    double reach = 0.0;
};

template <class Number>
Law<Number> voltage_law(const LawContext& context, const Part& part, const Terminals& ends, const std::vector<Number>& x,
                        Number current, double previous, const Scales& scales) {
    const double g = std::fabs(part.value);
    switch (part.type) {
    case 'V': {
        const Number source = source_value<Number>(context, part);
        return {true, source, modulus(source)};
    }
    case 'E':
        return {true, part.value * (value_at(x, ends.control_positive) - value_at(x, ends.control_negative)),
                g * 2.0 * scales.volts};
    case 'H':
        return {true, part.value * value_at(x, ends.control_branch), g * scales.amperes};
    case 'L': {
        if constexpr (std::is_same_v<Number, std::complex<double>>) {
            if (context.ac) {
                const double reactance = context.omega * g;
                return {true, std::complex<double>(0.0, reactance) * current, reactance * scales.amperes};
            }
        }
        if (context.transient) {
            const double r = g / context.step;
            return {true, r * (current - previous), r * (scales.amperes + std::fabs(previous))};
        }
        return {true, {}, 0.0};
    }
    default:
        return {};
    }
}

Json row_of(const Part& part, std::complex<double> across, std::complex<double> current, std::complex<double> power) {
    // Emplaced, not listed: a braced list would copy every nested object once more.
    Json::Object row;
    row.emplace("component", Json(part.name));
    row.emplace("current", complex_json(current));
    row.emplace("negative", Json(part.b));
    row.emplace("positive", Json(part.a));
    row.emplace("power", complex_json(power));
    row.emplace("type", Json(std::string(1, part.type)));
    row.emplace("voltage", complex_json(across));
    return Json(std::move(row));
}

// Sizes the node sums of a replay; no allocation once they have reached the node count.
template <class Number>
void clear_sums(ReplayScratch<Number>& scratch, std::size_t n) {
    scratch.node_size.assign(n, 0.0);
    scratch.sum.assign(n, Number());
    scratch.scale.assign(n, 0.0);
    scratch.reach.assign(n, 0.0);
    scratch.allowance.assign(n, 0.0);
}

// Adds one element's current to the sums of its terminal nodes.
template <class Number>
void add_current(ReplayScratch<Number>& scratch, const Terminals& t, Number current, double size, double reach,
                 double allowance) {
    if (t.a >= 0) {
        const auto i = static_cast<std::size_t>(t.a);
        scratch.sum[i] += current;
        scratch.scale[i] += size;
        scratch.reach[i] += reach;
        scratch.allowance[i] += allowance;
    }
    if (t.b >= 0) {
        const auto i = static_cast<std::size_t>(t.b);
        scratch.sum[i] -= current;
        scratch.scale[i] += size;
        scratch.reach[i] += reach;
        scratch.allowance[i] += allowance;
    }
}

template <class Number>
Scales measure_nodes(ReplayScratch<Number>& scratch, const std::vector<Number>& x, std::size_t n) {
    Scales scales;
    for (std::size_t i = 0; i < n; ++i) {
        scratch.node_size[i] = modulus(x[i]);
        scales.volts = std::max(scales.volts, scratch.node_size[i]);
    }
    for (std::size_t i = n; i < x.size(); ++i) scales.amperes = std::max(scales.amperes, modulus(x[i]));
    return scales;
}

template <class Number>
ReplayResult replay_with(const Network& network, const std::vector<Terminals>& ends, const std::vector<Number>& x,
                         const std::vector<double>& state, bool with_rows, ReplayScratch<Number>& scratch,
                         const std::vector<double>& bound) {
    constexpr bool complex = std::is_same_v<Number, std::complex<double>>;
    const LawContext context = law_context(network);
    const std::size_t n = network.nodes.size();
    clear_sums(scratch, n);
    const Scales scales = measure_nodes(scratch, x, n);
    const auto size_at = [&scratch](int node) { return node < 0 ? 0.0 : scratch.node_size[static_cast<std::size_t>(node)]; };

    ReplayResult result;
    double max_current = 0.0;
    std::complex<double> total;
    double magnitude_sum = 0.0;
    double power_reach = 0.0;
    double power_allowance = 0.0;
    const bool bounded = !bound.empty();
    const auto bound_at = [&bound](int unknown) { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; };
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const Number across = value_at(x, t.a) - value_at(x, t.b);
        const double across_size = modulus(across);
        const Number current = element_current(context, part, t, x, state[p]);
        const double size = modulus(current);
        const double current_size = reach_of<Number>(context, part, scales, state[p]);
        max_current = std::max(max_current, size);
        const double allowance = bounded ? current_allowance(context, part, t, bound) : 0.0;
        const double across_allowance = bounded ? bound_at(t.a) + bound_at(t.b) : 0.0;
        if constexpr (complex) {
            total += across * std::conj(current);
            magnitude_sum += across_size * size;
            power_reach += (size_at(t.a) + size_at(t.b)) * current_size;
            power_allowance += across_size * allowance + size * across_allowance;
        }
        add_current(scratch, t, current, size, current_size, allowance);
        const Law<Number> law = voltage_law(context, part, t, x, current, state[p], scales);
        if (law.present) {
            const double law_bound = bounded ? across_allowance + law_allowance(context, part, t, bound) : 0.0;
            const double compared = std::max({1e-6 * scales.volts, across_size + modulus(law.expected),
                                              kReachFloor * (2.0 * scales.volts + law.reach)});
            result.branch_law = worse(result.branch_law, measured_residual(modulus(across - law.expected), compared, law_bound));
        }
        if constexpr (complex) {
            if (with_rows) result.rows.push_back(row_of(part, across, current, across * std::conj(current)));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double compared = std::max({1e-6 * max_current, scratch.scale[i], kReachFloor * scratch.reach[i]});
        result.kcl = worse(result.kcl, measured_residual(modulus(scratch.sum[i]), compared, scratch.allowance[i]));
    }
    if constexpr (complex) {
        result.power_balance =
            measured_residual(modulus(total), std::max(magnitude_sum, kReachFloor * power_reach), power_allowance);
    }
    return result;
}

}  // namespace

double current_allowance(const Network& network, const Part& part, const Terminals& ends,
                         const std::vector<double>& bound) {
    return current_allowance(law_context(network), part, ends, bound);
}

double measured_residual(double residual, double compared, double allowance) {
    if (residual == 0.0) return 0.0;
    const double figure = residual / compared;
    return figure <= kTolerance ? figure : residual / std::max(compared, kAllowed * allowance);
}

double current_reach(const Network& network, const Part& part, const Scales& scales, double previous) {
    return reach_of<std::complex<double>>(law_context(network), part, scales, previous);
}

Scales network_scales(const Network& network, const ComplexVector& x) {
    Scales scales;
    const std::size_t n = network.nodes.size();
    for (std::size_t i = 0; i < x.size(); ++i) {
        double& scale = i < n ? scales.volts : scales.amperes;
        scale = std::max(scale, modulus(x[i]));
    }
    return scales;
}

ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const ComplexVector& x,
                    const std::vector<double>& state, bool with_rows, const std::vector<double>& bound) {
    ReplayScratch<std::complex<double>> scratch;
    return replay_with(network, ends, x, state, with_rows, scratch, bound);
}

ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& x,
                    const std::vector<double>& state, ReplayScratch<double>& scratch, const std::vector<double>& bound) {
    return replay_with(network, ends, x, state, false, scratch, bound);
}

ReplayResult replay(const Network& network, const ComplexVector& x, const Memory& memory, bool with_rows) {
    return replay(network, terminals(network), x, part_state(network, memory), with_rows);
}

OperatingPoint operating_point(const Network& network, bool with_conditioning) {
    const std::vector<Terminals> ends = terminals(network);
    const std::vector<double> state = part_state(network, Memory{});
    const SparseSystem system = stamp_sparse(network, ends, Memory{});
    auto factors = std::make_shared<const FactorizedSystem>(system.matrix);
    const LinearSolution solution = factors->solve(system.rhs);
    std::vector<double> rounding = factors->rounding_bounds(solution.x, forcing_sizes(network, ends, state));
    const ReplayResult check = replay(network, ends, solution.x, state, false, rounding);
    OperatingPoint point{solution.x, 0.0, check.kcl, check.branch_law, check.power_balance,
                         with_conditioning ? factors->conditioning() : FactorizedSystem::Conditioning{},
                         std::move(rounding), std::move(factors)};
    for (const double residual : {check.kcl, solution.residual, check.branch_law, check.power_balance}) {
        point.worst = worse(point.worst, residual);
    }
    if (!(point.worst <= kTolerance)) fail("An operating point failed its branch-law verification");
    return point;
}

BoundedSolution refined_operating_point(const Network& network, const OperatingPoint& point) {
    return refine_steady(network, terminals(network), *point.factors, point.x);
}

}  // namespace vantrel::workbench
