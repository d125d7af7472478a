// K-map minimisation in the engine: maps of two to four variables are minimised exactly here
// (fewest product terms, then fewest literals); five and six variables go to the bounded cover
// search (kmap_cover.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"

namespace vantrel {

// One cube of the map: the cells c with (c & ~mask) == value.
struct Implicant {
    std::int32_t value = 0;              // the fixed bits; bits inside `mask` are 0
    std::int32_t mask = 0;               // the bits that vary inside the cube
    std::vector<std::int32_t> covered;   // the ON cells inside the cube, ascending
};

// Reads "vars=n; minterms=i,j,...; dc=k,..." (vars defaults to 4, dc to none) and returns a
// minimum sum of products replayed against every assignment. The fields are read by
// kmap_fields, and a key other than vars, minterms and dc is refused once the minterms are
// known to be there. Five and six variables are answered by kmap_text_cover with the unchanged
// input, its messages included. Throws "Invalid or duplicate K-map field", "Offline K-map
// minimization supports 2–6 variables", "K-map input: vars=4; minterms=0,1,2; dc=3", "Unknown
// K-map field: <key>", "Minterm is outside the chosen variable range", "Minterms and don't-cares
// must be disjoint", number_list's messages, or "stoi" for a vars value without a leading integer.
SolutionBundle solve_kmap(const ProblemSpec& spec);

// The comma-separated integers of `text`; empty pieces are skipped. Throws "Expected an
// integer without trailing characters" for a piece with text after its number, and "stoi"
// for a piece that does not start with a 32-bit integer.
std::vector<std::int32_t> number_list(std::string_view text);

// The product term of a cube over n variables (A is the most significant bit), such as
// "A & !C"; "1" for a cube without literals.
std::string implicant_text(const Implicant& implicant, int n);

}  // namespace vantrel
