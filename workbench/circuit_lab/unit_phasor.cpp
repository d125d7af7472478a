#include "workbench/circuit_lab/unit_phasor.hpp"

#include <cmath>

namespace vantrel::workbench {

WideComplex unit_phasor(Wide degrees) {
    // The nearest multiple of 90 degrees is taken off exactly, so that a right angle leaves no
    // remainder at all; what is left lies within ±45 degrees, where both series converge fast.
    const double quarters = std::nearbyint(static_cast<double>(degrees / 90));
    const Wide remainder = degrees - 90 * static_cast<Wide>(quarters);
    Wide cosine = 1, sine = 0;
    if (remainder != 0) {
        const Wide theta = remainder * wide_pi / 180;
        const Wide square = theta * theta;
        Wide term = theta;
        sine = theta;
        Wide even = 1;
        cosine = 1;
        // |θ| ≤ π/4: the 25th terms are far below a unit in the Wide's last place.
        for (int k = 1; k <= 25; ++k) {
            even *= -square / static_cast<Wide>((2 * k - 1) * (2 * k));
            cosine += even;
            term *= -square / static_cast<Wide>((2 * k) * (2 * k + 1));
            sine += term;
        }
    }
    switch (((static_cast<long long>(quarters) % 4) + 4) % 4) {
    case 1:
        return {-sine, cosine};
    case 2:
        return {-cosine, -sine};
    case 3:
        return {sine, -cosine};
    default:
        return {cosine, sine};
    }
}

}  // namespace vantrel::workbench
