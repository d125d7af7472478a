// The K-map model shared by the K-map solver and the K-map editor: one Boolean function of two
// to six variables with its variable order and manual groups, its JSON document and text form
// ("vars=...; minterms=...; dc=..."), and the group checks and renderers. The cells, the
// product-term record (Cube), the text form and the cover search are the engine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/logic/kmap_cover.hpp"
#include "workbench/kmap/editor.hpp"  // the editor operation belongs to the family's face
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// The cells (KmapCells) with the layout and the groups the user drew.
struct Map : KmapCells {
    std::string order;         // permutation of the first `variables` letters of "ABCDEF"; layout only
    std::vector<Json> groups;  // manual groups exactly as given, at most 64, checked when used
};

// Reads a parsed K-map JSON document {"variables", "cells", "order"?, "groups"?}.
// Throws the document's first fault ("The K-map needs exactly 2^variables cells", ...).
Map read_map(const Json& document);

// Reads the text form "vars=n; minterms=i,j,...; dc=k,...". The result has no groups and the
// alphabetical order. Throws "Use vars=2..6; minterms=...; dc=..." and the other field faults.
Map from_text(const std::string& text);

// A map from an input text: a text whose first byte is '{' is parsed as the JSON document,
// any other text (the empty one too) is read as the text form.
Map read_input(const std::string& input);

// Checks one manual group (a list of distinct cell indexes forming a sub-cube, no '0' cell,
// at least one '1' cell) and returns its cube. Throws the first fault found.
Cube validate_group(const Json& group, const Map& map);

// The group object {"cells", "id" (index + 1), "literals", "term"}.
Json group_json(const Cube& cube, const Map& map, std::size_t index);

}  // namespace vantrel::workbench
