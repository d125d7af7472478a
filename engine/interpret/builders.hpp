// Input builders that rewrite the data of a question into a topic's canonical input: matrix
// row text, fixed-length number tuples, named fields and K-map index lists.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vantrel::interpret {

// A matrix written with brackets, LaTeX environments or line breaks as row text (rows
// separated by ';'). Entries are not read here; the matrix reader judges them.
// Throws "Matrix brackets are nested too deeply" (more than 3 levels of '[') and
// "Unbalanced matrix brackets".
std::string matrix(std::string text);

// Exactly `count` finite numbers (separated by blanks or commas) written back with 15
// significant digits, separated by single blanks.
// Throws "Expected exactly <count> finite numeric parameters" and
// "Unexpected trailing parameter or condition: <word>".
std::string numeric_tuple(std::string text, std::size_t count);

// Named parameters ("Vin = 12 V, R1: 4.7k") as a map from the lower-cased name to the trimmed
// value text (a number, optionally followed by one unit word); empty when the text names none.
// Throws on a value without a finite number, a repeated name and unrecognised text between
// or after the parameters.
std::map<std::string, std::string> fields(std::string text);

// Minterm indices and increasing ranges ("0-3, 7; 9") between 0 and 63, in the order written,
// repeats kept. Throws on anything else.
std::vector<int> index_list(std::string text);

// The indices in decimal, joined by ',' without blanks.
std::string join_indices(const std::vector<int>& indices);

}  // namespace vantrel::interpret
