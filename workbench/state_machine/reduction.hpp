// State reduction: drops the states the initial state cannot reach and merges the reachable
// states that no input sequence tells apart, by refining the output partition until it is
// stable. Internal to the state-machine tool.
#pragma once

#include <vector>

#include "workbench/state_machine/model.hpp"

namespace vantrel::workbench {

struct Reduced {
    // Same kind and word widths as the supplied machine; states "G0", "G1", ... numbered in the
    // order of their first members; empty sequence.
    Machine machine;
    std::vector<int> class_of;    // per supplied state: its reduced state, or -1 when unreachable
    std::vector<bool> reachable;  // per supplied state
    int rounds = 0;               // refinement passes, the confirming pass included (at least 1)
};

// The minimal machine equivalent to `machine` from its initial state. Requires a machine that
// read_machine accepted; never fails on one.
Reduced reduce(const Machine& machine);

}  // namespace vantrel::workbench
