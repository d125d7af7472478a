/*
 * Tests the shared numeric helpers: relative_error's scale floor, larger's handling of NaN, and
 * record_check, which writes a pass or a failure into a SolutionBundle. record_check is run once
 * with the analog wording and once with the digital wording, each supplying its own refusal and
 * warning texts, and must behave the same way for both.
 */
#include "workbench/signals/measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

TEST(SignalsRelativeError, MeasuresAgainstTheScaleAtAnySize) {
    // Each result equals the first argument divided by the second: 1e−20 over 1e−10 gives 1e−10,
    // and 1e−6 over 1e6 gives 1e−12. Zero over zero gives zero.
    EXPECT_DOUBLE_EQ(relative_error(1e-20, 1e-10), 1e-10);
    EXPECT_DOUBLE_EQ(relative_error(1e-6, 1e6), 1e-12);
    EXPECT_EQ(relative_error(0.0, 0.0), 0.0);
    // Only data at or below the smallest normal double meets the floor.
    EXPECT_EQ(relative_error(1e-320, 0.0), 1e-320 / std::numeric_limits<double>::min());
}

TEST(SignalsLarger, KeepsTheLargerAndNeverHidesANaN) {
    // A NaN in either position is returned, so a NaN residual cannot be lost by comparing it with
    // a finite value.
    EXPECT_EQ(larger(1, 2), 2);
    EXPECT_EQ(larger(3, 2), 3);
    EXPECT_TRUE(std::isnan(larger(0, std::nan(""))));
    EXPECT_TRUE(std::isnan(larger(std::nan(""), 5)));
}

// The analog and the digital operations record their checks alike, each in its own words.
TEST(SignalsRecordCheck, RecordsPassAtTheToleranceAndFailAbove) {
    // Each row pairs a wording object with the exact refusal and warning texts it must produce.
    const struct {
        const CheckWording& wording;
        std::string nonfinite;
        std::string missed;
    } rows[] = {
        {analog_check, "The numerical result overflowed; reduce the input magnitude",
         "The verification tolerance was not met. Do not treat this result as checked."},
        {digital_check, "Verification produced a nonfinite residual",
         "The numerical cross-check did not meet tolerance. Review scaling and conditioning before relying on this "
         "result."},
    };
    for (const auto& row : rows) {
        SolutionBundle passed;
        // A residual exactly equal to the tolerance passes, so the test is residual at most
        // tolerance.
        record_check(passed, 1e-8, "method", "evidence", 1e-8, row.wording);
        EXPECT_EQ(passed.status, "success");
        EXPECT_EQ(passed.verification.status, VerificationStatus::verified_numerical);
        EXPECT_EQ(passed.verification.method, "method");
        // The residual is appended to the given evidence after "; normalized residual=".
        EXPECT_EQ(passed.verification.evidence, "evidence; normalized residual=1e-08");
        EXPECT_TRUE(passed.warnings.empty());

        SolutionBundle failed;
        // Earlier warnings are kept, and the missed-tolerance warning is appended after them.
        failed.warnings = {"earlier"};
        record_check(failed, 2e-8, "method", "evidence", 1e-8, row.wording);
        EXPECT_EQ(failed.status, "verification_failed");
        EXPECT_EQ(failed.verification.status, VerificationStatus::verification_failed);
        EXPECT_EQ(failed.verification.evidence, "evidence; normalized residual=2e-08");
        EXPECT_EQ(failed.warnings, (std::vector<std::string>{"earlier", row.missed}));

        // A NaN or infinite residual throws the wording's nonfinite message and leaves the bundle
        // as it was: the answer is kept and the verification status, method and evidence stay at
        // their defaults.
        for (const double residual : {std::nan(""), std::numeric_limits<double>::infinity()}) {
            SolutionBundle bundle;
            bundle.answer = "kept";
            EXPECT_EQ(test_support::failure_message([&] { record_check(bundle, residual, "m", "e", 1.0, row.wording); }),
                      row.nonfinite);
            EXPECT_EQ(bundle.answer, "kept");
            EXPECT_EQ(bundle.verification.status, VerificationStatus::not_verified);
            EXPECT_TRUE(bundle.verification.method.empty());
            EXPECT_TRUE(bundle.verification.evidence.empty());
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
