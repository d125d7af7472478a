/*
 * Tests three readers of circuit inputs. quantity parses a number with an optional unit and
 * returns it in the base unit requested, refusing any unit that does not match. named_values
 * orders name=value pairs by a Wanted list and converts each value with the unit paired to its
 * name. circuit_input turns a question's text into the space-separated line a topic's solver
 * reads, accepting named values, bare numbers or spelled numbers. Failures are std::runtime_error,
 * checked through expect_failure or by comparing what().
 */
#include "engine/interpret/named_values.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::interpret {
namespace {

using test_support::expect_failure;

// Builds a ProblemSpec with domain "circuit" and the given topic, then passes question and text to
// circuit_input; question defaults to empty.
std::string circuit(const std::string& topic, const std::string& text, const std::string& question = "") {
    ProblemSpec spec;
    spec.domain = "circuit";
    spec.topic = topic;
    return circuit_input(spec, question, text);
}

// Prefixes scale values to the base unit, as in "4.7 kOhm" giving 4700, and word forms such as
// "kilohm", "microfarads" and "milliseconds" are accepted too. A bare number is accepted under any
// expected unit, so "12" reads as 12 V.
TEST(Quantity, ConvertsPrefixedUnitsToTheBaseUnit) {
    struct Row {
        std::string text;
        std::string unit;
        double expected;
    };
    const std::vector<Row> rows = {
        {"12", "V", 12},           {"12 V", "V", 12},           {" 4.7 kOhm ", "Ohm", 4700},
        {"1 kilohm", "Ohm", 1000}, {"5 ohms", "Ohm", 5},        {"3 MOhm", "Ohm", 3e6},
        {"1 mOhm", "Ohm", 1e-3},   {"1 Gohm", "Ohm", 1e9},      {"10 uF", "F", 1e-5},
        {"1 microfarads", "F", 1e-6}, {"2 nF", "F", 2e-9},      {"3 pF", "F", 3e-12},
        {"2 mH", "H", 2e-3},       {"1 milliseconds", "s", 1e-3}, {"7 seconds", "s", 7},
        {"2 kvolts", "V", 2000},   {"-3.5e1 V", "V", -35},      {"0.5 A", "A", 0.5},
        {"2 amps", "A", 2},        {"1 mA", "A", 1e-3},         {"1", "", 1},
        {"+.25", "", 0.25},        {"5 Kohm", "Ohm", 5000},     {"1 millihenries", "H", 1e-3},
    };
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(quantity(row.text, row.unit), row.expected) << row.text;
    }
}

// Missing, non-finite and NaN numbers share one message. A unit that does not reduce to a prefix
// plus the wanted unit quotes the trimmed text, so " 4.7k " appears as "4.7k". "millivolt" is
// refused because canonical_unit leaves that singular form unchanged while "millivolts" becomes
// mV.
TEST(Quantity, RefusesMissingNumbersAndForeignUnits) {
    struct Row {
        std::string text;
        std::string unit;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"abc", "V", "Expected a finite numeric quantity"},
        {"", "V", "Expected a finite numeric quantity"},
        {"1e999 V", "V", "Expected a finite numeric quantity"},
        {"nan", "V", "Expected a finite numeric quantity"},
        {"12 A", "V", "Quantity 12 A must have units compatible with V"},
        {" 4.7k ", "Ohm", "Quantity 4.7k must have units compatible with Ohm"},
        {"1 xV", "V", "Quantity 1 xV must have units compatible with V"},
        {"1 KV", "V", "Quantity 1 KV must have units compatible with V"},  // K only for ohm names
        {"5 V", "", "Quantity 5 V must have units compatible with "},
        {"1 millivolt", "V", "Quantity 1 millivolt must have units compatible with V"},
        {"2 Hz", "s", "Quantity 2 Hz must have units compatible with s"},
    };
    for (const auto& row : rows) {
        expect_failure([&] { quantity(row.text, row.unit); }, row.message, row.text);
    }
}

// Wanted pairs each name with its unit, and an empty unit means a plain number. Output follows
// Wanted order, not input order: steps, h, a, y0 given in that order yield "2 1 0.1 10".
TEST(NamedValues, WritesWantedValuesInOrder) {
    const Wanted wanted{{"a", ""}, {"y0", ""}, {"h", ""}, {"steps", ""}};
    EXPECT_EQ(named_values({{"steps", "10"}, {"h", "0.1"}, {"a", "2"}, {"y0", "1"}}, wanted), "2 1 0.1 10");
    EXPECT_EQ(named_values({}, {}), "");
    // With y0 absent and the extras zz and b present, the missing name is reported first.
    expect_failure([&] { named_values({{"a", "2"}, {"zz", "1"}, {"b", "3"}}, wanted); },
                   "Missing parameter y0. Supply named values such as Vin=12V, R1=1kOhm, R2=2kOhm.", "missing first");
    // With every wanted name present, the reported extra is b, the first in ascending order ahead
    // of zz.
    expect_failure(
        [&] { named_values({{"a", "2"}, {"y0", "1"}, {"h", "0.1"}, {"steps", "10"}, {"zz", "1"}, {"b", "3"}}, wanted); },
        "Unexpected parameter b; it must not be silently ignored", "unexpected in ascending order");
    expect_failure([&] { named_values({{"a", "2 V"}, {"y0", "1"}, {"h", "0.1"}, {"steps", "10"}}, wanted); },
                   "Quantity 2 V must have units compatible with ", "a unit on a plain number");
    // 1e308 times the 1e9 of the G prefix overflows to infinity, which is refused with the
    // finite-range message.
    expect_failure([&] { named_values({{"v", "1e308 GV"}}, {{"v", "V"}}); }, "Input quantity is outside the finite range",
                   "a prefix that overflows");
}

// Each row expects either the converted line or the exception text. Most topics prefix a keyword
// (thevenin, norton, RC, RL, mesh, maximum_power, superposition), while voltage_divider does not.
// An unknown topic passes bare numbers through and refuses any named value. source_transformation
// chooses norton or thevenin from the question and text, and "nortonian" still gives thevenin.
// Numbers print in the 15-digit form, so 1 microfarads appears as 1e-06.
TEST(CircuitInput, BuildsEachTopicsInput) {
    struct Row {
        std::string topic;
        std::string question;
        std::string text;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"voltage_divider", "", "Vin = 12 V, R1 = 1 kilohm, R2 = 2 kilohm", "12 1000 2000"},
        {"voltage_divider", "", "12 1000 2000", "12 1000 2000"},
        {"voltage_divider", "", "12, 1k", "Expected exactly 3 finite numeric parameters"},
        {"thevenin", "", "vth = 10 V, rth = 50 ohm, rload = 50 ohm", "thevenin 10 50 50"},
        {"thevenin", "", "thevenin 10 50 50", "thevenin 10 50 50"},
        {"thevenin", "", "Thevenin\t10 50 50", "Expected exactly 3 finite numeric parameters"},  // keyword needs a blank
        {"norton", "", "in = 2 A, rn = 10 ohm, rload = 5 ohm", "norton 2 10 5"},
        {"source_transformation", "Norton equivalent: in = 2 A, rn = 10 ohm", "in = 2 A, rn = 10 ohm", "norton 2 10"},
        {"source_transformation", "source transformation 10 50", "10 50", "thevenin 10 50"},
        {"source_transformation", "nortonian 10 50", "10 50", "thevenin 10 50"},
        {"source_transformation", "norton 2 10", "norton 2 10", "norton 2 10"},
        {"rc_transient", "", "vin = 5 V, r = 1 kilohm, c = 1 microfarads, t = 1 milliseconds", "RC 5 1000 1e-06 0.001"},
        {"rc_transient", "", "rc 5 1000 1e-6 1e-3", "RC 5 1000 1e-06 0.001"},
        {"rl_transient", "", "vin = 5, r = 10, l = 1 mH, t = 2 ms", "RL 5 10 0.001 0.002"},
        {"mesh_analysis", "", "10 5 2 3 4", "mesh 10 5 2 3 4"},
        {"mesh_analysis", "", "vleft=10 vright=5 rleft=2 rright=3 rshared=4", "mesh 10 5 2 3 4"},
        {"maximum_power", "", "MAXIMUM_POWER 10, 50", "maximum_power 10 50"},
        {"maximum_power", "", "vth = 10 V and rth = 50 ohms", "maximum_power 10 50"},
        {"superposition", "", "v1 = 10, r1 = 1k ohm, v2 = 5, r2 = 2 kohms, rload = 100",
         "Unrecognized text between named parameters: ohm,"},  // the unit word is the k alone
        {"superposition", "", "v1 = 10, r1 = 1 kOhm, v2 = 5, r2 = 2 kohms, rload = 100", "superposition 10 1000 5 2000 100"},
        {"superposition", "", "10 1000", "Expected exactly 5 finite numeric parameters"},
        {"voltage_divider", "", "Vin = 12 V, R1 = 1 kilohm",
         "Missing parameter r2. Supply named values such as Vin=12V, R1=1kOhm, R2=2kOhm."},
        {"voltage_divider", "", "Vin = 12 V, R1 = 1 kilohm, R2 = 2 kilohm, R3 = 5 ohm",
         "Unexpected parameter r3; it must not be silently ignored"},
        {"voltage_divider", "", "Vin = 12 A, R1 = 1 ohm, R2 = 2 ohm", "Quantity 12 A must have units compatible with V"},
        {"voltage_divider", "", "Vin = 12 V, R1 = 4.7k, R2 = 2 kilohm", "Quantity 4.7k must have units compatible with Ohm"},
        {"voltage_divider", "", "Vin = twelve V, R1 = one thousand, R2 = two thousand", "12 1000 2000"},
        {"unknown_topic", "", "1 2", "1 2"},
        {"unknown_topic", "", "a = 1", "Unexpected parameter a; it must not be silently ignored"},
        {"Thevenin", "", "1 2", "1 2"},  // topics compare exactly
        {"dc_nodal_analysis", "", "V1 1 0 10\nR1 1 0 5", "V1 1 0 10;R1 1 0 5"},
        {"dc_nodal_analysis", "", "I1 1 0 2\nG1 1 0 5", "I1 1 0 2\nG1 1 0 5"},
        {"dc_nodal_analysis", "", "i1 1 0 2\nr1 1 0 5", "i1 1 0 2;r1 1 0 5"},
    };
    // result holds either the output or what(), so a single expected column covers both outcomes.
    for (const auto& row : rows) {
        std::string result;
        try {
            result = circuit(row.topic, row.text, row.question);
        } catch (const std::runtime_error& error) {
            result = error.what();
        }
        EXPECT_EQ(result, row.expected) << row.topic << ": " << row.text;
    }
}

// After the call, the spec's topic and input fields equal what they were before, and the line is
// built from the text argument "1 2 3" rather than from spec.input.
TEST(CircuitInput, LeavesTheSpecUnchanged) {
    ProblemSpec spec{"circuit", "thevenin", "question", "payload", "manual"};
    EXPECT_EQ(circuit_input(spec, "q", "1 2 3"), "thevenin 1 2 3");
    EXPECT_EQ(spec.topic, "thevenin");
    EXPECT_EQ(spec.input, "question");
}

// Values written with random prefixes, as symbols or words, must come out in base units.
TEST(CircuitInput, ConvertsRandomPrefixedValuesToBaseUnits) {
    // Each prefix can be written as a symbol before "Ohm" or as an ohm word, and both forms must
    // scale by factor.
    struct Prefix {
        std::string symbol;
        std::string ohm_word;
        double factor;
    };
    const std::vector<Prefix> prefixes = {
        {"", "ohms", 1.0}, {"k", "kilohms", 1e3}, {"M", "megohms", 1e6}, {"m", "mohms", 1e-3}, {"u", "uohm", 1e-6},
    };
    std::mt19937 random(3);
    std::uniform_int_distribution<int> digits(1, 999);
    std::uniform_int_distribution<std::size_t> pick(0, prefixes.size() - 1);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int trial = 0; trial < 300; ++trial) {
        // vin takes one decimal from 0.1 to 99.9, r1 is an integer from 1 to 999, and r2 takes two
        // decimals from 0.01 to 9.99.
        const double vin = digits(random) / 10.0;
        const double r1 = digits(random);
        const double r2 = digits(random) / 100.0;
        const Prefix& p1 = prefixes[pick(random)];
        const Prefix& p2 = prefixes[pick(random)];
        std::ostringstream text;
        // The names appear out of order, with "=", ":" and "and" as separators, yet the output
        // must be in Vin, R1, R2 order.
        text << "R2 = " << r2 << ' ' << (coin(random) ? p2.ohm_word : p2.symbol + "Ohm") << ", Vin: " << vin
             << " V and R1=" << r1 << ' ' << (coin(random) ? p1.ohm_word : p1.symbol + "Ohm");
        std::istringstream out(circuit("voltage_divider", text.str()));
        double got_vin = 0, got_r1 = 0, got_r2 = 0;
        ASSERT_TRUE(out >> got_vin >> got_r1 >> got_r2) << text.str();
        // A relative tolerance of 1e-12 absorbs rounding from prefix scaling and from the 15-digit
        // output.
        EXPECT_NEAR(got_vin, vin, 1e-12 * vin) << text.str();
        EXPECT_NEAR(got_r1, r1 * p1.factor, 1e-12 * r1 * p1.factor) << text.str();
        EXPECT_NEAR(got_r2, r2 * p2.factor, 1e-12 * r2 * p2.factor) << text.str();
    }
}

}  // namespace
}  // namespace vantrel::interpret
