/*
 * Tests the base-conversion solver, both directly and through Engine, by checking its answer text,
 * its single step, its verification record and its failure messages. convert sends a fixed logic
 * request to solve_number_base, and message_of turns any failure of that call into its text. The
 * tests compare one whole bundle's JSON byte for byte, go through tables of answers and messages,
 * and match 2000 random conversions against std::to_chars and std::from_chars. They also check
 * number_base_round_trip on its own, including a result that does not read back to the source.
 */
#include "engine/logic/number_base.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/engine.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

// The topic can differ from the default, but the Answers test passes "conversion" and still
// expects the bundle's topic to be "number_systems", so the solver sets the topic itself.
SolutionBundle convert(const std::string& input, const std::string& topic = "number_systems") {
    return solve_number_base({"logic", topic, input, "", "manual"});
}

// When the conversion succeeds, failure_message gives "(no failure)", which the overflow checks
// below rely on.
std::string message_of(const std::string& input) {
    return test_support::failure_message([&] { convert(input); });
}

TEST(NumberBase, CatalogExampleBundleByteForByte) {
    SolutionBundle b = Engine{}.solve({"logic", "number_systems", "FF hex decimal", "", "manual"}, SolveOptions{});
    // The duration changes from run to run, so it is set to 0 before the JSON is compared byte by
    // byte.
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"logic\",\"topic\":\"number_systems\","
              "\"answer\":{\"text\":\"FF (base 16) = 255 (base 10)\"},\"steps\":[{\"rule_id\":\"BASE_CONVERSION\","
              "\"explanation\":\"Repeatedly divide by the target base and read remainders in reverse order.\","
              "\"expression\":\"FF (base 16) = 255 (base 10)\"}],\"assumptions\":[],\"warnings\":[],\"verification\":"
              "{\"status\":\"verified_exact\",\"method\":\"round-trip conversion\",\"evidence\":\"source base "
              "reconstructed from result\"},\"visual\":\"\",\"duration_ms\":0}");
}

TEST(NumberBase, Answers) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // The echoed source keeps the input's spelling, such as "ff", "dEaD" or leading zeros, while
    // the result is written in upper case without leading zeros. Base names ignore case and have
    // short forms. Words after the third token are ignored, and any white space separates tokens.
    // The 2^64 - 1 rows show that the full unsigned 64-bit range converts in every base.
    const Row rows[] = {
        {"ff HEX Decimal", "ff (base 16) = 255 (base 10)"},
        {"0 decimal binary", "0 (base 10) = 0 (base 2)"},
        {"000101 binary hex", "000101 (base 2) = 5 (base 16)"},
        {"255 dec hex", "255 (base 10) = FF (base 16)"},
        {"777 oct bin", "777 (base 8) = 111111111 (base 2)"},
        {"1010 bin octal", "1010 (base 2) = 12 (base 8)"},
        {"dEaD hexadecimal dec", "dEaD (base 16) = 57005 (base 10)"},
        {"FFFFFFFFFFFFFFFF hex decimal", "FFFFFFFFFFFFFFFF (base 16) = 18446744073709551615 (base 10)"},
        {"18446744073709551615 decimal hex", "18446744073709551615 (base 10) = FFFFFFFFFFFFFFFF (base 16)"},
        {"1777777777777777777777 octal hex", "1777777777777777777777 (base 8) = FFFFFFFFFFFFFFFF (base 16)"},
        {"FF hex decimal extra words", "FF (base 16) = 255 (base 10)"},
        {"  12\tDEC \n BIN", "12 (base 10) = 1100 (base 2)"},
        {"7 dec dec", "7 (base 10) = 7 (base 10)"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = convert(row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        // The single step's expression repeats the answer word for word.
        EXPECT_EQ(b.steps.at(0).expression, row.answer);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
        // Conversions produce no visual, so its JSON stays empty.
        EXPECT_TRUE(b.visual.json().empty());
    }
    EXPECT_EQ(convert("FF hex decimal", "conversion").topic, "number_systems");
}

TEST(NumberBase, FailureMessages) {
    const char* usage = "Conversion input: value from_base to_base, e.g. FF hex decimal";
    const char* bases = "Bases: binary, octal, decimal, hexadecimal";
    const char* digit = "Digit is invalid for the source base";
    const char* overflow = "Unsigned 64-bit conversion overflow";
    struct Row {
        const char* input;
        const char* message;
    };
    // The messages follow a fixed order of checks: the token count first, then both base names,
    // then the digits, then overflow. Prefixes, signs, points and non-ASCII bytes all count as
    // invalid digits.
    const Row rows[] = {
        {"FF hex", usage},
        {"", usage},
        {"   ", usage},
        {"12 base2 decimal", bases},
        {"12 decimal base2", bases},
        {"G hex nowhere", bases},  // base names are checked before any digit
        {"2 binary decimal", digit},
        {"G hex decimal", digit},
        {"0x1F hex decimal", digit},
        {"-5 decimal binary", digit},
        {"1.5 decimal binary", digit},
        {"9:9 decimal hex", digit},
        {"8 octal decimal", digit},
        {"\xC3\xA9 hex decimal", digit},
        {"10000000000000000 hex decimal", overflow},
        {"18446744073709551616 decimal hex", overflow},
        {"99999999999999999999 decimal hex", overflow},
        {"2000000000000000000000 octal hex", overflow},
    };
    for (const Row& row : rows) EXPECT_EQ(message_of(row.input), row.message) << row.input;
    // Sixty-four binary ones make 2^64 - 1, which fits, while a 1 followed by 64 zeros makes 2^64,
    // which overflows.
    EXPECT_EQ(message_of(std::string(64, '1') + " binary hex"), "(no failure)");
    EXPECT_EQ(message_of("1" + std::string(64, '0') + " binary hex"), overflow);
    // The overflow is met at the first digit that does not fit, before a later bad digit.
    EXPECT_EQ(message_of("10000000000000000G hex decimal"), overflow);
    // Sixteen F digits still fit in 64 bits, so the scan reaches the G and reports an invalid
    // digit instead of overflow.
    EXPECT_EQ(message_of("FFFFFFFFFFFFFFFFG hex decimal"), digit);
}

// std::to_chars writes letter digits in lower case, so they are upper-cased here to match the
// solver's result, such as "FF" for 255 in base 16. Eighty bytes hold the 64 digits of the longest
// binary value.
std::string std_text(std::uint64_t value, int radix) {
    char buffer[80];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, radix);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

TEST(NumberBase, RandomValuesMatchTheStandardLibrary) {
    // The fixed seed makes the 2000 trials repeat exactly on every run.
    std::mt19937_64 rng(7);
    const std::pair<int, const char*> bases[] = {{2, "bin"}, {8, "octal"}, {10, "dec"}, {16, "hex"}};
    for (int trial = 0; trial < 2000; ++trial) {
        // Mix full-range values with short ones so that every length occurs.
        const std::uint64_t value = rng() >> (rng() % 64);
        // The source and target bases are drawn separately, so a conversion from a base to itself
        // also occurs.
        const auto& [from_radix, from_name] = bases[rng() % 4];
        const auto& [to_radix, to_name] = bases[rng() % 4];
        const std::string source = std_text(value, from_radix);
        const SolutionBundle b = convert(source + " " + from_name + " " + to_name);
        const std::string expected = std_text(value, to_radix);
        EXPECT_EQ(b.answer, source + " (base " + std::to_string(from_radix) + ") = " + expected + " (base " +
                                std::to_string(to_radix) + ")");
        // Read the result back with the standard library too.
        std::uint64_t back = 0;
        // The expected text is read back with std::from_chars, so the check does not rely on the
        // solver at all.
        std::from_chars(expected.data(), expected.data() + expected.size(), back, to_radix);
        EXPECT_EQ(back, value);
    }
}

TEST(NumberBase, RoundTripRecordReportsADisagreement) {
    // The source "00ff" has leading zeros and lower case, yet the round trip still verifies
    // against the result 255.
    const Verification good = number_base_round_trip("00ff", 16, "255", 10);
    EXPECT_EQ(good.status, VerificationStatus::verified_exact);
    EXPECT_EQ(good.evidence, "source base reconstructed from result");
    // The wrong result 254 reads back as FE, and the evidence names both that value and the source
    // in the source base.
    const Verification bad = number_base_round_trip("FF", 16, "254", 10);
    EXPECT_EQ(bad.status, VerificationStatus::verification_failed);
    EXPECT_EQ(bad.method, "round-trip conversion");
    EXPECT_EQ(bad.evidence, "result read back gives FE in base 16, not FF");
    // An empty result fails verification. A result with a digit that is invalid in its base, such
    // as "2" in base 2, is reported as "(unreadable)".
    EXPECT_EQ(number_base_round_trip("0", 10, "", 2).status, VerificationStatus::verification_failed);
    EXPECT_EQ(number_base_round_trip("5", 10, "2", 2).evidence, "result read back gives (unreadable) in base 10, not 5");
}

}  // namespace
}  // namespace vantrel
