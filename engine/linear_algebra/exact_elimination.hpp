// The last word on the linear-algebra solver's zero decisions: a matrix whose entries the
// calculator proves to be exact fractions of the typed numbers (decimals, and fractions, sums,
// products and whole powers of them), eliminated exactly in whole numbers. Each row is multiplied
// by the power of ten and the denominators that make its entries whole, and the rows are
// eliminated fraction-free (every entry a minor of the scaled matrix, every division exact), so
// the rank, the pivot columns and the determinant are those of the numbers as typed. The solver
// runs it where the 113-bit elimination decides, to check its decisions: whole numbers of 21
// digits, whose products pass the 113 bits, are beyond that elimination. Pure functions: safe from
// any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/fraction.hpp"

namespace vantrel {

struct ExactElimination {
    std::vector<std::size_t> pivot_columns;  // of the reduced row echelon form, left to right
    // Which entries of the reduced row echelon form are exactly 0.
    std::vector<std::vector<bool>> zero;
    // Of a square matrix: its determinant, exactly, as the quotient of the decimal texts
    // "<whole>e<power>" and "<whole>" that read_wide reads ("-1e0" over "1", "5e-1" over "3").
    std::string determinant;
    std::string denominator = "1";
};

// The exact elimination of the matrix of exact fractions `entries` (rows of one width). Empty when
// making a row whole takes more than 60 digits for an entry (an exponent far from the row's
// others, many long denominators): such a matrix is left to the 113-bit elimination.
std::optional<ExactElimination> eliminate_exactly(const std::vector<std::vector<Fraction>>& entries);

}  // namespace vantrel
