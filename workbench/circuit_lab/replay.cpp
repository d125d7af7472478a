#include "workbench/circuit_lab/replay.hpp"

#include <algorithm>
#include <cmath>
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
}

// Adds one element's current to the sums of its terminal nodes.
template <class Number>
void add_current(ReplayScratch<Number>& scratch, const Terminals& t, Number current, double size, double reach) {
    if (t.a >= 0) {
        const auto i = static_cast<std::size_t>(t.a);
        scratch.sum[i] += current;
        scratch.scale[i] += size;
        scratch.reach[i] += reach;
    }
    if (t.b >= 0) {
        const auto i = static_cast<std::size_t>(t.b);
        scratch.sum[i] -= current;
        scratch.scale[i] += size;
        scratch.reach[i] += reach;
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
                         const std::vector<double>& state, bool with_rows, ReplayScratch<Number>& scratch) {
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
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const Number across = value_at(x, t.a) - value_at(x, t.b);
        const double across_size = modulus(across);
        const Number current = element_current(context, part, t, x, state[p]);
        const double size = modulus(current);
        const double current_size = reach_of<Number>(context, part, scales, state[p]);
        max_current = std::max(max_current, size);
        if constexpr (complex) {
            total += across * std::conj(current);
            magnitude_sum += across_size * size;
            power_reach += (size_at(t.a) + size_at(t.b)) * current_size;
        }
        add_current(scratch, t, current, size, current_size);
        const Law<Number> law = voltage_law(context, part, t, x, current, state[p], scales);
        if (law.present) {
            const double compared = std::max({1e-6 * scales.volts, across_size + modulus(law.expected),
                                              kReachFloor * (2.0 * scales.volts + law.reach), 1e-12});
            result.branch_law = worse(result.branch_law, modulus(across - law.expected) / compared);
        }
        if constexpr (complex) {
            if (with_rows) result.rows.push_back(row_of(part, across, current, across * std::conj(current)));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double compared = std::max({1e-6 * max_current, scratch.scale[i], kReachFloor * scratch.reach[i], 1e-12});
        result.kcl = worse(result.kcl, modulus(scratch.sum[i]) / compared);
    }
    if constexpr (complex) {
        result.power_balance = modulus(total) / std::max({magnitude_sum, kReachFloor * power_reach, 1e-12});
    }
    return result;
}

}  // namespace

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
                    const std::vector<double>& state, bool with_rows) {
    ReplayScratch<std::complex<double>> scratch;
    return replay_with(network, ends, x, state, with_rows, scratch);
}

ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& x,
                    const std::vector<double>& state, ReplayScratch<double>& scratch) {
    return replay_with(network, ends, x, state, false, scratch);
}

ReplayResult replay(const Network& network, const ComplexVector& x, const Memory& memory, bool with_rows) {
    return replay(network, terminals(network), x, part_state(network, memory), with_rows);
}

OperatingPoint operating_point(const Network& network) {
    const std::vector<Terminals> ends = terminals(network);
    const SparseSystem system = stamp_sparse(network, ends, Memory{});
    const FactorizedSystem factors(system.matrix);
    const LinearSolution solution = factors.solve(system.rhs);
    const ReplayResult check = replay(network, ends, solution.x, part_state(network, Memory{}), false);
    OperatingPoint point{solution.x, 0.0, check.kcl, check.branch_law, check.power_balance, factors.conditioning()};
    for (const double residual : {check.kcl, solution.residual, check.branch_law, check.power_balance}) {
        point.worst = worse(point.worst, residual);
    }
    if (!(point.worst <= kTolerance)) fail("An operating point failed its branch-law verification");
    return point;
}

}  // namespace vantrel::workbench
