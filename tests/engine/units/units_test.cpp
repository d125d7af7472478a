#include "engine/units/units.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/engine.hpp"

namespace vantrel {
namespace {

SolutionBundle convert(const std::string& input, const std::string& domain = "engineering") {
    return Engine{}.solve({domain, "unit_conversion", input, "", "manual"}, SolveOptions{});
}

TEST(UnitConversion, ExampleBundleMatchesByteForByte) {
    SolutionBundle b = convert("2.2 kOhm Ohm");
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
    const Row rows[] = {
        {"1500 mV V", "1500 mV = 1.5 V"},   {"3 m mm", "3 m = 3000 mm"},    {"1 Ω kΩ", "1 Ω = 0.001 kΩ"},
        {"-4 uF nF", "-4 uF = -4000 nF"},   {"2.2kOhm Ohm", "2.2 kOhm = 2200 Ohm"}, {"0.5 ms s", "0.5 ms = 0.0005 s"},
        {"1 GHz Hz", "1 GHz = 1000000000 Hz"}, {"47 pF nF", "47 pF = 0.047 nF"}, {"1 kohm mOhm", "1 kohm = 1000000 mOhm"},
        {"10 W mW", "10 W = 10000 mW"},     {"2 H mH", "2 H = 2000 mH"},     {" 7 A  mA ", "7 A = 7000 mA"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = convert(row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
    }
}

TEST(UnitConversion, IgnoresTopicAndReportsEngineering) {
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
    EXPECT_EQ(lookup_unit("m").factor, 1.0);
    EXPECT_EQ(lookup_unit("mm").factor, 1e-3);
    EXPECT_EQ(lookup_unit("ms").dimension, "time");
    EXPECT_EQ(lookup_unit("MOhm").factor, 1e6);
    EXPECT_EQ(lookup_unit("kΩ").dimension, "resistance");
    for (const char* bad : {"KOhm", "OHM", "min", "kk", "x", "k", ""}) {
        EXPECT_THROW(lookup_unit(bad), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace vantrel
