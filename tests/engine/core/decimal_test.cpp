#include "engine/core/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// The parts of typed decimals, worked by hand: value = significand·10^power.
TEST(ScanDecimal, SplitsATypedDecimalIntoItsParts) {
    struct Row {
        std::string text;
        bool negative;
        unsigned long long significand;
        int significant;
        long power;
        long fraction;
        long exponent;
        std::size_t end;
    };
    const std::vector<Row> rows = {
        {"123.45e-2", false, 12345, 5, -4, 2, -2, 9},
        {"-0.00120", true, 120, 3, -5, 5, 0, 8},
        {"+7E2", false, 7, 1, 2, 0, 2, 4},
        {".5", false, 5, 1, -1, 1, 0, 2},
        {"5.", false, 5, 1, 0, 0, 0, 2},
        {"000", false, 0, 0, 0, 0, 0, 3},
        {"1e", false, 1, 1, 0, 0, 0, 1},           // an 'e' without an exponent ends the number before it
        {"1e+x", false, 1, 1, 0, 0, 0, 1},
        {"0x1p3", false, 0, 0, 0, 0, 0, 1},        // a hexadecimal form: only its leading 0 is decimal
        {"2.5*3", false, 25, 2, -1, 1, 0, 3},
        {"1e999999", false, 1, 1, 100000, 0, 100000, 8},
        {"4e-0000012", false, 4, 1, -12, 0, -12, 10},
    };
    for (const Row& row : rows) {
        const std::optional<DecimalParts> d = scan_decimal(row.text);
        ASSERT_TRUE(d.has_value()) << row.text;
        EXPECT_EQ(d->negative, row.negative) << row.text;
        EXPECT_TRUE(d->significand == row.significand) << row.text;
        EXPECT_EQ(d->significant, row.significant) << row.text;
        EXPECT_EQ(d->power, row.power) << row.text;
        EXPECT_EQ(d->fraction, row.fraction) << row.text;
        EXPECT_EQ(d->exponent, row.exponent) << row.text;
        EXPECT_EQ(d->end, row.end) << row.text;
    }
    for (const std::string text : {"", "-", ".", "e5", "+.e1", "x"}) EXPECT_FALSE(scan_decimal(text).has_value()) << text;
}

// Past 36 significant digits the rest only move the power: 41 digits keep their first 36.
TEST(ScanDecimal, KeepsThirtySixDigitsAndCountsTheRest) {
    const std::optional<DecimalParts> whole = scan_decimal("12345678901234567890123456789012345678901");
    ASSERT_TRUE(whole.has_value());
    DecimalSignificand first36 = 0;
    for (const char c : std::string("123456789012345678901234567890123456")) first36 = first36 * 10 + static_cast<unsigned>(c - '0');
    EXPECT_TRUE(whole->significand == first36);
    EXPECT_EQ(whole->significant, 41);
    EXPECT_EQ(whole->power, 5);
    const std::optional<DecimalParts> fraction = scan_decimal("0.12345678901234567890123456789012345678901");
    ASSERT_TRUE(fraction.has_value());
    EXPECT_TRUE(fraction->significand == first36);
    EXPECT_EQ(fraction->power, -36);
    EXPECT_EQ(fraction->fraction, 41);
}

// Each entry is the double nearest 10^k (checked against the extended-precision power and the
// neighbouring doubles), exact where a double holds the power; 10^23 is the classic case a power
// function rounds the wrong way.
TEST(PowerOfTen, IsTheNearestDoubleAndExactWhereItCanBe) {
    double exact = 1;
    for (int k = 0; k <= 22; ++k) {
        EXPECT_EQ(power_of_ten(k), exact) << k;
        exact *= 10;
    }
    for (int k = -300; k <= 300; ++k) {
        const double p = power_of_ten(k);
        const long double reference = std::pow(10.0L, static_cast<long double>(k));
        const long double error = std::fabs(static_cast<long double>(p) - reference);
        EXPECT_LE(error, std::fabs(static_cast<long double>(std::nextafter(p, HUGE_VAL)) - reference)) << k;
        EXPECT_LE(error, std::fabs(static_cast<long double>(std::nextafter(p, 0.0)) - reference)) << k;
    }
    EXPECT_EQ(power_of_ten(23), 9.999999999999999e22);
    EXPECT_EQ(power_of_ten(-340), 0.0);
    EXPECT_EQ(power_of_ten(340), HUGE_VAL);
    EXPECT_TRUE(whole_powers_of_ten[38] / whole_powers_of_ten[19] == whole_powers_of_ten[19]);
}

// decimal_exponent is the logarithm's floor without the logarithm: checked against it where it
// is hardest, at and beside every power of ten (whose double may lie either side of it), at each
// binary exponent's ends, and below the normal range.
TEST(DecimalExponent, IsTheFloorOfTheLogarithm) {
    std::vector<double> values = {5e-324, 1e-310, 0x1p-1022, 1.7976931348623157e308, 0.5, 1.0, 2.0, 9.5, 0.0999};
    for (int k = -307; k <= 308; ++k) {
        double p = power_of_ten(k);
        for (int step = 0; step < 3; ++step) p = std::nextafter(p, 0.0);
        for (int step = 0; step < 7; ++step, p = std::nextafter(p, HUGE_VAL)) values.push_back(p);
        values.push_back(power_of_ten(k) * (1.0 + 1e-11));
        values.push_back(power_of_ten(k) * (1.0 - 1e-11));
        if (k < 308) values.push_back(3.7 * power_of_ten(k));  // 3.7e308 is beyond the doubles
    }
    for (int b = -1022; b <= 1023; ++b) {
        values.push_back(std::ldexp(1.0, b));
        values.push_back(std::nextafter(std::ldexp(1.0, b + 1), 0.0));
    }
    for (const double x : values) EXPECT_EQ(decimal_exponent(x), static_cast<int>(std::floor(std::log10(x)))) << x;
}

}  // namespace
}  // namespace vantrel
