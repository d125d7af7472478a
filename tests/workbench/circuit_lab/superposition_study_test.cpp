#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/study_support.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;
using C = std::complex<double>;

TEST(SuperpositionStudy, OneSourceContributesTheWholeAnswer) {
    const SolutionBundle bundle = run("V V1 a 0 9; R R1 a b 1k; R R2 b 0 2k", R"({"operation":"superposition"})");
    EXPECT_EQ(bundle.answer, "Contributions to V(b)\nV1: 6 + j0 V\nSum = 6 + j0 V\nAll-sources solve = 6 + j0 V");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    EXPECT_EQ(bundle.verification.method, "individual source KCL and all-unknown superposition");
    test_support::expect_steps(bundle.steps, {{"SUPERPOSITION_SOURCE"}, {"SUPERPOSITION_SUM", nullptr, "3 unknowns compared"}});
    const Json contributions = chart(bundle).at("contributions");
    ASSERT_EQ(contributions.array().size(), 1u);
    EXPECT_EQ(contributions.array()[0].at("source").string(), "V1");
    EXPECT_NEAR(complex_of(contributions.array()[0].at("observed_voltage")).real(), 6, 1e-12);
}

TEST(SuperpositionStudy, GroundObservedGivesZeros) {
    const SolutionBundle bundle = run("V V1 a 0 9; I I1 0 b 2m; R R1 a b 1k; R R2 b 0 2k",
                                      R"({"operation":"superposition","observe":"gnd"})");
    EXPECT_EQ(bundle.answer,
              "Contributions to V(0)\nV1: 0 + j0 V\nI1: 0 + j0 V\nSum = 0 + j0 V\nAll-sources solve = 0 + j0 V");
}

// The dependent source keeps amplifying node b in both single-source runs: V1 alone gives
// V(b) = 4.5 V, I1 alone 2 mA into 1k || 1k = 1 V, and E1 doubles each.
TEST(SuperpositionStudy, DependentSourcesStayActive) {
    const SolutionBundle bundle =
        run("V V1 a 0 9; I I1 0 b 2m; R R1 a b 1k; R R2 b 0 1k; E E1 c 0 b 0 2; R R3 c 0 1k",
            R"({"operation":"superposition","observe":"c"})");
    EXPECT_EQ(bundle.answer, "Contributions to V(c)\nV1: 9 + j0 V\nI1: 2 + j0 V\nSum = 11 + j0 V\nAll-sources solve = 11 + j0 V");
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"SUPERPOSITION_SOURCE", "SUPERPOSITION_SOURCE", "SUPERPOSITION_SUM"}));
    EXPECT_EQ(bundle.steps[0].expression.substr(0, 38), "V(c) from V1 = 9 + j0 V; KCL residual=");
}

TEST(SuperpositionStudy, FailureRows) {
    std::string seventeen = "R R0 a 0 1k";
    for (int k = 1; k <= 17; ++k) seventeen += "; I I" + std::to_string(k) + " 0 a 1m";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","observe":1})"},
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","observe":"q"})"},
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","observe":"a b"})"},
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","frequency_high":3})"},
        {seventeen, R"({"operation":"superposition"})"},
        {"R R1 a 0 1k; E E1 b 0 a 0 2; R R2 b 0 1k", R"({"operation":"superposition"})"},
    };
    const std::vector<std::string> messages = {
        "Expected text",
        "Unknown node: q. Use the labels shown on the schematic.",
        "Node labels use 1\u201324 letters, digits or underscores",
        "Unknown field: frequency_high",
        "Superposition needs 1\u201316 independent sources",
        "Superposition needs 1\u201316 independent sources",
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(failure(rows[k].first, rows[k].second), messages[k]) << rows[k].second;
    }
}

// Every source's contribution against the reference solver with the other sources at zero,
// and their sum against the full solution, per node and per branch current.
TEST(SuperpositionStudy, ContributionsSumToTheFullSolution) {
    std::mt19937_64 random(611);
    int compared = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const bool ac = trial % 2 == 1;
        const int nodes = 2 + static_cast<int>(random() % 20);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + 4 + static_cast<int>(random() % 20), ac);
        const std::string payload =
            std::string(R"({"operation":"superposition","frequency":321,"analysis":")") + (ac ? "ac" : "dc") + "\"}";
        const auto full = circuit_testing::reference_solution(circuit, ac, 321);
        SolutionBundle bundle;
        try {
            bundle = run(circuit.netlist(), payload);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(!full || std::string(e.what()) == "Superposition needs 1\u201316 independent sources")
                << circuit.netlist() << "\n" << e.what();
            continue;
        }
        ASSERT_TRUE(full) << circuit.netlist();
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << bundle.verification.evidence;
        double v_scale = 1e-300, i_scale = 1e-300;
        for (const auto& [name, v] : full->voltages) v_scale = std::max(v_scale, std::abs(v));
        for (const auto& [name, i] : full->currents) i_scale = std::max(i_scale, std::abs(i));
        std::map<std::string, C> voltage_sum, current_sum;
        const Json document = chart(bundle);
        std::size_t source = 0;
        for (const circuit_testing::Element& element : circuit.elements) {
            if (element.type != 'V' && element.type != 'I') continue;
            circuit_testing::Circuit single = circuit;
            for (circuit_testing::Element& other : single.elements) {
                if ((other.type == 'V' || other.type == 'I') && other.name != element.name) other.value = 0;
            }
            const auto alone = circuit_testing::reference_solution(single, ac, 321);
            ASSERT_TRUE(alone);
            const Json& record = document.at("contributions").array().at(source++);
            EXPECT_EQ(record.at("source").string(), element.name);
            for (const Json& row : record.at("nodes").array()) {
                const std::string node = row.at("node").string();
                EXPECT_LT(std::abs(complex_of(row.at("voltage")) - alone->voltages.at(node)), 1e-8 * v_scale);
            }
            for (const auto& [node, v] : alone->voltages) voltage_sum[node] += v;
            for (const auto& [name, i] : alone->currents) current_sum[name] += i;
        }
        EXPECT_EQ(source, document.at("contributions").array().size());
        for (const Json& row : document.at("nodes").array()) {
            const std::string node = row.at("node").string();
            EXPECT_LT(std::abs(voltage_sum[node] - full->voltages.at(node)), 1e-8 * v_scale) << node;
            EXPECT_LT(std::abs(complex_of(row.at("voltage")) - voltage_sum[node]), 1e-8 * v_scale) << node;
        }
        for (const Json& row : document.at("branches").array()) {
            const std::string name = row.at("component").string();
            EXPECT_LT(std::abs(current_sum[name] - full->currents.at(name)), 1e-8 * i_scale) << name;
            EXPECT_LT(std::abs(complex_of(row.at("current")) - current_sum[name]), 1e-8 * i_scale) << name;
        }
        ++compared;
    }
    EXPECT_GT(compared, 12);
}

}  // namespace
}  // namespace vantrel::workbench
