/*
 * Records the outcome of a numerical check on a solution bundle and creates empty bundles for the
 * signals domain. An operation creates its bundle with signals_bundle, fills it, and calls
 * record_check once its residual is known.
 */
#include "workbench/signals/measure.hpp"

#include <cmath>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

void record_check(SolutionBundle& bundle, double residual, std::string method, std::string evidence, double tolerance,
                  const CheckWording& wording) {
    // The refusal comes before any field is touched, which is why a non-finite residual leaves the
    // bundle unchanged.
    if (!std::isfinite(residual)) fail(wording.nonfinite);
    const bool passed = residual <= tolerance;
    bundle.verification.status = passed ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = std::move(method);
    bundle.verification.evidence = std::move(evidence) + "; normalized residual=" + format(residual, 12);
    if (!passed) {
        bundle.status = "verification_failed";
        bundle.warnings.emplace_back(wording.missed);
    }
}

SolutionBundle signals_bundle(std::string topic) {
    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = std::move(topic);
    return bundle;
}

}  // namespace vantrel::workbench
