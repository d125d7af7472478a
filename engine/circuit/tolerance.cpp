/*
 * Applies the shared relative tolerance to a residual and turns the outcome into a verification
 * record.
 */
#include "engine/circuit/tolerance.hpp"

#include <cmath>
#include <utility>

#include "engine/core/text.hpp"

namespace vantrel {

bool within_tolerance(double difference, double scale) {
    // The scale's absolute value is used, so a negative scale acts as its magnitude and a zero
    // scale passes only an exactly zero difference.
    return std::fabs(difference) <= circuit_tolerance * std::fabs(scale);
}

Verification residual_record(std::string method, std::string evidence, double residual, double scale) {
    if (within_tolerance(residual, scale)) {
        return {VerificationStatus::verified_numerical, std::move(method), std::move(evidence)};
    }
    return {VerificationStatus::verification_failed, std::move(method),
            std::move(evidence) + " exceeds the tolerance " + pretty(circuit_tolerance * std::fabs(scale))};
}

}  // namespace vantrel
