#include "workbench/signals/measure.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

double relative_error(double error, double scale) {
    return error / std::fmax(scale, std::numeric_limits<double>::min());
}

double larger(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a > b ? a : b;
}

void record_check(SolutionBundle& bundle, double residual, std::string method, std::string evidence, double tolerance,
                  const CheckWording& wording) {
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
