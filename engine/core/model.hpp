// The problem and result model: what enters the engine (ProblemSpec, SolveOptions) and what
// leaves it (SolutionBundle with its steps and verification record).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_writer.hpp"

namespace vantrel {

struct ProblemSpec {
    std::string domain;   // subject area, a synonym of one, or "auto"
    std::string topic;    // catalog topic, another word the solver accepts, or "auto"
    std::string input;    // the problem text, a question, or a JSON document
    std::string payload;  // second JSON text, read only by workbench operations
    std::string mode;     // "auto" or "manual"
};

struct SolveOptions {
    std::string language = "en";
    std::string explanation_level = "standard";  // carried, never read
    bool warn_unverified = true;
    std::uint32_t max_steps = 512;        // valid 1..512
    std::uint32_t time_budget_ms = 1000;  // valid when nonzero
};

struct Step {
    std::string rule_id;
    std::string explanation;
    std::string expression;
};

enum class VerificationStatus : std::uint32_t {
    verified_exact = 0,
    verified_exhaustive = 1,
    verified_numerical = 2,
    not_verified = 3,
    verification_failed = 4,
};

// The JSON word of a status; any value outside the enumeration reads "not_verified".
std::string_view verification_name(VerificationStatus status);

struct Verification {
    VerificationStatus status = VerificationStatus::not_verified;
    std::string method;
    std::string evidence;
};

struct SolutionBundle {
    std::string status = "success";  // "success", "error" or "verification_failed"
    std::string domain;
    std::string topic;
    std::string answer;
    std::vector<Step> steps;
    std::vector<std::string> assumptions;
    std::vector<std::string> warnings;
    Verification verification;
    Visual visual;               // a picture document, or empty
    std::string interpretation;  // the interpretation record (auto mode), or empty
    std::uint64_t duration_ms = 0;

    // The solution-bundle JSON: compact, fixed key order, "schema_version" "1.0".
    std::string to_json() const;
};

// The record of a named check: verified_numerical with `method` and `evidence` when it
// `passed`; otherwise verification_failed with `measured` (the figure found) as evidence.
Verification check_record(std::string method, std::string evidence, bool passed, std::string measured);

// A bundle with status "error", the request's own domain and topic, and the message as the
// answer and as the only warning.
SolutionBundle error_result(const ProblemSpec& spec, const std::string& message);

// Adds the warning `Unknown topic "<topic>"; solved as <solved_as>` to a bundle that a solver
// produced by its fallback for a topic word it does not know, so that a misspelt topic shows
// instead of passing as the problem that was asked. `topic` is the request's, as given.
void warn_unknown_topic(SolutionBundle& bundle, std::string_view topic, std::string_view solved_as);

}  // namespace vantrel
