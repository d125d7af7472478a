/*
 * Tests the equation listing that append_equations adds to a solution bundle, and the reporting
 * helpers that check node labels, name modified-nodal unknowns, build per-node JSON rows and grade
 * a study's residual. Each test builds a Network from a netlist through read, so every case goes
 * through the same parser and options handling. The equation tests compare each printed equation
 * text exactly, complex coefficients included. The reporting tests check thrown messages through
 * failure_message and compare JSON output by its dumped text.
 */
#include "workbench/circuit_lab/circuit_lab.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/reporting.hpp"

namespace vantrel::workbench {
namespace {

// An empty options string stands for an empty JSON object, so callers omit it for a DC study;
// otherwise the text is parsed as JSON.
Network read(const std::string& netlist, const std::string& options = "") {
    return read_network(ProblemSpec{"", "network", netlist, "", ""},
                        options.empty() ? Json(Json::Object{}) : Json::parse(options));
}

// Appending keeps the bundle's earlier steps, answer and verification status, and adds one step
// per unknown: the KCL row of each node, then each source's constraint row.
TEST(EquationListing, OneStepPerUnknownNodesFirst) {
    SolutionBundle bundle;
    bundle.answer = "kept";
    bundle.steps.push_back({"STUDY", "own step", "x"});
    append_equations(bundle, read("V V1 a 0 5; R R1 a 0 1k"));
    ASSERT_EQ(bundle.steps.size(), 3u);
    EXPECT_EQ(bundle.steps[0].rule_id, "STUDY");
    EXPECT_EQ(bundle.steps[1].rule_id, "MNA_EQUATION");
    EXPECT_EQ(bundle.steps[1].explanation, "Apply KCL at node a; currents leaving the node are positive.");
    // The 1k resistor gives a conductance of 1/1000 = 0.001 on V(a), and V1's branch current
    // enters the node with coefficient 1.
    EXPECT_EQ(bundle.steps[1].expression, "(0.001 + j0)*V(a) + (1 + j0)*I(V1) = 0 + j0");
    EXPECT_EQ(bundle.steps[2].explanation, "Apply the voltage constraint for I(V1).");
    EXPECT_EQ(bundle.steps[2].expression, "(1 + j0)*V(a) = 5 + j0");
    EXPECT_EQ(bundle.answer, "kept");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::not_verified);
}

TEST(EquationListing, WritesAcAndControlledCoefficients) {
    struct Row {
        std::string netlist;
        std::string options;
        std::vector<std::string> equations;
    };
    // The expected numbers follow from each element's law: at 50 Hz the 1u capacitor gives
    // j*2*pi*50*1e-6 = j0.000314159265359; the 1 H inductor at 1 Hz gives -j6.28318530718 on
    // I(L1); G1 puts 3 on V(a) in node b's row; F1 puts its gain -2 on I(V1).
    const std::vector<Row> rows = {
        {"V V1 a 0 1; C C1 a 0 1u", R"({"analysis":"ac","frequency":50})",
         {"(0 + j0.000314159265359)*V(a) + (1 + j0)*I(V1) = 0 + j0", "(1 + j0)*V(a) = 1 + j0"}},
        {"R R1 a 0 2; G G1 b 0 a 0 3; R R2 b 0 4", "",
         {"(0.5 + j0)*V(a) = 0 + j0", "(3 + j0)*V(a) + (0.25 + j0)*V(b) = 0 + j0"}},
        {"V V1 a 0 1; R R1 a 0 1; F F1 b 0 V1 -2; R R2 b 0 1", "",
         {"(1 + j0)*V(a) + (1 + j0)*I(V1) = 0 + j0", "(1 + j0)*V(b) + (-2 + j0)*I(V1) = 0 + j0",
          "(1 + j0)*V(a) = 1 + j0"}},
        {"V V1 a 0 1@-90; L L1 a 0 1", R"({"analysis":"ac","frequency":1})",
         {"(1 + j0)*I(V1) + (1 + j0)*I(L1) = 0 + j0", "(1 + j0)*V(a) = 0 - j1",
          "(1 + j0)*V(a) + (0 - j6.28318530718)*I(L1) = 0 + j0"}},
        {"I I1 0 a 2; R R1 a 0 10", "", {"(0.1 + j0)*V(a) = 2 + j0"}},
        // As typed: a conductance less a controlled one a part in 1e15 smaller is 1e-18 exactly
        // (in doubles 1.08e-18); 1/3 less 0.3333333333333333 is 3.3e-17 (in doubles 0, left
        // out); one that cancels exactly is left out.
        {"I I1 0 a 0.001; R R1 a 0 1e3; G G1 a 0 a 0 -999999999999999e-18", "", {"(1e-18 + j0)*V(a) = 0.001 + j0"}},
        {"R R1 a b 3; G G1 a b a b -0.3333333333333333; R R2 a 0 1; R R3 b 0 1", "",
         {"(1 + j0)*V(a) + (-3.33333333333e-17 + j0)*V(b) = 0 + j0",
          "(-3.33333333333e-17 + j0)*V(a) + (1 + j0)*V(b) = 0 + j0"}},
        {"R R1 a b 2; G G1 a b a b -0.5; R R2 a 0 1; R R3 b 0 1", "", {"(1 + j0)*V(a) = 0 + j0", "(1 + j0)*V(b) = 0 + j0"}},
    };
    for (const Row& row : rows) {
        SolutionBundle bundle;
        append_equations(bundle, read(row.netlist, row.options));
        // ASSERT stops a row whose step count differs, so the loop below indexes only existing
        // steps.
        ASSERT_EQ(bundle.steps.size(), row.equations.size()) << row.netlist;
        for (std::size_t i = 0; i < row.equations.size(); ++i) {
            EXPECT_EQ(bundle.steps[i].expression, row.equations[i]) << row.netlist;
        }
    }
}

TEST(Reporting, RequireNodeAndUnknownNames) {
    const Network network = read("R R1 a 0 1; V V1 b 0 1; L L1 a b 1m; C C1 b 0 1u");
    require_node(network, "0");
    require_node(network, "b");
    for (const char* bad : {"gnd", "x", ""}) {
        EXPECT_EQ(test_support::failure_message([&] { require_node(network, bad); }),
                  std::string("Unknown node: ") + bad + ". Use the labels shown on the schematic.");
    }
    // Node voltages come first, then branch currents of V1 and L1; index 4 is past the four
    // unknowns and must throw.
    EXPECT_EQ(unknown_name(network, 0), "V(a)");
    EXPECT_EQ(unknown_name(network, 1), "V(b)");
    EXPECT_EQ(unknown_name(network, 2), "I(V1)");
    EXPECT_EQ(unknown_name(network, 3), "I(L1)");
    EXPECT_EQ(test_support::failure_message([&] { unknown_name(network, 4); }), "Unlabeled modified-nodal unknown");
    // Only the two node unknowns produce rows. For a, 1 + j2 gives magnitude sqrt(5) =
    // 2.2360679774997898 and phase atan2(2, 1) = 63.43494882292201 degrees.
    const std::vector<Json> rows = node_rows(network, {{1, 2}, {3, 0}, 0, 0});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].dump(), R"({"node":"a","voltage":{"imag":2,"magnitude":2.2360679774997898,"phase_deg":63.43494882292201,"real":1}})");
    EXPECT_EQ(rows[1].at("node").string(), "b");
}

TEST(Reporting, StudyVerificationComparesWithItsTolerance) {
    const char* const warning = "This circuit study did not meet its verification tolerance. Review scaling and conditioning.";
    SolutionBundle failed;
    // A residual of 2e-7 exceeds the 1e-7 tolerance, so the study fails, adds the warning and
    // appends the residual to the evidence.
    study_verification(failed, 2e-7, "method", "evidence", 1e-7);
    EXPECT_EQ(failed.status, "verification_failed");
    EXPECT_EQ(failed.verification.status, VerificationStatus::verification_failed);
    EXPECT_EQ(failed.verification.method, "method");
    EXPECT_EQ(failed.verification.evidence, "evidence; maximum normalized residual=2e-07");
    EXPECT_EQ(failed.warnings, std::vector<std::string>{warning});
    SolutionBundle passed;
    // A residual equal to the tolerance passes, so the comparison includes the bound itself.
    study_verification(passed, 1e-7, "m", "e", 1e-7);
    EXPECT_EQ(passed.status, "success");
    EXPECT_EQ(passed.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(passed.verification.evidence, "e; maximum normalized residual=1e-07");
    EXPECT_TRUE(passed.warnings.empty());
    // NaN and infinity throw rather than being graded against the tolerance.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SolutionBundle bundle;
        EXPECT_EQ(test_support::failure_message([&] { study_verification(bundle, bad, "m", "e", 1e-7); }),
                  "Nonfinite circuit-study verification residual");
    }
}

}  // namespace
}  // namespace vantrel::workbench
