/*
 * Solves a map with its manual groups when it has any, each one checked, kept in the given order
 * and marked not optimal; otherwise it uses the exact cover search.
 */
#include "workbench/kmap/minimiser.hpp"

#include "workbench/kmap/kmap.hpp"

namespace vantrel::workbench {

SolutionBundle extended_kmap(const ProblemSpec& spec) {
    const Map map = read_input(spec.input);
    if (map.groups.empty()) return kmap_cover_bundle(map, minimize(map), false);
    Minimized cover;
    cover.optimal = false;
    for (const Json& group : map.groups) cover.cubes.push_back(validate_group(group, map));
    return kmap_cover_bundle(map, cover, true);
}

}  // namespace vantrel::workbench
