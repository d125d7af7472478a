#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/reference.hpp"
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
        // node at exactly zero volts; the solver's rounding then has no voltage scale to be
        // measured against, and the check may report it.
        if (volts == 0) continue;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << payload << "\n" << bundle.verification.evidence;
        ++verified;
        const Json::Array rows = rows_of(bundle);
        for (std::size_t k = 0; k < circuit.elements.size(); ++k) {
            const double p = circuit.elements[k].value;
            const double h = 1e-6 * std::fabs(p);
            const auto at = [&](double value) {
                circuit_testing::Circuit changed = circuit;
                changed.elements[k].value = value;
                return circuit_testing::reference_solution(changed, ac, 500);
            };
            const auto up = at(p + h);
            const auto down = at(p - h);
            if (!up || !down) continue;
            double scale = 1e-300;
            for (const auto& [name, v] : up->voltages) scale = std::max(scale, std::abs(v));
            const C expected = (up->voltages.at(observe) - down->voltages.at(observe)) / (2 * h);
            const C derivative = complex_of(rows[k].at("absolute_derivative"));
            EXPECT_LT(std::abs(derivative - expected), 1e-5 * (std::abs(expected) + scale / std::fabs(p)))
                << circuit.netlist() << "\n" << circuit.elements[k].name;
        }
    }
    EXPECT_GT(verified, 20);
}

}  // namespace
}  // namespace vantrel::workbench
