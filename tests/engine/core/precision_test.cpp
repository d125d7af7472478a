#include "engine/core/precision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// A plain decimal of up to 18 digits reads as the same Wide as its digits written with a decimal
// exponent (which the reading of significant digits and power takes): signs, zeros before and
// after the point, fractions of every length, and the forms beside them of 19 digits.
TEST(ReadWide, PlainDecimalsReadAsTheirExponentForms) {
    std::mt19937_64 random(7);
    int checked = 0;
    for (int length = 1; length <= 19; ++length) {
        for (int trial = 0; trial < 40; ++trial) {
            std::string digits;
            for (int k = 0; k < length; ++k) digits += static_cast<char>('0' + random() % 10);
            const int point = static_cast<int>(random() % static_cast<unsigned>(length + 1));
            const bool negative = random() % 2 == 0;
            std::string plain = negative ? "-" : "";
            plain.append(digits, 0, static_cast<std::size_t>(point));
            // "123." and "123" alike.
            if (point < length || trial % 2 == 0) plain += '.';
            plain.append(digits, static_cast<std::size_t>(point));
            std::string exponent_form = negative ? "-" : "";
            exponent_form += digits;
            exponent_form += "e-";
            exponent_form += std::to_string(length - point);
            const std::optional<Wide> a = read_wide(plain), b = read_wide(exponent_form);
            ASSERT_TRUE(a.has_value() && b.has_value()) << plain;
            EXPECT_TRUE(*a == *b && std::signbit(static_cast<double>(*a)) == std::signbit(static_cast<double>(*b)))
                << plain << " " << exponent_form;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 19 * 40);
    EXPECT_TRUE(std::signbit(static_cast<double>(*read_wide("-0"))) && std::signbit(static_cast<double>(*read_wide("-0.000"))));
    for (const char* refused : {"", "-", ".", "-.", "1.2.3", "1-2", "12a"}) EXPECT_FALSE(read_wide(refused).has_value()) << refused;
}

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

// A double read from a decimal stands for that decimal (its shortest round-trip text), not for
// its own binary value: 0.1 is the Wide nearest one tenth.
TEST(TypedWide, IsTheDecimalTheDoubleWasReadFrom) {
    for (const char* text : {"0.1", "2.2", "1e-320", "123456789012345", "-4.84", "1e22", "0.3333333333333333"}) {
        EXPECT_TRUE(typed_wide(std::strtod(text, nullptr)) == *read_wide(text)) << text;
    }
    EXPECT_FALSE(typed_wide(0.1) == static_cast<Wide>(0.1));
    EXPECT_TRUE(typed_wide(0.5) == static_cast<Wide>(0.5));
    EXPECT_TRUE(typed_wide(HUGE_VAL) == static_cast<Wide>(HUGE_VAL));
    EXPECT_TRUE(typed_wide(std::nan("")) != typed_wide(std::nan("")));
}

// wide_pi is pi correctly rounded: the decimal of pi to 40 digits (exact to far below the Wide's
// last place) reads to the same Wide, and the bounded pi is that value.
TEST(WidePi, IsPiCorrectlyRounded) {
    EXPECT_TRUE(wide_pi == *read_wide("3.141592653589793238462643383279502884197"));
    EXPECT_TRUE(bounded_pi().value == wide_pi);
    // What the rounding left out, from the three doubles whose sum is pi to about 160 bits (each
    // step exact in the Wide): about a quarter of a unit, inside the bound the constant carries.
    const Wide left_out = ((static_cast<Wide>(3.141592653589793) - wide_pi) + static_cast<Wide>(1.2246467991473532e-16)) +
                          static_cast<Wide>(-2.9947698097183397e-33);
    EXPECT_TRUE(left_out != 0);
    EXPECT_LE(wide_abs(left_out), bounded_pi().error);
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

// The rounding to the digits is the Wide's own, not that of the 64-bit value the library writes:
// 4e-23 past a boundary between two roundings is below that value's last place but decides the
// digit. A value at a boundary to within the Wide's own rounding is written as the library writes
// it (ties to even where the binary value is the tie).
TEST(FormatWide, RoundsTheWideItselfAtBoundariesTheLongDoubleCannotSee) {
    const struct {
        const char* value;
        int digits;
        const char* text;
    } rows[] = {
        {"1.00000000000500000000004", 12, "1.00000000001"},
        {"1.00000000000499999999996", 12, "1"},
        {"-1.00000000000500000000004", 12, "-1.00000000001"},
        {"9.99999999999500000000001e-300", 12, "1e-299"},
        {"9.99999999999499999999999e300", 12, "9.99999999999e+300"},
        {"2.5", 1, "2"},
        {"3.5", 1, "4"},
        {"123456.5", 6, "123456"},
    };
    for (const auto& row : rows) EXPECT_EQ(format_wide(*read_wide(row.value), row.digits), row.text) << row.value;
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
    EXPECT_EQ(fewer_digits_warning("Subtracting nearly equal numbers cancelled their leading digits", 1),
              "Subtracting nearly equal numbers cancelled their leading digits; only the 1 significant digit that "
              "rounding leaves reliable is shown.");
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
    // Within its bound of 0: zero on a scale of 1, refused (not zero) as its own scale.
    EXPECT_TRUE(indistinguishable_from_zero(Bounded{static_cast<Wide>(1e-35), static_cast<Wide>(1e-35), 1}));
    EXPECT_FALSE(indistinguishable_from_zero(Bounded{static_cast<Wide>(1e-35), static_cast<Wide>(1e-35)}));
    EXPECT_FALSE(indistinguishable_from_zero(Bounded{static_cast<Wide>(2e-34), static_cast<Wide>(1e-35), 1}));
    EXPECT_FALSE(indistinguishable_from_zero(Bounded{-1, 0}));
    EXPECT_EQ(reliable_digits(Bounded{}), 12);
    EXPECT_EQ(reliable_digits(Bounded{5, 0}), 12);
    EXPECT_EQ(reliable_digits(Bounded{0, static_cast<Wide>(1e-40)}), 0);
    EXPECT_EQ(reliable_digits(Bounded{1, static_cast<Wide>(3e-4)}), 3);
    EXPECT_EQ(reliable_digits(Bounded{-100, static_cast<Wide>(1e-5)}), 7);
    EXPECT_EQ(reliable_digits(Bounded{1, static_cast<Wide>(HUGE_VAL)}), 0);
}

Bounded typed(const std::string& text) { return read_bounded(text, std::strtod(text.c_str(), nullptr)); }

Wide wide_of(const char* text) { return *read_wide(text); }

// The rule on plain parts, worked by hand: digits where the bound leaves them (even below the
// scale's 12th digit), 0 where value and bound lie below it, nothing otherwise.
TEST(ZeroRule, ShowsReliableDigitsZeroOnItsScaleOrNothing) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* value;
        const char* bound;
        const char* scale;
        double computed;
        const char* text;
        int digits;
        bool zero_on_scale;
    };
    const Row rows[] = {
        {"0.5", "0", "0.5", 0.5, "0.5", 12, false},
        {"0", "0", "0", 0.0, "0", 12, false},                            // an exact zero
        {"2.000001", "1e-5", "2", none, "2", 5, false},                  // 5e-6 relative: five digits
        {"-7.25", "1e-30", "1e6", -7.25, "-7.25", 12, false},
        {"1e-30", "1e-40", "1", none, "1e-30", 10, false},               // digits first, though below 1e-12
        {"1e-40", "1e-40", "1", none, "0", 12, true},                    // cos(10^-20) - 1 and its kind
        {"-2e-20", "3e-20", "5", 1e-17, "0", 12, true},
        {"3e-13", "6e-13", "1", none, "0", 12, true},                    // within 1e-12 of the scale
        {"4e-13", "7e-13", "1", none, "", 0, false},                     // past it: refused
        {"1.5e-12", "1e-12", "1", none, "", 0, false},                   // not one digit, not zero
        {"0", "1e-40", "0", none, "", 0, false},                         // a scale of 0 is the value's own
        {"3", "0.5", "3", 3.0, "", 0, false},                            // relative 1/6: no digit
        {"0", "inf", "1", 0.0, "", 0, false},
        // Digits the bound leaves reliable are shown only where their rounding is decided: every
        // number within the bound lies within half a unit of the last digit shown.
        {"9.9994e-31", "1e-34", "1", none, "1e-30", 3, false},           // 9.999e-31 would be all wrong
        {"0.66666666666666666", "3e-9", "1", none, "0.6666667", 7, false},
        {"-100", "1e-5", "100", none, "-100", 7, false},                 // across a decade: still within
        {"1.23456789012345", "4e-13", "2", none, "1.23456789012", 12, false},
        {"1.2345678901249", "4e-13", "2", none, "1.2345678901", 11, false}, // its 12th digit undecided
        {"0.95", "0.06", "1", none, "", 0, false},                       // 0.9 or 1: no digit
    };
    for (const Row& row : rows) {
        const Wide bound = std::string(row.bound) == "inf" ? static_cast<Wide>(HUGE_VAL) : wide_of(row.bound);
        const ShownNumber shown = show_bounded(wide_of(row.value), bound, wide_of(row.scale), row.computed);
        EXPECT_EQ(shown.text, row.text) << row.value << " ± " << row.bound << " on " << row.scale;
        EXPECT_EQ(shown.digits, row.digits) << row.value << " ± " << row.bound << " on " << row.scale;
        EXPECT_EQ(shown.zero_on_scale, row.zero_on_scale) << row.value << " ± " << row.bound << " on " << row.scale;
        EXPECT_EQ(shown_digits_of(wide_of(row.value), bound, wide_of(row.scale)), row.digits) << row.value;
    }
    // The double's own text where it shows the value's digits; the value's where it does not.
    EXPECT_FALSE(show_bounded(wide_of("0.1"), wide_of("1e-30"), 0, 0.1).from_twin);
    EXPECT_TRUE(show_bounded(wide_of("0.1"), wide_of("1e-30"), 0, 0.100000000001).from_twin);
    EXPECT_EQ(show_bounded(wide_of("0.1"), wide_of("1e-30"), 0, 0.100000000001).text, "0.1");
}

// A value at (or within its bound of) a point where its 12th digit rounds either way shows 11
// digits, whatever its scale; one whose bound stops short of that point keeps all 12, and one
// whose 11 digits carry into the next decade is written there.
TEST(ZeroRule, ValuesAtATieOfTheirLastDigitGiveThatDigitUp) {
    struct Row {
        const char* value;
        const char* bound;
        const char* text;
        int digits;
    };
    const Row rows[] = {
        {"6.700478203125", "1e-20", "6.7004782031", 11},
        {"6.700478203125", "1e-33", "6.7004782031", 11},   // a bound far below the value's own digits
        {"-1.187978203125", "1e-25", "-1.1879782031", 11},
        {"6.700478203125e-30", "1e-50", "6.7004782031e-30", 11},
        {"6.700478203125e+20", "1", "6.7004782031e+20", 11},
        {"2.500000000005e-300", "1e-320", "2.5e-300", 11},
        {"1.2345678901250001", "1e-17", "1.23456789013", 12},  // clear of the tie by more than the bound
        {"1.2345678901250001", "1e-15", "1.2345678901", 11},   // the bound reaches it
        {"1.2345678901249999", "1e-17", "1.23456789012", 12},
        {"9.999999999995", "1e-20", "10", 11},                  // 11 digits carry into the next decade
        {"9.999999999985", "1e-20", "10", 11},
        {"1.000000000005", "1e-20", "1", 11},
        {"0.5", "1e-13", "0.5", 12},                            // on a digit, not at a tie
    };
    for (const Row& row : rows) {
        const ShownNumber shown = show_bounded(wide_of(row.value), wide_of(row.bound), wide_of(row.value), 0.0);
        EXPECT_EQ(shown.text, row.text) << row.value << " ± " << row.bound;
        EXPECT_EQ(shown.digits, row.digits) << row.value << " ± " << row.bound;
        EXPECT_EQ(shown_digits_of(wide_of(row.value), wide_of(row.bound), wide_of(row.value)), row.digits) << row.value;
    }
}

// The digits a bound grants, and their text, are those of the value's Wide text whether the
// doubles decide them (the value far from a point where its last digit rounds the other way) or
// the Wide text itself does (near such a point): over values beyond the doubles' precision at
// scales across the range, near ties and far from them, each text is format_wide's for its
// digits, every number within the bound rounds to it, and one digit more (where the bound
// leaves one) some number within it would not.
TEST(ZeroRule, GrantedDigitsAreTheWideTextsAtEveryScale) {
    std::mt19937_64 random(49);
    std::uniform_real_distribution<double> unit_interval(0.0, 1.0);
    // The exponent of the last of `digits` digits of the text, from the text's own exponent.
    const auto last_digit_unit = [](const std::string& text, int digits) {
        char scientific[64];
        std::snprintf(scientific, sizeof scientific, "%.17Le", static_cast<long double>(*read_wide(text)));
        const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
        const int last = exponent - digits + 1;
        Wide unit = 1;
        for (int k = 0; k < (last < 0 ? -last : last); ++k) unit *= 10;
        return last < 0 ? 1 / unit : unit;
    };
    const auto holds = [&](Wide value, Wide bound, int digits) {
        const std::string text = format_wide(value, digits);
        return wide_abs(*read_wide(text) - value) + bound <= last_digit_unit(text, digits) / 2;
    };
    int near_ties = 0;
    for (const int exponent : {-290, -31, -4, 0, 5, 17, 290}) {
        Wide scale = 1;
        for (int k = 0; k < (exponent < 0 ? -exponent : exponent); ++k) scale *= 10;
        if (exponent < 0) scale = 1 / scale;
        for (int i = 0; i < 300; ++i) {
            // 13 digits, the last often a 5 (a tie of the 12th), with bits past the double's.
            const auto whole = static_cast<long long>(1e12 + unit_interval(random) * 9e12);
            const Wide tail = (i % 3 == 0 ? Wide(0.5) : Wide(unit_interval(random))) + Wide(unit_interval(random)) * Wide(0x1p-60);
            const Wide value = (static_cast<Wide>(whole / 10 * 10 + (i % 2 == 0 ? 5 : whole % 10)) + tail - Wide(0.5)) *
                               scale / 1e12 * (i % 4 == 1 ? -1 : 1);
            const Wide bound = wide_abs(value) * static_cast<Wide>(std::pow(10.0, -3.0 - 13.0 * unit_interval(random)));
            const ShownNumber shown = show_bounded(value, bound, wide_abs(value), 0.0);
            const int most = digits_within(value, bound);
            ASSERT_GT(shown.digits, 0);
            EXPECT_EQ(shown.text, format_wide(value, shown.digits));
            EXPECT_TRUE(holds(value, bound, shown.digits));
            if (shown.digits < most) {
                EXPECT_FALSE(holds(value, bound, shown.digits + 1));
            }
            near_ties += shown.digits < most ? 1 : 0;
        }
    }
    EXPECT_GT(near_ties, 50);  // the table reaches the Wide's own decisions too
}

// The scale travels with the terms: a 0 that inexact terms cancelled to keeps their bound and
// their size, is shown as 0, and stays zero as a factor, a quotient, a power or an argument; a
// value that did not cancel keeps its digits.
TEST(ZeroRule, ZerosOnTheirScaleFlowOnThroughEveryOperation) {
    const Bounded zero = typed("0.1") + typed("0.2") - typed("0.3");
    EXPECT_GT(zero.error, 0);  // never exact: 0.1, 0.2 and 0.3 are not binary
    EXPECT_LT(static_cast<double>(wide_abs(zero.scale - wide_of("0.3"))), 1e-33);
    EXPECT_TRUE(indistinguishable_from_zero(zero));
    const Bounded third_less_third = Bounded{1, 0} / typed("3") - Bounded{1, 0} / typed("3");
    struct Row {
        const char* what;
        Bounded value;
        bool zero;
    };
    const Row rows[] = {
        {"(0.1+0.2-0.3)*10", zero * typed("10"), true},
        {"(0.1+0.2-0.3)*1e300", zero * typed("1e300"), true},
        {"(0.1+0.2-0.3)/7", zero / typed("7"), true},
        {"(1/3-1/3)*3", third_less_third * typed("3"), true},
        {"(0.1+0.2-0.3)^2", zero * zero, true},
        {"exp(0.1+0.2-0.3) - 1", bounded_exp(zero) - Bounded{1, 0}, true},
        {"ln(1 + (0.1+0.2-0.3))", bounded_log(Bounded{1, 0} + zero), true},
        {"atan(0.1+0.2-0.3)", bounded_atan(zero), true},
        {"asin(0.1+0.2-0.3)", bounded_asin(zero), true},
        {"acos(1 + (0.1+0.2-0.3))", bounded_acos(Bounded{1, 0} + zero), true},
        {"sqrt(2)^2 - 2", bounded_sqrt(typed("2")) * bounded_sqrt(typed("2")) - typed("2"), true},
        {"4*atan(1) - pi", typed("4") * bounded_atan(typed("1")) - bounded_pi(), true},
        {"5 + 2*(0.1+0.2-0.3) - 5", typed("5") + typed("2") * zero - typed("5"), true},
        {"(1+1e-20)(1-1e-20) - 1", (typed("1") + typed("1e-20")) * (typed("1") - typed("1e-20")) - typed("1"), true},
        {"1e300 - (1e300 - 1)", typed("1e300") - (typed("1e300") - typed("1")), true},
        {"(1+1e-20) - 1", typed("1") + typed("1e-20") - typed("1"), false},
        {"1e-300 * 1e-300", typed("1e-300") * typed("1e-300"), false},
        {"0.1+0.2-0.30000000000000000001", typed("0.1") + typed("0.2") - typed("0.30000000000000000001"), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(indistinguishable_from_zero(row.value), row.zero) << row.what;
        EXPECT_EQ(reliable_digits(row.value), shown_digits) << row.what;
        const ShownNumber shown = show_number(static_cast<double>(row.value.value), row.value);
        EXPECT_EQ(shown.text == "0", row.zero) << row.what;
        EXPECT_EQ(shown.zero_on_scale, row.zero) << row.what;
    }
    // A divisor that is zero on its scale leaves the quotient without a bound: refused.
    EXPECT_EQ(reliable_digits(typed("1") / zero), 0);
    // The scale of a product is the product of the factors' scales.
    EXPECT_TRUE((zero * typed("10")).scale == zero.scale * 10);
}

// Cancellations from 1e-20 to 1e-45, against their exact values (powers of ten, in long double
// apart from this code): where digits are shown they hold the exact value to within what those
// digits promise; where 0 is shown the exact value lies below the scale's 12th digit.
TEST(ZeroRule, CancellationsFrom1e20To1e45AgainstTheirExactValues) {
    for (int k = 20; k <= 45; ++k) {
        const std::string small = "1e-" + std::to_string(k);
        const long double tiny = std::pow(10.0L, static_cast<long double>(-k));
        struct Row {
            const char* what;
            Bounded value;
            long double exact;
        };
        const Bounded one = typed("1");
        const Bounded plus = one + typed(small);
        const Bounded minus = one - typed(small);
        const Row rows[] = {
            {"(1 + t) - 1", plus - one, tiny},
            {"(1 + t)(1 - t) - 1", plus * minus - one, -tiny * tiny},
            {"(1 + t)^2 - 1 - 2t", plus * plus - one - typed("2") * typed(small), tiny * tiny},
            {"(1 + t)/(1 - t) - 1 - 2t", plus / minus - one - typed("2") * typed(small), 2 * tiny * tiny},
        };
        for (const Row& row : rows) {
            const Bounded& v = row.value;
            const auto value = static_cast<long double>(v.value);
            const auto bound = static_cast<long double>(v.error);
            // The bound holds the exact value (to the long double's own rounding of it).
            EXPECT_LE(std::fabs(value - row.exact), bound * (1 + 1e-9L) + 1e-18L * std::fabs(row.exact))
                << row.what << " at " << small;
            const ShownNumber shown = show_number(std::numeric_limits<double>::quiet_NaN(), v);
            ASSERT_GT(shown.digits, 0) << row.what << " at " << small;
            if (shown.text == "0") {
                EXPECT_TRUE(shown.zero_on_scale) << row.what << " at " << small;
                EXPECT_LE(std::fabs(row.exact), 1e-12L * static_cast<long double>(scale_of(v))) << row.what << " at " << small;
            } else {
                const long double printed = std::strtold(shown.text.c_str(), nullptr);
                EXPECT_LE(std::fabs(printed - row.exact), 6 * std::pow(10.0L, -shown.digits) * std::fabs(row.exact))
                    << row.what << " at " << small << ": " << shown.text;
            }
        }
    }
}

// Each function of a typed argument against its value to 50 digits (computed apart from this
// code, in decimal arithmetic), over the scales a student can type: the bound holds the
// reference, and it stays within a few hundred units of the Wide's last place, so that
// identities of these functions are decided as zero.
TEST(WideFunctions, MatchFiftyDigitReferences) {
    struct Case {
        const char* function;
        const char* argument;
        const char* reference;
    };
    const std::vector<Case> cases = {
        {"exp", "1e-300", "1.0000000000000000000000000000000000000000000000000e+0"},
        {"exp", "-1e-20", "9.9999999999999999999000000000000000000005000000000e-1"},
        {"exp", "0.5", "1.6487212707001281468486507878141635716537761007101e+0"},
        {"exp", "1", "2.7182818284590452353602874713526624977572470937000e+0"},
        {"exp", "-1", "3.6787944117144232159552377016146086744581113103177e-1"},
        {"exp", "2.302585092994046", "1.0000000000000003159820085453156857147137606773382e+1"},
        {"exp", "10", "2.2026465794806716516957900645284244366353512618557e+4"},
        {"exp", "100.25", "3.4516107331259239871361985995265746750923963193231e+43"},
        {"exp", "700", "1.0142320547350045094553295952312676152046795722431e+304"},
        {"exp", "-700.5", "5.9801961186397912064121073304951000479807728926414e-305"},
        {"exp", "-745", "2.8223507304719370763534400820597826208243630629102e-324"},
        {"exp", "11000", "1.7350058192777385096384250773496418469535739676724e+4777"},
        {"log", "1e-300", "-6.9077552789821370520539743640530926228033044658863e+2"},
        {"log", "1e-320", "-7.3682722975809461888575726549899654643235247636121e+2"},
        {"log", "1.00000000000000000001", "9.9999999999999999999500000000000000000003333333333e-21"},
        {"log", "0.999999", "-1.0000005000003333335833335333335000001428572678573e-6"},
        {"log", "2", "6.9314718055994530941723212145817656807550013436026e-1"},
        {"log", "10", "2.3025850929940456840179914546843642076011014886288e+0"},
        {"log", "1e300", "6.9077552789821370520539743640530926228033044658863e+2"},
        {"log", "1e4000", "9.2103403719761827360719658187374568304044059545151e+3"},
        {"log10", "1e-300", "-3.0000000000000000000000000000000000000000000000000e+2"},
        {"log10", "2", "3.0102999566398119521373889472449302676818988146211e-1"},
        {"log10", "0.5", "-3.0102999566398119521373889472449302676818988146211e-1"},
        {"log10", "1000.5", "3.0002170929722302082819128837510668233837444349518e+0"},
        {"atan", "1e-300", "1.0000000000000000000000000000000000000000000000000e-300"},
        {"atan", "1e-10", "9.9999999999999999999666666666666666666668666666667e-11"},
        {"atan", "0.5", "4.6364760900080611621425623146121440202853705428612e-1"},
        {"atan", "1", "7.8539816339744830961566084581987572104929234984378e-1"},
        {"atan", "-2", "-1.1071487177940905030170654601785370400700476454014e+0"},
        {"atan", "1e10", "1.5707963266948966192313216916400847754319180330209e+0"},
        {"atan", "1e300", "1.5707963267948966192313216916397514420985846996876e+0"},
        {"asin", "1e-300", "1.0000000000000000000000000000000000000000000000000e-300"},
        {"asin", "0.1", "1.0016742116155979634552317945269331856867597222963e-1"},
        {"asin", "0.5", "5.2359877559829887307710723054658381403286156656252e-1"},
        {"asin", "-0.999999", "-1.5693821131146723674682498958670957936345586639191e+0"},
        {"asin", "0.999999999999", "1.5707949125813342460184217597532427951627375662409e+0"},
        {"asin", "1", "1.5707963267948966192313216916397514420985846996876e+0"},
        {"acos", "1e-300", "1.5707963267948966192313216916397514420985846996876e+0"},
        {"acos", "0.1", "1.4706289056333368228857985121870581235299087274579e+0"},
        {"acos", "-0.5", "2.0943951023931954923084289221863352561314462662501e+0"},
        {"acos", "0.999999", "1.4142136802242517630717957726556484640260357684262e-3"},
        {"acos", "-0.999999999999", "3.1415912393762308652497434513929942372613222659284e+0"},
        {"acos", "-1", "3.1415926535897932384626433832795028841971693993751e+0"},
    };
    for (const Case& c : cases) {
        const std::string f = c.function;
        const Bounded x = read_bounded(c.argument, std::strtod(c.argument, nullptr));
        const auto apply = [&f](const Bounded& a) {
            return f == "exp"     ? bounded_exp(a)
                   : f == "log"   ? bounded_log(a)
                   : f == "log10" ? bounded_log10(a)
                   : f == "atan"  ? bounded_atan(a)
                   : f == "asin"  ? bounded_asin(a)
                                  : bounded_acos(a);
        };
        const Bounded y = apply(x);
        const Wide reference = *read_wide(c.reference);
        // The reference's own reading is within a few units of its last place.
        const Wide reading = 8 * static_cast<Wide>(wide_unit_roundoff) * wide_abs(reference);
        EXPECT_LE(wide_abs(y.value - reference), y.error + reading) << f << "(" << c.argument << ")";
        // The function's own rounding, at the Wide argument taken as exact.
        const Bounded own = apply({x.value, 0});
        EXPECT_LE(static_cast<double>(own.error / wide_abs(own.value)), 1e-31) << f << "(" << c.argument << ")";
    }
}

// Exact arguments with exact values, arguments past a function's domain within their bound, and
// results beyond the Wide's range.
TEST(WideFunctions, EdgesOfTheirDomains) {
    const auto exact = [](const Bounded& b, Wide value) { return b.value == value && b.error == 0; };
    EXPECT_TRUE(exact(bounded_exp({}), 1));
    EXPECT_TRUE(exact(bounded_log({1, 0}), 0));
    EXPECT_TRUE(exact(bounded_log10({1, 0}), 0));
    EXPECT_TRUE(exact(bounded_atan({}), 0));
    EXPECT_TRUE(exact(bounded_asin({}), 0));
    EXPECT_TRUE(exact(bounded_acos({1, 0}), 0));
    // A logarithm whose argument may be 0 or negative has no bound.
    EXPECT_TRUE(std::isinf(static_cast<double>(bounded_log({static_cast<Wide>(1e-30), static_cast<Wide>(1e-30)}).error)));
    EXPECT_TRUE(std::isinf(static_cast<double>(bounded_log({-2, 0}).error)));
    // e^-20000 lies below every positive Wide: 0 within a bound that holds it.
    const Bounded tiny = bounded_exp({-20000, 0});
    EXPECT_EQ(tiny.value, 0);
    EXPECT_GT(tiny.error, 0);
    EXPECT_TRUE(std::isinf(static_cast<double>(bounded_exp({20000, 0}).value)));
    // An arcsine argument rounded just past 1 is taken at 1, the overshoot added to the bound.
    const Wide past_one = 1 + 2 * static_cast<Wide>(wide_unit_roundoff);
    const Bounded edge = bounded_asin({past_one, 0});
    const Wide half_pi = bounded_pi().value / 2;
    EXPECT_LE(wide_abs(edge.value - half_pi), edge.error);
    EXPECT_LT(edge.error, 1e-15);
    const Bounded flipped = bounded_acos({-past_one, 0});
    EXPECT_LE(wide_abs(flipped.value - bounded_pi().value), flipped.error);
    // The argument's bound is carried through the slope: e^(1 ± 1e-20) is e ± e·1e-20.
    const Bounded moved = bounded_exp({1, static_cast<Wide>(1e-20)});
    EXPECT_GE(moved.error, static_cast<Wide>(2.7e-20));
    EXPECT_LE(moved.error, static_cast<Wide>(2.8e-20));
}

// The double computation's bound holds the exact value of the typed numbers, checked against the
// 113-bit computation of the same operations (whose own bound is far smaller), over random
// decimals of several scales; and a result the double holds exactly keeps the bound 0.
TEST(CertifiedArithmetic, BoundsHoldTheValueOfTheTypedNumbers) {
    std::mt19937_64 random(20240613);
    std::uniform_int_distribution<int> digits(-99999, 99999), exponent(-30, 30), operation(0, 3);
    for (int trial = 0; trial < 2000; ++trial) {
        const auto typed = [&] { return std::to_string(digits(random)) + "e" + std::to_string(exponent(random)); };
        const std::string a_text = typed(), b_text = typed();
        const double a = std::strtod(a_text.c_str(), nullptr), b = std::strtod(b_text.c_str(), nullptr);
        const Certified ca = certified_reading(a_text, a), cb = certified_reading(b_text, b);
        const Bounded wa = read_bounded(a_text, a), wb = read_bounded(b_text, b);
        Certified c;
        Bounded w;
        switch (operation(random)) {
            case 0: c = ca + cb; w = wa + wb; break;
            case 1: c = ca - cb; w = wa - wb; break;
            case 2: c = ca * cb; w = wa * wb; break;
            default:
                if (b == 0) continue;
                c = ca / cb;
                w = wa / wb;
        }
        ASSERT_TRUE(std::isfinite(c.error)) << a_text << " " << b_text;
        EXPECT_LE(wide_abs(static_cast<Wide>(c.value) - w.value), static_cast<Wide>(c.error) + w.error)
            << a_text << " " << b_text;
    }
    // Exact results keep no bound; roundings are bounded at about one unit.
    struct Row {
        Certified value;
        double expected;
        bool exact;
    };
    const auto read = [](const char* text) { return certified_reading(text, std::strtod(text, nullptr)); };
    const Row rows[] = {
        {read("12") * read("34") + read("5"), 413, true},
        {read("0.5") * read("1e22"), 5e21, true},
        {read("1") / read("4"), 0.25, true},
        {bounded_sqrt(read("16")), 4, true},
        {read("-7") - read("-7"), 0, true},
        {read("0.1"), 0.1, false},
        {read("1") / read("3"), 1.0 / 3, false},
        {bounded_sqrt(read("2")), std::sqrt(2.0), false},
        {read("1e23"), 1e23, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.value.value, row.expected);
        EXPECT_EQ(row.value.error == 0, row.exact) << row.expected;
        EXPECT_LE(row.value.error, 2 * double_unit_roundoff * std::fabs(row.expected)) << row.expected;
    }
}

// A divisor whose square leaves the range keeps the bound its own bound gives the quotient (found
// by fuzzing: the square overflowed and the spread came out 0).
TEST(BoundedArithmetic, QuotientsByHugeDivisorsKeepTheirSpread) {
    const char* huge = "4333333333333333333333333333333333333333e119";
    const Certified c = Certified{1, 0} / certified_reading(huge, std::strtod(huge, nullptr));
    const Bounded w = Bounded{1, 0} / read_bounded(huge, std::strtod(huge, nullptr));
    EXPECT_LE(wide_abs(static_cast<Wide>(c.value) - w.value), static_cast<Wide>(c.error) + w.error);
    EXPECT_GT(c.error, 0);
    const Wide big = *read_wide("3e3000");
    const Bounded q = Bounded{1, 0} / Bounded{big, big * static_cast<Wide>(1e-10)};
    EXPECT_GT(q.error, q.value * static_cast<Wide>(0.9e-10));
    EXPECT_LT(q.error, q.value * static_cast<Wide>(1.1e-10));
}

// Where double cannot carry a bound the bound is infinite, so no decision is taken on it; the zero
// test decides exact zeros and values clear of their bound, and leaves the rest open.
TEST(CertifiedArithmetic, DecidesOnlyWhatItsBoundDecides) {
    EXPECT_TRUE(std::isinf((Certified{1e300, 0} * Certified{1e300, 0}).error));
    EXPECT_TRUE(std::isinf((Certified{1, 0} / Certified{1e-20, 1e-20}).error));
    EXPECT_GT((Certified{1e-200, 0} * Certified{1e-200, 0}).error, 0);  // underflow to 0: no longer exact
    EXPECT_TRUE(indistinguishable_from_zero(Certified{}));
    EXPECT_FALSE(indistinguishable_from_zero(Certified{1e-300, 1e-301}));
    EXPECT_THROW(static_cast<void>(indistinguishable_from_zero(Certified{1e-17, 1e-16})), UndecidedInDouble);
    const Certified cancelled = certified_reading("0.1", 0.1) + certified_reading("0.2", 0.2) - certified_reading("0.3", 0.3);
    EXPECT_THROW(static_cast<void>(indistinguishable_from_zero(cancelled)), UndecidedInDouble);
}

// Every number in [low, high] rounds to one text of the given digits, with a margin; a range
// across a rounding boundary does not, and one across a power of ten does where both sides round
// to that power.
TEST(RoundsAlike, OneTextForTheWholeRange) {
    struct Row {
        double low, high;
        int digits;
        bool alike;
    };
    const Row rows[] = {
        {2.5, 2.5, 12, true},
        {0.333333333333333, 0.333333333333334, 12, true},
        {0.3333333333335, 0.3333333333336, 12, false},  // across …33 | …34
        {0.99999999999999989, 1.0, 12, true},
        {9.9999999999996, 10.0000000000001, 12, true},
        {9.99999999999, 10.0000000000001, 12, false},
        {-2.0000000000001, -1.9999999999999, 12, true},
        {-1, 1, 12, false},
        {1234567.04, 1234567.4, 7, true},
        {1234567.4, 1234567.6, 7, false},
        {1e-305, 1.0000000000001e-305, 12, false},  // below the range the test covers
        {6.02214076e23, 6.0221407600001e23, 12, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rounds_alike(row.low, row.high, row.digits), row.alike) << row.low << " " << row.high;
    }
}

// The double's own text where its bound grants the digits, decided without the 113-bit twin;
// where the bound reaches a rounding boundary the decision is left open.
TEST(CertifiedShowNumber, WritesTheDoubleWhereItsBoundGrantsTheDigits) {
    EXPECT_EQ(show_number(1.0 / 3, Certified{1.0 / 3, 1e-16}).text, "0.333333333333");
    EXPECT_EQ(show_number(98, Certified{98, 0}).text, "98");
    EXPECT_EQ(show_number(0, Certified{}).text, "0");
    EXPECT_THROW(static_cast<void>(show_number(0.1 + 0.2 - 0.3, Certified{0.1 + 0.2 - 0.3, 1e-16})), UndecidedInDouble);
    EXPECT_THROW(static_cast<void>(show_number(0.5000000000005, Certified{0.5000000000005, 1e-15})), UndecidedInDouble);
    EXPECT_THROW(static_cast<void>(show_number(1e-17, Certified{})), UndecidedInDouble);
}

}  // namespace
}  // namespace vantrel
