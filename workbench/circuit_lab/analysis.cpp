#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/transient.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;
constexpr double kTransientWork = 3e6;

// The solution of the chosen analysis before it is replayed.
struct Solved {
    ComplexVector x;
    Memory memory;
    double matrix_residual = 0.0;
    std::vector<Json> points;
    double refinement = 0.0;
};

std::string branch_law_text(const Network& network, const Part& part) {
    const std::string g = format(part.value, 12);
    const std::string& analysis = network.analysis;
    switch (part.type) {
    case 'R':
        return "I = (V(" + part.a + ") - V(" + part.b + ")) / " + g;
    case 'C':
        if (analysis == "ac") return "I = j*2*pi*f*C*(Va-Vb)";
        if (analysis == "transient") return "I[k] = (C/h)*(v[k]-v[k-1])";
        return "I = 0 (DC open circuit)";
    case 'L':
        if (analysis == "ac") return "Va - Vb = j*2*pi*f*L*I";
        if (analysis == "transient") return "Va[k]-Vb[k] = (L/h)*(I[k]-I[k-1])";
        return "Va - Vb = 0 (DC short circuit)";
    case 'V':
        return "Va - Vb = " + complex_text(excitation(network, part));
    case 'I':
        return "I(a to b) = " + complex_text(excitation(network, part));
    case 'E':
        return "Va - Vb = " + g + " * (V(" + part.control_positive + ") - V(" + part.control_negative + "))";
    case 'G':
        return "I(a to b) = " + g + " * (V(" + part.control_positive + ") - V(" + part.control_negative + "))";
    case 'F':
        return "I(a to b) = " + g + " * I(" + part.control_source + ")";
    default:
        return "Va - Vb = " + g + " * I(" + part.control_source + ")";
    }
}

Solved run_transient(const Network& network, const Json& options, SolutionBundle& bundle) {
    const Json* count = options.find("steps");
    const int steps = count == nullptr ? 100 : count->integer(1, 2000);
    const std::string observe = options.text("observe", network.nodes.back());
    if (observe != "0" && !network.node_index.contains(observe)) fail("Unknown observation node: " + observe);
    const double unknowns = static_cast<double>(network.unknowns);
    if (unknowns * unknowns * steps > kTransientWork) {
        fail("Transient work budget exceeded. Reduce steps or circuit size.");
    }
    Transient run = integrate(network, options, steps, observe, true);
    // The same span in twice as many half steps.
    Network refined = network;
    refined.step /= 2;
    const Transient half = integrate(refined, options, 2 * steps, observe, false);
    Solved solved;
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        solved.refinement = std::max(solved.refinement, std::abs(run.x[i] - half.x[i]));
    }
    solved.x = std::move(run.x);
    solved.memory = std::move(run.memory);
    solved.points = std::move(run.points);
    solved.matrix_residual = run.max_residual;

    const double h = network.step;
    bundle.steps.push_back({"BACKWARD_EULER",
                            "Reuse a scaled-pivot LU factorization for fixed-step backward Euler; update "
                            "capacitor-voltage and inductor-current history at each step.",
                            "h=" + format(h, 12) + " s, steps=" + std::to_string(steps) +
                                ", endpoint=" + format(steps * h, 12) + " s"});
    bundle.steps.push_back({"STEP_REFINEMENT",
                            "Repeat with half the timestep. The largest endpoint node-voltage difference estimates "
                            "discretization sensitivity; KCL verification alone does not prove time-domain accuracy.",
                            "max |V_h - V_h/2| = " + format(solved.refinement, 12) + " V"});
    bundle.warnings.push_back(
        "Backward Euler is a first-order, numerically damped approximation. Reduce h until the answer converges for "
        "your required accuracy. Plotted node voltages begin at t=h; the initial conditions apply to capacitor "
        "voltages and inductor currents at t=0.");
    return solved;
}

Solved run_steady(const Network& network, Memory memory, SolutionBundle& bundle) {
    StampedSystem system = stamp(network, memory);
    LinearSolution solution = solve_linear(std::move(system.matrix), system.rhs);
    if (solution.pivot_ratio < 1e-8) {
        bundle.warnings.push_back(
            "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher precision when "
            "necessary.");
    }
    bundle.steps.push_back({"SCALED_PIVOT_LU",
                            "Solve the modified nodal equations using scaled partial pivoting; then substitute into "
                            "the original equations.",
                            "normalized matrix residual = " + format(solution.residual, 12)});
    Solved solved;
    solved.x = std::move(solution.x);
    solved.memory = std::move(memory);
    solved.matrix_residual = solution.residual;
    return solved;
}

std::string quantity_text(const Network& network, std::complex<double> value) {
    return network.analysis == "ac" ? complex_text(value) : format(value.real(), 12);
}

}  // namespace

SolutionBundle circuit_analysis(const ProblemSpec& spec) {
    const Json options = spec.payload.empty() ? Json(Json::Object{}) : Json::parse(spec.payload);
    const Network network = read_network(spec, options);
    Memory memory = initial_memory(network, options);

    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "network_analysis";
    bundle.assumptions = {
        "Ideal linear lumped components. Node 0 is ground. Each branch current is positive from its first terminal "
        "to its second.",
        "R in ohms, C in farads, L in henries, sources in volts/amperes. M means mega; m means milli.",
        "No diode, transistor, saturation, transmission-line, thermal or switching-device model is inferred from a "
        "drawing.",
    };
    const std::size_t n = network.nodes.size();
    bundle.steps.push_back({"MNA_UNKNOWNS",
                            "Assign one voltage to every non-ground node and a branch-current unknown to each "
                            "voltage-defined element.",
                            std::to_string(n) + " node voltages + " + std::to_string(network.unknowns - n) +
                                " branch currents"});
    for (const Part& part : network.parts) {
        bundle.steps.push_back({"BRANCH_LAW", "Stamp " + part.name + " into the node KCL and voltage-constraint equations.",
                                branch_law_text(network, part)});
    }

    Solved solved = network.analysis == "transient" ? run_transient(network, options, bundle)
                                                          : run_steady(network, std::move(memory), bundle);
    if (network.analysis == "ac") {
        bundle.assumptions.push_back("Sinusoidal steady state at " + format(network.frequency, 12) +
                                     " Hz. Source magnitudes are RMS phasors; @phase is in degrees. Complex power S = "
                                     "V * conjugate(I), with no extra one-half factor.");
    }

    const std::vector<Terminals> ends = terminals(network);
    const std::vector<double> state = part_state(network, solved.memory);
    ReplayResult check = replay(network, ends, solved.x, state, true);
    double worst = 0.0;
    for (const double residual : {check.kcl, solved.matrix_residual, check.branch_law, check.power_balance}) {
        worst = worse(worst, residual);
    }
    bundle.verification.status =
        worst <= kTolerance ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = "original branch laws, KCL and total complex-power balance";
    bundle.verification.evidence = "matrix=" + format(solved.matrix_residual, 12) + "; KCL=" + format(check.kcl, 12) +
                                   "; constraints=" + format(check.branch_law, 12) +
                                   "; power balance=" + format(check.power_balance, 12) + " (normalized)";

    std::string answer = "Node voltages relative to ground\n";
    for (std::size_t i = 0; i < n; ++i) {
        answer += "V(" + network.nodes[i] + ") = " + quantity_text(network, solved.x[i]) + " V\n";
    }
    answer += "\nBranch currents (first terminal to second)\n";
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const std::complex<double> i = element_current(network, part, ends[p], solved.x, state[p]);
        answer += "I(" + part.name + ") = " + quantity_text(network, i) + " A\n";
    }
    bundle.answer = std::move(answer);
    bundle.steps.push_back({"CIRCUIT_REPLAY",
                            "Reconstruct each branch current from its constitutive law, sum currents at every node and "
                            "check total absorbed/delivered power.",
                            bundle.verification.evidence});

    // Emplaced, not listed: a braced list would copy the branch rows and points once more.
    Json::Object chart;
    chart.emplace("analysis", Json(network.analysis));
    chart.emplace("branches", Json(std::move(check.rows)));
    chart.emplace("kind", Json("network"));
    chart.emplace("label", Json("Transient observation-node voltage"));
    chart.emplace("nodes", Json(node_rows(network, solved.x)));
    chart.emplace("points", Json(std::move(solved.points)));
    chart.emplace("refinement_volts", Json(solved.refinement));
    bundle.visual = Json(std::move(chart)).dump();
    return bundle;
}

}  // namespace vantrel::workbench
