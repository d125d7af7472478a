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

// A cell index written in a list, read as a number and then as an index of the map.
int read_index(const std::string& text, int cells) {
    return Json(finite_number(text)).integer(0, cells - 1);
}

void mark_cells(Map& map, const std::string& list, char mark) {
    if (list.empty()) return;
    const int cells = cell_count(map.variables);
    for (const std::string& piece : split(list, ',')) {
        const int index = read_index(piece, cells);
        char& cell = map.cells[static_cast<std::size_t>(index)];
        if (cell != '0') fail("Minterms and don't-cares must be disjoint and must not repeat");
        cell = mark;
    }
}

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
    std::map<std::string, std::string> fields;
    for (const std::string& piece : split(text, ';')) {
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) fail("Invalid or duplicate K-map field");
        std::string key = trim(std::string_view(piece).substr(0, equals));
        std::string value = trim(std::string_view(piece).substr(equals + 1));
        if (!fields.emplace(std::move(key), std::move(value)).second) fail("Invalid or duplicate K-map field");
    }
    for (const auto& [key, value] : fields) {
        if (key != "vars" && key != "minterms" && key != "dc") fail("Unknown K-map field: " + key);
    }
    const auto vars = fields.find("vars");
    const auto minterms = fields.find("minterms");
    if (vars == fields.end() || minterms == fields.end()) fail("Use vars=2..6; minterms=...; dc=...");

    Map map;
    map.variables = Json(finite_number(vars->second)).integer(2, 6);
    map.cells.assign(static_cast<std::size_t>(cell_count(map.variables)), '0');
    map.order = default_order(map.variables);
    mark_cells(map, minterms->second, '1');
    if (const auto dc = fields.find("dc"); dc != fields.end()) mark_cells(map, dc->second, 'X');
    return map;
}

Map read_input(const std::string& input) {
    if (!input.empty() && input.front() == '{') return read_map(Json::parse(input, 32768));
    return from_text(input);
}

std::string canonical(const Map& map) {
    std::string minterms;
    std::string dont_cares;
    for (std::size_t i = 0; i < map.cells.size(); ++i) {
        std::string* list = map.cells[i] == '1' ? &minterms : map.cells[i] == 'X' ? &dont_cares : nullptr;
        if (list == nullptr) continue;
        if (!list->empty()) list->push_back(',');
        *list += std::to_string(i);
    }
    return "vars=" + std::to_string(map.variables) + "; minterms=" + minterms + "; dc=" + dont_cares;
}

Cube validate_group(const Json& group, const Map& map) {
    const std::vector<Json>& entries = group.array();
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
        all &= index;
        any |= index;
        if (cell == '1') ones |= bit;
    }
    const int mask = any ^ all;
    if ((std::size_t{1} << std::popcount(static_cast<unsigned>(mask))) != entries.size()) {
        fail("Those cells do not form a Boolean cube. Wrap-around and matching cells across panels are "
             "allowed; diagonal-only groups are not.");
    }
    if (ones == 0) fail("A useful group must cover at least one required 1");
    return Cube{all, mask, ones};
}

std::string term(const Cube& cube, int variables) {
    std::string text;
    for (int bit = variables - 1; bit >= 0; --bit) {
        if ((cube.mask >> bit) & 1) continue;
        if (!text.empty()) text += " & ";
        if (((cube.value >> bit) & 1) == 0) text += '!';
        text += kLetters[static_cast<std::size_t>(variables - 1 - bit)];
    }
    return text.empty() ? "1" : text;
}

int literals(const Cube& cube, int variables) {
    return variables - std::popcount(static_cast<unsigned>(cube.mask));
}

Json group_json(const Cube& cube, const Map& map, std::size_t index) {
    std::vector<Json> members;
    const int cells = cell_count(map.variables);
    for (int i = 0; i < cells; ++i) {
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
