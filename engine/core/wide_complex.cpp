/*
 * Complex arithmetic on Bounded parts, each result formed by the Bounded operations on the parts
 * so that it carries their error bounds. Division multiplies by the conjugate and divides both
 * parts by the squared modulus. The magnitude instead takes the square root of the plain values
 * and builds its bound apart.
 */
#include "engine/core/wide_complex.hpp"

namespace vantrel {

BoundedComplex operator+(const BoundedComplex& x, const BoundedComplex& y) { return {x.re + y.re, x.im + y.im}; }
BoundedComplex operator-(const BoundedComplex& x, const BoundedComplex& y) { return {x.re - y.re, x.im - y.im}; }
BoundedComplex operator-(const BoundedComplex& x) { return {-x.re, -x.im}; }

BoundedComplex operator*(const BoundedComplex& x, const BoundedComplex& y) {
    return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// For y = 3 + 4i, x is multiplied by 3 − 4i and each part divided by 25.
BoundedComplex operator/(const BoundedComplex& x, const BoundedComplex& y) {
    const Bounded size = squared_modulus(y);
    const BoundedComplex product = x * conjugate(y);
    return {product.re / size, product.im / size};
}

BoundedComplex conjugate(const BoundedComplex& z) { return {z.re, -z.im}; }

Bounded squared_modulus(const BoundedComplex& z) { return z.re * z.re + z.im * z.im; }

Bounded magnitude(const BoundedComplex& z) {
    // |z| moves by at most the modulus of the parts' errors, itself at most their sum.
    const Wide value = wide_sqrt(z.re.value * z.re.value + z.im.value * z.im.value);
    // Four unit roundoffs of the result are added for the Wide's own rounding in the squares, sum
    // and root.
    return {value, z.re.error + z.im.error + 4 * static_cast<Wide>(wide_unit_roundoff) * value};
}

}  // namespace vantrel
