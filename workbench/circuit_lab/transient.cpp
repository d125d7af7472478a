#include "workbench/circuit_lab/transient.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/step_kernels.hpp"
#include "workbench/circuit_lab/typed_system.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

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

// Where a part's state is read from a step's solution: a capacitor's voltage across its
// terminals a and b, an inductor's current in its branch (a).
struct StateSource {
    std::size_t part;
    int a;
    int b;
    bool inductor;
};

std::vector<StateSource> state_sources(const Network& network, const std::vector<Terminals>& ends) {
    std::vector<StateSource> sources;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        if (part.type == 'C') sources.push_back({p, ends[p].a, ends[p].b, false});
        if (part.type == 'L') sources.push_back({p, part.branch, -1, true});
    }
    return sources;
}

// The capacitor voltages and inductor currents of a step's solution.
void update_state(const std::vector<StateSource>& sources, const std::vector<double>& x, std::vector<double>& state) {
    for (const StateSource& source : sources) {
        state[source.part] = source.inductor ? x[static_cast<std::size_t>(source.a)]
                                             : value_at(x, source.a) - value_at(x, source.b);
    }
}

}  // namespace

namespace {

// A row of the product at a time, its entries side by side: each entry takes its terms in the
// order of k, as the sum of that entry alone would (nothing is fused, so the loops compiled for
// the processor form the same doubles).
[[gnu::always_inline]] inline void interval_rows(const std::vector<double>& c1, const std::vector<double>& r1,
                                                 const std::vector<double>& c2, const std::vector<double>& r2,
                                                 std::size_t m, std::vector<double>& c, std::vector<double>& r) {
    c.assign(m * m, 0.0);
    r.assign(m * m, 0.0);
    const double gamma = (2.0 * static_cast<double>(m) + 4.0) * double_unit_roundoff;
    std::vector<double> sizes(m);
    for (std::size_t i = 0; i < m; ++i) {
        double* centre = c.data() + i * m;
        double* radius = r.data() + i * m;
        double* size = sizes.data();
        std::fill(size, size + m, 0.0);
        for (std::size_t k = 0; k < m; ++k) {
            const double a = c1[i * m + k], ra = r1[i * m + k], magnitude = std::fabs(a);
            const double* b = c2.data() + k * m;
            const double* rb = r2.data() + k * m;
            for (std::size_t j = 0; j < m; ++j) {
                centre[j] += a * b[j];
                radius[j] += magnitude * rb[j] + ra * std::fabs(b[j]) + ra * rb[j];
                size[j] += magnitude * std::fabs(b[j]);
            }
        }
        for (std::size_t j = 0; j < m; ++j) radius[j] = (radius[j] + gamma * size[j]) * (1.0 + gamma);
    }
}

[[gnu::target("fma")]] void interval_rows_wide(const std::vector<double>& c1, const std::vector<double>& r1,
                                               const std::vector<double>& c2, const std::vector<double>& r2,
                                               std::size_t m, std::vector<double>& c, std::vector<double>& r) {
    interval_rows(c1, r1, c2, r2, m, c, r);
}

}  // namespace

void interval_product(const std::vector<double>& c1, const std::vector<double>& r1, const std::vector<double>& c2,
                      const std::vector<double>& r2, std::size_t m, std::vector<double>& c, std::vector<double>& r) {
    if (fused_multiply_add()) {
        interval_rows_wide(c1, r1, c2, r2, m, c, r);
    } else {
        interval_rows(c1, r1, c2, r2, m, c, r);
    }
}

namespace {

// The largest row sum of |centre| + radius.
double norm_bound(const std::vector<double>& c, const std::vector<double>& r, std::size_t m) {
    double largest = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < m; ++j) sum += std::fabs(c[i * m + j]) + r[i * m + j];
        largest = std::max(largest, sum * (1.0 + 0x1p-40));
    }
    return largest;
}

// A bound of the ∞-norm of T^q for every q from 0 to `steps`, T given by centres and radii: the
// product of the norms of its squarings T^(2^i) above 1, for every 2^i up to `steps`, since
// T^q is the product of those its binary digits pick. Infinite where they overflow.
double powers_bound(std::vector<double> c, std::vector<double> r, std::size_t m, int steps) {
    double bound = 1.0;
    std::vector<double> c2, r2;
    for (long long power = 1; power <= steps; power *= 2) {
        bound *= std::max(1.0, norm_bound(c, r, m));
        if (!(bound <= std::numeric_limits<double>::max())) return std::numeric_limits<double>::infinity();
        if (2 * power > steps) break;
        interval_product(c, r, c, r, m, c2, r2);
        c.swap(c2);
        r.swap(r2);
    }
    return bound;
}

// The typed run's states after a step (TypedRun::advance), read from the step's solution `typed`.
[[gnu::always_inline]] inline void read_states(const std::vector<StateSource>& sources, std::vector<DoubleDouble>& state,
                                               const std::vector<ExtendedComplex>& typed) {
    const auto node = [&typed](int unknown) {
        return unknown < 0 ? DoubleDouble{} : typed[static_cast<std::size_t>(unknown)].re;
    };
    constexpr double kLargest = std::numeric_limits<double>::max();
    for (const StateSource& source : sources) {
        if (source.inductor) {
            state[source.part] = node(source.a);
            continue;
        }
        // Across a node and ground, quick_sum(v, {−0, −0}) is v with its zeros made +0 where v is
        // finite and v.hi = fl(v.hi + v.lo), as every pair of the run is (each a two_sum): the
        // high sum is v.hi with error +0, the rest v.lo + 0, and their two_sum is exact as they are.
        if (source.b < 0 && source.a >= 0) {
            const DoubleDouble v = node(source.a);
            if (std::fabs(v.hi) <= kLargest && std::fabs(v.lo) <= kLargest) {
                state[source.part] = {v.hi + 0.0, v.lo + 0.0};
                continue;
            }
        }
        state[source.part] = quick_sum(node(source.a), -node(source.b));
    }
}

void states_plain(const std::vector<StateSource>& sources, std::vector<DoubleDouble>& state,
                  const std::vector<ExtendedComplex>& typed) {
    read_states(sources, state, typed);
}

[[gnu::target("fma")]] void states_fused(const std::vector<StateSource>& sources, std::vector<DoubleDouble>& state,
                                         const std::vector<ExtendedComplex>& typed) {
    read_states(sources, state, typed);
}

// The run of the values as typed beside the double run: its state in pairs, each step refined
// from the double step, the difference of the two runs carried into the next start.
//
// Its bounds: the exact step k of the values as typed solves A·x = b(state of step k − 1); the
// run's x_k leaves a residual r_k and its state carries the error of step k − 1. Its error is
// e_k = A⁻¹·(B·s_(k−1) + r_k), B the companions' coefficients and s the errors of the states (a
// capacitor's voltage, an inductor's current), which follow s_k = T·s_(k−1) + E·A⁻¹·r_k with
// T = E·A⁻¹·B the step's map of states (E picks them out of the unknowns). With S the sizes of
// each row's coefficients and v ≥ |A⁻¹|·S, a step's local error moves state j by at most
// ρ_k·d_j, ρ_k = max(|r_k|/S) and d = E·v. Measured in units d_j·p_j (p the Perron vector of
// |T| in units of d, along which T's norm nears its spectral radius), the powers of T are
// bounded by squaring it as a matrix of centres and radii, which keeps the cancellations of an
// oscillating network (its magnitudes alone would grow), so |s_k| ≤ K·max(1/p)·Σ_j ρ_j·(d∘p)
// with K the largest of them over the run; and a step's error is within u·σ_(k−1) + v·ρ_k of its
// value, u ≥ |A⁻¹|·|B|·(d∘p), σ the running K·max(1/p)·Σρ. v, u and K are certified once per run. A step's residual
// is what its last correction's rounding and the pairs leave; the last step is bounded in full
// by its refinement.
class TypedRun {
public:
    TypedRun(const Network& network, const std::vector<Terminals>& ends, const FactorizedSystem& factors, int steps,
             const std::vector<double>& initial, int observed)
        : network_(network),
          typed_(typed_matrix(network, ends)),
          forcing_(network, ends),
          refiner_(factors, typed_),
          state_(initial.size()),
          x_(network.unknowns),
          observed_(observed) {
        // The initial conditions are numbers of the options, taken as typed.
        for (std::size_t p = 0; p < initial.size(); ++p) state_[p] = nearest_pair(typed_wide(initial[p]));
        const std::size_t n = network.unknowns;
        sizes_.assign(n, 0.0);
        doubled_sizes_.resize(n);
        pair_units_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::uint32_t e = typed_.start[i]; e < typed_.start[i + 1]; ++e) sizes_[i] += typed_.magnitude[e];
            doubled_sizes_[i] = 2.0 * sizes_[i];
            pair_units_[i] = 8.0 * (2.0 + static_cast<double>(typed_.start[i + 1] - typed_.start[i]));
        }
        const std::vector<Cancellation> distance = distance_between(factors, typed_);
        local_ = factors.inverse_bound(sizes_, &distance);
        correction_ = factors.solve_rounding(std::vector<double>(n, 1.0));
        for (const Cancellation& c : distance) correction_[c.row] += c.stamped;
        bound_states(factors, distance, steps);
        // The initial states as typed, read into pairs.
        for (std::size_t j = 0; j < scales_.size(); ++j) {
            const double value = std::fabs(initial[forcing_.companions()[j].part]);
            if (value > 0.0) states_ = std::max(states_, amplification_ * 0x1p-105 * value / scales_[j]);
        }
    }

    // Per unknown, bounds the error of a step that a unit error of every state of the step before
    // carries (carried_), how far the states' errors of step k − 1 reach those of step k at
    // most over the run (amplification_), and how far a unit of local error per row reaches a
    // state (reach_).
    void bound_states(const FactorizedSystem& factors, const std::vector<Cancellation>& distance, int steps) {
        const std::size_t n = network_.unknowns;
        const std::vector<TypedForcing::Companion>& companions = forcing_.companions();
        const std::size_t m = companions.size();
        const auto state_of = [&](const TypedForcing::Companion& c, const std::vector<double>& z, bool magnitudes) {
            const auto at = [&z](int unknown) { return unknown < 0 ? 0.0 : z[static_cast<std::size_t>(unknown)]; };
            if (c.inductor) return at(c.row_a);
            return magnitudes ? at(c.row_a) + at(c.row_b) : at(c.row_a) - at(c.row_b);
        };
        // Each state measured in units of how far a unit of local error per row reaches it, d_j,
        // so that a step's local error moves every state by at most its residual ratio.
        scales_.assign(m, 0.0);
        double widest = 0.0;
        for (std::size_t j = 0; j < m; ++j) widest = std::max(widest, scales_[j] = state_of(companions[j], local_, true));
        for (double& d : scales_) d = std::max(d, 0x1p-900 * widest);
        if (m == 0) {
            carry_states(factors, distance, companions);
            return;
        }
        // T by columns: the step's response to a unit of one state, solved in doubles and bounded
        // by its residual against the equations as typed, the bounds of all columns at once.
        std::vector<double> centre(m * m), radius(m * m), x(n);
        std::vector<std::vector<double>> w(m, std::vector<double>(n));
        // Every column's unit of its state, solved together.
        FactorizedSystem::Columns units, solved;
        units.resize(n, m);
        std::fill(units.value.begin(), units.value.end(), 0.0);
        for (std::size_t j = 0; j < m; ++j) {
            const TypedForcing::Companion& c = companions[j];
            for (const auto& [row, sign] : {std::pair{c.row_a, 1.0}, std::pair{c.row_b, -1.0}}) {
                if (row >= 0) units.row(static_cast<std::size_t>(row))[j] = sign * c.coefficient.hi;
            }
        }
        factors.substitute_columns(units, solved);
        TypedVector b;
        b.value.assign(n, ExtendedComplex{});
        b.magnitude.assign(n, 0.0);
        ComplexVector r;
        std::vector<double> size;
        for (std::size_t j = 0; j < m; ++j) {
            const TypedForcing::Companion& c = companions[j];
            std::fill(b.value.begin(), b.value.end(), ExtendedComplex{});
            std::fill(b.magnitude.begin(), b.magnitude.end(), 0.0);
            for (const auto& [row, sign] : {std::pair{c.row_a, 1.0}, std::pair{c.row_b, -1.0}}) {
                if (row < 0) continue;
                const auto i = static_cast<std::size_t>(row);
                b.value[i].re = DoubleDouble{sign * c.coefficient.hi, sign * c.coefficient.lo};
                b.magnitude[i] = std::fabs(c.coefficient.hi);
            }
            for (std::size_t i = 0; i < n; ++i) x[i] = solved.row(i)[j];
            typed_residual(typed_, b, extended_vector(ComplexVector(x.begin(), x.end())), r, size);
            for (std::size_t i = 0; i < n; ++i) {
                w[j][i] = modulus(r[i]) * (1.0 + 0x1p-50) + (size[i] > 0.0 ? pair_units_[i] * (0x1p-106 * size[i] + kSmallestSubnormal) : 0.0);
            }
            // The state's value for now, in units below.
            for (std::size_t i = 0; i < m; ++i) centre[i * m + j] = state_of(companions[i], x, false);
        }
        const std::vector<std::vector<double>> errors = factors.inverse_bounds(w, &distance);
        for (std::size_t j = 0; j < m; ++j) {
            for (std::size_t i = 0; i < m; ++i) {
                // In the states' units: T_ij·d_j/d_i.
                const double unit = scales_[j] / scales_[i];
                const double value = centre[i * m + j];
                centre[i * m + j] = value * unit;
                radius[i * m + j] =
                    (state_of(companions[i], errors[j], true) + 4.0 * double_unit_roundoff * std::fabs(value)) * unit * (1.0 + 0x1p-50);
            }
        }
        // Measured along the growth |T| is largest in (its Perron vector p, by power iteration),
        // T's norm is near its spectral radius: each state in units of d_j·p_j.
        std::vector<double> p(m, 1.0), q(m);
        for (int round = 0; round < 60; ++round) {
            double largest = 0.0;
            for (std::size_t i = 0; i < m; ++i) {
                double sum = 0.0;
                for (std::size_t j = 0; j < m; ++j) sum += (std::fabs(centre[i * m + j]) + radius[i * m + j]) * p[j];
                largest = std::max(largest, q[i] = sum);
            }
            if (!(largest > 0.0) || !(largest <= std::numeric_limits<double>::max())) break;
            for (std::size_t i = 0; i < m; ++i) p[i] = q[i] / largest + 1e-3;
        }
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < m; ++j) {
                centre[i * m + j] *= p[j] / p[i];
                radius[i * m + j] *= p[j] / p[i] * (1.0 + 0x1p-50);
            }
        }
        amplification_ = powers_bound(centre, radius, m, steps);
        for (std::size_t j = 0; j < m; ++j) {
            scales_[j] *= p[j];
            // A unit of local error in the units of d is 1/p_j in these.
            spread_ = std::max(spread_, 1.0 / p[j]);
        }
        carry_states(factors, distance, companions);
    }

    // The first step's start: its double solution x, the runs not yet apart.
    void begin(const std::vector<double>& x) {
        for (std::size_t j = 0; j < x.size(); ++j) x_[j] = {two_sum(x[j], 0.0), {}};
        // The sources' rows of every step's forcing, formed once: a step forms its companions' rows.
        forcing_.fill(state_, rhs_);
        first_drivers_ = forcing_.first_drivers();
    }

    // The last step, bounded in full.
    void last_step() {
        forcing_.refill(state_, first_drivers_, rhs_);
        refiner_.refine(rhs_, x_, &bound_);
        for (std::size_t i = 0; i < bound_.size(); ++i) bound_[i] += states_ * carried_[i];
    }

    // A step before the last, with the next step's double solve (`next_rhs` into `next_x`,
    // unchecked) on the way.
    void step(const std::vector<double>& next_rhs, std::vector<double>& next_x) {
        forcing_.refill(state_, first_drivers_, rhs_);
        double largest = 0.0;
        const double correction = refiner_.correct_real(rhs_, x_, next_rhs, next_x, largest);
        // The residual of row i: the rounding of the last correction's solve and of how far the
        // equations lie from the factors times it, and the pairs' rounding of its terms, whose
        // sizes are magnitude_i + 2·S_i·largest.
        const double residual = largest_row_residual({rhs_.magnitude.data(), doubled_sizes_.data(), pair_units_.data(),
                                                      correction_.data(), sizes_.data(), sizes_.size()},
                                                     largest, correction);
        residual_ = residual;
        carried_states_ = states_;
        // The states of this step take the error of this step's residual on top of what the
        // earlier ones carry, each as far as the powers of T reach it.
        if (residual > 0.0) states_ += amplification_ * spread_ * residual;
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

    // The observed node of the step just taken (0 for ground), with its bound.
    Bounded observed() const {
        if (observed_ < 0) return {};
        const auto i = static_cast<std::size_t>(observed_);
        const double bound = bound_.empty() ? carried_states_ * carried_[i] + residual_ * local_[i] : bound_[i];
        return {wide(x_[i].re), static_cast<Wide>(bound)};
    }

    // The last step, once taken.
    BoundedSolution solution() const { return {x_, bound_}; }

    const std::vector<DoubleDouble>& state() const { return state_; }

    // The state after this step, whose double solution is x, and the next step's start: its
    // double solution `next` with the difference of the runs at this one.
    void advance(const std::vector<double>& x, const std::vector<double>& next, const std::vector<StateSource>& sources) {
        if (fused_multiply_add()) {
            states_fused(sources, state_, x_);
        } else {
            states_plain(sources, state_, x_);
        }
        // Its imaginary parts stay 0: a real run never writes one.
        carry_difference(x.data(), next.data(), x.size(), x_.data());
    }

private:
    static constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();

    // u ≥ |A⁻¹|·|B|·d: how far every state at most its unit d_j moves the next step's solution.
    void carry_states(const FactorizedSystem& factors, const std::vector<Cancellation>& distance,
                      const std::vector<TypedForcing::Companion>& companions) {
        std::vector<double> moved(typed_.size, 0.0);
        for (std::size_t j = 0; j < companions.size(); ++j) {
            const TypedForcing::Companion& c = companions[j];
            const double size = std::fabs(c.coefficient.hi) * (1.0 + 0x1p-50) * scales_[j];
            for (const int row : {c.row_a, c.row_b}) {
                if (row >= 0) moved[static_cast<std::size_t>(row)] += size;
            }
        }
        carried_ = factors.inverse_bound(moved, &distance);
    }

    const Network& network_;
    TypedMatrix typed_;
    TypedForcing forcing_;
    Refiner refiner_;
    std::vector<DoubleDouble> state_;
    std::vector<ExtendedComplex> x_;
    std::vector<double> bound_;  // of the last step
    int observed_;
    std::vector<double> sizes_;       // S: per row, the sizes of its coefficients
    std::vector<double> doubled_sizes_;  // 2·S, as a step's row sizes take it (the doubling is exact)
    std::vector<double> pair_units_;  // per row, 8 units of the pairs' rounding per term its residual sums
    std::vector<double> local_;       // v ≥ |A⁻¹|·S
    std::vector<double> carried_;     // u ≥ |A⁻¹|·|B|·d
    std::vector<double> correction_;  // per row, its residual per unit of a correction's largest entry
    std::vector<double> scales_;      // per state, the unit it is measured in: d_j = (E·v)_j, times p_j
    double spread_ = 1.0;             // the largest 1/p_j
    double amplification_ = 1.0;      // K
    double states_ = 0.0;             // σ: every state's error after the step just taken is at most σ·d
    double carried_states_ = 0.0;     // σ before it
    double residual_ = 0.0;           // max(|r|/S) of the step just taken
    TypedVector rhs_;
    std::vector<std::uint8_t> first_drivers_;  // the forcing's first_drivers()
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
    const RealForcing forcing(network, law_context(network), ends);
    const std::vector<StateSource> sources = state_sources(network, ends);
    std::vector<double> state = part_state(network, memory);
    // Sources and the step are fixed, so the companion matrix is the same at every step; every
    // transient quantity is real, and so is the arithmetic of each step.
    const FactorizedSystem system(stamp_sparse(network, ends, memory).matrix);
    const int observed = index(network, observe);
    const int stride = steps / 200;
    const double h = network.step;
    std::vector<double> rhs, x, next;
    FactorizedSystem::RealScratch solving;
    StepReplay replaying(network, ends);
    ReplayScratch<double> bounded_replay;
    if (record) {
        result.points.reserve(recorded_count(steps));
        result.conditioning = system.screened_conditioning();
    }
    TypedRun typed(network, ends, system, steps, state, record ? observed : -1);
    for (const double value : state) result.scale = std::max(result.scale, std::fabs(value));
    if (steps >= 1) {
        forcing(state, rhs);
        result.max_residual = system.solve(rhs, x, solving, result.max_residual);
        typed.begin(x);
    }
    // Each step's double solution x is solved beside the typed correction of the step before.
    for (int i = 1; i <= steps; ++i) {
        // A run that records keeps the largest KCL figure; one that does not, the decision alone.
        ReplayResult check;
        if (record) check = replaying(x, state);
        if (!(record ? laws_hold(check) : replaying.holds(x, state))) {
            // Measured once more within the bounds of this step's own rounding: the same step
            // refined from the same state.
            check = replay(network, ends, x, state, bounded_replay, typed.own_bound(system, x, state));
            if (!laws_hold(check)) fail("Transient branch-law replay failed; reduce scaling or review the circuit");
        }
        if (record) result.max_kcl = worse(result.max_kcl, check.kcl);
        result.scale = std::max(result.scale, replaying.largest());
        const bool recording = record && recorded(i, steps, stride);
        if (i == steps) {
            typed.last_step();
            if (recording) result.points.push_back({i * h, value_at(x, observed), typed.observed()});
            result.rounding = typed.own_bound(system, x, state);
            result.memory = memory_of(network, state);
            result.exact_state = typed.state();
            result.exact = typed.solution();
            break;
        }
        update_state(sources, x, state);
        forcing(state, rhs);
        typed.step(rhs, next);
        if (recording) result.points.push_back({i * h, value_at(x, observed), typed.observed()});
        typed.advance(x, next, sources);
        x.swap(next);
        if (record) {
            result.max_residual = system.accept(rhs, x, solving, result.max_residual);
        } else {
            system.admit(rhs, x, solving);
        }
    }
    result.x.assign(x.begin(), x.end());
    return result;
}

}  // namespace vantrel::workbench
