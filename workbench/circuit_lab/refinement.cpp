#include "workbench/circuit_lab/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "workbench/circuit_lab/step_kernels.hpp"

namespace vantrel::workbench {
namespace {

// One unit of the pairs' precision, 2^-106.
constexpr double kPairUnit = 0x1p-106;
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();
// A residual within this many units of its row's magnitudes is all the pairs can tell from 0.
constexpr double kSettled = 16.0 * kPairUnit;
// Corrections at most, and how far below the solution a correction must fall before a run's
// intermediate step stops refining.
constexpr int kRounds = 12;
constexpr double kNegligibleStep = 0x1p-45;
// A correction that shrinks by less than this factor shows the double factors too far from
// the typed equations.
constexpr double kSlow = 0.25;

double largest_modulus(const ComplexVector& v) {
    double largest = 0.0;
    for (const std::complex<double> z : v) largest = std::max(largest, modulus(z));
    return largest;
}

double largest_modulus(const std::vector<ExtendedComplex>& v) {
    double largest = 0.0;
    for (const ExtendedComplex& z : v) largest = std::max(largest, std::fabs(z.re.hi) + std::fabs(z.im.hi));
    return largest;
}

}  // namespace

namespace {

// How far typed entry e lies from the factors' entry g at its place.
double entry_distance(const TypedMatrix& typed, std::uint32_t e, std::complex<double> g) {
    const auto part = [](const DoubleDouble& t, double value) {
        return (std::fabs(t.hi - value) + std::fabs(t.lo)) * (1.0 + 0x1p-50);
    };
    return part(typed.value[e].re, g.real()) + part(typed.value[e].im, g.imag());
}

}  // namespace

void entry_distances(const FactorizedSystem& factors, const TypedMatrix& typed, std::vector<double>& distances,
                     const std::vector<std::uint32_t>* only) {
    distances.resize(typed.column.size());
    // The factors' entry at column j of a row, zero where they have none: from `k` on, for the
    // columns of a row met in ascending order.
    const auto given_at = [](const FactorizedSystem::GivenRow& given, std::uint32_t j, std::uint32_t& k) {
        while (k < given.count && given.column[k] < j) ++k;
        return k < given.count && given.column[k] == j ? given.value[k] : std::complex<double>{};
    };
    if (only != nullptr) {
        for (const std::uint32_t e : *only) {
            const auto row = static_cast<std::size_t>(std::upper_bound(typed.start.begin(), typed.start.end(), e) -
                                                      typed.start.begin() - 1);
            std::uint32_t k = 0;
            distances[e] = entry_distance(typed, e, given_at(factors.given_row(row), typed.column[e], k));
        }
        return;
    }
    for (std::size_t i = 0; i < typed.size; ++i) {
        const FactorizedSystem::GivenRow given = factors.given_row(i);
        std::uint32_t k = 0;
        for (std::uint32_t e = typed.start[i]; e < typed.start[i + 1]; ++e) {
            distances[e] = entry_distance(typed, e, given_at(given, typed.column[e], k));
        }
    }
}

void list_distances(const TypedMatrix& typed, const std::vector<double>& distances, std::vector<Cancellation>& list) {
    list.clear();
    list.reserve(typed.column.size());
    for (std::size_t i = 0; i < typed.size; ++i) {
        for (std::uint32_t e = typed.start[i]; e < typed.start[i + 1]; ++e) {
            if (distances[e] > 0.0) list.push_back({static_cast<std::uint32_t>(i), typed.column[e], distances[e]});
        }
    }
}

std::vector<Cancellation> distance_between(const FactorizedSystem& factors, const TypedMatrix& typed) {
    std::vector<double> distances;
    entry_distances(factors, typed, distances);
    std::vector<Cancellation> list;
    list_distances(typed, distances, list);
    return list;
}

double Refiner::correct_real(const TypedVector& b, std::vector<ExtendedComplex>& x) {
    return corrected_real(b, x, nullptr, nullptr, nullptr);
}

double Refiner::correct_real(const TypedVector& b, std::vector<ExtendedComplex>& x, const std::vector<double>& beside,
                             std::vector<double>& solution, double& largest) {
    return corrected_real(b, x, &beside, &solution, &largest);
}

double Refiner::corrected_real(const TypedVector& b, std::vector<ExtendedComplex>& x, const std::vector<double>* beside,
                               std::vector<double>* solution, double* largest_x) {
    const FactorizedSystem& factors = *factors_;
    const std::size_t n = typed_->size;
    double last = 0.0;
    bool measured = false;  // whether `size` below holds the largest |x| as x is now
    double size = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        const double largest = typed_residual(*typed_, b, x, real_r_);
        if (!(largest > 0.0) || !std::isfinite(largest)) {
            // Nothing left to correct: no correction's rounding remains in the residual.
            last = 0.0;
            break;
        }
        // Solved at unit size, the residual over its largest entry.
        if (beside != nullptr) {
            factors.substitute_pair(real_r_, largest, *beside, real_y_, beside_y_, real_e_, *solution);
            beside = nullptr;
        } else {
            for (double& value : real_r_) value /= largest;
            factors.substitute(real_r_, real_y_, real_e_, false);
        }
        double step = 0.0;
        size = 0.0;
        measured = true;
        add_real_correction(real_e_.data(), largest, n, x.data(), step, size);
        last = step;
        if (!(step > kNegligibleStep * size)) break;
    }
    if (beside != nullptr) factors.substitute(*beside, beside_y_, *solution, false);
    if (largest_x != nullptr) {
        if (!measured) {
            for (const ExtendedComplex& z : x) size = std::max(size, std::fabs(z.re.hi));
        }
        *largest_x = size;
    }
    return last;
}

void Refiner::forget(const std::vector<std::uint32_t>* changed) {
    nearest_.reset();
    nearest_tried_ = false;
    distance_for_ = nullptr;
    changed_ = changed;
    entry_distance_kept_ = entry_distance_kept_ && changed != nullptr;
}

BoundedSolution Refiner::solve(const TypedVector& b, const ComplexVector& start, const std::vector<double>& uncertainty) {
    BoundedSolution solution;
    solution.x = extended_vector(start);
    refine(b, solution.x, &solution.bound, uncertainty);
    return solution;
}

void Refiner::refine(const TypedVector& b, std::vector<ExtendedComplex>& x, std::vector<double>* bound,
                     const std::vector<double>& uncertainty) {
    const FactorizedSystem* factors = nearest_ ? &*nearest_ : factors_;
    const std::size_t n = typed_->size;
    const bool real = typed_->real && b.real;
    // The solution of real equations is real, whatever rounding the start carries in its
    // imaginary parts (a source's phase of 180 degrees in doubles).
    if (real) {
        for (ExtendedComplex& z : x) z.im = {};
    }
    if (real && bound == nullptr && factors->real()) {
        correct_real(b, x);
        return;
    }
    double previous = 0.0;
    double rate = 0.0;
    for (int round = 0;; ++round) {
        typed_residual(*typed_, b, x, r_, size_);
        // Whether every row is settled, and the largest |r| (as largest_modulus finds it), in one pass.
        bool settled = true;
        double largest = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double size = modulus(r_[i]);
            settled = settled && size <= kSettled * size_[i] + 2.0 * kSmallestSubnormal;
            largest = std::max(largest, size);
        }
        if (settled || !(largest > 0.0) || !std::isfinite(largest) || round == kRounds) break;
        // Solved at unit size, so that a residual of subnormal numbers keeps its digits; in real
        // arithmetic where the equations and the residual are real, as in DC and transient steps.
        const bool real_step = real && factors->real();
        if (real_step) {
            real_r_.resize(n);
            for (std::size_t i = 0; i < n; ++i) real_r_[i] = r_[i].real() / largest;
            factors->substitute(real_r_, real_y_, real_e_, false);
            e_.resize(n);
            for (std::size_t i = 0; i < n; ++i) e_[i] = real_e_[i] * largest;
        } else {
            for (std::complex<double>& z : r_) z /= largest;
            factors->substitute(r_, y_, e_, false);
            for (std::complex<double>& z : e_) z *= largest;
        }
        const double step = largest_modulus(e_);
        if (!std::isfinite(step)) break;
        if (round > 0) rate = step / previous;
        previous = step;
        // A real step's imaginary parts are +0, as real x's are from the start: their sums stay +0.
        for (std::size_t i = 0; i < n; ++i) {
            x[i].re = quick_sum(x[i].re, DoubleDouble{e_[i].real(), 0.0});
            if (!real_step) x[i].im = quick_sum(x[i].im, DoubleDouble{e_[i].imag(), 0.0});
        }
        if (bound == nullptr && !(step > kNegligibleStep * largest_modulus(x))) return;
        if (round >= 1 && rate > kSlow && !nearest_tried_) {
            nearest_tried_ = true;
            try {
                nearest_.emplace(typed_->nearest());
                factors = &*nearest_;
            } catch (const std::runtime_error&) {
                // The typed equations' nearest doubles do not factorise: keep the given factors.
            }
        }
    }
    if (bound == nullptr) return;
    // |exact − x| ≤ |A⁻¹|·(|r| + the rounding of r and of the typed equations + the uncertainty
    // of b), with A⁻¹ the typed equations' inverse, which the factors' inverse bounds where they
    // lie near enough to them (FactorizedSystem::inverse_bound).
    w_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double terms = static_cast<double>(typed_->start[i + 1] - typed_->start[i]) + 2.0;
        // Below the normal range a pair keeps no more than its high part, which rounds by up to the
        // smallest subnormal.
        // A row whose terms are all zero rounds by nothing.
        const double floor = size_[i] > 0.0 ? 8.0 * terms * (kPairUnit * size_[i] + kSmallestSubnormal) : 0.0;
        w_[i] = modulus(r_[i]) * (1.0 + 0x1p-50) + floor + (uncertainty.empty() ? 0.0 : uncertainty[i]);
    }
    if (distance_for_ != factors && factors != factors_) {
        distance_ = distance_between(*factors, *typed_);
        distance_for_ = factors;
    } else if (distance_for_ != factors) {
        entry_distances(*factors, *typed_, entry_distance_, entry_distance_kept_ ? changed_ : nullptr);
        entry_distance_kept_ = true;
        list_distances(*typed_, entry_distance_, distance_);
        distance_for_ = factors;
    }
    // Twice magnitude_bound, or more where the corrections contracted slowly, as the bound has
    // always been wherever the certificate allows it.
    std::vector<double> estimate = factors->magnitude_bound(w_);
    const double factor = rate <= 0.5 ? 1.0 : 0.5 / (1.0 - std::min(rate, 0.9));
    for (double& value : estimate) value *= factor;
    *bound = factors->inverse_bound(w_, &distance_, &estimate);
    for (double& value : *bound) value = std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

BoundedSolution refine_steady(const Network& network, const std::vector<Terminals>& ends,
                              const FactorizedSystem& factors, const ComplexVector& x) {
    const TypedMatrix typed = typed_matrix(network, ends);
    Refiner refiner(factors, typed);
    return refiner.solve(TypedForcing(network, ends).steady(), x);
}

BoundedSolution as_computed(const ComplexVector& x, const std::vector<double>& rounding) {
    return {extended_vector(x), rounding};
}

Equations::Equations(const Network& network, std::vector<Terminals> ends, FactorizedSystem factors,
                     std::vector<TypedAdmittance> extra, const TypedStamps* stamps)
    : network_(&network), ends_(std::move(ends)), factors_(std::move(factors)), extra_(std::move(extra)), stamps_(stamps) {}

const TypedMatrix& Equations::typed() {
    if (!typed_) {
        typed_.emplace(stamps_ != nullptr ? stamps_->matrix() : typed_matrix(*network_, ends_, extra_));
    } else if (!typed_current_) {
        stamps_->matrix(*typed_);
    }
    typed_current_ = true;
    return *typed_;
}

void Equations::renew(const SparseMatrix& matrix, FactorizedSystem::Workspace& workspace) {
    if (stamps_ == nullptr) throw std::logic_error("Only equations formed from stamps are renewed");
    factors_.renew(matrix, workspace);
    typed_current_ = false;
    // The refiner keeps the factors and the typed matrix by reference: both stay where they are.
    if (refiner_) refiner_->forget(&stamps_->varying_entries());
}

BoundedSolution Equations::refined(const TypedRhs& rhs, const ComplexVector& start) {
    // Formed, or brought to the factors now after a renewal, before the refiner reads it.
    const TypedMatrix& typed_now = typed();
    if (!refiner_) refiner_.emplace(factors_, typed_now);
    return refiner_->solve(rhs.b, start, rhs.uncertainty);
}

BoundedSolution Equations::refined_apart(const TypedRhs& rhs, const ComplexVector& start) {
    Refiner refiner(factors_, typed());
    return refiner.solve(rhs.b, start, rhs.uncertainty);
}

Solution::Solution(std::shared_ptr<Equations> equations, ComplexVector x, std::vector<double> rounding, Forcing forcing,
                   bool apart)
    : equations_(std::move(equations)),
      x_(std::move(x)),
      rounding_(std::move(rounding)),
      forcing_(std::move(forcing)),
      apart_(apart) {}

const BoundedSolution& Solution::at(Level level) {
    if (level == Level::rounding) {
        if (!computed_) computed_ = as_computed(x_, rounding_);
        return *computed_;
    }
    if (!refined_) refined_ = apart_ ? equations_->refined_apart(forcing_(), x_) : equations_->refined(forcing_(), x_);
    return *refined_;
}

FrequencyStamps::FrequencyStamps(const Network& network, const std::vector<Terminals>& ends)
    : sparse(network, ends),
      typed(network, ends),
      rhs(stamp_rhs(network, ends, std::vector<double>(network.parts.size(), 0.0))),
      rhs_sizes(forcing_sizes(network, ends, std::vector<double>(network.parts.size(), 0.0))),
      forcing(TypedForcing(network, ends).steady()) {}

std::shared_ptr<Equations> steady_equations(const Network& network, std::vector<Terminals> ends,
                                            const std::vector<Load>& loads, const FrequencyStamps* stamps,
                                            FactorizedSystem::Workspace* workspace) {
    if (stamps != nullptr) {
        const SparseMatrix matrix = stamps->sparse.matrix();
        FactorizedSystem factors = workspace != nullptr ? FactorizedSystem(matrix, *workspace) : FactorizedSystem(matrix);
        return std::make_shared<Equations>(network, std::move(ends), std::move(factors), std::vector<TypedAdmittance>{},
                                           &stamps->typed);
    }
    std::vector<Admittance> solved;
    std::vector<TypedAdmittance> typed;
    for (const Load& load : loads) {
        solved.push_back(load.solved);
        typed.push_back(load.typed);
    }
    FactorizedSystem factors(stamp_sparse(network, ends, Memory{}, solved).matrix);
    return std::make_shared<Equations>(network, std::move(ends), std::move(factors), std::move(typed), nullptr);
}

void renew_steady_equations(std::shared_ptr<Equations>& equations, const Network& network,
                            const std::vector<Terminals>& ends, const FrequencyStamps& stamps,
                            FactorizedSystem::Workspace& workspace) {
    if (equations && equations.use_count() == 1 && &equations->network() == &network &&
        equations->stamps() == &stamps.typed) {
        equations->renew(stamps.sparse.matrix(), workspace);
        return;
    }
    equations = steady_equations(network, ends, {}, &stamps, &workspace);
}

namespace {

// The double solve of the equations with the forcing of `sources`, whose parts' terminals are
// `ends`, or of `stamps` where given, and its rounding bounds.
LinearSolution solved(const Equations& equations, const Network& sources, const std::vector<Terminals>& ends,
                      std::vector<double>& rounding, const FrequencyStamps* stamps = nullptr) {
    if (stamps != nullptr) {
        LinearSolution solution = equations.factors().solve(stamps->rhs);
        rounding = equations.factors().rounding_bounds(solution.x, stamps->rhs_sizes);
        return solution;
    }
    const std::vector<double> state(sources.parts.size(), 0.0);
    LinearSolution solution = equations.factors().solve(stamp_rhs(sources, ends, state));
    rounding = equations.factors().rounding_bounds(solution.x, forcing_sizes(sources, ends, state));
    return solution;
}

}  // namespace

SteadySolve solve_with(const std::shared_ptr<Equations>& equations, const Network& sources,
                       const FrequencyStamps* stamps) {
    std::vector<double> rounding;
    LinearSolution solution = solved(*equations, sources, equations->ends(), rounding, stamps);
    const Equations* shared = equations.get();
    const Network* network = &sources;
    return {Solution(equations, std::move(solution.x), std::move(rounding),
                     [network, shared, stamps] {
                         if (stamps != nullptr) return TypedRhs{stamps->forcing, {}};
                         return TypedRhs{TypedForcing(*network, shared->ends()).steady(), {}};
                     }),
            solution.residual};
}

SteadySolve solve_apart(const std::shared_ptr<Equations>& equations, const Network& sources,
                        std::vector<Terminals> ends) {
    std::vector<double> rounding;
    LinearSolution solution = solved(*equations, sources, ends, rounding);
    const Network* network = &sources;
    return {Solution(
                equations, std::move(solution.x), std::move(rounding),
                [network, ends = std::move(ends)] { return TypedRhs{TypedForcing(*network, ends).steady(), {}}; }, true),
            solution.residual};
}

SteadySolve solve_steady(const Network& network, std::vector<Terminals> ends, const std::vector<Load>& loads) {
    return solve_with(steady_equations(network, std::move(ends), loads), network);
}

}  // namespace vantrel::workbench
