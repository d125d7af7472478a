// The last word on the linear-algebra solver's zero decisions: a matrix whose entries are all
// typed decimals, eliminated exactly in whole numbers. Each row is multiplied by the power of ten
// that makes its entries whole, and the rows are eliminated fraction-free (every entry a minor of
// the scaled matrix, every division exact), so the rank, the pivot columns and the determinant
// are those of the numbers as typed. The solver runs it only where the 113-bit elimination took
// an entry within its rounding bound for zero, which the typed numbers may not make zero (whole
// numbers of 21 digits, whose products pass the 113 bits). Pure functions: safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct ExactElimination {
    std::vector<std::size_t> pivot_columns;  // of the row echelon form, left to right
    // Of a square matrix: its determinant, exactly, as the decimal text "<whole>e<power>" that
    // read_wide reads ("-1e0", "0e0", "125e-6").
    std::string determinant;
};

// The exact elimination of the matrix whose entry texts are `entries` (rows of one width). Empty
// when an entry is not a plain decimal ([+-]digits[.digits][(e|E)[+-]digits]), or when making
// a row whole takes more than 40 digits for an entry (an exponent far from the row's others):
// such a matrix is left to the 113-bit elimination.
std::optional<ExactElimination> eliminate_exactly(const std::vector<std::vector<std::string>>& entries);

}  // namespace vantrel
