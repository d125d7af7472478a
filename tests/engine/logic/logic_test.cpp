/*
 * Checks the logic domain's routing through Engine::solve: domain and topic aliases, the catalog
 * examples, error bundles and the largest input each reader takes. Every request is built by the
 * solve helper with an empty fourth field and "manual" last. Successful bundles report the
 * normalised domain and topic names, while error bundles keep the names exactly as the request
 * gave them and carry the failure message as both answer and sole warning.
 */
#include "engine/logic/logic.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"

namespace vantrel {
namespace {

// Runs a request with the given domain, topic and input, an empty field, "manual" and default
// options.
SolutionBundle solve(const std::string& domain, const std::string& topic, const std::string& input) {
    return Engine{}.solve({domain, topic, input, "", "manual"}, SolveOptions{});
}

TEST(LogicDispatch, EveryDomainWordReachesTheSolver) {
    // Domain words are matched regardless of case and of blank or underscore, and the bundle
    // always reports "logic".
    for (const char* domain : {"logic", "digital_logic", "digital logic", "LOGIC", "Digital Logic"}) {
        const SolutionBundle b = solve(domain, "truth_table", "A & B");
        EXPECT_EQ(b.status, "success") << domain;
        EXPECT_EQ(b.domain, "logic") << domain;
        // A & B is true only at minterm 3, where A (high bit) and B are both 1.
        EXPECT_EQ(b.answer, "F = \xCE\xA3m(3)") << domain;
    }
}

TEST(LogicDispatch, TopicsRouteByLowerCasedName) {
    struct Row {
        const char* topic;
        const char* input;
        const char* bundle_topic;
        const char* first_rule;
    };
    // Known aliases map to their full topic name; topics it does not know, such as "canonical_pos"
    // and "kmap_minimisation", still reach the truth-table reader but keep their own name; an
    // empty topic becomes truth_table.
    const Row rows[] = {
        {"kmap_minimization", "vars=2; minterms=3", "kmap_minimization", "KMAP_ON_SET"},
        {"KMAP", "vars=2; minterms=3", "kmap_minimization", "KMAP_ON_SET"},
        {"number_systems", "7 dec bin", "number_systems", "BASE_CONVERSION"},
        {"Conversion", "7 dec bin", "number_systems", "BASE_CONVERSION"},
        {"signed_arithmetic", "twos_add 2 01 01", "signed_arithmetic", "TWOS_COMPLEMENT_ADD"},
        {"twos_complement", "twos_add 2 01 01", "signed_arithmetic", "TWOS_COMPLEMENT_ADD"},
        {"combinational_logic", "decoder2 1", "combinational_logic", "DECODER_ONE_HOT"},
        {"Combinational", "decoder2 1", "combinational_logic", "DECODER_ONE_HOT"},
        {"sequential_logic", "dff 1 0", "sequential_logic", "DFF_UPDATE"},
        {"SEQUENTIAL", "dff 1 0", "sequential_logic", "DFF_UPDATE"},
        {"truth_table", "A", "truth_table", "LOGIC_TRUTH_TABLE"},
        {"canonical_pos", "A", "canonical_pos", "LOGIC_TRUTH_TABLE"},
        {"kmap_minimisation", "A", "kmap_minimisation", "LOGIC_TRUTH_TABLE"},
        {"", "A", "truth_table", "LOGIC_TRUTH_TABLE"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("logic", row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.topic;
        EXPECT_EQ(b.topic, row.bundle_topic) << row.topic;
        ASSERT_FALSE(b.steps.empty()) << row.topic;
        EXPECT_EQ(b.steps[0].rule_id, row.first_rule) << row.topic;
    }
}

TEST(LogicDispatch, EveryCatalogExampleAnswersVerified) {
    int seen = 0;
    // Walks every catalog row of the logic domain and solves its example.
    for (const TopicInfo& row : topic_catalog()) {
        if (row.domain != "logic") continue;
        ++seen;
        const SolutionBundle b = solve(std::string(row.domain), std::string(row.topic), std::string(row.example));
        EXPECT_EQ(b.status, "success") << row.topic;
        EXPECT_EQ(b.topic, row.topic);
        EXPECT_TRUE(b.warnings.empty()) << row.topic;
        // Every example must reach a verification status other than not_verified or
        // verification_failed.
        EXPECT_NE(b.verification.status, VerificationStatus::not_verified) << row.topic;
        EXPECT_NE(b.verification.status, VerificationStatus::verification_failed) << row.topic;
    }
    // The catalog holds exactly seven logic topics.
    EXPECT_EQ(seen, 7);
}

// Failures of every family come back as error bundles carrying the request's own names.
TEST(LogicDispatch, FailuresBecomeErrorBundles) {
    struct Row {
        const char* topic;
        const char* input;
        const char* message;
    };
    const Row rows[] = {
        {"truth_table", "A & B & C & D & E & G & H", "Offline truth-table verification supports up to six variables"},
        {"truth_table", "A & (B", "Unbalanced parentheses"},
        {"Truth_Table", "A # B", "Invalid Boolean character"},
        {"number_systems", "Z hex decimal", "Digit is invalid for the source base"},
        {"number_systems", "FFFFFFFFFFFFFFFFF hex decimal", "Unsigned 64-bit conversion overflow"},
        {"kmap", "vars=7; minterms=1", "Offline K-map minimization supports 2\xE2\x80\x93" "6 variables"},
        {"signed_arithmetic", "twos_add 40 01 01", "Signed input: twos_add bits left_binary right_binary (2\xE2\x80\x93" "31 bits)"},
        {"sequential_logic", "tff 3 0", "Sequential input: dff D Qprevious; jkff J K Qprevious; tff T Qprevious"},
        {"combinational_logic", "mux4 1 1 1 1 1 7", "MUX inputs must be bits"},
    };
    for (const Row& row : rows) {
        // The domain word "digital_logic" is used so the test can see that error bundles keep the
        // request's spelling rather than "logic".
        const SolutionBundle b = solve("digital_logic", row.topic, row.input);
        EXPECT_EQ(b.status, "error") << row.input;
        EXPECT_EQ(b.answer, row.message) << row.input;
        // The message is the only warning.
        EXPECT_EQ(b.warnings, std::vector<std::string>{row.message}) << row.input;
        EXPECT_EQ(b.domain, "digital_logic");
        EXPECT_EQ(b.topic, row.topic);
    }
}

TEST(LogicDispatch, LargestInputReachesTheReaders) {
    // The logic domain takes the engine's full 4,096 bytes.
    std::string chain = "A";
    while (chain.size() + 4 <= 4096) chain += " | A";
    const SolutionBundle b = solve("logic", "truth_table", chain + std::string(4096 - chain.size(), ' '));
    // Every term is A, so the function is true only at minterm 1.
    EXPECT_EQ(b.answer, "F = \xCE\xA3m(1)");
    // The 17-byte prefix plus 4079 commas fills 4096 bytes; a list of only empty entries gives no
    // minterms and F = 0.
    const std::string list = "vars=4; minterms=" + std::string(4096 - 17, ',');
    EXPECT_EQ(solve("logic", "kmap", list).answer, "F = 0");
    // 4096 digits with no bases is answered with the conversion form message.
    EXPECT_EQ(solve("logic", "number_systems", std::string(4096, '1')).answer,
              "Conversion input: value from_base to_base, e.g. FF hex decimal");
    // 4080 binary ones plus " bin hex" is 4088 bytes and overflows an unsigned 64-bit value.
    EXPECT_EQ(solve("logic", "number_systems", std::string(4080, '1') + " bin hex").answer,
              "Unsigned 64-bit conversion overflow");
}

}  // namespace
}  // namespace vantrel
