/*
 * Tests unit conversion through Engine::solve with the unit_conversion topic, and the unit table
 * directly through lookup_unit. Inputs take the form value, source unit, destination unit. Checks
 * cover the answer text, the exact JSON of one bundle, micro sign spellings, verification of
 * results that underflow, error messages, and the symbols the lookup refuses.
 */
#include "engine/units/units.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace vantrel {
namespace {

// Requests manual mode with topic unit_conversion. The default domain is engineering, and other
// domain words can be passed in.
SolutionBundle convert(const std::string& input, const std::string& domain = "engineering") {
    return Engine{}.solve({domain, "unit_conversion", input, "", "manual"}, SolveOptions{});
}

TEST(UnitConversion, ExampleBundleMatchesByteForByte) {
    SolutionBundle b = convert("2.2 kOhm Ohm");
    // Duration varies between runs, so it is zeroed to let the JSON be compared byte for byte. The
    // expected text shows 2.2 × 1000 = 2200 in the to-base step.
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"engineering\",\"topic\":\"unit_conversion\","
              "\"answer\":{\"text\":\"2.2 kOhm = 2200 Ohm\"},\"steps\":[{\"rule_id\":\"UNIT_DIMENSION\",\"explanation\":"
              "\"Check that the source and destination measure the same physical quantity.\",\"expression\":\"resistance\"},"
              "{\"rule_id\":\"UNIT_TO_BASE\",\"explanation\":\"Multiply by the source prefix to obtain the base SI value.\","
              "\"expression\":\"2.2 × 1000 = 2200\"},{\"rule_id\":\"UNIT_FROM_BASE\",\"explanation\":\"Divide by the "
              "destination prefix.\",\"expression\":\"2.2 kOhm = 2200 Ohm\"}],\"assumptions\":[],\"warnings\":[],"
              "\"verification\":{\"status\":\"verified_numerical\",\"method\":\"SI prefix round-trip\",\"evidence\":"
              "\"Returned value converted back; error = 0\"},\"visual\":\"\",\"duration_ms\":0}");
}

TEST(UnitConversion, Answers) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // The number and the unit need no space between them ("2.2kOhm"), and surrounding blanks are
    // dropped. Units appear in the answer as the input spelled them, micro sign included. µΩ and
    // uOhm share one factor, so 1 converts to 1. Zero converts to 0.
    const Row rows[] = {
        {"1500 mV V", "1500 mV = 1.5 V"},   {"3 m mm", "3 m = 3000 mm"},    {"1 Ω kΩ", "1 Ω = 0.001 kΩ"},
        {"-4 uF nF", "-4 uF = -4000 nF"},   {"2.2kOhm Ohm", "2.2 kOhm = 2200 Ohm"}, {"0.5 ms s", "0.5 ms = 0.0005 s"},
        {"1 GHz Hz", "1 GHz = 1000000000 Hz"}, {"47 pF nF", "47 pF = 0.047 nF"}, {"1 kohm mOhm", "1 kohm = 1000000 mOhm"},
        {"10 W mW", "10 W = 10000 mW"},     {"2 H mH", "2 H = 2000 mH"},     {" 7 A  mA ", "7 A = 7000 mA"},
        // Micro written with the micro sign (U+00B5) or the Greek mu (U+03BC).
        {"5 \u00B5F nF", "5 \u00B5F = 5000 nF"}, {"5 \u03BCF nF", "5 \u03BCF = 5000 nF"},
        {"3 \u00B5m mm", "3 \u00B5m = 0.003 mm"}, {"2 s \u03BCs", "2 s = 2000000 \u03BCs"},
        {"1 \u00B5\u03A9 uOhm", "1 \u00B5\u03A9 = 1 uOhm"},
        {"0 mm km", "0 mm = 0 km"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = convert(row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
    }
}

TEST(UnitConversion, MicroSignsReadAsInQuestions) {
    for (const char* micro : {"\u00B5", "\u03BC"}) {
        const std::string manual = convert(std::string("4.7 ") + micro + "F nF").answer;
        // The same conversion asked as a question in auto mode writes micro as u in its answer,
        // while manual input keeps the sign as typed.
        const std::string asked =
            Engine{}.solve({"auto", "auto", std::string("convert 4.7 ") + micro + "F to nF", "", "auto"}, SolveOptions{})
                .answer;
        EXPECT_EQ(manual, std::string("4.7 ") + micro + "F = 4700 nF");
        EXPECT_EQ(asked, "4.7 uF = 4700 nF");
    }
}

// Below the normal range of doubles a result keeps fewer digits, down to none (0). Converted
// back, any small value passes the absolute tolerance: such a result is left unverified.
TEST(UnitConversion, ResultThatLostDigitsToUnderflowIsNotVerified) {
    struct Row {
        const char* input;
        const char* answer;
        const char* error;
    };
    // 1e-320 mm is already subnormal, shown with its stored value 9.99988867183e-321. Dividing it
    // by 1e6 to reach km leaves 0, and converting 0 back misses by the whole value, which the
    // evidence reports as the error.
    const Row rows[] = {
        {"1e-320 mm km", "9.99988867183e-321 mm = 0 km", "9.99988867183e-321"},
        {"-1e-320 mm km", "-9.99988867183e-321 mm = 0 km", "9.99988867183e-321"},
        {"1e-300 pm Gm", "1e-300 pm = 9.98012604599e-322 Gm", "1.98739540068e-303"},  // 1e-321 to 3 digits
    };
    for (const Row& row : rows) {
        const SolutionBundle b = convert(row.input);
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::not_verified) << row.input;
        EXPECT_EQ(b.verification.method, "SI prefix round-trip");
        EXPECT_EQ(b.verification.evidence,
                  std::string("Result underflows below the normal floating-point range; converted back, error = ") +
                      row.error);
        EXPECT_EQ(b.warnings, std::vector<std::string>{"This result has not been independently verified."});
    }
    // Results below the normal range that kept their digits, exact ones among them, and small
    // normal results are verified.
    for (const char* input : {"1e-290 pm Gm", "1e-320 m m", "1e-320 km m", "0 pm Gm", "1e-15 V mV"}) {
        EXPECT_EQ(convert(input).verification.status, VerificationStatus::verified_numerical) << input;
    }
}

TEST(UnitConversion, IgnoresTopicAndReportsEngineering) {
    // Both the domain word and the topic are replaced, so the bundle always reports engineering
    // and unit_conversion.
    const SolutionBundle b = Engine{}.solve({"units", "anything", "1 V mV", "", "manual"}, SolveOptions{});
    EXPECT_EQ(b.domain, "engineering");
    EXPECT_EQ(b.topic, "unit_conversion");
}

TEST(UnitConversion, FailureMessages) {
    const char* usage = "Use: value from_unit to_unit, e.g. 2.2 kOhm Ohm";
    const char* unsupported = "Unsupported unit. Use case-sensitive SI prefixes, such as mV or MOhm.";
    struct Row {
        const char* input;
        const char* message;
    };
    // Prefixes and symbols are case-sensitive, so KV and OHM are refused. Any token count other
    // than three gives the usage text, as does a missing value. 1e300 GV to pV multiplies by 1e21,
    // which goes past the largest double.
    const Row rows[] = {
        {"5 V A", "Cannot convert between different physical dimensions"},
        {"5 KV V", unsupported},
        {"5 volt V", unsupported},
        {"5 V kk", unsupported},
        {"5 OHM Ohm", unsupported},
        {"5 V", usage},
        {"5 V mV extra", usage},
        {"V mV", usage},
        {"1e300 GV pV", "Result is not finite; check the domain or reduce the input magnitude"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = convert(row.input);
        EXPECT_EQ(b.status, "error") << row.input;
        EXPECT_EQ(b.answer, row.message) << row.input;
    }
}

TEST(UnitLookup, PrefixesAndBaseSymbols) {
    // Exact equality requires the table to yield the very doubles the literals produce, such as
    // 1e-3 for the m prefix.
    EXPECT_EQ(lookup_unit("m").factor, 1.0);
    EXPECT_EQ(lookup_unit("mm").factor, 1e-3);
    EXPECT_EQ(lookup_unit("ms").dimension, "time");
    EXPECT_EQ(lookup_unit("MOhm").factor, 1e6);
    EXPECT_EQ(lookup_unit("kΩ").dimension, "resistance");
    EXPECT_EQ(lookup_unit("\u00B5F").factor, 1e-6);
    EXPECT_EQ(lookup_unit("\u03BCs").dimension, "time");
    // A micro sign alone, doubled, or cut to its first byte is no unit.
    for (const char* bad : {"KOhm", "OHM", "min", "kk", "x", "k", "", "\u00B5", "\u03BC", "\u00B5\u00B5F", "\xC2" "F", "u\u00B5F"}) {
        EXPECT_THROW(lookup_unit(bad), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace vantrel
