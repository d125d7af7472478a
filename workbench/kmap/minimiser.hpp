// The K-map solver of two to six variables: a bounded branch-and-bound exact cover search for
// the sum of products with fewest terms, then fewest literals, and the solution bundle built
// around it. Every cover it reports is replayed against the map before it is returned.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/model.hpp"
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

// Solves the K-map in `spec.input` (JSON document when it starts with '{', else the text form):
// the manual groups when the map has some, else the minimised cover. The bundle has domain
// "logic" and topic "kmap_minimization". Throws the reader's and the group check's messages,
// and "The groups do not cover every required 1, or cover a required 0" when the cover fails
// its replay.
SolutionBundle extended_kmap(const ProblemSpec& spec);

}  // namespace vantrel::workbench
