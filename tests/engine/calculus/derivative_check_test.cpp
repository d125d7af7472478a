#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/calculus/polynomial_calculus.hpp"

namespace vantrel::poly {
namespace {

using Real = long double;

// The check's measured figure computed the plain way: every power of every sampled point
// taken with its own pow call.
Real plain_sum(const std::vector<double>& p, Real t) {
    Real sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) sum += static_cast<Real>(p[i]) * std::pow(t, static_cast<Real>(i));
    return sum;
}

std::string plain_evidence(const std::vector<double>& f, const std::vector<double>& d) {
    Real maximum = 0;
    for (const Real x : {-1.25L, -0.5L, 0.0L, 0.5L, 1.25L}) {
        Real estimate = 8 * plain_sum(f, x + 1e-4L);
        estimate -= plain_sum(f, x + 2e-4L);
        estimate -= 8 * plain_sum(f, x - 1e-4L);
        estimate += plain_sum(f, x - 2e-4L);
        estimate /= 0.0012L;
        const Real exact = plain_sum(d, x);
        Real error = std::fabs(exact - estimate);
        if (std::fabs(exact) > 1) error /= std::fabs(exact);
        if (error > maximum) maximum = error;
    }
    return "Five sample points; maximum scaled error = " + format(static_cast<double>(maximum)) +
           "; tolerance = 1e-7. Sampling is not a symbolic proof.";
}

// The printed figure is the rounding noise of the stencil, so it must come out digit for digit
// as the plain computation gives it: for degrees inside and past the precomputed powers, for
// coefficients at several scales and for right and wrong derivatives.
TEST(VerifyDerivative, EvidenceDigitsEqualThePlainComputation) {
    for (const double scale : {1e-3, 1.0, 37.0, 1e6}) {
        for (std::size_t degree = 0; degree <= 24; ++degree) {
            std::vector<double> f(degree + 1);
            for (std::size_t i = 0; i <= degree; ++i) {
                f[i] = scale * (static_cast<double>((7 * i + 3) % 11) - 4.5 + 0.1 * static_cast<double>(i));
            }
            std::vector<double> right(degree == 0 ? 1 : degree, 0.0);
            for (std::size_t i = 1; i <= degree; ++i) right[i - 1] = static_cast<double>(i) * f[i];
            std::vector<double> wrong = right;
            wrong[0] += 0.25;
            for (const std::vector<double>& d : {right, wrong}) {
                EXPECT_EQ(verify_derivative(Polynomial{f}, Polynomial{d}).evidence, plain_evidence(f, d))
                    << degree << " at scale " << scale;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel::poly
