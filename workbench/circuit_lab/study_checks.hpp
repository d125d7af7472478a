// The checks behind the superposition and sensitivity studies' verification records, each
// measured against the quantities it compares and the allowance that their bounds (refinement.hpp)
// give, so that rounding, an exact zero included, is never reported as a failure while a wrong
// contribution or derivative is.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/quantities.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/solver.hpp"

namespace vantrel::workbench {

// The largest of a replay's KCL, branch-law and power-balance residuals (NaN kept).
double replay_worst(const ReplayResult& check);

// The network with every independent source but `source` set to zero.
Network single_source(const Network& network, const std::vector<std::size_t>& sources, std::size_t source);

// The largest |sum_i − all_i| over the unknowns, each measured against |sum_i|, |all_i|, a
// millionth of the largest node voltage (a node unknown) or of the largest current the network
// carries at its scales (a branch unknown), over the solution and every response, as the replay
// measures its laws, and 1e8 times `allowance[i]`, the sum of the bounds of the compared double
// values (the solution's and every response's).
double superposition_mismatch(const Network& network, const std::vector<ComplexVector>& responses,
                              const ComplexVector& all, const std::vector<double>& allowance);

// A four-point central difference of dV(observe)/dp from the double solves, with the bound that
// their rounding gives it, and, where that bound leaves it fewer than 12 digits or none at all or
// the rounding of a solve is not at its scale (rounding_at_scale), the difference from the four
// solutions refined from the values as typed, within their bounds.
struct Difference {
    std::complex<double> estimate;
    double noise = 0.0;
    double worst = 0.0;  // the largest replay residual of the perturbed networks
    double step = 0.0;   // h
    std::optional<BoundedComplex> refined;
};

// The step for a part of value p: 0.001·|p|, or 1e-4 for a zero parameter.
double difference_step(double p);

// The four-point central difference of V(observe) in the value of part k at step h, each point
// a verified operating point.
Difference central_difference(const Network& network, std::size_t k, double h, const std::string& observe);

// |D − F| / max(|D|, |F|) of a derivative D and a difference F as shown, compared with the
// larger of 2e-5 and twice what their bounds (`derivative_error`, `difference_error`) let them
// differ by relative to the same size (a derivative that is exactly zero comes out of its solve
// as rounding); 0 when both are zero.
struct CrossCheck {
    double relative = 0.0;
    double tolerance = 0.0;
    double normalized() const { return relative == 0.0 ? 0.0 : relative * 2e-5 / tolerance; }
    bool passed() const { return relative <= tolerance; }
};

CrossCheck cross_check(std::complex<double> derivative, double derivative_error, std::complex<double> difference,
                       double difference_error);

}  // namespace vantrel::workbench
