// Fixed-step runs of the model equation y' = a·y from x = 0 (explicit Euler and classical
// four-stage Runge–Kutta), compared with the exact exponential they approximate.
#pragma once

#include <string>

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "a y0 h steps" from `text` (already trimmed and lower-cased) and runs the method named
// by bundle.topic ("euler" or "rk4"), filling in the answer, steps, verification, warnings and
// trajectory visual of `bundle`. Throws "Numerical ODE input: a y0 h steps for y'=a*y; positive
// h and 1–10000 steps" for malformed text and "Numerical ODE overflow; reduce the step size or
// interval" when an iterate leaves the finite range.
void integrate_growth(SolutionBundle& bundle, const std::string& text);

// True when `token` is an optional sign followed by decimal digits only, with a value that fits
// an int; the value is stored in `value`. Fields read as integers go through this, so "2.5" or
// "10x" are refused instead of being cut short.
bool whole_integer(const std::string& token, int& value);

}  // namespace vantrel
