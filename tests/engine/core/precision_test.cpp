#include "engine/core/precision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(ReadWide, ReadsTypedDecimalsBeyondDoublePrecisionAndRange) {
    struct Case {
        std::string text;
        std::string at_18_digits;
    };
    const std::vector<Case> cases = {
        {"1.00000000001", "1.00000000001"},
        {"0.9999999999999999", "0.9999999999999999"},
        {"-2.000001", "-2.000001"},
        {"0.1", "0.1"},
        {"1e-320", "1e-320"},
        {"1e400", "1e+400"},
        {"123456789012345678901234567890123456789", "1.23456789012345679e+38"},
        {"0.000000000000000000000000000000123", "1.23e-31"},
        {"5.", "5"},
        {".5", "0.5"},
        {"+7E2", "700"},
        {"0", "0"},
    };
    for (const auto& c : cases) {
        const auto value = read_wide(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(format_wide(*value, 18), c.at_18_digits) << c.text;
    }
}

TEST(ReadWide, RefusesWhatIsNotAPlainDecimal) {
    for (const std::string text : {"", "-", ".", "e5", "1e", "1e+", "0x10", "inf", "nan", "1 ", " 1", "1.2.3", "1e99999"}) {
        EXPECT_FALSE(read_wide(text).has_value()) << text;
    }
}

TEST(WideSqrt, SquaresBackToFullPrecisionAtEveryScale) {
    for (const double scale : {1e-300, 1e-30, 1e-3, 1.0, 2.0, 1e7, 1e45, 1e300}) {
        const Wide x = static_cast<Wide>(scale) * 3;
        const Wide r = wide_sqrt(x);
        EXPECT_LT(static_cast<double>(wide_abs(r * r - x) / x), 1e-32) << scale;
    }
    EXPECT_EQ(static_cast<double>(wide_sqrt(0)), 0.0);
    // The ends of the range and the values that are their own roots.
    const Wide infinity = static_cast<Wide>(HUGE_VAL);
    EXPECT_EQ(static_cast<double>(wide_sqrt(infinity)), HUGE_VAL);
    EXPECT_TRUE(std::isnan(static_cast<double>(wide_sqrt(infinity - infinity))));
    const Wide tiny = *read_wide("1e-4900"), huge = *read_wide("1e4900");
    EXPECT_LT(static_cast<double>(wide_abs(wide_sqrt(tiny) * wide_sqrt(tiny) - tiny) / tiny), 1e-32);
    EXPECT_LT(static_cast<double>(wide_abs(wide_sqrt(huge) * wide_sqrt(huge) - huge) / huge), 1e-32);
}

TEST(FormatWide, WritesAsPrettyWritesADouble) {
    for (const double v : {1.0, -2.5, 0.1, 1e22, 123456789012.5, 1e-5, 6.02214076e23}) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.12g", v);
        EXPECT_EQ(format_wide(static_cast<Wide>(v), 12), buffer) << v;
    }
    EXPECT_EQ(format_wide(-static_cast<Wide>(0), 12), "0");
    EXPECT_THROW(format_wide(static_cast<Wide>(HUGE_VAL), 12), std::runtime_error);
}

TEST(ReliableDigits, CountsTheDigitsARelativeErrorLeaves) {
    const std::vector<std::pair<double, int>> cases = {
        {0.0, 12}, {1e-16, 12}, {1e-12, 12}, {2e-12, 11}, {1e-7, 7}, {3e-4, 3}, {0.5, 0}, {1.0, 0}, {1e9, 0},
        {HUGE_VAL, 0}, {std::nan(""), 0},
    };
    for (const auto& [error, digits] : cases) EXPECT_EQ(reliable_digits(error), digits) << error;
}

TEST(AgreedDigits, ComparesWithTheWiderReference) {
    EXPECT_EQ(agreed_digits(1.00000100024, *read_wide("1.000001")), 9);
    EXPECT_EQ(agreed_digits(2.0 / 3.0, static_cast<Wide>(2) / 3), 12);
    EXPECT_EQ(agreed_digits(0.0, 0), 12);
    EXPECT_EQ(agreed_digits(0.0, *read_wide("1e-12")), 0);
    EXPECT_EQ(agreed_digits(-64.0, static_cast<Wide>(2) / 3), 0);
}

TEST(RoundToDigits, LeavesNoDigitPastTheReliableOnes) {
    EXPECT_EQ(round_to_digits(0.500000000033, 10), 0.5);
    EXPECT_EQ(round_to_digits(1.00000100024, 9), 1.000001);
    EXPECT_EQ(round_to_digits(0.0, 3), 0.0);
    EXPECT_EQ(round_to_digits(2.0 / 3.0, 12), round_to_digits(2.0 / 3.0, 12));
}

TEST(FewerDigitsWarning, NamesTheCauseAndTheCount) {
    EXPECT_EQ(fewer_digits_warning("The matrix is ill-conditioned (condition number estimate 1.2e+08)", 7),
              "The matrix is ill-conditioned (condition number estimate 1.2e+08); only the 7 significant digits that "
              "rounding leaves reliable are shown.");
}

// Every operation's bound holds the exact result of the exactly known operands: the operands'
// bounds carried through, plus the exact rounding error of the Wide result (0 where it is exact).
TEST(BoundedArithmetic, BoundsHoldTheExactResult) {
    const Wide u = static_cast<Wide>(wide_unit_roundoff);
    const Bounded one{1, 0}, three{3, 0};
    const Bounded third = one / three;
    EXPECT_GT(third.error, 0);
    EXPECT_LE(wide_abs(3 * third.value - 1), 3 * third.error);
    const Bounded sum = Bounded{2, 0} + three;
    EXPECT_TRUE(sum.value == 5 && sum.error == 0);
    const Bounded difference = Bounded{2, 0} - three;
    EXPECT_TRUE(difference.value == -1 && difference.error == 0);
    // 1 + 2^-120 rounds to 1; the bound is the lost part itself, and it holds the exact sum.
    const Bounded tiny{static_cast<Wide>(0x1p-120), 0};
    const Bounded rounded = one + tiny;
    EXPECT_TRUE(rounded.value == 1 && rounded.error == static_cast<Wide>(0x1p-120));
    EXPECT_LE(wide_abs(rounded.error), u);
    const Bounded negated = -Bounded{2, static_cast<Wide>(0.25)};
    EXPECT_TRUE(negated.value == -2 && negated.error == static_cast<Wide>(0.25));
    // (2 ± 0.5)(3 ± 0.25): the factors' part of the bound is 2·0.25 + 3·0.5 + 0.5·0.25 = 2.125.
    const Bounded product = Bounded{2, static_cast<Wide>(0.5)} * Bounded{3, static_cast<Wide>(0.25)};
    EXPECT_EQ(product.value, 6);
    EXPECT_GE(product.error, static_cast<Wide>(2.125));
    EXPECT_LE(product.error, static_cast<Wide>(2.125) + 8 * u);
    const Bounded tenth{*read_wide("0.1"), static_cast<Wide>(wide_unit_roundoff) / 10};
    const Bounded ten = (tenth + tenth + tenth) * Bounded{100, 0} / three;
    EXPECT_LE(wide_abs(ten.value - 10), ten.error);
    EXPECT_LT(ten.error, 1e-30);
}

TEST(BoundedArithmetic, ExactZerosStayExactAndUncertainDivisorsAreUnbounded) {
    const Bounded unbounded = Bounded{1, 0} / Bounded{static_cast<Wide>(1e-40), static_cast<Wide>(1e-40)};
    EXPECT_TRUE(std::isinf(static_cast<double>(unbounded.error)));
    const Bounded by_zero = Bounded{1, 0} / Bounded{};
    EXPECT_TRUE(std::isinf(static_cast<double>(by_zero.error)));
    const Bounded zero = Bounded{} * unbounded;
    EXPECT_TRUE(zero.value == 0 && zero.error == 0);
    const Bounded zero_quotient = Bounded{} / Bounded{7, 0};
    EXPECT_TRUE(zero_quotient.value == 0 && zero_quotient.error == 0);
}

TEST(BoundedArithmetic, ZeroWithinTheBoundAndReliableDigits) {
    EXPECT_TRUE(indistinguishable_from_zero(Bounded{}));
    EXPECT_TRUE(indistinguishable_from_zero(Bounded{static_cast<Wide>(1e-35), static_cast<Wide>(1e-35)}));
    EXPECT_FALSE(indistinguishable_from_zero(Bounded{static_cast<Wide>(2e-35), static_cast<Wide>(1e-35)}));
    EXPECT_FALSE(indistinguishable_from_zero(Bounded{-1, 0}));
    EXPECT_EQ(reliable_digits(Bounded{}), 12);
    EXPECT_EQ(reliable_digits(Bounded{5, 0}), 12);
    EXPECT_EQ(reliable_digits(Bounded{0, static_cast<Wide>(1e-40)}), 0);
    EXPECT_EQ(reliable_digits(Bounded{1, static_cast<Wide>(3e-4)}), 3);
    EXPECT_EQ(reliable_digits(Bounded{-100, static_cast<Wide>(1e-5)}), 7);
    EXPECT_EQ(reliable_digits(Bounded{1, static_cast<Wide>(HUGE_VAL)}), 0);
}

}  // namespace
}  // namespace vantrel
