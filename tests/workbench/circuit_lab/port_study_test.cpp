/*
 * Exercises the circuit study's "port" operation, which reduces a netlist to a Thévenin/Norton
 * equivalent between two nodes and then replays a probe load on it. Each test sends a netlist and
 * a JSON payload through run(), or through failure() for rejected inputs. It then checks the
 * answer text, the rule ids, the verification status and the chart's "equivalent" section. The
 * cases are a resistive divider, near-cancelling controlled conductances, a port across an ideal
 * source, AC conjugate matching, dangling resistors and input errors. A randomized trial checks
 * the equivalent's load prediction against the reference solver from reference.hpp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "workbench/circuit_lab/exact_answers.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/study_support.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;
using C = std::complex<double>;

// Shared divider: 10 V across two 1 kΩ resistors, so node b sits at 5 V and looks back into 1k ∥
// 1k = 500 Ω.
const char* const kDivider = "V V1 a 0 10; R R1 a b 1k; R R2 b 0 1k";

TEST(PortStudy, DividerEquivalentAndProbe) {
    const SolutionBundle bundle = run(kDivider, R"({"operation":"port","positive":"b"})");
    EXPECT_EQ(bundle.domain, "circuit");
    EXPECT_EQ(bundle.topic, "port_equivalent");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    // Worked numbers: Vth = 5 V and Zth = 500 Ω, so the Norton current is 5/500 = 0.01 A and the
    // maximum power is Vth²/(4·Re Zth) = 25/2000 = 0.0125 W. With no load given, the probe here is
    // 1000 Ω: V = 5·1000/1500 ≈ 3.333 V and I = V/1000.
    EXPECT_EQ(bundle.answer,
              "Port: b (+) to 0 (\u2212)\n"
              "Th\u00e9venin voltage = 5 + j0 V\n"
              "Equivalent impedance = 500 + j0 \u03a9\n"
              "Norton short-circuit current = 0.01 + j0 A (delivered from + to \u2212)\n"
              "Maximum available load power = 0.0125 W at Zload = 500 + j0 \u03a9\n"
              "\n"
              "Probe load 1000 + j0 \u03a9: voltage = 3.33333333333 + j0 V; current = 0.00333333333333 + j0 A.");
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"PORT_OPEN_CIRCUIT", "PORT_SOURCE_SUPPRESSION",
                                                          "PORT_TEST_CURRENT", "PORT_MATCHING", "PORT_LOADED_REPLAY"}));
    test_support::expect_steps(bundle.steps, {{"PORT_OPEN_CIRCUIT", nullptr, "Vth = V(b) \u2212 V(0) = 5 + j0 V"}});
    // Three equations match the divider's three MNA unknowns: the voltages at nodes a and b and
    // the current through V1.
    EXPECT_EQ(equation_steps(bundle), 3u);
    EXPECT_EQ(bundle.steps.back().rule_id, "MNA_EQUATION");
    EXPECT_EQ(bundle.assumptions.back(), "Ideal linear DC network; capacitors are open and inductors short.");
    const Json document = chart(bundle);
    EXPECT_EQ(document.at("kind").string(), "network");
    // One branch per netlist element (V1, R1, R2).
    EXPECT_EQ(document.at("branches").array().size(), 3u);
    EXPECT_TRUE(document.at("points").array().empty());
    const Json& results = document.at("equivalent");
    EXPECT_EQ(results.at("positive").string(), "b");
    EXPECT_EQ(results.at("negative").string(), "0");
    EXPECT_NEAR(complex_of(results.at("vth")).real(), 5, 1e-12);
    EXPECT_NEAR(complex_of(results.at("impedance")).real(), 500, 1e-9);
    EXPECT_NEAR(complex_of(results.at("norton_current")).real(), 0.01, 1e-15);
    EXPECT_NEAR(complex_of(results.at("conjugate_match")).real(), 500, 1e-9);
    EXPECT_NEAR(results.at("maximum_available_power_w").number(), 0.0125, 1e-15);
    // The full network with the probe attached and the reduced equivalent must agree on the same
    // 10/3 V.
    EXPECT_NEAR(complex_of(results.at("probe_voltage_full_network")).real(), 10.0 / 3, 1e-12);
    EXPECT_NEAR(complex_of(results.at("probe_voltage_equivalent")).real(), 10.0 / 3, 1e-12);
    EXPECT_NEAR(complex_of(results.at("probe_current")).real(), 1.0 / 300, 1e-15);
}

// A controlled conductance cancelling the port's own to within 1e-17 S (a loop gain of
// 1 − 5e-15) leaves an equivalent impedance of 1e17 Ω or more beside a 1 kΩ probe: no
// cancellation of port and load, and the values refined from those typed are exact (δ = 1e-17
// and 1e-18 exactly): Vth = I/δ, Zth = 1/δ, the Norton current I and the probe's V = I/(δ + 1e-3).
TEST(PortStudy, AnImpedanceFarAboveItsProbeIsAnswered) {
    // In the first row, looking into x99 with V1 suppressed gives Rs and R1 to ground, 2e-3 S; the
    // G element removes all but δ = 1e-17 S. Then I = 5 V/1 kΩ = 0.005 A, Vth = 0.005/1e-17 = 5e14
    // V and P = Vth²/(4·Zth) = 2.5e29/4e17 = 6.25e11 W. In the second row, 1e-3 −
    // 0.000999999999999999 leaves 1e-18, so Vth = 1e15 and P = 1e30/4e18 = 2.5e11.
    const struct {
        const char* netlist;
        const char* payload;
        double current;  // I, the Norton current
        double delta;    // δ, the conductance left
        std::vector<exact_answers::Exact> expected;
    } rows[] = {
        {"V V1 x93 GND 5; R Rs x93 x99 1000; R R1 x99 gnd 1000; G G1 GND x99 x99 GND 1.99999999999999e-3",
         R"({"operation":"port","positive":"x99"})",
         0.005,
         1e-17,
         {{"Th\u00e9venin voltage", "5e14"},
          {"Equivalent impedance", "1e17"},
          {"Norton short-circuit current", "0.005"},
          {"Maximum available load power", "6.25e11"}}},
        {"I I1 0 a 0.001; R R1 a 0 1000; G G1 a 0 a 0 -0.000999999999999999", R"({"operation":"port","positive":"a"})",
         0.001,
         1e-18,
         {{"Th\u00e9venin voltage", "1e15"},
          {"Equivalent impedance", "1e18"},
          {"Norton short-circuit current", "0.001"},
          {"Maximum available load power", "2.5e11"}}},
    };
    for (const auto& row : rows) {
        const SolutionBundle bundle = run(row.netlist, row.payload);
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << row.netlist << "\n" << bundle.verification.evidence;
        exact_answers::expect_exact(bundle.answer, row.expected, false, row.netlist);
        // The probe: V = I/(δ + 1e-3) of 1 kΩ, 4.99999999999995 V and 0.999999999999999 V.
        const Json results = chart(bundle).at("equivalent");
        // Only the real part is checked, to 1e-11 V, against I/(δ + 1e-3), with the 1 kΩ probe
        // adding its 1e-3 S.
        EXPECT_NEAR(complex_of(results.at("probe_voltage_full_network")).real(), row.current / (row.delta + 1e-3), 1e-11)
            << row.netlist;
    }
}

// Suppressing V1 shorts a to ground, so Zth is zero. The Norton current and maximum power come
// back as null, the conjugate_match key is absent, and both warnings appear in this order. The
// probe still reads 10 V because the ideal source pins node a.
TEST(PortStudy, PortAcrossAnIdealSourceHasNoNortonOrMatch) {
    const SolutionBundle bundle = run(kDivider, R"({"operation":"port","positive":"a","negative":"gnd"})");
    const Json results = chart(bundle).at("equivalent");
    EXPECT_TRUE(results.at("norton_current").is_null());
    EXPECT_TRUE(results.at("maximum_available_power_w").is_null());
    EXPECT_EQ(results.find("conjugate_match"), nullptr);
    EXPECT_EQ(bundle.warnings,
              (std::vector<std::string>{"The port impedance is numerically zero. A finite Norton current cannot be "
                                        "reported for an ideal nonzero voltage source.",
                                        "No finite passive-load maximum-power claim is made when Re(Zth) is zero or "
                                        "negative; active-source stability is outside this model."}));
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical);
    EXPECT_NEAR(complex_of(results.at("probe_voltage_full_network")).real(), 10, 1e-12);
}

TEST(PortStudy, AcConjugateMatchAndReactiveProbe) {
    // Zth = 100 + 1/(jωC) at 1 kHz.
    const SolutionBundle bundle = run("V V1 a 0 1; R R1 a b 100; C C1 b c 1u; R R2 c 0 1meg",
                                      R"({"operation":"port","analysis":"ac","positive":"c","negative":"0",)"
                                      R"("load_real":50,"load_imag":-20})");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    const Json results = chart(bundle).at("equivalent");
    // The capacitor's reactance at 1 kHz is 1/(2π·1000·1e-6) ≈ 159.15 Ω, negative imaginary.
    const C zc(0, -1 / (2 * M_PI * 1000 * 1e-6));
    // Port c sees R1 plus C1 back toward the suppressed source, in parallel with R2's 1 MΩ, i.e.
    // with 1e-6 S added to that admittance.
    const C expected = 1.0 / (1.0 / (100.0 + zc) + 1e-6);
    // The tolerances are relative to |Zth|, so they scale with the impedance rather than fixing an
    // absolute ohm bound.
    EXPECT_LT(std::abs(complex_of(results.at("impedance")) - expected), 1e-9 * std::abs(expected));
    EXPECT_LT(std::abs(complex_of(results.at("conjugate_match")) - std::conj(expected)), 1e-9 * std::abs(expected));
    // A zero tolerance means the requested −20 Ω reactance must pass through unchanged.
    EXPECT_NEAR(complex_of(results.at("probe_load")).imag(), -20, 0);
}

// A resistor that hangs off the port with its far end free carries only rounding under load.
TEST(PortStudy, DanglingResistorOnThePortStaysVerified) {
    // In each netlist a resistor runs from the port's network to a node (d, or the d–e chain) that
    // nothing else touches, so it carries no current except rounding.
    for (const char* netlist : {"V V1 a 0 10; R R1 a b 1k; R R2 b 0 2k; R R3 b d 1m",
                                "V V1 a 0 7; R R1 a b 3.3k; R R2 b 0 4.7k; R R3 b d 10; R R4 d e 0.01",
                                "I I1 0 b 1m; R R2 b 0 4.7k; R R3 b d 1u; R R4 a 0 1k; V V1 a 0 3"}) {
        // A 123 Ω probe replaces the default load.
        const SolutionBundle bundle = run(netlist, R"({"operation":"port","positive":"b","load_real":123})");
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << netlist << "\n" << bundle.verification.evidence;
    }
}

TEST(PortStudy, FailureRows) {
    // Every row runs against the divider, so a and b are real nodes. "0" and "GND" are both ground
    // spellings, and with negative defaulting to ground they give a port whose two ends coincide.
    // The load rows show that reactance is refused in DC, negative or zero resistance is refused,
    // and magnitudes above 1e12 Ω are refused.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"operation":"port","positive":"b","count":2})", "Unknown field: count"},
        {R"({"operation":"port"})", "Missing field: positive"},
        {R"({"operation":"port","positive":3})", "Expected text"},
        {R"({"operation":"port","positive":"b-"})", "Node labels use 1\u201324 letters, digits or underscores"},
        {R"({"operation":"port","positive":"z"})", "Unknown node: z. Use the labels shown on the schematic."},
        {R"({"operation":"port","positive":"b","negative":"y"})", "Unknown node: y. Use the labels shown on the schematic."},
        {R"({"operation":"port","positive":"0"})", "The equivalent-circuit port needs two distinct nodes"},
        {R"({"operation":"port","positive":"GND"})", "The equivalent-circuit port needs two distinct nodes"},
        {R"({"operation":"port","positive":"b","load_real":"x"})", "Expected a finite number"},
        {R"({"operation":"port","positive":"b","load_imag":5})",
         "Probe load needs nonnegative resistance; its reactance must be zero in DC mode and magnitudes must not exceed "
         "1e12 \u03a9"},
        {R"({"operation":"port","positive":"b","load_real":-1})",
         "Probe load needs nonnegative resistance; its reactance must be zero in DC mode and magnitudes must not exceed "
         "1e12 \u03a9"},
        {R"({"operation":"port","positive":"b","analysis":"ac","load_imag":2e12})",
         "Probe load needs nonnegative resistance; its reactance must be zero in DC mode and magnitudes must not exceed "
         "1e12 \u03a9"},
        {R"({"operation":"port","positive":"b","load_real":0})",
         "The probe load cannot be zero. Use a positive load to verify the equivalent; the Norton answer separately "
         "reports short-circuit current."},
    };
    // Each message is compared in full; the two network-level refusals after this loop check only
    // their first 12 characters.
    for (const auto& [payload, message] : rows) EXPECT_EQ(failure(kDivider, payload), message) << payload;
    // A transconductance that cancels the port's conductance leaves a zero row: the network is refused.
    EXPECT_EQ(failure("V V1 a 0 1; R R1 a 0 1k; G G1 b 0 b 0 -1m; R R2 b 0 1k", R"({"operation":"port","positive":"b"})")
                  .substr(0, 12),
              "Disconnected");
    // In AC, a reactive probe that cancels the port's reactance leaves the loaded network singular:
    // the solver refuses it before the divider's own cancellation check is reached.
    EXPECT_EQ(failure("V V1 a 0 1; L L1 a b 1", R"({"operation":"port","analysis":"ac","frequency":1,)"
                                                R"("positive":"b","load_real":0,"load_imag":-6.283185307179586})")
                  .substr(0, 12),
              "Singular or ");
}

// The equivalent's prediction for a further load, checked by solving the network with that
// load attached in the independent reference solver.
TEST(PortStudy, EquivalentPredictsAnAttachedLoad) {
    // The fixed seed makes the 30 trials reproducible.
    std::mt19937_64 random(2207);
    int compared = 0;
    for (int trial = 0; trial < 30; ++trial) {
        // Odd trials run AC, even trials DC.
        const bool ac = trial % 2 == 1;
        // Gives 2 to 13 nodes and a statement budget of nodes to nodes + 11.
        const int nodes = 2 + static_cast<int>(random() % 12);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % 12), ac);
        const std::string positive = node_label(1 + random() % static_cast<unsigned>(nodes));
        // Half the time the negative end is ground; otherwise it is another random node, and an
        // equal pair skips the trial.
        const std::string negative = random() % 2 ? "0" : node_label(1 + random() % static_cast<unsigned>(nodes));
        if (positive == negative) continue;
        const std::string payload = std::string(R"({"operation":"port","analysis":")") + (ac ? "ac" : "dc") +
                                    R"(","frequency":700,"positive":")" + positive + R"(","negative":")" + negative + "\"}";
        SolutionBundle bundle;
        try {
            bundle = run(circuit.netlist(), payload);
        } catch (const std::runtime_error& e) {
            continue;  // a suppressed network can be singular
        }
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << payload << "\n" << bundle.verification.evidence;
        const Json results = chart(bundle).at("equivalent");
        const C vth = complex_of(results.at("vth"));
        const C zth = complex_of(results.at("impedance"));
        // The copy gains a 2345 Ω resistor across the port, and the reference then solves that
        // loaded network directly.
        circuit_testing::Circuit loaded = circuit;
        circuit_testing::Element probe;
        probe.type = 'R';
        probe.name = "Rprobe";
        probe.a = positive;
        probe.b = negative;
        probe.value = 2345.0;
        loaded.elements.push_back(probe);
        const auto reference = circuit_testing::reference_solution(loaded, ac, 700);
        // The reference returns nothing when its largest remaining pivot falls below 1e-13 of the
        // largest entry; such trials are skipped.
        if (!reference) continue;
        // Ground is always stored under "0" in the reference, and negative uses that spelling when
        // it picks ground.
        const auto at = [&](const std::string& node) { return node == "0" ? C() : reference->voltages.at(node); };
        const C expected = at(positive) - at(negative);
        // Thévenin divider onto the probe: V = Vth·R/(Zth + R).
        const C predicted = vth * probe.value / (zth + probe.value);
        // The tolerance scales with the largest node voltage; the 1e-300 floor keeps it from being
        // zero when every voltage vanishes.
        double scale = 1e-300;
        for (const auto& [name, v] : reference->voltages) scale = std::max(scale, std::abs(v));
        EXPECT_LT(std::abs(predicted - expected), 1e-7 * scale) << circuit.netlist() << "\n" << payload;
        ++compared;
    }
    // At least 16 of the 30 trials must reach the comparison, so skipped trials (equal nodes,
    // refused networks, singular references) cannot leave the test nearly empty.
    EXPECT_GT(compared, 15);
}

}  // namespace
}  // namespace vantrel::workbench
