#include "workbench/signals/shown.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SignalsShown, DecidesDigitsZeroOnItsScaleOrRefusal) {
    struct Case {
        Estimate estimate;
        Decision::Kind kind;
        int digits;
    };
    const std::vector<Case> cases{
        {{1, 1e-13, 1}, Decision::Kind::digits, 12},
        {{1, 0, 1}, Decision::Kind::digits, 12},
        {{-1, 2e-9, 1}, Decision::Kind::digits, 8},
        // A bound below the 12th digit that reaches across that digit's rounding boundary
        // (1.000000000005 ± 1e-13 rounds to 1 or to 1.00000000001) costs the digit.
        {{1.000000000005, 1e-13, 1}, Decision::Kind::digits, 11},
        // Rounding noise below its bound, far below the 12th digit of Σ|x| = 4.
        {{-1.00331152253e-19, 1e-15, 4}, Decision::Kind::zero, 0},
        {{0, 0, 0}, Decision::Kind::zero, 0},
        {{0, 1e-20, 1}, Decision::Kind::zero, 0},
        // No digit, and the value and bound reach past the 12th digit of the scale.
        {{1e-13, 1e-12, 1e-3}, Decision::Kind::refused, 0},
        {{0, 1e-20, 0}, Decision::Kind::refused, 0},
        {{5, inf, 5}, Decision::Kind::refused, 0},
    };
    for (const Case& c : cases) {
        const Decision d = decide(c.estimate);
        EXPECT_EQ(d.kind, c.kind) << c.estimate.value << " ± " << c.estimate.bound;
        if (c.kind == Decision::Kind::digits) {
            EXPECT_EQ(d.digits, c.digits) << c.estimate.value;
        }
        const double shown = settled(c.estimate);
        EXPECT_EQ(shown, c.kind == Decision::Kind::zero ? 0.0 : c.estimate.value);
    }
    // A computed zero keeps its sign.
    EXPECT_TRUE(std::signbit(settled({-0.0, 1e-20, 1})));
}

TEST(SignalsShown, TypedErrorIsZeroOnlyForDecimalsTheDoubleHolds) {
    const double unit_of = 0x1p-53;
    EXPECT_EQ(typed_error(3), 0.0);
    EXPECT_EQ(typed_error(-1e12), 0.0);
    EXPECT_EQ(typed_error(0.5), 0.0);
    EXPECT_EQ(typed_error(-2.0625), 0.0);
    EXPECT_EQ(typed_error(0.1), unit_of * 0.1);
    EXPECT_EQ(typed_error(1e-150), unit_of * 1e-150);
    EXPECT_EQ(typed_offset(3), 0.0L);
    // 0.1 is 0.1000000000000000055511151231257827… as a double.
    EXPECT_NEAR(static_cast<double>(typed_offset(0.1)), -5.551115123125783e-18, 1e-30);
}

TEST(SignalsShown, RefinedKeepsTheDoubleWhereItsTwinGrantsTwelveDigits) {
    // The double within 1e-16 of its twin: its own text stays.
    const Estimate kept = refined({0.30000000000000004, inf, 1}, {0.3L, 1e-19L});
    EXPECT_EQ(kept.value, 0.30000000000000004);
    EXPECT_LT(kept.bound, 1e-16);
    // The double 1e-11 away: the twin, rounded to double, is shown with its own bound.
    const Estimate twin = refined({1.00000000001, inf, 1}, {1.0L, 1e-20L});
    EXPECT_EQ(twin.value, 1.0);
    EXPECT_LT(twin.bound, 1e-15);
    // Noise beside an exact zero twin is zero on its scale.
    EXPECT_EQ(settled(refined({5.55e-17, inf, 9}, {0.0L, 0.0L})), 0.0);
    // A twin without a finite bound leaves the estimate as it was.
    const Estimate left = refined({2, 1e-3, 2}, {2.0L, std::numeric_limits<long double>::infinity()});
    EXPECT_EQ(left.bound, 1e-3);
}

TEST(SignalsShown, TextsWarnWithTheDigitsTheyShowAndRefuseNoDigit) {
    Showing showing;
    EXPECT_EQ(showing.text({0.1, 1e-17, 1}), "0.1");
    EXPECT_EQ(showing.text({1.00000000058e-08, 3e-19, 1}), "1.000000001e-08");
    EXPECT_EQ(showing.text({-1e-19, 1e-15, 4}), "0");
    EXPECT_EQ(showing.complex_text({-1e-19, 1e-15, 4}, {-4, 1e-15, 4}), "0 - j4");
    EXPECT_EQ(showing.complex_text({2, 1e-15, 4}, {-2.5e-20, 1e-15, 4}), "2 + j0");
    EXPECT_EQ(showing.preview({{1, 0, 1}, {1e-17, 1e-16, 1}, {2, 0, 2}}, 2),
              "1, 0 … (all samples are included in the result data)");
    SolutionBundle bundle;
    showing.warn(bundle);
    EXPECT_EQ(bundle.warnings,
              (std::vector<std::string>{"Rounding on the scale of the data cancels into a printed value; only the 10 "
                                        "significant digits that rounding leaves reliable are shown."}));
    EXPECT_EQ(failure_message([&] { showing.text({1e-13, 1e-12, 1e-3}); }),
              "No digit of a result survives the rounding of its computation, and it is not zero on the scale of its "
              "data; rescale the data or shorten the sequence");
    // Settling counts the nonzero values shown as 0 for the evidence.
    EXPECT_EQ(showing.evidence(), "");
    showing.settle({1e-17, 1e-16, 1});
    showing.settle({0.0, 1e-16, 1});
    showing.settle({1, 1e-16, 1});
    EXPECT_EQ(showing.evidence(),
              "; 1 nonzero result within the rounding bound of 0 shown as 0 on the scale of the data (largest bound "
              "1e-16)");
}

}  // namespace
}  // namespace vantrel::workbench
