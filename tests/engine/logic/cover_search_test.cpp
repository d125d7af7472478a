/*
 * Checks minimize against ReferenceSearch, a plain rewrite of the same branch-and-bound cover
 * search, on random maps of two to six variables and on hard six-variable maps.
 * ReferenceSearch::run builds the required and allowed cell sets, lists every cube inside the
 * allowed set, drops dominated cubes, counts how many candidates hold each cell, seeds the best
 * cover greedily and then calls step to look for a strictly better one. expect_same_search
 * compares the two results field by field: call count, optimality flag and every cube in order.
 * One further test pins a map where the search beats the greedy cover, plus the map with no
 * required cells.
 */
#include "engine/logic/cover_search.hpp"
#include "engine/logic/kmap_cover.hpp"
#include "tests/engine/logic/kmap_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

using test_maps::symmetric_map;

// The cover search transcribed step by step, with plain containers and without the
// implementation's shortcuts (largest-first dominance scan, early exit of the widest-reach scan,
// open-addressing memo), so that the exact cover, its order, the call count and the optimality
// flag can be compared, not only the term and literal counts.
struct ReferenceSearch {
    // Variable count; a cube's literal count is n minus the number of free variables in its mask.
    int n = 0;
    std::vector<Cube> candidates;
    std::vector<std::size_t> covering;  // candidates holding each cell
    // Result being built: the chosen cubes, the number of step calls and the optimal flag that the
    // work limit clears.
    Minimized best;
    // Term and literal counts of the best cover so far; run fills them from the greedy cover
    // before step starts.
    std::size_t best_terms = 0;
    int best_literals = 0;
    // Cubes on the current branch, pushed before and popped after each recursive call.
    std::vector<Cube> current;
    // Uncovered set mapped to the fewest terms, then fewest literals, with which it has been
    // reached.
    std::unordered_map<std::uint64_t, std::pair<std::size_t, int>> memo;

    // Number of free variables, i.e. set bits of the mask.
    static int size(const Cube& cube) { return std::popcount(static_cast<unsigned>(cube.mask)); }

    void step(std::uint64_t uncovered, int literals) {
        // Every call counts as a state, the one that crosses the limit included; past 200000 the
        // result is marked not optimal and the call returns at once.
        if (++best.search_states > 200000) {
            best.optimal = false;
            return;
        }
        const std::size_t k = current.size();
        if (uncovered == 0) {
            // Only a strictly better cover replaces the best, so among equal covers the earlier
            // one, starting with the greedy one, is kept.
            if (k < best_terms || (k == best_terms && literals < best_literals)) {
                best.cubes = current;
                best_terms = k;
                best_literals = literals;
            }
            return;
        }
        // With cells still uncovered at least one more term is needed, so a branch already holding
        // best_terms cubes cannot win.
        if (k >= best_terms) return;
        // Skip a set already reached with fewer terms, or with as many terms and no more literals.
        const auto seen = memo.find(uncovered);
        if (seen != memo.end() &&
            (seen->second.first < k || (seen->second.first == k && seen->second.second <= literals))) {
            return;
        }
        // Once 100000 entries are stored nothing is added or updated, but lookups go on.
        if (memo.size() < 100000) memo[uncovered] = {k, literals};
        // Branch on the uncovered cell held by the fewest candidates; ties go to the lowest cell
        // index because the comparison is strict.
        int branch = -1;
        for (int cell = 0; cell < 64; ++cell) {
            if (((uncovered >> cell) & 1) == 0) continue;
            if (branch < 0 || covering[static_cast<std::size_t>(cell)] < covering[static_cast<std::size_t>(branch)]) {
                branch = cell;
            }
        }
        // Starts at 1 so the division below never divides by zero when no candidate touches the
        // uncovered cells.
        int max_cover = 1;
        for (const Cube& c : candidates) max_cover = std::max(max_cover, std::popcount(c.ones & uncovered));
        const int left = std::popcount(uncovered);
        // Lower bound of ceil(left / max_cover) more terms; e.g. left 5 and max_cover 2 give (2 +
        // 5 - 1) / 2 = 3. The test uses > so a cover with equal terms and fewer literals is still
        // searched for.
        if (k + static_cast<std::size_t>((max_cover + left - 1) / max_cover) > best_terms) return;
        for (const Cube& c : candidates) {
            if (((c.ones >> branch) & 1) == 0) continue;
            current.push_back(c);
            step(uncovered & ~c.ones, literals + n - size(c));
            current.pop_back();
            // Once the work limit has cleared optimal, every open frame returns after its current
            // branch.
            if (!best.optimal) return;
        }
    }

    // cells holds one character per cell, 2^variables of them; at most six variables fit the
    // 64-bit sets.
    Minimized run(const std::string& cells, int variables) {
        n = variables;
        const int count = 1 << n;
        std::uint64_t required = 0, allowed = 0;
        for (int i = 0; i < count; ++i) {
            // Cells marked '1' must be covered; any cell not '0', so 'X' as well, may be covered.
            if (cells[static_cast<std::size_t>(i)] == '1') required |= std::uint64_t{1} << i;
            if (cells[static_cast<std::size_t>(i)] != '0') allowed |= std::uint64_t{1} << i;
        }
        // Without required cells step is never called, so search_states keeps its default.
        if (required == 0) return {};
        std::vector<Cube> all;
        // mask marks free variables and value fixes the rest; e.g. n = 3, mask 2, value 4 gives
        // cells 4 and 6.
        for (int mask = 0; mask < count; ++mask) {
            for (int value = 0; value < count; ++value) {
                if ((value & mask) != 0) continue;
                std::uint64_t members = 0;
                for (int i = 0; i < count; ++i) {
                    if ((i & ~mask) == value) members |= std::uint64_t{1} << i;
                }
                // A cube is kept only if it lies wholly in the allowed set and holds at least one
                // required cell; ones records just its required cells.
                if ((members & ~allowed) == 0 && (members & required) != 0) all.push_back({value, mask, members & required});
            }
        }
        // Cube j is dropped when another cube at least as large holds all of its required cells,
        // unless both have the same size and the same ones and j comes first, so the earliest of
        // identical duplicates survives.
        for (std::size_t j = 0; j < all.size(); ++j) {
            bool dropped = false;
            for (std::size_t i = 0; i < all.size() && !dropped; ++i) {
                if (i == j || size(all[i]) < size(all[j]) || (all[j].ones & ~all[i].ones) != 0) continue;
                dropped = all[i].ones != all[j].ones || size(all[i]) > size(all[j]) || i < j;
            }
            if (!dropped) candidates.push_back(all[j]);
        }
        // Per-cell count of candidates holding that cell, used to choose the branch cell.
        covering.assign(64, 0);
        for (const Cube& c : candidates) {
            for (int cell = 0; cell < 64; ++cell) covering[static_cast<std::size_t>(cell)] += (c.ones >> cell) & 1;
        }
        // Greedy seed: take the candidate with the most still-uncovered cells, then the larger
        // cube, then the earlier one, until all required cells are covered.
        for (std::uint64_t remaining = required; remaining != 0;) {
            const Cube* pick = nullptr;
            for (const Cube& c : candidates) {
                const int gain = std::popcount(c.ones & remaining);
                const int pick_gain = pick == nullptr ? 0 : std::popcount(pick->ones & remaining);
                if (gain > pick_gain || (pick != nullptr && gain == pick_gain && size(c) > size(*pick))) pick = &c;
            }
            best.cubes.push_back(*pick);
            best_literals += n - size(*pick);
            remaining &= ~pick->ones;
        }
        best_terms = best.cubes.size();
        // The search starts from all required cells, no chosen cubes and zero literals.
        step(required, 0);
        return best;
    }
};

// Compares minimize and the reference on one map: counts, flag, and value, mask and ones of every
// cube in order.
void expect_same_search(const std::string& cells, int variables) {
    const Minimized found = minimize(KmapCells{variables, cells});
    const Minimized expected = ReferenceSearch{}.run(cells, variables);
    EXPECT_EQ(found.search_states, expected.search_states) << cells;
    EXPECT_EQ(found.optimal, expected.optimal) << cells;
    // ASSERT stops the case before the loop could index past the shorter list.
    ASSERT_EQ(found.cubes.size(), expected.cubes.size()) << cells;
    for (std::size_t k = 0; k < found.cubes.size(); ++k) {
        EXPECT_EQ(found.cubes[k].value, expected.cubes[k].value) << cells << " cube " << k;
        EXPECT_EQ(found.cubes[k].mask, expected.cubes[k].mask) << cells << " cube " << k;
        EXPECT_EQ(found.cubes[k].ones, expected.cubes[k].ones) << cells << " cube " << k;
    }
}

TEST(Minimize, ReplacesTheGreedyCoverOnlyByAStrictlyBetterOne) {
    // Greedy picks A & !C (three new cells, first among equals) and needs three terms; the
    // search finds two.
    const Minimized better = minimize(kmap_from_text("vars=4; minterms=0,8,9,13,15; dc=4,7,11,12"));
    ASSERT_EQ(better.cubes.size(), 2u);
    EXPECT_EQ(term(better.cubes[0], 4), "!C & !D");
    EXPECT_EQ(term(better.cubes[1], 4), "A & D");
    EXPECT_EQ(better.cubes[0].ones, (std::uint64_t{1} << 0) | (std::uint64_t{1} << 8));
    EXPECT_TRUE(better.optimal);
    EXPECT_EQ(better.search_states, 3u);

    // A map with only don't-cares gives no cubes and never enters the search.
    const Minimized nothing = minimize(kmap_from_text("vars=5; minterms=; dc=1,2,3"));
    EXPECT_TRUE(nothing.cubes.empty());
    EXPECT_TRUE(nothing.optimal);
    EXPECT_EQ(nothing.search_states, 0u);
}

TEST(Minimize, SameCoverOrderAndCallCountAsTheSearchWrittenOutPlainly) {
    // Fixed seed, so the same 600 maps are drawn on every run.
    std::mt19937 random(23);
    for (int trial = 0; trial < 600; ++trial) {
        // Variable counts cycle through 2 to 6.
        const int n = 2 + trial % 5;
        const unsigned ones = random() % 100;
        const unsigned dont_cares = random() % 40;
        std::string cells;
        for (int i = 0; i < (1 << n); ++i) {
            const unsigned roll = random() % 100;
            // Per cell, a roll below ones gives '1', below ones + dont_cares gives 'X', else '0';
            // the sum can pass 100, leaving maps with no '0'.
            cells += roll < ones ? '1' : roll < ones + dont_cares ? 'X' : '0';
        }
        expect_same_search(cells, n);
    }
    // Hard six-variable maps: one certified near the budget, two stopped by the work limit.
    expect_same_search(symmetric_map("0101100"), 6);
    expect_same_search(symmetric_map("0011100"), 6);
    std::string with_dont_cares = symmetric_map("0011100");
    // Every seventh cell from cell 3 that is '0' becomes a don't-care.
    for (std::size_t i = 3; i < 64; i += 7) {
        if (with_dont_cares[i] == '0') with_dont_cares[i] = 'X';
    }
    expect_same_search(with_dont_cares, 6);
    // A map whose search fills the memo to its capacity before the work limit stops it.
    expect_same_search("10X1011X011111X10111111111111010011111011111X110111111101X10100X", 6);
}

}  // namespace
}  // namespace vantrel
