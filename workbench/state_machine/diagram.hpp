// The state diagram of a machine as a drawing document: states evenly spaced on one circle,
// curved labelled arrows between them, self-loops pointing away from the centre, a start
// marker at the initial state and Moore output words inside the states. Internal to the
// state-machine tool.
#pragma once

#include "workbench/state_machine/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// The "drawing" document of the diagram; the canvas is 600 pixels square up to six states and
// 100 pixels per state beyond. Edge labels other than self-loop labels sit on white "rect"
// commands {"op", "x", "y", "w", "h", "fill"}.
Json diagram(const Machine& machine);

}  // namespace vantrel::workbench
