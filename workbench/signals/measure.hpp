// How the signals operations measure the residuals their verification records state: against
// the size of the data they came from, so that a check is as strict on data scaled by any
// factor as on the original.
#pragma once

namespace vantrel::workbench {

// `error` measured against `scale`, the size of the data it was made from, so that a problem
// scaled down by any factor is checked as strictly as the original. The divisor never drops
// below the smallest normal double: only all-zero or subnormal data meets that floor.
double relative_error(double error, double scale);

// The larger of two measured errors; a NaN in either wins, so that a measurement that failed is
// never hidden behind a finite one.
double larger(double a, double b);

}  // namespace vantrel::workbench
