// The question resolver: one free English question turned into a domain, a topic and the
// canonical input text that the topic's solver reads, with the reading explained in the
// interpretation record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"

namespace vantrel {

struct InputResolution {
    ProblemSpec spec;                    // the resolved problem; mode always "manual"
    std::string status = "resolved";     // "resolved" or "needs_clarification"
    std::string confidence = "selected"; // "selected", "explicit" or "structural"
    std::string reason;                  // the fixed reason sentence, or the failure message
    std::vector<std::string> variables;  // linear-system unknowns or K-map variable names

    // The interpretation record against the problem as the caller sent it: one compact JSON
    // object with every string escaped. Never throws (allocation aside).
    std::string to_json(const ProblemSpec& selected) const;
};

// Resolves the question in `spec.input`, with `spec.domain` and `spec.topic` as the caller's
// selection ("auto" for none). Never throws: any failure gives status "needs_clarification"
// with the failure's message as the reason, keeping what the pipeline had reached.
InputResolution resolve_input(const ProblemSpec& spec);

}  // namespace vantrel

namespace vantrel::interpret {

// One row of the command-phrase table: a lower-case phrase and the problem type it names.
struct Command {
    std::string_view phrase;
    std::string_view domain;
    std::string_view topic;
};

// The 90 command phrases in scan order; the first row whose phrase occurs as whole words wins.
const std::vector<Command>& commands();

// True when some catalog row has exactly this domain and topic.
bool known(const ProblemSpec& spec);

}  // namespace vantrel::interpret
