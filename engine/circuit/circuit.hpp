// The engine's circuit domain: chooses the circuit solver by topic (and, for unknown topics,
// by whether the input looks like a netlist).
#pragma once

#include "engine/core/model.hpp"

namespace vantrel {

// Solves the request's circuit problem; the bundle's domain is always "circuit". Throws the
// chosen solver's message when the input does not fit it.
SolutionBundle solve_circuit(const ProblemSpec& spec);

}  // namespace vantrel
