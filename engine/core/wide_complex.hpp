// Complex numbers of the second computation: of Wide parts, for complex values formed from the
// typed numbers (a phasor, a sum of sources, an admittance), and of Bounded parts, each part with
// a bound on its distance from the exact value, whose operations are the Bounded ones on the
// parts. Pure functions: safe from any thread.
#pragma once

#include "engine/core/precision.hpp"

namespace vantrel {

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

// |re| + |im|: at least the modulus and at most √2 times it, without a square root.
inline double size_of(const WideComplex& z) { return static_cast<double>(wide_abs(z.re) + wide_abs(z.im)); }

// A complex number of Bounded parts.
struct BoundedComplex {
    Bounded re;
    Bounded im;
};

BoundedComplex operator+(const BoundedComplex& x, const BoundedComplex& y);
BoundedComplex operator-(const BoundedComplex& x, const BoundedComplex& y);
BoundedComplex operator-(const BoundedComplex& x);
BoundedComplex operator*(const BoundedComplex& x, const BoundedComplex& y);
// The quotient x·ȳ/|y|²; infinite bounds where y cannot be told from 0.
BoundedComplex operator/(const BoundedComplex& x, const BoundedComplex& y);
BoundedComplex conjugate(const BoundedComplex& z);
// |z|² and |z|.
Bounded squared_modulus(const BoundedComplex& z);
Bounded magnitude(const BoundedComplex& z);

}  // namespace vantrel
