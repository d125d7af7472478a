// The arithmetic beyond double that the laboratory's accuracy rests on, besides the engine's pairs
// of doubles (the working precision of a refinement's residual), its Wide π and the Wide a
// number received as a double stands for: complex numbers of the engine's Wide and the sine and
// cosine of an angle in degrees. Pure functions.
#pragma once

#include <cmath>
#include <complex>

#include "engine/core/double_double.hpp"
#include "engine/core/precision.hpp"

namespace vantrel::workbench {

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

// cos and sin of `degrees` (|degrees| ≤ 360000): exactly 1 and 0 (or their signed forms) at the
// multiples of 90, elsewhere within a few units of the Wide's last place.
WideComplex unit_phasor(Wide degrees);

}  // namespace vantrel::workbench
