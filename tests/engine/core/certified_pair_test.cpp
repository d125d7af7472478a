#include "engine/core/certified_pair.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vantrel {
namespace {

// Certified pair operations against the 113-bit ones on the same doubles: the bound holds the
// exact result and stays near 2^-106 of it; products and sums that two doubles hold exactly keep
// no bound.
TEST(CertifiedPairs, BoundsHoldTheExactResultNear106Bits) {
    std::mt19937_64 random(20240614);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int trial = 0; trial < 2000; ++trial) {
        const double a = std::ldexp(mantissa(random), exponent(random));
        const double b = std::ldexp(mantissa(random), exponent(random));
        const double c = std::ldexp(mantissa(random), exponent(random));
        const CertifiedPair x{a, 0, 0}, y{b, 0, 0}, z{c, 0, 0};
        // (a·b + c)/b − a, formed in pairs and in Wide.
        const CertifiedPair r = (x * y + z) / y - x;
        const Wide exact_wide = (static_cast<Wide>(a) * b + c) / b - a;
        const Wide size = wide_abs(static_cast<Wide>(c) / b) + wide_abs(static_cast<Wide>(a));
        const Wide gap = wide_abs(static_cast<Wide>(r.hi) + static_cast<Wide>(r.lo) - exact_wide);
        EXPECT_LE(gap, static_cast<Wide>(r.error) + 4 * static_cast<Wide>(wide_unit_roundoff) * size) << a << " " << b << " " << c;
        EXPECT_LE(r.error, 0x1p-98 * static_cast<double>(size)) << a << " " << b << " " << c;
    }
    const CertifiedPair product = CertifiedPair{3, 0, 0} * CertifiedPair{0.1, 0, 0};
    EXPECT_EQ(product.error, 0);  // 3 × 0.1 held exactly as hi + lo
    EXPECT_EQ((CertifiedPair{1e16, 0, 0} + CertifiedPair{1, 0, 0}).error, 0);
    const CertifiedPair root = bounded_sqrt(CertifiedPair{2, 0, 0});
    EXPECT_LE(wide_abs(static_cast<Wide>(root.hi) + root.lo - wide_sqrt(2)), static_cast<Wide>(root.error) + 1e-33);
    EXPECT_TRUE(std::isinf((CertifiedPair{1, 0, 0} / CertifiedPair{1e-20, 0, 1e-20}).error));
}

}  // namespace
}  // namespace vantrel
