#include "workbench/circuit_lab/showing.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

using Kind = ShownValue::Kind;

// What a value within its bound shows, decided as the precision core decides it: digits only
// where every number the bound allows rounds to them, else 0 where value and bound lie below the
// 12th digit of the scale, else nothing. A value whose bound leaves it a digit by size alone,
// but not one whose rounding is decided, is a 0 on a scale it lies far below: the kind says
// so, so that a check measures that 0 against the value and its bound together.
TEST(ShowValue, KindFollowsTheDecidedDigits) {
    struct Case {
        double value;
        double bound;
        double scale;
        Kind kind;
        int digits;
        double shown;
    };
    const std::vector<Case> cases = {
        // Twelve digits every number within the bound writes alike.
        {0.200742750814157, 1e-25, 1.0, Kind::digits, 12, 0.200742750814157},
        // A bound 2% of the value leaves one digit by size, but the value and its bound reach
        // from -5.69e-17 to -5.47e-17, across -5.5e-17 where the digit's rounding turns: no
        // digit is decided, and the value lies far below its scale's 12th digit.
        {-5.5771580433970001e-17, 1.1e-18, 1.72e5, Kind::zero, 12, 0.0},
        // The same on a scale whose 12th digit, 1e-17, it lies above: no digit and not zero.
        {-5.5771580433970001e-17, 1.1e-18, 1e-5, Kind::undecided, 0, 0.0},
        // A bound that leaves three decided digits of 5.5556e-25.
        {5.5556e-25, 1e-29, 1.0, Kind::digits, 3, 5.56e-25},
        // An exact zero.
        {0.0, 0.0, 1.0, Kind::zero, 12, 0.0},
    };
    for (const Case& c : cases) {
        const ShownValue shown =
            show_value(c.value, Bounded{static_cast<Wide>(c.value), static_cast<Wide>(c.bound)}, static_cast<Wide>(c.scale));
        EXPECT_EQ(shown.kind, c.kind) << c.value << " ± " << c.bound;
        if (c.kind == Kind::undecided) continue;
        EXPECT_EQ(shown.digits, c.digits) << c.value << " ± " << c.bound;
        EXPECT_EQ(shown.value, c.shown) << c.value << " ± " << c.bound;
        // A zero keeps the sign of the value it stands for.
        if (c.kind == Kind::zero) {
            EXPECT_EQ(std::signbit(shown.value), std::signbit(c.value));
        }
    }
}

// A value its bound leaves fewer than 12 digits (at a tie of its 12th) is shown as the double the
// C library reads from the text of those digits, at scales across the range and either sign:
// down among the doubles whose 12th digit's unit is subnormal (from about 1e-296), where a
// double measure of the distance to the tie is too coarse to decide it, and the subnormals.
TEST(ShowValue, FewerDigitsAreTheDoubleOfTheirText) {
    std::mt19937_64 random(11);
    std::uniform_int_distribution<long long> digits(100000000000LL, 999999999999LL);
    int checked = 0;
    for (const int exponent : {-318, -312, -307, -303, -300, -297, -290, -31, -7, 0, 9, 33, 295}) {
        for (int i = 0; i < 40; ++i) {
            // Twelve digits and a 5 after them: exactly a tie of the 12th.
            char text[64];
            std::snprintf(text, sizeof text, "%s%lld5e%d", i % 2 == 0 ? "" : "-", digits(random), exponent - 12);
            const Wide value = *read_wide(text);
            const Bounded q{value, wide_abs(value) * static_cast<Wide>(1e-25)};
            const ShownValue shown = show_value(static_cast<double>(value), q, wide_abs(value));
            ASSERT_EQ(shown.kind, Kind::digits) << text;
            ASSERT_LT(shown.digits, 12) << text;
            const std::string written = format_wide(value, shown.digits);
            EXPECT_EQ(shown.value, std::strtod(written.c_str(), nullptr)) << text;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 520);
}

// %.12g as the C library writes it.
std::string twelve_digits(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", x);
    return text;
}

// A value decided in doubles is written as the computed double wherever that writes the same 12
// digits, and as the value itself otherwise: near half units of the 12th digit, at the edges of
// decades (where the digit's unit changes), across signs and among subnormals, the computed
// double a few units of the last digit away or a few of its own last places.
TEST(ShowValue, DoublesWriteTheComputedNumberWhereItsTextIsTheValues) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit_interval(0.0, 1.0);
    int computed_kept = 0, value_kept = 0;
    for (int round = 0; round < 20000; ++round) {
        const int exponent = static_cast<int>(random() % 80) - 40;
        double value = std::pow(10.0, exponent);
        switch (round % 4) {
        case 0: value *= 1.0 + 9.0 * unit_interval(random); break;                      // anywhere in a decade
        case 1: value *= 1.0 + (unit_interval(random) - 0.5) * 1e-10; break;            // at a power of ten
        case 2: value *= 1.0 + (std::floor(unit_interval(random) * 1e11) + 0.5) * 1e-11; break;  // at a half unit
        default: value = std::ldexp(1.0 + unit_interval(random), -1060); break;         // subnormal
        }
        if (random() % 2) value = -value;
        const double step = std::fabs(value) * (round % 3 == 0 ? 1e-16 : 1e-12);
        const double computed = value + step * (unit_interval(random) * 6.0 - 3.0);
        const ShownValue shown = show_value(computed, value, 1e-30 * std::fabs(value), 0.0, std::fabs(value));
        if (shown.kind != Kind::digits) continue;
        const bool alike = twelve_digits(computed) == twelve_digits(value);
        EXPECT_EQ(shown.value, alike ? computed : value) << value << " " << computed;
        (alike ? computed_kept : value_kept) += 1;
    }
    // Both outcomes are met many times.
    EXPECT_GT(computed_kept, 1000);
    EXPECT_GT(value_kept, 1000);
}

// An attempt shows each value as the full decision does, and gives up where it would: at the
// rounding level, which shows only 12 settled digits or a zero, where the decision leaves
// fewer digits, none, or 12 a finer bound may round otherwise; refined, it refuses only where
// the decision shows nothing. Values across scales, with bounds about 1e-12 of them (where the
// twelfth digit is won or lost), values about 1e-12 of their scale (where a zero is), exact
// zeros, and bounds not finite.
TEST(Showing, GivesUpWhereTheFullDecisionLeavesNoTwelveDigitsNorZero) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit_interval(0.0, 1.0);
    const double relative[] = {0.0, 1e-16, 1e-13, 0.9e-12, 0.99999999e-12, 1e-12, 1.00000001e-12, 1.1e-12, 1e-11, 1e-6, 0.5, 2.0};
    const double scales[] = {1.0, 1e5, 1e12, 1e-9};
    int given_up = 0, shown = 0;
    for (int round = 0; round < 20000; ++round) {
        const double scale = scales[round % 4] * std::pow(10.0, static_cast<int>(random() % 20) - 10);
        // Near the scale, or near 1e-12 of it, where a value and its bound are zero on it.
        const double size = round % 3 == 0 ? scale * 1e-12 * (0.5 + unit_interval(random)) : scale * unit_interval(random);
        const double value = random() % 2 ? size : -size;
        double bound = relative[random() % std::size(relative)] * size;
        if (round % 97 == 0) bound = round % 2 ? std::numeric_limits<double>::infinity() : std::nan("");
        const Bounded q{round % 50 == 0 ? Wide(0) : static_cast<Wide>(value), static_cast<Wide>(bound)};
        const double computed = value * (1.0 + (unit_interval(random) - 0.5) * 1e-15);
        const ShownValue full = show_value(computed, q, static_cast<Wide>(scale));
        const bool twelve = full.kind != Kind::undecided && full.digits == shown_digits && full.settled;
        Showing rounding(Level::rounding);
        const ShownValue attempted = rounding.shown(q, computed, static_cast<Wide>(scale));
        ASSERT_EQ(rounding.given_up(), !twelve) << value << " ± " << bound << " on " << scale;
        Showing refined(Level::refined);
        if (full.kind == Kind::undecided) {
            EXPECT_THROW(refined.shown(q, computed, static_cast<Wide>(scale)), std::runtime_error);
        } else {
            const ShownValue decided = refined.shown(q, computed, static_cast<Wide>(scale));
            EXPECT_EQ(decided.kind, full.kind);
            EXPECT_EQ(decided.digits, full.digits);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(decided.value), std::bit_cast<std::uint64_t>(full.value));
        }
        if (!twelve) {
            ++given_up;
            continue;
        }
        ++shown;
        EXPECT_EQ(attempted.kind, full.kind);
        EXPECT_EQ(attempted.digits, full.digits);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(attempted.value), std::bit_cast<std::uint64_t>(full.value));
    }
    EXPECT_GT(given_up, 3000);
    EXPECT_GT(shown, 3000);
}

}  // namespace
}  // namespace vantrel::workbench
