// The bounded branch-and-bound exact cover search behind the K-map solver: the sum of products
// with fewest terms, then fewest literals, without any bundle around it.
#pragma once

#include <cstdint>
#include <vector>

#include "workbench/kmap/kmap.hpp"

namespace vantrel::workbench {

struct Minimized {
    std::vector<Cube> cubes;          // the cover, in greedy pick order or search path order
    bool optimal = true;              // false when the work limit stopped the search
    std::uint64_t search_states = 0;  // calls of the search step (at most 200,001)
};

// The cover of the map's '1' cells by cubes free of '0' cells with fewest terms, then fewest
// literals; certified minimum unless the search needed more than 200,000 steps, in which case
// the best cover found (never worse than the greedy cover) is returned with `optimal` false.
Minimized minimize(const Map& map);

}  // namespace vantrel::workbench
