// The certified pair: a pair of doubles hi + lo (about 106 bits, in hardware) with a bound on its
// distance from the exact value of the typed numbers it was formed from. It is the first, cheap
// computation of a family whose double answers cancel too deeply for a Certified's 53 bits to
// confirm them (an elimination's entries): each operation is the pair operation of
// double_double.hpp, which adds its own rounding of a few units of 2^-106 relative to the result,
// and adds that to the bound, so the bounds stay near 106 bits where plain doubles would leave 53.
// Where a pair's bound leaves a decision open, the computation throws UndecidedInDouble and the
// bounded Wide twin decides, as for Certified. Pure functions: safe from any thread.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/double_double.hpp"
#include "engine/core/precision.hpp"

namespace vantrel {

struct CertifiedPair {
    double hi = 0;
    double lo = 0;
    double error = 0;

    // The value as a double with a bound that also covers lo.
    Certified certified() const;
    // The pair without its bound, for the pair arithmetic the operations are made of.
    DoubleDouble pair() const { return {hi, lo}; }
};

// The pair sum (within 3·2^-106 of the exact sum of the two pairs); its rounding is 0 when the
// operands are plain doubles, whose sum and its error the pair holds exactly.
CertifiedPair operator+(const CertifiedPair& x, const CertifiedPair& y);
CertifiedPair operator-(const CertifiedPair& x);
CertifiedPair operator-(const CertifiedPair& x, const CertifiedPair& y);
// The pair product (within 4·2^-106 of the exact product); exact for two doubles, whose product
// the pair holds, unless it is too small for its error to be exact. An exact zero times anything
// is an exact zero.
CertifiedPair operator*(const CertifiedPair& x, const CertifiedPair& y);
// The pair quotient, within 16·2^-106 of the exact quotient; an infinite bound when y's bound
// reaches y's value.
CertifiedPair operator/(const CertifiedPair& x, const CertifiedPair& y);
// The pair root of x ≥ 0, within 8·2^-106 of the exact root. The carried bound moves it by
// |√x' − √x| ≤ |x' − x|/√x, and at most √|x' − x|; a value within its bound of 0 has the root of
// its bound as error.
CertifiedPair bounded_sqrt(const CertifiedPair& x);

// True for an exact zero (value and bound 0).
bool exact_zero(const CertifiedPair& x);
// True for an exact zero, false for a value clear of zero by twice its bound; throws
// UndecidedInDouble for anything else (the Wide twin decides it).
bool indistinguishable_from_zero(const CertifiedPair& x);

// --- definitions: inline, as the pair arithmetic they are made of, for the eliminations that run
// them in their innermost loops ---

namespace certified_pair_detail {

constexpr double pair_unit = 0x1p-106;
// Below this the pairs' rounding errors may be subnormal and lost: a nonzero value so small gets
// its whole size as error.
constexpr double lowest_pair = 0x1p-900;

// A bound rounded up past the few roundings that formed it.
inline double up(double x) { return x * (1 + 0x1p-50); }

inline double size(const CertifiedPair& x) { return std::fabs(x.hi) + std::fabs(x.lo); }

// A result hi + lo with its own rounding (`units` of 2^-106 relative to it) added to the bound
// carried in. A result near or below the bottom of double's range (0 included, where the exact
// one is not: `nonzero`) keeps its whole size and more as error.
inline CertifiedPair rounded(DoubleDouble result, double carried, double units, bool nonzero = false) {
    const auto [hi, lo] = result;
    if (!std::isfinite(hi) || !std::isfinite(carried)) return {hi, 0, HUGE_VAL};
    double own = units * pair_unit * std::fabs(hi);
    if ((hi != 0 || nonzero) && std::fabs(hi) < lowest_pair) own = std::fabs(hi) + 0x1p-1000;
    const double error = carried + own;
    return {hi, lo, error == 0 ? 0 : up(error)};
}

}  // namespace certified_pair_detail

inline Certified CertifiedPair::certified() const {
    return {hi, lo == 0 && error == 0 ? 0 : certified_pair_detail::up(std::fabs(lo) + error)};
}

inline bool exact_zero(const CertifiedPair& x) { return x.hi == 0 && x.lo == 0 && x.error == 0; }

inline CertifiedPair operator+(const CertifiedPair& x, const CertifiedPair& y) {
    const bool exact = x.lo == 0 && y.lo == 0;
    return certified_pair_detail::rounded(x.pair() + y.pair(), x.error + y.error, exact ? 0 : 4);
}

inline CertifiedPair operator-(const CertifiedPair& x) { return {-x.hi, -x.lo, x.error}; }

inline CertifiedPair operator-(const CertifiedPair& x, const CertifiedPair& y) { return x + -y; }

inline CertifiedPair operator*(const CertifiedPair& x, const CertifiedPair& y) {
    using namespace certified_pair_detail;
    if (exact_zero(x) || exact_zero(y)) return {};
    const DoubleDouble product = x.pair() * y.pair();
    double carried = 0;
    if (x.error != 0 || y.error != 0) carried = size(x) * y.error + size(y) * x.error + x.error * y.error + 0x1p-1070;
    const bool exact = x.lo == 0 && y.lo == 0 && std::fabs(x.hi * y.hi) >= lowest_pair;
    return rounded(product, carried, exact ? 0 : 5, x.hi != 0 && y.hi != 0);
}

inline CertifiedPair operator/(const CertifiedPair& x, const CertifiedPair& y) {
    using namespace certified_pair_detail;
    const double divisor = size(y);
    if (!(y.error < std::fabs(y.hi) - std::fabs(y.lo))) return {x.hi / (y.hi == 0 ? 1 : y.hi), 0, HUGE_VAL};
    if (exact_zero(x)) return {};
    const DoubleDouble quotient = x.pair() / y.pair();
    double carried = 0;
    if (x.error != 0 || y.error != 0) {
        const double smallest = std::fabs(y.hi) - std::fabs(y.lo);
        // Divided through by the divisor first: its square may overflow.
        carried = (size(x) * (y.error / smallest) + x.error * (divisor / smallest)) / (smallest - y.error) + 0x1p-1070;
    }
    return rounded(quotient, carried, 32, x.hi != 0);
}

inline CertifiedPair bounded_sqrt(const CertifiedPair& x) {
    using namespace certified_pair_detail;
    if (exact_zero(x)) return {};
    const double smallest = std::fabs(x.hi) - std::fabs(x.lo);
    if (!(x.hi > 0) || !(smallest > x.error)) return {0, 0, up(std::sqrt(size(x) + x.error))};
    const double carried = x.error == 0 ? 0 : std::min(x.error / std::sqrt(smallest - x.error), std::sqrt(x.error));
    return rounded(pair_sqrt(x.pair()), carried, 8);
}

inline bool indistinguishable_from_zero(const CertifiedPair& x) {
    if (exact_zero(x)) return true;
    if (std::fabs(x.hi) - std::fabs(x.lo) > 2 * x.error) return false;
    throw UndecidedInDouble();
}

}  // namespace vantrel
