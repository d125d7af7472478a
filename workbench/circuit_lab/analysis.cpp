#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/text.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/replay.hpp"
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

// Appends the value as the answer shows it: the phasor in AC, the real part otherwise.
void append_quantity(std::string& out, bool ac, std::complex<double> value) {
    if (ac) {
        out += complex_text(value);
    } else {
        append_format(out, value.real(), 12);
    }
}

// The chart is written straight into text, byte for byte as Json::dump writes the same document:
// its few hundred numbers cost several times the analysis when built as values first. Numbers are
// refused as a Json value refuses them.
void append_number(std::string& out, double value) {
    if (!std::isfinite(value)) fail("Non-finite number in structured result");
    // An integer below 1e15 has fewer than 17 digits, so 17 significant digits in general
    // notation are its plain digits: the phases 0 and ±180 of every real quantity take this road.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr);
        return;
    }
    append_format(out, value, 17);
}

// complex_json(z), written.
void append_complex(std::string& out, std::complex<double> z) {
    const double magnitude = std::abs(z);
    const double phase = z == 0.0 ? 0.0 : std::atan2(z.imag(), z.real()) * 180.0 / std::numbers::pi;
    out += R"({"imag":)";
    append_number(out, z.imag());
    out += R"(,"magnitude":)";
    const std::size_t magnitude_at = out.size();
    append_number(out, magnitude);
    const std::size_t magnitude_end = out.size();
    out += R"(,"phase_deg":)";
    append_number(out, phase);
    out += R"(,"real":)";
    if (z.imag() == 0.0 && magnitude == std::fabs(z.real())) {
        // A real quantity (every one in DC and transient) is its magnitude, signed: its digits
        // are already written.
        char digits[32];
        const std::size_t length = std::min(sizeof digits, magnitude_end - magnitude_at);
        out.copy(digits, length, magnitude_at);
        if (z.real() < 0.0) out += '-';
        out.append(digits, length);
    } else {
        append_number(out, z.real());
    }
    out += '}';
}

// One branch row of the replay, written: {"component", "current", "negative", "positive",
// "power", "type", "voltage"}, the power S = (V(a) - V(b))·conj(I) absorbed.
void append_branch(std::string& out, const Part& part, std::complex<double> across, std::complex<double> current) {
    out += R"({"component":)";
    append_quoted(out, part.name);
    out += R"(,"current":)";
    append_complex(out, current);
    out += R"(,"negative":)";
    append_quoted(out, part.b);
    out += R"(,"positive":)";
    append_quoted(out, part.a);
    out += R"(,"power":)";
    append_complex(out, across * std::conj(current));
    out += R"(,"type":")";
    out += part.type;
    out += R"(","voltage":)";
    append_complex(out, across);
    out += '}';
}

// The "nodes" list, written as node_rows(network, x) dumps.
void append_nodes(std::string& out, const Network& network, const ComplexVector& x) {
    out += '[';
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        out += i == 0 ? R"({"node":)" : R"(,{"node":)";
        append_quoted(out, network.nodes[i]);
        out += R"(,"voltage":)";
        append_complex(out, x[i]);
        out += '}';
    }
    out += ']';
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
    const ReplayResult check = replay(network, ends, solved.x, state, false);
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

    // The chart's members in byte order of their names, written as they are known. The branch
    // rows come first, as the replay's own rows did: a number that no chart may hold is refused
    // before the answer is written.
    const std::size_t parts = network.parts.size();
    std::string chart;
    chart.reserve(512 + 700 * parts + 200 * n + 48 * solved.points.size());
    chart += R"({"analysis":)";
    append_quoted(chart, network.analysis);
    chart += R"(,"branches":[)";
    ComplexVector currents(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        const Part& part = network.parts[p];
        currents[p] = element_current(network, part, ends[p], solved.x, state[p]);
        if (p > 0) chart += ',';
        append_branch(chart, part, value_at(solved.x, ends[p].a) - value_at(solved.x, ends[p].b), currents[p]);
    }
    chart += ']';

    const bool ac = network.analysis == "ac";
    std::string answer = "Node voltages relative to ground\n";
    for (std::size_t i = 0; i < n; ++i) {
        answer += "V(";
        answer += network.nodes[i];
        answer += ") = ";
        append_quantity(answer, ac, solved.x[i]);
        answer += " V\n";
    }
    answer += "\nBranch currents (first terminal to second)\n";
    for (std::size_t p = 0; p < parts; ++p) {
        answer += "I(";
        answer += network.parts[p].name;
        answer += ") = ";
        append_quantity(answer, ac, currents[p]);
        answer += " A\n";
    }
    bundle.answer = std::move(answer);
    bundle.steps.push_back({"CIRCUIT_REPLAY",
                            "Reconstruct each branch current from its constitutive law, sum currents at every node and "
                            "check total absorbed/delivered power.",
                            bundle.verification.evidence});

    chart += R"(,"kind":"network","label":"Transient observation-node voltage","nodes":)";
    append_nodes(chart, network, solved.x);
    chart += R"(,"points":)";
    chart += Json(std::move(solved.points)).dump();
    chart += R"(,"refinement_volts":)";
    append_number(chart, solved.refinement);
    chart += '}';
    bundle.visual = Visual::from_json(std::move(chart));
    return bundle;
}

}  // namespace vantrel::workbench
