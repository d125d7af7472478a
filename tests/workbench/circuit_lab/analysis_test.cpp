#include "workbench/circuit_lab/circuit_lab.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/exact_answers.hpp"
#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/transient.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using C = std::complex<double>;

const std::vector<std::string> kAssumptions = {
    "Ideal linear lumped components. Node 0 is ground. Each branch current is positive from its first terminal to "
    "its second.",
    "R in ohms, C in farads, L in henries, sources in volts/amperes. M means mega; m means milli.",
    "No diode, transistor, saturation, transmission-line, thermal or switching-device model is inferred from a "
    "drawing.",
};
const char* const kEulerWarning =
    "Backward Euler is a first-order, numerically damped approximation. Reduce h until the answer converges for your "
    "required accuracy. Plotted node voltages begin at t=h; the initial conditions apply to capacitor voltages and "
    "inductor currents at t=0.";
const char* const kRc = "V V1 a 0 5; R R1 a b 1k; C C1 b 0 1u";

SolutionBundle analyse(const std::string& netlist, const std::string& options = "") {
    return circuit_analysis(ProblemSpec{"workbench", "network", netlist, options, "manual"});
}

SolutionBundle circuit_testing_study(const std::string& netlist, const std::string& payload) {
    return network_study(ProblemSpec{"workbench", "network_study", netlist, payload, "manual"});
}

std::string failure(const std::string& netlist, const std::string& options = "") {
    return test_support::failure_message([&] { analyse(netlist, options); });
}

Json chart(const SolutionBundle& bundle) { return Json::parse(bundle.visual.json(), 1u << 22); }

C complex_of(const Json& value) { return {value.at("real").number(), value.at("imag").number()}; }

std::vector<std::string> rule_ids(const SolutionBundle& bundle) {
    std::vector<std::string> ids;
    for (const Step& step : bundle.steps) ids.push_back(step.rule_id);
    return ids;
}

// "<name> = <value> <unit>" lines of the answer, read back as numbers: "a + jb" or a real.
std::map<std::string, C> printed(const std::string& answer) {
    std::map<std::string, C> values;
    for (const std::string& line : split(answer, '\n')) {
        const auto equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        std::string text = line.substr(equals + 3);
        text = text.substr(0, text.rfind(' '));
        const auto j = text.find(" j");
        C value;
        if (j == std::string::npos) {
            value = std::strtod(text.c_str(), nullptr);
        } else {
            const double imag = std::strtod(text.c_str() + j + 2, nullptr);
            value = {std::strtod(text.c_str(), nullptr), text[j - 1] == '-' ? -imag : imag};
        }
        values[line.substr(0, equals)] = value;
    }
    return values;
}

// The answer and the chart built the plain way, as values dumped by Json: the shown solution's
// branch rows (branch_rows), node_rows of its shown voltages and the transient points in one
// object, each value as shown from the refined solution. The operation writes both straight into
// text and must agree with this byte for byte.
struct Written {
    std::string answer;
    std::string visual;
};

Written through_value_tree(const std::string& netlist, const std::string& payload) {
    const Json options = payload.empty() ? Json(Json::Object{}) : Json::parse(payload);
    const Network network = read_network(ProblemSpec{"workbench", "network", netlist, payload, "manual"}, options);
    const std::vector<Terminals> ends = terminals(network);
    Memory memory = initial_memory(network, options);
    ComplexVector x;
    std::optional<ShownSolution> solution;
    std::vector<Json> points;
    double refinement = 0.0;
    if (network.analysis == "transient") {
        const Json* steps_option = options.find("steps");
        const int steps = steps_option == nullptr ? 100 : steps_option->integer(1, 2000);
        const std::string observe = options.text("observe", network.nodes.back());
        Transient run = integrate(network, options, steps, observe, true);
        Network refined = network;
        refined.step /= 2;
        const Transient half = integrate(refined, options, 2 * steps, observe, false);
        double computed = 0.0;
        Bounded largest;
        for (std::size_t i = 0; i < network.nodes.size(); ++i) {
            computed = std::max(computed, std::abs(run.x[i] - half.x[i]));
            const Bounded gap = bounded(run.exact)[i].re - bounded(half.exact)[i].re;
            largest = {std::max(largest.value, wide_abs(gap.value)), std::max(largest.error, gap.error)};
        }
        Showing show(Level::refined);
        refinement = show(largest, computed, std::max(run.scale, half.scale));
        for (const TimePoint& point : run.points) {
            points.emplace_back(Json::Array{Json(point.time), Json(show(point.exact, point.volts, run.scale))});
        }
        x = std::move(run.x);
        memory = std::move(run.memory);
        solution = show_solution(show, network, ends, run.exact, x, part_state(network, memory), run.exact_state,
                                 run.scale);
    } else {
        SteadySolve solve = solve_steady(network, ends);
        x = solve.solution.x();
        DigitCount count;
        solution = shown_in_one_step(count, [&](Showing& show) { return show_solution(show, solve.solution); });
    }
    const auto quantity = [&](C value) {
        return network.analysis == "ac" ? complex_text(value) : format(value.real(), 12);
    };
    Written written;
    written.answer = "Node voltages relative to ground\n";
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        written.answer += "V(" + network.nodes[i] + ") = " + quantity(solution->nodes[i]) + " V\n";
    }
    written.answer += "\nBranch currents (first terminal to second)\n";
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        written.answer += "I(" + network.parts[p].name + ") = " + quantity(solution->branches[p].current) + " A\n";
    }
    written.visual = Json(Json::Object{
                              {"analysis", Json(network.analysis)},
                              {"branches", Json(branch_rows(network, solution->branches))},
                              {"kind", Json("network")},
                              {"label", Json("Transient observation-node voltage")},
                              {"nodes", Json(node_rows(network, solution->nodes))},
                              {"points", Json(std::move(points))},
                              {"refinement_volts", Json(refinement)},
                          })
                         .dump();
    return written;
}

TEST(NetworkOperation, DcSourceAndResistor) {
    const SolutionBundle bundle = analyse("V V1 a 0 5; R R1 a 0 1k");
    EXPECT_EQ(bundle.status, "success");
    EXPECT_EQ(bundle.domain, "circuit");
    EXPECT_EQ(bundle.topic, "network_analysis");
    EXPECT_EQ(bundle.answer,
              "Node voltages relative to ground\nV(a) = 5 V\n\nBranch currents (first terminal to second)\n"
              "I(V1) = -0.005 A\nI(R1) = 0.005 A\n");
    const std::vector<std::vector<std::string>> steps = {
        {"MNA_UNKNOWNS",
         "Assign one voltage to every non-ground node and a branch-current unknown to each voltage-defined element.",
         "1 node voltages + 1 branch currents"},
        {"BRANCH_LAW", "Stamp V1 into the node KCL and voltage-constraint equations.", "Va - Vb = 5 + j0"},
        {"BRANCH_LAW", "Stamp R1 into the node KCL and voltage-constraint equations.", "I = (V(a) - V(0)) / 1000"},
        {"SCALED_PIVOT_LU",
         "Solve the modified nodal equations using scaled partial pivoting; then substitute into the original "
         "equations.",
         "normalized matrix residual = 0"},
        {"CIRCUIT_REPLAY",
         "Reconstruct each branch current from its constitutive law, sum currents at every node and check total "
         "absorbed/delivered power.",
         "matrix=0; KCL=0; constraints=0; power balance=0 (normalized)"},
    };
    ASSERT_EQ(bundle.steps.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(bundle.steps[i].rule_id, steps[i][0]);
        EXPECT_EQ(bundle.steps[i].explanation, steps[i][1]);
        EXPECT_EQ(bundle.steps[i].expression, steps[i][2]);
    }
    EXPECT_EQ(bundle.assumptions, kAssumptions);
    EXPECT_TRUE(bundle.warnings.empty());
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(bundle.verification.method, "original branch laws, KCL and total complex-power balance");
    EXPECT_EQ(bundle.verification.evidence, "matrix=0; KCL=0; constraints=0; power balance=0 (normalized)");

    const Json document = chart(bundle);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.object()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"analysis", "branches", "kind", "label", "nodes", "points",
                                              "refinement_volts"}));
    EXPECT_EQ(document.at("kind").string(), "network");
    EXPECT_EQ(document.at("analysis").string(), "dc");
    EXPECT_EQ(document.at("label").string(), "Transient observation-node voltage");
    EXPECT_TRUE(document.at("points").array().empty());
    EXPECT_EQ(document.at("refinement_volts").number(), 0);
    ASSERT_EQ(document.at("nodes").array().size(), 1u);
    EXPECT_EQ(document.at("nodes").array()[0].at("node").string(), "a");
    EXPECT_EQ(complex_of(document.at("nodes").array()[0].at("voltage")), C(5));
    const auto& branches = document.at("branches").array();
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_EQ(branches[0].at("component").string(), "V1");
    EXPECT_NEAR(complex_of(branches[0].at("power")).real(), -0.025, 1e-17);
    EXPECT_NEAR(complex_of(branches[1].at("current")).real(), 0.005, 1e-18);
    // The visual holds numbers with 17 digits, so they read back exactly.
    EXPECT_NE(bundle.visual.json().find("0.0050000000000000001"), std::string::npos);
}

TEST(NetworkOperation, AcAnswersPhasorsAndAddsTheSteadyStateAssumption) {
    const SolutionBundle bundle = analyse("V V1 a 0 5; R R1 a 0 1k", R"({"analysis": "ac", "frequency": 50})");
    EXPECT_EQ(bundle.answer,
              "Node voltages relative to ground\nV(a) = 5 + j0 V\n\nBranch currents (first terminal to second)\n"
              "I(V1) = -0.005 + j0 A\nI(R1) = 0.005 + j0 A\n");
    ASSERT_EQ(bundle.assumptions.size(), 4u);
    EXPECT_EQ(bundle.assumptions[3],
              "Sinusoidal steady state at 50 Hz. Source magnitudes are RMS phasors; @phase is in degrees. Complex "
              "power S = V * conjugate(I), with no extra one-half factor.");
    EXPECT_EQ(chart(bundle).at("analysis").string(), "ac");

    const SolutionBundle rc = analyse("V V1 in 0 1@90; R R1 in out 1k; C C1 out 0 1u; L L1 out 0 1",
                                      R"({"analysis":"ac","frequency":159.154943})");
    EXPECT_EQ(rc.verification.status, VerificationStatus::verified_numerical);
    // A source at a right angle, as typed, has no real part at all.
    const std::vector<std::string> laws = {"Va - Vb = 0 + j1", "I = (V(in) - V(out)) / 1000",
                                           "I = j*2*pi*f*C*(Va-Vb)", "Va - Vb = j*2*pi*f*L*I"};
    for (std::size_t i = 0; i < laws.size(); ++i) EXPECT_EQ(rc.steps[i + 1].expression, laws[i]);
    // Near resonance of L and C the output follows the input: V(out) ≈ V(in) = j.
    const auto values = printed(rc.answer);
    EXPECT_NEAR(std::abs(values.at("V(out)") - C(0, 1)), 0, 1e-6);
}

TEST(NetworkOperation, LawsOfEveryElementInDc) {
    const SolutionBundle bundle =
        analyse("V V1 a 0 5; I I1 0 b 1m; R R1 a b 2k; C C1 b 0 1u; L L1 b c 1m; R R2 c 0 1k; E E1 d 0 a b 2.5; "
                "G G1 e 0 a b 1e-3; R R3 d e 1k; F F1 e 0 V1 0.5; H H1 f 0 L1 100; R R4 f 0 1k");
    const std::vector<std::string> laws = {
        "Va - Vb = 5 + j0",
        "I(a to b) = 0.001 + j0",
        "I = (V(a) - V(b)) / 2000",
        "I = 0 (DC open circuit)",
        "Va - Vb = 0 (DC short circuit)",
        "I = (V(c) - V(0)) / 1000",
        "Va - Vb = 2.5 * (V(a) - V(b))",
        "I(a to b) = 0.001 * (V(a) - V(b))",
        "I = (V(d) - V(e)) / 1000",
        "I(a to b) = 0.5 * I(V1)",
        "Va - Vb = 100 * I(L1)",
        "I = (V(f) - V(0)) / 1000",
    };
    ASSERT_EQ(bundle.steps.size(), laws.size() + 3);
    EXPECT_EQ(bundle.steps[0].expression, "6 node voltages + 4 branch currents");
    for (std::size_t i = 0; i < laws.size(); ++i) EXPECT_EQ(bundle.steps[i + 1].expression, laws[i]);
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical);
}

TEST(NetworkOperation, RefusesInTheOrderOfItsChecks) {
    struct Row {
        std::string netlist;
        std::string options;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"junk", " ", "Missing JSON value"},
        {"junk", "{} {}", "Unexpected data after JSON"},
        {"junk", R"({"analysis":"transient","steps":0})", "Component syntax: R R1 node1 node2 1k; V V1 plus minus 12"},
        {kRc, R"({"analysis":"dc","steps":2001,"initial":{"C1":1}})", "Initial conditions apply only to transient analysis"},
        {kRc, R"({"analysis":"transient","steps":2001,"initial":{"R1":1}})",
         "Initial condition must name a capacitor voltage or inductor current: R1"},
        {kRc, R"({"analysis":"transient","steps":2001,"observe":"x"})", "Integer must be between 1 and 2000"},
        {kRc, R"({"analysis":"transient","steps":0})", "Integer must be between 1 and 2000"},
        {kRc, R"({"analysis":"transient","steps":1.5})", "Integer must be between 1 and 2000"},
        {kRc, R"({"analysis":"transient","steps":"5"})", "Expected a finite number"},
        {kRc, R"({"analysis":"transient","observe":"x"})", "Unknown observation node: x"},
        {kRc, R"({"analysis":"transient","observe":"gnd"})", "Unknown observation node: gnd"},
        {kRc, R"({"analysis":"transient","observe":7})", "Expected text"},
        {"V V1 a 0 5; V V2 a 0 6", "",
         "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
         "constraints"},
        {"V V1 a 0 5; V V2 a 0 6", R"({"analysis":"transient"})",
         "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
         "constraints"},
        {"V V1 a 0 5; C C1 a b 1u", "", "Disconnected or underdetermined network; check ground and connections"},
    };
    for (const Row& row : rows) EXPECT_EQ(failure(row.netlist, row.options), row.message) << row.options;
    // DC and AC never read the transient keys.
    EXPECT_EQ(failure(kRc, R"({"steps":"x","observe":5})"), "(no failure)");
}

// One statement of blank-separated pieces appended to a netlist.
void statement(std::string& netlist, const std::vector<std::string>& pieces) {
    if (!netlist.empty()) netlist += "; ";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) netlist += ' ';
        netlist += pieces[i];
    }
}

std::string named(char letter, int k) {
    std::string text(1, letter);
    text += std::to_string(k);
    return text;
}

// A source, a chain of inductors and gain stages over 32 nodes and 16 self-controlled H
// elements closing loops: every element owns a branch unknown, 32 + 48 = 80 in all.
std::string branch_network() {
    const auto node = [](int k) { return k == 0 ? std::string("0") : named('n', k); };
    std::string netlist;
    statement(netlist, {"V", "V1", "n1", "0", "5"});
    for (int k = 2; k <= 32; ++k) {
        if (k % 2 == 0) {
            statement(netlist, {"L", named('L', k), node(k), node(k - 1), "1m"});
        } else {
            statement(netlist, {"E", named('E', k), node(k), node(k - 1), node(k - 2), "0", "0.05"});
        }
    }
    for (int j = 1; j <= 16; ++j) {
        statement(netlist, {"H", named('H', j), node(2 * j), node((2 * j + 7) % 33), named('H', j), std::to_string(10 * j)});
    }
    return netlist;
}

TEST(NetworkOperation, TransientWorkBudgetCountsUnknownsSquaredTimesSteps) {
    const std::string netlist = branch_network();
    const SolutionBundle dc = analyse(netlist);
    EXPECT_EQ(dc.steps[0].expression, "32 node voltages + 48 branch currents");
    EXPECT_EQ(dc.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(failure(netlist, R"({"analysis":"transient","steps":469})"),
              "Transient work budget exceeded. Reduce steps or circuit size.");
    // A step within the fastest inductor loop's time constant, so that the run is resolved.
    const SolutionBundle largest = analyse(netlist, R"({"analysis":"transient","steps":468,"step":1e-7})");
    EXPECT_EQ(largest.verification.status, VerificationStatus::verified_numerical) << largest.verification.evidence;
    // 468 steps: the first, every second and the last.
    EXPECT_EQ(chart(largest).at("points").array().size(), 235u);
}

TEST(NetworkOperation, TransientRunReportsStepsRefinementAndPoints) {
    const SolutionBundle bundle = analyse(kRc, R"({"analysis":"transient"})");
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"MNA_UNKNOWNS", "BRANCH_LAW", "BRANCH_LAW", "BRANCH_LAW",
                                                          "BACKWARD_EULER", "STEP_REFINEMENT", "CIRCUIT_REPLAY"}));
    EXPECT_EQ(bundle.steps[3].expression, "I[k] = (C/h)*(v[k]-v[k-1])");
    EXPECT_EQ(bundle.steps[4].expression, "h=0.0001 s, steps=100, endpoint=0.01 s");
    EXPECT_EQ(bundle.warnings, std::vector<std::string>{kEulerWarning});
    EXPECT_EQ(bundle.assumptions, kAssumptions);
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical);
    const Json document = chart(bundle);
    EXPECT_EQ(document.at("analysis").string(), "transient");
    const auto& points = document.at("points").array();
    ASSERT_EQ(points.size(), 100u);
    // Observed by default: the last node, b. h/RC = 0.1.
    EXPECT_NEAR(points[0].array()[1].number(), 5 * 0.1 / 1.1, 1e-14);
    // The refinement is the endpoint difference of the h and h/2 runs, in closed form.
    const double coarse = 5 - 5 / std::pow(1.1, 100);
    const double fine = 5 - 5 / std::pow(1.05, 200);
    const double refinement = document.at("refinement_volts").number();
    EXPECT_NEAR(refinement, std::fabs(coarse - fine), 1e-12);
    EXPECT_EQ(bundle.steps[5].expression, "max |V_h - V_h/2| = " + format(refinement, 12) + " V");
    const auto values = printed(bundle.answer);
    EXPECT_NEAR(values.at("V(b)").real(), coarse, 1e-9);
    // The capacitor current is the last step's companion current: (C/h)·(v_100 - v_99).
    EXPECT_NEAR(values.at("I(C1)").real(), 1e-2 * (5 / std::pow(1.1, 99) - 5 / std::pow(1.1, 100)), 1e-12);
    EXPECT_NEAR(values.at("I(C1)").real(), values.at("I(R1)").real(), 1e-12);

    const SolutionBundle inductor = analyse("V V1 a 0 5; R R1 a b 100; L L1 b 0 10m", R"({"analysis":"transient","observe":"a"})");
    EXPECT_EQ(inductor.steps[3].expression, "Va[k]-Vb[k] = (L/h)*(I[k]-I[k-1])");
    const Json observed = chart(inductor);
    for (const Json& point : observed.at("points").array()) EXPECT_EQ(point.array()[1].number(), 5);
}

// Correct circuits are never refused or marked failed for rounding: currents that are exact
// zeros or differences of equal node voltages, dangling sources, idle controlled sources and
// transients that settle.
TEST(NetworkOperation, RoundingNeverFailsVerification) {
    struct Row {
        std::string netlist;
        std::string options;
        bool resolved = true;  // a step far beyond the time constant verifies the steps, not the response
    };
    const std::vector<Row> rows = {
        {"V V1 a 0 5; R R1 a b 1k; C C1 b 0 100n", R"({"analysis":"transient"})"},
        {"V V1 a 0 5; R R1 a b 1k; C C1 b 0 100n", R"({"analysis":"transient","steps":2000})"},
        {"V V1 a 0 5; R R1 a b 1k; C C1 b 0 1u", R"({"analysis":"transient","initial":{"C1":5}})"},
        {kRc, R"({"analysis":"transient","steps":2000,"step":1e-2})", false},
        {"V V1 a 0 10; R R1 a b 3; R R2 b c 7", ""},
        {"V V1 a 0 10; R R1 a b 3; R R2 b c 7", R"({"analysis":"ac"})"},
        {"V V1 a 0 5; R R1 a 0 3; V V2 b a 1", ""},
        {"V V1 a 0 5; R R1 a 0 3; E E1 b 0 a 0 2", ""},
        {"V V1 a 0 5; R R1 a 0 3; L L1 b a 1m", R"({"analysis":"ac"})"},
        {"V V1 n0 0 1.7; H H1 0 n1 V1 2; V V3 n2 n1 2.5; R R3 n1 0 0.1; R R4 n1 n2 3; R R5 n2 0 47", ""},
        {"V V1 n0 0 5; C C1 n0 n1 1e-3; C C2 n0 n1 2.2k; R R3 n1 0 2.2k; R R4 0 n1 10k; R R5 n0 n1 1e-3; E E6 n1 0 0 "
         "n1 -1.5",
         R"({"analysis":"transient","step":1e-5})"},
        {"V V1 a 0 5; R R1 a b 10; L L1 b c 1m; C C1 c 0 10u", R"({"analysis":"transient","step":1e-5,"steps":2000})"},
        {"V V1 a 0 5; R R1 a b 1; L L1 b c 1; C C1 c 0 1", R"({"analysis":"transient","step":1e6,"steps":50})", false},
        {"L L1 a 0 1; C C1 a 0 1; R R1 a 0 1e9", R"({"analysis":"transient","step":1e-12,"initial":{"L1":1}})"},
        {"V V1 a 0 0; R R1 a 0 1", ""},
    };
    for (const Row& row : rows) {
        const SolutionBundle bundle = analyse(row.netlist, row.options);
        EXPECT_EQ(bundle.verification.status,
                  row.resolved ? VerificationStatus::verified_numerical : VerificationStatus::not_verified)
            << row.netlist << row.options << "\n" << bundle.verification.evidence;
    }
}

// A random DC (even trials) or AC (odd trials) network, the largest the budgets allow in the
// first 20 trials, with its frequency and analysis options.
struct RandomCase {
    circuit_testing::Circuit circuit;
    bool ac = false;
    double frequency = 0.0;
    std::string options;
};

RandomCase random_case(std::mt19937_64& random, int trial) {
    RandomCase test;
    test.ac = trial % 2 == 1;
    const int nodes = trial < 20 ? 32 : 1 + static_cast<int>(random() % 32);
    const int statements = trial < 20 ? 48 : nodes + static_cast<int>(random() % (49 - nodes));
    test.circuit = circuit_testing::random_circuit(random, nodes, statements, test.ac);
    test.frequency = std::exp(std::uniform_real_distribution<double>(std::log(10), std::log(1e5))(random));
    if (test.ac) test.options = std::string(R"({"analysis":"ac","frequency":)") + format(test.frequency, 17) + "}";
    return test;
}

// Random networks within the budgets against the reference solution written in the test: node
// voltages and element currents from the chart and from the printed answer, KCL at every node
// recomputed from the printed currents, and a verified record.
TEST(NetworkOperation, RandomNetworksMatchAnIndependentSolve) {
    std::mt19937_64 random(7);
    int compared = 0;
    for (int trial = 0; trial < 240; ++trial) {
        const RandomCase test = random_case(random, trial);
        const circuit_testing::Circuit& circuit = test.circuit;
        const bool ac = test.ac;
        const double frequency = test.frequency;
        const std::string& options = test.options;
        const auto reference = circuit_testing::reference_solution(circuit, ac, frequency);
        SolutionBundle bundle;
        try {
            bundle = analyse(circuit.netlist(), options);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(reference) << circuit.netlist() << "\n" << e.what();
            continue;
        }
        ASSERT_TRUE(reference) << circuit.netlist();
        ++compared;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical)
            << circuit.netlist() << "\n" << bundle.verification.evidence;
        double v_scale = 1e-300, i_scale = 1e-300;
        for (const auto& [name, v] : reference->voltages) v_scale = std::max(v_scale, std::abs(v));
        for (const auto& [name, i] : reference->currents) i_scale = std::max(i_scale, std::abs(i));

        const Json document = chart(bundle);
        for (const Json& row : document.at("nodes").array()) {
            const C expected = reference->voltages.at(row.at("node").string());
            EXPECT_NEAR(std::abs(complex_of(row.at("voltage")) - expected), 0, 1e-8 * v_scale) << circuit.netlist();
        }
        const auto values = printed(bundle.answer);
        std::map<std::string, C> kcl;
        std::map<std::string, double> size;
        for (const Json& row : document.at("branches").array()) {
            const std::string name = row.at("component").string();
            const C expected = reference->currents.at(name);
            EXPECT_NEAR(std::abs(complex_of(row.at("current")) - expected), 0, 1e-8 * i_scale) << name;
            const C shown = values.at("I(" + name + ")");
            EXPECT_NEAR(std::abs(shown - expected), 0, 1e-8 * i_scale) << name;
            kcl[row.at("positive").string()] += shown;
            kcl[row.at("negative").string()] -= shown;
            size[row.at("positive").string()] += std::abs(shown);
            size[row.at("negative").string()] += std::abs(shown);
        }
        for (const auto& [node, sum] : kcl) {
            if (node == "0") continue;
            // Twelve printed digits per current.
            EXPECT_LE(std::abs(sum), 1e-11 * size[node] + 1e-12 * i_scale) << node << " " << circuit.netlist();
        }
        for (const auto& [name, v] : reference->voltages) {
            if (name == "0") continue;
            EXPECT_NEAR(std::abs(values.at("V(" + name + ")") - v), 0, 1e-8 * v_scale) << name;
        }
    }
    EXPECT_GT(compared, 200);
}

// Random DC and AC networks, among them the largest the budgets allow, against the reference
// solved in long double from the values as the netlist writes them: every printed number is the
// reference correctly rounded to 12 digits (or to the digits it shows, under the warning), and
// a printed 0 is a value below a millionth of a millionth of the network's voltages or currents.
TEST(NetworkOperation, NoPrintedDigitOfARandomNetworkIsWrong) {
    std::mt19937_64 random(2024);
    int compared = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const RandomCase test = random_case(random, trial);
        const auto reference = circuit_testing::reference_solution<long double>(test.circuit, test.ac, test.frequency);
        SolutionBundle bundle;
        try {
            bundle = analyse(test.circuit.netlist(), test.options);
        } catch (const std::runtime_error&) {
            continue;
        }
        if (!reference) continue;
        ++compared;
        long double v_scale = 0, i_scale = 0;
        for (const auto& [name, v] : reference->voltages) v_scale = std::max(v_scale, std::abs(v));
        for (const auto& [name, i] : reference->currents) i_scale = std::max(i_scale, std::abs(i));
        const bool warned = std::any_of(bundle.warnings.begin(), bundle.warnings.end(), [](const std::string& w) {
            return w.find("significant digit") != std::string::npos;
        });
        const auto check = [&](const std::string& label, std::complex<long double> exact, long double scale) {
            const auto shown = exact_answers::value_of(bundle.answer, label);
            ASSERT_TRUE(shown.has_value()) << label;
            for (const auto& [text, part] : {std::pair{shown->first, exact.real()}, {shown->second, exact.imag()}}) {
                const long double value = std::strtold(text.c_str(), nullptr);
                if (value == 0) {
                    EXPECT_LE(std::fabs(part), 1e-12L * scale) << label << "\n" << test.circuit.netlist();
                    continue;
                }
                const int digits = warned ? std::max(1, exact_answers::digits_of(text)) : 12;
                const long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(part))) - digits + 1);
                // Half a unit of the last digit, and the reference's own rounding at the scale.
                EXPECT_LE(std::fabs(value - part), 0.5L * unit + 1e-16L * scale)
                    << label << " shows " << text << " for " << static_cast<double>(part) << "\n"
                    << test.circuit.netlist() << "\n" << test.options;
            }
        };
        for (const auto& [name, v] : reference->voltages) {
            if (name != "0" && name != "gnd" && name != "GND") check("V(" + name + ")", v, v_scale);
        }
        for (const auto& [name, i] : reference->currents) check("I(" + name + ")", i, i_scale);
        if (HasFailure()) return;
    }
    EXPECT_GT(compared, 250);
}

// Random DC, AC and transient networks, among them the largest the budgets allow: the written
// answer and chart equal the value-tree path, and a network refused by one is refused by the
// other with the same message.
TEST(NetworkOperation, ChartAndAnswerEqualTheValueTreeDump) {
    std::mt19937_64 random(11);
    int compared[3] = {0, 0, 0};
    for (int trial = 0; trial < 360; ++trial) {
        const int kind = trial % 3;  // DC, AC, transient
        const int nodes = trial < 30 ? 32 : 1 + static_cast<int>(random() % 32);
        const int statements = trial < 30 ? 48 : nodes + static_cast<int>(random() % (49 - nodes));
        const auto circuit = circuit_testing::random_circuit(random, nodes, statements, kind == 1);
        const auto log_uniform = [&](double lo, double hi) {
            return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
        };
        std::string options;
        if (kind == 1) options = R"({"analysis":"ac","frequency":)" + format(log_uniform(10, 1e5), 17) + "}";
        if (kind == 2) {
            const int observed = static_cast<int>(random() % static_cast<unsigned>(nodes + 1));
            options = R"({"analysis":"transient","step":)" + format(log_uniform(1e-8, 1e-3), 17) +
                      R"(,"steps":)" + std::to_string(1 + random() % 40) + R"(,"observe":")" +
                      (observed == 0 ? std::string("0") : "n" + std::to_string(observed)) + "\"}";
        }
        const std::string netlist = circuit.netlist();
        SolutionBundle bundle;
        Written expected;
        const std::string refused = test_support::failure_message([&] { bundle = analyse(netlist, options); });
        const std::string refused_too =
            test_support::failure_message([&] { expected = through_value_tree(netlist, options); });
        EXPECT_EQ(refused, refused_too) << netlist << "\n" << options;
        if (refused != "(no failure)" || refused_too != "(no failure)") continue;
        ++compared[kind];
        EXPECT_EQ(bundle.answer, expected.answer) << netlist << "\n" << options;
        EXPECT_EQ(bundle.visual.json(), expected.visual) << netlist << "\n" << options;
    }
    for (const int count : compared) EXPECT_GT(count, 80);
}

TEST(NetworkOperation, WarnsWhenScaledPivotsSpreadWidely) {
    // Two controlled paths that nearly cancel leave a scaled pivot of 1e-10 after elimination.
    const SolutionBundle bundle = analyse("I I1 0 a 1; R R1 a 0 1; G G1 a 0 b 0 1; R R2 b 0 1; G G2 b 0 a 0 0.9999999999");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(bundle.warnings,
              std::vector<std::string>{"Network scaling is ill-conditioned; verify with changed units/magnitudes and "
                                       "higher precision when necessary."});
}

// The scaled pivots of a chain of gain stages stay within eight decades while its condition
// estimate does not: the warning follows the estimate in DC, in AC at 839 MHz and in a transient.
TEST(NetworkOperation, WarnsWhenTheConditionEstimateIsLarge) {
    const std::string ill_conditioned =
        "V V1 a 0 1; E E1 b 0 a 0 100; E E2 c 0 b 0 100; E E3 d 0 c 0 100; E E4 e 0 d 0 100; E E5 f 0 e 0 100; "
        "R R1 f g 1k; C C1 g 0 1p; R R2 g 0 1k";
    const std::string well_conditioned =
        "V V1 a 0 1; E E1 b 0 a 0 100; E E2 c 0 b 0 100; R R1 c g 1k; C C1 g 0 1p; R R2 g 0 1k";
    const char* const warning =
        "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher precision when necessary.";
    for (const char* options : {"", R"({"analysis":"ac","frequency":839e6})", R"({"analysis":"transient","step":1e-10})"}) {
        const Json parsed = *options == '\0' ? Json(Json::Object{}) : Json::parse(options);
        const Network network = read_network(ProblemSpec{"", "network", ill_conditioned, "", ""}, parsed);
        const FactorizedSystem system(stamp(network, initial_memory(network, parsed)).matrix);
        EXPECT_GE(system.pivot_ratio(), 1e-8) << options;
        EXPECT_GT(system.condition_estimate(), 1e8) << options;
        const SolutionBundle bundle = analyse(ill_conditioned, options);
        EXPECT_EQ(std::count(bundle.warnings.begin(), bundle.warnings.end(), warning), 1) << options;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << options;
        const SolutionBundle fine = analyse(well_conditioned, options);
        EXPECT_EQ(std::count(fine.warnings.begin(), fine.warnings.end(), warning), 0) << options;
    }
}

// One conductance of 1/R less a controlled conductance of (1 − δ)/R across the same node: a
// 1×1 matrix of condition 1 whose entry is δ times its coefficients, so that the rounding of
// the typed values to doubles moves the double answer by 2/δ times the unit roundoff. The
// network still warns of its conditioning, but its answer, refined from the values as typed,
// is I·R/δ exactly, at three scales of R.
TEST(NetworkOperation, CancellingCoefficientsWarnAndShowTheExactAnswer) {
    const char* const warning =
        "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher precision when necessary.";
    const struct {
        const char* gain;  // (1 − δ)·1e-3 in units of 1e-3 ohm⁻¹ scaled by 10^-k below
        int delta_exponent;
        bool warned;
    } rows[] = {
        {"999999999999999e-18", -15, true},
        {"99999999999e-14", -11, true},
        {"9999999e-10", -7, false},
        {"5e-4", 0, false},  // δ = 1/2: no cancellation to speak of
    };
    for (const int k : {-6, 0, 6}) {
        for (const auto& row : rows) {
            // R = 1000·10^k and the gain written with its exponent lowered by k.
            std::string gain = row.gain;
            const auto e = gain.find('e');
            gain = gain.substr(0, e) + "e" + std::to_string(std::stoi(gain.substr(e + 1)) - k);
            const std::string netlist =
                "I I1 0 a 0.001; R R1 a 0 1e" + std::to_string(3 + k) + "; G G1 a 0 a 0 -" + gain;
            const SolutionBundle bundle = analyse(netlist);
            EXPECT_EQ(std::count(bundle.warnings.begin(), bundle.warnings.end(), warning) == 1, row.warned) << netlist;
            EXPECT_EQ(bundle.warnings.size(), row.warned ? 1u : 0u) << netlist;
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << netlist;
            // V = 0.001·R/δ; δ = 1/2 for the last row.
            const std::string exact = row.delta_exponent == 0 ? "2e" + std::to_string(k)
                                                              : "1e" + std::to_string(k - row.delta_exponent);
            EXPECT_NE(bundle.answer.find("V(a) = " + format(std::stod(exact), 12) + " V\n"), std::string::npos)
                << netlist << "\n" << bundle.answer;
        }
    }
    // A transient of the deepest cancellation, its capacitor far too small to matter at this
    // step: after five steps it has settled to 12 digits at I·R/δ = 1e9 V.
    const SolutionBundle transient = analyse("I I1 0 a 0.001; R R1 a 0 1e-3; G G1 a 0 a 0 -999999999999999e-12; "
                                             "C C1 a 0 1e-15",
                                             R"({"analysis":"transient","step":1,"steps":5})");
    EXPECT_EQ(std::count(transient.warnings.begin(), transient.warnings.end(), warning), 1);
    EXPECT_NE(transient.answer.find("V(a) = 1000000000 V\n"), std::string::npos) << transient.answer;
}

// A non-inverting stage whose loop gain g·R1/(R1 + R2) = g/3 is 1 − δ, for δ from 1e-4 to 1e-9:
// V(a) = 2·V1/(3δ), a cancellation of nine decades at the last row, against the answers worked
// out with exact rational arithmetic, with the source at every scale from 1e-9 to 1e9 V. Every
// printed value is the exact one correctly rounded to 12 digits, in the network operation and in
// the superposition study.
TEST(NetworkOperation, GainChainsNearUnitLoopGainAreExact) {
    const struct {
        const char* gain;
        const char* a;    // V(a) for V1 = 1 V
        const char* out;  // V(out)
        const char* r1;   // I(R1)
        const char* r2;   // I(R2) = I(E1)
    } rows[] = {
        {"2.9997", "6666.666666666666666666667", "19998", "-6.665666666666666666666667", "-6.665666666666666666666667"},
        {"2.99997", "66666.66666666666666666667", "199998", "-66.66566666666666666666667", "-66.66566666666666666666667"},
        {"2.999997", "666666.6666666666666666667", "1999998", "-666.6656666666666666666667", "-666.6656666666666666666667"},
        {"2.9999997", "6666666.666666666666666667", "19999998", "-6666.665666666666666666667",
         "-6666.665666666666666666667"},
        {"2.99999997", "66666666.66666666666666667", "199999998", "-66666.66566666666666666667",
         "-66666.66566666666666666667"},
        {"2.999999997", "666666666.6666666666666667", "1999999998", "-666666.6656666666666666667",
         "-666666.6656666666666666667"},
    };
    // Texts joined piecewise: a literal + string temporary trips a false -Wrestrict in some compilers.
    const auto joined = [](std::initializer_list<std::string_view> pieces) {
        std::string text;
        for (const std::string_view piece : pieces) text += piece;
        return text;
    };
    for (const auto& row : rows) {
        for (const int k : {-9, -6, -3, 0, 3, 6, 9}) {
            const std::string scale = joined({"e", std::to_string(k)});
            const std::string netlist =
                joined({"V V1 in 0 1", scale, "; R R1 in a 1k; R R2 a out 2k; E E1 out 0 a 0 ", row.gain});
            const std::vector<exact_answers::Exact> expected = {
                {"V(a)", joined({row.a, scale})},          {"V(in)", joined({"1", scale})},
                {"V(out)", joined({row.out, scale})},      {"I(V1)", joined({row.r1 + 1, scale})},
                {"I(R1)", joined({row.r1, scale})},        {"I(R2)", joined({row.r2, scale})},
                {"I(E1)", joined({row.r2, scale})},
            };
            const SolutionBundle bundle = analyse(netlist);
            EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << netlist;
            exact_answers::expect_exact(bundle.answer, expected, false, netlist);
            const SolutionBundle study = circuit_testing_study(netlist, R"({"operation":"superposition","observe":"out"})");
            exact_answers::expect_exact(
                study.answer, {{"V1", joined({row.out, scale})}, {"All-sources solve", joined({row.out, scale})}}, false,
                netlist);
        }
    }
}

// An LC tank charged to 1 V rings at 2.2 kHz; stepped at 0.158 s, backward Euler damps it to
// nothing within a step and the half-step run agrees, so the replay and the refinement pass.
// The record is not_verified with the measured |h·s| = h/sqrt(LC), and a warning says why; the
// same tank at a fiftieth of its period verifies. Three time scales, the same ratios.
TEST(NetworkOperation, TransientStepBeyondTheFastestTimeScaleIsNotVerified) {
    for (const double scale : {1e-3, 1.0, 1e3}) {
        const double inductance = 1e-3 * scale, capacitance = 5.23e-6 * scale;
        const double omega = 1 / std::sqrt(inductance * capacitance);
        const std::string netlist = "L L1 a 0 " + format(inductance, 17) + "; C C1 a 0 " + format(capacitance, 17) +
                                    "; R R1 a 0 1meg";
        const auto options = [](double h) {
            return R"({"analysis":"transient","steps":100,"initial":{"C1":1},"step":)" + format(h, 17) + "}";
        };
        const double coarse = 0.158 * scale;
        const SolutionBundle bundle = analyse(netlist, options(coarse));
        EXPECT_EQ(bundle.verification.status, VerificationStatus::not_verified) << scale;
        EXPECT_LT(chart(bundle).at("refinement_volts").number(), 1e-3) << scale;
        const std::string& evidence = bundle.verification.evidence;
        const auto at = evidence.find("|h*s|=");
        ASSERT_NE(at, std::string::npos) << evidence;
        EXPECT_NEAR(std::strtod(evidence.c_str() + at + 6, nullptr), coarse * omega, 1e-8 * coarse * omega);
        // Its last points decay below the doubles' normal range, where a double carries only a
        // few digits: the third warning says so.
        ASSERT_EQ(bundle.warnings.size(), 3u);
        EXPECT_EQ(bundle.warnings[0], kEulerWarning);
        EXPECT_EQ(bundle.warnings[1].substr(0, 30), "The transient is not resolved:");
        EXPECT_EQ(bundle.warnings[2].substr(0, 57), "Some values lie many orders of magnitude below the rest o");

        const SolutionBundle fine = analyse(netlist, options(2 * std::numbers::pi / omega / 50));
        EXPECT_EQ(fine.verification.status, VerificationStatus::verified_numerical) << fine.verification.evidence;
        EXPECT_EQ(fine.warnings, std::vector<std::string>{kEulerWarning});
        EXPECT_EQ(fine.verification.evidence.find("|h*s|"), std::string::npos);
    }
    // An RC lag stepped at ten time constants, and at one.
    EXPECT_EQ(analyse(kRc, R"({"analysis":"transient","step":1e-2})").verification.status,
              VerificationStatus::not_verified);
    EXPECT_EQ(analyse(kRc, R"({"analysis":"transient","step":1e-3})").verification.status,
              VerificationStatus::verified_numerical);
}

// The verdict follows the network's modes at every time scale (the capacitors, the inductors
// and the step scaled together). An LC tank of time scale 1 ns·k stepped once at 3000 s·k,
// where one step leaves 3e-13 of the ringing, is not verified and says why; the RC lag beside
// an inductor that KCL holds at zero current, stepped at a hundredth of its time constant,
// verifies without the warning: the inductor has no time scale.
TEST(NetworkOperation, TransientVerdictFollowsTheModesAtEveryScale) {
    for (const double k : {1e-6, 1e-3, 1.0, 100.0}) {
        const std::string value = format(1e-9 * k, 17), h = format(3000 * k, 17);
        const SolutionBundle tank = analyse("V V1 a 0 1; L L1 a b " + value + "; C C1 b 0 " + value,
                                            R"({"analysis":"transient","steps":1,"observe":"b","step":)" + h + "}");
        EXPECT_EQ(tank.verification.status, VerificationStatus::not_verified) << k;
        const std::string& evidence = tank.verification.evidence;
        const std::string tail = "; step over fastest time scale |h*s|=3e+12 (resolved up to 1)";
        ASSERT_GE(evidence.size(), tail.size()) << evidence;
        EXPECT_EQ(evidence.substr(evidence.size() - tail.size()), tail);
        // The inductor's voltage, (L/h)·I ≈ 1.1e-25 V beside the 1 V of its terminals, keeps only
        // the digits that the rounding at that scale leaves: four. The step-refinement estimate,
        // the difference of the two runs' voltages near 1 V, is 5·LC/h² = 5/9e24 to first order
        // at every scale (5.5556e-25), and its bound reaches across the rounding of a fourth
        // digit: it shows three, the fewest, which the warning counts.
        EXPECT_EQ(chart(tank).at("refinement_volts").number(), 5.56e-25) << k;
        EXPECT_EQ(tank.warnings, (std::vector<std::string>{
                                     kEulerWarning,
                                     "The transient is not resolved: the step h=" + format(3000 * k, 12) +
                                         " s is longer than the network's fastest time scale of " +
                                         format(1e-9 * k, 12) +
                                         " s (a time constant, or a ringing period over 2*pi), so backward Euler damps "
                                         "that response away. Reduce h below it.",
                                     "Some values lie many orders of magnitude below the rest of the network, where "
                                     "its rounding reaches them; only the 3 significant digits that rounding leaves "
                                     "reliable are shown.",
                                 }));
    }
    for (const double k : {1e-5, 1e-3, 1.0, 1e3, 1e6, 1e9}) {
        const SolutionBundle lag =
            analyse("V V1 a 0 1; R R1 a b 1; C C1 b 0 " + format(10e-6 * k, 17) + "; L L1 c 0 " + format(k, 17) +
                        "; R R2 d c 1978.82171",
                    R"({"analysis":"transient","steps":20,"observe":"b","step":)" + format(1e-7 * k, 17) + "}");
        EXPECT_EQ(lag.verification.status, VerificationStatus::verified_numerical) << k << lag.verification.evidence;
        EXPECT_EQ(lag.warnings, std::vector<std::string>{kEulerWarning}) << k;
        EXPECT_EQ(lag.verification.evidence.find("|h*s|"), std::string::npos) << k;
    }
}

// A group of nodes that reaches ground only through a controlling input is refused before
// solving, whatever its node names and values, in every analysis and through the study entry;
// once grounded it is answered.
TEST(NetworkOperation, RefusesAFloatingGroupWhateverItsNames) {
    const char* const singular =
        "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
        "constraints";
    const auto netlist = [](const std::vector<std::string>& names, double scale, bool grounded) {
        const auto ohms = [scale](double value) { return format(value * scale, 17); };
        std::string text = "R R3 9cZcY1_ 0 " + ohms(137.664768) + "; V V_f4 " + names[0] + " " + names[1] +
                           " -18.19; R R_f5 " + names[2] + " " + names[1] + " " + ohms(0.2895) + "; R R_f6 " +
                           names[0] + " " + names[2] + " " + ohms(4.578) + "; E E_f7 Eout_70 0 " + names[0] +
                           " 0 1.357; R R_f8 Eout_70 9cZcY1_ " + ohms(1000.0);
        if (grounded) text += "; R Rg " + names[2] + " 0 " + ohms(50);
        return text;
    };
    const std::vector<std::vector<std::string>> namings = {
        {"fl0", "fl1", "fl2"}, {"a", "b", "c"}, {"zz", "y", "x"}, {"n2", "n10", "n1"}, {"Q", "q", "_"}};
    for (const auto& names : namings) {
        for (const double scale : {1e-3, 1.0, 1e3}) {
            const std::string floating = netlist(names, scale, false);
            for (const char* options : {"", R"({"analysis":"ac","frequency":839e6})", R"({"analysis":"transient"})"}) {
                EXPECT_EQ(failure(floating, options), singular) << floating << options;
            }
            for (const char* study : {R"({"operation":"superposition"})", R"({"operation":"sweep","analysis":"ac"})",
                                      R"({"operation":"sensitivity"})", R"({"operation":"port","positive":"Eout_70"})"}) {
                EXPECT_EQ(test_support::failure_message([&] {
                              network_study(ProblemSpec{"workbench", "network_study", floating, study, "manual"});
                          }),
                          singular)
                    << floating << study;
            }
            const SolutionBundle grounded = analyse(netlist(names, scale, true));
            EXPECT_EQ(grounded.verification.status, VerificationStatus::verified_numerical) << names[0];
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
