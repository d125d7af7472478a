// The workbench operation "state_machine": reads a Moore or Mealy machine from its JSON request
// document, reduces it, proves the reduction by replay, simulates it, draws the reduced machine
// and derives its D flip-flop equations, all in one solution bundle.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel::workbench {

// Reads only `spec.input`. Returns a bundle with domain "logic", topic "state_machine",
// verification verified_exhaustive and a "state_machine" visual. Throws the JSON reader's and
// the machine reader's messages, "Moore output equivalence check failed" or "State reduction
// transition/output check failed" when the reduced machine does not replay the supplied one,
// and any failure of the K-map solver unchanged.
SolutionBundle state_machine(const ProblemSpec& spec);

}  // namespace vantrel::workbench
