#include "engine/core/wide_complex.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

BoundedComplex exact(Wide re, Wide im) { return {{re, 0}, {im, 0}}; }

// Whether the bounded number holds the decimal `text` within its bound.
bool holds(const Bounded& x, const char* text) { return wide_abs(x.value - *read_wide(text)) <= x.error; }

// Each operation against results worked out by hand in exact fractions: whole results come out
// exact, the others within their bounds, at the Wide's precision.
TEST(BoundedComplexArithmetic, HoldsTheExactResults) {
    const BoundedComplex a = exact(1, 2), b = exact(3, 4);
    const BoundedComplex product = a * b;  // (1 + 2j)(3 + 4j) = −5 + 10j
    EXPECT_TRUE(product.re.value == -5 && product.im.value == 10 && product.re.error == 0 && product.im.error == 0);
    const BoundedComplex sum = a + b - exact(4, 6);
    EXPECT_TRUE(sum.re.value == 0 && sum.im.value == 0 && sum.re.error == 0 && sum.im.error == 0);
    const BoundedComplex quotient = a / b;  // (11 + 2j)/25
    EXPECT_TRUE(holds(quotient.re, "0.44") && holds(quotient.im, "0.08"));
    EXPECT_TRUE(quotient.re.error < static_cast<Wide>(1e-32) && quotient.im.error < static_cast<Wide>(1e-32));
    EXPECT_TRUE(conjugate(a).im.value == -2);
    const BoundedComplex negated = -a;
    EXPECT_TRUE(negated.re.value == -1 && negated.im.value == -2);
    const Bounded squared = squared_modulus(b);
    EXPECT_TRUE(squared.value == 25 && squared.error == 0);
    EXPECT_TRUE(holds(magnitude(b), "5"));
    EXPECT_TRUE(holds(magnitude(exact(1, 1)), "1.414213562373095048801688724209698"));
}

// Parts known only within their bounds carry them; a divisor that cannot be told from 0 leaves
// the quotient unbounded.
TEST(BoundedComplexArithmetic, CarriesBoundsAndRefusesAnUncertainDivisor) {
    const BoundedComplex rough{{2, static_cast<Wide>(1e-20)}, {0, static_cast<Wide>(1e-20)}};
    const BoundedComplex doubled = rough * exact(2, 0);
    EXPECT_TRUE(doubled.re.error >= static_cast<Wide>(2e-20) && doubled.re.error < static_cast<Wide>(2.1e-20));
    const Bounded size = magnitude(rough);
    EXPECT_TRUE(size.error >= static_cast<Wide>(2e-20));
    const BoundedComplex nearly_zero{{0, static_cast<Wide>(1e-30)}, {static_cast<Wide>(1e-31), static_cast<Wide>(1e-30)}};
    const BoundedComplex quotient = exact(1, 0) / nearly_zero;
    EXPECT_TRUE(std::isinf(static_cast<double>(quotient.re.error)) && std::isinf(static_cast<double>(quotient.im.error)));
}

TEST(WideComplexArithmetic, PartsAndSize) {
    WideComplex z{1, -2};
    z += WideComplex{0.5, 0.25};
    const WideComplex p = z * WideComplex{0, 1};  // (1.5 − 1.75j)·j = 1.75 + 1.5j
    EXPECT_TRUE(p.re == static_cast<Wide>(1.75) && p.im == static_cast<Wide>(1.5));
    EXPECT_TRUE((p - z).re == static_cast<Wide>(0.25) && (-p).im == static_cast<Wide>(-1.5));
    EXPECT_EQ(size_of(WideComplex{-3, 4}), 7.0);
}

}  // namespace
}  // namespace vantrel
