// D flip-flop implementation of a machine: state g gets the binary code of g, each flip-flop
// input D equals a bit of the next-state code, and every next-state and output bit is minimised
// as a sum of products by the K-map solver. Internal to the state-machine tool.
#pragma once

#include <cstddef>

#include "workbench/state_machine/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// Bits of a state code for `states` states: 1 for one state, else the bit length of states - 1.
int state_code_width(std::size_t states);

// The entries {"name", "expression", "variables", "verification", "minimum_certified"} of
// D(w-1) ... D0 then Y(output_bits-1) ... Y0. Unused state codes are don't-cares. Failures of
// the K-map solver propagate unchanged.
Json equations(const Machine& machine);

}  // namespace vantrel::workbench
