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

// The voltage an element's law expects across it, with the magnitudes it is formed from.
struct Law {
    bool present = false;
    std::complex<double> expected;
    double scale = 0.0;
};

Law voltage_law(const Network& network, const Part& part, const Terminals& ends, const ComplexVector& x,
                std::complex<double> current, double previous) {
    switch (part.type) {
    case 'V': {
        const std::complex<double> source = excitation(network, part);
        return {true, source, modulus(source)};
    }
    case 'E': {
        const std::complex<double> vp = value_at(x, ends.control_positive);
        const std::complex<double> vn = value_at(x, ends.control_negative);
        return {true, part.value * (vp - vn), std::fabs(part.value) * (modulus(vp) + modulus(vn))};
    }
    case 'H': {
        const std::complex<double> control = value_at(x, ends.control_branch);
        return {true, part.value * control, std::fabs(part.value) * modulus(control)};
    }
    case 'L': {
        if (network.analysis == "ac") {
            const double reactance = 2.0 * std::numbers::pi * network.frequency * part.value;
            return {true, std::complex<double>(0.0, reactance) * current, reactance * modulus(current)};
        }
        if (network.analysis == "transient") {
            const double r = part.value / network.step;
            return {true, r * (current - previous), r * (modulus(current) + std::fabs(previous))};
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

ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const ComplexVector& x,
                    const std::vector<double>& state, bool with_rows) {
    const std::size_t n = network.nodes.size();
    ComplexVector sum(n);
    std::vector<double> scale(n, 0.0);
    double x_max = 0.0;
    for (std::size_t i = 0; i < n; ++i) x_max = std::max(x_max, modulus(x[i]));

    ReplayResult result;
    double max_current = 0.0;
    std::complex<double> total;
    double power_scale = 0.0;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const std::complex<double> va = value_at(x, t.a);
        const std::complex<double> vb = value_at(x, t.b);
        const std::complex<double> across = va - vb;
        const double terminal_scale = modulus(va) + modulus(vb);
        const Flow f = flow(network, part, t, x, state[p]);
        const std::complex<double> power = across * std::conj(f.current);
        max_current = std::max(max_current, modulus(f.current));
        total += power;
        // Every power term is a node voltage times a current term; their rounding is at this scale.
        power_scale += terminal_scale * f.scale;
        if (t.a >= 0) {
            sum[static_cast<std::size_t>(t.a)] += f.current;
            scale[static_cast<std::size_t>(t.a)] += f.scale;
        }
        if (t.b >= 0) {
            sum[static_cast<std::size_t>(t.b)] -= f.current;
            scale[static_cast<std::size_t>(t.b)] += f.scale;
        }
        const Law law = voltage_law(network, part, t, x, f.current, state[p]);
        if (law.present) {
            const double size = std::max({1e-6 * x_max, terminal_scale + law.scale, 1e-12});
            result.branch_law = worse(result.branch_law, modulus(across - law.expected) / size);
        }
        if (with_rows) result.rows.push_back(row_of(part, across, f.current, power));
    }
    for (std::size_t i = 0; i < n; ++i) {
        result.kcl = worse(result.kcl, modulus(sum[i]) / std::max({1e-6 * max_current, scale[i], 1e-12}));
    }
    // Each term is bounded by power_scale, so a zero scale means every power is zero.
    result.power_balance = power_scale == 0.0 ? modulus(total) : modulus(total) / power_scale;
    return result;
}

ReplayResult replay(const Network& network, const ComplexVector& x, const Memory& memory, bool with_rows) {
    return replay(network, terminals(network), x, part_state(network, memory), with_rows);
}

OperatingPoint operating_point(const Network& network) {
    const StampedSystem system = stamp(network, Memory{});
    const LinearSolution solution = FactorizedSystem(system.matrix).solve(system.rhs);
    const ReplayResult check = replay(network, solution.x, Memory{}, false);
    OperatingPoint point{solution.x, 0.0, check.kcl, check.branch_law, check.power_balance};
    for (const double residual : {check.kcl, solution.residual, check.branch_law, check.power_balance}) {
        point.worst = worse(point.worst, residual);
    }
    if (!(point.worst <= kTolerance)) fail("An operating point failed its branch-law verification");
    return point;
}

}  // namespace vantrel::workbench
