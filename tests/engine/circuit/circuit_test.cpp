/*
 * Tests the circuit solvers end to end through solve_manual, which sends a manual ProblemSpec
 * through the engine and returns a SolutionBundle. The tests cover the voltage divider, topic
 * dispatch, source transformation, superposition, the network theorems and the refusal of
 * non-finite results. They check answers, steps and verification records, and random cases compare
 * each solver against an independent formula or against the netlist solver. Refusals go through
 * expect_error with the usage messages defined at the top, so any change of wording in a solver
 * must be matched there. Every random test uses a fixed seed, so a failure repeats.
 */
#include "engine/circuit/circuit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

using test_support::value_after;

using test_support::expect_error;
using test_support::solve_manual;

// Usage messages each solver returns on bad input; expect_error compares them word for word.
constexpr const char* divider_message = "For a voltage divider use: Vin R1 R2 (all values positive)";
constexpr const char* source_message = "Source transform input: thevenin V R or norton I R";
constexpr const char* superposition_message = "Superposition input: superposition V1 R1 V2 R2 Rload";
constexpr const char* theorem_message =
    "Network theorem input: thevenin Vth Rth Rload; norton In Rn Rload; maximum_power Vth Rth";
constexpr const char* load_message = "A positive load resistance is required";

// The domain defaults to "circuit"; a later test passes "Circuits" and still gets the circuit
// domain back.
SolutionBundle solve(const std::string& topic, const std::string& input, const std::string& domain = "circuit") {
    return solve_manual(domain, topic, input);
}


TEST(CircuitDivider, UsageExampleBundle) {
    SolutionBundle b = solve("voltage_divider", "12 1000 2000");
    // The duration varies between runs, so it is zeroed before the whole JSON is compared. Any
    // change in key order, step wording or escaping of the embedded visual fails this test.
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"circuit\",\"topic\":\"voltage_divider\","
              "\"answer\":{\"text\":\"Vout = 8 V; I = 0.004 A\"},\"steps\":[{\"rule_id\":\"CIRCUIT_SERIES\","
              "\"explanation\":\"The resistors are in series, so Rtotal = R1 + R2 = 3000 Ω.\",\"expression\":"
              "\"Rtotal = 3000 Ω\"},{\"rule_id\":\"CIRCUIT_OHM\",\"explanation\":\"Apply Ohm's law to the series "
              "path.\",\"expression\":\"I = Vin / Rtotal = 0.004 A\"},{\"rule_id\":\"CIRCUIT_DIVIDER\",\"explanation\":"
              "\"Find the output drop across R2.\",\"expression\":\"Vout = I × R2 = 8 V\"}],\"assumptions\":[],"
              "\"warnings\":[],\"verification\":{\"status\":\"verified_numerical\",\"method\":\"KVL residual\","
              "\"evidence\":\"|Vin - I·R1 - I·R2| = 0\"},\"visual\":\"{\\\"kind\\\":\\\"circuit\\\",\\\"components\\\":"
              "[\\\"V1\\\",\\\"R1\\\",\\\"R2\\\"]}\",\"duration_ms\":0}");
}

TEST(CircuitDivider, AnswersAndTopics) {
    // Each row gives the topic, the input, the expected answer and the topic the bundle reports.
    // An unknown topic such as "foo" still reaches the divider and keeps its own name, while an
    // empty topic is reported as voltage_divider. A negative or zero source, trailing extra words,
    // tab or newline separators and exponent forms are all accepted.
    const std::vector<test_support::TopicRow> rows = {
        {"Voltage_Divider", "12 1000 2000", "Vout = 8 V; I = 0.004 A", "Voltage_Divider"},
        {"foo", "12 1000 2000", "Vout = 8 V; I = 0.004 A", "foo"},
        {"", "12 1000 2000", "Vout = 8 V; I = 0.004 A", "voltage_divider"},
        {"voltage_divider", "-12 1000 2000", "Vout = -8 V; I = -0.004 A", "voltage_divider"},
        {"voltage_divider", "12 1000 2000 junk", "Vout = 8 V; I = 0.004 A", "voltage_divider"},
        {"voltage_divider", "0 1 1", "Vout = 0 V; I = 0 A", "voltage_divider"},
        {"voltage_divider", " 9\t1e3\n2E3 ", "Vout = 6 V; I = 0.003 A", "voltage_divider"},
    };
    // Adapts the local solve to the callback that expect_topic_rows runs for each row.
    const auto solve_row = [](const char* topic, const char* input) { return solve(topic, input); };
    for (const SolutionBundle& b : test_support::expect_topic_rows(rows, "circuit", solve_row)) {
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << b.answer;
    }
}

TEST(CircuitDivider, RefusesBadInputsIncludingPartialNumbers) {
    // Zero or negative resistors, missing values, words, unit suffixes such as "2k" even at the
    // very end, commas and 1e400 (beyond the double range) all give the usage message.
    for (const char* input : {"12 0 2000", "12 1000 -1", "12 1000", "a b c", "12 1000 2k", "12 1k 2000",
                              "12k 1000 2000", "12,1000,2000", "1e400 1000 2000", "12 1000 2000k"}) {
        expect_error(solve("voltage_divider", input), divider_message, input);
    }
}

TEST(CircuitDivider, AgreesWithIndependentSeriesCalculation) {
    // R1 and R2 are 10 raised to a uniform exponent in 0..6, so each spans 1 Ω to 1 MΩ evenly per
    // decade. %.17g prints enough digits for the solver to read back the same doubles.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> volts(-100.0, 100.0);
    std::uniform_real_distribution<double> decade(0.0, 6.0);
    for (int i = 0; i < 200; ++i) {
        const double vin = volts(random);
        const double r1 = std::pow(10.0, decade(random));
        const double r2 = std::pow(10.0, decade(random));
        char input[128];
        std::snprintf(input, sizeof input, "%.17g %.17g %.17g", vin, r1, r2);
        const SolutionBundle b = solve("voltage_divider", input);
        ASSERT_EQ(b.status, "success") << input;
        // The drop across R2 is R2/(R1+R2) of the source; the current is the source over the total.
        EXPECT_NEAR(value_after(b.answer, "Vout = "), vin * (r2 / (r1 + r2)), 1e-10 * std::fabs(vin) + 1e-300);
        // The 1e-300 floor keeps the tolerance above zero when vin is drawn very close to zero.
        EXPECT_NEAR(value_after(b.answer, "I = "), vin / (r1 + r2), 1e-10 * std::fabs(vin / (r1 + r2)) + 1e-300);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    }
}

TEST(CircuitDispatch, TopicTableChoosesTheSolver) {
    struct Row {
        const char* topic;
        const char* input;
        const char* bundle_topic;
    };
    // Topic names match regardless of case and through aliases. The input's keyword, not the
    // topic, picks RC or RL and the theorem kind. An upper-case netlist reaches nodal analysis
    // under any topic, even "anything" or "voltage_divider".
    const Row rows[] = {
        {"first_order_transient", "RC 10 1000 0.000001 0.001", "first_order_transient"},
        {"TRANSIENT", "RL 10 1000 0.001 0.001", "first_order_transient"},
        {"rl_transient", "RC 10 1000 0.000001 0.001", "first_order_transient"},
        {"source_transform", "thevenin 12 1000", "source_transformation"},
        {"Source_Transformation", "norton 1 2", "source_transformation"},
        {"superposition", "superposition 10 1000 5 1000 1000", "superposition"},
        {"network_theorems", "thevenin 12 1000 2000", "network_theorems"},
        {"thevenin_norton", "norton 0.012 1000 2000", "network_theorems"},
        {"norton", "maximum_power 12 1000", "network_theorems"},
        {"mesh", "mesh 12 6 1000 1000 1000", "mesh_analysis"},
        {"dc_nodal", "V V1 a 0 1; R R1 a 0 1", "dc_nodal_analysis"},
        {"NODAL", "v v1 a 0 1; r r1 a 0 1", "dc_nodal_analysis"},
        {"anything", "V V1 vin 0 12; R R1 vin vout 1000; R R2 vout 0 2000", "dc_nodal_analysis"},
        {"voltage_divider", "R R1 a 0 1;V V1 a 0 2", "dc_nodal_analysis"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.topic << ": " << b.answer;
        EXPECT_EQ(b.topic, row.bundle_topic) << row.topic;
        EXPECT_EQ(b.domain, "circuit") << row.topic;
    }
    // "Circuits" is accepted as the circuit domain.
    EXPECT_EQ(solve("thevenin", "thevenin 12 1000 2000", "Circuits").domain, "circuit");
}

// The same lower-case netlist is accepted when the topic itself names nodal analysis, as the NODAL
// row above shows.
TEST(CircuitDispatch, UnknownTopicsWithoutNetlistLettersReachTheDivider) {
    // Lower-case element letters are not recognised as a netlist.
    expect_error(solve("foo", "r r1 a 0 5"), divider_message, "lower-case netlist");
    // Topics are not trimmed.
    expect_error(solve("mesh ", "mesh 12 6 1000 1000 1000"), divider_message, "topic with a blank");
}

TEST(CircuitSourceTransformation, ConvertsBothWays) {
    struct Row {
        const char* input;
        const char* answer;
        const char* evidence;
    };
    // The kind keyword matches regardless of case, 1E3 is read as 1000 and trailing words are
    // ignored. 12 / 1000 gives In = 0.012 A, and -2 × 5 gives Vth = -10 V.
    const Row rows[] = {
        {"thevenin 12 1000", "In = 0.012 A; Rn = 1000 Ω", "Vth/Rth = In"},
        {"THEVENIN 12 1E3", "In = 0.012 A; Rn = 1000 Ω", "Vth/Rth = In"},
        {"norton 0.012 1000", "Vth = 12 V; Rth = 1000 Ω", "In·Rn = Vth"},
        {"Norton -2 5 extra", "Vth = -10 V; Rth = 5 Ω", "In·Rn = Vth"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("source_transformation", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        EXPECT_EQ(b.verification.method, "open/short equivalence");
        EXPECT_EQ(b.verification.evidence, row.evidence);
        // The single step's expression repeats the answer exactly.
        ASSERT_EQ(b.steps.size(), 1u);
        EXPECT_EQ(b.steps[0].rule_id, "SOURCE_TRANSFORM");
        EXPECT_EQ(b.steps[0].expression, row.answer);
    }
    EXPECT_EQ(solve("source_transformation", "thevenin 12 1000").steps[0].explanation,
              "Convert Vth in series with Rth to In = Vth/Rth in parallel with the same resistance.");
    EXPECT_EQ(solve("source_transformation", "norton 1 1").steps[0].explanation,
              "Convert In in parallel with Rn to Vth = In·Rn in series with the same resistance.");
}

TEST(CircuitSourceTransformation, Failures) {
    // Zero or negative resistance, missing values, suffixed numbers and a missing kind word all
    // give the usage text; an unknown kind word with two numbers gets its own message instead.
    for (const char* input : {"thevenin 12 0", "thevenin 12 -1", "thevenin 12", "thevenin", "thevenin 12 1k",
                              "thevenin 12v 1000", "12 1000"}) {
        expect_error(solve("source_transformation", input), source_message, input);
    }
    expect_error(solve("source_transformation", "foo 12 1000"), "Source transform kind must be thevenin or norton",
                 "kind");
}

TEST(CircuitSuperposition, ExampleAndSteps) {
    // With V2 shorted, R2 ∥ Rload = 500 Ω, so V1 gives 10 × 500 / 1500 ≈ 3.333 V. With V1 shorted,
    // V2 gives 5 × 500 / 1500 ≈ 1.667 V, and the two add to 5 V.
    const SolutionBundle b = solve("superposition", "superposition 10 1000 5 1000 1000");
    EXPECT_EQ(b.answer, "Vload = 5 V (V1 contribution = 3.33333333333 V; V2 contribution = 1.66666666667 V)");
    ASSERT_EQ(b.steps.size(), 3u);
    test_support::expect_steps(b.steps, {
        {"SUPERPOSITION_SOURCE_1", "Zero V2 (short it) and solve V1's nodal contribution.", "V1 contribution = 3.33333333333 V"},
        {"SUPERPOSITION_SOURCE_2", "Zero V1 (short it) and solve V2's nodal contribution.", "V2 contribution = 1.66666666667 V"},
        {"SUPERPOSITION_SUM", "Add linear-circuit responses.", b.answer.c_str()},
    });
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "nodal KCL replay");
    EXPECT_EQ(b.verification.evidence, "(V1−V)/R1 + (V2−V)/R2 = V/Rload");
    // The keyword matches regardless of case.
    EXPECT_EQ(solve("superposition", "Superposition 10 1000 5 1000 1000").answer, b.answer);
}

TEST(CircuitSuperposition, Failures) {
    // A zero load, a zero or negative source resistance, a missing load, a wrong keyword and a
    // suffixed number all give the usage text.
    for (const char* input : {"superposition 10 1000 5 1000 0", "superposition 10 0 5 1000 1000",
                              "superposition 10 1000 5 -1 1000", "superposition 10 1000 5 1000",
                              "superpose 10 1000 5 1000 1000", "superposition 10 1k 5 1000 1000"}) {
        expect_error(solve("superposition", input), superposition_message, input);
    }
}

TEST(CircuitSuperposition, AgreesWithTheNetlistSolverOfTheSameCircuit) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> volts(-50.0, 50.0);
    std::uniform_real_distribution<double> ohms(1.0, 10000.0);
    for (int i = 0; i < 50; ++i) {
        const double v1 = volts(random), v2 = volts(random);
        const double r1 = ohms(random), r2 = ohms(random), rl = ohms(random);
        char input[200];
        std::snprintf(input, sizeof input, "superposition %.17g %.17g %.17g %.17g %.17g", v1, r1, v2, r2, rl);
        char netlist[300];
        // Both sources feed node n through their resistors, and the load runs from n to ground, so
        // the netlist's V(n) is the superposition's Vload.
        std::snprintf(netlist, sizeof netlist,
                      "V V1 a 0 %.17g; R R1 a n %.17g; V V2 b 0 %.17g; R R2 b n %.17g; R RL n 0 %.17g", v1, r1, v2,
                      r2, rl);
        const SolutionBundle sum = solve("superposition", input);
        const SolutionBundle whole = solve("dc_nodal_analysis", netlist);
        ASSERT_EQ(sum.status, "success");
        ASSERT_EQ(whole.status, "success");
        const double v = value_after(sum.answer, "Vload = ");
        EXPECT_NEAR(v, value_after(whole.answer, "V(n) = "), 1e-9 * (std::fabs(v1) + std::fabs(v2)));
        // Each contribution is what the netlist gives with the other source shorted.
        std::snprintf(netlist, sizeof netlist, "V V1 a 0 %.17g; R R1 a n %.17g; R R2 n 0 %.17g; R RL n 0 %.17g", v1,
                      r1, r2, rl);
        EXPECT_NEAR(value_after(sum.answer, "V1 contribution = "),
                    value_after(solve("dc_nodal_analysis", netlist).answer, "V(n) = "), 1e-9 * std::fabs(v1));
    }
}

// Each row names a topic, but the input's keyword chooses the theorem: a norton input under the
// thevenin topic is checked by KCL. Rth = 0 is accepted here (12 / 2000 = 0.006 A). For the Norton
// row, Req = 1000 ∥ 2000 ≈ 666.7 Ω, so V = 0.012 × 666.7 = 8 V. Maximum power gives 12² / (4 ×
// 1000) = 0.036 W.
TEST(CircuitTheorems, AnswersStepsAndRecords) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* method;
        const char* evidence;
    };
    const Row rows[] = {
        {"thevenin", "thevenin 12 1000 2000", "Vload = 8 V; Iload = 0.004 A", "equivalent-network KVL",
         "Vth - I(Rth+Rload) = 0"},
        {"thevenin", "Thevenin 12 0 2000", "Vload = 12 V; Iload = 0.006 A", "equivalent-network KVL",
         "Vth - I(Rth+Rload) = 0"},
        {"norton", "norton 0.012 1000 2000", "Vload = 8 V; Iload = 0.004 A", "KCL current split",
         "In = I(Rn) + Iload"},
        {"thevenin", "norton 0.012 1000 2000", "Vload = 8 V; Iload = 0.004 A", "KCL current split",
         "In = I(Rn) + Iload"},
        {"maximum_power", "maximum_power 12 1000", "Rload = 1000 Ω; Pmax = 0.036 W",
         "maximum-power derivative condition", "dP/dRload = 0 at Rload=Rth"},
        {"maximum_power", "MAXIMUM_POWER 12 1000 junk", "Rload = 1000 Ω; Pmax = 0.036 W",
         "maximum-power derivative condition", "dP/dRload = 0 at Rload=Rth"},
        {"maximum_power", "maximum_power 0 5", "Rload = 5 Ω; Pmax = 0 W", "maximum-power derivative condition",
         "dP/dRload = 0 at Rload=Rth"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.topic, "network_theorems");
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_EQ(b.verification.method, row.method) << row.input;
        EXPECT_EQ(b.verification.evidence, row.evidence) << row.input;
        // The last step's expression repeats the answer in every theorem.
        EXPECT_EQ(b.steps.back().expression, b.answer);
    }
    const SolutionBundle thevenin = solve("thevenin", "thevenin 12 1000 2000");
    ASSERT_EQ(thevenin.steps.size(), 2u);
    EXPECT_EQ(thevenin.steps[0].rule_id, "THEVENIN_EQUIVALENT");
    EXPECT_EQ(thevenin.steps[0].explanation, "Use the supplied open-circuit Vth and equivalent Rth.");
    EXPECT_EQ(thevenin.steps[0].expression, "Rtotal = Rth + Rload = 3000 Ω");
    EXPECT_EQ(thevenin.steps[1].rule_id, "THEVENIN_LOAD");
    EXPECT_EQ(thevenin.steps[1].explanation, "Solve the series equivalent with Ohm's law.");
    const SolutionBundle norton = solve("norton", "norton 0.012 1000 2000");
    ASSERT_EQ(norton.steps.size(), 2u);
    EXPECT_EQ(norton.steps[0].rule_id, "NORTON_PARALLEL");
    EXPECT_EQ(norton.steps[0].explanation, "Combine Rn and Rload in parallel across the Norton source.");
    EXPECT_EQ(norton.steps[0].expression, "Req = 666.666666667 Ω");
    EXPECT_EQ(norton.steps[1].rule_id, "NORTON_LOAD");
    EXPECT_EQ(norton.steps[1].explanation, "Use V = In·Req and Iload = V/Rload.");
    const SolutionBundle power = solve("maximum_power", "maximum_power 12 1000");
    ASSERT_EQ(power.steps.size(), 1u);
    EXPECT_EQ(power.steps[0].rule_id, "MAX_POWER_MATCH");
    EXPECT_EQ(power.steps[0].explanation, "For a resistive Thevenin source, maximum power occurs at Rload = Rth.");
}

TEST(CircuitTheorems, Failures) {
    struct Row {
        const char* input;
        const char* message;
    };
    // A known kind with too few numbers for its own form gets the usage text, while a two-number
    // input that lacks a load gets load_message, even under an unknown kind. An unknown kind with
    // three numbers gets the kind message. Rth = 0 is refused only for maximum power, and Rn = 0
    // only for Norton.
    const Row rows[] = {
        {"maximum_power 12 -5", theorem_message},
        {"maximum_power 12", theorem_message},
        {"thevenin 12", theorem_message},
        {"thevenin 12 1k 2000", theorem_message},
        {"thevenin 12 -1 2000", theorem_message},
        {"maximum_power 12 0", "Rth must be positive for maximum-power transfer"},
        {"foo 1 2", load_message},
        {"thevenin 12 1000 0", load_message},
        {"thevenin 12 1000 2k", load_message},
        {"norton 1 1000", load_message},
        {"foo 1 2 3", "Network theorem kind must be thevenin, norton, or maximum_power"},
        {"norton 0.012 0 2000", "Rn must be positive"},
    };
    // All rows are solved under the thevenin topic, so only the input's keyword decides the
    // branch.
    for (const Row& row : rows) expect_error(solve("thevenin", row.input), row.message, row.input);
}

TEST(CircuitTheorems, MaximumPowerBeatsEverySampledLoad) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> volts(0.1, 100.0);
    // Rth is 10 raised to a uniform exponent in -1..5, so it spans 0.1 Ω to 100 kΩ.
    std::uniform_real_distribution<double> decade(-1.0, 5.0);
    for (int i = 0; i < 30; ++i) {
        const double vth = volts(random);
        const double rth = std::pow(10.0, decade(random));
        char input[100];
        std::snprintf(input, sizeof input, "maximum_power %.17g %.17g", vth, rth);
        const SolutionBundle b = solve("maximum_power", input);
        const double pmax = value_after(b.answer, "Pmax = ");
        EXPECT_NEAR(value_after(b.answer, "Rload = "), rth, 1e-11 * rth);
        // Loads step by 7 % from 0.01 to about 100 times Rth; none may draw more than Pmax,
        // allowing a relative rounding margin of 1e-11.
        for (double factor = 0.01; factor < 100.0; factor *= 1.07) {
            const double load = rth * factor;
            const double current = vth / (rth + load);
            EXPECT_LE(current * current * load, pmax * (1.0 + 1e-11)) << input << " at " << load;
        }
    }
}

TEST(CircuitTheorems, TheveninAndNortonOfOneSourceAgree) {
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> volts(-20.0, 20.0);
    std::uniform_real_distribution<double> ohms(1.0, 5000.0);
    for (int i = 0; i < 50; ++i) {
        const double vth = volts(random), rth = ohms(random), rload = ohms(random);
        char thevenin[120], norton[120];
        std::snprintf(thevenin, sizeof thevenin, "thevenin %.17g %.17g %.17g", vth, rth, rload);
        // Writing the Norton current as Vth / Rth makes both inputs describe the same source, so
        // both must give the divider value Vth·Rload / (Rth + Rload).
        std::snprintf(norton, sizeof norton, "norton %.17g %.17g %.17g", vth / rth, rth, rload);
        const SolutionBundle a = solve("thevenin", thevenin);
        const SolutionBundle b = solve("norton", norton);
        const double expected = vth * rload / (rth + rload);
        EXPECT_NEAR(value_after(a.answer, "Vload = "), expected, 1e-10 * std::fabs(vth));
        EXPECT_NEAR(value_after(b.answer, "Vload = "), expected, 1e-10 * std::fabs(vth));
        EXPECT_NEAR(value_after(b.answer, "Iload = "), expected / rload, 1e-10 * std::fabs(vth) / rload);
    }
}

TEST(CircuitTheorems, MaximumPowerCheckStaysFiniteWhenTheAnswerIs) {
    // Vth² · Rth overflows here although Pmax = Vth² / (4 Rth) does not.
    struct Row {
        const char* input;
        const char* answer;
    };
    // 1e150² × 1e10 = 1e310 would overflow, but 1e300 / 4e10 = 2.5e289 does not. 1e290 / 4e-10 =
    // 2.5e299. A negative Vth squares to a positive value: 1e300 / 4e150 = 2.5e149.
    const Row rows[] = {
        {"maximum_power 1e150 1e10", "Rload = 10000000000 Ω; Pmax = 2.5e+289 W"},
        {"maximum_power 1e145 1e-10", "Rload = 1e-10 Ω; Pmax = 2.5e+299 W"},
        {"maximum_power -1e150 1e150", "Rload = 1e+150 Ω; Pmax = 2.5e+149 W"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("maximum_power", row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_EQ(b.verification.evidence, "dP/dRload = 0 at Rload=Rth") << row.input;
    }
}

TEST(CircuitFormulas, NonFiniteResultsAreRefused) {
    // 1e200² / 4 overflows; so does In·Rn = 1e200 × 1e200 in the Norton conversion.
    expect_error(solve("maximum_power", "maximum_power 1e200 1"),
                 "Result is not finite; check the domain or reduce the input magnitude", "overflowing power");
    expect_error(solve("source_transformation", "norton 1e200 1e200"),
                 "Result is not finite; check the domain or reduce the input magnitude", "overflowing product");
}

}  // namespace
}  // namespace vantrel
