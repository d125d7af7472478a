// The state-machine tool's model of one finite, synchronous, deterministic Moore or Mealy
// machine, the reader that validates a request document into it, and the fixed-width bit-string
// writer used for state codes, input symbols and output words. Internal to the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// One entry of the transition table.
struct Transition {
    std::size_t next = 0;  // index of the successor state
    int output = 0;        // Mealy: as supplied; Moore: the source state's output word
    bool filled = false;   // set once the request supplied this entry
};

// A validated machine: 1 to 16 uniquely named states, 1 or 2 input bits, 1 to 4 output bits,
// one filled entry per state and input symbol, at most 256 simulation symbols.
struct Machine {
    bool moore = false;
    int input_bits = 0;
    int output_bits = 0;
    std::size_t initial = 0;
    std::vector<std::string> states;               // names in request order
    std::vector<int> outputs;                      // per state (Moore); all 0 for Mealy
    std::vector<std::vector<Transition>> table;    // table[state][input symbol]
    std::vector<int> sequence;                     // simulation input; empty for none

    int symbols() const { return 1 << input_bits; }
    // The output word of the transition: the source's own word for a Moore machine.
    int word(std::size_t state, int symbol) const;
};

// Reads the request document {"kind", "input_bits", "output_bits", "states", "initial",
// "transitions", "sequence"?}. Throws the first rule broken, in document rule order: the Json
// accessor messages, "State-machine kind must be moore or mealy", "Use 1–16 states",
// "State names must be unique identifiers of at most 12 characters", "Mealy outputs belong to
// transitions, not states", "Initial state is not in the state list", "Supply exactly one
// transition for every state and input combination", "Transition names an unknown state",
// "Duplicate state/input transition", "Moore outputs belong to states, not transitions",
// "Simulation is limited to 256 input symbols" and the messages of numbers().
Machine read_machine(const Json& request);

// The `width` low bits of `value`, most significant first; "" for a width of 0 or less.
std::string binary(std::uint64_t value, int width);

}  // namespace vantrel::workbench
