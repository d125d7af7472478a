#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/showing.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/transient.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;
constexpr double kTransientWork = 3e6;
// A step up to the time constant of the fastest mode (a sixth of a ringing period) still
// follows the response; beyond it backward Euler damps the mode away.
constexpr double kResolvedStep = 1.0;

// What the "network" operation found, before anything is written.
struct NetworkResult {
    ComplexVector x;
    std::vector<double> state;  // per part: the transient memory the solution was computed with
    ReplayResult check;
    double matrix_residual = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the solved matrix
    // The values as the answer and the chart show them, with the fewest digits among them.
    ComplexVector nodes;
    std::vector<ShownBranch> branches;
    DigitCount digits;
    // Transient only.
    int steps = 0;
    std::vector<TimePoint> points;
    double refinement = 0.0;
    double resolution = 0.0;  // the largest |h·s| over the natural frequencies s
};

// The step-refinement estimate max |V_h − V_h/2| over the nodes as shown: from the two runs of
// the values as typed, within the largest sum of the bounds of a difference, on the scale of both
// runs.
double shown_refinement(Showing& show, const Network& network, const Transient& run, const Transient& half) {
    const std::vector<BoundedComplex> x = bounded(run.exact);
    const std::vector<BoundedComplex> x_half = bounded(half.exact);
    double computed = 0.0;
    Bounded largest;
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        computed = std::max(computed, std::abs(run.x[i] - half.x[i]));
        const Bounded gap = x[i].re - x_half[i].re;
        largest = {std::max(largest.value, wide_abs(gap.value)), std::max(largest.error, gap.error)};
    }
    return show(largest, computed, std::max(run.scale, half.scale));
}

// A transient run and its half-step run, the last step replayed within the bounds of its
// rounding and shown from the run of the values as typed.
NetworkResult solve_transient(const Network& network, const std::vector<Terminals>& ends, const Json& options) {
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
    Network halved = network;
    halved.step /= 2;
    const Transient half = integrate(halved, options, 2 * steps, observe, false);
    NetworkResult result;
    // The run of the values as typed is the only one the answer is shown from.
    Showing show(Level::refined);
    result.refinement = shown_refinement(show, network, run, half);
    result.x = std::move(run.x);
    result.state = part_state(network, run.memory);
    result.matrix_residual = run.max_residual;
    result.steps = steps;
    result.conditioning = run.conditioning;
    result.resolution = step_resolution(network);
    result.check = replay(network, ends, result.x, result.state, false, run.rounding);
    result.points = std::move(run.points);
    for (TimePoint& point : result.points) point.volts = show(point.exact, point.volts, run.scale);
    ShownSolution shown =
        show_solution(show, network, ends, run.exact, result.x, result.state, run.exact_state, run.scale);
    result.digits.note(show.digits().fewest());
    result.nodes = std::move(shown.nodes);
    result.branches = std::move(shown.branches);
    return result;
}

// A DC or AC solution, replayed within the bounds of its rounding (or, where they are not
// certified, refined) and shown in one step.
NetworkResult steady_result(const Network& network, const std::vector<Terminals>& ends) {
    SteadySolve solve = solve_steady(network, ends);
    Solution& solution = solve.solution;
    NetworkResult result;
    result.x = solution.x();
    result.state = std::vector<double>(network.parts.size(), 0.0);
    result.matrix_residual = solve.residual;
    result.conditioning = solution.equations().factors().screened_conditioning();
    const Replayed check = replayed(solution);
    result.check = replay(network, ends, check.x, result.state, false, check.bound);
    ShownSolution shown =
        shown_in_one_step(result.digits, [&](Showing& show) { return show_solution(show, solution); });
    result.nodes = std::move(shown.nodes);
    result.branches = std::move(shown.branches);
    return result;
}

// The compute part of the operation: solve the network, refine and replay the solution; nothing
// is written.
NetworkResult analyse(const Network& network, const Json& options) {
    // Only a transient run reads the memory, but the initial conditions are checked first, and
    // refused when given to another analysis.
    if (network.analysis == "transient" || options.find("initial") != nullptr) initial_memory(network, options);
    const std::vector<Terminals> ends = terminals(network);
    return network.analysis == "transient" ? solve_transient(network, ends, options) : steady_result(network, ends);
}

// "(V(" + first + ") - V(" + second + "))".
void append_difference(std::string& out, std::string_view first, std::string_view second) {
    out += "(V(";
    out += first;
    out += ") - V(";
    out += second;
    out += "))";
}

// `head` + the 12-digit gain + `tail`.
void append_gain(std::string& out, std::string_view head, double gain, std::string_view tail) {
    out += head;
    append_format(out, gain, 12);
    out += tail;
}

// The law of the part as its step shows it, appended to `out`.
void append_branch_law(std::string& out, const Network& network, const Part& part) {
    const std::string& analysis = network.analysis;
    switch (part.type) {
    case 'R':
        out += "I = ";
        append_difference(out, part.a, part.b);
        append_gain(out, " / ", part.value, "");
        return;
    case 'C':
        out += analysis == "ac"          ? "I = j*2*pi*f*C*(Va-Vb)"
               : analysis == "transient" ? "I[k] = (C/h)*(v[k]-v[k-1])"
                                         : "I = 0 (DC open circuit)";
        return;
    case 'L':
        out += analysis == "ac"          ? "Va - Vb = j*2*pi*f*L*I"
               : analysis == "transient" ? "Va[k]-Vb[k] = (L/h)*(I[k]-I[k-1])"
                                         : "Va - Vb = 0 (DC short circuit)";
        return;
    case 'V':
    case 'I': {
        out += part.type == 'V' ? "Va - Vb = " : "I(a to b) = ";
        // As typed: a source at a right angle has no real part at all.
        Showing typed(Level::refined);
        const BoundedComplex source = bounded_excitation(network, part);
        out += complex_text(typed(source, excitation(network, part), wide_abs(source.re.value) + wide_abs(source.im.value)));
        return;
    }
    case 'E':
    case 'G':
        append_gain(out, part.type == 'E' ? "Va - Vb = " : "I(a to b) = ", part.value, " * ");
        append_difference(out, part.control_positive, part.control_negative);
        return;
    default:  // 'F' and 'H'
        append_gain(out, part.type == 'F' ? "I(a to b) = " : "Va - Vb = ", part.value, " * I(");
        out += part.control_source;
        out += ')';
    }
}

// The assumptions and the steps that come before the solution: unknowns and element laws.
void write_setup(SolutionBundle& bundle, const Network& network) {
    bundle.domain = "circuit";
    bundle.topic = "network_analysis";
    // Each text made once in its place (a list of strings would be copied from).
    constexpr std::array<std::string_view, 3> assumptions{
        "Ideal linear lumped components. Node 0 is ground. Each branch current is positive from its first terminal "
        "to its second.",
        "R in ohms, C in farads, L in henries, sources in volts/amperes. M means mega; m means milli.",
        "No diode, transistor, saturation, transmission-line, thermal or switching-device model is inferred from a "
        "drawing.",
    };
    bundle.assumptions.assign(assumptions.begin(), assumptions.end());
    const std::size_t n = network.nodes.size();
    // The unknowns, a law for each part, then the steps of the solver, its replay and, in a
    // transient, its refinement.
    bundle.steps.reserve(network.parts.size() + 6);
    bundle.steps.push_back({"MNA_UNKNOWNS",
                            "Assign one voltage to every non-ground node and a branch-current unknown to each "
                            "voltage-defined element.",
                            std::to_string(n) + " node voltages + " + std::to_string(network.unknowns - n) +
                                " branch currents"});
    constexpr std::string_view before_name = "Stamp ";
    constexpr std::string_view after_name = " into the node KCL and voltage-constraint equations.";
    for (const Part& part : network.parts) {
        Step& step = bundle.steps.emplace_back();
        step.rule_id = "BRANCH_LAW";
        step.explanation.reserve(before_name.size() + part.name.size() + after_name.size());
        step.explanation += before_name;
        step.explanation += part.name;
        step.explanation += after_name;
        step.expression.reserve(64);  // a law with labels of a few bytes and its 12-digit gain
        append_branch_law(step.expression, network, part);
    }
}

// A step equal to the time constant counts as resolved whatever the last bits of the estimate.
bool resolved(const NetworkResult& result) { return !(result.resolution > kResolvedStep * (1.0 + 1e-9)); }

void write_transient_steps(SolutionBundle& bundle, const Network& network, const NetworkResult& result) {
    const double h = network.step;
    bundle.steps.push_back({"BACKWARD_EULER",
                            "Reuse a scaled-pivot LU factorization for fixed-step backward Euler; update "
                            "capacitor-voltage and inductor-current history at each step.",
                            "h=" + format(h, 12) + " s, steps=" + std::to_string(result.steps) +
                                ", endpoint=" + format(result.steps * h, 12) + " s"});
    bundle.steps.push_back({"STEP_REFINEMENT",
                            "Repeat with half the timestep. The largest endpoint node-voltage difference estimates "
                            "discretization sensitivity; KCL verification alone does not prove time-domain accuracy.",
                            "max |V_h - V_h/2| = " + format(result.refinement, 12) + " V"});
    bundle.warnings.push_back(
        "Backward Euler is a first-order, numerically damped approximation. Reduce h until the answer converges for "
        "your required accuracy. Plotted node voltages begin at t=h; the initial conditions apply to capacitor "
        "voltages and inductor currents at t=0.");
    if (!resolved(result)) {
        bundle.warnings.push_back("The transient is not resolved: the step h=" + format(h, 12) +
                                  " s is longer than the network's fastest time scale of " +
                                  format(h / result.resolution, 12) +
                                  " s (a time constant, or a ringing period over 2*pi), so backward Euler damps that "
                                  "response away. Reduce h below it.");
    }
}

// The solver's steps and warnings of the analysis.
void write_solver_steps(SolutionBundle& bundle, const Network& network, const NetworkResult& result) {
    if (network.analysis == "transient") write_transient_steps(bundle, network, result);
    warn_if_ill_conditioned(bundle, result.conditioning);
    warn_fewer_digits(bundle, result.digits, result.conditioning);
    if (network.analysis != "transient") {
        bundle.steps.push_back({"SCALED_PIVOT_LU",
                                "Solve the modified nodal equations using scaled partial pivoting; then substitute "
                                "into the original equations.",
                                "normalized matrix residual = " + format(result.matrix_residual, 12)});
    }
    if (network.analysis == "ac") {
        bundle.assumptions.push_back("Sinusoidal steady state at " + format(network.frequency, 12) +
                                     " Hz. Source magnitudes are RMS phasors; @phase is in degrees. Complex power S = "
                                     "V * conjugate(I), with no extra one-half factor.");
    }
}

// The replay's verification. A transient whose step does not resolve the network's dynamics
// satisfies its discrete laws all the same: they verify the steps, not the response, so such a
// record is not_verified, with the measured resolution in its evidence.
void write_record(SolutionBundle& bundle, const NetworkResult& result) {
    const ReplayResult& check = result.check;
    double worst = 0.0;
    for (const double residual : {check.kcl, result.matrix_residual, check.branch_law, check.power_balance}) {
        worst = worse(worst, residual);
    }
    Verification& record = bundle.verification;
    record.status = !(worst <= kTolerance) ? VerificationStatus::verification_failed
                    : resolved(result)      ? VerificationStatus::verified_numerical
                                            : VerificationStatus::not_verified;
    record.method = "original branch laws, KCL and total complex-power balance";
    record.evidence = "matrix=" + format(result.matrix_residual, 12) + "; KCL=" + format(check.kcl, 12) +
                      "; constraints=" + format(check.branch_law, 12) +
                      "; power balance=" + format(check.power_balance, 12) + " (normalized)";
    if (!resolved(result)) {
        record.evidence += "; step over fastest time scale |h*s|=" + format(result.resolution, 12) +
                           " (resolved up to " + format(kResolvedStep, 12) + ")";
    }
}

// Appends the value as the answer shows it: the phasor in AC, the real part otherwise.
void append_quantity(std::string& out, bool ac, std::complex<double> value) {
    if (ac) {
        append_complex_text(out, value);
    } else {
        append_format(out, value.real(), 12);
    }
}

std::string answer_text(const Network& network, const NetworkResult& result) {
    const bool ac = network.analysis == "ac";
    std::string answer;
    // A line holds a name and one or two numbers of at most 18 bytes each.
    answer.reserve(96 + 64 * (network.nodes.size() + network.parts.size()));
    answer += "Node voltages relative to ground\n";
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        answer += "V(";
        answer += network.nodes[i];
        answer += ") = ";
        append_quantity(answer, ac, result.nodes[i]);
        answer += " V\n";
    }
    answer += "\nBranch currents (first terminal to second)\n";
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        answer += "I(";
        answer += network.parts[p].name;
        answer += ") = ";
        append_quantity(answer, ac, result.branches[p].current);
        answer += " A\n";
    }
    return answer;
}

// Writes the chart's numbers as a Json value writes them, refused as a Json value refuses them.
class ChartWriter {
public:
    explicit ChartWriter(JsonWriter& out) : out_(out) {}

    void number(double value) {
        if (!std::isfinite(value)) fail("Non-finite number in structured result");
        // An integer below 1e15 has fewer than 17 digits, which %.17g writes plainly: the phases
        // 0 and ±180 of every real quantity take this road.
        if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
            out_.integer(static_cast<std::int64_t>(value));
        } else {
            out_.number(value);
        }
    }

    // complex_json(z): {"imag", "magnitude", "phase_deg", "real"}.
    void complex(std::complex<double> z) {
        static constexpr JsonWriter::Name imag{"imag"}, magnitude_name{"magnitude"}, phase_name{"phase_deg"},
                                          real{"real"};
        // |z| as std::abs gives it: the size of the real part when the imaginary part is zero.
        const double magnitude = z.imag() == 0.0 ? std::fabs(z.real()) : std::abs(z);
        if (z.imag() != 0.0 || magnitude != std::fabs(z.real()) || !std::isfinite(magnitude)) {
            out_.begin_object().key(imag);
            if (z.imag() == 0.0) {
                out_.number_text("0");  // either zero, as number() writes it
            } else {
                number(z.imag());
            }
            out_.key(magnitude_name);
            number(magnitude);
            out_.key(phase_name);
            number(z == 0.0 ? 0.0 : std::atan2(z.imag(), z.real()) * 180.0 / std::numbers::pi);
            out_.key(real);
            number(z.real());
            out_.end_object();
            return;
        }
        // A real quantity (every one in DC and transient) is its magnitude, signed: the digits
        // follow a minus sign kept in front of them. Its imaginary part is a zero, written 0.
        digits_[0] = '-';
        const char* end = write_general(digits_.data() + 1, magnitude, 17);
        const std::string_view signed_digits(digits_.data(), static_cast<std::size_t>(end - digits_.data()));
        // Its phase as atan2 gives it and number() writes it: ±0 for a positive value (or zero),
        // written 0, and ±pi for a negative one, whose degrees are ±180 exactly, with the sign of
        // the zero imaginary part.
        const std::string_view phase = !(z.real() < 0.0)        ? std::string_view("0")
                                       : std::signbit(z.imag()) ? std::string_view("-180")
                                                                : std::string_view("180");
        out_.number_object({{&imag, "0"},
                            {&magnitude_name, signed_digits.substr(1)},
                            {&phase_name, phase},
                            {&real, z.real() < 0.0 ? signed_digits : signed_digits.substr(1)}});
    }

    JsonWriter& out() { return out_; }

private:
    JsonWriter& out_;
    // A minus sign and room for the 48 bytes write_general may use.
    std::array<char, 49> digits_{};
};

// One branch row: {"component", "current", "negative", "positive", "power", "type", "voltage"},
// the power S = (V(a) - V(b))·conj(I) absorbed.
void write_branch(ChartWriter& chart, const Part& part, const ShownBranch& shown) {
    static constexpr JsonWriter::Name component{"component"}, current{"current"}, negative{"negative"},
                                      positive{"positive"}, power{"power"}, type{"type"}, voltage{"voltage"};
    JsonWriter& out = chart.out();
    out.begin_object().member(component, part.name).key(current);
    chart.complex(shown.current);
    out.member(negative, part.b).member(positive, part.a).key(power);
    chart.complex(shown.power);
    out.member(type, std::string_view(&part.type, 1)).key(voltage);
    chart.complex(shown.across);
    out.end_object();
}

// The "network" chart, its members in byte order of their names as a Json object writes them.
void write_chart(Visual& visual, const Network& network, const NetworkResult& result) {
    // A branch writes three complex quantities of four 17-digit numbers with their escaped
    // names, some 600 bytes; a node one, a time point two numbers.
    JsonWriter out = visual.writer(640 * network.parts.size() + 224 * network.nodes.size() + 64 * result.points.size() + 256);
    ChartWriter chart(out);
    out.begin_object().member("analysis", network.analysis).key("branches").begin_array();
    for (std::size_t p = 0; p < network.parts.size(); ++p) write_branch(chart, network.parts[p], result.branches[p]);
    out.end_array().member("kind", "network").member("label", "Transient observation-node voltage");
    out.key("nodes").begin_array();
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        static constexpr JsonWriter::Name node{"node"}, voltage{"voltage"};
        out.begin_object().member(node, network.nodes[i]).key(voltage);
        chart.complex(result.nodes[i]);
        out.end_object();
    }
    out.end_array().key("points").begin_array();
    for (const TimePoint& point : result.points) {
        out.begin_array();
        chart.number(point.time);
        chart.number(point.volts);
        out.end_array();
    }
    out.end_array().key("refinement_volts");
    chart.number(result.refinement);
    out.end_object();
}

// The report part: steps, assumptions, warnings, answer, record and chart.
void write_report(SolutionBundle& bundle, const Network& network, const NetworkResult& result) {
    write_setup(bundle, network);
    write_solver_steps(bundle, network, result);
    write_record(bundle, result);
    // The chart before the answer: a number that no chart may hold is refused first.
    write_chart(bundle.visual, network, result);
    bundle.answer = answer_text(network, result);
    bundle.steps.push_back({"CIRCUIT_REPLAY",
                            "Reconstruct each branch current from its constitutive law, sum currents at every node and "
                            "check total absorbed/delivered power.",
                            bundle.verification.evidence});
}

}  // namespace

SolutionBundle circuit_analysis(const ProblemSpec& spec) {
    const Json options = spec.payload.empty() ? Json(Json::Object{}) : Json::parse(spec.payload);
    const Network network = read_network(spec, options);
    const NetworkResult result = analyse(network, options);
    SolutionBundle bundle;
    write_report(bundle, network, result);
    return bundle;
}

}  // namespace vantrel::workbench
