// The K-map cover answer of two to six variables: the K-map text form ("vars=...;
// minterms=...; dc=..."), the product-term text and the bundle of a cover, replayed against
// the map before it is returned. The logic solver answers five- and six-variable maps here;
// the workbench's K-map tools build on the same functions.
#pragma once

#include <map>
#include <string>

#include "engine/core/model.hpp"
#include "engine/logic/cover_search.hpp"

namespace vantrel {

// The fields of the K-map text form by key. Both K-map readers take the text through these
// two checks, so that neither can pass over a field it does not read.
using KmapFields = std::map<std::string, std::string>;

// The text split at every ';', empty pieces skipped, each other piece cut at its first '='
// into a key and a value, both trimmed (either may be empty). Throws "Invalid or duplicate
// K-map field" for a piece without '=' or a key given twice.
KmapFields kmap_fields(const std::string& text);

// Throws "Unknown K-map field: <key>" for the first key, in byte order, that is not "vars",
// "minterms" or "dc" (case-sensitive).
void refuse_unknown_kmap_fields(const KmapFields& fields);

// Reads the text form "vars=n; minterms=i,j,...; dc=k,...": fields separated by ';', each
// "key=value" with blanks trimmed, keys vars and minterms required, dc optional. Throws
// "Invalid or duplicate K-map field", "Unknown K-map field: <key>", "Use vars=2..6;
// minterms=...; dc=...", "A numeric value is required", "Invalid finite number: <text>",
// "Integer must be between <lo> and <hi>" and "Minterms and don't-cares must be disjoint and
// must not repeat".
KmapCells kmap_from_text(const std::string& text);

// The text form of the map's cells: "vars=n; minterms=<ascending list>; dc=<ascending list>".
std::string canonical(const KmapCells& map);

// The product-term text, e.g. "A & !B & C"; "1" for the cube without literals.
std::string term(const Cube& cube, int variables);

// The bundle (domain "logic", topic "kmap_minimization") of `cover` on `map`: the answer, the
// steps, the "kmap" visual and the replay record. `manual` says the cubes are the user's own
// groups rather than the search's. Throws "The groups do not cover every required 1, or cover a
// required 0" when the cover fails its replay.
SolutionBundle kmap_cover_bundle(const KmapCells& map, const Minimized& cover, bool manual);

// The minimised cover's bundle of the map in the text form `text`; kmap_from_text's messages.
SolutionBundle kmap_text_cover(const std::string& text);

}  // namespace vantrel
