#include "workbench/signals/measure.hpp"

#include <cmath>
#include <limits>

namespace vantrel::workbench {

double relative_error(double error, double scale) {
    return error / std::fmax(scale, std::numeric_limits<double>::min());
}

double larger(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a > b ? a : b;
}

}  // namespace vantrel::workbench
