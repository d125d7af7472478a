// One active clock edge of a D, T or JK flip-flop: a characteristic-table lookup.
#pragma once

#include <string_view>

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "dff D Qprevious", "tff T Qprevious" or "jkff J K Qprevious" (lower-cased, all bits)
// and answers the next state. Throws "Sequential input: dff D Qprevious; jkff J K Qprevious;
// tff T Qprevious", "Sequential kinds: dff, tff, jkff" or "JK input: jkff J K Qprevious".
SolutionBundle solve_sequential(const ProblemSpec& spec);

// The record of the characteristic-table check: the lookup table of `kind` ("dff", "tff" or
// "jkff") is compared with the flip-flop's characteristic equation in every state, and
// `next` with the equation at the given inputs (`k` is ignored except for "jkff").
// Exposed so that a disagreement can be shown to come out as verification_failed.
Verification flip_flop_check(std::string_view kind, int x, int k, int previous, int next);

}  // namespace vantrel
