/*
 * Checks that dispatch sends each workbench topic to its operation and answers exactly as that
 * operation would. Document operations must give the same JSON with no schema_version, once
 * timings are removed. Bundle operations must give the bundle's own JSON text with only the
 * measured duration changed. A row table pairs each routed topic with a sample input, a payload
 * and the direct call, and the first test ties that table to operation_names(). Further tests pin
 * how unknown topics and thrown failures become error bundles, and how bundle_answer turns a
 * verification status and a start time into status and duration.
 */
#include "workbench/dispatch/dispatch.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/dispatch/routes.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/kmap/kmap.hpp"
#include "workbench/kmap/minimiser.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/state_machine/state_machine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

using Clock = std::chrono::steady_clock;

// A Moore machine with three states, one input bit and a transition for every state and input
// pair, used as the state_machine row's input.
constexpr const char* kMachine =
    R"({"kind":"moore","input_bits":1,"output_bits":1,"initial":"A",)"
    R"("states":[{"name":"A","output":0},{"name":"B","output":1},{"name":"C","output":1}],)"
    R"("transitions":[{"from":"A","input":0,"to":"A"},{"from":"A","input":1,"to":"B"},)"
    R"({"from":"B","input":0,"to":"A"},{"from":"B","input":1,"to":"C"},)"
    R"({"from":"C","input":0,"to":"A"},{"from":"C","input":1,"to":"C"}]})";

// Parses with a size limit of 1u << 20, which is 1,048,576, far above any answer these tests
// produce.
Json read(const std::string& answer) { return Json::parse(answer, 1u << 20); }

// A document without the times measured inside it.
Json untimed(Json document) {
    // The document arrives by value, so erasing members changes only this copy and never the
    // caller's.
    Json::Object& members = document.object();
    members.erase("engine_duration_ms");
    members.erase("batch_duration_ms");
    // A batch comparison nests one result per case under results, each with its own
    // engine_duration_ms, so every result is stripped recursively and the rebuilt list replaces
    // the old one.
    if (auto results = members.find("results"); results != members.end()) {
        Json::Array list;
        for (const Json& result : results->second.array()) list.push_back(untimed(result));
        results->second = Json(std::move(list));
    }
    return document;
}

// Each row sets exactly one of document or bundle, and the route test picks its checking path by
// whether document is non-null.
struct RouteRow {
    std::string topic;
    std::string input;
    std::string payload;
    // The operation called directly: its document, or its bundle.
    std::function<Json(const ProblemSpec&)> document;
    // Set for operations that return a SolutionBundle, and null whenever document is set.
    std::function<SolutionBundle(const ProblemSpec&)> bundle;
};

// Built once on first use; each topic must match a name in operation_names() character for
// character.
const std::vector<RouteRow>& route_rows() {
    static const std::vector<RouteRow> rows{
        {"demo_compare",
         R"({"domain":"algebra","topic":"numeric_evaluation","input":"2*(3+4)^2","expected_answer":"98","expected_verification":"verified_exact"})",
         "", [](const ProblemSpec& s) { return compare_demo(Json::parse(s.input)); }, nullptr},
        {"demo_batch",
         R"({"domain":"algebra","topic":"numeric_evaluation","cases":[{"index":1,"input":"1+1","expected_answer":"2","expected_verification":"verified_exact"}]})",
         "", [](const ProblemSpec& s) { return compare_demo_batch(Json::parse(s.input)); }, nullptr},
        {"schema", R"({"domain":"circuit","topic":"voltage_divider"})", "", schema, nullptr},
        {"engineering_schema", "fft", "", [](const ProblemSpec& s) { return engineering_schema(s.input); }, nullptr},
        {"engineering_input", R"({"operation":"convolution","values":{"x":"1,2","h":"3"}})", "",
         [](const ProblemSpec& s) { return engineering_input(Json::parse(s.input)); }, nullptr},
        {"guided_input", R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"12","v1":"1000","v2":"2000"}})",
         "", guided_input, nullptr},
        {"kmap_editor", "vars=3; minterms=1,3,5,7", R"({"action":"cycle","cell":0})", kmap_editor, nullptr},
        {"circuit_editor", "", "", circuit_editor, nullptr},
        {"kmap_solve", "vars=3; minterms=1,3,5,7", "", nullptr, extended_kmap},
        {"network_study", "V V1 a 0 12\nR R1 a b 1k\nR R2 b 0 2k", R"({"operation":"superposition"})", nullptr,
         network_study},
        {"network", "V V1 a 0 12\nR R1 a b 1k\nR R2 b 0 2k", "", nullptr, circuit_analysis},
        {"state_machine", kMachine, "", nullptr, state_machine},
        {"signals", R"({"operation":"fft","x":[1,2,3,4]})", "", nullptr, signals},
    };
    return rows;
}

// Comparing sets fails both when a routed name has no row and when a row names a topic that is not
// routed.
TEST(Dispatch, EveryRouteHasARowHere) {
    std::set<std::string> routed(operation_names().begin(), operation_names().end());
    std::set<std::string> tested;
    for (const RouteRow& row : route_rows()) tested.insert(row.topic);
    EXPECT_EQ(routed, tested);
}

TEST(Dispatch, EveryRouteAnswersAsItsOperation) {
    for (const RouteRow& row : route_rows()) {
        SCOPED_TRACE(row.topic);
        // The same request goes to dispatch and to the direct call, so every field the operation
        // reads is identical on both sides.
        const ProblemSpec request{"any", row.topic, row.input, row.payload, "ignored"};
        const std::string answer = dispatch(request);
        const Json parsed = read(answer);
        if (row.document) {
            // Document answers are passed through without the schema_version that bundle answers
            // carry.
            EXPECT_EQ(parsed.find("schema_version"), nullptr);
            EXPECT_EQ(parsed.at("status").string(), "success");
            // Both sides measure their own time, so timings are removed before comparing the rest
            // exactly.
            EXPECT_EQ(untimed(parsed).dump(), untimed(row.document(request)).dump());
        } else {
            EXPECT_EQ(parsed.at("schema_version").string(), "1.0");
            EXPECT_EQ(parsed.at("status").string(), "success");
            // Dispatch adds its measured time and nothing else.
            SolutionBundle direct = row.bundle(request);
            // Copying dispatch's measured duration into the direct bundle makes the two serialised
            // texts comparable byte for byte, so any other difference fails.
            direct.duration_ms = static_cast<std::uint64_t>(parsed.at("duration_ms").number());
            EXPECT_EQ(answer, direct.to_json());
        }
    }
}

TEST(Dispatch, EngineeringSchemaDescribesOneOperationOrAll) {
    EXPECT_EQ(read(dispatch({"", "engineering_schema", "fft", "", ""})).at("operation").string(), "fft");
    // An empty id lists all 13 operations, while a non-empty id describes only that one.
    EXPECT_EQ(read(dispatch({"", "engineering_schema", "", "", ""})).at("operations").array().size(), 13u);
}

TEST(Dispatch, EmptyKmapEditorInputStartsABlankMap) {
    const Json answer = read(dispatch({"", "kmap_editor", "", "", ""}));
    // With no input, the editor starts a map of 4 variables with empty minterm and don't-care
    // lists.
    EXPECT_EQ(answer.at("input").string(), "vars=4; minterms=; dc=");
}

// The error bundle keeps the domain and topic exactly as sent, reports duration 0 and leaves
// steps, assumptions and warnings empty.
TEST(Dispatch, AnUnknownOperationEchoesTheTopicSent) {
    EXPECT_EQ(dispatch({"logic", "Schema", "{}", "", "manual"}),
              R"({"schema_version":"1.0","status":"error","domain":"logic","topic":"Schema",)"
              R"("answer":{"text":"Unknown engineering workbench operation"},"steps":[],"assumptions":[],)"
              R"("warnings":[],"verification":{"status":"not_verified","method":"","evidence":""},"visual":"",)"
              R"("duration_ms":0})");
    // Matching is exact, so leading or trailing whitespace, a different case, a hyphen, a trailing
    // newline or a near-miss name is unknown.
    for (const std::string topic : {" schema", "schema ", "SCHEMA", "", "kmap-solve", "demo_compare\n", "signal"}) {
        const Json answer = read(dispatch({"d", topic, "{}", "", ""}));
        EXPECT_EQ(answer.at("status").string(), "error") << topic;
        EXPECT_EQ(answer.at("topic").string(), topic);
        EXPECT_EQ(answer.at("answer").at("text").string(), "Unknown engineering workbench operation") << topic;
    }
}

// Each row's input makes its operation throw, and the thrown message becomes the whole answer
// text.
TEST(Dispatch, FailuresBecomeErrorBundlesWithTheMessageOnlyAsTheAnswer) {
    struct Row {
        std::string topic;
        std::string input;
        std::string payload;
        std::string message;
    };
    const std::vector<Row> rows{
        {"demo_compare", "", "", "Missing JSON value"},
        {"demo_batch", "[1]", "", "Expected an object"},
        {"schema", "{}", "", "Missing field: domain"},
        {"engineering_schema", " fft", "", "Unknown engineering form operation"},
        {"engineering_input", "{\"operation\":\"fft\"} x", "", "Unexpected data after JSON"},
        {"guided_input", R"({"domain":"logic","topic":"kmap_minimization"})", "", "Use the corresponding visual editor"},
        {"kmap_editor", "", R"({"action":"rotate"})", "Unknown K-map edit action"},
        {"circuit_editor", "", R"({"action":"spin"})", "Unknown circuit editing action"},
        {"kmap_solve", "minterms=1", "", "Use vars=2..6; minterms=...; dc=..."},
        {"network_study", "V V1 a 0 12\nR R1 a b 1k", R"({"operation":4})", "Expected text"},
        {"network", "V V1 a 0 12\nR R1 a b 1q", "", "Unknown SI suffix: q. Use p, n, u, m, k, M, meg or G."},
        {"state_machine", "", "", "Missing JSON value"},
        {"signals", R"({"operation":"fourier"})", "", "Unknown signals operation"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.topic);
        // The domain is echoed whatever domain a successful bundle of the operation carries.
        const Json answer = read(dispatch({"circuit", row.topic, row.input, row.payload, "manual"}));
        EXPECT_EQ(answer.at("status").string(), "error");
        EXPECT_EQ(answer.at("domain").string(), "circuit");
        EXPECT_EQ(answer.at("topic").string(), row.topic);
        EXPECT_EQ(answer.at("answer").at("text").string(), row.message);
        EXPECT_EQ(answer.at("warnings").dump(), "[]");
        EXPECT_EQ(answer.at("steps").dump(), "[]");
        EXPECT_EQ(answer.at("verification").at("status").string(), "not_verified");
        // Error bundles report 0, unlike successful ones, whose duration dispatch measures.
        EXPECT_EQ(answer.at("duration_ms").dump(), "0");
    }
}

// A bundle with one step, evidence and a stored duration of 123456, varied only in verification
// status, so tests can see what bundle_answer keeps and what it replaces.
SolutionBundle checked_bundle(VerificationStatus status) {
    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "tool";
    bundle.answer = "42";
    bundle.steps.push_back({"TOOL_STEP", "One step.", "x"});
    bundle.verification = {status, "replay", "residual 3"};
    bundle.duration_ms = 123456;
    return bundle;
}

// A verification_failed status becomes the top-level status, while the answer, steps and evidence
// are kept and no warning is added.
TEST(DispatchAnswer, AFailedCheckMarksTheBundleAndKeepsItsWork) {
    const Json answer = read(bundle_answer(checked_bundle(VerificationStatus::verification_failed), Clock::now()));
    EXPECT_EQ(answer.at("status").string(), "verification_failed");
    EXPECT_EQ(answer.at("answer").at("text").string(), "42");
    EXPECT_EQ(answer.at("steps").array().size(), 1u);
    EXPECT_EQ(answer.at("verification").at("evidence").string(), "residual 3");
    EXPECT_EQ(answer.at("warnings").dump(), "[]");
}

TEST(DispatchAnswer, AnUnverifiedBundleStaysASuccessWithoutWarnings) {
    // Both not_verified and verified_exact give a plain success.
    for (const VerificationStatus status : {VerificationStatus::not_verified, VerificationStatus::verified_exact}) {
        const Json answer = read(bundle_answer(checked_bundle(status), Clock::now()));
        EXPECT_EQ(answer.at("status").string(), "success");
        EXPECT_EQ(answer.at("warnings").dump(), "[]");
    }
}

TEST(DispatchAnswer, TheDurationCountsWholeMillisecondsSinceTheStart) {
    // The start lies 2,500,900 µs in the past, which is 2500.9 ms, so whole milliseconds give at
    // least 2500. The upper bound of 2600 allows for time passing during the test and rules out
    // the stored 123456.
    const Clock::time_point start = Clock::now() - std::chrono::microseconds(2'500'900);
    const Json answer = read(bundle_answer(checked_bundle(VerificationStatus::verified_exact), start));
    // Truncated, and it replaces whatever the tool stored.
    EXPECT_GE(answer.at("duration_ms").number(), 2500);
    EXPECT_LT(answer.at("duration_ms").number(), 2600);
}

}  // namespace
}  // namespace vantrel::workbench
