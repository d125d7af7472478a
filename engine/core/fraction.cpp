/*
 * Exact arithmetic on Fraction values, each a ratio of signed 128-bit integers beside a power of
 * ten. Every result passes through normal, which divides out the gcd, keeps the denominator
 * positive and moves factors of ten from both parts into the exponent. Any multiplication,
 * addition or power of ten that would overflow yields nothing instead of a wrong value.
 * decimal_fraction builds a Fraction from text, the arithmetic functions combine them, and
 * same_value compares two by cross-multiplying.
 */
#include "engine/core/fraction.hpp"

#include "engine/core/decimal.hpp"

namespace vantrel {
namespace {

using Magnitude = DecimalSignificand;

// Powers of ten past this are beyond every range the engine computes in.
constexpr long exponent_limit = 100000;

Magnitude magnitude(FractionInteger x) { return x < 0 ? -static_cast<Magnitude>(x) : static_cast<Magnitude>(x); }

// Euclid's algorithm; the result is 0 only when both inputs are 0, which no caller passes, as each
// has a nonzero numerator or a positive denominator.
Magnitude gcd(Magnitude a, Magnitude b) {
    while (b != 0) {
        const Magnitude r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// (n/d)·10^k in the normal form; d ≠ 0. Nothing where the power of ten leaves every range.
std::optional<Fraction> normal(FractionInteger n, FractionInteger d, long k) {
    if (n == 0) return Fraction{};
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const auto g = static_cast<FractionInteger>(gcd(magnitude(n), magnitude(d)));
    n /= g;
    d /= g;
    // n is nonzero here, so both loops end; (70, 3, −1) leaves n = 7 and k = 0, giving {7, 3, 0}.
    for (; n % 10 == 0; n /= 10) ++k;
    for (; d % 10 == 0; d /= 10) --k;
    if (k > exponent_limit || k < -exponent_limit) return std::nullopt;
    return Fraction{n, d, k};
}

std::optional<FractionInteger> times(FractionInteger a, FractionInteger b) {
    FractionInteger r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// n·10^k for 0 ≤ k ≤ 38, where it fits.
std::optional<FractionInteger> shifted(FractionInteger n, long k) {
    // 10^38 is the largest power of ten below 2^127, so past it only zero fits; callers pass only
    // k ≥ 0.
    if (k > 38) return n == 0 ? std::optional<FractionInteger>(0) : std::nullopt;
    return times(n, static_cast<FractionInteger>(whole_powers_of_ten[static_cast<std::size_t>(k)]));
}

// The whole square root of n ≥ 0 when n is a perfect square.
std::optional<FractionInteger> whole_root(FractionInteger n) {
    if (n < 0) return std::nullopt;
    Magnitude low = 0, high = (Magnitude{1} << 64) - 1;
    while (low < high) {
        // Rounding mid up lets low = mid always shrink the range; for n = 49 the search ends at 7,
        // whose square matches.
        const Magnitude mid = (low + high + 1) / 2;
        if (mid * mid <= static_cast<Magnitude>(n)) low = mid;
        else high = mid - 1;
    }
    if (low * low != static_cast<Magnitude>(n)) return std::nullopt;
    return static_cast<FractionInteger>(low);
}

}  // namespace

bool same_value(const Fraction& x, const Fraction& y) {
    // x = y iff x.n·y.d·10^(x.k − y.k) = y.n·x.d.
    const bool x_higher = x.exponent >= y.exponent;
    const Fraction& high = x_higher ? x : y;
    const Fraction& low = x_higher ? y : x;
    const std::optional<FractionInteger> left = times(high.numerator, low.denominator);
    const std::optional<FractionInteger> right = times(low.numerator, high.denominator);
    if (!left || !right) return false;
    const std::optional<FractionInteger> aligned = shifted(*left, high.exponent - low.exponent);
    return aligned && *aligned == *right;
}

std::optional<Fraction> decimal_fraction(std::string_view text) {
    const std::optional<DecimalParts> d = scan_decimal(text);
    // Text with anything after the number, or more significant digits than
    // DecimalParts::kept_digits, gives nothing.
    if (!d || d->end != text.size() || d->significant > DecimalParts::kept_digits) return std::nullopt;
    const auto significand = static_cast<FractionInteger>(d->significand);
    return normal(d->negative ? -significand : significand, 1, d->power);
}

std::optional<Fraction> sum(const Fraction& x, const Fraction& y) {
    if (x.numerator == 0) return y;
    if (y.numerator == 0) return x;
    // Both over the lower power of ten.
    const bool x_higher = x.exponent >= y.exponent;
    const Fraction& high = x_higher ? x : y;
    const Fraction& low = x_higher ? y : x;
    const std::optional<FractionInteger> raised = shifted(high.numerator, high.exponent - low.exponent);
    if (!raised) return std::nullopt;
    const auto g = static_cast<FractionInteger>(gcd(static_cast<Magnitude>(high.denominator), static_cast<Magnitude>(low.denominator)));
    // Over the least common denominator: 1/3 plus (1/6)·10^−1 raises 1 to 10, g = 3, a = 20, b =
    // 1, d = 6, and normal(21, 6, −1) gives (7/2)·10^−1 = 0.35.
    const std::optional<FractionInteger> a = times(*raised, low.denominator / g);
    const std::optional<FractionInteger> b = times(low.numerator, high.denominator / g);
    const std::optional<FractionInteger> d = times(high.denominator / g, low.denominator);
    FractionInteger n = 0;
    if (!a || !b || !d || __builtin_add_overflow(*a, *b, &n)) return std::nullopt;
    return normal(n, *d, low.exponent);
}

Fraction negated(const Fraction& x) { return {-x.numerator, x.denominator, x.exponent}; }

std::optional<Fraction> product(const Fraction& x, const Fraction& y) {
    if (x.numerator == 0 || y.numerator == 0) return Fraction{};
    // Each numerator against the other denominator first, so the products are as small as they can be.
    const auto g1 = static_cast<FractionInteger>(gcd(magnitude(x.numerator), static_cast<Magnitude>(y.denominator)));
    const auto g2 = static_cast<FractionInteger>(gcd(magnitude(y.numerator), static_cast<Magnitude>(x.denominator)));
    const std::optional<FractionInteger> n = times(x.numerator / g1, y.numerator / g2);
    const std::optional<FractionInteger> d = times(x.denominator / g2, y.denominator / g1);
    if (!n || !d) return std::nullopt;
    return normal(*n, *d, x.exponent + y.exponent);
}

std::optional<Fraction> quotient(const Fraction& x, const Fraction& y) {
    if (y.numerator == 0) return std::nullopt;
    // The reciprocal is in the normal form already: its parts are y's, swapped.
    const FractionInteger sign = y.numerator < 0 ? -1 : 1;
    return product(x, Fraction{sign * y.denominator, sign * y.numerator, -y.exponent});
}

std::optional<Fraction> whole_power(const Fraction& x, std::int64_t n) {
    if (x.numerator == 0) return n > 0 ? std::optional<Fraction>(Fraction{}) : std::nullopt;
    std::optional<Fraction> base = x;
    // The reciprocal is taken once, and |n| is formed in unsigned arithmetic so the most negative
    // n does not overflow.
    if (n < 0) base = quotient(Fraction{1, 1, 0}, x);
    std::optional<Fraction> result = Fraction{1, 1, 0};
    for (auto k = n < 0 ? -static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n); k != 0; k >>= 1) {
        if (!base) return std::nullopt;
        if (k & 1U) result = product(*result, *base);
        if (!result) return std::nullopt;
        // Squaring happens only while higher bits remain, so a last square that could overflow is
        // never computed; n = 5 (binary 101) yields x·x⁴ from the bases x, x², x⁴.
        if (k > 1) base = product(*base, *base);
    }
    return result;
}

std::optional<Fraction> exact_root(const Fraction& x) {
    // The exponent must halve exactly, and whole_root refuses a negative numerator; {9, 4, −2} =
    // 0.0225 gives {3, 2, −1} = 0.15.
    if (x.exponent % 2 != 0) return std::nullopt;
    const std::optional<FractionInteger> n = whole_root(x.numerator);
    const std::optional<FractionInteger> d = whole_root(x.denominator);
    if (!n || !d) return std::nullopt;
    return normal(*n, *d, x.exponent / 2);
}

}  // namespace vantrel
