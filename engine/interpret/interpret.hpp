// The question interpreter: one free English question turned into a domain, a topic and the
// canonical input text that the topic's solver reads, the interpretation record and steps
// that explain the reading, and the identification answer both front ends print.
#pragma once

#include <string>
#include <vector>

#include "engine/core/model.hpp"

namespace vantrel {

struct InputResolution {
    ProblemSpec spec;                    // the resolved problem; mode always "manual"
    std::string status = "resolved";     // "resolved" or "needs_clarification"
    std::string confidence = "selected"; // "selected", "explicit" or "structural"
    std::string reason;                  // the fixed reason sentence, or the failure message
    std::vector<std::string> variables;  // linear-system unknowns or K-map variable names
    // Readings of the question that the canonical input does not show by itself (which of two
    // common readings of a function's argument was taken); neither the record nor the identification
    // document writes them, and auto mode puts them first among a solved bundle's assumptions.
    std::vector<std::string> assumptions;

    // The interpretation record against the problem as the caller sent it: one compact JSON
    // object with every string escaped. Never throws (allocation aside).
    std::string to_json(const ProblemSpec& selected) const;
};

// Resolves the question in `spec.input`, with `spec.domain` and `spec.topic` as the caller's
// selection ("auto" for none). Never throws: any failure gives status "needs_clarification"
// with the failure's message as the reason, keeping what the pipeline had reached.
InputResolution resolve_input(const ProblemSpec& spec);

// The reading steps an auto-mode bundle opens with: "INPUT_INTERPRETATION", then
// "INPUT_VARIABLE_ORDER" when the resolver named variables, saying which generated name
// (capital letters for logic, x1, x2, ... elsewhere) stands for each of them.
std::vector<Step> reading_steps(const InputResolution& resolution);

// The identification answer of the front ends: what problem type a free question would be
// solved as, without solving it.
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
