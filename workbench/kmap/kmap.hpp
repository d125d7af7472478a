// The K-map model shared by the K-map solver and the K-map editor: one Boolean function of two
// to six variables, its JSON document and text form ("vars=...; minterms=...; dc=..."), and
// the product-term record (Cube) with its checks and renderers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/kmap/editor.hpp"  // the editor operation belongs to the family's face
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// Cell index i holds the value of the assignment whose bits are the variables, A the most
// significant. Cell sets are 64-bit sets (bit i = cell i).
struct Map {
    int variables = 4;        // 2 to 6
    std::string cells;        // 2^variables characters '0', '1' or 'X'
    std::string order;        // permutation of the first `variables` letters of "ABCDEF"; layout only
    std::vector<Json> groups; // manual groups exactly as given, at most 64, checked when used
};

// One product term: the members are the cells i with (i & ~mask) == value.
struct Cube {
    int value = 0;           // the fixed bits (AND of the members)
    int mask = 0;            // the eliminated bits
    std::uint64_t ones = 0;  // the required '1' cells among the members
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

// The text form of the map's cells: "vars=n; minterms=<ascending list>; dc=<ascending list>".
std::string canonical(const Map& map);

// Checks one manual group (a list of distinct cell indexes forming a sub-cube, no '0' cell,
// at least one '1' cell) and returns its cube. Throws the first fault found.
Cube validate_group(const Json& group, const Map& map);

// The product-term text, e.g. "A & !B & C"; "1" for the cube without literals.
std::string term(const Cube& cube, int variables);

// Literal count of the cube in a map of `variables` variables.
int literals(const Cube& cube, int variables);

// The group object {"cells", "id" (index + 1), "literals", "term"}.
Json group_json(const Cube& cube, const Map& map, std::size_t index);

}  // namespace vantrel::workbench
