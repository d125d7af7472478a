// Working shared by the calculus paths on polynomials: term-by-term derivative steps, a
// sampled check of a claimed derivative, and the 129-point "trajectory" chart of f(x).
#pragma once

#include <cstddef>

#include "engine/core/model.hpp"
#include "engine/maths/polynomial.hpp"

namespace vantrel::poly {

// The polynomial holding `value` at `power` and zeros below it, whose text is that single term
// ("6x", "x^3"); steps use it to show one term of a derivative or antiderivative.
Polynomial single_term(double value, std::size_t power);

// Appends the normalisation step and one power-rule or constant step per nonzero term of f
// (highest power first), or a single zero-function step for f = 0.
void derivative_steps(SolutionBundle& bundle, const Polynomial& f);

// Compares `derivative` with a five-point finite difference of f at five sample points in
// extended precision: verified_numerical when the largest scaled error is at most 1e-7, else
// not_verified.
Verification verify_derivative(const Polynomial& f, const Polynomial& derivative);

// Stores the chart of f over the interval between a and b (widened by 1 on each side when they
// are equal) as bundle.visual. A chart that cannot be drawn with finite numbers leaves the visual
// unchanged and adds a warning instead; it never throws for that.
void attach_chart(SolutionBundle& bundle, const Polynomial& f, double a, double b);

}  // namespace vantrel::poly
