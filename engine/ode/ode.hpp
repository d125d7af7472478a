// Ordinary differential equations: closed-form solutions of a fixed set of first- and
// second-order families, and fixed-step Euler and Runge–Kutta runs of y' = a·y.
#pragma once

#include <string>

#include "engine/core/model.hpp"

namespace vantrel {

// Solves spec.input for the family chosen by the lower-cased topic (euler, rk4, initial_value,
// ivp, exact, bernoulli, homogeneous) or, for any other topic, by the shape of the equation.
// Throws std::runtime_error with a usage message for input it cannot solve.
SolutionBundle solve_ode(const ProblemSpec& spec);

// The exponent r·x as text: "x" for r = 1, "-x" for r = -1 (within 1e-12), else pretty(r) + "x".
std::string exponent_text(double r);

}  // namespace vantrel
