/*
 * Reduces a machine in two stages. A breadth-first search marks the states reachable from the
 * initial state. The reachable states are then split by what they output now, and the split is
 * refined repeatedly by outputs plus successor classes until the class list stops changing. Each
 * final class becomes one reduced state, which copies the transitions of its lowest-indexed member
 * with successors renamed to their classes. Unreachable states keep class -1 and are never copied.
 */
#include "workbench/state_machine/reduction.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace vantrel::workbench {
namespace {

std::vector<bool> reachable_states(const Machine& machine) {
    std::vector<bool> marked(machine.states.size(), false);
    std::deque<std::size_t> queue{machine.initial};
    // The initial state is marked before the loop, so it is reachable even without an edge into
    // it.
    marked[machine.initial] = true;
    while (!queue.empty()) {
        const std::size_t state = queue.front();
        queue.pop_front();
        for (const Transition& transition : machine.table[state]) {
            // States are marked when queued, so each state enters the queue at most once.
            if (!marked[transition.next]) {
                marked[transition.next] = true;
                queue.push_back(transition.next);
            }
        }
    }
    return marked;
}

// Classes numbered by first appearance in state index order, so equal partitions always give
// equal lists and comparing lists compares partitions.
template <typename KeyOf>
std::vector<int> partition(const std::vector<bool>& reachable, KeyOf key_of) {
    // Unreachable states keep -1.
    std::vector<int> classes(reachable.size(), -1);
    std::map<std::vector<int>, int> numbers;
    for (std::size_t state = 0; state < reachable.size(); ++state) {
        if (!reachable[state]) continue;
        // A new key gets the map's size before insertion as its number; keys [1], [0], [1] give
        // classes 0, 1, 0.
        const auto [entry, added] = numbers.try_emplace(key_of(state), static_cast<int>(numbers.size()));
        classes[state] = entry->second;
    }
    return classes;
}

}  // namespace

Reduced reduce(const Machine& machine) {
    Reduced result;
    const std::size_t n = machine.states.size();
    const std::size_t symbols = static_cast<std::size_t>(machine.symbols());
    result.reachable = reachable_states(machine);

    // What the state shows now: its own word (Moore) or its row of transition words (Mealy).
    result.class_of = partition(result.reachable, [&](std::size_t state) {
        std::vector<int> key;
        if (machine.moore) {
            // A Moore key is the state's own word.
            key.push_back(machine.outputs[state]);
        } else {
            // A Mealy key is the state's row of transition words.
            for (std::size_t i = 0; i < symbols; ++i) key.push_back(machine.table[state][i].output);
        }
        return key;
    });

    // Every key holds the output words, so each pass refines the one before; n + 1 passes
    // always suffice, the bound only guards the loop.
    for (std::size_t pass = 0; pass <= n; ++pass) {
        ++result.rounds;
        std::vector<int> refined = partition(result.reachable, [&](std::size_t state) {
            std::vector<int> key;
            if (machine.moore) key.push_back(machine.outputs[state]);
            for (std::size_t i = 0; i < symbols; ++i) {
                const Transition& transition = machine.table[state][i];
                if (!machine.moore) key.push_back(transition.output);
                // Successors of reachable states are themselves reachable, so this class is never
                // -1.
                key.push_back(result.class_of[transition.next]);
            }
            return key;
        });
        // The pass that changes nothing ends the loop and is still counted in rounds.
        if (refined == result.class_of) break;
        result.class_of = std::move(refined);
    }

    // The initial state is always reachable, so class 0 exists and k is at least 1.
    const int k = *std::max_element(result.class_of.begin(), result.class_of.end()) + 1;
    Machine& reduced = result.machine;
    reduced.moore = machine.moore;
    reduced.input_bits = machine.input_bits;
    reduced.output_bits = machine.output_bits;
    reduced.initial = static_cast<std::size_t>(result.class_of[machine.initial]);
    reduced.states.assign(static_cast<std::size_t>(k), std::string());
    reduced.outputs.assign(static_cast<std::size_t>(k), 0);
    reduced.table.assign(static_cast<std::size_t>(k), {});
    // The lowest-indexed member of each class defines it.
    for (std::size_t state = 0; state < n; ++state) {
        if (!result.reachable[state]) continue;
        const std::size_t group = static_cast<std::size_t>(result.class_of[state]);
        // States are visited in index order, so the lowest-indexed member fills each class first
        // and later members are skipped.
        if (!reduced.states[group].empty()) continue;
        reduced.states[group] = 'G' + std::to_string(group);
        reduced.outputs[group] = machine.outputs[state];
        for (const Transition& transition : machine.table[state]) {
            // The transition words are copied as they are; for Moore machines they already equal
            // the member's own word.
            reduced.table[group].push_back(
                Transition{static_cast<std::size_t>(result.class_of[transition.next]), transition.output, true});
        }
    }
    return result;
}

}  // namespace vantrel::workbench
