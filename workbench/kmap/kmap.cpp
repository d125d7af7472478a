/*
 * Reads K-map JSON documents and text forms into a Map and checks manual groups against its cells.
 * A document is checked field by field, and lowercase 'x' cells become 'X'. Its groups are only
 * counted there. Each group is validated when used, from the bits its indexes all share and the
 * bits that vary among them.
 */
#include "workbench/kmap/kmap.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <string_view>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::string_view kLetters = "ABCDEF";

std::string default_order(int variables) {
    return std::string(kLetters.substr(0, static_cast<std::size_t>(variables)));
}

int cell_count(int variables) { return 1 << variables; }

}  // namespace

Map read_map(const Json& document) {
    document.only({"variables", "cells", "order", "groups"});
    Map map;
    map.variables = document.at("variables").integer(2, 6);
    map.cells = document.at("cells").string();
    const std::string letters = default_order(map.variables);
    map.order = document.text("order", letters);
    if (map.cells.size() != static_cast<std::size_t>(cell_count(map.variables))) {
        fail("The K-map needs exactly 2^variables cells");
    }
    for (char& cell : map.cells) {
        if (cell == 'x') cell = 'X';
        if (cell != '0' && cell != '1' && cell != 'X') fail("K-map cells must be 0, 1 or X");
    }
    // Sorting the order and comparing it with the alphabetical letters accepts "CAB" for three
    // variables but refuses "ABB" or "ABD".
    std::string sorted = map.order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != letters) fail("Variable order must be a permutation of the selected variables");
    if (const Json* groups = document.find("groups")) {
        map.groups = groups->array();
        if (map.groups.size() > 64) fail("At most 64 groups are allowed");
    }
    return map;
}

Map from_text(const std::string& text) {
    Map map;
    static_cast<KmapCells&>(map) = kmap_from_text(text);
    map.order = default_order(map.variables);
    return map;
}

Map read_input(const std::string& input) {
    // Only the first byte decides, so a JSON document with leading blanks goes to the text reader.
    if (!input.empty() && input.front() == '{') return read_map(Json::parse(input, 32768));
    return from_text(input);
}

Cube validate_group(const Json& group, const Map& map) {
    const std::vector<Json>& entries = group.array();
    // An empty group fails here too, since zero is not a power of two.
    if (!std::has_single_bit(entries.size())) {
        fail("A group must contain 1, 2, 4, 8, 16, 32 or 64 distinct cells");
    }
    const int cells = cell_count(map.variables);
    int all = cells - 1;
    int any = 0;
    std::uint64_t ones = 0;
    std::uint64_t seen = 0;
    for (const Json& entry : entries) {
        const int index = entry.integer(0, cells - 1);
        const std::uint64_t bit = std::uint64_t{1} << index;
        if ((seen & bit) != 0) fail("A manual group repeats a cell");
        seen |= bit;
        const char cell = map.cells[static_cast<std::size_t>(index)];
        if (cell == '0') fail("A group cannot include a zero cell");
        // `all` keeps the bits set in every index and `any` the bits set in some; their difference
        // is the set of varying bits.
        all &= index;
        any |= index;
        if (cell == '1') ones |= bit;
    }
    const int mask = any ^ all;
    // The distinct cells lie inside the cube spanned by the varying bits, so they fill it only
    // when their count is 2 to the power of that bit count. Cells 0 and 5 vary in two bits and
    // would need four cells; cells 0 and 2 vary in one bit and pass.
    if ((std::size_t{1} << std::popcount(static_cast<unsigned>(mask))) != entries.size()) {
        fail("Those cells do not form a Boolean cube. Wrap-around and matching cells across panels are "
             "allowed; diagonal-only groups are not.");
    }
    if (ones == 0) fail("A useful group must cover at least one required 1");
    return Cube{all, mask, ones};
}

Json group_json(const Cube& cube, const Map& map, std::size_t index) {
    std::vector<Json> members;
    const int cells = cell_count(map.variables);
    for (int i = 0; i < cells; ++i) {
        // A cell belongs to the cube when its fixed bits equal `value`, and the members are listed
        // in ascending order.
        if ((i & ~cube.mask) == cube.value) members.emplace_back(static_cast<double>(i));
    }
    Json group = Json::Object{};
    auto& object = group.object();
    object["cells"] = Json(std::move(members));
    object["id"] = Json(static_cast<double>(index + 1));
    object["literals"] = Json(static_cast<double>(literals(cube, map.variables)));
    object["term"] = Json(term(cube, map.variables));
    return group;
}

}  // namespace vantrel::workbench
