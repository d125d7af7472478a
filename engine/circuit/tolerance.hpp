// How the circuit solvers judge their own checks: a residual or a difference passes when it
// is small against the size of the quantities that produced it.
#pragma once

#include <string>

#include "engine/core/model.hpp"

namespace vantrel {

// Relative tolerance of every circuit check.
inline constexpr double circuit_tolerance = 1e-9;

// True iff `difference` is at most circuit_tolerance × `scale` (NaN never passes).
bool within_tolerance(double difference, double scale);

// The record of a check whose evidence already states the measured figure: verified_numerical
// with `method` and `evidence` when `residual` is within tolerance of `scale`; otherwise
// verification_failed, the evidence adding the tolerance it exceeded.
Verification residual_record(std::string method, std::string evidence, double residual, double scale);

}  // namespace vantrel
