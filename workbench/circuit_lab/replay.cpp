#include "workbench/circuit_lab/replay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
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

double current_reach(const Network& network, const Part& part, const Scales& scales, double previous) {
    if (part.branch >= 0) return scales.amperes;
    const double g = std::fabs(part.value);
    switch (part.type) {
    case 'R':
        return 2.0 * scales.volts / g;
    case 'C':
        if (network.analysis == "ac") return 2.0 * std::numbers::pi * network.frequency * g * 2.0 * scales.volts;
        if (network.analysis == "transient") return g / network.step * (2.0 * scales.volts + std::fabs(previous));
        return 0.0;
    case 'G':
        return g * 2.0 * scales.volts;
    case 'F':
        return g * scales.amperes;
    default:
        return modulus(excitation(network, part));
    }
}

namespace {

// The voltage an element's law expects across it, with its reach as above.
struct Law {
    bool present = false;
    std::complex<double> expected;
    double reach = 0.0;
};

Law voltage_law(const Network& network, const Part& part, const Terminals& ends, const ComplexVector& x,
                std::complex<double> current, double previous, const Scales& scales) {
    const double g = std::fabs(part.value);
    switch (part.type) {
    case 'V': {
        const std::complex<double> source = excitation(network, part);
        return {true, source, modulus(source)};
    }
    case 'E':
        return {true, part.value * (value_at(x, ends.control_positive) - value_at(x, ends.control_negative)),
                g * 2.0 * scales.volts};
    case 'H':
        return {true, part.value * value_at(x, ends.control_branch), g * scales.amperes};
    case 'L': {
        if (network.analysis == "ac") {
            const double reactance = 2.0 * std::numbers::pi * network.frequency * g;
            return {true, std::complex<double>(0.0, reactance) * current, reactance * scales.amperes};
        }
        if (network.analysis == "transient") {
            const double r = g / network.step;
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

}  // namespace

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
    const std::size_t n = network.nodes.size();
    std::vector<double> node_size(n);
    Scales scales;
    for (std::size_t i = 0; i < n; ++i) {
        node_size[i] = modulus(x[i]);
        scales.volts = std::max(scales.volts, node_size[i]);
    }
    const auto size_at = [&node_size](int node) { return node < 0 ? 0.0 : node_size[static_cast<std::size_t>(node)]; };
    for (std::size_t i = n; i < x.size(); ++i) scales.amperes = std::max(scales.amperes, modulus(x[i]));
    ComplexVector sum(n);
    std::vector<double> scale(n, 0.0);  // the current magnitudes meeting at the node
    std::vector<double> reach(n, 0.0);  // their reaches

    ReplayResult result;
    double max_current = 0.0;
    std::complex<double> total;
    double magnitude_sum = 0.0;
    double power_reach = 0.0;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const std::complex<double> va = value_at(x, t.a);
        const std::complex<double> vb = value_at(x, t.b);
        const std::complex<double> across = va - vb;
        const double across_size = modulus(across);
        const double terminals = size_at(t.a) + size_at(t.b);
        const std::complex<double> current = element_current(network, part, t, x, state[p]);
        const double size = modulus(current);
        const double current_size = current_reach(network, part, scales, state[p]);
        const std::complex<double> power = across * std::conj(current);
        max_current = std::max(max_current, size);
        total += power;
        magnitude_sum += across_size * size;
        power_reach += terminals * current_size;
        if (t.a >= 0) {
            const auto i = static_cast<std::size_t>(t.a);
            sum[i] += current;
            scale[i] += size;
            reach[i] += current_size;
        }
        if (t.b >= 0) {
            const auto i = static_cast<std::size_t>(t.b);
            sum[i] -= current;
            scale[i] += size;
            reach[i] += current_size;
        }
        const Law law = voltage_law(network, part, t, x, current, state[p], scales);
        if (law.present) {
            const double compared = std::max({1e-6 * scales.volts, across_size + modulus(law.expected),
                                              kReachFloor * (2.0 * scales.volts + law.reach), 1e-12});
            result.branch_law = worse(result.branch_law, modulus(across - law.expected) / compared);
        }
        if (with_rows) result.rows.push_back(row_of(part, across, current, power));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double compared = std::max({1e-6 * max_current, scale[i], kReachFloor * reach[i], 1e-12});
        result.kcl = worse(result.kcl, modulus(sum[i]) / compared);
    }
    result.power_balance = modulus(total) / std::max({magnitude_sum, kReachFloor * power_reach, 1e-12});
    return result;
}

ReplayResult replay(const Network& network, const ComplexVector& x, const Memory& memory, bool with_rows) {
    return replay(network, terminals(network), x, part_state(network, memory), with_rows);
}

OperatingPoint operating_point(const Network& network) {
    StampedSystem system = stamp(network, Memory{});
    const LinearSolution solution = FactorizedSystem(std::move(system.matrix)).solve(system.rhs);
    const ReplayResult check = replay(network, solution.x, Memory{}, false);
    OperatingPoint point{solution.x, 0.0, check.kcl, check.branch_law, check.power_balance};
    for (const double residual : {check.kcl, solution.residual, check.branch_law, check.power_balance}) {
        point.worst = worse(point.worst, residual);
    }
    if (!(point.worst <= kTolerance)) fail("An operating point failed its branch-law verification");
    return point;
}

}  // namespace vantrel::workbench
