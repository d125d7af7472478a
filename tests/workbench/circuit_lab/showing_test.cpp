#include "workbench/circuit_lab/showing.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace vantrel::workbench
