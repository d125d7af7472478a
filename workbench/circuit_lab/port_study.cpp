#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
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

// One of the port's three solves: the network solved, its double solution and the bound of its
// rounding.
struct PortSolve {
    Network network;
    ComplexVector x;
    std::vector<double> rounding;
    std::shared_ptr<const FactorizedSystem> factors;  // of an operating point, for its refinement
};

// The open-circuit, test-current and loaded solves, the loaded replay's residuals and what
// follows from them as the double solves computed it.
struct PortResult {
    PortSolve open;
    PortSolve tested;  // of the source-suppressed network with its test current
    PortSolve loaded;  // of the network, whose equations the load's admittance joins
    std::complex<double> vth;
    std::complex<double> zth;
    std::complex<double> full;     // the loaded port voltage of the full network
    std::complex<double> divided;  // the same from the equivalent
    std::complex<double> load_current;
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the open, test-current and loaded solves
};

// The same values from bounded solutions, each with its bound.
struct PortValues {
    BoundedComplex vth;
    BoundedComplex zth;
    BoundedComplex load;
    BoundedComplex full;
    BoundedComplex total;  // Zth + load
    BoundedComplex current;
    BoundedComplex divided;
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

// The port's values from the three solutions, each double or refined.
PortValues port_values(const PortResult& result, const PortSettings& settings, const BoundedSolution& open,
                       const BoundedSolution& tested, const BoundedSolution& loaded) {
    PortValues values;
    values.vth = port_voltage(result.open.network, open, settings);
    values.zth = port_voltage(result.tested.network, tested, settings);
    values.load = typed_load(settings);
    values.full = port_voltage(result.loaded.network, loaded, settings);
    values.total = values.zth + values.load;
    values.current = values.vth / values.total;
    values.divided = values.load * values.current;
    return values;
}

// An operating point's solve refined with its own factors.
BoundedSolution refined(const PortSolve& solve) {
    return refine_steady(solve.network, terminals(solve.network), *solve.factors, solve.x);
}

// The loaded solve refined: the network's equations as typed with the load's admittance.
BoundedSolution refined_loaded(const PortResult& result, const PortSettings& settings) {
    const Network& network = result.loaded.network;
    const int p = index(network, settings.positive);
    const int q = index(network, settings.negative);
    const Wide r = typed_wide(settings.load.real()), x = typed_wide(settings.load.imag());
    const Wide squared = r * r + x * x;
    const std::vector<Terminals> ends = terminals(network);
    const TypedMatrix equations = typed_matrix(network, ends, {{p, q, {r / squared, -x / squared}}});
    Refiner refiner(*result.loaded.factors, equations);
    return refiner.solve(TypedForcing(network, ends).steady(), result.loaded.x);
}

PortSolve solved(Network network, OperatingPoint&& point) {
    return {std::move(network), std::move(point.x), std::move(point.rounding), std::move(point.factors)};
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
// rounding of the solves it came from.
void loaded_replay(const Network& network, const PortSettings& settings, PortResult& result) {
    const int p = index(network, settings.positive);
    const int q = index(network, settings.negative);
    StampedSystem system = stamp(network, Memory{});
    admittance(system, p, q, 1.0 / settings.load);
    auto shared_factors = std::make_shared<const FactorizedSystem>(std::move(system.matrix), system.stamped);
    const FactorizedSystem& factors = *shared_factors;
    const LinearSolution loaded = factors.solve(system.rhs);
    result.conditioning = combined(result.conditioning, factors.conditioning());
    result.full = voltage(network, loaded.x, settings.positive) - voltage(network, loaded.x, settings.negative);
    const std::vector<Terminals> ends = terminals(network);
    std::vector<double> bound =
        factors.rounding_bounds(loaded.x, forcing_sizes(network, ends, std::vector<double>(network.parts.size())));
    result.loaded = {network, loaded.x, bound, std::move(shared_factors)};
    // Kept after the loaded solve: a load that cancels the port impedance makes the loaded
    // network singular, so the solver refuses it first.
    const PortValues values = port_values(result, settings, as_computed(result.open.x, result.open.rounding),
                                          as_computed(result.tested.x, result.tested.rounding),
                                          as_computed(loaded.x, bound));
    if (indistinguishable_from_zero(values.total.re) && indistinguishable_from_zero(values.total.im)) {
        fail("The port and load impedances cancel; the ideal loaded system has no finite ordinary solution");
    }
    result.load_current = result.vth / (result.zth + settings.load);
    result.divided = settings.load * result.load_current;

    const auto bound_at = [&bound](int unknown) { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; };
    const double allowance = bound_at(p) + bound_at(q) + static_cast<double>(values.divided.re.error + values.divided.im.error) +
                             8.0 * double_unit_roundoff * modulus(result.divided);
    const double probe = measured_residual(modulus(result.full - result.divided),
                                           std::max(modulus(result.divided), modulus(result.full)), allowance);
    result.worst = worse(worse(result.worst, probe), loaded.residual);

    const Scales scales = network_scales(network, loaded.x);
    NodeSums sums(network.nodes.size());
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        const Part& part = network.parts[k];
        sums.inject(ends[k].a, ends[k].b, element_current(network, part, ends[k], loaded.x, 0.0),
                    current_reach(network, part, scales, 0.0), current_allowance(network, part, ends[k], bound));
    }
    const double load_size = modulus(settings.load);
    sums.inject(p, q, result.full / settings.load, 2.0 * scales.volts / load_size,
                (bound_at(p) + bound_at(q)) / load_size);
    result.worst = worse(result.worst, sums.worst());
}

PortResult port_solve(const Network& network, const Json& study, PortSettings& settings) {
    PortResult result;
    OperatingPoint open = operating_point(network);
    result.vth = voltage(network, open.x, settings.positive) - voltage(network, open.x, settings.negative);
    Network suppressed = suppressed_network(network, settings);
    OperatingPoint tested = operating_point(suppressed);
    result.zth = voltage(suppressed, tested.x, settings.positive) - voltage(suppressed, tested.x, settings.negative);
    result.worst = worse(open.worst, tested.worst);
    result.conditioning = combined(open.conditioning, tested.conditioning);
    result.open = solved(network, std::move(open));
    result.tested = solved(std::move(suppressed), std::move(tested));
    read_probe_load(network, study, settings);
    loaded_replay(network, settings, result);
    return result;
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
    DigitCount digits;
};

// A number that its bound does not tell from zero.
bool zero(const BoundedComplex& z) { return indistinguishable_from_zero(z.re) && indistinguishable_from_zero(z.im); }

// The values shown from the given solutions into `port`, its digits counted in `count`.
void show_values(const Network& network, const PortResult& result, const PortValues& values, PortShown& port,
                 DigitCount& count) {
    port.vth = shown(values.vth, result.vth, count);
    port.zth = shown(values.zth, result.zth, count);
    port.norton.reset();
    if (!zero(values.zth)) port.norton = shown(values.vth / values.zth, result.vth / result.zth, count);
    port.match.reset();
    const Bounded& resistance = values.zth.re;
    if (resistance.value > resistance.error) {
        const bool ac = network.analysis == "ac";
        const BoundedComplex matched{resistance, ac ? -values.zth.im : Bounded{}};
        port.match = shown(matched, ac ? std::conj(result.zth) : std::complex<double>(result.zth.real(), 0.0), count);
        const double magnitude = modulus(result.vth);
        const Bounded power = squared_modulus(values.vth) / (Bounded{4, 0} * resistance);
        port.power = shown(power, magnitude * magnitude / (4.0 * result.zth.real()), count);
    }
    port.full = shown(values.full, result.full, count);
    port.divided = shown(values.divided, result.divided, count);
    port.current = shown(values.current, result.load_current, count);
}

// The port's values shown from the double solutions where their rounding bounds grant every
// value 12 digits, else from the three solutions refined.
PortShown show_port(const Network& network, const PortSettings& settings, const PortResult& result) {
    PortShown port;
    const std::vector<Terminals> ends = terminals(network);
    DigitCount trial;
    show_values(network, result, port_values(result, settings, as_computed(result.open.x, result.open.rounding),
                                             as_computed(result.tested.x, result.tested.rounding),
                                             as_computed(result.loaded.x, result.loaded.rounding)),
                port, trial);
    const bool at_scale = rounding_at_scale(result.tested.x, result.tested.rounding) &&
                          rounding_at_scale(result.loaded.x, result.loaded.rounding);
    std::optional<ShownSolution> open =
        trial.fewest() < shown_digits || !at_scale
            ? std::nullopt
            : shown_within_rounding(network, ends, result.open.x, result.open.rounding, trial);
    if (open) {
        port.digits = trial;
        port.open = std::move(*open);
        return port;
    }
    const BoundedSolution refined_open = refined(result.open);
    show_values(network, result,
                port_values(result, settings, refined_open,
                            refined(result.tested),
                            refined_loaded(result, settings)),
                port, port.digits);
    port.open = shown_refined(network, ends, refined_open, result.open.x, port.digits);
    return port;
}

void port_answer(SolutionBundle& bundle, const PortSettings& settings, const PortResult& result,
                 const PortShown& port) {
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
    warn_fewer_digits(bundle, port.digits, result.conditioning);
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

SolutionBundle port_report(const Network& network, const PortSettings& settings, const PortResult& result) {
    const bool ac = network.analysis == "ac";
    const PortShown port = show_port(network, settings, result);
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "port_equivalent";
    port_answer(bundle, settings, result, port);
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
    const PortResult result = port_solve(network, study, settings);
    return port_report(network, settings, result);
}

}  // namespace vantrel::workbench
