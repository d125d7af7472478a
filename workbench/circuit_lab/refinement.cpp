#include "workbench/circuit_lab/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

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

void Refiner::correct_real(const TypedVector& b, std::vector<ExtendedComplex>& x, std::vector<double>* residual_bound) {
    const FactorizedSystem& factors = nearest_ ? *nearest_ : *factors_;
    const std::size_t n = typed_->size;
    double largest = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        typed_residual(*typed_, b, x, real_r_);
        largest = 0.0;
        for (const double value : real_r_) largest = std::max(largest, std::fabs(value));
        if (!(largest > 0.0) || !std::isfinite(largest)) {
            // Nothing left to correct: no correction's rounding remains in the residual.
            largest = 0.0;
            real_e_.assign(n, 0.0);
            break;
        }
        for (double& value : real_r_) value /= largest;
        factors.substitute(real_r_, real_y_, real_e_, false);
        double step = 0.0, size = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double e = real_e_[i] * largest;
            x[i].re = quick_sum(x[i].re, DoubleDouble{e, 0.0});
            step = std::max(step, std::fabs(e));
            size = std::max(size, std::fabs(x[i].re.hi));
        }
        if (!(step > kNegligibleStep * size)) break;
    }
    if (residual_bound == nullptr) return;
    // After a correction e the residual is what the rounding of e's solve leaves, within a few
    // units of |A|·|e|, and what the pairs leave, within their rounding of the terms.
    residual_bound->assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double reach = std::fabs(b.value[i].re.hi), moved = 0.0;
        for (std::uint32_t e = typed_->start[i]; e < typed_->start[i + 1]; ++e) {
            const std::uint32_t j = typed_->column[e];
            reach += typed_->magnitude[e] * std::fabs(x[j].re.hi);
            moved += typed_->magnitude[e] * std::fabs(real_e_[j] * largest);
        }
        const double terms = static_cast<double>(typed_->start[i + 1] - typed_->start[i]) + 2.0;
        (*residual_bound)[i] =
            32.0 * 0x1p-53 * moved + 8.0 * terms * (kPairUnit * reach + kSmallestSubnormal);
    }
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
        correct_real(b, x, nullptr);
        return;
    }
    double previous = 0.0;
    double rate = 0.0;
    for (int round = 0;; ++round) {
        typed_residual(*typed_, b, x, r_, size_);
        bool settled = true;
        for (std::size_t i = 0; i < n; ++i) {
            settled = settled && modulus(r_[i]) <= kSettled * size_[i] + 2.0 * kSmallestSubnormal;
        }
        const double largest = largest_modulus(r_);
        if (settled || !(largest > 0.0) || !std::isfinite(largest) || round == kRounds) break;
        // Solved at unit size, so that a residual of subnormal numbers keeps its digits; in real
        // arithmetic where the equations and the residual are real, as in DC and transient steps.
        if (real && factors->real()) {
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
        for (std::size_t i = 0; i < n; ++i) {
            x[i].re = quick_sum(x[i].re, DoubleDouble{e_[i].real(), 0.0});
            x[i].im = quick_sum(x[i].im, DoubleDouble{e_[i].imag(), 0.0});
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
    // of b), with A⁻¹ the typed equations' inverse: the factors' inverse bounds it to within the
    // contraction the corrections showed, twice over while they at least halved.
    w_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double terms = static_cast<double>(typed_->start[i + 1] - typed_->start[i]) + 2.0;
        // Below the normal range a pair keeps no more than its high part, which rounds by up to the
        // smallest subnormal.
        w_[i] = modulus(r_[i]) * (1.0 + 0x1p-50) + 8.0 * terms * (kPairUnit * size_[i] + kSmallestSubnormal) +
                (uncertainty.empty() ? 0.0 : uncertainty[i]);
    }
    *bound = factors->magnitude_bound(w_);
    const double factor = rate <= 0.5 ? 2.0 : 1.0 / (1.0 - std::min(rate, 0.9));
    for (double& value : *bound) value = std::isnan(value) ? std::numeric_limits<double>::infinity() : factor * value;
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

}  // namespace vantrel::workbench
