/*
 * Serves the K-map editor. It reads the request's map, or makes a blank four-variable map, and
 * applies the payload's one edit action. The answer then rebuilds the Gray-coded panels and checks
 * each stored group again. Each panel, row and column position is mapped through the Gray code and
 * the variable order to a cell index, so the grid and the cells string stay in step. The full
 * state is echoed back so it can come back with the next action.
 */
#include "workbench/kmap/editor.hpp"

#include <string>
#include <utility>
#include <vector>

#include "workbench/kmap/kmap.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::size_t kGroupLimit = 64;

// Reflected Gray code, so neighbouring positions differ in one bit: positions 0, 1, 2, 3 give 0,
// 1, 3, 2, which are the labels 00, 01, 11, 10.
int gray(int position) { return position ^ (position >> 1); }

// `width` binary digits of `code`, most significant first.
std::string bits(int code, int width) {
    std::string text;
    for (int bit = width - 1; bit >= 0; --bit) text += ((code >> bit) & 1) != 0 ? '1' : '0';
    return text;
}

// The cell index of a layout code whose bits, from the most significant, belong to the
// letters of `order` in turn.
int cell_index(int code, const std::string& order) {
    const int n = static_cast<int>(order.size());
    int index = 0;
    for (int k = 0; k < n; ++k) {
        if (((code >> (n - 1 - k)) & 1) == 0) continue;
        // Letter A owns the most significant bit of the cell index. With order "BA", code 2 sets
        // B's bit and gives index 1; the alphabetical order leaves a code unchanged.
        const int letter = order[static_cast<std::size_t>(k)] - 'A';
        index |= 1 << (n - 1 - letter);
    }
    return index;
}

Json object(std::initializer_list<std::pair<const std::string, Json>> members) {
    return Json(Json::Object(members));
}

void apply(Map& map, const std::string& payload) {
    const Json action = Json::parse(payload, 32768);
    action.only({"action", "cell", "group"});
    const std::string& word = action.at("action").string();
    if (word == "cycle") {
        const int index = action.at("cell").integer(0, (1 << map.variables) - 1);
        char& cell = map.cells[static_cast<std::size_t>(index)];
        cell = cell == '0' ? '1' : cell == '1' ? 'X' : '0';
        // Cycling changes a cell, so the groups are dropped; a kept group could now hold a '0'
        // cell and fail its check when the answer is built.
        map.groups.clear();
    } else if (word == "clear") {
        map.cells.assign(map.cells.size(), '0');
        map.groups.clear();
    } else if (word == "add_group") {
        const Json& group = action.at("group");
        // The group is checked before the limit, so a faulty group reports its own fault even on a
        // full map. It is stored as the JSON given, not as its cube.
        validate_group(group, map);
        // A state over the limit would be refused by the next request that carries it.
        if (map.groups.size() >= kGroupLimit) fail("At most 64 groups are allowed");
        map.groups.push_back(group);
    } else if (word == "clear_groups") {
        map.groups.clear();
    } else {
        fail("Unknown K-map edit action");
    }
}

Json panels(const Map& map) {
    const int n = map.variables;
    // A fifth or sixth letter splits the map into two or four panels of a 4×4 grid. Three
    // variables give one row bit and two column bits; two variables give one of each.
    const int panel_bits = n > 4 ? n - 4 : 0;
    const int row_bits = (n - panel_bits) / 2;
    const int column_bits = n - panel_bits - row_bits;
    const std::string panel_variables = map.order.substr(0, static_cast<std::size_t>(panel_bits));
    const std::string row_variables = map.order.substr(static_cast<std::size_t>(panel_bits),
                                                       static_cast<std::size_t>(row_bits));
    const std::string column_variables = map.order.substr(static_cast<std::size_t>(panel_bits + row_bits));

    std::vector<Json> list;
    for (int panel = 0; panel < (1 << panel_bits); ++panel) {
        std::vector<Json> columns;
        for (int column = 0; column < (1 << column_bits); ++column) columns.emplace_back(bits(gray(column), column_bits));
        std::vector<Json> rows;
        for (int row = 0; row < (1 << row_bits); ++row) {
            std::vector<Json> cells;
            for (int column = 0; column < (1 << column_bits); ++column) {
                // The letters of `order` are taken panel first, then row, then column, so the
                // code's bits line up with `order` as cell_index expects.
                const int code = gray(panel) << (row_bits + column_bits) | gray(row) << column_bits | gray(column);
                const int index = cell_index(code, map.order);
                cells.push_back(object({{"index", Json(static_cast<double>(index))},
                                        {"value", Json(std::string(1, map.cells[static_cast<std::size_t>(index)]))}}));
            }
            rows.push_back(object({{"cells", Json(std::move(cells))}, {"label", Json(bits(gray(row), row_bits))}}));
        }
        // Six variables in order "ABCDEF" give the panel titles AB=00, AB=01, AB=11, AB=10, so the
        // panels follow Gray order too.
        const std::string title =
            panel_bits == 0 ? "Karnaugh map" : panel_variables + "=" + bits(gray(panel), panel_bits);
        list.push_back(object({{"column_variables", Json(column_variables)},
                               {"columns", Json(std::move(columns))},
                               {"row_variables", Json(row_variables)},
                               {"rows", Json(std::move(rows))},
                               {"title", Json(title)}}));
    }
    return Json(std::move(list));
}

}  // namespace

Json kmap_editor(const ProblemSpec& spec) {
    Map map;
    if (spec.input.empty()) {
        map = Map{{4, std::string(16, '0')}, "ABCD", {}};
    } else {
        map = read_input(spec.input);
    }
    if (!spec.payload.empty()) apply(map, spec.payload);

    Json layout = panels(map);
    std::vector<Json> groups;
    for (std::size_t k = 0; k < map.groups.size(); ++k) {
        // Every stored group is checked again against the current cells, so a stored group that no
        // longer fits throws instead of rendering; ids count from 1.
        groups.push_back(group_json(validate_group(map.groups[k], map), map, k));
    }
    std::vector<Json> stored = map.groups;
    return object({{"groups", Json(std::move(groups))},
                   {"help", Json("Click a cell to cycle 0 → 1 → X. Row/column labels use Gray code. Groups "
                                 "may wrap across edges and combine matching cells across panels.")},
                   {"input", Json(canonical(map))},
                   {"panels", std::move(layout)},
                   {"state", object({{"cells", Json(map.cells)},
                                     {"groups", Json(std::move(stored))},
                                     {"order", Json(map.order)},
                                     {"variables", Json(static_cast<double>(map.variables))}})},
                   {"status", Json("success")}});
}

}  // namespace vantrel::workbench
