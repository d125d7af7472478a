/*
 * Tests the scale-relative tolerance check and the two helpers that turn a result into a
 * Verification record: one from a numeric residual, and one from a pass/fail flag with its own
 * evidence text.
 */
#include "engine/circuit/tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantrel {
namespace {

// The bound works out to 1e-9 times the scale: 1e-9 passes at scale 1 and 1.1e-9 fails, and 1e-3
// passes at scale 1e6. At scale 0 only an exact zero passes, and NaN never does.
TEST(CircuitTolerance, ComparesAgainstTheScaleOfTheData) {
    EXPECT_TRUE(within_tolerance(0.0, 0.0));
    EXPECT_TRUE(within_tolerance(1e-9, 1.0));
    EXPECT_FALSE(within_tolerance(1.1e-9, 1.0));
    EXPECT_TRUE(within_tolerance(-1e-3, 1e6));
    EXPECT_FALSE(within_tolerance(1e-300, 0.0));
    EXPECT_FALSE(within_tolerance(std::numeric_limits<double>::quiet_NaN(), 1.0));
}

TEST(CircuitTolerance, ResidualRecordKeepsTheTextWhenItPasses) {
    const Verification pass = residual_record("KVL residual", "max residual = 1e-12", 1e-12, 10.0);
    EXPECT_EQ(pass.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(pass.method, "KVL residual");
    EXPECT_EQ(pass.evidence, "max residual = 1e-12");
    const Verification fail = residual_record("KVL residual", "max residual = 0.5", 0.5, 10.0);
    EXPECT_EQ(fail.status, VerificationStatus::verification_failed);
    EXPECT_EQ(fail.method, "KVL residual");
    // At scale 10 the limit is 1e-9 × 10 = 1e-08, which the failure text quotes after the given
    // evidence.
    EXPECT_EQ(fail.evidence, "max residual = 0.5 exceeds the tolerance 1e-08");
}

TEST(CircuitTolerance, CheckRecordStatesTheMeasuredFigureOnFailure) {
    const Verification pass = check_record("KCL current split", "In = I(Rn) + Iload", true, "");
    EXPECT_EQ(pass.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(pass.evidence, "In = I(Rn) + Iload");
    const Verification fail = check_record("KCL current split", "In = I(Rn) + Iload", false, "In - I(Rn) - Iload = 3");
    EXPECT_EQ(fail.status, VerificationStatus::verification_failed);
    EXPECT_EQ(fail.method, "KCL current split");
    EXPECT_EQ(fail.evidence, "In - I(Rn) - Iload = 3");
}

}  // namespace
}  // namespace vantrel
