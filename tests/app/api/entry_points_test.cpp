/*
 * Checks the API entry points: the C functions that take a NUL-terminated request and return an
 * answer freed with std::free, and the std::string functions that read the whole text by its
 * length. Their answers are compared with a direct Engine solve or dispatch call, with durations
 * stripped because timing differs between calls. Failures come back as error bundles, and the
 * 32,768-byte request limit is tested from both sides.
 */
#include "app/api/api.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"
#include "workbench/dispatch/dispatch.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel {
namespace {

using test_support::without_duration;
using workbench::Json;

// Takes ownership of the entry point's answer. A null answer records a failure and gives an empty
// string, so later checks still run.
std::string call(char* (*entry)(const char*), const char* request) {
    const std::unique_ptr<char, decltype(&std::free)> answer(entry(request), &std::free);
    EXPECT_NE(answer, nullptr);
    return answer ? std::string(answer.get()) : std::string();
}

// The error bundle the entry points make of a failure: empty domain and topic, the message
// as the answer and the only warning.
void expect_error_bundle(const std::string& answer, const std::string& message) {
    const Json bundle = Json::parse(answer, Json::byte_limit);
    EXPECT_EQ(bundle.at("status").string(), "error") << answer;
    EXPECT_EQ(bundle.at("domain").string(), "");
    EXPECT_EQ(bundle.at("topic").string(), "");
    EXPECT_EQ(bundle.at("answer").at("text").string(), message);
    // ASSERT stops here before element 0 is read when the warnings array does not have exactly one
    // entry.
    ASSERT_EQ(bundle.at("warnings").array().size(), 1u);
    EXPECT_EQ(bundle.at("warnings").array()[0].string(), message);
}

TEST(SolveRequestJson, AnswersTheEnginesBundleForTheRequest) {
    const std::string answer =
        call(solve_request_json, R"({"domain":"engineering","topic":"unit_conversion","input":"2.2 kOhm Ohm","mode":"manual"})");
    const SolutionBundle direct =
        Engine{}.solve({"engineering", "unit_conversion", "2.2 kOhm Ohm", "", "manual"}, SolveOptions{});
    EXPECT_EQ(Json::parse(answer, Json::byte_limit).at("answer").at("text").string(), "2.2 kOhm = 2200 Ohm");
    // Comparing with a direct Engine solve of the same spec shows that the entry point returns the
    // engine's answer text unchanged.
    EXPECT_EQ(Json::parse(answer, Json::byte_limit).at("answer").at("text").string(), direct.answer);
}

TEST(SolveRequestJson, SeesTheRequestOnlyUpToItsFirstNul) {
    // The C entry point only sees text.c_str(), so the NUL ends the request there. The remaining
    // {"input":"2+2"} is solved with the default domain, topic and mode.
    const std::string text = std::string(R"({"input":"2+2"})") + '\0' + "garbage";
    const Json answer = Json::parse(call(solve_request_json, text.c_str()), Json::byte_limit);
    EXPECT_EQ(answer.at("status").string(), "success");
    EXPECT_EQ(answer.at("answer").at("text").string(), "4");
    // Without the NUL the same bytes are refused.
    expect_error_bundle(call(solve_request_json, R"({"input":"2+2"}garbage)"), "Unexpected data after request");
}

const std::string over_limit =
    "Request exceeds 32768 bytes: 32769 bytes, 1 over the 32768 allowed; send a smaller request document";

TEST(SolveRequest, ReadsTheWholeTextByItsLength) {
    // solve_request is given a std::string, so the NUL and everything after it belong to the
    // request, and the reader refuses them.
    const std::string text = std::string(R"({"input":"2+3"})") + '\0' + R"({"garbage)";
    expect_error_bundle(solve_request(text), "Unexpected data after request");
    expect_error_bundle(workbench_request(text), "Unexpected data after request");
    const std::string request = R"({"domain":"engineering","topic":"unit_conversion","input":"2.2 kOhm Ohm","mode":"manual"})";
    // The C entry points answer what the functions answer, but for the duration.
    EXPECT_EQ(without_duration(solve_request(request)), without_duration(call(solve_request_json, request.c_str())));
    const char* workbench = R"({"topic":"kmap_solve","input":"vars=3; minterms=1,3,5,7"})";
    EXPECT_EQ(without_duration(workbench_request(workbench)), without_duration(call(workbench_request_json, workbench)));
    std::string largest = R"({"input":")";
    // The 10-byte prefix, plus 32,757 x's, plus the closing quote and brace makes 32,769 bytes,
    // one over the limit.
    largest += std::string(32768 - largest.size() - 1, 'x') + "\"}";
    expect_error_bundle(solve_request(largest), over_limit);
}

TEST(SolveRequestJson, TurnsFailuresIntoErrorBundles) {
    expect_error_bundle(call(solve_request_json, nullptr), "Missing request");
    expect_error_bundle(call(workbench_request_json, nullptr), "Missing workbench request");
    expect_error_bundle(call(solve_request_json, "{\"input\":1}"), "Malformed JSON request");
    expect_error_bundle(call(workbench_request_json, "{}"), "Request requires a string input field");
    // 32,768 bytes are read; one more is refused before reading.
    std::string largest = R"({"input":")";
    largest += std::string(32768 - largest.size() - 2, 'x') + "\"}";
    ASSERT_EQ(largest.size(), 32768u);
    // 10 + 32,756 + 2 = 32,768 bytes, so the request is read. The answer is then the input-size
    // message rather than an error bundle, because the 32,756-byte input is past the input limit.
    EXPECT_EQ(Json::parse(call(solve_request_json, largest.c_str()), Json::byte_limit).at("answer").at("text").string(),
              "Provide 1–4096 input bytes and domain/topic names of at most 64 bytes");
    expect_error_bundle(call(solve_request_json, (largest + " ").c_str()), over_limit);
    expect_error_bundle(call(workbench_request_json, (largest + " ").c_str()), over_limit);
}

TEST(WorkbenchRequestJson, AnswersWhatDispatchAnswers) {
    // An unknown topic still goes through dispatch. Equality of the whole strings shows that the
    // five members reach dispatch as given.
    const char* request = R"({"domain":"d","topic":"no_such_operation","input":"{}","payload":"p","mode":"manual"})";
    EXPECT_EQ(call(workbench_request_json, request),
              workbench::dispatch({"d", "no_such_operation", "{}", "p", "manual"}));
}

TEST(OwnString, CopiesTheTextAndItsNul) {
    const std::string text("a\0b", 3);
    const std::unique_ptr<char, decltype(&std::free)> copy(own_string(text), &std::free);
    ASSERT_NE(copy, nullptr);
    // Reading four bytes shows that the embedded NUL is kept and a terminating NUL follows the
    // three copied bytes.
    EXPECT_EQ(std::string(copy.get(), 4), std::string("a\0b\0", 4));
}

}  // namespace
}  // namespace vantrel
