#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/showing.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/typed_system.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// A sum of pairs as a bounded number: each pair within a few units of 2^-106 of the terms it
// was summed from.
BoundedComplex summed(const ExtendedComplex& z, double magnitude) {
    const auto error = static_cast<Wide>(16.0 * 0x1p-106 * magnitude);
    return {{wide(z.re), error}, {wide(z.im), error}};
}

// Each coefficient and forcing as the values typed make it, shown with the digits that leaves:
// a coefficient whose terms cancel exactly is left out, and a source at a right angle has no
// real part. `matrix` holds the double coefficients by nonzero entry (its values alone are
// read): an entry summed to zero in doubles is left out of the listing either way, shown as
// zero or with the typed value's own digits.
void list_equations(SolutionBundle& bundle, const Network& network, const std::vector<Terminals>& ends,
                    const SparseMatrix& matrix, const ComplexVector& rhs, const TypedMatrix& typed) {
    const TypedVector forcing = TypedForcing(network, ends).steady();
    // Each value on the scale of the terms it was summed from: a coefficient whose terms cancel
    // exactly is zero on it.
    Showing show(Level::refined);
    const std::size_t n = network.nodes.size();
    for (std::size_t r = 0; r < network.unknowns; ++r) {
        std::string equation;
        std::uint32_t d = matrix.start[r];
        for (std::uint32_t e = typed.start[r]; e < typed.start[r + 1]; ++e) {
            const std::uint32_t c = typed.column[e];
            while (d < matrix.start[r + 1] && matrix.column[d] < c) ++d;
            const std::complex<double> computed =
                d < matrix.start[r + 1] && matrix.column[d] == c ? matrix.value[d] : std::complex<double>();
            const std::complex<double> coefficient =
                show(summed(typed.value[e], typed.magnitude[e]), computed, typed.magnitude[e]);
            if (coefficient == 0.0) continue;
            if (!equation.empty()) equation += " + ";
            // Appended piecewise: a literal + string temporary trips a false -Wrestrict in some compilers.
            equation += '(';
            equation += complex_text(coefficient);
            equation += ")*";
            equation += unknown_name(network, c);
        }
        equation += " = " + complex_text(show(summed(forcing.value[r], forcing.magnitude[r]), rhs[r],
                                              forcing.magnitude[r]));
        std::string explanation = r < n ? "Apply KCL at node " + network.nodes[r] + "; currents leaving the node are positive."
                                        : "Apply the voltage constraint for " + unknown_name(network, r) + ".";
        bundle.steps.push_back({"MNA_EQUATION", std::move(explanation), std::move(equation)});
    }
    // The terms of a coefficient can cancel beyond even the pairs they are summed in.
    if (show.digits().fewest() < shown_digits) warn_fewer_digits(bundle, show.digits(), FactorizedSystem::Conditioning{});
}

}  // namespace

void append_equations(SolutionBundle& bundle, const Network& network) {
    const std::vector<Terminals> ends = terminals(network);
    const SparseSystem system = stamp_sparse(network, ends, Memory{});
    list_equations(bundle, network, ends, system.matrix, system.rhs, typed_matrix(network, ends));
}

void append_equations(SolutionBundle& bundle, Equations& equations) {
    const Network& network = equations.network();
    // The factors keep the nonzero coefficients as stamped, which is all the listing reads.
    SparseMatrix matrix;
    matrix.size = network.unknowns;
    matrix.start.push_back(0);
    equations.factors().visit_entries([&matrix](std::size_t i, std::uint32_t j, std::complex<double> z) {
        while (matrix.start.size() <= i) matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
        matrix.column.push_back(j);
        matrix.value.push_back(z);
    });
    while (matrix.start.size() <= matrix.size) matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
    list_equations(bundle, network, equations.ends(), matrix,
                   stamp_rhs(network, equations.ends(), part_state(network, Memory{})), equations.typed());
}

}  // namespace vantrel::workbench
