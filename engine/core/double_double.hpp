// Arithmetic past one rounding, shared by every computation that needs more than its working
// precision: the error-free transformations (the exact rounding error of a sum or a product,
// itself a number of the same type) and pairs of doubles hi + lo that carry about 106 bits in
// hardware. The pair arithmetic has no error bound of its own; a computation that needs one (the
// certified pairs of certified_pair.hpp) adds it around these operations, and one that only needs the
// bits (a refinement's residual) uses them as they are. Pure functions: safe from any thread.
#pragma once

#include <cmath>

#include "engine/core/precision.hpp"

namespace vantrel {

// --- error-free transformations ---

// The exact rounding error of the correctly rounded sum s = a + b, in double or in Wide: 0 where
// the sum is exact. s − a is the part of b that the sum kept, exactly, and what is left of a and
// b after it is the error, whatever the order of their sizes (subnormals included).
template <class Float>
Float sum_error(Float a, Float b, Float s) {
    const Float b_part = s - a;
    const Float a_part = s - b_part;
    return (a - a_part) + (b - b_part);
}

// The exact rounding error of the double product p = a·b, which the fused multiply-add holds:
// exact as long as that error is not below double's normal range (|p| above about 2^-969).
// It and the pair operations built on it are always inlined, so that a kernel compiled for
// processors with fused multiply-add forms each fma as one instruction rather than a call.
[[gnu::always_inline]] inline double product_error(double a, double b, double p) { return std::fma(a, b, -p); }

// The same for a Wide product, 0 when the Wide holds it exactly. Each factor is split into halves
// of 56 and 57 bits whose four products are exact, and p is taken off them from the largest down.
// Products near the bottom of the Wide's range, where the halves would underflow, are given their
// whole value as error.
inline Wide product_error(Wide a, Wide b, Wide p) {
    // 2^-16000: well above the Wide's smallest normal number (about 2^-16382) even after a split.
    constexpr Wide lowest_exact_product = [] {
        Wide t = 1;
        for (int i = 0; i < 16; ++i) t *= static_cast<Wide>(0x1p-1000);
        return t;
    }();
    if (p != 0 && wide_abs(p) < lowest_exact_product) return wide_abs(p);
    // Multiplying by 2^57 + 1 and taking the product back off leaves the high 56 bits of x; the
    // rest fits in 57, so that each product of halves fits in the Wide's 113 bits.
    const Wide splitter = static_cast<Wide>(0x1p57) + 1;
    const auto split = [&splitter](Wide x, Wide& high, Wide& low) {
        const Wide c = splitter * x;
        high = c - (c - x);
        low = x - high;
    };
    Wide a_high = 0, a_low = 0, b_high = 0, b_low = 0;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    return (((a_high * b_high - p) + a_high * b_low) + a_low * b_high) + a_low * b_low;
}

// --- pairs of doubles ---

// hi + lo with |lo| at most half a unit in the last place of hi: a number of about 106 bits.
struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;
};

// The exact sum of two doubles as the rounded sum and its error.
[[gnu::always_inline]] inline DoubleDouble two_sum(double a, double b) {
    const double s = a + b;
    return {s, sum_error(a, b, s)};
}

// The same, cheaper, where |a| ≥ |b| (or a is 0): the part of b the sum kept is then s − a.
[[gnu::always_inline]] inline DoubleDouble fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// The exact product of two doubles as the rounded product and its error.
[[gnu::always_inline]] inline DoubleDouble two_product(double a, double b) {
    const double p = a * b;
    return {p, product_error(a, b, p)};
}

// The sum: high parts and low parts are each added exactly, and the errors are folded into the
// high sum with two renormalisations; within 3·2^-106 of the exact sum, whatever the signs.
inline DoubleDouble operator+(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble high = two_sum(x.hi, y.hi);
    const DoubleDouble low = two_sum(x.lo, y.lo);
    const DoubleDouble first = fast_two_sum(high.hi, high.lo + low.hi);
    return fast_two_sum(first.hi, first.lo + low.lo);
}

inline DoubleDouble operator-(DoubleDouble x) { return {-x.hi, -x.lo}; }

inline DoubleDouble operator-(DoubleDouble x, DoubleDouble y) { return x + -y; }

// The product: the high parts' product exactly, the cross terms (2^-53 below it) each rounded
// once by the fused multiply-add; within 4·2^-106 of the exact product, and exact for two
// doubles whose product the pair holds.
inline DoubleDouble operator*(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble high = two_product(x.hi, y.hi);
    const double cross = std::fma(x.lo, y.hi, std::fma(x.hi, y.lo, x.lo * y.lo));
    return fast_two_sum(high.hi, high.lo + cross);
}

// The quotient, y.hi ≠ 0: the quotient of the high parts, corrected by the remainder x − q·y
// (its product with y.hi exact) over y.hi; within 16·2^-106 of the exact quotient.
inline DoubleDouble operator/(DoubleDouble x, DoubleDouble y) {
    const double first = x.hi / y.hi;
    const DoubleDouble taken = two_product(y.hi, first);
    const double taken_low = std::fma(y.lo, first, taken.lo);
    const double rest = ((x.hi - taken.hi) + (x.lo - taken_low)) / y.hi;
    return fast_two_sum(first, rest);
}

// The square root, x.hi > 0: the root of the high part, corrected by the remainder x − s²
// (exact by the fused multiply-add) over 2s; within 8·2^-106 of the exact root.
inline DoubleDouble pair_sqrt(DoubleDouble x) {
    const double s = std::sqrt(x.hi);
    const double correction = (std::fma(-s, s, x.hi) + x.lo) / (2 * s);
    return fast_two_sum(s, correction);
}

// The cheaper sum and product, for a computation that measures its error against the sizes of
// the numbers it was formed from rather than against the result (a residual, whose bound is on
// the sum of its terms' moduli):
// - quick_sum adds the high parts exactly and the low parts to that error in double, one
//   renormalisation: within a few units of 2^-106 of |x| + |y| (not of the result, which
//   cancellation may make far smaller);
// - quick_product forms the high parts' product exactly and the cross terms in plain doubles,
//   leaving out lo·lo (2^-106 below the result): within a few units of 2^-106 of |x·y|.
[[gnu::always_inline]] inline DoubleDouble quick_sum(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble high = two_sum(x.hi, y.hi);
    return two_sum(high.hi, high.lo + x.lo + y.lo);
}

[[gnu::always_inline]] inline DoubleDouble quick_product(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble high = two_product(x.hi, y.hi);
    return two_sum(high.hi, high.lo + (x.hi * y.lo + x.lo * y.hi));
}

// The pair's value in Wide: exact where lo's last bit lies within the Wide's 113 bits of hi's
// first, rounded once otherwise.
inline Wide wide(DoubleDouble x) { return static_cast<Wide>(x.hi) + static_cast<Wide>(x.lo); }

// The pair nearest x: its double, and the double nearest what that leaves.
inline DoubleDouble nearest_pair(Wide x) {
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - static_cast<Wide>(hi))};
}

}  // namespace vantrel
