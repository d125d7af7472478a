// The linear-algebra operations that need no elimination: vector products and magnitude,
// matrix sums, differences and products, transpose, trace and 2 × 2 eigenvalues. Each fills
// the answer, its one step and the verification record of a bundle. Each number is computed in
// double and again from the entries as typed, on certified pairs of doubles and, where their
// bounds leave its digits open, on the core's bounded 113-bit numbers; where the double's printed
// digits are not the wide value's, the wide value is shown by the core's rule (with the
// fewer-digits warning, as 0 on its scale, or refused).
#pragma once

#include <string>

#include "engine/core/model.hpp"
#include "engine/maths/matrix_text.hpp"

namespace vantrel {

// The matrix product. Throws "Matrix multiplication requires columns(A) = rows(B)".
Matrix multiply_matrix(const Matrix& a, const Matrix& b);

// "dot:v|w", "cross:v|w" or "magnitude:v"; the topics "vector_dot", "vector_cross" and
// "vector_magnitude" choose the operation themselves where the word does not.
void solve_vector_operation(const std::string& topic, const std::string& input, SolutionBundle& bundle);

// "A|B" for the topics "add", "subtract" and "multiply".
void solve_two_matrix_operation(const std::string& topic, const std::string& input, SolutionBundle& bundle);

void solve_transpose(const Matrix& a, SolutionBundle& bundle);

// `text` is the matrix as typed, which parse_matrix read into `a`. Throws "Trace requires a
// square matrix".
void solve_trace(const Matrix& a, const std::string& text, SolutionBundle& bundle);

// Real eigenvalues of a 2 × 2 matrix, the larger first. Throws
// "This native eigen solver currently supports 2×2 matrices" or
// "Complex eigenvalues are not enabled in this real-valued build".
// `text` is the matrix as typed: whether the eigenvalues are real, and repeated, is decided on
// the typed numbers, and throws "The entries as typed cannot decide whether the eigenvalues are
// real and distinct, repeated or complex: …" where their rounding leaves that open.
void solve_eigenvalues(const Matrix& a, const std::string& text, SolutionBundle& bundle);

}  // namespace vantrel
