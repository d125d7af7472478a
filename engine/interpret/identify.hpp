// The identification answer of the front ends: what problem type a free question would be
// solved as, without solving it, and the identification document both front ends print.
#pragma once

#include <string>
#include <vector>

#include "engine/core/model.hpp"

namespace vantrel {

struct Identification {
    std::string status;                  // "identified" or "needs_confirmation"
    std::vector<ProblemSpec> candidates; // at most one: the resolved problem
    std::string reason;                  // the resolver's reason sentence or failure message
    std::string confidence;              // "selected", "explicit" or "structural"

    // {"schema_version":"1.0","status":...,"reason":...,"confidence":...,"candidates":[...]}
    // compact, every string escaped.
    std::string to_json() const;
};

// Resolves one question with no selection of the caller's own. Never fails: a question the
// resolver cannot read gives "needs_confirmation" with its reason.
Identification identify(const std::string& question);

}  // namespace vantrel
