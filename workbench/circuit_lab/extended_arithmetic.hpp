// The arithmetic beyond double that the laboratory's accuracy rests on: pairs of doubles whose
// sums and products carry about 106 bits (the working precision of a refinement's residual),
// complex numbers of the engine's Wide, the Wide π and the sine and cosine of an angle in
// degrees, and the Wide a number received as a double stands for. Pure functions.
#pragma once

#include <cmath>
#include <complex>

#include "engine/core/precision.hpp"

namespace vantrel::workbench {

// hi + lo with |lo| at most half a unit in the last place of hi: a number of about 106 bits.
struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;
};

// The exact sum and product of two doubles as hi + lo (the product by a fused multiply-add).
inline DoubleDouble two_sum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

inline DoubleDouble two_product(double a, double b) {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

// The pair nearest a + b, normalised.
inline DoubleDouble normalised(double a, double b) { return two_sum(a, b); }

inline DoubleDouble operator+(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble s = two_sum(x.hi, y.hi);
    return normalised(s.hi, s.lo + x.lo + y.lo);
}

inline DoubleDouble operator-(DoubleDouble x) { return {-x.hi, -x.lo}; }

inline DoubleDouble operator*(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble p = two_product(x.hi, y.hi);
    return normalised(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

inline Wide wide(DoubleDouble x) { return static_cast<Wide>(x.hi) + static_cast<Wide>(x.lo); }

// The pair nearest x.
inline DoubleDouble split(Wide x) {
    const double hi = static_cast<double>(x);
    return {hi, static_cast<double>(x - static_cast<Wide>(hi))};
}

// A complex number of Wide parts.
struct WideComplex {
    Wide re = 0;
    Wide im = 0;
};

inline WideComplex operator+(const WideComplex& x, const WideComplex& y) { return {x.re + y.re, x.im + y.im}; }
inline WideComplex operator-(const WideComplex& x, const WideComplex& y) { return {x.re - y.re, x.im - y.im}; }
inline WideComplex operator-(const WideComplex& x) { return {-x.re, -x.im}; }
inline WideComplex operator*(const WideComplex& x, const WideComplex& y) {
    return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
inline WideComplex& operator+=(WideComplex& x, const WideComplex& y) { return x = x + y; }

inline WideComplex wide(std::complex<double> z) { return {static_cast<Wide>(z.real()), static_cast<Wide>(z.imag())}; }
inline std::complex<double> narrow(const WideComplex& z) {
    return {static_cast<double>(z.re), static_cast<double>(z.im)};
}
// |re| + |im|: at least the modulus and at most √2 times it, without a square root.
inline double size_of(const WideComplex& z) { return static_cast<double>(wide_abs(z.re) + wide_abs(z.im)); }

// π to the Wide's precision (within a unit of its last place).
Wide wide_pi();

// cos and sin of `degrees` (|degrees| ≤ 360000): exactly 1 and 0 (or their signed forms) at the
// multiples of 90, elsewhere within a few units of the Wide's last place.
WideComplex unit_phasor(Wide degrees);

// The number that a double received from a reader of decimal text (a JSON number) stands for:
// the decimal of its shortest text that reads back to it, which is the text as typed whenever
// that had at most 15 significant digits. Infinities and NaN are returned as they are.
Wide typed_number(double value);

}  // namespace vantrel::workbench
