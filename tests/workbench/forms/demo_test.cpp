/*
 * Tests compare_demo and compare_demo_batch, which solve a demo record's input and compare the
 * actual answer, status and verification with the expected ones. The helpers build full records,
 * index-carrying cases and batches as JSON objects. untimed removes the engine's measured time so
 * a whole comparison can be pinned as one dump string. The tests cover exact matching, failed
 * solves reported as data, per-field byte limits, record shape checks, and batch rules on case
 * count, index range and duplicate indices.
 */
#include "support/failure_message.hpp"
#include "workbench/forms/forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

// A complete single record with all five fields; the topic defaults to numeric_evaluation.
Json record(const std::string& input, const std::string& answer, const std::string& verification,
            const std::string& topic = "numeric_evaluation") {
    return Json(Json::Object{{"domain", "algebra"},
                             {"topic", topic},
                             {"input", input},
                             {"expected_answer", answer},
                             {"expected_verification", verification}});
}

// A batch case carries an index instead of a domain and topic, which the batch gives once for all
// cases.
Json demo_case(int index, const std::string& input, const std::string& answer) {
    return Json(Json::Object{
        {"index", index}, {"input", input}, {"expected_answer", answer}, {"expected_verification", "verified_exact"}});
}

Json batch(Json::Array cases) {
    return Json(Json::Object{{"domain", "algebra"}, {"topic", "numeric_evaluation"}, {"cases", Json(std::move(cases))}});
}

// The comparison without its measured time, which no test can pin.
std::string untimed(Json comparison) {
    // Checks the time before erasing it, so a missing or negative time fails instead of being
    // silently dropped.
    EXPECT_GE(comparison.at("engine_duration_ms").number(), 0.0);
    comparison.object().erase("engine_duration_ms");
    return comparison.dump();
}

TEST(DemoCompare, MatchesStatusAnswerAndVerification) {
    // The expected text lists members in key order, as the dump writes them.
    EXPECT_EQ(untimed(compare_demo(record("2*(3+4)^2", "98", "verified_exact"))),
              R"({"actual_answer":"98","actual_status":"success","actual_verification":"verified_exact",)"
              R"("expected_answer":"98","expected_verification":"verified_exact","matches":true,"status":"success"})");
}

// The comparison is on exact text, so a trailing space, "98.0" or a different verification label
// is a mismatch, while status stays success because the comparison itself ran.
TEST(DemoCompare, AnyDifferenceIsAMismatch) {
    const std::vector<Json> records{
        record("2*(3+4)^2", "98 ", "verified_exact"),
        record("2*(3+4)^2", "98.0", "verified_exact"),
        record("2*(3+4)^2", "98", "verified_numerical"),
        record("2*(3+4)^2", "98", "verified"),
    };
    for (const Json& r : records) {
        const Json comparison = compare_demo(r);
        EXPECT_FALSE(comparison.at("matches").boolean()) << r.dump();
        EXPECT_EQ(comparison.at("actual_answer").string(), "98");
        EXPECT_EQ(comparison.at("status").string(), "success");
    }
}

TEST(DemoCompare, AFailedSolveIsReportedNotThrown) {
    const std::string message = "Provide 1–4096 input bytes and domain/topic names of at most 64 bytes";
    // An empty input makes the solve fail, and its message becomes actual_answer with
    // actual_status error. matches is false even though answer and verification agree, because a
    // successful status is also required.
    EXPECT_EQ(untimed(compare_demo(record("", message, "not_verified"))),
              R"({"actual_answer":")" + message + R"(","actual_status":"error","actual_verification":"not_verified",)" +
                  R"("expected_answer":")" + message +
                  R"(","expected_verification":"not_verified","matches":false,"status":"success"})");
}

TEST(DemoCompare, RecordsAreBoundedAtTheirLimits) {
    const std::string over = "Demo record exceeds the comparison budget";
    // At each limit the record is compared; one byte more is refused.
    EXPECT_EQ(compare_demo(record(std::string(4096, '1'), "", "")).at("status").string(), "success");
    EXPECT_EQ(compare_demo(record("1", std::string(12000, 'a'), std::string(64, 'v'))).at("status").string(),
              "success");
    test_support::expect_failure([&] { compare_demo(record(std::string(4097, '1'), "", "")); }, over);
    test_support::expect_failure([&] { compare_demo(record("1", std::string(12001, 'a'), "")); }, over);
    test_support::expect_failure([&] { compare_demo(record("1", "1", "verified_exact" + std::string(51, ' '))); },
                                 over);
}

// The topic is case-sensitive, and extra, missing or non-text fields and non-object records are
// all refused.
TEST(DemoCompare, RefusesRecordsOfAnotherShape) {
    Json extra = record("1", "1", "verified_exact");
    extra.object()["mode"] = "manual";
    Json missing = record("1", "1", "verified_exact");
    missing.object().erase("expected_verification");
    Json number = record("1", "1", "verified_exact");
    number.object()["input"] = 1;
    const std::vector<std::pair<Json, std::string>> rows{
        {record("1", "1", "verified_exact", "Numeric_evaluation"), "Unknown guided-input topic"},
        {extra, "Unknown field: mode"},
        {missing, "Missing field: expected_verification"},
        {number, "Expected text"},
        {Json(Json::Array{}), "Expected an object"},
    };
    for (const auto& row : rows) {
        test_support::expect_failure([&] { compare_demo(row.first); }, row.second, row.first.dump());
    }
}

TEST(DemoBatch, ComparesEveryCaseInListOrder) {
    // Results keep list order rather than index order, and matched is 2 of 3 because 2*3 gives 6,
    // not the 7 expected.
    Json answer = compare_demo_batch(batch({demo_case(7, "1+1", "2"), demo_case(3, "2*3", "7"), demo_case(4999, "0", "0")}));
    EXPECT_GE(answer.at("batch_duration_ms").number(), 0.0);
    EXPECT_EQ(answer.at("tested").dump(), "3");
    EXPECT_EQ(answer.at("matched").dump(), "2");
    EXPECT_EQ(answer.at("status").string(), "success");
    const Json::Array& results = answer.at("results").array();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].at("index").dump(), "7");
    EXPECT_EQ(results[0].at("input").string(), "1+1");
    EXPECT_TRUE(results[0].at("matches").boolean());
    EXPECT_EQ(results[1].at("index").dump(), "3");
    EXPECT_EQ(results[1].at("actual_answer").string(), "6");
    EXPECT_FALSE(results[1].at("matches").boolean());
    EXPECT_EQ(results[2].at("index").dump(), "4999");
    // Each batch result is a single comparison with the case's index and input added.
    EXPECT_EQ(untimed(results[1]),
              R"({"actual_answer":"6","actual_status":"success","actual_verification":"verified_exact",)"
              R"("expected_answer":"7","expected_verification":"verified_exact","index":3,"input":"2*3",)"
              R"("matches":false,"status":"success"})");
}

TEST(DemoBatch, TakesOneToTwentyFiveCases) {
    Json::Array cases;
    // Indices 0, 2, …, 48 are distinct, so the 25 cases pass on count alone; a 26th case or an
    // empty list is refused.
    for (int i = 0; i < 25; ++i) cases.push_back(demo_case(i * 2, "1", "1"));
    EXPECT_EQ(compare_demo_batch(batch(cases)).at("matched").dump(), "25");
    cases.push_back(demo_case(99, "1", "1"));
    test_support::expect_failure([&] { compare_demo_batch(batch(cases)); }, "A demo batch contains 1–25 cases");
    test_support::expect_failure([&] { compare_demo_batch(batch({})); }, "A demo batch contains 1–25 cases");
}

// One bad case in any position refuses the whole batch, with no partial results.
TEST(DemoBatch, ABadCaseAnywhereRefusesTheWholeBatch) {
    const Json good = demo_case(1, "1", "1");
    Json with_domain = demo_case(2, "1", "1");
    with_domain.object()["domain"] = "algebra";
    // Indices must be whole numbers from 0 to 4999, so 5000, -1 and 2.5 get the same message, and
    // each case has its own byte budget message.
    const std::vector<std::pair<Json, std::string>> rows{
        {batch({demo_case(3, "1", "1"), demo_case(7, "1", "1"), demo_case(3, "1", "1")}), "Duplicate demo index in batch"},
        {batch({good, with_domain}), "Unknown field: domain"},
        {batch({good, demo_case(5000, "1", "1")}), "Integer must be between 0 and 4999"},
        {batch({good, demo_case(-1, "1", "1")}), "Integer must be between 0 and 4999"},
        {batch({good, Json(Json::Object{{"index", 2.5}, {"input", "1"}, {"expected_answer", "1"},
                                        {"expected_verification", "v"}})}),
         "Integer must be between 0 and 4999"},
        {batch({good, demo_case(2, std::string(4097, '1'), "1")}), "Demo batch record exceeds its byte budget"},
        {batch({good, demo_case(2, "1", std::string(12001, '1'))}), "Demo batch record exceeds its byte budget"},
        {batch({good, Json(Json::Object{{"index", 2}, {"input", "1"}, {"expected_answer", "1"}})}),
         "Missing field: expected_verification"},
        {Json(Json::Object{{"domain", "algebra"}, {"topic", "numeric_evaluation"}, {"cases", "1"}}), "Expected a list"},
        {Json(Json::Object{{"domain", "algebra"}, {"topic", "simplification"}, {"cases", Json::Array{good}}}),
         "Unknown guided-input topic"},
        {Json(Json::Object{{"domain", "algebra"}, {"topic", "numeric_evaluation"}, {"cases", Json::Array{good}},
                           {"mode", "manual"}}),
         "Unknown field: mode"},
    };
    for (const auto& row : rows) {
        // The dumped batch is cut to 200 characters so the failure trace stays short.
        test_support::expect_failure([&] { compare_demo_batch(row.first); }, row.second,
                                     row.first.dump().substr(0, 200));
    }
}

}  // namespace
}  // namespace vantrel::workbench
