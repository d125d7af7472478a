// How the signals operations measure the residuals their verification records state, against
// the size of the data they came from, so that a check is as strict on data scaled by any factor
// as on the original, and how they record the outcome.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/model.hpp"

namespace vantrel::workbench {

// `error` measured against `scale`, the size of the data it was made from, so that a problem
// scaled down by any factor is checked as strictly as the original. The divisor never drops
// below the smallest normal double: only all-zero or subnormal data meets that floor.
inline double relative_error(double error, double scale) {
    return error / std::fmax(scale, std::numeric_limits<double>::min());
}

// The larger of two measured errors; a NaN in either wins, so that a measurement that failed is
// never hidden behind a finite one.
inline double larger(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a > b ? a : b;
}

// The words of a check's record: the analog operations and the digital ones each keep their own.
struct CheckWording {
    const char* nonfinite;  // the refusal of a residual that is not finite
    const char* missed;     // the warning of a residual above tolerance
};

inline constexpr CheckWording analog_check{
    "The numerical result overflowed; reduce the input magnitude",
    "The verification tolerance was not met. Do not treat this result as checked."};
inline constexpr CheckWording digital_check{
    "Verification produced a nonfinite residual",
    "The numerical cross-check did not meet tolerance. Review scaling and conditioning before relying on this "
    "result."};

// Records a numerical check on `bundle`: verified_numerical when residual <= tolerance, else
// verification_failed with the bundle status "verification_failed" and the warning
// `wording.missed`. The evidence gains "; normalized residual=<residual>". Throws
// `wording.nonfinite` for a non-finite residual, leaving the bundle as it was.
void record_check(SolutionBundle& bundle, double residual, std::string method, std::string evidence, double tolerance,
                  const CheckWording& wording);

// A bundle of the signals domain with the given topic, the rest default.
SolutionBundle signals_bundle(std::string topic);

}  // namespace vantrel::workbench
