// The workbench's form and comparison operations: the guided forms of the engine's topics, the
// forms of the signals operations, and the comparison of engine answers with expected ones.
// Each returns its answer document and throws std::runtime_error with the user-facing message.
#pragma once

#include <string_view>

#include "engine/core/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// The guided form of the catalog topic named by the JSON request {"domain", "topic"} in
// `spec.input`: {"domain", "fields", "kind", "scope", "status", "title", "topic"}, with
// "augmented", "fixed_size", "matrices" and "square" for matrix forms and "note" where the
// topic has one.
Json schema(const ProblemSpec& spec);

// Turns the filled form in `spec.input` ({"domain", "topic", "values" | "matrices"}) into the
// topic's input text: {"domain", "input", "mode": "manual", "status", "topic"}. Solves nothing.
Json guided_input(const ProblemSpec& spec);

// The form of the signals operation named by `id` (raw, not trimmed), or of all thirteen as
// {"operations", "status"} when `id` is empty. Throws "Unknown engineering form operation".
Json engineering_schema(std::string_view id);

// Checks a filled signals form {"operation", "values"} and answers {"input", "status"}, where
// "input" is the signals request document built from the typed values.
Json engineering_input(const Json& form);

// Solves one demo record {"domain", "topic", "input", "expected_answer",
// "expected_verification"} through the engine and answers the comparison document.
Json compare_demo(const Json& record);

// Checks every case of a batch {"domain", "topic", "cases"} before solving any, then compares
// each in turn; answers {"batch_duration_ms", "matched", "results", "status", "tested"}.
Json compare_demo_batch(const Json& batch);

}  // namespace vantrel::workbench
