// The linear-algebra solver: row reduction with its row-operation steps, linear systems,
// inverses, rank and determinants, and dispatch to the direct operations.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/maths/matrix_text.hpp"

namespace vantrel {

// Solves one linear-algebra problem; the lower-cased topic picks the operation and any word
// it does not know is solved as row reduction. Rank, singularity and consistency are decided
// by an elimination of the entries as typed with error bounds (in 113-bit arithmetic, checked by
// an exact elimination where every entry is an exact fraction), and an answer whose double
// digits that elimination does not confirm is shown from it. Throws std::runtime_error on bad
// input, and where the bounds of the entries or of the elimination leave a decision open.
SolutionBundle solve_matrix(const ProblemSpec& spec);

// Gauss–Jordan elimination with partial pivoting. An entry that cancels to at most 1e-12 times
// the magnitudes of the terms it was computed from is taken as zero and set to 0; no input
// entry is taken for zero unless it is 0. When `steps` is not null, appends one "ROW_SWAP",
// "ROW_SCALE" or "ROW_REPLACE" step per row operation, each showing the whole matrix after
// it. Throws only pretty()'s message while writing a step.
Matrix rref(Matrix matrix, std::vector<Step>* steps);

// What elimination concluded about an augmented matrix [A | b]: whether it is consistent, the
// rank of A, and the solution when that rank is the number of unknowns.
struct SystemVerdict {
    bool consistent = true;
    std::size_t rank = 0;
    std::vector<double> solution;
};

// The checks behind the verification records of row reduction, linear systems, rank and
// determinants, run on a claimed result of `a` (for a system, of the augmented matrix), whose
// doubles are taken as the numbers typed; the ranks of the system and rank checks are those of
// the 113-bit elimination of the transpose. Exposed so that a wrong result can be shown to come
// out as verification_failed with the figure found.
Verification reduction_check(const Matrix& a, const Matrix& reduced);
Verification system_check(const Matrix& augmented, const SystemVerdict& verdict);
Verification rank_check(const Matrix& a, std::size_t rank);
Verification determinant_check(const Matrix& a, double det);

}  // namespace vantrel
