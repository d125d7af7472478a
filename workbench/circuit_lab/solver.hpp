// Modified nodal analysis for the circuit laboratory: the complex system of a network's DC, AC
// or backward-Euler step, and the row-scaled, partially pivoted complex LU factorisation that
// refuses singular or badly conditioned matrices and checks every solution it returns.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "workbench/circuit_lab/network.hpp"

namespace vantrel::workbench {

using ComplexMatrix = std::vector<ComplexVector>;

// Row i < N is the KCL equation of node i (currents leaving the node through the elements equal
// the right-hand side); the row of a branch unknown is its element's voltage law. `stamped`
// holds per entry the sizes of the coefficients summed into it: the sum of their real parts'
// magnitudes as its real part, of their imaginary parts' as its imaginary part. Where no two of
// them cancel, its modulus is the entry's.
struct StampedSystem {
    ComplexMatrix matrix;
    ComplexVector rhs;
    ComplexMatrix stamped;
};

// An entry whose coefficients cancel: `stamped` (the modulus of its StampedSystem::stamped
// entry) exceeds its own modulus, so the rounding of the values as typed, which is at the size
// of the coefficients, can be many times the entry.
struct Cancellation {
    std::uint32_t row;
    std::uint32_t column;
    double stamped;
};

// A square matrix by its nonzero entries: row i holds value[e] in column column[e] for e from
// start[i] up to start[i + 1], columns ascending. `cancellations` lists, by row and column, the
// entries whose coefficients cancel, an entry whose coefficients sum to zero among them.
struct SparseMatrix {
    std::size_t size = 0;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> column;
    ComplexVector value;
    std::vector<Cancellation> cancellations;
};

// The MNA system with its matrix by nonzero entries.
struct SparseSystem {
    SparseMatrix matrix;
    ComplexVector rhs;
};

struct LinearSolution {
    ComplexVector x;
    double residual = 0.0;     // normalised residual of the given equations
    double pivot_ratio = 0.0;  // smallest over largest scaled pivot
};

// The MNA system of the network's analysis. `memory` is read only for transient capacitors and
// inductors, which must all have an entry.
StampedSystem stamp(const Network& network, const Memory& memory);

// The same from the parts' resolved terminals (terminals(network)). Both refuse a system that no
// factorisation could solve, whatever the order of its node names: "Disconnected or
// underdetermined network; check ground and connections" for a row without any coefficient (a
// node that only controlling inputs touch), "Singular or numerically ill-conditioned network;
// ..." for a group of nodes that no element joins to ground (controlling inputs, current
// sources and DC capacitors join nothing).
StampedSystem stamp(const Network& network, const std::vector<Terminals>& ends, const Memory& memory);

// stamp() with the matrix by its nonzero entries, each the same sum, in the same order, that
// the dense matrix holds, and the same refusals: for an analysis that solves the network once,
// without a dense matrix to fill, scan and free.
SparseSystem stamp_sparse(const Network& network, const std::vector<Terminals>& ends, const Memory& memory);

// The right-hand side alone, from the parts' resolved terminals and their transient state
// (part_state): what a fixed-step run restamps at every step.
ComplexVector stamp_rhs(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& state);

// The same into `rhs`, which keeps its storage: complex, or real for a DC or transient network
// (the complex form's real parts).
template <class Number>
void stamp_rhs(const Network& network, const LawContext& context, const std::vector<Terminals>& ends,
               const std::vector<double>& state, std::vector<Number>& rhs);

// Per row, the sum of the moduli of the terms stamp_rhs sums into it: the size its rounding and
// the rounding of the typed values reach.
std::vector<double> forcing_sizes(const Network& network, const std::vector<Terminals>& ends,
                                  const std::vector<double>& state);

// Adds admittance y between unknowns a and b (-1 is ground).
void admittance(ComplexMatrix& y, int a, int b, std::complex<double> value);
// The same into the system's matrix and the sizes of its coefficients.
void admittance(StampedSystem& system, int a, int b, std::complex<double> value);

// A factorised square system, immutable once built; solve can be called for any number of
// right-hand sides.
class FactorizedSystem {
public:
    // Throws "Linear network requires 1–96 unknowns", "Invalid network matrix shape",
    // "Non-finite network coefficient", "Disconnected or underdetermined network; check ground and
    // connections" (a zero row) or "Singular or numerically ill-conditioned network; ..." (best
    // scaled pivot below 1e-13).
    explicit FactorizedSystem(ComplexMatrix a);
    // The same with the sizes of the coefficients summed into each entry (StampedSystem::
    // stamped, of the same shape), against which the condition estimate measures rounding.
    FactorizedSystem(ComplexMatrix a, const ComplexMatrix& stamped);
    // The same from the nonzero entries and their cancellations (no "Invalid network matrix
    // shape").
    explicit FactorizedSystem(const SparseMatrix& a);

    // Solves A·x = b and checks the result against the given equations. Throws "Network
    // right-hand side has the wrong size", "Non-finite network forcing", "Network solution
    // overflow" or "Network residual exceeds tolerance; no verified solution can be reported"
    // (residual above 1e-8).
    LinearSolution solve(const ComplexVector& b) const;

    // Working storage of the real solve and of a residual; it keeps its size between solves.
    struct RealScratch {
        std::vector<double> y;
        std::vector<double> size_of_x;
        std::vector<double> combined;
        std::vector<double> mismatch;
        std::vector<double> size;
    };

    // Solves A·x = b with the stored factors into x, using y for the intermediate vector, and
    // checks nothing but the sizes and, when `checked`, a non-finite b or x ("Non-finite network
    // forcing", "Network solution overflow"): for estimates built from the factors, not for
    // answers. Number is std::complex<double>, or double for a real system.
    template <class Number>
    void substitute(const std::vector<Number>& b, std::vector<Number>& y, std::vector<Number>& x,
                    bool checked = true) const;

    // Whether every coefficient is real, as in a DC or transient network.
    bool real() const { return real_; }

    // solve() in real arithmetic for a real system, into x: the same doubles as the real parts
    // of solve(), with nothing allocated once x and the scratch have their size. Returns the
    // larger of `floor` and the residual (a caller that keeps the largest residual of many
    // solves passes it, and rows that cannot exceed it are not measured in full); throws as
    // solve().
    double solve(const std::vector<double>& b, std::vector<double>& x, RealScratch& scratch, double floor = 0.0) const;

    // The largest row residual |A·x - b| of any x, each row measured against the magnitudes it
    // combines: |b| + |A|·|x| of the row, or, where elimination brought in larger terms, the
    // row of |L|·|U|·|x|, which bounds the rounding of the factorisation and both
    // substitutions. Rounding stays many orders below 1e-8; a wrong x does not. NaN when a
    // product overflows. Requires x and b of n entries ("Network right-hand side has the wrong
    // size").
    double residual(const ComplexVector& x, const ComplexVector& b) const;

    // An estimate of the 1-norm condition number of A with its rows scaled to a largest entry
    // of 1: about how many times the rounding of the coefficients can grow in the solution.
    // Cheap (a few solves with the factors) and seldom below the true value by much. An entry
    // whose coefficients cancel counts in the norm at the size of its coefficients, where
    // their rounding is: a well-conditioned matrix of such entries is not a well-conditioned
    // network.
    double condition_estimate() const;

    // An upper bound, per unknown, of |A⁻¹|·w for w ≥ 0 given per row: the inverses of the two
    // triangles are bounded by those of their comparison matrices (the diagonal less the
    // magnitudes off it), so one pair of substitutions in magnitudes suffices. It bounds the
    // inverse of the factors' product, which is A up to the rounding of the elimination. NaN or
    // an infinity where a sum overflows. Requires w of n entries.
    std::vector<double> magnitude_bound(const std::vector<double>& w) const;

    // A bound, per unknown, on how far a solution x computed with these factors may lie from the
    // exact solution of the equations as stamped from the values as typed, from the rounding
    // alone and never from x's own residual, so that a wrong x is not excused: twice
    // magnitude_bound of the rounding of the elimination and substitutions, |L|·|U|·|x| times
    // the depth of its row, plus 16 units of the sizes of the coefficients (an entry whose
    // coefficients cancel by their size) and of `forcing` (per row, the sizes of the terms
    // summed into b), plus `uncertainty` (per row, or empty): how far b may be off beyond that.
    // Number is std::complex<double>, or double for a real system. Requires x and forcing of n
    // entries.
    template <class Number>
    std::vector<double> rounding_bounds(const std::vector<Number>& x, const std::vector<double>& forcing,
                                        const std::vector<double>& uncertainty = {}) const;

    // The weights g (per row) with which magnitude_bound(w)[unknown] = Σ g·w: for a bound of one
    // unknown against many w, each then a dot product. Requires unknown < n.
    std::vector<double> magnitude_row(std::size_t unknown) const;

    // Whether the equations are ill-conditioned, as the network's warning says: scaled pivots
    // spread over more than eight decades, or a condition estimate above 1e8. (The digits of its
    // answers follow their bounds, not this.)
    bool ill_conditioned() const;

    // ill_conditioned() and the condition estimate it was decided on.
    struct Conditioning {
        bool ill = false;
        double estimate = 1.0;
    };
    Conditioning conditioning() const;

    // A as given, its zeros made +0 (built on each call).
    ComplexMatrix matrix() const;
    // Multipliers of the unit lower triangle below the diagonal, the upper triangle on and above
    // (built on each call).
    ComplexMatrix lu() const;
    // Entry i: the row of the given matrix now at position i.
    const std::vector<std::uint64_t>& permutation() const { return permutation_; }
    double pivot_ratio() const { return pivot_ratio_; }

private:
    // Nonzero entries by row, for substitutions and residuals that skip the zeros of a
    // network's sparse matrix.
    struct Rows {
        std::vector<std::uint32_t> start;
        std::vector<std::uint32_t> column;
        ComplexVector value;
        std::vector<double> real;  // the real parts, for the real solve
        std::vector<double> magnitude;
        void add(std::uint32_t j, std::complex<double> z);
        template <class Number>
        Number at(std::uint32_t e) const;
        void close_row() { start.push_back(static_cast<std::uint32_t>(column.size())); }
        void reserve(std::size_t rows, std::size_t entries);
    };

    // Adds the nonzero entry z of the given matrix at (i, j), checked, to the rows and the scale.
    void take(std::size_t i, std::uint32_t j, std::complex<double> z, std::vector<double>& scale);
    // Keeps, per cancelling entry, how much its coefficients' size exceeds its own.
    void keep_cancellations(const std::vector<Cancellation>& cancellations);
    // The elimination of the given rows and the triangles it leaves.
    void factorise(std::vector<double>& scale);
    template <class Number>
    void substitute_adjoint(std::vector<Number>& z, std::vector<Number>& y) const;
    // The power-method estimate of ‖A⁻¹·S‖₁ (S the row scales) into `estimate`; false, in real
    // arithmetic, where a magnitude is not finite.
    template <class Number>
    bool inverse_norm_estimate(const std::vector<double>& row_scale, double& estimate) const;
    // The larger of `floor` and the residual of x.
    template <class Number>
    double measure(const std::vector<Number>& x, const std::vector<Number>& b, RealScratch& scratch, double floor) const;
    const std::vector<double>& combined_magnitudes(RealScratch& scratch) const;

    std::size_t n_ = 0;
    std::vector<std::uint64_t> permutation_;
    double pivot_ratio_ = 0.0;
    bool real_ = true;
    Rows given_;   // A
    Rows lower_;   // strictly below the diagonal
    Rows upper_;   // strictly above the diagonal
    ComplexVector pivot_;
    ComplexVector inverse_pivot_;
    std::vector<double> pivot_magnitude_;
    std::vector<std::uint32_t> position_;  // position of each given row after the exchanges
    std::vector<Cancellation> excess_;     // stamped: the coefficients' size less the entry's
};

// The worse of two: ill if either is, the larger estimate.
FactorizedSystem::Conditioning combined(FactorizedSystem::Conditioning a, FactorizedSystem::Conditioning b);

// FactorizedSystem(a).solve(b).
LinearSolution solve_linear(ComplexMatrix a, const ComplexVector& b);

}  // namespace vantrel::workbench
