// The linear-algebra solver: row reduction with its row-operation steps, linear systems,
// inverses, rank and determinants, and dispatch to the direct operations.
#pragma once

#include <vector>

#include "engine/core/model.hpp"
#include "engine/maths/matrix_text.hpp"

namespace vantrel {

// Solves one linear-algebra problem; the lower-cased topic picks the operation and any word
// it does not know is solved as row reduction. Throws std::runtime_error on bad input.
SolutionBundle solve_matrix(const ProblemSpec& spec);

// Gauss–Jordan elimination with partial pivoting. When `steps` is not null, appends one
// "ROW_SWAP", "ROW_SCALE" or "ROW_REPLACE" step per row operation, each showing the whole
// matrix after it. Throws only pretty()'s message while writing a step.
Matrix rref(Matrix matrix, std::vector<Step>* steps);

}  // namespace vantrel
