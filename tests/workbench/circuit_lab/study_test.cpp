#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/study_support.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;

const char* const kNetlist = "V V1 a 0 10; R R1 a b 1k; C C1 b 0 1u";

TEST(NetworkStudy, FailureRowsInOrder) {
    struct Row {
        std::string netlist;
        std::string payload;
        std::string message;
    };
    const std::string dc_ac =
        "Network studies use DC or AC steady state; select the transient solver for initial-value calculations";
    const std::vector<Row> rows = {
        {kNetlist, "", "Missing JSON value"},
        {kNetlist, "[1]", "Expected an object"},
        {kNetlist, "{}", "Missing field: operation"},
        {kNetlist, R"({"operation":4})", "Expected text"},
        {kNetlist, R"({"operation":"port","analysis":3})", "Expected text"},
        {kNetlist, R"({"operation":"port","analysis":"transient"})", dc_ac},
        {kNetlist, R"({"operation":"nothing","analysis":"DC"})", dc_ac},
        {kNetlist, R"({"operation":"port","frequency":"x"})", "Expected a finite number"},
        {kNetlist, R"({"operation":"nothing"})", "Choose port, superposition, sweep or sensitivity study"},
        // The netlist is read before the study is chosen.
        {"R R1 a", R"({"operation":"nothing"})", "Component syntax: R R1 node1 node2 1k; V V1 plus minus 12"},
        {kNetlist, R"({"operation":"superposition","count":3})", "Unknown field: count"},
        {kNetlist, R"({"operation":"sweep","analysis":"ac","tolerance":0.1})", "Unknown field: tolerance"},
    };
    for (const Row& row : rows) EXPECT_EQ(failure(row.netlist, row.payload), row.message) << row.payload;
}

// With only the study's name the network is read in DC: the capacitor is open, the equation
// listing follows the study's own steps.
TEST(NetworkStudy, DefaultsAndEquationListing) {
    const SolutionBundle bundle = run(kNetlist, R"({"operation":"superposition"})");
    EXPECT_EQ(bundle.topic, "network_superposition");
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"SUPERPOSITION_SOURCE", "SUPERPOSITION_SUM"}));
    ASSERT_EQ(equation_steps(bundle), 3u);
    EXPECT_EQ(bundle.steps[2].rule_id, "MNA_EQUATION");
    EXPECT_EQ(chart(bundle).at("analysis").string(), "dc");
    // The sweep's listing shows the matrix at the starting frequency.
    const SolutionBundle sweep = run(kNetlist, R"({"operation":"sweep","analysis":"ac","frequency":50,"count":2})");
    const SolutionBundle analysis =
        run(kNetlist, R"({"operation":"superposition","analysis":"ac","frequency":50})");
    ASSERT_EQ(equation_steps(sweep), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sweep.steps[sweep.steps.size() - 3 + k].expression,
                  analysis.steps[analysis.steps.size() - 3 + k].expression);
    }
}

// Every study writes its chart straight into the bundle, member by member; read back into a
// value tree and dumped, as the charts were once made, it gives the same text: the members in
// ascending byte order of their names and every number in the same form.
TEST(NetworkStudy, ChartsAreTheDumpsOfTheirValueTrees) {
    std::mt19937_64 random(2718);
    int charts = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const bool ac = trial % 2 == 1;
        const int nodes = 2 + static_cast<int>(random() % 12);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + 2 + static_cast<int>(random() % 12), ac);
        const std::string analysis = ac ? "ac" : "dc";
        const std::string node = node_label(1 + random() % static_cast<unsigned>(nodes));
        const std::vector<std::string> payloads = {
            R"({"operation":"port","positive":")" + node + R"(","analysis":")" + analysis + R"(","load_real":470})",
            R"({"operation":"superposition","analysis":")" + analysis + R"(","frequency":321})",
            R"({"operation":"sweep","analysis":"ac","count":9,"observe":")" + node + R"("})",
            R"({"operation":"sensitivity","analysis":")" + analysis + R"(","observe":")" + node + R"("})"};
        for (const std::string& payload : payloads) {
            SolutionBundle bundle;
            try {
                bundle = run(circuit.netlist(), payload);
            } catch (const std::runtime_error&) {
                continue;
            }
            const std::string text = bundle.visual.json();
            EXPECT_EQ(chart(bundle).dump(), text) << circuit.netlist() << "\n" << payload;
            ++charts;
        }
    }
    EXPECT_GT(charts, 150);
}

}  // namespace
}  // namespace vantrel::workbench
