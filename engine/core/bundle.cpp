/*
 * Builds the verification records and error bundles shared by the solvers, and turns a solution
 * bundle into JSON. to_json writes its keys in a fixed order through JsonWriter into one
 * pre-reserved string. It maps the verification status to its name and adds interpretation only
 * when that text is non-empty.
 */
#include <string>
#include <utility>

#include "engine/core/json_writer.hpp"
#include "engine/core/model.hpp"
#include "engine/core/text.hpp"

namespace vantrel {

std::string_view verification_name(VerificationStatus status) {
    switch (status) {
        case VerificationStatus::verified_exact: return "verified_exact";
        case VerificationStatus::verified_exhaustive: return "verified_exhaustive";
        case VerificationStatus::verified_numerical: return "verified_numerical";
        case VerificationStatus::verification_failed: return "verification_failed";
        // not_verified falls through to the shared return after the switch, which also covers any
        // value outside the listed enumerators.
        case VerificationStatus::not_verified: break;
    }
    return "not_verified";
}

Verification check_record(std::string method, std::string evidence, bool passed, std::string measured) {
    if (passed) return {VerificationStatus::verified_numerical, std::move(method), std::move(evidence)};
    // On failure the measured text takes the evidence slot, so the pass-case evidence sentence is
    // dropped.
    return {VerificationStatus::verification_failed, std::move(method), std::move(measured)};
}

void warn_unknown_topic(SolutionBundle& bundle, std::string_view topic, std::string_view solved_as) {
    bundle.warnings.push_back("Unknown topic \"" + std::string(topic) + "\"; solved as " + std::string(solved_as));
}

// The message goes into both answer and warnings, and the request's own domain and topic are
// echoed back.
SolutionBundle error_result(const ProblemSpec& spec, const std::string& message) {
    SolutionBundle bundle;
    bundle.status = "error";
    bundle.domain = spec.domain;
    bundle.topic = spec.topic;
    bundle.answer = message;
    bundle.warnings.push_back(message);
    return bundle;
}

namespace {

// An empty vector still produces the key with an empty array.
void write_strings(JsonWriter& w, std::string_view name, const std::vector<std::string>& items) {
    w.key(name).begin_array();
    for (const std::string& item : items) w.string(item);
    w.end_array();
}

// The bundle's text bytes plus room for its keys and a few escapes, so that the writer
// allocates once for all but unusually escape-heavy bundles.
std::size_t estimated_size(const SolutionBundle& b) {
    // The 320 bytes cover the fixed keys and punctuation; each step adds 56 for its keys, and each
    // list string adds 3 for its quotes and comma.
    std::size_t n = 320 + b.status.size() + b.domain.size() + b.topic.size() + b.answer.size() +
                    b.verification.method.size() + b.verification.evidence.size() + b.visual.size() +
                    b.interpretation.size();
    for (const Step& step : b.steps) n += 56 + step.rule_id.size() + step.explanation.size() + step.expression.size();
    for (const std::string& a : b.assumptions) n += 3 + a.size();
    for (const std::string& w : b.warnings) n += 3 + w.size();
    return n;
}

}  // namespace

std::string SolutionBundle::to_json() const {
    std::string out;
    out.reserve(estimated_size(*this));
    JsonWriter w(out);
    // schema_version is the same literal for every bundle, whatever its content.
    w.begin_object().member("schema_version", "1.0").member("status", status);
    w.member("domain", domain).member("topic", topic);
    w.key("answer").begin_object().member("text", answer).end_object();
    w.key("steps").begin_array();
    for (const Step& step : steps) {
        w.begin_object().member("rule_id", step.rule_id).member("explanation", step.explanation);
        w.member("expression", step.expression).end_object();
    }
    w.end_array();
    write_strings(w, "assumptions", assumptions);
    write_strings(w, "warnings", warnings);
    w.key("verification").begin_object().member("status", verification_name(verification.status));
    w.member("method", verification.method).member("evidence", verification.evidence).end_object();
    w.key("visual");
    visual.write(w);
    w.key("duration_ms").unsigned_integer(duration_ms);
    if (!interpretation.empty()) w.key("interpretation").json_text(interpretation);
    w.end_object();
    return out;
}

}  // namespace vantrel
