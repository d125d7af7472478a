#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/circuit_lab/study_support.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;
using C = std::complex<double>;

Json::Array rows_of(const SolutionBundle& bundle) { return chart(bundle).at("sensitivities").array(); }

TEST(SensitivityStudy, DcDividerDerivatives) {
    const SolutionBundle bundle = run("V V1 a 0 12; R R1 a b 1k; R R2 b 0 2k", R"({"operation":"sensitivity"})");
    EXPECT_EQ(bundle.topic, "component_sensitivity");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    const Json::Array rows = rows_of(bundle);
    ASSERT_EQ(rows.size(), 3u);
    // V(b) = 12·R2/(R1 + R2): dV/dV1 = 2/3, dV/dR1 = −12·R2/(R1+R2)², dV/dR2 = 12·R1/(R1+R2)².
    const double expected[] = {2.0 / 3, -12 * 2000 / 9e6, 12 * 1000 / 9e6};
    for (std::size_t k = 0; k < 3; ++k) {
        const Json& row = rows[k];
        EXPECT_NEAR(complex_of(row.at("absolute_derivative")).real(), expected[k], 1e-12 * std::fabs(expected[k]));
        EXPECT_NEAR(complex_of(row.at("finite_difference")).real(), expected[k], 1e-8 * std::fabs(expected[k]));
    }
    EXPECT_NEAR(complex_of(rows[0].at("normalized_sensitivity")).real(), 1, 1e-12);
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"IMPLICIT_SENSITIVITY", "REUSED_SENSITIVITY_LU",
                                                          "SENSITIVITY_FOUR_POINT_CHECK", "FIRST_ORDER_TOLERANCE"}));
    EXPECT_NE(bundle.answer.find("\n\nFirst-order worst-direction voltage-change estimate for simultaneous \u00b11% "
                                 "parameter changes: "),
              std::string::npos);
}

// A capacitor cannot move a DC solution: both estimates are exactly zero and the study passes.
TEST(SensitivityStudy, DcCapacitorIsExactlyZero) {
    for (const char* netlist : {"V V1 a 0 10; R R1 a b 1k; R R2 b 0 2k; C C1 b 0 1u",
                                "V V1 a 0 5; R R1 a b 1k; C C1 b 0 1u; L L1 b c 1m; R R2 c 0 3.3k"}) {
        const SolutionBundle bundle = run(netlist, R"({"operation":"sensitivity"})");
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << netlist << "\n" << bundle.verification.evidence;
        for (const Json& row : rows_of(bundle)) {
            const char type = row.at("component").string()[0];
            if (type != 'C' && type != 'L') continue;
            EXPECT_EQ(complex_of(row.at("absolute_derivative")), C()) << netlist;
            EXPECT_EQ(complex_of(row.at("finite_difference")), C()) << netlist;
            EXPECT_EQ(row.at("cross_check").number(), 0) << netlist;
        }
    }
}

TEST(SensitivityStudy, ZeroValuedPartAndGroundObserved) {
    const SolutionBundle sensing = run("V V1 a 0 10; V Vs a b 0; R R1 b 0 1k", R"({"operation":"sensitivity","observe":"b"})");
    EXPECT_EQ(sensing.verification.status, VerificationStatus::verified_numerical) << sensing.verification.evidence;
    const Json row = rows_of(sensing)[1];
    EXPECT_EQ(row.at("parameter").number(), 0);
    EXPECT_EQ(row.at("first_order_bound_v").number(), 0);
    EXPECT_NEAR(complex_of(row.at("absolute_derivative")).real(), -1, 1e-12);

    const SolutionBundle ground = run("V V1 a 0 10; R R1 a b 1k; R R2 b 0 1k", R"({"operation":"sensitivity","observe":"0"})");
    for (const Json& r : rows_of(ground)) {
        EXPECT_TRUE(r.at("normalized_sensitivity").is_null());
        EXPECT_EQ(complex_of(r.at("absolute_derivative")), C());
    }
    EXPECT_EQ(ground.verification.status, VerificationStatus::verified_numerical);
}

TEST(SensitivityStudy, FailureRows) {
    const char* const netlist = "V V1 a 0 12; R R1 a b 1k; R R2 b 0 2k";
    const std::string tolerance = "Component tolerance must be a fraction in (0, 0.5]";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"operation":"sensitivity","count":3})", "Unknown field: count"},
        {R"({"operation":"sensitivity","observe":"q","tolerance":0})", "Unknown node: q. Use the labels shown on the schematic."},
        {R"({"operation":"sensitivity","tolerance":"x"})", "Expected a finite number"},
        {R"({"operation":"sensitivity","tolerance":0.6})", tolerance},
        {R"({"operation":"sensitivity","tolerance":0})", tolerance},
        {R"({"operation":"sensitivity","tolerance":-0.1})", tolerance},
        {R"({"operation":"sensitivity","tolerance":0.5})", "(no failure)"},
    };
    for (const auto& [payload, message] : rows) EXPECT_EQ(failure(netlist, payload), message) << payload;
    // 32 nodes and 13 branch unknowns: 33 parts · 4 · 45³ · 4 · 41³ exceeds 1.2e7.
    EXPECT_EQ(failure(chain(12), R"({"operation":"sensitivity"})"), "Sensitivity cross-check budget exceeded. Use a smaller network.");
    EXPECT_EQ(failure(chain(12), R"({"operation":"sensitivity","tolerance":0})"), tolerance);
}

// The reference derivative of V(observe) in element k: a central difference of the reference
// solver with its own small step; nothing where a perturbed network is singular.
std::optional<C> reference_derivative(const circuit_testing::Circuit& circuit, std::size_t k, bool ac,
                                      const std::string& observe, double& scale) {
    const double p = circuit.elements[k].value;
    const double h = 1e-6 * std::fabs(p);
    const auto at = [&](double value) {
        circuit_testing::Circuit changed = circuit;
        changed.elements[k].value = value;
        return circuit_testing::reference_solution(changed, ac, 500);
    };
    const auto up = at(p + h);
    const auto down = at(p - h);
    if (!up || !down) return std::nullopt;
    scale = 1e-300;
    for (const auto& [name, v] : up->voltages) scale = std::max(scale, std::abs(v));
    return (up->voltages.at(observe) - down->voltages.at(observe)) / (2 * h);
}

// Random networks pass the study's own check, and each derivative agrees with a central
// difference of the reference solver taken here with its own step.
TEST(SensitivityStudy, DerivativesMatchAnIndependentDifference) {
    std::mt19937_64 random(90210);
    int verified = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const bool ac = trial % 2 == 1;
        const int nodes = 2 + static_cast<int>(random() % 10);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % 10), ac);
        const std::string observe = node_label(1 + random() % static_cast<unsigned>(nodes));
        const std::string payload = std::string(R"({"operation":"sensitivity","frequency":500,"observe":")") + observe +
                                    R"(","analysis":")" + (ac ? "ac" : "dc") + "\"}";
        SolutionBundle bundle;
        try {
            bundle = run(circuit.netlist(), payload);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(circuit_testing::reference_solution(circuit, ac, 500)) << circuit.netlist() << "\n" << e.what();
            continue;
        }
        const auto nominal = circuit_testing::reference_solution(circuit, ac, 500);
        ASSERT_TRUE(nominal);
        double volts = 0;
        for (const auto& [name, v] : nominal->voltages) volts = std::max(volts, std::abs(v));
        // Sources whose currents only circulate through voltage-defined elements leave every
        // node at exactly zero volts; the derivatives are then rounding with no voltage scale
        // to compare them at here (RoundingOverTheStepIsNoFailure covers such a network).
        if (volts == 0) continue;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << payload << "\n" << bundle.verification.evidence;
        ++verified;
        const Json::Array rows = rows_of(bundle);
        for (std::size_t k = 0; k < circuit.elements.size(); ++k) {
            double scale = 0;
            const auto expected = reference_derivative(circuit, k, ac, observe, scale);
            if (!expected) continue;
            const C derivative = complex_of(rows[k].at("absolute_derivative"));
            EXPECT_LT(std::abs(derivative - *expected), 1e-5 * (std::abs(*expected) + scale / std::fabs(circuit.elements[k].value)))
                << circuit.netlist() << "\n" << circuit.elements[k].name;
        }
    }
    EXPECT_GT(verified, 20);
}

// Wherever every analytic derivative equals the reference derivative, the study verifies,
// networks whose node voltages are all exactly zero included; and each row's cross-check is the
// relative difference of its two estimates, no larger than its own tolerance.
TEST(SensitivityStudy, AnExactDerivativeNeverFailsItsCheck) {
    struct Scale {
        std::uint64_t seed;
        int trials;
        int least_nodes;
        int more_nodes;
    };
    int exact = 0;
    for (const Scale scale : {Scale{90210, 120, 2, 10}, Scale{4711, 40, 12, 10}, Scale{77, 300, 2, 3}}) {
        std::mt19937_64 random(scale.seed);
        for (int trial = 0; trial < scale.trials; ++trial) {
            const bool ac = trial % 2 == 1;
            const int nodes = scale.least_nodes + static_cast<int>(random() % static_cast<unsigned>(scale.more_nodes));
            const auto circuit =
                circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % 10), ac);
            const std::string observe = node_label(1 + random() % static_cast<unsigned>(nodes));
            const std::string payload = std::string(R"({"operation":"sensitivity","frequency":500,"observe":")") +
                                        observe + R"(","analysis":")" + (ac ? "ac" : "dc") + "\"}";
            SolutionBundle bundle;
            try {
                bundle = run(circuit.netlist(), payload);
            } catch (const std::runtime_error&) {
                continue;
            }
            const Json::Array rows = rows_of(bundle);
            bool all_exact = true;
            for (std::size_t k = 0; k < circuit.elements.size(); ++k) {
                const Json& row = rows[k];
                const C d = complex_of(row.at("absolute_derivative"));
                const C f = complex_of(row.at("finite_difference"));
                const double largest = std::max(std::abs(d), std::abs(f));
                EXPECT_NEAR(row.at("cross_check").number(), largest == 0 ? 0 : std::abs(d - f) / largest,
                            1e-12 * row.at("cross_check").number() + 1e-300);
                double volts = 0;
                const auto expected = reference_derivative(circuit, k, ac, observe, volts);
                const double p = std::fabs(circuit.elements[k].value);
                all_exact = all_exact && expected && std::abs(d - *expected) < 1e-5 * (std::abs(*expected) + volts / p);
            }
            if (!all_exact) continue;
            ++exact;
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
                << circuit.netlist() << "\n" << payload << "\n" << bundle.verification.evidence;
            for (const Json& row : rows) {
                EXPECT_LE(row.at("cross_check").number(), row.at("cross_check_tolerance").number())
                    << circuit.netlist() << "\n" << row.at("component").string();
            }
        }
    }
    EXPECT_GT(exact, 300);
}

// A derivative the difference cannot tell from rounding: every node voltage is exactly zero, the
// analytic derivatives are exactly zero, and the differences are rounding over a small step.
TEST(SensitivityStudy, RoundingOverTheStepIsNoFailure) {
    const char* const netlist =
        "R R1 n1 0 4287.9104175171824; R R2 n2 GND 1560.5074192498657; R R3 n3 n2 672.19392355201001; "
        "I I4 n1 n2 0.0078584280768908537; I I5 n3 gnd -0.0070798700518750479; "
        "E E6 n1 n2 0 n2 -0.83121520891196876; E E7 GND n3 n3 gnd 0.09731030596978274";
    const SolutionBundle bundle = run(netlist, R"({"operation":"sensitivity","observe":"n2"})");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    for (const Json& row : rows_of(bundle)) {
        EXPECT_LE(row.at("cross_check").number(), row.at("cross_check_tolerance").number()) << row.dump();
        EXPECT_LT(std::abs(complex_of(row.at("finite_difference"))), 1e-9) << row.dump();
    }
}

// The same comparison refuses a derivative that is wrong by a thousandth (where the exact one is
// zero: a thousandth of the network's largest derivative, or 1e-9 where all are zero), at
// several scales.
TEST(SensitivityStudy, AWrongDerivativeStillFails) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V V1 a 0 12; R R1 a b 1k; R R2 b 0 2k; C C1 b 0 1u", R"({"analysis":"dc","frequency":1000})"},
        {"V V1 a 0 1@45; R R1 a b 10meg; C C1 b 0 2p; L L1 b c 1m; R R2 c 0 1meg",
         R"({"analysis":"ac","frequency":1e6})"},
        {"I I1 0 a 30u; R R1 a 0 0.01; G G1 b 0 a 0 2; R R2 b 0 5m; E E1 c 0 b 0 3; R R3 c 0 1",
         R"({"analysis":"dc","frequency":1000})"},
        {"R R1 n1 0 4287.9104175171824; R R2 n2 GND 1560.5074192498657; R R3 n3 n2 672.19392355201001; "
         "I I4 n1 n2 0.0078584280768908537; I I5 n3 gnd -0.0070798700518750479; "
         "E E6 n1 n2 0 n2 -0.83121520891196876; E E7 GND n3 n3 gnd 0.09731030596978274",
         R"({"analysis":"dc","frequency":1000})"},
    };
    for (const auto& [netlist, options] : cases) {
        const Network network =
            read_network(ProblemSpec{"workbench", "network_study", netlist, "", "manual"}, Json::parse(options));
        const std::string observe = network.nodes.back();
        const Json::Array rows =
            rows_of(run(netlist, R"({"operation":"sensitivity",)" + options.substr(1, options.size() - 2) + "}"));
        double largest = 0;
        for (const Json& row : rows) largest = std::max(largest, std::abs(complex_of(row.at("absolute_derivative"))));
        for (std::size_t k = 0; k < network.parts.size(); ++k) {
            const double p = network.parts[k].value;
            const Difference difference = central_difference(network, k, p != 0 ? std::fabs(p) * 1e-3 : 1e-4, observe);
            const C d = complex_of(rows[k].at("absolute_derivative"));
            const C wrong = d != C() ? d * 1.001 : C(largest > 0 ? 1e-3 * largest : 1e-9);
            EXPECT_TRUE(cross_check(d, 0.0, difference).passed()) << netlist << " " << network.parts[k].name;
            EXPECT_FALSE(cross_check(wrong, 0.0, difference).passed()) << netlist << " " << network.parts[k].name;
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
