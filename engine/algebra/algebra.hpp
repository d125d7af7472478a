// The algebra domain (also the empty domain): shape recognition over one input text, with
// numeric evaluation, the a(x²−1)/(x−1) cancellation, quadratics, linear equations, the
// Pythagorean identity, and polynomial simplification and equations in x.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel {

// Recognises the input's shape and solves it; polynomial shapes are handed to
// solve_polynomial_algebra unchanged. Throws std::runtime_error on input it cannot solve.
SolutionBundle solve_algebra(const ProblemSpec& spec);

// Without "=": expands and collects a polynomial in x, checked by reading its text back. With
// one "=": solves left − right = 0 up to degree two, checking each root by substitution into
// both sides as read. Each side is held to the polynomial reader's 1–512-byte limit.
SolutionBundle solve_polynomial_algebra(const ProblemSpec& spec);

}  // namespace vantrel
