#include "workbench/signals/measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantrel::workbench {
namespace {

TEST(SignalsRelativeError, MeasuresAgainstTheScaleAtAnySize) {
    EXPECT_DOUBLE_EQ(relative_error(1e-20, 1e-10), 1e-10);
    EXPECT_DOUBLE_EQ(relative_error(1e-6, 1e6), 1e-12);
    EXPECT_EQ(relative_error(0.0, 0.0), 0.0);
    // Only data at or below the smallest normal double meets the floor.
    EXPECT_EQ(relative_error(1e-320, 0.0), 1e-320 / std::numeric_limits<double>::min());
}

TEST(SignalsLarger, KeepsTheLargerAndNeverHidesANaN) {
    EXPECT_EQ(larger(1, 2), 2);
    EXPECT_EQ(larger(3, 2), 3);
    EXPECT_TRUE(std::isnan(larger(0, std::nan(""))));
    EXPECT_TRUE(std::isnan(larger(std::nan(""), 5)));
}

}  // namespace
}  // namespace vantrel::workbench
