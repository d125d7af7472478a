// The demo comparison: the engine solves a recorded input in manual mode with the default
// options, and the answer says whether its status, answer and verification match the record.
#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "engine/engine.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/forms/guided_form.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using Clock = std::chrono::steady_clock;

// Byte limits that within_budget applies all at once: input up to 4096, expected answer up to
// 12000, expected verification up to 64.
constexpr std::size_t kInputLimit = 4096;
constexpr std::size_t kAnswerLimit = 12000;
constexpr std::size_t kVerificationLimit = 64;
// The most cases in one batch, matching the "1–25" message, and the largest index a case may carry
// (indexes run from 0 to 4999).
constexpr std::size_t kBatchCases = 25;
constexpr int kLastIndex = 4999;

// Fractional milliseconds as a double, unlike bundle_answer's whole ones.
double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool within_budget(const std::string& input, const std::string& answer, const std::string& verification) {
    return input.size() <= kInputLimit && answer.size() <= kAnswerLimit && verification.size() <= kVerificationLimit;
}

}  // namespace

// The time starts before the record is read, so engine_duration_ms includes validation as well as
// the solve.
Json compare_demo(const Json& record) {
    const Clock::time_point start = Clock::now();
    record.only({"domain", "topic", "input", "expected_answer", "expected_verification"});
    const TopicInfo& row = topic(record);
    const std::string& expected_answer = record.at("expected_answer").string();
    const std::string& expected_verification = record.at("expected_verification").string();
    const std::string& input = record.at("input").string();
    // The budget is checked before the engine runs, so an oversized record never reaches the
    // solve.
    if (!within_budget(input, expected_answer, expected_verification)) fail("Demo record exceeds the comparison budget");

    const SolutionBundle bundle =
        Engine{}.solve({std::string(row.domain), std::string(row.topic), input, "", "manual"}, SolveOptions{});
    // The verification is compared by its name, as text, against the recorded string.
    const std::string verification(verification_name(bundle.verification.status));
    const double elapsed = milliseconds_since(start);
    // A match needs status "success" as well, so a failed solve whose answer text equals the
    // record still does not match.
    const bool matches =
        bundle.status == "success" && bundle.answer == expected_answer && verification == expected_verification;
    // The outer status is "success" whenever the comparison ran, whether or not it matched.
    return Json(Json::Object{{"actual_answer", bundle.answer},
                             {"actual_status", bundle.status},
                             {"actual_verification", verification},
                             {"engine_duration_ms", elapsed},
                             {"expected_answer", expected_answer},
                             {"expected_verification", expected_verification},
                             {"matches", matches},
                             {"status", "success"}});
}

Json compare_demo_batch(const Json& batch) {
    batch.only({"domain", "topic", "cases"});
    const TopicInfo& row = topic(batch);
    const Json::Array& cases = batch.at("cases").array();
    if (cases.empty() || cases.size() > kBatchCases) fail("A demo batch contains 1–25 cases");

    // The whole batch is checked before the first solve, so a bad case yields no results.
    std::set<int> seen;
    // The indexes are kept in case order, because each record loses its index before compare_demo
    // and the index is put back on its result.
    std::vector<int> indexes;
    for (const Json& item : cases) {
        item.only({"index", "input", "expected_answer", "expected_verification"});
        // The index must be an integer from 0 to kLastIndex; a repeated index fails through
        // `seen`.
        const int index = item.at("index").integer(0, kLastIndex);
        if (!seen.insert(index).second) fail("Duplicate demo index in batch");
        const std::string& input = item.at("input").string();
        const std::string& expected_answer = item.at("expected_answer").string();
        const std::string& expected_verification = item.at("expected_verification").string();
        if (!within_budget(input, expected_answer, expected_verification)) {
            fail("Demo batch record exceeds its byte budget");
        }
        indexes.push_back(index);
    }

    // Batch timing starts only after validation, unlike compare_demo's. Each result still carries
    // its own engine_duration_ms.
    const Clock::time_point start = Clock::now();
    Json::Array results;
    std::size_t matched = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A copy of the case with the batch's domain and topic inserted. The index is removed so
        // the record holds exactly the five members compare_demo allows.
        Json::Object record = cases[i].object();
        record.erase("index");
        record["domain"] = std::string(row.domain);
        record["topic"] = std::string(row.topic);
        Json result = compare_demo(Json(std::move(record)));
        Json::Object& members = result.object();
        // The index and the input as typed are added back onto each result.
        members["index"] = indexes[i];
        members["input"] = cases[i].at("input");
        if (members.at("matches").boolean()) ++matched;
        results.push_back(std::move(result));
    }
    const double elapsed = milliseconds_since(start);
    // `tested` is every case; `matched` counts those whose result has matches true.
    return Json(Json::Object{{"batch_duration_ms", elapsed},
                             {"matched", matched},
                             {"results", Json(std::move(results))},
                             {"status", "success"},
                             {"tested", cases.size()}});
}

}  // namespace vantrel::workbench
