#include "workbench/state_machine/reduction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "workbench/state_machine/fixtures.hpp"

namespace vantrel::workbench {
namespace {

using testing::Sketch;

Reduced reduce_sketch(const Sketch& sketch) { return reduce(read_machine(testing::request(sketch))); }

// The reduced machine as a sketch, so that the brute-force simulator can run it.
Sketch sketch_of(const Machine& machine) {
    Sketch sketch;
    sketch.moore = machine.moore;
    sketch.input_bits = machine.input_bits;
    sketch.output_bits = machine.output_bits;
    sketch.names = machine.states;
    sketch.outputs = machine.outputs;
    sketch.initial = static_cast<int>(machine.initial);
    for (const auto& row : machine.table) {
        std::vector<int> next;
        std::vector<int> words;
        for (const Transition& transition : row) {
            next.push_back(static_cast<int>(transition.next));
            words.push_back(transition.output);
        }
        sketch.next.push_back(next);
        sketch.words.push_back(words);
    }
    return sketch;
}

// States reachable from the initial state, by depth-first search.
std::vector<bool> reachable_by_search(const Sketch& sketch) {
    std::vector<bool> seen(sketch.names.size(), false);
    std::vector<int> stack{sketch.initial};
    while (!stack.empty()) {
        const int state = stack.back();
        stack.pop_back();
        if (seen[static_cast<std::size_t>(state)]) continue;
        seen[static_cast<std::size_t>(state)] = true;
        for (const int next : sketch.next[static_cast<std::size_t>(state)]) stack.push_back(next);
    }
    return seen;
}

TEST(StateReduction, KeepsDistinguishableStatesInSuppliedOrder) {
    const Reduced reduced = reduce_sketch(testing::two_state_moore());
    EXPECT_EQ(reduced.machine.states, (std::vector<std::string>{"G0", "G1"}));
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, 1}));
    EXPECT_EQ(reduced.reachable, (std::vector<bool>{true, true}));
    EXPECT_EQ(reduced.rounds, 1);
    EXPECT_EQ(reduced.machine.outputs, (std::vector<int>{0, 1}));
    EXPECT_TRUE(reduced.machine.sequence.empty());
    EXPECT_EQ(reduced.machine.initial, 0u);
}

TEST(StateReduction, AllOutputsEqualCollapsesToOneStateInOneRound) {
    Sketch sketch;
    sketch.names = {"P", "Q", "R"};
    sketch.outputs = {1, 1, 1};
    sketch.next = {{1, 2}, {2, 0}, {0, 1}};
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.machine.states, (std::vector<std::string>{"G0"}));
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(reduced.rounds, 1);
    EXPECT_EQ(reduced.machine.outputs, (std::vector<int>{1}));
    EXPECT_EQ(reduced.machine.table[0][0].next, 0u);
    EXPECT_EQ(reduced.machine.table[0][1].next, 0u);
}

TEST(StateReduction, EquivalentStatesMergeIntoTheLowerIndexedMember) {
    // A and C are equivalent (output 0, successors B on 1 and themselves-or-each-other on 0).
    Sketch sketch;
    sketch.names = {"A", "B", "C"};
    sketch.outputs = {0, 1, 0};
    sketch.next = {{2, 1}, {0, 1}, {0, 1}};
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(reduced.machine.states, (std::vector<std::string>{"G0", "G1"}));
    // G0 takes A's transitions: 0 -> class of C (G0), 1 -> G1.
    EXPECT_EQ(reduced.machine.table[0][0].next, 0u);
    EXPECT_EQ(reduced.machine.table[0][1].next, 1u);
    EXPECT_EQ(reduced.machine.table[1][0].next, 0u);
}

TEST(StateReduction, ChainNeedsSeveralRounds) {
    // Only D shows 1; A, B and C are told apart by their distance to D.
    Sketch sketch;
    sketch.names = {"A", "B", "C", "D"};
    sketch.outputs = {0, 0, 0, 1};
    sketch.next = {{1, 1}, {2, 2}, {3, 3}, {3, 3}};
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, 1, 2, 3}));
    // Rounds split {A,B,C} into {A,B},{C}, then {A},{B}, then confirm.
    EXPECT_EQ(reduced.rounds, 3);
}

TEST(StateReduction, UnreachableStatesGetNoClassEvenWhenEquivalent) {
    // C copies A but nothing enters it; D is entered only from C.
    Sketch sketch;
    sketch.names = {"A", "B", "C", "D"};
    sketch.outputs = {0, 1, 0, 1};
    sketch.next = {{0, 1}, {0, 1}, {0, 3}, {0, 1}};
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.reachable, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, 1, -1, -1}));
    EXPECT_EQ(reduced.machine.states.size(), 2u);
}

TEST(StateReduction, SelfLoopInitialStateAloneGivesOneState) {
    Sketch sketch;
    sketch.names = {"A", "B", "C"};
    sketch.outputs = {0, 1, 1};
    sketch.next = {{0, 0}, {2, 1}, {0, 1}};
    sketch.initial = 0;
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, -1, -1}));
    EXPECT_EQ(reduced.machine.states, (std::vector<std::string>{"G0"}));
    EXPECT_EQ(reduced.machine.initial, 0u);
}

TEST(StateReduction, InitialStateNeedNotBeTheFirst) {
    // From C, A is unreachable: the numbering follows the supplied order of reachable states.
    Sketch sketch;
    sketch.names = {"A", "B", "C"};
    sketch.outputs = {0, 1, 0};
    sketch.next = {{0, 0}, {2, 2}, {1, 2}};
    sketch.initial = 2;
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.class_of, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(reduced.machine.initial, 1u);
    EXPECT_EQ(reduced.machine.outputs, (std::vector<int>{1, 0}));
}

TEST(StateReduction, MealyStatesWithEqualRowsSplitOnSuccessors) {
    // A and B show the same output row; their successors on 1 differ in what they show.
    Sketch sketch;
    sketch.moore = false;
    sketch.names = {"A", "B", "C", "D"};
    sketch.next = {{1, 2}, {0, 3}, {2, 2}, {3, 3}};
    sketch.words = {{0, 0}, {0, 0}, {1, 0}, {0, 1}};
    const Reduced reduced = reduce_sketch(sketch);
    EXPECT_EQ(reduced.class_of, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(reduced.rounds, 2);
    EXPECT_FALSE(reduced.machine.moore);
    EXPECT_EQ(reduced.machine.outputs, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(reduced.machine.table[2][0].output, 1);
}

// The reduced machine shows, from its initial state, the words the supplied machine shows from
// its own on every input sequence up to a length; no two reduced states are equivalent; and
// two reachable supplied states share a class iff no sequence tells them apart. Equivalence is
// decided here by walking every input sequence of length n (enough for n states).
struct Seen {
    int merges = 0;       // machines where some reachable states were merged
    int unreachable = 0;  // machines with an unreachable state
};

void check_against_brute_force(const Sketch& sketch, Seen& seen) {
    const Reduced reduced = reduce_sketch(sketch);
    const Sketch small = sketch_of(reduced.machine);
    const int n = static_cast<int>(sketch.names.size());

    EXPECT_EQ(reduced.reachable, reachable_by_search(sketch));
    EXPECT_TRUE(testing::same_future(small, small.initial, sketch, sketch.initial, 6));

    const int k = static_cast<int>(small.names.size());
    for (int p = 0; p < k; ++p) {
        for (int q = p + 1; q < k; ++q) EXPECT_FALSE(testing::same_future(small, p, small, q, k)) << p << " " << q;
    }
    for (int p = 0; p < n; ++p) {
        if (!reduced.reachable[static_cast<std::size_t>(p)]) continue;
        for (int q = p + 1; q < n; ++q) {
            if (!reduced.reachable[static_cast<std::size_t>(q)]) continue;
            EXPECT_EQ(reduced.class_of[static_cast<std::size_t>(p)] == reduced.class_of[static_cast<std::size_t>(q)],
                      testing::same_future(sketch, p, sketch, q, n));
        }
    }
    // Classes are numbered by first appearance.
    int next_class = 0;
    for (const int group : reduced.class_of) {
        if (group < 0) continue;
        EXPECT_LE(group, next_class);
        if (group == next_class) ++next_class;
    }
    EXPECT_EQ(next_class, k);
    EXPECT_LE(reduced.rounds, n + 1);
    EXPECT_GE(reduced.rounds, 1);
    const auto reachable = static_cast<int>(std::count(reduced.reachable.begin(), reduced.reachable.end(), true));
    if (k < reachable) ++seen.merges;
    if (reachable < n) ++seen.unreachable;
}

TEST(StateReduction, RandomMooreMachinesMatchBruteForceEquivalence) {
    std::mt19937_64 random(2024);
    Seen seen;
    for (int round = 0; round < 150; ++round) check_against_brute_force(testing::random_sketch(random, true, 7), seen);
    // The sample must exercise merging and dropping, or the comparison proves little.
    EXPECT_GT(seen.merges, 20);
    EXPECT_GT(seen.unreachable, 20);
}

TEST(StateReduction, RandomMealyMachinesMatchBruteForceEquivalence) {
    std::mt19937_64 random(77);
    Seen seen;
    for (int round = 0; round < 150; ++round) check_against_brute_force(testing::random_sketch(random, false, 7), seen);
    EXPECT_GT(seen.merges, 20);
    EXPECT_GT(seen.unreachable, 20);
}

}  // namespace
}  // namespace vantrel::workbench
