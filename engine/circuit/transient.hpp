// First-order step responses: a DC step through R into a capacitor or an inductor that starts
// from rest.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "RC Vin R C t" or "RL Vin R L t" (SI values; R, C and L positive, t not negative) and
// answers the capacitor voltage or the inductor current at t. The keyword, not the topic,
// chooses the circuit. Throws the transient input or type message otherwise.
SolutionBundle solve_transient(const ProblemSpec& spec);

}  // namespace vantrel
