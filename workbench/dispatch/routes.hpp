// Dispatch's route names and its two bundle answers, apart from the routing itself so that
// tests, benchmarks and fuzz targets can reach every route and check the answers' rules.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"

namespace vantrel::workbench {

// The names of the routed operations, in the order dispatch tests them.
std::span<const std::string_view> operation_names();

// The answer of a solving operation: `duration_ms` set to the whole milliseconds since `start`
// (truncated), status "verification_failed" when the verification failed, written as JSON.
std::string bundle_answer(SolutionBundle bundle, std::chrono::steady_clock::time_point start);

// The answer of a failed request: status "error", the request's domain and topic, `message`
// as the answer and nowhere else, the default verification and no duration.
std::string error_answer(const ProblemSpec& request, std::string_view message);

}  // namespace vantrel::workbench
