#include "workbench/circuit_lab/transient.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/typed_system.hpp"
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

// The run of the values as typed beside the double run: its state in pairs, each step refined
// from the double step, the difference of the two runs carried into the next start.
class TypedRun {
public:
    TypedRun(const Network& network, const std::vector<Terminals>& ends, const FactorizedSystem& factors,
             const std::vector<double>& initial, int observed)
        : network_(network),
          ends_(ends),
          typed_(typed_matrix(network, ends)),
          forcing_(network, ends),
          refiner_(factors, typed_),
          state_(initial.size()),
          x_(network.unknowns),
          drift_(network.unknowns, 0.0),
          observed_(observed) {
        // The initial conditions are numbers of the options, taken as typed.
        for (std::size_t p = 0; p < initial.size(); ++p) state_[p] = nearest_pair(typed_wide(initial[p]));
        if (observed >= 0) weights_ = factors.magnitude_row(static_cast<std::size_t>(observed));
    }

    // The step whose double solution is x. The last step's unknowns are bounded in full; with
    // `recorded`, the observed node's bound is measured from the residual the step leaves.
    void step(const std::vector<double>& x, bool recorded, bool last) {
        forcing_.fill(state_, rhs_);
        for (std::size_t j = 0; j < x.size(); ++j) x_[j] = {two_sum(x[j], drift_[j]), {}};
        if (last) {
            refiner_.refine(rhs_, x_, &bound_);
            if (observed_ >= 0) observed_bound_ = bound_[static_cast<std::size_t>(observed_)];
        } else if (rhs_.real && typed_.real) {
            refiner_.correct_real(rhs_, x_, recorded && observed_ >= 0 ? &residual_ : nullptr);
            if (recorded && observed_ >= 0) {
                double sum = 0.0;
                for (std::size_t j = 0; j < residual_.size(); ++j) sum += weights_[j] * residual_[j];
                observed_bound_ = 2.0 * sum;
            }
        } else {
            refiner_.refine(rhs_, x_, recorded ? &bound_ : nullptr);
            if (recorded && observed_ >= 0) observed_bound_ = bound_[static_cast<std::size_t>(observed_)];
        }
    }

    // The bound of the rounding of the double solution x of this step from the double state
    // (FactorizedSystem::rounding_bounds).
    std::vector<double> own_bound(const FactorizedSystem& factors, const std::vector<double>& x,
                                  const std::vector<double>& state) {
        std::vector<DoubleDouble> as_computed(state.size());
        for (std::size_t p = 0; p < state.size(); ++p) as_computed[p] = {state[p], 0.0};
        TypedVector rhs;
        forcing_.fill(as_computed, rhs);
        return factors.rounding_bounds(x, rhs.magnitude);
    }

    // The observed node of step k (0 for ground), with its bound.
    Bounded observed(int k) const {
        if (observed_ < 0) return {};
        return {wide(x_[static_cast<std::size_t>(observed_)].re), static_cast<Wide>(4.0 * (k + 1.0) * observed_bound_)};
    }

    BoundedSolution solution(int k) const {
        BoundedSolution solution{x_, bound_};
        for (std::size_t i = 0; i < bound_.size(); ++i) solution.bound[i] = carried(k, i);
        return solution;
    }

    const std::vector<DoubleDouble>& state() const { return state_; }

    // The state after this step, and the difference of the runs for the next start.
    void advance(const std::vector<double>& x) {
        for (std::size_t p = 0; p < network_.parts.size(); ++p) {
            const Part& part = network_.parts[p];
            if (part.type == 'C') {
                state_[p] = quick_sum(node(ends_[p].a), -node(ends_[p].b));
            } else if (part.type == 'L') {
                state_[p] = x_[static_cast<std::size_t>(part.branch)].re;
            }
        }
        for (std::size_t j = 0; j < x.size(); ++j) drift_[j] = (x_[j].re.hi - x[j]) + x_[j].re.lo;
    }

private:
    // Step k's bound of unknown i: its own, carried over the k steps before it.
    double carried(int k, std::size_t i) const { return 4.0 * (k + 1.0) * bound_[i]; }
    DoubleDouble node(int unknown) const { return unknown < 0 ? DoubleDouble{} : x_[static_cast<std::size_t>(unknown)].re; }

    const Network& network_;
    const std::vector<Terminals>& ends_;
    TypedMatrix typed_;
    TypedForcing forcing_;
    Refiner refiner_;
    std::vector<DoubleDouble> state_;
    std::vector<ExtendedComplex> x_;
    std::vector<double> drift_;
    std::vector<double> bound_;
    int observed_;
    std::vector<double> weights_;   // magnitude_row of the observed node
    std::vector<double> residual_;  // a bound on the residual a recorded step leaves
    double observed_bound_ = 0.0;
    TypedVector rhs_;
};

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
        result.conditioning = system.conditioning();
    }
    TypedRun typed(network, ends, system, state, record ? observed : -1);
    for (int i = 1; i <= steps; ++i) {
        stamp_rhs(network, context, ends, state, rhs);
        result.max_residual = system.solve(rhs, x, solving, result.max_residual);
        typed.step(x, record && recorded(i, steps, stride), i == steps);
        ReplayResult check = replay(network, ends, x, state, replaying);
        if (!(check.kcl <= kTolerance) || !(check.branch_law <= kTolerance)) {
            // Measured once more within the bounds of this step's own rounding: the same step
            // refined from the same state.
            check = replay(network, ends, x, state, replaying, typed.own_bound(system, x, state));
            if (!(check.kcl <= kTolerance) || !(check.branch_law <= kTolerance)) {
                fail("Transient branch-law replay failed; reduce scaling or review the circuit");
            }
        }
        result.max_kcl = worse(result.max_kcl, check.kcl);
        if (record && recorded(i, steps, stride)) result.points.push_back({i * h, value_at(x, observed), typed.observed(i)});
        if (i == steps) {
            result.rounding = typed.own_bound(system, x, state);
            result.memory = memory_of(network, state);
            result.exact_state = typed.state();
            result.exact = typed.solution(i);
        }
        update_state(network, ends, x, state);
        typed.advance(x);
    }
    result.x.assign(x.begin(), x.end());
    return result;
}

}  // namespace vantrel::workbench
