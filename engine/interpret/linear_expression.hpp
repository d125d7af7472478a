// Systems of linear equations in ordinary notation ("2x + 3y = 5 and x - y = 1") turned into
// the augmented-matrix text of the linear-algebra solver, with the unknowns in column order.
#pragma once

#include <string>
#include <vector>

namespace vantrel::interpret {

// The augmented rows of the equations in `text` (separated by line breaks, ';', ',' or the
// word "and"): per equation the coefficients of the unknowns in ascending name order, then the
// right-hand side, each with 15 significant digits; rows joined by ';', no blanks. On success
// `variables` holds the unknowns' names in column order; on failure it is left unchanged.
// Throws std::runtime_error with the reader's message for anything that is not 1 to 16 linear
// equations in 1 to 16 unknowns.
std::string equations(std::string text, std::vector<std::string>& variables);

}  // namespace vantrel::interpret
