// The transition table of a machine as row objects and the simulation trace of a machine over
// its own input sequence. Internal to the state-machine tool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "workbench/state_machine/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

struct Trace {
    std::vector<Json> steps;   // {"step", "from", "input", "to", "output"} per symbol
    std::string output_text;   // observed output words separated by single spaces
    std::size_t final_state = 0;
};

// Rows {"state", "input", "next", "output"} (all texts): states in index order, inputs
// ascending. A Moore row carries its state's own output word.
Json transition_table(const Machine& machine);

// Runs `machine.sequence` from the initial state. A Moore trace starts with the initial
// state's word and then shows the new state's word after each symbol; a Mealy trace shows one
// transition word per symbol.
Trace simulate(const Machine& machine);

}  // namespace vantrel::workbench
