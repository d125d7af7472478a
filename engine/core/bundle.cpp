#include <sstream>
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

void write_strings(std::ostringstream& out, const std::vector<std::string>& items) {
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out << ',';
        out << quote(items[i]);
    }
    out << ']';
}

}  // namespace

std::string SolutionBundle::to_json() const {
    std::ostringstream out;
    out << "{\"schema_version\":\"1.0\",\"status\":" << quote(status) << ",\"domain\":" << quote(domain)
        << ",\"topic\":" << quote(topic) << ",\"answer\":{\"text\":" << quote(answer) << "},\"steps\":[";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i != 0) out << ',';
        out << "{\"rule_id\":" << quote(steps[i].rule_id) << ",\"explanation\":" << quote(steps[i].explanation)
            << ",\"expression\":" << quote(steps[i].expression) << '}';
    }
    out << "],\"assumptions\":";
    write_strings(out, assumptions);
    out << ",\"warnings\":";
    write_strings(out, warnings);
    out << ",\"verification\":{\"status\":" << quote(verification_name(verification.status))
        << ",\"method\":" << quote(verification.method) << ",\"evidence\":" << quote(verification.evidence)
        << "},\"visual\":" << quote(visual) << ",\"duration_ms\":" << duration_ms;
    if (!interpretation.empty()) out << ",\"interpretation\":" << interpretation;
    out << '}';
    return out.str();
}

}  // namespace vantrel
