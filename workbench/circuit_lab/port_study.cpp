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

}  // namespace

SolutionBundle port_equivalent(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "positive", "negative", "load_real", "load_imag"});
    const std::string positive = node_name(study.at("positive").string());
    const std::string negative = node_name(study.text("negative", "0"));
    require_node(network, positive);
    require_node(network, negative);
    if (positive == negative) fail("The equivalent-circuit port needs two distinct nodes");
    const bool ac = network.analysis == "ac";

    const OperatingPoint open = operating_point(network);
    const std::complex<double> vth = voltage(network, open.x, positive) - voltage(network, open.x, negative);

    Network suppressed = network;
    for (Part& part : suppressed.parts) {
        if (part.type == 'V' || part.type == 'I') part.value = 0.0;
    }
    Part test;
    test.type = 'I';
    test.name = test_source_name(suppressed);
    test.a = negative;
    test.b = positive;
    test.value = 1.0;
    suppressed.parts.push_back(std::move(test));
    const OperatingPoint tested = operating_point(suppressed);
    const std::complex<double> zth = voltage(suppressed, tested.x, positive) - voltage(suppressed, tested.x, negative);

    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "port_equivalent";
    std::string answer = "Port: " + positive + " (+) to " + negative + " (\u2212)\nTh\u00e9venin voltage = " +
                         complex_text(vth) + " V\nEquivalent impedance = " + complex_text(zth) + " \u03a9\n";
    Json::Object results;
    results.emplace("positive", Json(positive));
    results.emplace("negative", Json(negative));
    results.emplace("vth", complex_json(vth));
    results.emplace("impedance", complex_json(zth));
    if (modulus(zth) > kZero) {
        const std::complex<double> norton = vth / zth;
        answer += "Norton short-circuit current = " + complex_text(norton) + " A (delivered from + to \u2212)\n";
        results.emplace("norton_current", complex_json(norton));
    } else {
        results.emplace("norton_current", Json(nullptr));
        bundle.warnings.push_back(
            "The port impedance is numerically zero. A finite Norton current cannot be reported for an ideal nonzero "
            "voltage source.");
    }
    if (zth.real() > kZero) {
        const std::complex<double> match = ac ? std::conj(zth) : std::complex<double>(zth.real(), 0.0);
        const double magnitude = modulus(vth);
        const double power = magnitude * magnitude / (4.0 * zth.real());
        results.emplace("conjugate_match", complex_json(match));
        results.emplace("maximum_available_power_w", Json(power));
        answer += "Maximum available load power = " + format(power, 12) + " W at Zload = " + complex_text(match) +
                  " \u03a9\n";
    } else {
        results.emplace("maximum_available_power_w", Json(nullptr));
        bundle.warnings.push_back(
            "No finite passive-load maximum-power claim is made when Re(Zth) is zero or negative; active-source "
            "stability is outside this model.");
    }
    bundle.steps = {
        {"PORT_OPEN_CIRCUIT",
         "Remove only the external load. Solve the supplied network with all sources active; its terminal voltage is "
         "the Th\u00e9venin voltage.",
         "Vth = V(" + positive + ") \u2212 V(" + negative + ") = " + complex_text(vth) + " V"},
        {"PORT_SOURCE_SUPPRESSION",
         "Set independent voltage sources to zero volts and independent current sources to zero amperes. Keep every "
         "dependent source active.",
         "Zero-voltage sources retain their branch-current unknowns and behave as ideal shorts; zero-current sources "
         "contribute no injection."},
        {"PORT_TEST_CURRENT",
         "Inject a 1 A test current into the positive port terminal and withdraw it at the negative terminal. Solve "
         "the original branch laws again.",
         "Zth = Vtest / 1 A = " + complex_text(zth) + " \u03a9"},
        {"PORT_MATCHING",
         ac ? "For RMS phasors and Re(Zth)>0, conjugate matching cancels the reactive part and maximizes average power."
            : "For positive DC Th\u00e9venin resistance, match the load resistance to the source resistance for maximum "
              "load power.",
         "Pmax = |Vth|\u00b2 / (4 Re(Zth))"},
    };
    double worst = worse(open.worst, tested.worst);

    const double resistance = study.numeric("load_real", 1000.0);
    const double reactance = study.numeric("load_imag", 0.0);
    const std::complex<double> load(resistance, reactance);
    if (resistance < 0.0 || resistance > 1e12 || std::fabs(reactance) > 1e12 || (!ac && reactance != 0.0)) {
        fail("Probe load needs nonnegative resistance; its reactance must be zero in DC mode and magnitudes must not "
             "exceed 1e12 \u03a9");
    }
    if (modulus(load) < kZero) {
        fail("The probe load cannot be zero. Use a positive load to verify the equivalent; the Norton answer "
             "separately reports short-circuit current.");
    }

    const int p = index(network, positive);
    const int q = index(network, negative);
    StampedSystem system = stamp(network, Memory{});
    admittance(system.matrix, p, q, 1.0 / load);
    const LinearSolution loaded = solve_linear(std::move(system.matrix), system.rhs);
    const std::complex<double> full = voltage(network, loaded.x, positive) - voltage(network, loaded.x, negative);
    // Kept after the loaded solve: a load that cancels the port impedance makes the loaded
    // network singular, so the solver refuses it first.
    const std::complex<double> total = zth + load;
    if (modulus(total) < kZero) {
        fail("The port and load impedances cancel; the ideal loaded system has no finite ordinary solution");
    }
    const std::complex<double> load_current = vth / total;
    const std::complex<double> divided = load * load_current;
    const double probe = modulus(full - divided) / std::max({modulus(divided), modulus(full), 1.0});
    worst = worse(worse(worst, probe), loaded.residual);

    const std::vector<Terminals> ends = terminals(network);
    const Scales scales = network_scales(network, loaded.x);
    NodeSums sums(network.nodes.size());
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        const Part& part = network.parts[k];
        sums.inject(ends[k].a, ends[k].b, element_current(network, part, ends[k], loaded.x, 0.0),
                    current_reach(network, part, scales, 0.0));
    }
    sums.inject(p, q, full / load, 2.0 * scales.volts / modulus(load));
    worst = worse(worst, sums.worst());

    results.emplace("probe_load", complex_json(load));
    results.emplace("probe_voltage_full_network", complex_json(full));
    results.emplace("probe_voltage_equivalent", complex_json(divided));
    results.emplace("probe_current", complex_json(load_current));
    answer += "\nProbe load " + complex_text(load) + " \u03a9: voltage = " + complex_text(full) +
              " V; current = " + complex_text(load_current) + " A.";
    bundle.answer = std::move(answer);
    bundle.steps.push_back({"PORT_LOADED_REPLAY",
                            "Attach the specified probe admittance to the full nodal equations, solve independently, "
                            "then compare with the equivalent-circuit divider and replay KCL including the external "
                            "load.",
                            "Vload(full network)=" + complex_text(full) + "; Vload(equivalent)=" + complex_text(divided)});
    bundle.assumptions = {
        "The supplied netlist excludes the external load. Existing components remain part of the source network, even "
        "if connected across the port.",
        "Dependent sources remain active during impedance measurement. An internally singular source-suppressed "
        "network is rejected.",
        ac ? "Single-frequency linear steady state; source magnitudes are RMS. The equivalent is valid at this "
             "frequency only."
           : "Ideal linear DC network; capacitors are open and inductors short.",
    };
    study_verification(bundle, worst, "open/test-source branch laws and independent loaded MNA",
                       "Three operating-point constructions checked", kTolerance);

    Json::Object chart;
    chart.emplace("kind", Json("network"));
    chart.emplace("analysis", Json(network.analysis));
    chart.emplace("nodes", Json(node_rows(network, open.x)));
    chart.emplace("branches", Json(replay(network, open.x, Memory{}, true).rows));
    chart.emplace("points", Json(Json::Array{}));
    chart.emplace("equivalent", Json(std::move(results)));
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
