// The evaluation of a finite, explicitly indexed sequence's bilateral Z transform.
#pragma once

#include <complex>
#include <vector>

namespace vantrel::workbench::digital {

// X(z) = Σ x[k]·z^(−(origin + k)) by a Horner pass in 1/z over the nonzero span, shifted by an
// integer power of z. Throws "The finite sequence has a pole at z=0; choose a nonzero evaluation
// point" at z = 0 when a nonzero sample has a positive index, and "Z-transform evaluation
// overflowed. Choose a point nearer the unit circle or a shorter/less extreme sequence." for a
// value that is not finite.
std::complex<double> finite_z_value(const std::vector<double>& x, int origin, std::complex<double> z);

using Wide = std::complex<long double>;

// X at a point checked the long way: every nonzero sample times its own power of z, in long
// double, with the sum of the terms' moduli.
struct DirectSum {
    Wide value;
    long double size = 0.0L;
};

// The direct sum of Σ x[k]·z^(−(origin + k)), each power formed apart from the others.
DirectSum direct_sum(const std::vector<double>& x, int origin, std::complex<double> z);

}  // namespace vantrel::workbench::digital
