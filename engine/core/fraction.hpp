// Exact values of typed decimals and fractions, as far as 128-bit integers and a power of ten
// hold them: the proof that a computed value is exactly what its text says (0.1 + 0.2 is 0.3,
// 1/3 − 1/3 is 0, 1/3·3 is 1, 1e-160² is 1e-320), where the bounded computations can only bound
// it. Every operation returns nothing where a numerator or denominator would not fit, so an
// absent fraction means "not proved", never "not exact". Pure functions: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

__extension__ typedef __int128 FractionInteger;

// (numerator/denominator)·10^exponent, numerator/denominator in lowest terms with the
// denominator positive and neither divisible by 10 (0 is {0, 1, 0}).
struct Fraction {
    FractionInteger numerator = 0;
    FractionInteger denominator = 1;
    long exponent = 0;
};

// True when x and y are shown to be the same number; false where they differ or where the
// comparison would not fit (they are then not proved equal).
bool same_value(const Fraction& x, const Fraction& y);

// The whole `text` as a plain decimal ([+-]digits[.digits][(e|E)[+-]digits]) of at most 36
// significant digits.
std::optional<Fraction> decimal_fraction(std::string_view text);

std::optional<Fraction> sum(const Fraction& x, const Fraction& y);
Fraction negated(const Fraction& x);
std::optional<Fraction> product(const Fraction& x, const Fraction& y);
// Nothing for a zero divisor.
std::optional<Fraction> quotient(const Fraction& x, const Fraction& y);
// x^n; nothing for 0 to a power n ≤ 0.
std::optional<Fraction> whole_power(const Fraction& x, std::int64_t n);
// The square root of a fraction whose numerator and denominator are perfect squares and whose
// exponent is even.
std::optional<Fraction> exact_root(const Fraction& x);

}  // namespace vantrel
