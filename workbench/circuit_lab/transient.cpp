#include "workbench/circuit_lab/transient.hpp"

#include <cmath>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;

Memory memory_of(const Network& network, const std::vector<double>& state) {
    Memory memory;
    for (std::size_t i = 0; i < network.parts.size(); ++i) {
        const Part& part = network.parts[i];
        if (part.type == 'C' || part.type == 'L') memory.emplace(part.name, state[i]);
    }
    return memory;
}

}  // namespace

Memory initial_memory(const Network& network, const Json& options) {
    Memory memory;
    for (const Part& part : network.parts) {
        if (part.type == 'C' || part.type == 'L') memory.emplace(part.name, 0.0);
    }
    const Json* initial = options.find("initial");
    if (initial == nullptr) return memory;
    for (const auto& [key, value] : initial->object()) {
        if (network.analysis != "transient") fail("Initial conditions apply only to transient analysis");
        const auto entry = memory.find(key);
        if (entry == memory.end()) {
            fail("Initial condition must name a capacitor voltage or inductor current: " + key);
        }
        entry->second = value.number();
        if (std::fabs(entry->second) > 1e9) fail("Initial condition is too large");
    }
    return memory;
}

Transient integrate(const Network& network, const Json& options, int steps, std::string_view observe, bool record) {
    Transient result;
    const Memory memory = initial_memory(network, options);
    const std::vector<Terminals> ends = terminals(network);
    std::vector<double> state = part_state(network, memory);
    // Sources and the step are fixed, so the companion matrix is the same at every step.
    const FactorizedSystem system(stamp(network, memory).matrix);
    const int observed = index(network, observe);
    const int stride = steps / 200;
    const double h = network.step;
    for (int i = 1; i <= steps; ++i) {
        const LinearSolution solution = system.solve(stamp_rhs(network, ends, state));
        result.max_residual = worse(result.max_residual, solution.residual);
        const ReplayResult check = replay(network, ends, solution.x, state, false);
        result.max_kcl = worse(result.max_kcl, check.kcl);
        if (!(check.kcl <= kTolerance) || !(check.branch_law <= kTolerance)) {
            fail("Transient branch-law replay failed; reduce scaling or review the circuit");
        }
        // steps < 400 is tested before the stride, which is 0 below 200 steps.
        if (record && (i == 1 || i == steps || steps < 400 || i % stride == 0)) {
            result.points.emplace_back(Json::Array{Json(i * h), Json(value_at(solution.x, observed).real())});
        }
        if (i == steps) result.memory = memory_of(network, state);
        for (std::size_t p = 0; p < network.parts.size(); ++p) {
            const Part& part = network.parts[p];
            if (part.type == 'C') {
                state[p] = value_at(solution.x, ends[p].a).real() - value_at(solution.x, ends[p].b).real();
            } else if (part.type == 'L') {
                state[p] = solution.x[static_cast<std::size_t>(part.branch)].real();
            }
        }
        if (i == steps) result.x = solution.x;
    }
    return result;
}

}  // namespace vantrel::workbench
