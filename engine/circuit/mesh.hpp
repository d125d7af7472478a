// Two-mesh resistive circuits: mesh currents from the two clockwise KVL equations.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "mesh Vleft Vright Rleft Rright Rshared" (SI values; Rleft and Rright positive,
// Rshared zero or positive). Throws "Mesh input: mesh Vleft Vright Rleft Rright Rshared (SI
// values)" on any other input.
SolutionBundle solve_mesh(const ProblemSpec& spec);

}  // namespace vantrel
