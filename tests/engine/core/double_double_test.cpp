#include "engine/core/double_double.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vantrel {
namespace {

constexpr Wide pair_unit = static_cast<Wide>(0x1p-106);

// A double of random sign and significand with an exponent in ±`spread`.
double random_double(std::mt19937_64& random, int spread) {
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-spread, spread);
    return std::ldexp(mantissa(random), exponent(random));
}

// A pair of random 106 bits: a random Wide rounded to the nearest pair.
DoubleDouble random_pair(std::mt19937_64& random, int spread) {
    const Wide w = static_cast<Wide>(random_double(random, spread)) * (1 + static_cast<Wide>(random_double(random, 0)) * 0x1p-60);
    return nearest_pair(w);
}

bool normalised(DoubleDouble x) { return x.hi + x.lo == x.hi; }

// Each transformation's value and error add up to the exact result, which the Wide holds for
// doubles within 50 binary orders of each other (sums) and for any two (products).
TEST(ErrorFreeTransformations, ValueAndErrorAreTheExactResult) {
    std::mt19937_64 random(20261213);
    for (int trial = 0; trial < 5000; ++trial) {
        const double a = random_double(random, 25), b = random_double(random, 25);
        const Wide exact_sum = static_cast<Wide>(a) + static_cast<Wide>(b);
        const DoubleDouble s = two_sum(a, b);
        EXPECT_TRUE(static_cast<Wide>(s.hi) + static_cast<Wide>(s.lo) == exact_sum) << a << " " << b;
        const DoubleDouble f = std::fabs(a) >= std::fabs(b) ? fast_two_sum(a, b) : fast_two_sum(b, a);
        EXPECT_TRUE(f.hi == s.hi && f.lo == s.lo) << a << " " << b;
        const DoubleDouble p = two_product(a, b);
        EXPECT_TRUE(static_cast<Wide>(p.hi) + static_cast<Wide>(p.lo) == static_cast<Wide>(a) * static_cast<Wide>(b))
            << a << " " << b;
    }
    // Sums and products a double holds have no error; subnormal sums are exact too.
    EXPECT_EQ(two_sum(1e15, 1).lo, 0);
    EXPECT_EQ(two_sum(1e16, 1).lo, 1);  // 1e16 + 1 lies halfway between doubles 2 apart
    EXPECT_EQ(two_sum(0x1p-1074, 0x1p-1073).lo, 0);
    EXPECT_EQ(two_product(3, 0.5).lo, 0);
    EXPECT_EQ(two_sum(1, 0x1p-60).lo, 0x1p-60);
}

TEST(ErrorFreeTransformations, WideErrorsAreExact) {
    const Wide one = 1;
    // 1 + 2^-114 rounds to 1 and leaves all of 2^-114.
    const Wide tiny = static_cast<Wide>(0x1p-114);
    EXPECT_TRUE(sum_error(one, tiny, one + tiny) == tiny);
    EXPECT_TRUE(sum_error(one, one, one + one) == 0);
    // (2^60 + 1)² = 2^120 + 2^61 + 1 needs 121 bits: the Wide drops the final 1.
    const Wide a = static_cast<Wide>(0x1p60) + 1;
    EXPECT_TRUE(product_error(a, a, a * a) == 1);
    EXPECT_TRUE(product_error(a, one / 4, a / 4) == 0);
    // Below the Wide's range for its split halves the whole product is taken as error.
    Wide small = 1;
    for (int i = 0; i < 8; ++i) small *= static_cast<Wide>(0x1p-1000);
    const Wide below = small * small * static_cast<Wide>(0x1p-300);
    EXPECT_TRUE(product_error(below, one, below) == below);
}

// The pair operations against the Wide on the same pairs: within their stated units of 2^-106
// of the result (quick_sum of the operands' sizes), normalised, and exact where a pair holds
// the result (the sum or product of two doubles).
TEST(DoubleDoubles, OperationsStayWithinTheirUnitsOf2ToTheMinus106) {
    std::mt19937_64 random(7);
    for (int trial = 0; trial < 5000; ++trial) {
        const DoubleDouble x = random_pair(random, 30);
        // Every fourth y nearly cancels x, so that sums lose most of their leading bits.
        DoubleDouble y = random_pair(random, 30);
        if (trial % 4 == 0) y = nearest_pair(-wide(x) * (1 + static_cast<Wide>(random_double(random, 0)) * 0x1p-40));
        const Wide wx = wide(x), wy = wide(y);
        const auto within = [](DoubleDouble r, Wide exact, Wide units, Wide size) {
            return normalised(r) && wide_abs(wide(r) - exact) <= units * pair_unit * size + 4 * wide_unit_roundoff * size;
        };
        const Wide sum = wx + wy;
        EXPECT_TRUE(within(x + y, sum, 3, wide_abs(sum))) << x.hi << " " << y.hi;
        EXPECT_TRUE(within(x - y, wx - wy, 3, wide_abs(wx - wy))) << x.hi << " " << y.hi;
        EXPECT_TRUE(within(quick_sum(x, y), sum, 4, wide_abs(wx) + wide_abs(wy))) << x.hi << " " << y.hi;
        EXPECT_TRUE(within(x * y, wx * wy, 4, wide_abs(wx * wy))) << x.hi << " " << y.hi;
        EXPECT_TRUE(within(quick_product(x, y), wx * wy, 6, wide_abs(wx * wy))) << x.hi << " " << y.hi;
        EXPECT_TRUE(within(x / y, wx / wy, 16, wide_abs(wx / wy))) << x.hi << " " << y.hi;
        const DoubleDouble positive = x.hi < 0 ? -x : x;
        EXPECT_TRUE(within(pair_sqrt(positive), wide_sqrt(wide(positive)), 8, wide_sqrt(wide(positive)))) << x.hi;
    }
    const DoubleDouble product = DoubleDouble{3, 0} * DoubleDouble{0.1, 0};
    EXPECT_TRUE(wide(product) == 3 * static_cast<Wide>(0.1));
    const DoubleDouble sum = DoubleDouble{1e16, 0} + DoubleDouble{1.5, 0};
    EXPECT_TRUE(wide(sum) == static_cast<Wide>(1e16) + static_cast<Wide>(1.5));
}

// nearest_pair keeps 106 of the Wide's 113 bits, and a pair's Wide is the pair itself.
TEST(DoubleDoubles, NearestPairOfAWide) {
    const Wide third = static_cast<Wide>(1) / 3;
    const DoubleDouble p = nearest_pair(third);
    EXPECT_TRUE(normalised(p));
    EXPECT_TRUE(wide_abs(wide(p) - third) <= pair_unit * third);
    EXPECT_TRUE(wide(nearest_pair(wide(p))) == wide(p));
    EXPECT_EQ(nearest_pair(0).hi, 0);
    EXPECT_EQ(nearest_pair(0).lo, 0);
}

}  // namespace
}  // namespace vantrel
