// The engine's digital-logic solver: routes a logic topic to truth tables, number-base
// conversion, K-maps, two's-complement addition, combinational blocks or flip-flops.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel {

// Reads the request's topic (lower-cased) and input. Topics outside the named families are
// read as truth-table requests. Throws the selected solver's message on bad input.
SolutionBundle solve_logic(const ProblemSpec& spec);

}  // namespace vantrel
