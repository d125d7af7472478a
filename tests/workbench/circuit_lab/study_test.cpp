#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/exact_answers.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/solver.hpp"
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

// Every number of a text that does not continue a name ("V1", "R2"): its digits from the first
// to the last nonzero one.
std::vector<int> digit_counts(const std::string& text) {
    std::vector<int> counts;
    const auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || (i > 0 && name_char(text[i - 1]))) continue;
        std::string digits;
        std::size_t j = i;
        for (; j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'); ++j) {
            if (text[j] != '.') digits += text[j];
        }
        if (j < text.size() && text[j] == 'e') {  // the exponent is no digit of the value
            ++j;
            while (j < text.size() && (text[j] == '+' || text[j] == '-' || std::isdigit(static_cast<unsigned char>(text[j])))) ++j;
        }
        i = j;
        const auto first = digits.find_first_not_of('0');
        counts.push_back(first == std::string::npos ? 0 : static_cast<int>(digits.find_last_not_of('0') - first + 1));
    }
    return counts;
}

// "a + jb" or "a - jb" right after `marker` in the answer.
std::complex<double> phasor_after(const std::string& answer, const std::string& marker) {
    const std::string rest = answer.substr(answer.find(marker) + marker.size());
    std::size_t used = 0;
    const double real = std::stod(rest, &used);
    const std::string tail = rest.substr(used);
    const double imag = std::stod(tail.substr(4));
    return {real, tail.compare(0, 4, " - j") == 0 ? -imag : imag};
}

// Five gain stages of 100 drive an RC load: the network operation warns on it in DC and at
// 839 MHz, where its condition estimate exceeds 1e8 though its scaled pivots do not spread.
// Every study of it carries the same warning, and its answers, refined from the values as
// typed, are right to the last of their 12 digits against V(g) computed here in long double;
// the chain of two stages warns in none.
TEST(NetworkStudy, IllConditionedNetworksWarnAndStillShowRightDigits) {
    const std::string ill_conditioned =
        "V V1 a 0 1; E E1 b 0 a 0 100; E E2 c 0 b 0 100; E E3 d 0 c 0 100; E E4 e 0 d 0 100; E E5 f 0 e 0 100; "
        "R R1 f g 1k; C C1 g 0 1p; R R2 g 0 1k";
    const std::string well_conditioned =
        "V V1 a 0 1; E E1 b 0 a 0 100; E E2 c 0 b 0 100; R R1 c g 1k; C C1 g 0 1p; R R2 g 0 1k";
    const char* const warning =
        "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher precision when necessary.";
    const struct {
        std::string analysis;  // members of the study document
        double frequency;      // 0 in DC
    } analyses[] = {{R"("analysis":"dc")", 0.0}, {R"("analysis":"ac","frequency":839e6)", 839e6}};
    const struct {
        std::string study;
        std::string marker;  // where the answer states V(g), empty where it does not
        bool ac_only;
    } studies[] = {
        {R"("operation":"port","positive":"g")", "Th\u00e9venin voltage = ", false},
        {R"("operation":"superposition","observe":"g")", "All-sources solve = ", false},
        {R"("operation":"sensitivity","observe":"g")", "Local sensitivities of V(g) = ", false},
        {R"("operation":"sweep","observe":"g","frequency_high":1e9,"count":2)", "", true},
    };
    for (const auto& analysis : analyses) {
        const Json options = Json::parse("{" + analysis.analysis + "}");
        const Network network = read_network(ProblemSpec{"", "network", ill_conditioned, "", ""}, options);
        const StampedSystem system = stamp(network, Memory{});
        const FactorizedSystem::Conditioning conditioning =
            FactorizedSystem(system.matrix, system.stamped).conditioning();
        ASSERT_TRUE(conditioning.ill) << analysis.analysis;
        // V(g) = 1e10·Zp/(R1 + Zp), Zp = R2 || 1/(jωC1).
        using Exact = std::complex<long double>;
        const long double omega = 2 * std::numbers::pi_v<long double> * analysis.frequency;
        const Exact admittance = Exact(1e-3L, omega * 1e-12L);
        const Exact exact = 1e10L / (1.0L + 1000.0L * admittance);
        const std::complex<double> expected(static_cast<double>(exact.real()), static_cast<double>(exact.imag()));
        for (const auto& study : studies) {
            if (study.ac_only && analysis.frequency == 0.0) continue;
            const std::string payload = "{" + study.study + "," + analysis.analysis + "}";
            const SolutionBundle bundle = run(ill_conditioned, payload);
            EXPECT_EQ(std::count(bundle.warnings.begin(), bundle.warnings.end(), warning), 1) << payload;
            for (const int digits : digit_counts(bundle.answer)) EXPECT_LE(digits, 12) << payload << "\n" << bundle.answer;
            if (!study.marker.empty()) {
                // Each part within one unit of its own 12th digit.
                const std::complex<double> shown = phasor_after(bundle.answer, study.marker);
                for (const auto& [got, want] : {std::pair{shown.real(), expected.real()}, {shown.imag(), expected.imag()}}) {
                    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 11);
                    EXPECT_LE(std::fabs(got - want), unit) << payload << "\n" << bundle.answer;
                }
            }
            const SolutionBundle fine = run(well_conditioned, payload);
            EXPECT_EQ(std::count(fine.warnings.begin(), fine.warnings.end(), warning), 0) << payload;
        }
    }
}

// Textbook circuits whose exact answers hold zeros: an RC lag and an RL branch at DC, a balanced
// bridge, an inductor shorting a node (with a light and a heavy load beside it), a port at a
// source's own node and a series resonance. Through "network" and every study, each verifies
// (no rounding is taken for a broken law), and every printed number is the exact value,
// worked out beforehand with exact rational arithmetic (60 digits for the resonance), correctly
// rounded to 12 digits, exact zeros as 0; a number shown with fewer digits is so rounded, and
// only under the warning that says so.
TEST(NetworkStudy, TextbookZerosAreExactInTheNetworkAndEveryStudy) {
    using exact_answers::Exact;
    const struct {
        const char* netlist;
        const char* analysis;  // members of the study document
        std::vector<Exact> network, superposition, sensitivity, port;  // port at the first node
        const char* port_node;
    } circuits[] = {
        {"V V1 n1 0 9; R R1 n1 n2 1k; C C1 n2 0 100n", R"("analysis":"dc")",
         {{"V(n1)", "9"}, {"V(n2)", "9"}, {"I(V1)", "0"}, {"I(R1)", "0"}, {"I(C1)", "0"}},
         {{"V1", "9"}, {"Sum", "9"}, {"All-sources solve", "9"}},
         {{"Local sensitivities of V(n2)", "9"}, {"dV/d(V1)", "1"}, {"dV/d(R1)", "0"}, {"dV/d(C1)", "0"}},
         {{"Thévenin voltage", "9"}, {"Equivalent impedance", "0"}}, "n1"},
        {"V V1 a 0 5; R R1 a b 10; R R2 a c 10; R R3 b c 10; R R4 b 0 10; R R5 c 0 10", R"("analysis":"dc")",
         {{"V(a)", "5"}, {"V(b)", "2.5"}, {"V(c)", "2.5"}, {"I(V1)", "-0.5"}, {"I(R1)", "0.25"}, {"I(R2)", "0.25"},
          {"I(R3)", "0"}, {"I(R4)", "0.25"}, {"I(R5)", "0.25"}},
         {{"V1", "2.5"}, {"Sum", "2.5"}, {"All-sources solve", "2.5"}},
         {{"Local sensitivities of V(c)", "2.5"}, {"dV/d(V1)", "0.5"}, {"dV/d(R1)", "-0.03125"},
          {"dV/d(R2)", "-0.09375"}, {"dV/d(R3)", "0"}, {"dV/d(R4)", "0.03125"}, {"dV/d(R5)", "0.09375"}},
         {{"Thévenin voltage", "5"}, {"Equivalent impedance", "0"}}, "a"},
        {"I I1 0 a 1; L L1 a 0 1m; R R1 a 0 1; R R2 a b 1; R R3 b 0 1k", R"("analysis":"dc")",
         {{"V(a)", "0"}, {"V(b)", "0"}, {"I(I1)", "1"}, {"I(L1)", "1"}, {"I(R1)", "0"}, {"I(R2)", "0"}, {"I(R3)", "0"}},
         {{"I1", "0"}, {"Sum", "0"}, {"All-sources solve", "0"}},
         {{"Local sensitivities of V(b)", "0"}, {"dV/d(I1)", "0"}, {"dV/d(L1)", "0"}, {"dV/d(R1)", "0"},
          {"dV/d(R2)", "0"}, {"dV/d(R3)", "0"}},
         {{"Thévenin voltage", "0"}, {"Equivalent impedance", "0"}}, "a"},
        {"I I1 0 a 1; L L1 a 0 1m; R R1 a 0 1; R R2 a b 1; R R3 b 0 1", R"("analysis":"dc")",
         {{"V(a)", "0"}, {"V(b)", "0"}, {"I(I1)", "1"}, {"I(L1)", "1"}, {"I(R1)", "0"}, {"I(R2)", "0"}, {"I(R3)", "0"}},
         {{"I1", "0"}, {"Sum", "0"}, {"All-sources solve", "0"}},
         {{"Local sensitivities of V(b)", "0"}, {"dV/d(I1)", "0"}, {"dV/d(L1)", "0"}, {"dV/d(R1)", "0"},
          {"dV/d(R2)", "0"}, {"dV/d(R3)", "0"}},
         {{"Thévenin voltage", "0"}, {"Equivalent impedance", "0"}}, "a"},
        {"V V1 a 0 12; R R2 a b 1; R R5 b 0 4.7; R R3 0 a 1", R"("analysis":"dc")",
         {{"V(a)", "12"}, {"V(b)", "9.894736842105263157894737"}, {"I(V1)", "-14.10526315789473684210526"},
          {"I(R2)", "2.105263157894736842105263"}, {"I(R5)", "2.105263157894736842105263"}, {"I(R3)", "-12"}},
         {{"V1", "9.894736842105263157894737"}, {"Sum", "9.894736842105263157894737"},
          {"All-sources solve", "9.894736842105263157894737"}},
         {{"Local sensitivities of V(b)", "9.894736842105263157894737"}, {"dV/d(V1)", "0.8245614035087719298245614"},
          {"dV/d(R2)", "-1.735918744228993536472761"}, {"dV/d(R5)", "0.3693444136657433056325023"},
          {"dV/d(R3)", "0"}},
         {{"Thévenin voltage", "12"}, {"Equivalent impedance", "0"}}, "a"},
        {"V V1 a 0 2; R R1 a b 4; L L1 b 0 1m", R"("analysis":"dc")",
         {{"V(a)", "2"}, {"V(b)", "0"}, {"I(V1)", "-0.5"}, {"I(R1)", "0.5"}, {"I(L1)", "0.5"}},
         {{"V1", "0"}, {"Sum", "0"}, {"All-sources solve", "0"}},
         {{"Local sensitivities of V(b)", "0"}, {"dV/d(V1)", "0"}, {"dV/d(R1)", "0"}, {"dV/d(L1)", "0"}},
         {{"Thévenin voltage", "2"}, {"Equivalent impedance", "0"}}, "a"},
        {"V V1 a 0 1; R R1 a b 10; L L1 b c 10m; C C1 c 0 1u", R"("analysis":"ac","frequency":1591.5494309)",
         {{"V(a)", "1"},
          {"V(b)", "5.672729113838609861825205e-20", "-2.381749171058659119923751e-10"},
          {"V(c)", "2.381749171087022765493113e-9", "-10.00000000011908745798637"},
          {"I(V1)", "-0.09999999999999999999432727", "-2.381749171058659119923751e-11"},
          {"I(R1)", "0.09999999999999999999432727", "2.381749171058659119923751e-11"},
          {"I(C1)", "0.09999999999999999999432727", "2.381749171058659119923751e-11"}},
         {{"V1", "2.381749171087022765493113e-9", "-10.00000000011908745798637"},
          {"Sum", "2.381749171087022765493113e-9", "-10.00000000011908745798637"},
          {"All-sources solve", "2.381749171087022765493113e-9", "-10.00000000011908745798637"}},
         {{"Local sensitivities of V(c)", "2.381749171087022765493113e-9", "-10.00000000011908745798637"},
          {"dV/d(V1)", "2.381749171087022765493113e-9", "-10.00000000011908745798637"},
          {"dV/d(R1)", "-4.763498342174045530716005e-10", "1.000000000011908745685182"},
          {"dV/d(L1)", "-9999.999999999999998298181", "-4.763498342117318239577281e-6"},
          {"dV/d(C1)", "-100000000.0047634983251559", "9999999.952484104035678641"}},
         {{"Thévenin voltage", "1"}, {"Equivalent impedance", "0"}}, "a"},
    };
    const std::string fewer = "only the ";
    const auto warned = [&fewer](const SolutionBundle& bundle) {
        return std::any_of(bundle.warnings.begin(), bundle.warnings.end(),
                           [&fewer](const std::string& w) { return w.find(fewer) != std::string::npos; });
    };
    for (const auto& circuit : circuits) {
        const std::string analysis = circuit.analysis;
        const SolutionBundle network = circuit_analysis(
            ProblemSpec{"workbench", "network", circuit.netlist, "{" + analysis + "}", "manual"});
        EXPECT_EQ(network.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist << "\n" << network.verification.evidence;
        exact_answers::expect_exact(network.answer, circuit.network, warned(network), circuit.netlist);
        const std::string port = std::string(R"("operation":"port","positive":")") + circuit.port_node + "\"";
        const std::vector<std::pair<std::string, const std::vector<Exact>*>> studies = {
            {R"("operation":"superposition")", &circuit.superposition},
            {R"("operation":"sensitivity")", &circuit.sensitivity},
            {port, &circuit.port},
        };
        for (const auto& [study, expected] : studies) {
            const SolutionBundle bundle = run(circuit.netlist, "{" + study + "," + analysis + "}");
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
                << circuit.netlist << " " << study << "\n" << bundle.verification.evidence;
            exact_answers::expect_exact(bundle.answer, *expected, warned(bundle), circuit.netlist + (" " + study));
        }
        if (analysis.find("ac") != std::string::npos) {
            const SolutionBundle sweep = run(circuit.netlist, "{\"operation\":\"sweep\"," + analysis + "}");
            EXPECT_EQ(sweep.verification.status, VerificationStatus::verified_numerical) << sweep.verification.evidence;
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
