// The K-map solver of two to six variables: the minimised (or manually grouped) cover of a map
// given as a JSON document or in the text form, with its steps, visual and verification. The
// cover search and the bundle are the engine's; this reads the workbench's map documents and
// their manual groups. The dispatcher and the state-machine tool reach the K-map solver here.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel::workbench {

// Solves the K-map in `spec.input` (JSON document when it starts with '{', else the text form):
// the manual groups when the map has some, else the minimised cover. The bundle has domain
// "logic" and topic "kmap_minimization". Throws the reader's and the group check's messages,
// and "The groups do not cover every required 1, or cover a required 0" when the cover fails
// its replay.
SolutionBundle extended_kmap(const ProblemSpec& spec);

}  // namespace vantrel::workbench
