#include <string>
#include <utility>

#include "engine/core/model.hpp"
#include "engine/core/text.hpp"

namespace vantrel {

std::string_view verification_name(VerificationStatus status) {
    switch (status) {
        case VerificationStatus::verified_exact: return "verified_exact";
        case VerificationStatus::verified_exhaustive: return "verified_exhaustive";
        case VerificationStatus::verified_numerical: return "verified_numerical";
        case VerificationStatus::verification_failed: return "verification_failed";
        case VerificationStatus::not_verified: break;
    }
    return "not_verified";
}

Verification check_record(std::string method, std::string evidence, bool passed, std::string measured) {
    if (passed) return {VerificationStatus::verified_numerical, std::move(method), std::move(evidence)};
    return {VerificationStatus::verification_failed, std::move(method), std::move(measured)};
}

void warn_unknown_topic(SolutionBundle& bundle, std::string_view topic, std::string_view solved_as) {
    bundle.warnings.push_back("Unknown topic \"" + std::string(topic) + "\"; solved as " + std::string(solved_as));
}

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

void write_strings(std::string& out, const std::vector<std::string>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ',';
        append_quoted(out, items[i]);
    }
    out += ']';
}

// The bundle's text bytes plus room for its keys and a few escapes, so that the writer
// allocates once for all but unusually escape-heavy bundles.
std::size_t estimated_size(const SolutionBundle& b) {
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
    out += "{\"schema_version\":\"1.0\",\"status\":";
    append_quoted(out, status);
    out += ",\"domain\":";
    append_quoted(out, domain);
    out += ",\"topic\":";
    append_quoted(out, topic);
    out += ",\"answer\":{\"text\":";
    append_quoted(out, answer);
    out += "},\"steps\":[";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i != 0) out += ',';
        out += "{\"rule_id\":";
        append_quoted(out, steps[i].rule_id);
        out += ",\"explanation\":";
        append_quoted(out, steps[i].explanation);
        out += ",\"expression\":";
        append_quoted(out, steps[i].expression);
        out += '}';
    }
    out += "],\"assumptions\":";
    write_strings(out, assumptions);
    out += ",\"warnings\":";
    write_strings(out, warnings);
    out += ",\"verification\":{\"status\":";
    append_quoted(out, verification_name(verification.status));
    out += ",\"method\":";
    append_quoted(out, verification.method);
    out += ",\"evidence\":";
    append_quoted(out, verification.evidence);
    out += "},\"visual\":\"";
    out += visual.escaped();
    out += '"';
    out += ",\"duration_ms\":";
    out += std::to_string(duration_ms);
    if (!interpretation.empty()) {
        out += ",\"interpretation\":";
        out += interpretation;
    }
    out += '}';
    return out;
}

}  // namespace vantrel
