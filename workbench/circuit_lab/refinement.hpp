// The one mechanism behind every number the laboratory prints: a double solution refined
// against the network's equations as typed, with each residual computed in about 106 bits and
// each correction solved with the double factorisation, as extra-precise iterative refinement
// does, and a bound on each unknown's distance from the exact solution for the values as typed.
// The bound is on the network's scale: it comes from the residual and from the magnitudes of the
// terms every equation sums, so an unknown that is exactly zero is found below its bound.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "workbench/circuit_lab/showing.hpp"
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

    // refine() without a bound for real equations, forcing and x, in real arithmetic, with the
    // given factors. Returns the largest entry of the last correction it applied, 0 where the
    // residual it last formed was exactly zero: the residual it leaves is what the rounding of
    // that correction's solve leaves (FactorizedSystem::solve_rounding, and how far the
    // equations lie from the factors' times it) and what the pairs leave.
    double correct_real(const TypedVector& b, std::vector<ExtendedComplex>& x);

    // The same, solving `beside` with the factors into `solution` unchecked on the way, in one
    // pass with the first correction (FactorizedSystem::substitute_pair): a run's next double
    // step beside this step's correction. `largest` is set to the largest |x| it leaves (of the
    // high parts, as std::max finds it from 0 up).
    double correct_real(const TypedVector& b, std::vector<ExtendedComplex>& x, const std::vector<double>& beside,
                        std::vector<double>& solution, double& largest);

    // Forgets all it found of the factors and the typed equations it keeps, which were renewed
    // in place (Equations::renew), as a new refiner of them knows nothing; its working vectors
    // keep their storage. Where `changed` is given (kept by the caller), the typed entries the
    // renewal may have changed, ascending: every other typed entry, and the factors' entry at it,
    // is as it was, and so is how far the one lies from the other, which is kept.
    void forget(const std::vector<std::uint32_t>* changed = nullptr);

private:
    double corrected_real(const TypedVector& b, std::vector<ExtendedComplex>& x, const std::vector<double>* beside,
                          std::vector<double>* solution, double* largest_x);

    const FactorizedSystem* factors_;
    const TypedMatrix* typed_;
    // The equations as typed, factorised, where the rounding of the stamps left the double
    // factors too far from them for the corrections to converge (terms that cancel in an entry).
    std::optional<FactorizedSystem> nearest_;
    bool nearest_tried_ = false;
    ComplexVector r_, y_, e_;
    std::vector<double> real_r_, real_y_, real_e_, beside_y_;
    std::vector<double> size_, w_;
    // How far the equations as typed lie from those of the factors last used for a bound.
    std::vector<Cancellation> distance_;
    const FactorizedSystem* distance_for_ = nullptr;
    // Per typed entry, how far it lies from the entry of the given factors (not the nearest),
    // where `entry_distance_kept_`: right at every entry but the `changed_` ones.
    std::vector<double> entry_distance_;
    bool entry_distance_kept_ = false;
    const std::vector<std::uint32_t>* changed_ = nullptr;
};

// Per entry, a bound on how far the equations as typed lie from those the factors hold.
std::vector<Cancellation> distance_between(const FactorizedSystem& factors, const TypedMatrix& typed);

// The same per typed entry (0 where it is none), into `distances`: at every entry, or at the
// entries `only` lists, ascending, where `distances` holds the others. Every entry of the
// factors' lies among the typed ones; a typed entry they lack is measured against zero.
void entry_distances(const FactorizedSystem& factors, const TypedMatrix& typed, std::vector<double>& distances,
                     const std::vector<std::uint32_t>* only = nullptr);
// The nonzero entries of `distances` (entry_distances) as distance_between lists them.
void list_distances(const TypedMatrix& typed, const std::vector<double>& distances, std::vector<Cancellation>& list);

// The DC or AC solution of the network refined from the double solution x of its factorised
// equations.
BoundedSolution refine_steady(const Network& network, const std::vector<Terminals>& ends,
                              const FactorizedSystem& factors, const ComplexVector& x);

// The double solution x as a bounded one, each unknown within its `rounding` bound: what a
// value computed from it shows where its bound already leaves it 12 digits.
BoundedSolution as_computed(const ComplexVector& x, const std::vector<double>& rounding);

// A forcing as typed, with how far each row may be off beyond its own rounding (or empty).
struct TypedRhs {
    TypedVector b;
    std::vector<double> uncertainty;
};

// A DC or AC network's equations, with any `extra` admittances (a study's load), factorised in
// doubles, and their form as typed with a refiner, built when a solution is first refined.
// Shared by the solutions of one matrix; keeps the network by reference; not for concurrent use.
class Equations {
public:
    // With `stamps` (of the network, without extra admittances), its typed matrix is formed from
    // them; they must outlive it.
    Equations(const Network& network, std::vector<Terminals> ends, FactorizedSystem factors,
              std::vector<TypedAdmittance> extra = {}, const TypedStamps* stamps = nullptr);
    // Its refiner keeps references into it.
    Equations(const Equations&) = delete;
    Equations& operator=(const Equations&) = delete;

    // Becomes the equations of `matrix`, the double matrix of these equations' stamps at the
    // network's frequency now, eliminated in `workspace`, as steady_equations forms them from
    // stamps: the same doubles, in the storage of these (their factors, typed matrix and
    // refiner). For equations formed from stamps that no solution refers to any more: each
    // solution of them would read the renewed ones.
    void renew(const SparseMatrix& matrix, FactorizedSystem::Workspace& workspace);
    // The stamps its typed matrix is formed from, or null.
    const TypedStamps* stamps() const { return stamps_; }

    const Network& network() const { return *network_; }
    const std::vector<Terminals>& ends() const { return ends_; }
    const FactorizedSystem& factors() const { return factors_; }
    // The equations as typed, formed on the first call.
    const TypedMatrix& typed();

    // The solution of the equations as typed with forcing `rhs`, refined from the double one.
    BoundedSolution refined(const TypedRhs& rhs, const ComplexVector& start);
    // The same with a refiner of its own: for a solution that shares the factors but not the
    // state the shared refiner carries from one solution to the next (the typed equations' own
    // factors, once it has turned to them).
    BoundedSolution refined_apart(const TypedRhs& rhs, const ComplexVector& start);

private:
    const Network* network_;
    std::vector<Terminals> ends_;
    FactorizedSystem factors_;
    std::vector<TypedAdmittance> extra_;
    const TypedStamps* stamps_;
    std::optional<TypedMatrix> typed_;
    bool typed_current_ = false;  // whether typed_ is of the factors now, not of those before a renewal
    std::optional<Refiner> refiner_;
};

// One solution of shared Equations: the double solution x within the bound of its rounding
// (FactorizedSystem::rounding_bounds), and the solution refined from the values as typed, formed
// the first time a value shown from it asks for the refined level. Not for concurrent use.
class Solution {
public:
    // The forcing as typed, formed only for a refinement.
    using Forcing = std::function<TypedRhs()>;

    // `apart`: refined with a refiner of its own (Equations::refined_apart).
    Solution(std::shared_ptr<Equations> equations, ComplexVector x, std::vector<double> rounding, Forcing forcing,
             bool apart = false);

    const ComplexVector& x() const { return x_; }
    const std::vector<double>& rounding() const { return rounding_; }
    const Network& network() const { return equations_->network(); }
    const std::vector<Terminals>& ends() const { return equations_->ends(); }
    const Equations& equations() const { return *equations_; }
    // The equations, for a further solve with them (solve_apart).
    const std::shared_ptr<Equations>& shared_equations() const { return equations_; }

    // The solution bounded at `level`: x within its rounding, or refined.
    const BoundedSolution& at(Level level);

private:
    std::shared_ptr<Equations> equations_;
    ComplexVector x_;
    std::vector<double> rounding_;
    Forcing forcing_;
    bool apart_ = false;
    std::optional<BoundedSolution> computed_;
    std::optional<BoundedSolution> refined_;
};

// The network's DC or AC equations, with `extra` admittances (each as solved and as typed),
// stamped, factorised and solved with their own forcing: a solution bounded by its rounding,
// refined from the network's sources as typed. Throws the solver's messages.
struct Load {
    Admittance solved;
    TypedAdmittance typed;
};
struct SteadySolve {
    Solution solution;
    double residual = 0.0;  // the normalised residual of the double solve
};
SteadySolve solve_steady(const Network& network, std::vector<Terminals> ends, const std::vector<Load>& loads = {});

// A network's double and typed coefficients for solves that change nothing but its frequency,
// each stamped once (SparseStamps, TypedStamps), and its forcing in doubles, with the sizes of
// its terms, and as typed, which no frequency changes; keeps the network by reference.
struct FrequencyStamps {
    FrequencyStamps(const Network& network, const std::vector<Terminals>& ends);
    SparseStamps sparse;
    TypedStamps typed;
    ComplexVector rhs;
    std::vector<double> rhs_sizes;
    TypedVector forcing;
};

// The equations of solve_steady, factorised, with no solve; their matrices from `stamps` where
// given (a network without loads), eliminated in `workspace` where given.
std::shared_ptr<Equations> steady_equations(const Network& network, std::vector<Terminals> ends,
                                            const std::vector<Load>& loads = {},
                                            const FrequencyStamps* stamps = nullptr,
                                            FactorizedSystem::Workspace* workspace = nullptr);

// steady_equations(network, ends, {}, &stamps, &workspace) into `equations`: those it holds
// renewed in place (Equations::renew) where they were formed so from the same stamps and no one
// else holds them (their solutions of the frequency before are gone), new ones otherwise.
void renew_steady_equations(std::shared_ptr<Equations>& equations, const Network& network,
                            const std::vector<Terminals>& ends, const FrequencyStamps& stamps,
                            FactorizedSystem::Workspace& workspace);

// A solve of shared equations with the sources of `sources`, a network of the same matrix (the
// network itself, or one whose sources alone differ), which must outlive the solution; with
// `stamps`, its forcing as typed is theirs (they must outlive the solution too).
SteadySolve solve_with(const std::shared_ptr<Equations>& equations, const Network& sources,
                       const FrequencyStamps* stamps = nullptr);

// The same for sources whose parts' terminals are `ends`: the equations' parts, and any further
// parts that enter the forcing alone (a current source across two nodes). Refined apart from the
// equations' other solutions, as a solve of equations of its own is.
SteadySolve solve_apart(const std::shared_ptr<Equations>& equations, const Network& sources,
                        std::vector<Terminals> ends);

}  // namespace vantrel::workbench
