#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;
constexpr double kZero = 1e-12;
// As in the replay: rounding of a loaded solution stays far below a millionth of what each
// current would be at the network's largest node voltage and branch current.
constexpr double kReachFloor = 1e-6;

// Kirchhoff's current law at every node, with currents added one by one.
struct NodeSums {
    ComplexVector sum;
    std::vector<double> scale;  // the current magnitudes meeting at the node
    std::vector<double> reach;  // their sizes at the network's scales
    double largest = 0.0;       // the largest current added

    explicit NodeSums(std::size_t n) : sum(n), scale(n, 0.0), reach(n, 0.0) {}

    // A current from node p to node q (-1 for ground) through an element.
    void inject(int p, int q, std::complex<double> current, double current_reach) {
        const double size = modulus(current);
        largest = std::max(largest, size);
        for (const auto& [node, sign] : {std::pair{p, 1.0}, std::pair{q, -1.0}}) {
            if (node < 0) continue;
            const auto i = static_cast<std::size_t>(node);
            sum[i] += sign * current;
            scale[i] += size;
            reach[i] += current_reach;
        }
    }

    double worst() const {
        double worst = 0.0;
        for (std::size_t i = 0; i < sum.size(); ++i) {
            const double compared = std::max({scale[i], kReachFloor * largest, kReachFloor * reach[i], kZero});
            worst = worse(worst, modulus(sum[i]) / compared);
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

// The open-circuit and test-current solves, the loaded replay and what follows from them.
struct PortResult {
    ComplexVector open;  // the open-circuit solution
    std::complex<double> vth;
    std::complex<double> zth;
    std::complex<double> full;     // the loaded port voltage of the full network
    std::complex<double> divided;  // the same from the equivalent
    std::complex<double> load_current;
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the open, test-current and loaded solves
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
    if (modulus(settings.load) < kZero) {
        fail("The probe load cannot be zero. Use a positive load to verify the equivalent; the Norton answer "
             "separately reports short-circuit current.");
    }
}

// The port voltage of the network with every independent source zeroed and 1 A driven into the
// positive terminal: the equivalent impedance.
OperatingPoint test_current(const Network& network, const PortSettings& settings, std::complex<double>& zth) {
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
    OperatingPoint tested = operating_point(suppressed);
    zth = voltage(suppressed, tested.x, settings.positive) - voltage(suppressed, tested.x, settings.negative);
    return tested;
}

// The full network with the probe load across the port, compared with the equivalent's divider
// and replayed with Kirchhoff's current law including the load.
void loaded_replay(const Network& network, const PortSettings& settings, PortResult& result) {
    const int p = index(network, settings.positive);
    const int q = index(network, settings.negative);
    StampedSystem system = stamp(network, Memory{});
    admittance(system, p, q, 1.0 / settings.load);
    const FactorizedSystem factors(std::move(system.matrix), system.stamped);
    const LinearSolution loaded = factors.solve(system.rhs);
    result.conditioning = combined(result.conditioning, factors.conditioning());
    result.full = voltage(network, loaded.x, settings.positive) - voltage(network, loaded.x, settings.negative);
    // Kept after the loaded solve: a load that cancels the port impedance makes the loaded
    // network singular, so the solver refuses it first.
    const std::complex<double> total = result.zth + settings.load;
    if (modulus(total) < kZero) {
        fail("The port and load impedances cancel; the ideal loaded system has no finite ordinary solution");
    }
    result.load_current = result.vth / total;
    result.divided = settings.load * result.load_current;
    const double probe = modulus(result.full - result.divided) /
                         std::max({modulus(result.divided), modulus(result.full), 1.0});
    result.worst = worse(worse(result.worst, probe), loaded.residual);

    const std::vector<Terminals> ends = terminals(network);
    const Scales scales = network_scales(network, loaded.x);
    NodeSums sums(network.nodes.size());
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        const Part& part = network.parts[k];
        sums.inject(ends[k].a, ends[k].b, element_current(network, part, ends[k], loaded.x, 0.0),
                    current_reach(network, part, scales, 0.0));
    }
    sums.inject(p, q, result.full / settings.load, 2.0 * scales.volts / modulus(settings.load));
    result.worst = worse(result.worst, sums.worst());
}

PortResult port_solve(const Network& network, const Json& study, PortSettings& settings) {
    PortResult result;
    const OperatingPoint open = operating_point(network);
    result.vth = voltage(network, open.x, settings.positive) - voltage(network, open.x, settings.negative);
    const OperatingPoint tested = test_current(network, settings, result.zth);
    result.worst = worse(open.worst, tested.worst);
    result.conditioning = combined(open.conditioning, tested.conditioning);
    result.open = open.x;
    read_probe_load(network, study, settings);
    loaded_replay(network, settings, result);
    return result;
}

bool has_norton(const PortResult& result) { return modulus(result.zth) > kZero; }
bool has_match(const PortResult& result) { return result.zth.real() > kZero; }

std::complex<double> conjugate_match(const Network& network, const PortResult& result) {
    return network.analysis == "ac" ? std::conj(result.zth) : std::complex<double>(result.zth.real(), 0.0);
}

double available_power(const PortResult& result) {
    const double magnitude = modulus(result.vth);
    return magnitude * magnitude / (4.0 * result.zth.real());
}

// The text of a computed value with the digits its solves leave reliable.
std::string shown(const PortResult& result, std::complex<double> value) {
    return complex_text(reliable(value, result.conditioning.digits));
}

void port_answer(SolutionBundle& bundle, const Network& network, const PortSettings& settings,
                 const PortResult& result) {
    std::string answer = "Port: " + settings.positive + " (+) to " + settings.negative +
                         " (\u2212)\nTh\u00e9venin voltage = " + shown(result, result.vth) +
                         " V\nEquivalent impedance = " + shown(result, result.zth) + " \u03a9\n";
    if (has_norton(result)) {
        answer += "Norton short-circuit current = " + shown(result, result.vth / result.zth) +
                  " A (delivered from + to \u2212)\n";
    } else {
        bundle.warnings.push_back(
            "The port impedance is numerically zero. A finite Norton current cannot be reported for an ideal nonzero "
            "voltage source.");
    }
    if (has_match(result)) {
        answer += "Maximum available load power = " +
                  format(reliable(available_power(result), result.conditioning.digits), 12) +
                  " W at Zload = " + shown(result, conjugate_match(network, result)) + " \u03a9\n";
    } else {
        bundle.warnings.push_back(
            "No finite passive-load maximum-power claim is made when Re(Zth) is zero or negative; active-source "
            "stability is outside this model.");
    }
    answer += "\nProbe load " + complex_text(settings.load) + " \u03a9: voltage = " + shown(result, result.full) +
              " V; current = " + shown(result, result.load_current) + " A.";
    bundle.answer = std::move(answer);
    warn_if_ill_conditioned(bundle, result.conditioning);
}

void port_steps(SolutionBundle& bundle, bool ac, const PortSettings& settings, const PortResult& result) {
    bundle.steps = {
        {"PORT_OPEN_CIRCUIT",
         "Remove only the external load. Solve the supplied network with all sources active; its terminal voltage is "
         "the Th\u00e9venin voltage.",
         "Vth = V(" + settings.positive + ") \u2212 V(" + settings.negative + ") = " + shown(result, result.vth) + " V"},
        {"PORT_SOURCE_SUPPRESSION",
         "Set independent voltage sources to zero volts and independent current sources to zero amperes. Keep every "
         "dependent source active.",
         "Zero-voltage sources retain their branch-current unknowns and behave as ideal shorts; zero-current sources "
         "contribute no injection."},
        {"PORT_TEST_CURRENT",
         "Inject a 1 A test current into the positive port terminal and withdraw it at the negative terminal. Solve "
         "the original branch laws again.",
         "Zth = Vtest / 1 A = " + shown(result, result.zth) + " \u03a9"},
        {"PORT_MATCHING",
         ac ? "For RMS phasors and Re(Zth)>0, conjugate matching cancels the reactive part and maximizes average power."
            : "For positive DC Th\u00e9venin resistance, match the load resistance to the source resistance for maximum "
              "load power.",
         "Pmax = |Vth|\u00b2 / (4 Re(Zth))"},
        {"PORT_LOADED_REPLAY",
         "Attach the specified probe admittance to the full nodal equations, solve independently, then compare with "
         "the equivalent-circuit divider and replay KCL including the external load.",
         "Vload(full network)=" + shown(result, result.full) + "; Vload(equivalent)=" + shown(result, result.divided)},
    };
}

// The "equivalent" member: its names in ascending byte order, as every chart object.
void write_equivalent(JsonWriter& out, const Network& network, const PortSettings& settings,
                      const PortResult& result) {
    const auto complex_member = [&out](const char* name, std::complex<double> z) {
        out.key(name);
        write_complex(out, z);
    };
    out.key("equivalent").begin_object();
    if (has_match(result)) complex_member("conjugate_match", conjugate_match(network, result));
    complex_member("impedance", result.zth);
    out.key("maximum_available_power_w");
    if (has_match(result)) {
        write_finite(out, available_power(result));
    } else {
        out.null();
    }
    out.member("negative", settings.negative).key("norton_current");
    if (has_norton(result)) {
        write_complex(out, result.vth / result.zth);
    } else {
        out.null();
    }
    out.member("positive", settings.positive);
    complex_member("probe_current", result.load_current);
    complex_member("probe_load", settings.load);
    complex_member("probe_voltage_equivalent", result.divided);
    complex_member("probe_voltage_full_network", result.full);
    complex_member("vth", result.vth);
    out.end_object();
}

SolutionBundle port_report(const Network& network, const PortSettings& settings, const PortResult& result) {
    const bool ac = network.analysis == "ac";
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "port_equivalent";
    port_answer(bundle, network, settings, result);
    port_steps(bundle, ac, settings, result);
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
    write_network_chart(chart, network, result.open, replay(network, result.open, Memory{}, true).rows,
                        [&](JsonWriter& w) { write_equivalent(w, network, settings, result); },
                        [](JsonWriter&) {});
    return bundle;
}

}  // namespace

SolutionBundle port_equivalent(const Network& network, const Json& study) {
    PortSettings settings = port_settings(network, study);
    const PortResult result = port_solve(network, study, settings);
    return port_report(network, settings, result);
}

}  // namespace vantrel::workbench
