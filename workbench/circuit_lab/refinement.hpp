// The one mechanism behind every number the laboratory prints: a double solution refined
// against the network's equations as typed, with each residual computed in about 106 bits and
// each correction solved with the double factorisation, as extra-precise iterative refinement
// does, and a bound on each unknown's distance from the exact solution for the values as typed.
// The bound is on the network's scale: it comes from the residual and from the magnitudes of the
// terms every equation sums, so an unknown that is exactly zero is found below its bound.
#pragma once

#include <optional>
#include <vector>

#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/typed_system.hpp"

namespace vantrel::workbench {

// A solution and, per unknown, a bound on |exact − x|.
struct BoundedSolution {
    std::vector<ExtendedComplex> x;
    std::vector<double> bound;
};

// Refines solutions of one factorised system against the same equations as typed. Keeps both
// by reference; not for concurrent use (it keeps its working vectors).
class Refiner {
public:
    Refiner(const FactorizedSystem& factors, const TypedMatrix& typed) : factors_(&factors), typed_(&typed) {}

    // The solution of typed·x = b from the double solution `start` (of the factorised system),
    // with bounds; `uncertainty` (per row, or empty) is how far b itself may be from its exact
    // value beyond its own rounding.
    BoundedSolution solve(const TypedVector& b, const ComplexVector& start, const std::vector<double>& uncertainty = {});

    // The same in place on x, which holds the start. Without `bound`, it stops once a correction
    // is far below the solution instead of measuring a final residual: for the steps of a run
    // whose intermediate solutions print nothing.
    void refine(const TypedVector& b, std::vector<ExtendedComplex>& x, std::vector<double>* bound,
                const std::vector<double>& uncertainty = {});

    // refine() without a bound for real equations, forcing and x, in real arithmetic; with
    // `residual_bound`, per row a bound on the residual it leaves (what rounding the last
    // correction and the pairs leave), which magnitude_bound carries to the unknowns.
    void correct_real(const TypedVector& b, std::vector<ExtendedComplex>& x, std::vector<double>* residual_bound);

private:

    const FactorizedSystem* factors_;
    const TypedMatrix* typed_;
    // The equations as typed, factorised, where the rounding of the stamps left the double
    // factors too far from them for the corrections to converge (terms that cancel in an entry).
    std::optional<FactorizedSystem> nearest_;
    bool nearest_tried_ = false;
    ComplexVector r_, y_, e_;
    std::vector<double> real_r_, real_y_, real_e_;
    std::vector<double> size_, w_;
};

// The DC or AC solution of the network refined from the double solution x of its factorised
// equations.
BoundedSolution refine_steady(const Network& network, const std::vector<Terminals>& ends,
                              const FactorizedSystem& factors, const ComplexVector& x);

// The double solution x as a bounded one, each unknown within its `rounding` bound: what a
// value computed from it shows where its bound already leaves it 12 digits.
BoundedSolution as_computed(const ComplexVector& x, const std::vector<double>& rounding);

}  // namespace vantrel::workbench
