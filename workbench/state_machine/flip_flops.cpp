/*
 * Builds the D flip-flop equations of a machine. For each next-state bit and then each output bit,
 * equations fills a truth table indexed by state code followed by input symbol, leaves codes with
 * no state as don't-cares, and sends the table to the K-map minimiser as a "kmap_minimization"
 * request. legend names the variables in that same order, and state_code_width fixes how many
 * state bits the table has.
 */
#include "workbench/state_machine/flip_flops.hpp"

#include <bit>
#include <string>
#include <utility>

#include "engine/core/model.hpp"
#include "workbench/kmap/minimiser.hpp"

namespace vantrel::workbench {
namespace {

// "A=Q1, B=Q0, C=X0": the state bits are the most significant variables.
std::string legend(int width, int input_bits) {
    std::string text;
    for (int v = 0; v < width + input_bits; ++v) {
        if (v > 0) text += ", ";
        text += static_cast<char>('A' + v);
        text += '=';
        text += v < width ? 'Q' : 'X';
        // State bits count down from Q(width-1) and input bits from X(input_bits-1); with width 2
        // and one input bit this gives "A=Q1, B=Q0, C=X0".
        text += std::to_string(v < width ? width - 1 - v : width + input_bits - 1 - v);
    }
    return text;
}

}  // namespace

int state_code_width(std::size_t states) {
    // Five states give bit_width(4) = 3 bits and four give bit_width(3) = 2; a single state still
    // gets one bit.
    return states <= 1 ? 1 : static_cast<int>(std::bit_width(states - 1));
}

Json equations(const Machine& machine) {
    const int width = state_code_width(machine.states.size());
    const int variables = width + machine.input_bits;
    const std::string variable_legend = legend(width, machine.input_bits);
    Json::Array entries;
    // Next-state bits come first, most significant first, then output bits; with width 2 and one
    // output bit, j = 0, 1, 2 gives D1, D0, Y0.
    for (int j = 0; j < width + machine.output_bits; ++j) {
        const bool next_state = j < width;
        const int bit = next_state ? width - 1 - j : machine.output_bits - 1 - (j - width);
        // There are 2^variables cells, and every code that no state fills keeps 'X' as a
        // don't-care.
        std::string cells(std::size_t{1} << variables, 'X');
        for (std::size_t state = 0; state < machine.states.size(); ++state) {
            for (int symbol = 0; symbol < machine.symbols(); ++symbol) {
                const std::size_t value = next_state ? machine.table[state][static_cast<std::size_t>(symbol)].next
                                                     : static_cast<std::size_t>(machine.word(state, symbol));
                // The state code sits above the symbol, matching the legend; state 2, symbol 1,
                // one input bit gives cell (2 << 1) | 1 = 5.
                const std::size_t cell = (state << machine.input_bits) | static_cast<std::size_t>(symbol);
                cells[cell] = ((value >> bit) & 1U) != 0 ? '1' : '0';
            }
        }
        Json::Object map;
        map["variables"] = Json(variables);
        map["cells"] = Json(std::move(cells));
        const SolutionBundle solved =
            extended_kmap(ProblemSpec{"logic", "kmap_minimization", Json(std::move(map)).dump(), "", "manual"});
        std::string name(1, next_state ? 'D' : 'Y');
        name += std::to_string(bit);
        Json::Object entry;
        entry["name"] = Json(std::move(name));
        entry["expression"] = Json(solved.answer);
        entry["variables"] = Json(variable_legend);
        entry["verification"] = Json(solved.verification.evidence);
        // This is true only when the solver reported no warnings.
        entry["minimum_certified"] = Json(solved.warnings.empty());
        entries.emplace_back(std::move(entry));
    }
    return entries;
}

}  // namespace vantrel::workbench
