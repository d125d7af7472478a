/*
 * Exercises the sequential solver for D, T and JK flip-flops through solve_sequential, and one
 * catalog example through the full Engine. Each input is a kind word followed by bits, and each
 * case checks the next-state answer together with the rule, explanation and verification text of
 * the bundle. Malformed inputs are checked by their exact failure message. flip_flop_check is also
 * called directly to show that it reports a claimed next state that disagrees with the
 * characteristic table.
 */
#include "engine/logic/flip_flops.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/engine.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

// Builds a request with domain "logic", the given topic and the input, then an empty field and
// "manual"; the topic defaults to the full name.
SolutionBundle clock(const std::string& input, const std::string& topic = "sequential_logic") {
    return solve_sequential({"logic", topic, input, "", "manual"});
}

// Returns the text that failure_message reports for a clock call on the input.
std::string message_of(const std::string& input) {
    return test_support::failure_message([&] { clock(input); });
}

TEST(FlipFlops, CatalogExampleBundleByteForByte) {
    SolutionBundle b = Engine{}.solve({"logic", "sequential_logic", "jkff 1 1 0", "", "manual"}, SolveOptions{});
    // Duration varies between runs, so it is zeroed before the JSON is compared byte for byte.
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"logic\",\"topic\":\"sequential_logic\","
              "\"answer\":{\"text\":\"Qnext = 1\"},\"steps\":[{\"rule_id\":\"JKFF_UPDATE\",\"explanation\":\"Apply the JK "
              "characteristic table at the active clock edge.\",\"expression\":\"Qnext = 1\"}],\"assumptions\":[],"
              "\"warnings\":[],\"verification\":{\"status\":\"verified_exhaustive\",\"method\":\"JK flip-flop "
              "characteristic table\",\"evidence\":\"all J/K/Qprevious states checked\"},\"visual\":\"\",\"duration_ms\":0}");
}

// Next states from the behaviour of each device written out longhand: D copies, T toggles,
// JK holds, resets, sets or toggles.
TEST(FlipFlops, EveryStateOfEveryDevice) {
    // x is D or T for those devices and J for JK; q is Qprevious for D and T but K for JK, where
    // q2 is Qprevious.
    for (int x = 0; x < 2; ++x) {
        for (int q = 0; q < 2; ++q) {
            const std::string tail = std::to_string(x) + " " + std::to_string(q);
            const SolutionBundle d = clock("dff " + tail);
            EXPECT_EQ(d.answer, "Qnext = " + std::to_string(x));
            EXPECT_EQ(d.steps.at(0).rule_id, "DFF_UPDATE");
            EXPECT_EQ(d.steps.at(0).explanation, "At the active clock edge, a D flip-flop copies D to Q.");
            EXPECT_EQ(d.verification.method, "D flip-flop characteristic table");
            EXPECT_EQ(d.verification.evidence, "Qnext = D for both Qprevious states");
            // The short topic "sequential" is answered under the full topic name.
            const SolutionBundle t = clock("tff " + tail, "sequential");
            EXPECT_EQ(t.answer, "Qnext = " + std::to_string(x == 1 ? 1 - q : q));
            EXPECT_EQ(t.topic, "sequential_logic");
            EXPECT_EQ(t.steps.at(0).explanation, x == 1 ? "T=1 toggles the prior state." : "T=0 holds the prior state.");
            EXPECT_EQ(t.verification.evidence, "all T/Qprevious states checked");
            for (int q2 = 0; q2 < 2; ++q2) {
                const int j = x;
                const int k = q;
                // JK table: J=0,K=0 holds q2; J=0,K=1 resets to 0; J=1,K=0 sets to 1; J=1,K=1
                // toggles to 1 - q2.
                const int expected = (j == 0 && k == 0) ? q2 : (j == 0 ? 0 : (k == 0 ? 1 : 1 - q2));
                const SolutionBundle jk = clock("jkff " + tail + " " + std::to_string(q2));
                EXPECT_EQ(jk.answer, "Qnext = " + std::to_string(expected)) << tail << " " << q2;
                EXPECT_EQ(jk.verification.status, VerificationStatus::verified_exhaustive);
            }
        }
    }
}

TEST(FlipFlops, NamedCases) {
    EXPECT_EQ(clock("jkff 1 1 0").answer, "Qnext = 1");
    EXPECT_EQ(clock("jkff 1 1 1").answer, "Qnext = 0");
    EXPECT_EQ(clock("jkff 0 0 1").answer, "Qnext = 1");
    EXPECT_EQ(clock("jkff 0 1 1").answer, "Qnext = 0");
    // The kind word is matched without regard to case.
    EXPECT_EQ(clock("JKFF 1 0 0").answer, "Qnext = 1");
    // A token after the expected bits does not cause a refusal.
    EXPECT_EQ(clock("dff 1 0 extra").answer, "Qnext = 1");
}

TEST(FlipFlops, FailureMessages) {
    const char* general = "Sequential input: dff D Qprevious; jkff J K Qprevious; tff T Qprevious";
    const char* jk = "JK input: jkff J K Qprevious";
    const char* kinds = "Sequential kinds: dff, tff, jkff";
    struct Row {
        const char* input;
        const char* message;
    };
    // jkff with too few values or a non-bit gets the JK form; an unknown kind with valid bits gets
    // the list of kinds, while an unknown kind with a missing value or a non-bit gets the general
    // form, as do bad dff and tff lines and empty input.
    const Row rows[] = {
        {"jkff 1 1", jk},  {"jkff 1 1 2", jk},  {"jkff 1 1 x", jk},   {"dff 2 0", general},
        {"dff 1", general}, {"tff 0 -1", general}, {"", general},     {"latch", general},
        {"latch 1 0", kinds}, {"latch 1 2", general}, {"srff 1 1 0", kinds},
    };
    for (const Row& row : rows) EXPECT_EQ(message_of(row.input), row.message) << row.input;
}

TEST(FlipFlops, CheckReportsADisagreement) {
    // Arguments read as kind, two inputs, Qprevious and claimed Qnext: J=1, K=1, Q=0 toggles to 1,
    // so claiming 1 verifies and claiming 0 fails with the computed value in the evidence.
    EXPECT_EQ(flip_flop_check("jkff", 1, 1, 0, 1).status, VerificationStatus::verified_exhaustive);
    const Verification wrong = flip_flop_check("jkff", 1, 1, 0, 0);
    EXPECT_EQ(wrong.status, VerificationStatus::verification_failed);
    EXPECT_EQ(wrong.method, "JK flip-flop characteristic table");
    EXPECT_EQ(wrong.evidence, "characteristic equation gives Qnext = 1");
    // T=1 with Qprevious 1 gives 0 and D=0 gives 0, so both claims of 1 fail.
    EXPECT_EQ(flip_flop_check("tff", 1, 0, 1, 1).status, VerificationStatus::verification_failed);
    EXPECT_EQ(flip_flop_check("dff", 0, 0, 1, 1).status, VerificationStatus::verification_failed);
}

}  // namespace
}  // namespace vantrel
