#include "engine/interpret/interpret.hpp"

#include "engine/core/text.hpp"
#include "engine/interpret/resolve.hpp"

#include <cstddef>

namespace vantrel {

Identification identify(const std::string& question) {
    const InputResolution resolution = resolve_input({"auto", "auto", question, "", "auto"});
    Identification result;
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
    std::string out = "{\"schema_version\":\"1.0\",\"status\":" + quote(status);
    out += ",\"reason\":" + quote(reason);
    out += ",\"confidence\":" + quote(confidence);
    out += ",\"candidates\":[";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"domain\":" + quote(candidates[i].domain);
        out += ",\"topic\":" + quote(candidates[i].topic);
        out += ",\"input\":" + quote(candidates[i].input) + "}";
    }
    out += "]}";
    return out;
}

}  // namespace vantrel
