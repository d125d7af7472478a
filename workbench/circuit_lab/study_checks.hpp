// The checks behind the superposition and sensitivity studies' verification records, each
// measured against the quantities it compares and the allowance that their bounds (refinement.hpp)
// give, so that rounding, an exact zero included, is never reported as a failure while a wrong
// contribution or derivative is.
#pragma once

#include <array>
#include <complex>
#include <memory>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/quantities.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/showing.hpp"
#include "workbench/circuit_lab/solver.hpp"

namespace vantrel::workbench {

// The largest of a replay's KCL, branch-law and power-balance residuals (NaN kept).
double replay_worst(const ReplayResult& check);

// A solve of shared equations verified as operating_point verifies a solve of its own: replayed
// against `sources`, whose parts' terminals are `ends` and whose state is `state`
// (part_state(sources, Memory{})), within the bounds of its rounding (or, where they are not
// certified, refined), with the conditioning of its factors only `with_conditioning`. Throws "An
// operating point failed its branch-law verification" when the worst residual exceeds 1e-7.
OperatingPoint verified_point(SteadySolve solve, const Network& sources, const std::vector<Terminals>& ends,
                              const std::vector<double>& state, bool with_conditioning);

// The network with every independent source but `source` set to zero.
Network single_source(const Network& network, const std::vector<std::size_t>& sources, std::size_t source);

// The largest |sum_i − all_i| over the unknowns, each measured against |sum_i|, |all_i|, a
// millionth of the largest node voltage (a node unknown) or of the largest current the network
// carries at its scales (a branch unknown), over the solution and every response, as the replay
// measures its laws, and 1e8 times `allowance[i]`, the sum of the bounds of the compared double
// values (the solution's and every response's).
double superposition_mismatch(const Network& network, const std::vector<ComplexVector>& responses,
                              const ComplexVector& all, const std::vector<double>& allowance);

// The step for a part of value p: 0.001·|p|, or 1e-4 for a zero parameter.
double difference_step(double p);

// The four-point central difference F of dV(observe)/dp over four perturbed networks, each a
// verified operating point, at a step that suits the parameter: difference_step, or, where the
// four points show that the difference's truncation would reach a hundredth of the check's
// tolerance, one that leaves it below 4e-12 of the difference. The observed voltage of a linear network is a ratio of two
// polynomials of degree one in any one parameter, so its points give the truncation exactly:
// with t = h/(p − pole), F = D·(1 − 4t⁴/((1 − t²)(1 − 4t²))) and the three-point differences
// over h and 2h are D/(1 − t²) and D/(1 − 4t²). Builds its networks on the heap: movable.
class Difference {
public:
    // Throws the solver's messages and "An operating point failed its branch-law verification".
    Difference(const Network& network, std::size_t k, const std::string& observe);

    double step() const { return step_; }
    double worst() const { return worst_; }  // the largest replay residual of the perturbed networks
    std::complex<double> estimate() const { return estimate_; }  // F from the double solves

    // F at `level`: within the bound of its points' rounding (with `exact` where no rounding
    // reaches it: a value the equations do not contain) or from their refined solutions, and the
    // scale it is zero on: its terms with each point at the scale of its solution.
    struct Value {
        BoundedComplex value;
        Wide scale = 0;
        bool exact = false;
        bool undecided = false;  // at the rounding level, where a point's rounding is not at its scale
    };
    Value at(Level level);

private:
    void solve(const Network& network, std::size_t k, double h);

    std::string observe_;
    double step_ = 0.0;
    bool enters_ = true;
    std::array<std::unique_ptr<Network>, 4> networks_;
    std::array<std::optional<OperatingPoint>, 4> points_;
    std::complex<double> estimate_;
    double worst_ = 0.0;
};

// |D − F| / max(|D|, |F|) of a derivative D and a difference F, compared with the larger of 2e-5
// and twice what their bounds (`derivative_error`, `difference_error`) let them differ by
// relative to the same size (a derivative that is exactly zero comes out of its solve as
// rounding); 0 when both are zero.
struct CrossCheck {
    double relative = 0.0;
    double tolerance = 0.0;
    double normalized() const { return relative == 0.0 ? 0.0 : relative * 2e-5 / tolerance; }
    bool passed() const { return relative <= tolerance; }
};

CrossCheck cross_check(std::complex<double> derivative, double derivative_error, std::complex<double> difference,
                       double difference_error);

}  // namespace vantrel::workbench
