#include "workbench/kmap/minimiser.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "workbench/kmap/cover_search.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

bool covered(int index, const std::vector<Cube>& cubes) {
    return std::any_of(cubes.begin(), cubes.end(),
                       [index](const Cube& cube) { return (index & ~cube.mask) == cube.value; });
}

}  // namespace

SolutionBundle extended_kmap(const ProblemSpec& spec) {
    const Map map = read_input(spec.input);
    const bool manual = !map.groups.empty();
    Minimized cover;
    if (manual) {
        for (const Json& group : map.groups) cover.cubes.push_back(validate_group(group, map));
        cover.optimal = false;
    } else {
        cover = minimize(map);
    }

    std::string answer;
    std::vector<Json> groups;
    for (std::size_t k = 0; k < cover.cubes.size(); ++k) {
        if (k > 0) answer += " | ";
        answer += term(cover.cubes[k], map.variables);
        groups.push_back(group_json(cover.cubes[k], map, k));
    }
    if (answer.empty()) answer = "0";

    // The promise of the verification record: every specified row agrees with the cover.
    const int cells = 1 << map.variables;
    for (int i = 0; i < cells; ++i) {
        const char cell = map.cells[static_cast<std::size_t>(i)];
        if (cell != 'X' && (cell == '1') != covered(i, cover.cubes)) {
            fail("The groups do not cover every required 1, or cover a required 0");
        }
    }

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = "kmap_minimization";
    bundle.answer = answer;
    bundle.steps.push_back({"KMAP_ON_DC",
                            "Treat 1 cells as required outputs, 0 cells as forbidden, and X cells as optional "
                            "enlargement opportunities.",
                            canonical(map)});
    for (std::size_t k = 0; k < groups.size(); ++k) {
        bundle.steps.push_back({"KMAP_GROUP",
                                "Group " + std::to_string(k + 1) +
                                    ": eliminate every variable that changes within this Boolean cube.",
                                groups[k].dump()});
    }
    bundle.steps.push_back({"KMAP_COVER",
                            cover.optimal ? "Minimize product-term count, then literal count, using a bounded "
                                            "exhaustive cover search."
                                          : "Use the shown valid cover. A minimum-size proof is not claimed for "
                                            "manual groups or a search that reached its work limit.",
                            answer});
    bundle.verification.status = VerificationStatus::verified_exhaustive;
    bundle.verification.method = "all specified truth-table rows replayed";
    bundle.verification.evidence =
        std::to_string(cells) + " input assignments checked; don't-care outputs unrestricted";
    if (!cover.optimal) {
        bundle.warnings.push_back(manual ? "Manual grouping is functionally checked, not certified minimum."
                                         : "Exact-cover work limit reached. The function is verified, but this "
                                           "cover is not certified minimum.");
    }

    std::vector<Json> cell_texts;
    for (const char cell : map.cells) cell_texts.emplace_back(std::string(1, cell));
    Json visual = Json::Object{};
    auto& object = visual.object();
    object["kind"] = Json("kmap");
    object["variables"] = Json(static_cast<double>(map.variables));
    object["cells"] = Json(std::move(cell_texts));
    object["groups"] = Json(std::move(groups));
    object["optimal"] = Json(cover.optimal);
    object["search_states"] = Json(static_cast<double>(cover.search_states));
    bundle.visual = Visual::from_json(visual.dump());
    return bundle;
}

}  // namespace vantrel::workbench
