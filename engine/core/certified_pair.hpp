// The certified pair: a pair of doubles hi + lo (about 106 bits, in hardware) with a bound on its
// distance from the exact value of the typed numbers it was formed from. It is the first, cheap
// computation of a family whose double answers cancel too deeply for a Certified's 53 bits to
// confirm them (an elimination's entries): each operation is the pair operation of
// double_double.hpp, which adds its own rounding of a few units of 2^-106 relative to the result,
// and adds that to the bound, so the bounds stay near 106 bits where plain doubles would leave 53.
// Where a pair's bound leaves a decision open, the computation throws UndecidedInDouble and the
// bounded Wide twin decides, as for Certified. Pure functions: safe from any thread.
#pragma once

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

}  // namespace vantrel
