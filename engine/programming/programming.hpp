// The programming domain: a teaching tracer for six fixed C++ snippets. The whole input must
// be of the snippet's form; the result is computed arithmetically, so no user code is
// compiled or run.
#pragma once

#include <cstdint>

#include "engine/core/model.hpp"

namespace vantrel {

// Traces the snippet chosen by the request's topic (branches, loops, recursion, arrays,
// functions; anything else is the assignment trace). Throws the snippet's input-form message
// when the input does not match, "stoi" for a number outside the signed 32-bit range, and the
// snippet's limit messages.
SolutionBundle solve_programming(const ProblemSpec& spec);

// `value` when it fits a signed 32-bit integer; throws "Signed 32-bit integer overflow"
// otherwise.
std::int32_t checked_int(std::int64_t value);

}  // namespace vantrel
