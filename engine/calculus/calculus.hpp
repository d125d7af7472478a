// The calculus domain: derivatives, tangent lines and integrals of polynomials in x, the
// removable limit (x^2-a^2)/(x-a) as x -> a, and the stationary point of a monomial a*x^n.
#pragma once

#include <string>

#include "engine/core/model.hpp"

namespace vantrel {

// Solves spec.input for spec.topic: "differentiation", "tangent_line", "tangent", "integration"
// and "definite_integral" exactly as written; "limits" and "curve_analysis" in any case.
// Throws std::runtime_error with a usage or polynomial-language message for input it cannot solve.
SolutionBundle solve_calculus(const ProblemSpec& spec);

// The value of a bound or evaluation point: any polynomial text that reads to a constant.
// Throws "Bounds and evaluation points must be real constants" when x remains, and the
// polynomial language's messages when the text cannot be read.
double scalar(const std::string& text);

}  // namespace vantrel
