// The bounded branch-and-bound exact cover search of a K-map: the sum of products with fewest
// terms, then fewest literals, without any bundle around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// A Boolean function of two to six variables by its cells: cell index i holds the value of the
// assignment whose bits are the variables, A the most significant. Cell sets are 64-bit sets
// (bit i = cell i).
struct KmapCells {
    int variables = 4;  // 2 to 6
    std::string cells;  // 2^variables characters '0', '1' or 'X'
};

// One product term: the members are the cells i with (i & ~mask) == value.
struct Cube {
    int value = 0;           // the fixed bits (AND of the members)
    int mask = 0;            // the eliminated bits
    std::uint64_t ones = 0;  // the required '1' cells among the members
};

// Literal count of the cube in a map of `variables` variables.
int literals(const Cube& cube, int variables);

struct Minimized {
    std::vector<Cube> cubes;          // the cover, in greedy pick order or search path order
    bool optimal = true;              // false when the work limit stopped the search
    std::uint64_t search_states = 0;  // calls of the search step (at most 200,001)
};

// The cover of the map's '1' cells by cubes free of '0' cells with fewest terms, then fewest
// literals; certified minimum unless the search needed more than 200,000 steps, in which case
// the best cover found (never worse than the greedy cover) is returned with `optimal` false.
Minimized minimize(const KmapCells& map);

}  // namespace vantrel
