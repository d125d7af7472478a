/*
 * Tests the signed two's-complement adder and the four combinational blocks through their solve
 * functions, the engine entry point and their separate check functions. The helpers twos and block
 * wrap one input line in a request with the "logic" domain and a topic, and message_of captures
 * the text of whatever a solve call throws. The catalog tests go through Engine::solve and compare
 * the whole JSON bundle. Table rows pin exact answers and failure messages, while a seeded random
 * test and exhaustive loops compare solver output against arithmetic done in the test itself.
 */
#include "engine/logic/blocks.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "engine/engine.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

// The default topic is the canonical name; Answers passes the alias "twos_complement" and still
// expects "signed_arithmetic" back, so the bundle reports the canonical topic.
SolutionBundle twos(const std::string& input, const std::string& topic = "signed_arithmetic") {
    return solve_signed_arithmetic({"logic", topic, input, "", "manual"});
}

SolutionBundle block(const std::string& input, const std::string& topic = "combinational_logic") {
    return solve_combinational({"logic", topic, input, "", "manual"});
}

// The topic is always the placeholder "x", yet the failure rows expect fixed messages, so the
// messages depend only on the input text.
template <typename Solve>
std::string message_of(Solve solve, const std::string& input) {
    return test_support::failure_message([&] { solve(input, "x"); });
}

TEST(TwosComplement, CatalogExampleBundleByteForByte) {
    SolutionBundle b = Engine{}.solve({"logic", "signed_arithmetic", "twos_add 4 0111 0001", "", "manual"}, SolveOptions{});
    // duration_ms is measured time, so it is zeroed to make the expected JSON text fixed.
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"logic\",\"topic\":\"signed_arithmetic\","
              "\"answer\":{\"text\":\"0111 (7) + 0001 (1) = 1000 (-8); overflow = 1\"},\"steps\":[{\"rule_id\":"
              "\"TWOS_COMPLEMENT_ADD\",\"explanation\":\"Add the fixed-width bit patterns and retain the low 4 bits.\","
              "\"expression\":\"1000\"},{\"rule_id\":\"TWOS_COMPLEMENT_DECODE\",\"explanation\":\"Interpret the result's "
              "leading bit with two's-complement weighting.\",\"expression\":\"0111 (7) + 0001 (1) = 1000 (-8); "
              "overflow = 1\"}],\"assumptions\":[],\"warnings\":[],\"verification\":{\"status\":\"verified_exact\","
              "\"method\":\"fixed-width encode/decode replay\",\"evidence\":\"signed sum and overflow sign rule "
              "checked\"},\"visual\":\"\",\"duration_ms\":0}");
}

TEST(TwosComplement, Answers) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // The rows cover the smallest width, 2, and the largest, 31. At width 31 the largest positive
    // value plus one wraps to the most negative, and the most negative plus itself wraps to zero
    // with overflow. They also show an upper-case keyword, a "+4" width and an ignored trailing
    // token.
    const Row rows[] = {
        {"twos_add 2 10 10", "10 (-2) + 10 (-2) = 00 (0); overflow = 1"},
        {"twos_add 4 1111 0001", "1111 (-1) + 0001 (1) = 0000 (0); overflow = 0"},
        {"TWOS_ADD 4 0111 0001", "0111 (7) + 0001 (1) = 1000 (-8); overflow = 1"},
        {"twos_add 2 01 01", "01 (1) + 01 (1) = 10 (-2); overflow = 1"},
        {"twos_add 3 011 101", "011 (3) + 101 (-3) = 000 (0); overflow = 0"},
        {"twos_add 31 0111111111111111111111111111111 0000000000000000000000000000001",
         "0111111111111111111111111111111 (1073741823) + 0000000000000000000000000000001 (1) = "
         "1000000000000000000000000000000 (-1073741824); overflow = 1"},
        {"twos_add 31 1000000000000000000000000000000 1000000000000000000000000000000",
         "1000000000000000000000000000000 (-1073741824) + 1000000000000000000000000000000 (-1073741824) = "
         "0000000000000000000000000000000 (0); overflow = 1"},
        {"twos_add +4 0010 0011 trailing", "0010 (2) + 0011 (3) = 0101 (5); overflow = 0"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = twos(row.input, "twos_complement");
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.topic, "signed_arithmetic");
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
    }
}

TEST(TwosComplement, FailureMessages) {
    // Each shape error gives this usage text: widths outside 2 to 31, patterns whose length
    // differs from the width, a missing operand, another operation, a width that is not a number
    // or is too large, and empty input. Only a correctly shaped operand holding a digit other than
    // 0 or 1 gets the binary message.
    const char* form = "Signed input: twos_add bits left_binary right_binary (2\xE2\x80\x93" "31 bits)";
    struct Row {
        const char* input;
        const char* message;
    };
    const Row rows[] = {
        {"twos_add 1 1 1", form},
        {"twos_add 32 00000000000000000000000000000000 00000000000000000000000000000000", form},
        {"twos_add 4 111 0001", form},
        {"twos_add 4 0001 00011", form},
        {"twos_add 4 0001", form},
        {"twos_sub 4 0001 0001", form},
        {"twos_add x 0001 0001", form},
        {"twos_add 99999999999 0001 0001", form},
        {"", form},
        {"twos_add 4 0121 0001", "Two's-complement operands must be binary"},
        {"twos_add 4 0001 01a1", "Two's-complement operands must be binary"},
        // The width is read as an integer field: "4x" leaves "x" as the left pattern.
        {"twos_add 4x 0001 0001", form},
    };
    for (const Row& row : rows) EXPECT_EQ(message_of(twos, row.input), row.message) << row.input;
}

// Writes the low width bits of value, most significant first. The cast to unsigned makes the shift
// of a negative value well defined, so -3 at width 3 gives "101".
std::string bits(long long value, int width) {
    std::string text;
    for (int b = width - 1; b >= 0; --b) text += ((static_cast<unsigned long long>(value) >> b) & 1u) != 0 ? '1' : '0';
    return text;
}

TEST(TwosComplement, RandomSumsMatchWideArithmetic) {
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 1000; ++trial) {
        // Widths fall in 2 to 31, the range the solver accepts.
        const int w = 2 + static_cast<int>(rng() % 30);
        // Operands are drawn uniformly from the whole signed range at width w, from low to low +
        // span - 1; at w = 4 that is -8 to 7.
        const long long low = -(1LL << (w - 1));
        const long long span = 1LL << w;
        const long long a = low + static_cast<long long>(rng() % static_cast<unsigned long long>(span));
        const long long b = low + static_cast<long long>(rng() % static_cast<unsigned long long>(span));
        const long long exact = a + b;
        // Reduces the exact sum into [0, span), then moves values above the largest positive one
        // down by span. At w = 4 an exact 8 becomes -8, while -9 gives 7, which stays.
        long long wrapped = ((exact % span) + span) % span;
        if (wrapped > -low - 1) wrapped -= span;
        // The expected overflow flag is set exactly when wrapping changed the value.
        const bool overflow = exact != wrapped;
        const std::string input = "twos_add " + std::to_string(w) + " " + bits(a, w) + " " + bits(b, w);
        EXPECT_EQ(twos(input).answer, bits(a, w) + " (" + std::to_string(a) + ") + " + bits(b, w) + " (" +
                                          std::to_string(b) + ") = " + bits(wrapped, w) + " (" + std::to_string(wrapped) +
                                          "); overflow = " + (overflow ? "1" : "0"))
            << input;
    }
}

TEST(TwosComplement, CheckReportsADisagreement) {
    // The arguments are the width, the two operands, a claimed value and a claimed overflow flag.
    // The first two calls differ only in the flag, so a wrong flag alone fails verification, and
    // the evidence repeats the claimed figures.
    EXPECT_EQ(twos_add_check(4, 7, 1, 8, true).status, VerificationStatus::verified_exact);
    const Verification wrong_flag = twos_add_check(4, 7, 1, 8, false);
    EXPECT_EQ(wrong_flag.status, VerificationStatus::verification_failed);
    EXPECT_EQ(wrong_flag.method, "fixed-width encode/decode replay");
    EXPECT_EQ(wrong_flag.evidence, "exact sum 8 against retained pattern value 8 and overflow = 0");
    EXPECT_EQ(twos_add_check(4, 2, 3, 6, false).status, VerificationStatus::verification_failed);
    // 21 is 5 + 16, so a claim that matches the true sum 5 modulo 2^4 is still rejected.
    EXPECT_EQ(twos_add_check(4, 2, 3, 21, false).status, VerificationStatus::verification_failed);
}

TEST(Combinational, CatalogExampleBundleByteForByte) {
    // Same setup as the signed catalog test, with duration_ms zeroed for the same reason. The full
    // adder reports verified_exhaustive because its evidence is the whole 8-row table.
    SolutionBundle b = Engine{}.solve({"logic", "combinational_logic", "full_adder 1 1 1", "", "manual"}, SolveOptions{});
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"logic\",\"topic\":\"combinational_logic\","
              "\"answer\":{\"text\":\"Sum = 1; Cout = 1\"},\"steps\":[{\"rule_id\":\"FULL_ADDER_XOR\",\"explanation\":"
              "\"Sum is A XOR B XOR Cin.\",\"expression\":\"Sum = 1\"},{\"rule_id\":\"FULL_ADDER_CARRY\",\"explanation\":"
              "\"Carry is set when at least two inputs are set.\",\"expression\":\"Cout = 1\"}],\"assumptions\":[],"
              "\"warnings\":[],\"verification\":{\"status\":\"verified_exhaustive\",\"method\":\"8-row full-adder truth "
              "table\",\"evidence\":\"all input combinations checked\"},\"visual\":\"\",\"duration_ms\":0}");
}

TEST(Combinational, FullAdderEveryRow) {
    // Bits 2, 1 and 0 of row are A, B and Cin, so row 6 is 1 1 0. Sum is the low bit of their
    // count and Cout the high bit, and the alias topic "combinational" comes back as
    // "combinational_logic".
    for (int row = 0; row < 8; ++row) {
        const int a = row >> 2;
        const int b = (row >> 1) & 1;
        const int c = row & 1;
        const int total = a + b + c;
        const SolutionBundle r =
            block("full_adder " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c), "combinational");
        EXPECT_EQ(r.answer, "Sum = " + std::to_string(total & 1) + "; Cout = " + std::to_string(total >> 1));
        EXPECT_EQ(r.topic, "combinational_logic");
        EXPECT_EQ(r.verification.status, VerificationStatus::verified_exhaustive);
    }
}

TEST(Combinational, MuxEverySelectAndData) {
    // Bits 5 and 4 of code are S1 and S0 and bits 0 to 3 are D0 to D3, so the 64 codes pair every
    // select value with every data pattern.
    for (int code = 0; code < 64; ++code) {
        const int s1 = code >> 5;
        const int s0 = (code >> 4) & 1;
        std::string input = "MUX4 " + std::to_string(s1) + " " + std::to_string(s0);
        for (int k = 0; k < 4; ++k) {
            input += ' ';
            input += std::to_string((code >> k) & 1);
        }
        // For code 36 (100100), S1 = 1 and S0 = 0, so index is 2, and D2, bit 2 of code, is 1.
        const int index = s1 * 2 + s0;
        const SolutionBundle r = block(input);
        EXPECT_EQ(r.answer, "Y = D" + std::to_string(index) + " = " + std::to_string((code >> index) & 1)) << input;
        EXPECT_EQ(r.steps.at(0).rule_id, "MUX_SELECT");
        EXPECT_EQ(r.verification.evidence, "selected data line matches output");
    }
    // The keyword is matched regardless of case, and selects 1 0 pick D2.
    EXPECT_EQ(block("mux4 1 0 0 0 1 0").answer, "Y = D2 = 1");
}

TEST(Combinational, ComparatorAndDecoder) {
    struct Row {
        const char* input;
        const char* answer;
        VerificationStatus status;
    };
    // The comparator accepts unsigned values up to 2147483647 and reports verified_exact, while
    // decoder2 reports verified_exhaustive. "Decoder2" shows case-insensitive kind names.
    const Row rows[] = {
        {"comparator 5 12", "A < B", VerificationStatus::verified_exact},
        {"comparator 7 7", "A = B", VerificationStatus::verified_exact},
        {"comparator 2147483647 0", "A > B", VerificationStatus::verified_exact},
        {"comparator 0 0", "A = B", VerificationStatus::verified_exact},
        {"decoder2 0", "Y0 = 1; other outputs = 0", VerificationStatus::verified_exhaustive},
        {"decoder2 2", "Y2 = 1; other outputs = 0", VerificationStatus::verified_exhaustive},
        {"Decoder2 3", "Y3 = 1; other outputs = 0", VerificationStatus::verified_exhaustive},
    };
    for (const Row& row : rows) {
        const SolutionBundle r = block(row.input);
        EXPECT_EQ(r.answer, row.answer) << row.input;
        EXPECT_EQ(r.verification.status, row.status) << row.input;
        // For both kinds the first step's expression is the answer text itself.
        EXPECT_EQ(r.steps.at(0).expression, row.answer);
    }
}

TEST(Combinational, FailureMessages) {
    const char* adder = "Full adder input: full_adder A B Cin (bits)";
    const char* mux_form = "MUX input: mux4 S1 S0 D0 D1 D2 D3";
    const char* comparator = "Comparator input: comparator unsigned_A unsigned_B";
    const char* decoder = "Decoder input: decoder2 select (0\xE2\x80\x93" "3)";
    const char* kinds = "Supported combinational kinds: full_adder, mux4, comparator, decoder2";
    struct Row {
        const char* input;
        const char* message;
    };
    // Input that is only blanks counts as empty, and an unknown kind lists the supported ones. For
    // mux4, a numeric value other than 0 or 1 gets the bit message, but a non-number gets the
    // usage text. 2147483648, one above the largest accepted comparator operand, is a usage error.
    const Row rows[] = {
        {"   ", "Combinational input is empty"},
        {"", "Combinational input is empty"},
        {"adder 1 1", kinds},
        {"full_adder 1 0 2", adder},
        {"full_adder 1 0", adder},
        {"full_adder -1 0 0", adder},
        {"mux4 1 0 0 0 1", mux_form},
        {"mux4 1 0 0 0 1 x", mux_form},
        {"mux4 1 0 0 0 1 5", "MUX inputs must be bits"},
        {"mux4 2 0 0 0 1 0", "MUX inputs must be bits"},
        {"comparator -1 3", comparator},
        {"comparator 3", comparator},
        {"comparator 2147483648 3", comparator},
        {"decoder2 4", decoder},
        {"decoder2 -1", decoder},
        {"decoder2", decoder},
    };
    for (const Row& row : rows) EXPECT_EQ(message_of(block, row.input), row.message) << row.input;
}

TEST(Combinational, ChecksReportADisagreement) {
    // Each check replays the block from its inputs and compares the claimed outputs. Inputs 1 1 0
    // give Sum 0 and Cout 1, so a claimed Sum of 1 fails, and the evidence states the row's true
    // outputs.
    EXPECT_EQ(full_adder_check(1, 1, 1, 1, 1).status, VerificationStatus::verified_exhaustive);
    const Verification adder = full_adder_check(1, 1, 0, 1, 1);
    EXPECT_EQ(adder.status, VerificationStatus::verification_failed);
    EXPECT_EQ(adder.evidence, "truth-table row gives Sum = 0; Cout = 1");
    const Verification mux = mux4_check(1, 0, {0, 0, 1, 0}, 1, 0);
    EXPECT_EQ(mux.status, VerificationStatus::verification_failed);
    EXPECT_EQ(mux.evidence, "select lines enable D2 giving Y = 1");
    // The comparator evidence shows the signed difference used to choose the relation, 5 - 12 =
    // -7.
    const Verification relation = comparator_check(5, 12, "A > B");
    EXPECT_EQ(relation.status, VerificationStatus::verification_failed);
    EXPECT_EQ(relation.evidence, "A - B = -7 gives A < B");
    const Verification one_hot = decoder2_check(2, 1);
    EXPECT_EQ(one_hot.status, VerificationStatus::verification_failed);
    EXPECT_EQ(one_hot.evidence, "1 outputs high, Y2 among them");
}

}  // namespace
}  // namespace vantrel
