/*
 * Exercises the superposition study end to end through the shared helpers `run`, `failure` and
 * `chart`. It checks the answer text, the failure messages and the chart's per-source contribution
 * records. Those records are compared with the reference solver run on copies of each circuit that
 * keep one independent source. Random DC and AC networks must verify without false alarms. The
 * last test works below the study: it stamps and factorizes a network once, solves each
 * single-source right-hand side with those factors, and shows that `superposition_mismatch` and
 * `replay` accept the true responses but reject one nudged by a ten-thousandth of the voltage
 * scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/circuit_lab/study_support.hpp"
#include "workbench/circuit_lab/typed_system.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;
using C = std::complex<double>;

// A single divider: V(b) = 9·2k/(1k + 2k) = 6 V, so the one contribution, the sum and the
// all-sources solve all print 6 + j0.
TEST(SuperpositionStudy, OneSourceContributesTheWholeAnswer) {
    const SolutionBundle bundle = run("V V1 a 0 9; R R1 a b 1k; R R2 b 0 2k", R"({"operation":"superposition"})");
    EXPECT_EQ(bundle.answer, "Contributions to V(b)\nV1: 6 + j0 V\nSum = 6 + j0 V\nAll-sources solve = 6 + j0 V");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    EXPECT_EQ(bundle.verification.method, "individual source KCL and all-unknown superposition");
    // One SUPERPOSITION_SOURCE step per independent source, then the sum step; its "3 unknowns
    // compared" counts the node voltages a and b plus V1's branch current.
    test_support::expect_steps(bundle.steps, {{"SUPERPOSITION_SOURCE"}, {"SUPERPOSITION_SUM", nullptr, "3 unknowns compared"}});
    // The chart holds one contribution record per independent source, here only V1, with the
    // observed node's voltage as a complex {real, imag} pair.
    const Json contributions = chart(bundle).at("contributions");
    ASSERT_EQ(contributions.array().size(), 1u);
    EXPECT_EQ(contributions.array()[0].at("source").string(), "V1");
    EXPECT_NEAR(complex_of(contributions.array()[0].at("observed_voltage")).real(), 6, 1e-12);
}

// "gnd" names the reference node, so the answer shows V(0), and every contribution and the total
// are exactly zero.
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
    // Only the first 38 characters are compared, up to "residual="; the residual's value after it
    // depends on rounding.
    EXPECT_EQ(bundle.steps[0].expression.substr(0, 38), "V(c) from V1 = 9 + j0 V; KCL residual=");
}

TEST(SuperpositionStudy, FailureRows) {
    // R0 plus 17 current sources, one more than the 16 independent sources the study accepts.
    std::string seventeen = "R R0 a 0 1k";
    for (int k = 1; k <= 17; ++k) seventeen += "; I I" + std::to_string(k) + " 0 a 1m";
    // The last row has only a controlled source, so zero independent sources hits the same bound
    // as seventeen.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","observe":1})"},
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","observe":"q"})"},
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","observe":"a b"})"},
        {"V V1 a 0 1; R R1 a 0 1k", R"({"operation":"superposition","frequency_high":3})"},
        {seventeen, R"({"operation":"superposition"})"},
        {"R R1 a 0 1k; E E1 b 0 a 0 2; R R2 b 0 1k", R"({"operation":"superposition"})"},
    };
    // Messages pair with the rows above by index.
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
// and their sum against the full solution, per node and per branch current, to `tolerance` of
// the largest voltage or current.
void expect_contributions_match(const circuit_testing::Circuit& circuit, bool ac, const SolutionBundle& bundle,
                                double tolerance) {
    // The reference is solved at 321 Hz, the frequency the callers' payloads ask for.
    const auto full = circuit_testing::reference_solution(circuit, ac, 321);
    ASSERT_TRUE(full) << circuit.netlist();
    // The floors keep each tolerance above zero when every voltage or current is zero; EXPECT_LT
    // would otherwise fail even on exact agreement, since 0 < 0 is false.
    double v_scale = 1e-300, i_scale = 1e-300;
    for (const auto& [name, v] : full->voltages) v_scale = std::max(v_scale, std::abs(v));
    for (const auto& [name, i] : full->currents) i_scale = std::max(i_scale, std::abs(i));
    std::map<std::string, C> voltage_sum, current_sum;
    const Json document = chart(bundle);
    std::size_t source = 0;
    for (const circuit_testing::Element& element : circuit.elements) {
        if (element.type != 'V' && element.type != 'I') continue;
        // The copy zeroes every other independent source; controlled sources keep their gains, as
        // the study's own single-source runs do.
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
            EXPECT_LT(std::abs(complex_of(row.at("voltage")) - alone->voltages.at(node)), tolerance * v_scale);
        }
        // The reference contributions are summed per node and per branch, so the study's
        // all-sources rows can be checked against both that sum and the full reference solution.
        for (const auto& [node, v] : alone->voltages) voltage_sum[node] += v;
        for (const auto& [name, i] : alone->currents) current_sum[name] += i;
    }
    // Every contribution record must have been matched to an independent source: no extras.
    EXPECT_EQ(source, document.at("contributions").array().size());
    for (const Json& row : document.at("nodes").array()) {
        const std::string node = row.at("node").string();
        EXPECT_LT(std::abs(voltage_sum[node] - full->voltages.at(node)), tolerance * v_scale) << node;
        EXPECT_LT(std::abs(complex_of(row.at("voltage")) - voltage_sum[node]), tolerance * v_scale) << node;
    }
    for (const Json& row : document.at("branches").array()) {
        const std::string name = row.at("component").string();
        EXPECT_LT(std::abs(current_sum[name] - full->currents.at(name)), tolerance * i_scale) << name;
        EXPECT_LT(std::abs(complex_of(row.at("current")) - current_sum[name]), tolerance * i_scale) << name;
    }
}

// Random networks at several sizes, DC and AC.
TEST(SuperpositionStudy, ContributionsSumToTheFullSolution) {
    // Fixed seed, so the 24 networks are the same on every run; even trials are DC and odd ones
    // AC, with 2 to 21 nodes.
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
        // A refusal is accepted only when the reference solver also fails, or when the source
        // count is outside 1–16.
        try {
            bundle = run(circuit.netlist(), payload);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(!full || std::string(e.what()) == "Superposition needs 1\u201316 independent sources")
                << circuit.netlist() << "\n" << e.what();
            continue;
        }
        // Once the study succeeds, the reference must have a solution to compare against.
        ASSERT_TRUE(full) << circuit.netlist();
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << bundle.verification.evidence;
        // 1e-8 of the largest voltage or current; the every-25th check in the larger random test
        // allows 1e-6.
        expect_contributions_match(circuit, ac, bundle, 1e-8);
        ++compared;
    }
    EXPECT_GT(compared, 12);
}

// A DC network of 25 elements, found among random ones, in which the responses of six current
// sources leave every node voltage at exactly zero.
const char* const kRoundingResponses =
    "R R1 n1 0 12.094527732918262\n"
    "R R2 n2 n1 14.341896753311472\n"
    "V V3 n1 n2 1.8824818605972187\n"
    "I I4 gnd n1 -0.0060866610806435172\n"
    "V V5 n1 GND -8.0550128211942127\n"
    "I I6 GND n1 0.0073825491931574375\n"
    "G G7 n2 0 0 n2 -0.0001081036311247251\n"
    "R R8 n1 n2 2942.4223705700574\n"
    "F F9 n1 gnd V5 -0.51265439026230231\n"
    "I I10 n1 n2 0.002418787359649773\n"
    "F F11 gnd n1 V3 0.86528824063142784\n"
    "G G12 gnd n1 n1 n1 -9.8744228383254584e-05\n"
    "R R13 n2 n1 549.69786933510784\n"
    "I I14 n2 n1 -0.0091005550791588129\n"
    "R R15 n2 n1 29113.633866444321\n"
    "I I16 gnd n1 0.0032167423851561967\n"
    "I I17 0 n2 -0.0081360559851436868\n"
    "F F18 n1 n2 V5 -0.46740498406749692\n"
    "F F19 n2 n1 V5 -0.021572285466129548\n"
    "R R20 0 n1 360.93269393310476\n"
    "G G21 n2 0 n1 n2 -0.00043532090729548061\n"
    "R R22 n1 gnd 30724.002302044639\n"
    "R R23 GND n1 424.58468775480873\n"
    "R R24 n1 n2 29110.167535783403\n"
    "F F25 GND n2 V5 0.82567520015318518";

// A current source whose response leaves every node voltage at exactly zero (its current runs
// through voltage-defined elements) is solved as rounding; that is no failure. Networks found
// among random ones: DC with 25 elements and AC with 13.
TEST(SuperpositionStudy, AResponseOfRoundingAloneIsNoFalseAlarm) {
    // Each case pairs a netlist with its analysis; the AC netlist writes sources as
    // magnitude@degrees.
    const std::vector<std::pair<std::string, bool>> cases = {
        {kRoundingResponses,
         false},
        {
        "R R1 n1 0 12134.492559234463\n"
        "R R2 n2 GND 44919.114528862759\n"
        "L L3 n2 n1 1.8990062612034836e-05\n"
        "F F4 GND n1 L3 -0.77223792609898134\n"
        "F F5 0 n1 L3 -0.22081224602801353\n"
        "V V6 GND n2 0.86630785508736352@-120.94540339925499\n"
        "I I7 GND n1 0.0085381561010895099@-97.621525950653691\n"
        "I I8 gnd n1 -0.00096728139715354189@137.05693882680589\n"
        "I I9 n2 0 -0.006934120268925344@-83.689174592908387\n"
        "I I10 n2 gnd -0.0040832218973911611@67.492739157481424\n"
        "R R11 n1 gnd 594.3908614854372\n"
        "R R12 0 n1 33.224495175925718\n"
        "I I13 n2 GND -0.0087834306775855936@-166.68124810483005",
         true},
    };
    // Both networks must come out verified: a zero-voltage response has to be taken as rounding,
    // not as a broken law.
    for (const auto& [netlist, ac] : cases) {
        const SolutionBundle bundle = run(
            netlist, std::string(R"({"operation":"superposition","frequency":321,"analysis":")") + (ac ? "ac" : "dc") + "\"}");
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << netlist << "\n" << bundle.verification.evidence;
    }
}

// Random networks with controlled and current sources, DC and AC, from 2 to 21 nodes: no false
// alarm, and the contributions of every 25th agree with the reference solver.
TEST(SuperpositionStudy, RandomNetworksRaiseNoFalseAlarm) {
    int verified = 0;
    // Two seeds of 1000 trials each, alternating DC and AC.
    for (const std::uint64_t seed : {1u, 3u}) {
        std::mt19937_64 random(seed);
        for (int trial = 0; trial < 1000; ++trial) {
            const bool ac = trial % 2 == 1;
            const int nodes = 2 + static_cast<int>(random() % 20);
            const auto circuit =
                circuit_testing::random_circuit(random, nodes, nodes + 4 + static_cast<int>(random() % 20), ac);
            const std::string payload =
                std::string(R"({"operation":"superposition","frequency":321,"analysis":")") + (ac ? "ac" : "dc") + "\"}";
            SolutionBundle bundle;
            try {
                bundle = run(circuit.netlist(), payload);
            } catch (const std::runtime_error&) {
                continue;
            }
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
                << circuit.netlist() << "\n" << bundle.verification.evidence;
            // The slower comparison with the reference solver runs only on trials 0, 25, 50, …
            if (trial % 25 == 0) expect_contributions_match(circuit, ac, bundle, 1e-6);
            ++verified;
            // Stops at the first failure so one bad generator state does not print hundreds of
            // failures.
            if (HasFailure()) return;
        }
    }
    // At least 1900 of the 2000 random networks must be accepted and verified, so most draws reach
    // the checks.
    EXPECT_GT(verified, 1900);
}

// What the answer says of the observed node is what the chart's rows show of it, for every
// contribution and the all-sources solution: in an AC network whose responses hold parts far
// below the double resolution of the rest of their numbers (V21's imaginary part at n5 is
// about 5e-17 of its real part), and in random AC networks.
TEST(SuperpositionStudy, TheObservedVoltagesAreTheChartsRows) {
    // The hand-built network comes first; 40 random AC networks, each observed at a random node,
    // are appended after it.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"R R1 n1 0 1.8meg; R R2 n2 n1 1m; R R3 n3 n1 5.6m; R R4 n4 n1 1meg; R R5 n5 n3 5.6k; R R6 n6 n4 1meg; "
         "R R7 n7 n2 3.9k; R R8 n8 0 6.8; R R9 n9 n2 4.7k; R R10 n10 n4 1.2; R R11 n11 n7 5.6; R R12 n12 n8 3.3m; "
         "V V13 n9 n10 9; R R14 n1 n9 5.6meg; V V15 n7 0 1@90; C C16 n3 n2 1n; V V17 n5 n1 10; "
         "E E18 n9 n12 n11 n10 100; E E19 n7 n4 n12 n11 -1; I I20 n5 n1 3.3m; V V21 n9 n7 10",
         "n5"},
    };
    std::mt19937_64 random(29);
    for (int trial = 0; trial < 40; ++trial) {
        const int nodes = 2 + static_cast<int>(random() % 12);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + 4 + static_cast<int>(random() % 12), true);
        cases.emplace_back(circuit.netlist(), node_label(1 + random() % static_cast<unsigned>(nodes)));
    }
    int checked = 0;
    for (const auto& test_case : cases) {
        const std::string& netlist = test_case.first;
        // A local reference is used because a structured binding cannot be captured by the lambda
        // in C++17.
        const std::string& observe = test_case.second;  // a name the lambda below can capture
        std::string payload = R"({"operation":"superposition","analysis":"ac","frequency":60,"observe":")";
        payload += observe;
        payload += "\"}";
        SolutionBundle bundle;
        try {
            bundle = run(netlist, payload);
        } catch (const std::runtime_error&) {
            continue;
        }
        const Json document = chart(bundle);
        // Returns the observed node's voltage from a chart's node rows, or zero when no row names
        // that node.
        const auto row_of = [&observe](const Json& rows) {
            for (const Json& row : rows.array()) {
                if (row.at("node").string() == observe) return complex_of(row.at("voltage"));
            }
            return C();
        };
        for (const Json& record : document.at("contributions").array()) {
            // Exact equality, not a tolerance: the observed voltage of each record must be the
            // very number in its node rows, even where one part is far below the other's
            // resolution.
            EXPECT_EQ(complex_of(record.at("observed_voltage")), row_of(record.at("nodes")))
                << netlist << "\n" << record.at("source").string();
        }
        // The all-sources row is formatted with `complex_text`, and that exact text must appear in
        // the answer.
        const std::string all = complex_text(row_of(document.at("nodes")));
        EXPECT_NE(bundle.answer.find("All-sources solve = " + all + " V"), std::string::npos) << netlist << "\n" << all;
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

// One contribution changed by a ten-thousandth of the study's largest node voltage fails both
// its replay and the sum, at several scales; unchanged, both pass.
TEST(SuperpositionStudy, APerturbedContributionFails) {
    // A DC and an AC network with a controlled source, and the rounding-response network, so the
    // check runs at several voltage scales.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V V1 a 0 9; I I1 0 b 2m; R R1 a b 1k; R R2 b 0 2k", "dc"},
        {"V V1 a 0 1m@30; I I1 0 b 1u@-60; R R1 a b 1meg; C C1 b 0 10p; E E1 c 0 b 0 5; R R2 c 0 100k", "ac"},
        {kRoundingResponses,
         "dc"},
    };
    for (const auto& [netlist, analysis] : cases) {
        // The network is read as the study would read it, with the analysis and a 321 Hz frequency
        // supplied as options.
        const Network network = read_network(ProblemSpec{"workbench", "network_study", netlist, "", "manual"},
                                              Json(Json::Object{{"analysis", Json(analysis)}, {"frequency", Json(321.0)}}));
        // Indices of the independent voltage and current sources, in part order.
        std::vector<std::size_t> sources;
        for (std::size_t p = 0; p < network.parts.size(); ++p) {
            if (network.parts[p].type == 'V' || network.parts[p].type == 'I') sources.push_back(p);
        }
        StampedSystem system = stamp(network, Memory{});
        // Factorized once; each single-source solve reuses these factors, because only the
        // right-hand side changes between sources.
        const FactorizedSystem factors(std::move(system.matrix), system.stamped);
        const std::vector<Terminals> ends = terminals(network);
        const std::vector<double> state(network.parts.size(), 0.0);
        const ComplexVector all = factors.solve(system.rhs).x;
        // The allowance starts as the rounding bound of the all-sources solve and gains each
        // single-source solve's bound below, giving a per-unknown budget for the superposition
        // sum.
        std::vector<double> allowance = factors.rounding_bounds(all, TypedForcing(network, ends).steady().magnitude);
        std::vector<Network> singles;
        std::vector<ComplexVector> responses;
        for (const std::size_t s : sources) {
            // Each single-source network is kept, because its replay and its rounding bound need
            // it again later.
            singles.push_back(single_source(network, sources, s));
            responses.push_back(factors.solve(stamp(singles.back(), Memory{}).rhs).x);
            const std::vector<double> bound =
                factors.rounding_bounds(responses.back(), TypedForcing(singles.back(), ends).steady().magnitude);
            for (std::size_t i = 0; i < allowance.size(); ++i) allowance[i] += bound[i];
        }
        // A response replayed on its own network within the rounding bounds of its solve.
        const auto replayed = [&](std::size_t k, const ComplexVector& x) {
            const std::vector<double> bound =
                factors.rounding_bounds(x, TypedForcing(singles[k], ends).steady().magnitude);
            return replay(singles[k], ends, x, state, false, bound);
        };
        // Unperturbed, the responses add up to the all-sources solution within the allowance.
        EXPECT_LE(superposition_mismatch(network, responses, all, allowance), 1e-7) << netlist;
        const double volts = network_scales(network, all).volts;
        for (std::size_t k = 0; k < sources.size(); ++k) {
            EXPECT_LE(replay_worst(replayed(k, responses[k])), 1e-7) << netlist << " " << k;
            std::vector<ComplexVector> changed = responses;
            // Only the first unknown of response k moves, by 1e-4 of the network's voltage scale;
            // `changed` is a fresh copy for each k, so later sources start from the true
            // responses.
            changed[k][0] += 1e-4 * volts;
            // That single change must show both in the sum's mismatch and in the replay of the
            // response on its own network.
            EXPECT_GT(superposition_mismatch(network, changed, all, allowance), 1e-7) << netlist << " " << k;
            EXPECT_GT(replay_worst(replayed(k, changed[k])), 1e-7) << netlist << " " << k;
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
