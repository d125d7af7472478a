// Modified nodal analysis for the circuit laboratory: the complex system of a network's DC, AC
// or backward-Euler step, and the row-scaled, partially pivoted complex LU factorisation that
// refuses singular or badly conditioned matrices and checks every solution it returns.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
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
    std::uint32_t most_terms = 0;  // the most coefficients (or forcing terms) summed into one row's entry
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
    // The most coefficients or forcing terms of one element each summed into an entry of one
    // row: how many roundings its sum adds to those of the values (0 for a matrix as given).
    std::uint32_t most_terms = 0;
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

// An admittance between two unknowns (-1 for ground) that is no element of the network: a
// study's load.
struct Admittance {
    int a = -1;
    int b = -1;
    std::complex<double> value;
};

// stamp() with the matrix by its nonzero entries, each the same sum, in the same order, that
// the dense matrix holds, and the same refusals, the `extra` admittances stamped after the
// parts: for an analysis that solves the network once, without a dense matrix to fill, scan
// and free.
SparseSystem stamp_sparse(const Network& network, const std::vector<Terminals>& ends, const Memory& memory,
                          const std::vector<Admittance>& extra = {});

// stamp_sparse's matrix of a DC or AC network without extra admittances, for a run of solves
// that change nothing but its frequency (a sweep): its coefficients stamped, ordered and summed
// once, the entries of the frequency (the capacitors' and inductors') summed again for each
// matrix, in the same order and with the same refusals. Keeps the network by reference and reads
// its frequency when a matrix is formed; for one thread.
class SparseStamps {
public:
    SparseStamps(const Network& network, const std::vector<Terminals>& ends);
    ~SparseStamps();
    SparseStamps(const SparseStamps&) = delete;
    SparseStamps& operator=(const SparseStamps&) = delete;

    // stamp_sparse(network, ends, Memory{}).matrix at the network's frequency now.
    SparseMatrix matrix() const;

    struct Stamped;

private:
    // An entry of the matrix: the coefficients `first` up to `last` of the entry's list, summed
    // from zero in the order they were stamped; `varies` where one of them is of the frequency.
    // One that does not keeps its sum, and the modulus of its coefficients' sizes where it
    // exceeds the sum's (a cancellation), else 0.
    struct Entry {
        std::uint32_t row;
        std::uint32_t column;
        std::uint32_t first;
        std::uint32_t last;
        bool varies;
        std::complex<double> sum;
        std::complex<double> size;
        double cancelled = 0.0;
    };

    const Network* network_;
    std::vector<Stamped> stamped_;  // by entry, each entry's in the order they were stamped
    std::vector<Entry> entries_;    // by row, then column
    std::uint32_t most_terms_ = 0;
    bool grounded_ = true;
};

// The most terms stamp_rhs sums into one row.
std::uint32_t forcing_terms(const Network& network, const std::vector<Terminals>& ends);

// The right-hand side alone, from the parts' resolved terminals and their transient state
// (part_state): what a fixed-step run restamps at every step.
ComplexVector stamp_rhs(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& state);

// The same into `rhs`, which keeps its storage: complex, or real for a DC or transient network
// (the complex form's real parts).
template <class Number>
void stamp_rhs(const Network& network, const LawContext& context, const std::vector<Terminals>& ends,
               const std::vector<double>& state, std::vector<Number>& rhs);

// stamp_rhs of a DC or transient network for state after state: its terms read from the parts
// once, in the order stamp_rhs sums them, so that each right-hand side is the same doubles.
// Keeps nothing of the network.
class RealForcing {
public:
    RealForcing(const Network& network, const LawContext& context, const std::vector<Terminals>& ends);
    void operator()(const std::vector<double>& state, std::vector<double>& rhs) const;

private:
    // A constant (`value`), or a companion's rate (`value`) times the part's state.
    struct Term {
        std::size_t row;
        bool assign;
        bool companion;
        bool negated;
        std::size_t part;
        double value;
    };
    std::size_t size_;
    std::vector<Term> terms_;
};

// Per row, the sum of the moduli of the terms stamp_rhs sums into it: the size its rounding and
// the rounding of the typed values reach.
std::vector<double> forcing_sizes(const Network& network, const std::vector<Terminals>& ends,
                                  const std::vector<double>& state);

// Adds admittance y between unknowns a and b (-1 is ground).
void admittance(ComplexMatrix& y, int a, int b, std::complex<double> value);
// The same into the system's matrix and the sizes of its coefficients.
void admittance(StampedSystem& system, int a, int b, std::complex<double> value);

// A factorised square system; solve can be called for any number of right-hand sides. Its
// bounds of the inverse build a dense inverse the first time the comparison matrices cannot give
// them, and keep it: not for concurrent use.
class FactorizedSystem {
public:
    // Throws "Linear network requires 1–96 unknowns", "Invalid network matrix shape",
    // "Non-finite network coefficient", "Disconnected or underdetermined network; check ground and
    // connections" (a zero row) or "Singular or numerically ill-conditioned network; ..." (best
    // scaled pivot below 1e-13).
    explicit FactorizedSystem(ComplexMatrix a);
    // The same with the sizes of the coefficients summed into each entry (StampedSystem::
    // stamped, of the same shape), against which the condition estimate measures rounding.
    // `most_terms` as StampedSystem counts them (0 where unknown).
    FactorizedSystem(ComplexMatrix a, const ComplexMatrix& stamped, std::uint32_t most_terms = 0);
    // The same from the nonzero entries and their cancellations (no "Invalid network matrix
    // shape").
    explicit FactorizedSystem(const SparseMatrix& a);

    // Working storage of an elimination, kept by a caller that factorises matrix after matrix (a
    // sweep) so that each elimination reuses it instead of allocating its own: the factors are
    // the same doubles with it or without. For one factorisation at a time.
    class Workspace {
    public:
        Workspace();
        ~Workspace();
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;

        struct Storage;

    private:
        friend class FactorizedSystem;
        std::unique_ptr<Storage> storage_;
    };
    // The same, eliminating in `workspace`.
    FactorizedSystem(const SparseMatrix& a, Workspace& workspace);
    // Becomes FactorizedSystem(a, workspace), the same doubles, its lists filling the storage
    // these factors held instead of allocating their own: for a run of factorisations of which
    // each is done with before the next (a sweep). Where it throws, these factors are left empty,
    // fit only to be renewed again or destroyed.
    void renew(const SparseMatrix& a, Workspace& workspace);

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
        // Per row of a measured residual: |b − A·x|, max(1e-30, |b| + |A|·|x|) and their ratio.
        struct Row {
            double mismatch, least, bound;
        };
        std::vector<Row> rows;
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

    // The checks and the residual of solve() for an x substituted from b without checks (by
    // substitute_pair): the same figure and the same refusals.
    double accept(const std::vector<double>& b, const std::vector<double>& x, RealScratch& scratch,
                  double floor = 0.0) const;

    // accept() for a caller that keeps no figure of the residual, only its refusals (a run whose
    // residuals are not shown), of an x substituted from b with these factors (substitute_pair):
    // the same refusals in the same order, the residual measured only where the rounding of the
    // factors and of the substitution cannot already keep it below the tolerance.
    void admit(const std::vector<double>& b, const std::vector<double>& x, RealScratch& scratch) const;

    // substitute() without checks of two real right-hand sides b/scale and c in one pass over
    // the factors, into x and z (y and w for the intermediate vectors): each the same doubles as
    // its own substitution, at less than the cost of two (a run's correction of one step, its
    // residual b taken at unit size, and the double solve of the next). Each b_i/scale is formed
    // where the pass reads it: the quotient a caller would pass.
    void substitute_pair(const std::vector<double>& b, double scale, const std::vector<double>& c,
                         std::vector<double>& y, std::vector<double>& w, std::vector<double>& x,
                         std::vector<double>& z) const;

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

    // An upper bound, per unknown, of |(L·U)⁻¹|·w for w ≥ 0 given per row: the inverses of the
    // two triangles are bounded by those of their comparison matrices (the diagonal less the
    // magnitudes off it), so one pair of substitutions in magnitudes suffices. NaN or an infinity
    // where a sum overflows. Requires w of n entries.
    std::vector<double> magnitude_bound(const std::vector<double>& w) const;

    // An upper bound, per unknown, of |A⁻¹|·w for w ≥ 0 given per row, A the equations as
    // stamped from the values as typed, of which the factors' product differs by the rounding of
    // the elimination and of the stamps. With f = magnitude_bound(w) and G a bound on
    // |I − (L·U)⁻¹·A| (the comparison inverses of the triangles times that rounding), any z ≥ 0
    // with f + G·z ≤ z bounds it; such a z is sought from f up, a few steps of z ← f + G·z with
    // a margin, and certified by that inequality. Infinite in every entry where none is found:
    // the factors are then too far from the equations for their inverse to bound it.
    // With `distance`, G is formed from it (per entry, a bound on how far the entry of A is from
    // the one factorised) instead of from the rounding of the stamps. Where the comparison
    // matrices overstate the inverse too far for any such z (a loop of gains can make them
    // exceed it by twenty decades, or conductances far apart their pivots' rounding), it is
    // bounded by the comparison matrix of A itself where that is dominant (an M-matrix: the
    // inverse of a network of resistors), else the same certificate is formed from a computed
    // inverse R: f = |R|·w and G = |I − R·A| with the rounding of that product and of the
    // distance.
    // Where the comparison matrices certify it, it is kept at no less than twice `estimate` (per
    // unknown): the margin a bound has always had over the estimate it refines.
    std::vector<double> inverse_bound(const std::vector<double>& w, const std::vector<Cancellation>* distance = nullptr,
                                      const std::vector<double>* estimate = nullptr) const;
    // inverse_bound(w, distance) of each w of `ws`, the same doubles, its certificates carried for
    // all of them at once: each pass over the factors or the computed inverse serves every w
    // still uncertified, at much less than a pass per w. Requires every w of n entries.
    std::vector<std::vector<double>> inverse_bounds(const std::vector<std::vector<double>>& ws,
                                                    const std::vector<Cancellation>* distance) const;

    // A computed inverse's magnitudes and how far its product with A is from the identity.
    struct DenseInverse {
        std::vector<double> magnitude;  // |R|, row-major
        std::vector<double> residual;   // |I − R·A| and the rounding of that product, row-major
    };
    // R by columns, each the solve of its unit vector with the factors, formed on first use and
    // kept: the computed inverse that inverse_bound falls back on.
    const DenseInverse& dense_inverse() const;

    // k vectors of n entries side by side, entry i of vector c at i·k + c: the layout in which one
    // pass over the factors carries all of them, each its own operations in the order the pass
    // over one vector takes them, so each comes out as the same doubles.
    struct Columns {
        std::size_t width = 0;
        std::vector<double> value;
        void resize(std::size_t n, std::size_t k) {
            width = k;
            value.resize(n * k);
        }
        double* row(std::size_t i) { return value.data() + i * width; }
        const double* row(std::size_t i) const { return value.data() + i * width; }
    };
    // substitute() of each column of b, unchecked, into x: the same doubles, every column in one
    // pass over the factors. A real system's alone; requires b of n rows.
    void substitute_columns(const Columns& b, Columns& x) const;
    // Columns first to first + count − 1 of the inverse of a real system's A, computed with the
    // factors into r (count wide): each the same doubles as substitute() of its unit vector, the
    // block in one pass over the factors.
    void inverse_columns(std::size_t first, std::size_t count, Columns& r) const;

    // The nonzero entries of row i of A as given: `count` of them, columns ascending.
    struct GivenRow {
        const std::uint32_t* column;
        const std::complex<double>* value;
        std::uint32_t count;
    };
    GivenRow given_row(std::size_t i) const {
        const std::uint32_t first = given_.start[i];
        return {given_.column.data() + first, given_.value.data() + first, given_.start[i + 1] - first};
    }

    // Calls visit(row, column, value) for every nonzero entry of A as given, row by row, columns
    // ascending.
    template <class Visit>
    void visit_entries(Visit&& visit) const {
        for (std::size_t i = 0; i < n_; ++i) {
            for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) visit(i, given_.column[e], given_.value[e]);
        }
    }

    // A bound, per unknown, on how far a solution x computed with these factors may lie from the
    // exact solution of the equations as stamped from the values as typed, from the rounding
    // alone and never from x's own residual, so that a wrong x is not excused: inverse_bound of
    // the rounding of the elimination and substitutions (|L|·|U|·|x| a few units per operation
    // of its row), of the stamps (units of the sizes of the coefficients, an entry whose
    // coefficients cancel by their size, and of `forcing`, per row the sizes of the terms summed
    // into b), plus `uncertainty` (per row, or empty): how far b may be off beyond that. Number
    // is std::complex<double>, or double for a real system. Requires x and forcing of n entries.
    template <class Number>
    std::vector<double> rounding_bounds(const std::vector<Number>& x, const std::vector<double>& forcing,
                                        const std::vector<double>& uncertainty = {}) const;

    // Per row, how far from the equations the rounding of a solve with these factors may leave a
    // solution of magnitudes z: its few units per operation of |L|·|U|·z.
    std::vector<double> solve_rounding(const std::vector<double>& z) const;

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
    // conditioning() without the estimate's solves where they cannot make it ill: where the pivots
    // are not spread and an upper bound of the estimate (from the comparison matrices of the
    // factors, one pass in magnitudes) stays below its threshold, {false, that bound}. The
    // estimate of an answer that is not ill is never shown; where it is, the bound of a system
    // screened so stands above that system's estimate.
    Conditioning screened_conditioning() const;

    // A as given, its zeros made +0 (built on each call).
    ComplexMatrix matrix() const;
    // Multipliers of the unit lower triangle below the diagonal, the upper triangle on and above
    // (built on each call).
    ComplexMatrix lu() const;
    // Entry i: the row of the given matrix now at position i.
    const std::vector<std::uint64_t>& permutation() const { return permutation_; }
    double pivot_ratio() const { return pivot_ratio_; }

private:
    // Empty, for renew() to fill.
    FactorizedSystem() = default;

    // Nonzero entries by row, for substitutions and residuals that skip the zeros of a
    // network's sparse matrix.
    struct Rows {
        std::vector<std::uint32_t> start;
        std::vector<std::uint32_t> column;
        ComplexVector value;
        std::vector<double> real;  // the real parts, for the real solve: of a real system alone
        std::vector<double> magnitude;
        // Appends entry z at column j, of modulus `size`: defined here so that the loops filling
        // the rows inline it.
        void add(std::uint32_t j, std::complex<double> z, double size) {
            column.push_back(j);
            value.push_back(z);
            magnitude.push_back(size);
        }
        void add(std::uint32_t j, std::complex<double> z) { add(j, z, modulus(z)); }
        template <class Number>
        Number at(std::uint32_t e) const;
        void close_row() { start.push_back(static_cast<std::uint32_t>(column.size())); }
        void reserve(std::size_t rows, std::size_t entries);
        // Empties `other` into these rows, which keep its storage and none of its entries.
        void take_storage(Rows& other);
    };

    // sum − Σ a·v[j] over the entries a at (i, j) of row i of `rows`, in the order they are held.
    template <class Number>
    static Number less_products(Number sum, const Rows& rows, std::size_t i, const std::vector<Number>& v);
    // Adds the nonzero entry z of the given matrix at (i, j), checked, to the rows and the scale.
    void take(std::size_t i, std::uint32_t j, std::complex<double> z, std::vector<double>& scale);
    // Keeps, per cancelling entry, how much its coefficients' size exceeds its own.
    void keep_cancellations(const std::vector<Cancellation>& cancellations);
    // The elimination of the given rows and the triangles it leaves.
    void factorise(Workspace::Storage& storage);
    // The checked nonzero entries of `a`, their cancellations, and the factorisation.
    void take_all(const SparseMatrix& a, Workspace::Storage& storage);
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
    // The rounding, in units of 2^-53, that the elimination and both substitutions may leave in
    // the row at position k, per unit of |L|·|U|·|x| there.
    double elimination_units(std::size_t k) const;
    // Whether every substitution with these factors whose forcing and solution are finite and
    // within kUnmeasuredExtent passes the residual's tolerance unmeasured (admit), formed on
    // first use.
    bool admits_unmeasured() const;
    // solve_gain_ and largest_row_, formed where they are not yet.
    double solve_gain() const;
    double largest_row() const;
    // ‖B‖₁ of the rows scaled to a largest entry of 1, B = S⁻¹·A, an entry whose coefficients
    // cancel counted at their size; the scales S into `row_scale`.
    double scaled_norm(std::vector<double>& row_scale) const;
    // An upper bound of condition_estimate(), many roundings included.
    double condition_bound() const;
    // G·z, G ≥ |I − (L·U)⁻¹·A| (inverse_bound).
    std::vector<double> contraction(const std::vector<double>& z, const std::vector<Cancellation>* distance) const;
    // The distance of the equations from the factorised ones times z, per row: `distance`, or the
    // rounding of the stamps.
    std::vector<double> distance_times(const std::vector<double>& z, const std::vector<Cancellation>* distance) const;
    // A real system's |I − R·A| and the rounding of that product (gamma per unit of |R|·|A|) into
    // `dense`, whose magnitudes hold R until then and |R| after.
    void real_residual(DenseInverse& dense, double gamma) const;
    // A z > 0 with ⟨G⟩·z − D·z ≥ w, G the matrix as given and D from `distance` as in
    // distance_times: the comparison matrix of any A within D of G is then a nonsingular
    // M-matrix, and |A⁻¹|·w ≤ ⟨A⟩⁻¹·w ≤ z. z is the solve of w with the factors, raised by the
    // solve of its shortfall once; an empty vector where it does not hold.
    std::vector<double> dominance_bound(const std::vector<double>& w, const std::vector<Cancellation>* distance) const;
    // Whether a bound z of |A⁻¹|·w lies more than four decades above the solve of w.
    bool overstated(const std::vector<double>& w, const std::vector<double>& z) const;
    std::vector<double> dense_bound(const std::vector<double>& w, const std::vector<Cancellation>* distance) const;
    // What inverse_bound makes of the certificate z of w: kept (certified); where there is none,
    // the dominance bound put in z (dominated), or else the computed inverse's bound in its place
    // (replace); where it overstates the inverse, closed by the computed inverse's (close).
    enum class AfterCertificate { certified, dominated, replace, close };
    AfterCertificate after_certificate(const std::vector<double>& w, std::vector<double>& z,
                                       const std::vector<Cancellation>* distance) const;
    // z ≥ f + G·z certified from f up, or infinities.
    template <class Contraction>
    std::vector<double> certified(const std::vector<double>& f, Contraction&& g) const;
    // The certificate's start (z from f times it) and the margin by which f + G·z must stay below
    // z: the magnitudes are summed in doubles, and many of their roundings fit in the margin.
    static constexpr double kCertificateStart = 1.125;
    static constexpr double kCertificateMargin = 1.0 + 0x1p-40;

    // magnitude_bound of each column of w into z.
    void magnitude_bounds(const Columns& w, Columns& z) const;
    // distance_times of each column of z into t.
    void distance_columns(const Columns& z, const std::vector<Cancellation>* distance, Columns& t) const;
    // contraction of each column of z into out.
    void contractions(const Columns& z, const std::vector<Cancellation>* distance, Columns& out) const;
    // dense_bound of each column of w.
    Columns dense_bounds(const Columns& w, const std::vector<Cancellation>* distance) const;
    // Both substitutions of k columns into x, row i of the right-hand sides (at its position)
    // set by first(i, row of x).
    template <class First>
    void substitute_block(std::size_t k, Columns& x, First&& first) const;
    // certified of each column of f: g(z, out) forms G·z of every column of z into out.
    template <class Contraction>
    Columns certified_columns(const Columns& f, Contraction&& g) const;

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
    // The roundings, in units of 2^-53 of the sizes summed, of a stamped entry or forcing: those
    // of its values and of the sums of its terms.
    double stamp_units_ = 16.0;
    std::uint32_t most_upper_ = 0;  // the most entries of a row of the upper triangle
    // The largest over the rows of |A|·1 and the rounding a solve may leave there per unit of
    // the solution: max |b| over it is at most the largest |x| of a solve x of b. Formed on first
    // use.
    mutable double solve_gain_ = 0.0;
    mutable double largest_row_ = 0.0;  // of |A|·1, formed on first use
    mutable int admits_unmeasured_ = -1;  // admits_unmeasured(), -1 until formed
    mutable std::shared_ptr<const DenseInverse> dense_;
    // The working storage of residual(), rounding_bounds(), solve_rounding() and contraction(),
    // each of which sets every entry it reads before reading it and is done with it before any
    // other of them runs: kept, so that a run of them allocates it once.
    mutable RealScratch scratch_;
};

// The worse of two: ill if either is, the larger estimate.
FactorizedSystem::Conditioning combined(FactorizedSystem::Conditioning a, FactorizedSystem::Conditioning b);
// The conditioning() of every system combined, each estimate formed only where the result can
// show it: where a system is ill, or where another is and a bound of its estimate
// (screened_conditioning) stands above theirs. Where none is ill, the estimate may be such a
// bound: for an answer's whole conditioning, not to be combined further.
FactorizedSystem::Conditioning combined_conditioning(const std::vector<const FactorizedSystem*>& systems);

// M·v for a row-major n×n M (n = v.size()) into `out`: each row's sum from 0, its products added
// in column order, as a plain loop over the row forms it. Rows are formed four at a time, each
// column's entry of v read once for them.
void dense_product(const std::vector<double>& matrix, const std::vector<double>& v, std::vector<double>& out);

// FactorizedSystem(a).solve(b).
LinearSolution solve_linear(ComplexMatrix a, const ComplexVector& b);

}  // namespace vantrel::workbench
