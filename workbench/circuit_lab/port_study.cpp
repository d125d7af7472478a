#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/showing.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;
// As in the replay: rounding of a loaded solution stays far below a millionth of what each
// current would be at the network's largest node voltage and branch current.
constexpr double kReachFloor = 1e-6;

// Kirchhoff's current law at every node, with currents added one by one.
struct NodeSums {
    ComplexVector sum;
    std::vector<double> scale;      // the current magnitudes meeting at the node
    std::vector<double> reach;      // their sizes at the network's scales
    std::vector<double> allowance;  // how far the bounds of the solution let them be off
    double largest = 0.0;           // the largest current added

    explicit NodeSums(std::size_t n) : sum(n), scale(n, 0.0), reach(n, 0.0), allowance(n, 0.0) {}

    // A current from node p to node q (-1 for ground) through an element.
    void inject(int p, int q, std::complex<double> current, double current_reach, double current_allowance) {
        const double size = modulus(current);
        largest = std::max(largest, size);
        for (const auto& [node, sign] : {std::pair{p, 1.0}, std::pair{q, -1.0}}) {
            if (node < 0) continue;
            const auto i = static_cast<std::size_t>(node);
            sum[i] += sign * current;
            scale[i] += size;
            reach[i] += current_reach;
            allowance[i] += current_allowance;
        }
    }

    double worst() const {
        double worst = 0.0;
        for (std::size_t i = 0; i < sum.size(); ++i) {
            const double compared = std::max({scale[i], kReachFloor * largest, kReachFloor * reach[i]});
            worst = worse(worst, measured_residual(modulus(sum[i]), compared, allowance[i]));
        }
        return worst;
    }
};

// The first of "vantrel_test0" … "vantrel_test99" that no part bears.
std::string test_source_name(const Network& network) {
    for (int counter = 0; counter < 100; ++counter) {
        std::string name = "vantrel_test" + std::to_string(counter);
        const bool taken = std::any_of(network.parts.begin(), network.parts.end(),
                                       [&name](const Part& part) { return part.name == name; });
        if (!taken) return name;
    }
    fail("Could not allocate an internal test-source name");
}

struct PortSettings {
    std::string positive;
    std::string negative;
    std::complex<double> load;
};

// The open-circuit, test-current and loaded solves, the loaded replay's residuals and what
// follows from them as the double solves computed it. Its solutions keep its networks by
// reference: it is built in place and never moved.
struct PortResult {
    Network suppressed;  // the source-suppressed network with its test current
    std::optional<OperatingPoint> open;
    std::optional<OperatingPoint> tested;
    std::optional<SteadySolve> loaded;  // of the network, whose equations the load's admittance joins
    std::complex<double> vth;
    std::complex<double> zth;
    std::complex<double> full;     // the loaded port voltage of the full network
    std::complex<double> divided;  // the same from the equivalent
    std::complex<double> load_current;
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the open, test-current and loaded solves
};

// The same values from bounded solutions, each with its bound and the scale it is zero on.
struct PortValues {
    BoundedComplex vth;
    BoundedComplex zth;
    BoundedComplex load;
    BoundedComplex full;
    BoundedComplex total;  // Zth + load
    BoundedComplex current;
    BoundedComplex divided;
    Wide vth_scale = 0;
    Wide zth_scale = 0;
    Wide full_scale = 0;
};

PortSettings port_settings(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "positive", "negative", "load_real", "load_imag"});
    PortSettings settings;
    settings.positive = node_name(study.at("positive").string());
    settings.negative = node_name(study.text("negative", "0"));
    require_node(network, settings.positive);
    require_node(network, settings.negative);
    if (settings.positive == settings.negative) fail("The equivalent-circuit port needs two distinct nodes");
    return settings;
}

// Read after the equivalent is solved, as the probe-load failures come after the solver's.
void read_probe_load(const Network& network, const Json& study, PortSettings& settings) {
    const double resistance = study.numeric("load_real", 1000.0);
    const double reactance = study.numeric("load_imag", 0.0);
    settings.load = {resistance, reactance};
    if (resistance < 0.0 || resistance > 1e12 || std::fabs(reactance) > 1e12 ||
        (network.analysis != "ac" && reactance != 0.0)) {
        fail("Probe load needs nonnegative resistance; its reactance must be zero in DC mode and magnitudes must not "
             "exceed 1e12 \u03a9");
    }
    if (modulus(settings.load) < 1e-12) {
        fail("The probe load cannot be zero. Use a positive load to verify the equivalent; the Norton answer "
             "separately reports short-circuit current.");
    }
}

// V(positive) − V(negative) of a bounded solution.
BoundedComplex port_voltage(const Network& network, const BoundedSolution& solution, const PortSettings& settings) {
    return at(solution, index(network, settings.positive)) - at(solution, index(network, settings.negative));
}

// The load as typed: its resistance and reactance are numbers of the study document.
BoundedComplex typed_load(const PortSettings& settings) {
    return {typed(typed_wide(settings.load.real())), typed(typed_wide(settings.load.imag()))};
}

// The port's values from the three solutions at one level.
PortValues port_values(const Network& network, PortResult& result, const PortSettings& settings, Level level) {
    PortValues values;
    const BoundedSolution& open = result.open->solution.at(level);
    const BoundedSolution& tested = result.tested->solution.at(level);
    const BoundedSolution& loaded = result.loaded->solution.at(level);
    values.vth = port_voltage(network, open, settings);
    values.zth = port_voltage(result.suppressed, tested, settings);
    values.load = typed_load(settings);
    values.full = port_voltage(network, loaded, settings);
    values.total = values.zth + values.load;
    values.current = values.vth / values.total;
    values.divided = values.load * values.current;
    values.vth_scale = solution_scale(open);
    values.zth_scale = solution_scale(tested);
    values.full_scale = solution_scale(loaded);
    return values;
}

// The level a replay of the three solutions measures at: that of their rounding where all its
// bounds are certified, refined otherwise.
Level replay_level(const PortResult& result) {
    const auto certified = [](const Solution& solution) {
        const std::vector<double>& bound = solution.rounding();
        return std::all_of(bound.begin(), bound.end(), [](double value) { return value <= 1e300; });
    };
    return certified(result.open->solution) && certified(result.tested->solution) &&
                   certified(result.loaded->solution)
               ? Level::rounding
               : Level::refined;
}

// The network with every independent source zeroed and 1 A driven into the positive terminal:
// its port voltage is the equivalent impedance.
Network suppressed_network(const Network& network, const PortSettings& settings) {
    Network suppressed = network;
    for (Part& part : suppressed.parts) {
        if (part.type == 'V' || part.type == 'I') part.value = 0.0;
    }
    Part test;
    test.type = 'I';
    test.name = test_source_name(suppressed);
    test.a = settings.negative;
    test.b = settings.positive;
    test.value = 1.0;
    suppressed.parts.push_back(std::move(test));
    return suppressed;
}

// The full network with the probe load across the port, compared with the equivalent's divider
// and replayed with Kirchhoff's current law including the load, each within the bounds of the
// solves it came from.
void loaded_replay(const Network& network, const PortSettings& settings, PortResult& result) {
    const int p = index(network, settings.positive);
    const int q = index(network, settings.negative);
    const std::vector<Terminals> ends = terminals(network);
    const Wide r = typed_wide(settings.load.real()), x = typed_wide(settings.load.imag());
    const Wide squared = r * r + x * x;
    result.loaded.emplace(
        solve_steady(network, ends, {Load{{p, q, 1.0 / settings.load}, {p, q, {r / squared, -x / squared}}}}));
    Solution& loaded = result.loaded->solution;
    result.conditioning = combined_conditioning({&result.open->solution.equations().factors(),
                                                 &result.tested->solution.equations().factors(),
                                                 &loaded.equations().factors()});
    result.full = voltage(network, loaded.x(), settings.positive) - voltage(network, loaded.x(), settings.negative);
    result.load_current = result.vth / (result.zth + settings.load);
    result.divided = settings.load * result.load_current;

    const Level level = replay_level(result);
    const PortValues values = port_values(network, result, settings, level);
    const Replayed check = replayed(loaded);
    const std::vector<double>& bound = check.bound;
    const auto bound_at = [&bound](int unknown) { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; };
    const std::complex<double> full = value_at(check.x, p) - value_at(check.x, q);
    const std::complex<double> divided =
        level == Level::rounding
            ? result.divided
            : std::complex<double>(static_cast<double>(values.divided.re.value), static_cast<double>(values.divided.im.value));
    const double allowance = bound_at(p) + bound_at(q) + static_cast<double>(values.divided.re.error + values.divided.im.error) +
                             8.0 * double_unit_roundoff * modulus(divided);
    const double probe = measured_residual(modulus(full - divided), std::max(modulus(divided), modulus(full)), allowance);
    result.worst = worse(worse(result.worst, probe), result.loaded->residual);

    const Scales scales = network_scales(network, check.x);
    NodeSums sums(network.nodes.size());
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        const Part& part = network.parts[k];
        sums.inject(ends[k].a, ends[k].b, element_current(network, part, ends[k], check.x, 0.0),
                    current_reach(network, part, ends[k], scales, 0.0), current_allowance(network, part, ends[k], bound));
    }
    const double load_size = modulus(settings.load);
    sums.inject(p, q, full / settings.load, 2.0 * scales.volts / load_size, (bound_at(p) + bound_at(q)) / load_size);
    result.worst = worse(result.worst, sums.worst());
}

// The test-current solve with the open circuit's factorisation, verified as operating_point
// verifies a solve of its own, where its equations are those of the open circuit to the last
// bit: the sources enter the forcing alone, so the matrices are the same, and so is the rounding
// the factors allow for where the forcing sums no more terms into a row. Its own solve
// otherwise.
OperatingPoint tested_point(const Network& network, const OperatingPoint& open, const Network& suppressed) {
    std::vector<Terminals> ends = terminals(suppressed);
    if (forcing_terms(suppressed, ends) != forcing_terms(network, open.solution.ends())) {
        return operating_point(suppressed, false);
    }
    return verified_point(solve_apart(open.solution.shared_equations(), suppressed, ends), suppressed, ends,
                          part_state(suppressed, Memory{}), false);
}

void port_solve(const Network& network, const Json& study, PortSettings& settings, PortResult& result) {
    result.open.emplace(operating_point(network, false));
    result.vth = voltage(network, result.open->x(), settings.positive) - voltage(network, result.open->x(), settings.negative);
    result.suppressed = suppressed_network(network, settings);
    result.tested.emplace(tested_point(network, *result.open, result.suppressed));
    const ComplexVector& tested = result.tested->x();
    result.zth = voltage(result.suppressed, tested, settings.positive) - voltage(result.suppressed, tested, settings.negative);
    result.worst = worse(result.open->worst, result.tested->worst);
    read_probe_load(network, study, settings);
    loaded_replay(network, settings, result);
}

// What the answer and the chart show of the port's values, each within its bound.
struct PortShown {
    std::complex<double> vth;
    std::complex<double> zth;
    std::optional<std::complex<double>> norton;  // where Zth is not zero
    std::optional<std::complex<double>> match;   // the matched load, where Re(Zth) is positive
    double power = 0.0;                          // with the match
    std::complex<double> full;
    std::complex<double> divided;
    std::complex<double> current;
    ShownSolution open;
};

// The port's values shown in one step from the three solutions, the open circuit's solution with
// them. A load that cancels the port impedance on its scale has no finite loaded solution.
PortShown show_port(const Network& network, const PortSettings& settings, PortResult& result, DigitCount& count) {
    return shown_in_one_step(count, [&](Showing& show) {
        // The double solves' bounds serve only where they are at their solutions' scale.
        if (show.level() == Level::rounding &&
            !(rounding_at_scale(result.tested->x(), result.tested->solution.rounding()) &&
              rounding_at_scale(result.loaded->solution.x(), result.loaded->solution.rounding())) &&
            show.give_up()) {
            return PortShown{};
        }
        const PortValues values = port_values(network, result, settings, show.level());
        if (show.zero(values.total, std::max(values.zth_scale, modulus_bound(values.load)))) {
            fail("The port and load impedances cancel; the ideal loaded system has no finite ordinary solution");
        }
        PortShown port;
        port.vth = show(values.vth, result.vth, values.vth_scale);
        port.zth = show(values.zth, result.zth, values.zth_scale);
        if (port.zth != 0.0) {
            port.norton = show(values.vth / values.zth, result.vth / result.zth,
                               values.vth_scale / modulus_bound(values.zth));
        }
        if (port.zth.real() > 0.0) {
            const bool ac = network.analysis == "ac";
            const BoundedComplex matched{values.zth.re, ac ? -values.zth.im : Bounded{}};
            port.match = show(matched, ac ? std::conj(result.zth) : std::complex<double>(result.zth.real(), 0.0),
                              values.zth_scale);
            const double magnitude = modulus(result.vth);
            const Bounded power = squared_modulus(values.vth) / (Bounded{4, 0} * values.zth.re);
            port.power = show(power, magnitude * magnitude / (4.0 * result.zth.real()),
                              values.vth_scale * values.vth_scale / (4 * wide_abs(values.zth.re.value)));
        }
        const Wide current_scale = values.vth_scale / modulus_bound(values.total);
        port.full = show(values.full, result.full, values.full_scale);
        port.divided = show(values.divided, result.divided, modulus_bound(values.load) * current_scale);
        port.current = show(values.current, result.load_current, current_scale);
        port.open = show_solution(show, result.open->solution);
        return port;
    });
}

void port_answer(SolutionBundle& bundle, const PortSettings& settings, const PortResult& result,
                 const PortShown& port, const DigitCount& digits) {
    std::string answer = "Port: " + settings.positive + " (+) to " + settings.negative +
                         " (\u2212)\nTh\u00e9venin voltage = " + complex_text(port.vth) +
                         " V\nEquivalent impedance = " + complex_text(port.zth) + " \u03a9\n";
    if (port.norton) {
        answer += "Norton short-circuit current = " + complex_text(*port.norton) + " A (delivered from + to \u2212)\n";
    } else {
        bundle.warnings.push_back(
            "The port impedance is numerically zero. A finite Norton current cannot be reported for an ideal nonzero "
            "voltage source.");
    }
    if (port.match) {
        answer += "Maximum available load power = " + format(port.power, 12) + " W at Zload = " +
                  complex_text(*port.match) + " \u03a9\n";
    } else {
        bundle.warnings.push_back(
            "No finite passive-load maximum-power claim is made when Re(Zth) is zero or negative; active-source "
            "stability is outside this model.");
    }
    answer += "\nProbe load " + complex_text(settings.load) + " \u03a9: voltage = " + complex_text(port.full) +
              " V; current = " + complex_text(port.current) + " A.";
    bundle.answer = std::move(answer);
    warn_if_ill_conditioned(bundle, result.conditioning);
    warn_fewer_digits(bundle, digits, result.conditioning);
}

void port_steps(SolutionBundle& bundle, bool ac, const PortSettings& settings, const PortShown& port) {
    bundle.steps = {
        {"PORT_OPEN_CIRCUIT",
         "Remove only the external load. Solve the supplied network with all sources active; its terminal voltage is "
         "the Th\u00e9venin voltage.",
         "Vth = V(" + settings.positive + ") \u2212 V(" + settings.negative + ") = " + complex_text(port.vth) + " V"},
        {"PORT_SOURCE_SUPPRESSION",
         "Set independent voltage sources to zero volts and independent current sources to zero amperes. Keep every "
         "dependent source active.",
         "Zero-voltage sources retain their branch-current unknowns and behave as ideal shorts; zero-current sources "
         "contribute no injection."},
        {"PORT_TEST_CURRENT",
         "Inject a 1 A test current into the positive port terminal and withdraw it at the negative terminal. Solve "
         "the original branch laws again.",
         "Zth = Vtest / 1 A = " + complex_text(port.zth) + " \u03a9"},
        {"PORT_MATCHING",
         ac ? "For RMS phasors and Re(Zth)>0, conjugate matching cancels the reactive part and maximizes average power."
            : "For positive DC Th\u00e9venin resistance, match the load resistance to the source resistance for maximum "
              "load power.",
         "Pmax = |Vth|\u00b2 / (4 Re(Zth))"},
        {"PORT_LOADED_REPLAY",
         "Attach the specified probe admittance to the full nodal equations, solve independently, then compare with "
         "the equivalent-circuit divider and replay KCL including the external load.",
         "Vload(full network)=" + complex_text(port.full) + "; Vload(equivalent)=" + complex_text(port.divided)},
    };
}

// The "equivalent" member: its names in ascending byte order, as every chart object.
void write_equivalent(JsonWriter& out, const PortSettings& settings, const PortShown& port) {
    const auto complex_member = [&out](const char* name, std::complex<double> z) {
        out.key(name);
        write_complex(out, z);
    };
    out.key("equivalent").begin_object();
    if (port.match) complex_member("conjugate_match", *port.match);
    complex_member("impedance", port.zth);
    out.key("maximum_available_power_w");
    if (port.match) {
        write_finite(out, port.power);
    } else {
        out.null();
    }
    out.member("negative", settings.negative).key("norton_current");
    if (port.norton) {
        write_complex(out, *port.norton);
    } else {
        out.null();
    }
    out.member("positive", settings.positive);
    complex_member("probe_current", port.current);
    complex_member("probe_load", settings.load);
    complex_member("probe_voltage_equivalent", port.divided);
    complex_member("probe_voltage_full_network", port.full);
    complex_member("vth", port.vth);
    out.end_object();
}

SolutionBundle port_report(const Network& network, const PortSettings& settings, PortResult& result) {
    const bool ac = network.analysis == "ac";
    DigitCount digits;
    const PortShown port = show_port(network, settings, result, digits);
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "port_equivalent";
    port_answer(bundle, settings, result, port, digits);
    port_steps(bundle, ac, settings, port);
    bundle.assumptions = {
        "The supplied netlist excludes the external load. Existing components remain part of the source network, even "
        "if connected across the port.",
        "Dependent sources remain active during impedance measurement. An internally singular source-suppressed "
        "network is rejected.",
        ac ? "Single-frequency linear steady state; source magnitudes are RMS. The equivalent is valid at this "
             "frequency only."
           : "Ideal linear DC network; capacitors are open and inductors short.",
    };
    study_verification(bundle, result.worst, "open/test-source branch laws and independent loaded MNA",
                       "Three operating-point constructions checked", kTolerance);
    JsonWriter chart = bundle.visual.writer();
    write_network_chart(chart, network, port.open.nodes, branch_rows(network, port.open.branches),
                        [&](JsonWriter& w) { write_equivalent(w, settings, port); }, [](JsonWriter&) {});
    return bundle;
}

}  // namespace

SolutionBundle port_equivalent(const Network& network, const Json& study) {
    PortSettings settings = port_settings(network, study);
    PortResult result;
    port_solve(network, study, settings, result);
    SolutionBundle bundle = port_report(network, settings, result);
    append_equations(bundle, *result.open->solution.shared_equations());
    return bundle;
}

}  // namespace vantrel::workbench
