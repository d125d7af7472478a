#include "workbench/circuit_lab/transient.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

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

bool recorded(int i, int steps, int stride) {
    // steps < 400 is tested before the stride, which is 0 below 200 steps.
    return i == 1 || i == steps || steps < 400 || i % stride == 0;
}

std::size_t recorded_count(int steps) {
    int count = 0;
    const int stride = steps / 200;
    for (int i = 1; i <= steps; ++i) count += recorded(i, steps, stride) ? 1 : 0;
    return static_cast<std::size_t>(count);
}

// The capacitor voltages and inductor currents of a step's solution.
void update_state(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& x,
                  std::vector<double>& state) {
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        if (part.type == 'C') {
            state[p] = value_at(x, ends[p].a) - value_at(x, ends[p].b);
        } else if (part.type == 'L') {
            state[p] = x[static_cast<std::size_t>(part.branch)];
        }
    }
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
    const LawContext context = law_context(network);
    std::vector<double> state = part_state(network, memory);
    // Sources and the step are fixed, so the companion matrix is the same at every step; every
    // transient quantity is real, and so is the arithmetic of each step.
    const FactorizedSystem system(stamp_sparse(network, ends, memory).matrix);
    const int observed = index(network, observe);
    const int stride = steps / 200;
    const double h = network.step;
    std::vector<double> rhs, x;
    FactorizedSystem::RealScratch solving;
    ReplayScratch<double> replaying;
    if (record) {
        result.points.reserve(recorded_count(steps));
        result.ill_conditioned = system.ill_conditioned();
    }
    for (int i = 1; i <= steps; ++i) {
        stamp_rhs(network, context, ends, state, rhs);
        result.max_residual = system.solve(rhs, x, solving, result.max_residual);
        const ReplayResult check = replay(network, ends, x, state, replaying);
        result.max_kcl = worse(result.max_kcl, check.kcl);
        if (!(check.kcl <= kTolerance) || !(check.branch_law <= kTolerance)) {
            fail("Transient branch-law replay failed; reduce scaling or review the circuit");
        }
        if (record && recorded(i, steps, stride)) result.points.push_back({i * h, value_at(x, observed)});
        if (i == steps) result.memory = memory_of(network, state);
        update_state(network, ends, x, state);
    }
    result.x.assign(x.begin(), x.end());
    return result;
}

}  // namespace vantrel::workbench
