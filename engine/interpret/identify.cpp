/*
 * Asks resolve_input about a question with no selection of the caller's own and maps the
 * resolution onto the identification answer. The resolved spec, when the resolver reached both a
 * domain and a topic, becomes the only candidate. to_json writes the answer with JsonWriter.
 */
#include "engine/interpret/interpret.hpp"

#include "engine/core/json_writer.hpp"
#include "engine/interpret/resolve.hpp"

namespace vantrel {

Identification identify(const std::string& question) {
    const InputResolution resolution = resolve_input({"auto", "auto", question, "", "auto"});
    Identification result;
    // Any status other than "resolved", such as "needs_clarification", becomes
    // "needs_confirmation".
    result.status = resolution.status == "resolved" ? "identified" : "needs_confirmation";
    result.reason = resolution.reason;
    result.confidence = resolution.confidence;
    // A refused question whose type was already reached still names it; only the status
    // says that it needs confirmation.
    if (resolution.spec.domain != "auto" && resolution.spec.topic != "auto") {
        result.candidates.push_back(resolution.spec);
    }
    return result;
}

std::string Identification::to_json() const {
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("schema_version", "1.0").member("status", status);
    w.member("reason", reason).member("confidence", confidence).key("candidates").begin_array();
    for (const ProblemSpec& candidate : candidates) {
        // Only the domain, topic and input of each candidate are written.
        w.begin_object().member("domain", candidate.domain).member("topic", candidate.topic);
        w.member("input", candidate.input).end_object();
    }
    w.end_array().end_object();
    return out;
}

}  // namespace vantrel
