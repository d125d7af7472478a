/*
 * Checks how SolutionBundle writes itself as JSON: fixed key order, empty defaults, the visual as
 * a string, the interpretation embedded as raw JSON, and the repair of invalid UTF-8. It also
 * checks the names of verification statuses and what error_result copies from a request.
 */
#include <gtest/gtest.h>

#include "engine/core/model.hpp"

namespace vantrel {
namespace {

TEST(SolutionBundleJson, DefaultBundle) {
    // A default bundle already reports success and not_verified, writes the visual as an empty
    // string, and leaves out interpretation, which appears only once it is set.
    EXPECT_EQ(SolutionBundle{}.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"\",\"topic\":\"\",\"answer\":{\"text\":\"\"},"
              "\"steps\":[],\"assumptions\":[],\"warnings\":[],\"verification\":{\"status\":\"not_verified\",\"method\":\"\","
              "\"evidence\":\"\"},\"visual\":\"\",\"duration_ms\":0}");
}

TEST(SolutionBundleJson, FullBundleInFixedKeyOrder) {
    SolutionBundle b;
    b.domain = "engineering";
    b.topic = "unit_conversion";
    b.answer = "2.2 kOhm = 2200 Ohm";
    b.steps.push_back({"UNIT_TO_BASE", "Multiply by the source prefix to obtain the base SI value.", "2.2 × 1000 = 2200"});
    b.assumptions = {"a1", "a2"};
    b.warnings = {"w"};
    b.verification = {VerificationStatus::verified_numerical, "SI prefix round-trip",
                      "Returned value converted back; error = 0"};
    // The visual is written as a quoted string with its inner quotes escaped, while the
    // interpretation set next lands after duration_ms as a bare object.
    b.visual = Visual::from_json("{\"kind\":\"matrix\"}");
    b.interpretation = "{\"x\":1}";
    b.duration_ms = 12;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"engineering\",\"topic\":\"unit_conversion\","
              "\"answer\":{\"text\":\"2.2 kOhm = 2200 Ohm\"},\"steps\":[{\"rule_id\":\"UNIT_TO_BASE\",\"explanation\":"
              "\"Multiply by the source prefix to obtain the base SI value.\",\"expression\":\"2.2 × 1000 = 2200\"}],"
              "\"assumptions\":[\"a1\",\"a2\"],\"warnings\":[\"w\"],\"verification\":{\"status\":\"verified_numerical\","
              "\"method\":\"SI prefix round-trip\",\"evidence\":\"Returned value converted back; error = 0\"},"
              "\"visual\":\"{\\\"kind\\\":\\\"matrix\\\"}\",\"duration_ms\":12,\"interpretation\":{\"x\":1}}");
}

TEST(SolutionBundleJson, InvalidUtf8FromTheInputStaysValidJson) {
    SolutionBundle b;
    // The lone 0xFF byte is not valid UTF-8 and comes out as the three-byte replacement character
    // U+FFFD, so the output still parses as JSON.
    b.answer = "bad \xFF byte";
    EXPECT_NE(b.to_json().find("\"bad \xEF\xBF\xBD byte\""), std::string::npos);
}

TEST(VerificationName, OutOfRangeReadsNotVerified) {
    EXPECT_EQ(verification_name(VerificationStatus::verified_exact), "verified_exact");
    EXPECT_EQ(verification_name(VerificationStatus::verified_exhaustive), "verified_exhaustive");
    EXPECT_EQ(verification_name(VerificationStatus::verification_failed), "verification_failed");
    // A value outside the enumerators reads as not_verified instead of failing.
    EXPECT_EQ(verification_name(static_cast<VerificationStatus>(7)), "not_verified");
}

TEST(ErrorResult, CopiesRequestAndKeepsOneWarning) {
    const ProblemSpec spec{"Algebra", "Simplify", "x", "", "manual"};
    // Even with an empty message one warning is kept, and the answer stays empty.
    const SolutionBundle b = error_result(spec, "");
    EXPECT_EQ(b.status, "error");
    EXPECT_EQ(b.domain, "Algebra");
    EXPECT_EQ(b.topic, "Simplify");
    EXPECT_EQ(b.answer, "");
    ASSERT_EQ(b.warnings.size(), 1u);
    EXPECT_EQ(b.duration_ms, 0u);
    EXPECT_EQ(b.verification.status, VerificationStatus::not_verified);
}

}  // namespace
}  // namespace vantrel
