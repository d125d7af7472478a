#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

void append_equations(SolutionBundle& bundle, const Network& network) {
    const StampedSystem system = stamp(network, Memory{});
    const std::size_t n = network.nodes.size();
    for (std::size_t r = 0; r < network.unknowns; ++r) {
        std::string equation;
        for (std::size_t c = 0; c < network.unknowns; ++c) {
            const std::complex<double> coefficient = system.matrix[r][c];
            if (coefficient == 0.0) continue;
            if (!equation.empty()) equation += " + ";
            // Appended piecewise: a literal + string temporary trips a false -Wrestrict in some compilers.
            equation += '(';
            equation += complex_text(coefficient);
            equation += ")*";
            equation += unknown_name(network, c);
        }
        equation += " = " + complex_text(system.rhs[r]);
        std::string explanation = r < n ? "Apply KCL at node " + network.nodes[r] + "; currents leaving the node are positive."
                                        : "Apply the voltage constraint for " + unknown_name(network, r) + ".";
        bundle.steps.push_back({"MNA_EQUATION", std::move(explanation), std::move(equation)});
    }
}

}  // namespace vantrel::workbench
