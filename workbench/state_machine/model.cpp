/*
 * Validates a JSON request into a Machine. read_machine sets the kind and the word widths, then
 * read_states builds the name-to-index map. The initial state is looked up in that map, the table
 * is sized to states × symbols with every slot unfilled, read_transitions fills each slot once,
 * and read_sequence reads the optional simulation input. The order of these steps matters: names
 * must exist before the initial state and the transitions can be resolved, and moore and
 * output_bits must be set before read_states checks the output words. binary writes the
 * fixed-width bit strings.
 */
#include "workbench/state_machine/model.hpp"

#include <map>
#include <string_view>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::size_t kMaxStates = 16;
constexpr std::size_t kMaxNameBytes = 12;
constexpr std::size_t kMaxSequence = 256;

using NameIndex = std::map<std::string, std::size_t, std::less<>>;

// ASCII letters, digits and '_' only, whatever the process locale.
bool identifier(std::string_view name) {
    // Empty names and names over 12 bytes are rejected before any byte is examined.
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (const char byte : name) {
        const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        const bool digit = byte >= '0' && byte <= '9';
        if (!letter && !digit && byte != '_') return false;
    }
    return true;
}

void read_states(const Json& list, Machine& machine, NameIndex& index) {
    const Json::Array& states = list.array();
    if (states.empty() || states.size() > kMaxStates) fail("Use 1–16 states");
    // Output words range from 0 to 2^output_bits - 1, so 3 output bits allow 0 to 7.
    const int largest_word = (1 << machine.output_bits) - 1;
    for (const Json& state : states) {
        state.only({"name", "output"});
        const std::string& name = state.at("name").string();
        // The name is checked before it is inserted, so the second copy of a name is the one that
        // fails.
        if (!identifier(name) || index.contains(name)) {
            fail("State names must be unique identifiers of at most 12 characters");
        }
        // The index recorded is the size before push_back, so it is the name's position in
        // machine.states.
        index.emplace(name, machine.states.size());
        machine.states.push_back(name);
        if (machine.moore) {
            machine.outputs.push_back(state.at("output").integer(0, largest_word));
        } else {
            if (state.find("output") != nullptr) fail("Mealy outputs belong to transitions, not states");
            // Mealy states still get a zero entry, so outputs stays the same length as states.
            machine.outputs.push_back(0);
        }
    }
}

void read_transitions(const Json& list, Machine& machine, const NameIndex& index) {
    const Json::Array& transitions = list.array();
    const std::size_t symbols = static_cast<std::size_t>(machine.symbols());
    // Together with the duplicate check below, this exact count makes every slot filled: each
    // entry fills a distinct slot or fails, and there are exactly as many entries as slots.
    if (transitions.size() != machine.states.size() * symbols) {
        fail("Supply exactly one transition for every state and input combination");
    }
    const int largest_word = (1 << machine.output_bits) - 1;
    for (const Json& entry : transitions) {
        entry.only({"from", "input", "to", "output"});
        const std::string& from_name = entry.at("from").string();
        const std::string& to_name = entry.at("to").string();
        const auto from = index.find(from_name);
        const auto to = index.find(to_name);
        if (from == index.end() || to == index.end()) fail("Transition names an unknown state");
        const int input = entry.at("input").integer(0, machine.symbols() - 1);
        Transition& slot = machine.table[from->second][static_cast<std::size_t>(input)];
        if (slot.filled) fail("Duplicate state/input transition");
        int output = 0;
        if (machine.moore) {
            if (entry.find("output") != nullptr) fail("Moore outputs belong to states, not transitions");
            // A Moore transition stores its source state's word, so table outputs agree with
            // word().
            output = machine.outputs[from->second];
        } else {
            output = entry.at("output").integer(0, largest_word);
        }
        slot = Transition{to->second, output, true};
    }
}

void read_sequence(const Json& sequence, Machine& machine) {
    const int largest_symbol = machine.symbols() - 1;
    if (sequence.is_string()) {
        const std::string& text = sequence.string();
        // A blank or whitespace-only string means no simulation and is not an error.
        if (trim(text).empty()) return;
        // Each parsed value is range-checked through Json::integer, the same check the array form
        // uses.
        for (const double value : numbers(text, kMaxSequence)) {
            machine.sequence.push_back(Json(value).integer(0, largest_symbol));
        }
        return;
    }
    const Json::Array& symbols = sequence.array();
    if (symbols.size() > kMaxSequence) fail("Simulation is limited to 256 input symbols");
    for (const Json& symbol : symbols) machine.sequence.push_back(symbol.integer(0, largest_symbol));
}

}  // namespace

int Machine::word(std::size_t state, int symbol) const {
    // For Moore machines the symbol is ignored.
    return moore ? outputs[state] : table[state][static_cast<std::size_t>(symbol)].output;
}

Machine read_machine(const Json& request) {
    request.only({"kind", "input_bits", "output_bits", "initial", "states", "transitions", "sequence"});
    Machine machine;

    const std::string& kind = request.at("kind").string();
    if (kind == "moore") {
        machine.moore = true;
    } else if (kind == "mealy") {
        machine.moore = false;
    } else {
        fail("State-machine kind must be moore or mealy");
    }
    // One or two input bits give 2 or 4 input symbols.
    machine.input_bits = request.at("input_bits").integer(1, 2);
    machine.output_bits = request.at("output_bits").integer(1, 4);

    NameIndex index;
    read_states(request.at("states"), machine, index);

    const auto initial = index.find(request.at("initial").string());
    if (initial == index.end()) fail("Initial state is not in the state list");
    machine.initial = initial->second;

    // The table is sized before the transitions are read, so read_transitions can index any
    // from/input pair, and every slot starts with filled false.
    machine.table.assign(machine.states.size(),
                         std::vector<Transition>(static_cast<std::size_t>(machine.symbols())));
    read_transitions(request.at("transitions"), machine, index);

    // The sequence is optional; when it is absent, machine.sequence stays empty.
    if (const Json* sequence = request.find("sequence")) read_sequence(*sequence, machine);
    return machine;
}

std::string binary(std::uint64_t value, int width) {
    std::string bits;
    // A width of 0 or less skips the loop; binary(5, 4) gives "0101".
    for (int i = width - 1; i >= 0; --i) {
        // Bits above the 64 of the value read 0 rather than shifting out of range.
        const std::uint64_t bit = i < 64 ? (value >> i) & 1U : 0U;
        bits += static_cast<char>('0' + bit);
    }
    return bits;
}

}  // namespace vantrel::workbench
