// The checks behind the superposition and sensitivity studies' verification records, each
// measured at the scale of the quantities it compares so that rounding is never reported as a
// failure while a wrong contribution or derivative is.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/solver.hpp"

namespace vantrel::workbench {

// The largest of a replay's KCL, branch-law and power-balance residuals (NaN kept).
double replay_worst(const ReplayResult& check);

// The network with every independent source but `source` set to zero.
Network single_source(const Network& network, const std::vector<std::size_t>& sources, std::size_t source);

// The replay of one source's response `single_x` on the single-source network. A response whose
// exact node voltages are all zero (a current source across a controlled source's output) is
// rounding at the scale of the whole network, with nothing of its own to be measured against;
// when this replay misses 1e-7, the response is also replayed on top of the all-sources
// solution (the network with that source counted twice, at all_x + single_x, whose laws hold
// exactly when the response's do) and the better of the two is kept.
ReplayResult contribution_replay(const Network& network, const std::vector<std::size_t>& sources,
                                 std::size_t source, const ComplexVector& single_x, const ComplexVector& all_x);

// The largest |sum_i − all_i| over the unknowns, each measured against |sum_i|, |all_i| and a
// millionth of the largest node voltage (a node unknown) or of the largest current the network
// carries at its scales (a branch unknown), over the solution and every response, as the
// replay measures its laws; and where all of these are rounding (every node voltage exactly
// zero), against the measured rounding of the compared values: `rounding` holds per unknown
// the summed moduli of the refinement corrections of the solution and of every response.
double superposition_mismatch(const Network& network, const std::vector<ComplexVector>& responses,
                              const ComplexVector& all, const std::vector<double>& rounding);

// A finite-difference estimate of dV(observe)/dp and the bound of its rounding: what the
// measured rounding of the four perturbed voltages (probe) becomes through the difference
// formula; none for a value that the equations do not contain.
struct Difference {
    std::complex<double> estimate;
    double noise = 0.0;
    double worst = 0.0;  // the largest replay residual of the perturbed networks
};

// The step for a part of value p, from the measured rounding of the nominal voltage relative to
// its size: the balance of the four-point formula's truncation and rounding, kept within
// 0.001·|p| … 0.01·|p|; 1e-4 for a zero parameter.
double difference_step(double p, double rounding, double size);

// The four-point central difference of V(observe) in the value of part k at step h, each point a
// verified operating point whose rounding is measured by one refinement step of its solve.
Difference central_difference(const Network& network, std::size_t k, double h, const std::string& observe);

// |D − F| / max(|D|, |F|) compared with the larger of 2e-5 and the rounding that the two may
// carry relative to the same size: the difference's bound and the measured rounding of D (a
// derivative that is exactly zero comes out of its solve as rounding); 0 when both are zero.
struct CrossCheck {
    double relative = 0.0;
    double tolerance = 0.0;
    double normalized() const { return relative == 0.0 ? 0.0 : relative * 2e-5 / tolerance; }
    bool passed() const { return relative <= tolerance; }
};

CrossCheck cross_check(std::complex<double> derivative, double rounding, const Difference& difference);

// The solved voltage at `observe` and its measured rounding (solve_rounding).
struct Probe {
    std::complex<double> value;
    double rounding = 0.0;
    double worst = 0.0;  // the operating point's worst residual
    ComplexVector x;
};

// The correction one refinement step asks for: the solution e of A·e = b − A·x, a measure of the
// rounding in x.
ComplexVector refinement(const FactorizedSystem& factors, const ComplexVector& b, const ComplexVector& x);

// The measured rounding of V(observe) in the solution x of A·x = b: the change one refinement
// step asks for, plus a unit of rounding of the value and of the largest node voltage.
double solve_rounding(const Network& network, const FactorizedSystem& factors, const ComplexVector& b,
                      const ComplexVector& x, const std::string& observe);

// The first-order reach of the rounding of the equations' coefficients and forcing into
// V(observe) of the solution x of A·x = b (FactorizedSystem::rounding_bound); 0 for ground.
double coefficient_rounding(const Network& network, const FactorizedSystem& factors, const ComplexVector& b,
                            const ComplexVector& x, const std::string& observe);

// A verified operating point of a "dc" or "ac" network (operating_point's checks and failure)
// with the rounding of V(observe): its solve's (solve_rounding) and its coefficients'
// (coefficient_rounding).
Probe probe(const Network& network, const std::string& observe);

}  // namespace vantrel::workbench
