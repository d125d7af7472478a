#include "engine/maths/arithmetic.hpp"
#include "engine/core/text.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace vantrel {
namespace {

double eval(const std::string& text) { return ArithmeticParser{text, 0, 0}.parse(); }

std::string error_of(const std::string& text) {
    return test_support::failure_message([&] { eval(text); });
}

std::string nested(int levels, const std::string& core) {
    return std::string(static_cast<std::size_t>(levels), '(') + core + std::string(static_cast<std::size_t>(levels), ')');
}

TEST(ArithmeticParser, Values) {
    struct Row {
        const char* text;
        double value;
    };
    const Row rows[] = {
        {"2*(3+4)^2", 98},
        {"2^3^2", 512},
        {"-2^2", -4},
        {"(-2)^2", 4},
        {"2^-2", 0.25},
        {"2^-1^2", 0.5},
        {"2pi", 6.283185307179586},
        {"2 (3)", 6},
        {"(1+2)(3+4)", 21},
        {"pi(2)", 6.283185307179586},
        {"3 sin(0.5)", 3 * std::sin(0.5)},
        {"2e", 5.43656365691809},
        {"2e3", 2000},
        {"0x10", 16},
        {"sin(pi/6)", 0.49999999999999994},
        {"log(1000)", 3},
        {"ln(e)", 1},
        {"exp(1)", 2.718281828459045},
        {"abs(-3.5)", 3.5},
        {"sqrt(16)", 4},
        {"cos(0)", 1},
        {"tan(0)", 0},
        {"asin(1)", std::asin(1.0)},
        {"acos(1)", 0},
        {"atan(1)*4", 3.141592653589793},
        {"1-2-3", -4},
        {"8/4/2", 1},
        {"2*3+4*5", 26},
        {"+-+3", -3},
        {" \t1\n+\v2\f*\r3 ", 7},
        {"e", 2.718281828459045},
        {"pi ^ 2", 3.141592653589793 * 3.141592653589793},
        {"sqrt (4)", 2},
        {"1e-400", 0},
        {"0^1", 0},
        {".5+.25", 0.75},
        {"2^0.5", std::sqrt(2.0)},
        {"-(3)", -3},
        {"10/4", 2.5},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(eval(row.text), row.value) << row.text;
    }
}

TEST(ArithmeticParser, FailureMessages) {
    const std::string overflow = "Undefined real expression or numeric overflow";
    struct Row {
        const char* text;
        std::string message;
    };
    const Row rows[] = {
        {"2 3", "Unexpected token near '3'"},
        {"2+3)", "Unexpected token near ')'"},
        {"1 # 2", "Unexpected token near '# 2'"},
        {"Sin(1)", "Unknown function: Sin"},
        {"foo(2)", "Unknown function: foo"},
        {"x+1", "Expected '('"},
        {"PI", "Expected '('"},
        {"sin 1", "Expected '('"},
        {"sin(1", "Expected ')'"},
        {"(1+2", "Expected ')'"},
        {"1/0", "Division by zero"},
        {"1/(1-1)", "Division by zero"},
        {"1/-0", "Division by zero"},
        {"0^0", "Zero to a nonpositive power is undefined"},
        {"0^-1", "Zero to a nonpositive power is undefined"},
        {"(1-1)^(-2)", "Zero to a nonpositive power is undefined"},
        {"sqrt(-1)", overflow},
        {"ln(0)", overflow},
        {"log(-1)", overflow},
        {"asin(2)", overflow},
        {"1e999", overflow},
        {"1e308*10", overflow},
        {"1e308/1e-308", overflow},
        {"1e308+1e308", overflow},
        {"(-8)^(1/3)", overflow},
        {"10^400", overflow},
        {"exp(1000)", overflow},
        {"", "Expected a number"},
        {"   ", "Expected a number"},
        {"2*", "Expected a number"},
        {"()", "Expected a number"},
        {"#", "Expected a number"},
        {"-", "Expected a number"},
        {"2^", "Expected a number"},
        {".", "Expected a number"},
    };
    for (const Row& row : rows) EXPECT_EQ(error_of(row.text), row.message) << row.text;
    EXPECT_EQ(error_of(std::string("1+\0", 3)), "Expected a number");
    // An embedded NUL is a byte that no rule accepts; the message text ends at it.
    EXPECT_EQ(error_of(std::string("1\0 2", 4)), "Unexpected token near '");
}

// pi is not representable, so sin(pi) computes the rounding error of its argument (about
// 1.2e-16) and tan(pi/2) the reciprocal of one (about 1.6e16): such values are exact zeros
// and an undefined tangent. Values a little away from those points keep the library's value.
// Only the classic locale's white space (space, TAB, LF, VT, FF, CR) is skipped before a
// number; every other byte that is not a digit, a sign or a point stops the reading, bytes of
// UTF-8 characters included.
TEST(ArithmeticParser, SkipsExactlyTheClassicWhiteSpace) {
    const std::string classic_space = " \t\n\v\f\r";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') continue;
        const std::string text = std::string(1, c) + "7";
        const bool skipped = classic_space.find(c) != std::string::npos;
        if (skipped) {
            EXPECT_EQ(eval(text), 7) << b;
        } else {
            EXPECT_NE(error_of(text), "(no failure)") << b;
        }
    }
}

TEST(ArithmeticParser, TrigonometryAtMultiplesOfPi) {
    struct Row {
        const char* text;
        double value;
    };
    const Row rows[] = {
        {"sin(pi)", 0},
        {"sin(-pi)", 0},
        {"sin(2pi)", 0},
        {"sin(1000000pi)", 0},
        {"cos(pi/2)", 0},
        {"cos(-pi/2)", 0},
        {"cos(3pi/2)", 0},
        {"cos(1000001pi/2)", 0},
        {"tan(pi)", 0},
        {"tan(-2pi)", 0},
        {"sin((180)*pi/180)", 0},
        {"cos(pi)", -1},
        {"sin(pi/2)", 1},
        {"sin(0)", 0},
        {"sin(1e-20)", 1e-20},
        {"tan(pi/4)", std::tan(0.7853981633974483)},
        {"sin(3)", std::sin(3.0)},
        {"cos(1)", std::cos(1.0)},
    };
    for (const Row& row : rows) EXPECT_EQ(eval(row.text), row.value) << row.text;
    // The near points differ from zero by far more than any rounding of their arguments, and
    // keep the digits of the numbers as typed rather than those of their doubles: sin(pi + d) is
    // −sin(d), and tan(pi/2 − d) is 1/tan(d), with d = pi/2 − 1.5707963 written out to 27 digits.
    const struct {
        const char* text;
        double value;
    } near_points[] = {
        {"sin(pi+1e-9)", -std::sin(1e-9)},
        {"cos(pi/2-1e-9)", std::sin(1e-9)},
        {"tan(1.5707963)", 1 / std::tan(2.67948966192313216916397514e-8)},
    };
    for (const auto& row : near_points) {
        EXPECT_NEAR(eval(row.text), row.value, 4e-16 * std::fabs(row.value)) << row.text;
    }

    const std::string undefined = "tan is undefined at odd multiples of pi/2";
    for (const char* text : {"tan(pi/2)", "tan(-pi/2)", "tan(3pi/2)", "tan(1001pi/2)", "tan((90)*pi/180)"}) {
        EXPECT_EQ(error_of(text), undefined) << text;
    }
    // 2e308 is a number to the 113-bit computation, but 1e308 is not exact there: the angle is
    // uncertain by far more than pi.
    const std::string uncertain = " of this argument is unknown: rounded to 113 bits, the numbers as typed leave the "
                                  "angle uncertain by more than pi";
    EXPECT_EQ(error_of("sin(1e308+1e308)"), "sin" + uncertain);
    EXPECT_EQ(error_of("tan(1e308+1e308)"), "tan" + uncertain);
}

// A large argument typed exactly is no multiple of pi: its sine, cosine and tangent are values
// like any other. Independent check: the same functions in extended precision.
TEST(ArithmeticParser, LargeExactArgumentsKeepTheirValues) {
    const char* arguments[] = {"1000", "123456.5", "1e9", "1e12", "1e15", "1e18", "1e22", "-1e15", "9007199254740992"};
    for (const char* argument : arguments) {
        const long double x = std::strtold(argument, nullptr);
        const long double expected[] = {std::sin(x), std::cos(x), std::tan(x)};
        const char* names[] = {"sin", "cos", "tan"};
        for (int i = 0; i < 3; ++i) {
            const std::string text = std::string(names[i]) + "(" + argument + ")";
            const double value = eval(text);
            EXPECT_NE(value, 0.0) << text;
            EXPECT_NEAR(value, static_cast<double>(expected[i]), 1e-12 * (1 + std::fabs(static_cast<double>(expected[i]))))
                << text;
        }
    }
    // Arguments computed without rounding (exact sums, products and quotients) are as exact.
    const struct {
        const char* text;
        long double argument;
    } computed[] = {{"1e15+1", 1e15L + 1}, {"2*1e15", 2e15L}, {"1e18/4", 2.5e17L}, {"1e15-3", 1e15L - 3},
                    {"3*(1e12+7)", 3e12L + 21}};
    for (const auto& row : computed) {
        const std::string text = std::string("sin(") + row.text + ")";
        EXPECT_NE(eval(text), 0.0) << text;
        EXPECT_NEAR(eval(text), static_cast<double>(std::sin(row.argument)), 1e-12) << text;
    }
    EXPECT_NEAR(eval("sin(1e15)"), 0.858272793170, 1e-12);
    EXPECT_NEAR(eval("cos(1e22)"), 0.523214785395, 1e-12);
    EXPECT_NEAR(eval("tan(1e15)"), -1.67241478213, 1e-11);
}

// Multiples of pi (pi/2 for the cosine and tangent) computed from the constant stay exact zeros
// at every scale, however far the computed argument lies from the exact multiple in absolute
// terms; arguments off the multiples by far more than that rounding keep their values.
TEST(ArithmeticParser, ComputedMultiplesOfPiAtEveryScale) {
    for (const char* k : {"1", "7", "1000", "1000000", "1000000000", "1000000000000", "1e15"}) {
        const std::string multiple = std::string(k) + "*pi";
        EXPECT_EQ(eval("sin(" + multiple + ")"), 0.0) << multiple;
        EXPECT_EQ(eval("sin(-" + multiple + ")"), 0.0) << multiple;
        EXPECT_EQ(eval("tan(" + multiple + ")"), 0.0) << multiple;
        EXPECT_EQ(eval("cos(" + multiple + "+pi/2)"), 0.0) << multiple;
        EXPECT_EQ(error_of("tan(" + multiple + "+pi/2)"), "tan is undefined at odd multiples of pi/2") << multiple;
    }
    // Off a multiple by 1e-6 at k = 1000: the offset is far above the argument's rounding.
    EXPECT_NEAR(eval("sin(1000*pi+0.000001)"), 1e-6, 1e-12);
    EXPECT_NEAR(eval("cos(pi/2+0.000001)"), -1e-6, 1e-12);
    // A typed decimal close to pi is exactly that decimal: its sine is its distance from pi,
    // 3.238462643383279502884e-15 (pi's next digits), less a cube far below the last digit.
    EXPECT_NEAR(eval("sin(3.14159265358979)"), 3.238462643383279502884e-15, 1e-29);
}

ArithmeticParser::Reading reading_of(const std::string& text) { return ArithmeticParser{text, 0, 0}.evaluate(); }

// Sines, cosines and tangents of large arguments that the typed numbers fix: exact powers
// (10^22, 2^70), decimals exact in the wider computation though not in double (1e23), exact
// sums, and multiples of pi whose wider rounding stays far below the last digit. References:
// the same functions to 25 digits in arbitrary-precision arithmetic.
TEST(ArithmeticParser, LargeArgumentsFixedByTheTypedNumbers) {
    const struct {
        const char* text;
        double reference;
        const char* shown;
    } rows[] = {
        {"sin(10^22)", -0.8522008497671888017727059, "-0.852200849767"},
        {"sin(-10^22)", 0.8522008497671888017727059, "0.852200849767"},
        {"sin(10^22+1)", -0.02017602345950043321945176, "-0.0201760234595"},
        {"sin(1e22+1)", -0.02017602345950043321945176, "-0.0201760234595"},
        {"tan(10^22)", -1.628778225606898878549376, "-1.62877822561"},
        {"sin(2^52)", 0.8742173026236350734800000, "0.874217302624"},
        {"sin(2^53)", -0.8489259648146549995600000, "-0.848925964815"},
        {"sin(2^70)", -0.9981794021933067599600000, "-0.998179402193"},
        {"sin(2^80)", -0.8582954304350270627359028, "-0.858295430435"},
        {"sin(2^100)", -0.8721836054182673097807198, "-0.872183605418"},
        {"sin(5^30)", 0.295932430382367497092153, "0.295932430382"},
        {"sin(10^16)", 0.7796880066069787502400000, "0.779688006607"},
        {"cos(10^18)", 0.1183719902187107326100000, "0.118371990219"},
        {"tan(10^20)", -0.8446024630198842541800000, "-0.84460246302"},
        {"sin(1e23)", 0.7011406398610784694700000, "0.701140639861"},
        {"sin(10^23)", 0.7011406398610784694700000, "0.701140639861"},
        {"cos(1e23)", -0.7130230032300482952160866, "-0.71302300323"},
        {"sin(100000000000000000000001)", -0.2211602642638690970280228, "-0.221160264264"},
        {"cos(10^30)", -0.9959311944053957023942486, "-0.995931194405"},
        {"sin(1e15+0.5)", 0.5071670524843192128768288, "0.507167052484"},
        {"cos(1e17*pi)", 1, "1"},
        {"cos(1e17*pi+pi)", -1, "-1"},
        {"sin(1e17*pi+1)", 0.8414709848078965066525038, "0.841470984808"},
        {"sin(1000001pi/6)", 0.5, "0.5"},
        {"sin(1000001*pi/6)", 0.5, "0.5"},
        {"cos(1000004pi/6)", -0.5, "-0.5"},
    };
    for (const auto& row : rows) {
        const ArithmeticParser::Reading r = reading_of(row.text);
        EXPECT_NEAR(r.value, row.reference, 1e-15 * std::fabs(row.reference)) << row.text;
        EXPECT_EQ(r.digits, 12) << row.text;
        EXPECT_EQ(pretty(r.value), row.shown) << row.text;
        EXPECT_NEAR(eval(row.text), row.reference, 1e-15 * std::fabs(row.reference)) << row.text;
    }
    // Exact arguments that double holds: the library's own sine of the double is the reference.
    const struct {
        const char* text;
        double argument;
        const char* shown;
    } exact[] = {
        {"sin(1e15)", 1e15, "0.85827279317"},
        {"cos(1e22)", 1e22, "0.523214785395"},
        {"tan(1e15)", 1e15, "-1.67241478213"},
        {"sin(1152921504606846976)", 0x1p60, ""},
        {"sin(1267650600228229401496703205376)", 0x1p100, ""},
        {"sin(2^1000)", 0x1p1000, ""},
        {"cos(3e21)", 3e21, ""},
        // Either side of 2^60·pi/2, where the reduction by pi/2 in Wide gives way to the split.
        {"sin(2^59)", 0x1p59, "0.882268689878"},
        {"cos(2^60)", 0x1p60, ""},
        {"sin(2^61)", 0x1p61, ""},
        {"cos(3*10^18)", 3e18, ""},
        {"tan(1e18)", 1e18, ""},
        {"sin(1e12)", 1e12, ""},
        {"tan(123456789012345680)", 123456789012345680.0, ""},
    };
    for (const auto& row : exact) {
        const std::string name = std::string(row.text).substr(0, 3);
        const double expected = name == "sin" ? std::sin(row.argument)
                                : name == "cos" ? std::cos(row.argument)
                                                : std::tan(row.argument);
        EXPECT_EQ(eval(row.text), expected) << row.text;
        if (*row.shown != '\0') {
            EXPECT_EQ(pretty(reading_of(row.text).value), row.shown) << row.text;
        }
    }
}

// Where the numbers as typed, rounded to 113 bits, leave the angle uncertain by more than pi
// (1e50, 10^50 and 1e300 are not exact even there), or leave no digit of the value and its bound
// is not far below its scale, the value is refused, never given as 0; multiples of pi whose
// rounding stays below the 12th digit of the angle are zeros on that scale.
TEST(ArithmeticParser, LargeArgumentsTheTypedNumbersLeaveUnknown) {
    const std::string wide_angle = "of this argument is unknown: rounded to 113 bits, the numbers as typed leave the angle "
                                   "uncertain by more than pi";
    const std::string lost = "of this argument is unknown: rounded to 113 bits, the numbers as typed leave none of its "
                             "digits reliable";
    const struct {
        const char* text;
        std::string message;
    } rows[] = {
        {"sin(1e50)", "sin " + wide_angle},
        {"sin(10^50)", "sin " + wide_angle},
        {"cos(7^70)", "cos " + wide_angle},
        {"cos(1e300)", "cos " + wide_angle},
        {"tan(1e300)", "tan " + wide_angle},
        {"sin(10^50*1.1)", "sin " + wide_angle},
        {"sin(1.1e50)", "sin " + wide_angle},
        // The angle pi·1e-30/(1 + 1e-30 - 1) keeps 4 digits of pi: its sine is within its bound of
        // 0, and that bound is not small against pi.
        {"sin(pi/(1+1e-30-1)*1e-30)", "sin " + lost},
        {"tan(pi/(1+1e-30-1)*1e-30)", "tan " + lost},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error_of(row.text), row.message) << row.text;
        EXPECT_EQ(test_support::failure_message([&] { reading_of(row.text); }), row.message) << row.text;
    }
    // A whole multiple of pi itself is one, at any size the typed numbers hold exactly.
    // So is pi typed to 36 digits, to the 12th digit of 1e25 times it: the product lies within
    // 1e-10 of a multiple, below its own rounding.
    for (const char* text : {"sin(1e21*pi)", "sin(10^20*pi)", "cos(1e18*pi+pi/2)", "tan(1e19*pi)", "sin(1e25*pi)", "tan(1e25*pi)",
                             "cos(1e25*pi+pi/2)", "sin(1e25*3.14159265358979323846264338327950288)",
                             "tan(1e25*3.14159265358979323846264338327950288)"}) {
        EXPECT_EQ(eval(text), 0.0) << text;
        EXPECT_EQ(reading_of(text).digits, 12) << text;
    }
    EXPECT_EQ(error_of("tan(1e18*pi+pi/2)"), "tan is undefined at odd multiples of pi/2");
}

// A result shows only the digits its bound guarantees, with the cause of the loss; a result
// within its own rounding of zero is 0 when value and bound lie below the 12th digit of the
// scale of its terms, and refused otherwise.
TEST(ArithmeticParser, ReadingShowsOnlyReliableDigits) {
    const struct {
        const char* text;
        double value;
        int digits;
        const char* cause;
    } rows[] = {
        {"1e30+0.1-1e30", 0.1, 3, "Subtracting nearly equal numbers cancelled their leading digits"},
        {"1e28+0.1-1e28", 0.1, 5, "Subtracting nearly equal numbers cancelled their leading digits"},
        {"1e25+0.1-1e25", 0.1, 8, "Subtracting nearly equal numbers cancelled their leading digits"},
        {"sin(1e24*0.1)", 0.7011406399, 10, "The sine, cosine or tangent magnifies the rounding of its angle"},
        {"sin(1e26*0.001)", 0.7011406399, 10, "The sine, cosine or tangent magnifies the rounding of its angle"},
        {"1e16+1.5-1e16", 1.5, 12, ""},
        {"(1e17+pi)-1e17", 3.141592653589793, 12, ""},
        {"0.1+0.2-0.3", 0, 12, ""},
        {"1/3*3-1", 0, 12, ""},
        {"1e50+1-1e50", 0, 12, ""},         // 1 is below the 12th digit of 1e50
        {"(0.1+0.2-0.3)*1e40", 0, 12, ""},  // a zero on its scale stays one as a factor
        {"sin(pi)+1e-20", 1e-20, 12, ""},
        {"(1+1e-15)^1e15", 2.718281828459044, 12, ""},
        {"2*(3+4)^2", 98, 12, ""},
        {"sin(pi/6)", 0.49999999999999994, 12, ""},
        {"asin(sin(pi/2))", 1.5707963267948966, 12, ""},
        // Values the double functions round away, kept by the wider computation: ln(cos x) is
        // −x²/2 − x⁴/12 − …, exp(x) − 1 is x + x²/2 + …, cos(atan x) is 1/√(1 + x²), and the
        // arctangent of a large number lies within 1/x of pi/2.
        {"ln(cos(1e-10))", -5e-21, 12, ""},
        {"ln(cos(2pi+1e-10))", -5e-21, 12, ""},
        {"log(cos(1e-5))", -5e-11 / 2.302585092994046 - 1e-20 / 12 / 2.302585092994046, 12, ""},
        {"exp(1e-20)-1", 1e-20, 12, ""},
        {"cos(atan(1e20))", 1e-20, 12, ""},
        {"sqrt(cos(atan(17e24)))", 2.4253562503633297e-13, 7, "The sine, cosine or tangent magnifies the rounding of its angle"},
        {"atan(929.10033*909.38752)", 1.5707951432400292, 12, ""},
        {"pi/2-atan(1e20)", 1e-20, 12, ""},
    };
    for (const auto& row : rows) {
        const ArithmeticParser::Reading r = reading_of(row.text);
        EXPECT_EQ(pretty(r.value), pretty(round_to_digits(row.value, row.digits))) << row.text;
        EXPECT_EQ(r.digits, row.digits) << row.text;
        EXPECT_EQ(r.cause, row.cause) << row.text;
    }
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"1/(1+1e-30-1)-1e30", "Subtracting nearly equal numbers cancelled their leading digits; no digit of the result is reliable"},
        {"(1/(1+1e-30-1)-1e30)*7", "Subtracting nearly equal numbers cancelled their leading digits; no digit of the result is reliable"},
        // A divisor that is neither 0 on its scale nor clear of 0 leaves no bound at all.
        {"1/(1/(1+1e-30-1)-1e30+1e20)",
         "Subtracting nearly equal numbers cancelled their leading digits; no digit of the result is reliable"},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(test_support::failure_message([&] { reading_of(row.text); }), row.message) << row.text;
    }
    // parse() never refuses for digits: it answers its double where no digit is reliable, and the
    // exact zero where the rounding decides one.
    EXPECT_EQ(eval("1e50+1-1e50"), 0.0);
    EXPECT_EQ(eval("0.1+0.2-0.3"), 0.0);
}

// The evaluator says whether a value depends on the angle unit: a trigonometric function of a
// non-zero argument was taken.
TEST(ArithmeticParser, ReportsAngleDependence) {
    const struct {
        const char* text;
        bool dependent;
    } rows[] = {
        {"sin(30)", true}, {"2*cos(1)+1", true}, {"tan(pi/4)", true}, {"sin(pi)", true},
        {"sin(0)", false}, {"cos(0)", false},     {"asin(0.5)", false}, {"2+3", false}, {"sqrt(16)", false},
    };
    for (const auto& row : rows) {
        ArithmeticParser parser{row.text, 0, 0};
        parser.parse();
        EXPECT_EQ(parser.angle_dependent, row.dependent) << row.text;
    }
}

TEST(ArithmeticParser, UnknownFunctionIsReportedAfterItsArgument) {
    EXPECT_EQ(error_of("foo(1/0)"), "Division by zero");
    EXPECT_EQ(error_of("foo(1"), "Expected ')'");
}

TEST(ArithmeticParser, NestingLimitAtSixtyFourLevels) {
    EXPECT_EQ(eval(nested(63, "1")), 1);
    EXPECT_EQ(error_of(nested(64, "1")), "Expression nesting exceeds 64 levels");
    EXPECT_EQ(eval(std::string(62, '-') + "1"), 1);
    EXPECT_EQ(eval(std::string(63, '-') + "1"), -1);
    EXPECT_EQ(error_of(std::string(64, '-') + "1"), "Expression nesting exceeds 64 levels");
    // Exponents nest too: each '^' opens one more unary reading.
    std::string tower = "1";
    for (int i = 0; i < 63; ++i) tower += "^1";
    EXPECT_EQ(eval(tower), 1);
    EXPECT_EQ(error_of(tower + "^1"), "Expression nesting exceeds 64 levels");
    // Function arguments count: sin( opens one level for its name and one for its argument.
    EXPECT_EQ(error_of(nested(1000, "1")), "Expression nesting exceeds 64 levels");
}

TEST(ArithmeticParser, DepthReturnsToZeroAfterSuccessAndFailure) {
    ArithmeticParser ok{nested(10, "2") + "*3", 0, 0};
    EXPECT_EQ(ok.parse(), 6);
    EXPECT_EQ(ok.depth, 0);
    ArithmeticParser bad{nested(5, "1/0"), 0, 0};
    EXPECT_THROW(bad.parse(), std::runtime_error);
    EXPECT_EQ(bad.depth, 0);
}

TEST(ArithmeticParser, LargestEngineInputs) {
    // 4096 bytes of "1+1+...+1" and of digits stay linear in time and stack.
    std::string sum = "1";
    while (sum.size() + 2 <= 4096) sum += "+1";
    EXPECT_EQ(eval(sum), static_cast<double>((sum.size() + 1) / 2));
    EXPECT_EQ(error_of(std::string(4096, '9')), "Undefined real expression or numeric overflow");
    EXPECT_EQ(eval("0." + std::string(4094, '5')), 0.5555555555555556);
    EXPECT_EQ(error_of("1" + std::string(4095, ' ') ), "(no failure)");
}

// Random fully parenthesised expressions: the value computed from the tree itself is an
// independent reference for the parser, which must apply the same operations in the same order.
struct Generated {
    std::string text;
    double value;
};

Generated random_expression(std::mt19937& rng, int depth) {
    std::uniform_int_distribution<int> small(1, 9);
    if (depth == 0 || rng() % 3 == 0) {
        const int n = small(rng);
        return {std::to_string(n), static_cast<double>(n)};
    }
    const Generated left = random_expression(rng, depth - 1);
    const Generated right = random_expression(rng, depth - 1);
    const char* blanks[] = {"", " ", "  ", "\t"};
    const std::string gap = blanks[rng() % 4];
    switch (rng() % 5) {
        case 0: return {"(" + left.text + gap + "+" + right.text + ")", left.value + right.value};
        case 1: return {"(" + left.text + "-" + gap + right.text + ")", left.value - right.value};
        case 2: return {"(" + left.text + "*" + right.text + ")", left.value * right.value};
        case 3: return {"((" + left.text + ")(" + right.text + "))", left.value * right.value};
        default:
            if (right.value == 0) return {"(" + left.text + "+" + right.text + ")", left.value + right.value};
            return {"(" + left.text + gap + "/" + right.text + ")", left.value / right.value};
    }
}

TEST(ArithmeticParser, RandomExpressionsMatchTheirTrees) {
    std::mt19937 rng(20240611);
    for (int i = 0; i < 2000; ++i) {
        const Generated g = random_expression(rng, 5);
        EXPECT_EQ(eval(g.text), g.value) << g.text;
        EXPECT_EQ(eval("-" + g.text), -g.value) << g.text;
    }
}

TEST(ArithmeticParser, PrecedenceAgainstExplicitParentheses) {
    struct Row {
        const char* bare;
        const char* grouped;
    };
    const Row rows[] = {
        {"1+2*3^2", "1+(2*(3^2))"},   {"2*3/4*5", "((2*3)/4)*5"}, {"2^3^2", "2^(3^2)"},
        {"-2^2", "-(2^2)"},          {"2(3)^2", "2*(3^2)"},      {"10-4-3", "(10-4)-3"},
        {"2pi^2", "2*(pi^2)"},       {"sin(1)^2", "(sin(1))^2"}, {"2^-2^2", "2^(-(2^2))"},
    };
    for (const Row& row : rows) EXPECT_EQ(eval(row.bare), eval(row.grouped)) << row.bare;
}

// The double reading decides most texts alone: its bound holds the exact value (checked against
// the 113-bit reading of the same text), whole-number arithmetic keeps no bound, and where the
// bound leaves a zero or a 12th digit open it defers to the 113-bit reading, which parse() and
// evaluate() then take.
TEST(ArithmeticParser, DoubleReadingDecidesWhereItsBoundSuffices) {
    struct Row {
        const char* text;
        bool exact;
    };
    const Row decided[] = {
        {"2*(3+4)^2", true}, {"10^22", true},  {"1/4 - 3", true},     {"-2^2", true},      {"sqrt(16)", true},
        {"log(1000)", true}, {"ln(1)", true},  {"exp(0)", true},
        {"1/3", false},      {"sin(0.5)", false}, {"exp(1)", false},  {"2^0.5", false},    {"ln(2)", false},
        {"atan(1)*4", false}, {"asin(0.5)", false}, {"acos(-0.3)", false}, {"log(2)", false}, {"tan(1.2)", false},
        {"1e300*1e5", false}, {"cos(1000)", false},
    };
    for (const Row& row : decided) {
        ArithmeticParser fast{row.text, 0, 0};
        const Certified c = fast.certify();
        ArithmeticParser wide{row.text, 0, 0};
        const ArithmeticParser::Measured w = wide.measure();
        EXPECT_EQ(c.value, eval(row.text)) << row.text;
        EXPECT_EQ(c.error == 0, row.exact) << row.text;
        EXPECT_LE(wide_abs(static_cast<Wide>(c.value) - w.wide.value), static_cast<Wide>(c.error) + w.wide.error) << row.text;
        EXPECT_LE(c.error, 1e-14 * std::fabs(c.value)) << row.text;
    }
    for (const char* text : {"sin(pi)", "0.1+0.2-0.3", "tan(pi/2)", "1e50+1-1e50", "ln(e)-1", "sin(1e23)", "1e-320",
                             "exp(-745)", "(1+1e-15)^1e15"}) {
        ArithmeticParser fast{text, 0, 0};
        EXPECT_THROW(static_cast<void>(fast.certify()), UndecidedInDouble) << text;
    }
    // The double reading's errors are the calculator's own.
    ArithmeticParser broken{"2*", 0, 0};
    EXPECT_EQ(test_support::failure_message([&] { static_cast<void>(broken.certify()); }), "Expected a number");
}

// A value the rule shows as 0 inside an expression flows on as a bounded value: as a factor, a
// dividend, a base, a term, an argument of exp, cos or sqrt; it is never refused for being 0. It
// is exact only where exact arithmetic of the typed numbers proves it (1/3 - 1/3, 0.1+0.2-0.3,
// 2 - 2), and stated within its bound otherwise. The values are worked by hand.
TEST(ArithmeticParser, ZerosOnTheirScaleFlowOnInsideExpressions) {
    const struct {
        const char* text;
        const char* shown;
        bool exact;
    } rows[] = {
        {"(1/3-1/3)*3", "0", true},
        {"(0.1+0.2-0.3)*10", "0", true},
        {"(0.1+0.2-0.3)/7", "0", true},
        {"(2-2)*pi", "0", true},
        {"2*(sin(pi/6)-0.5)", "0", false},
        {"3*(cos(pi/3) - 1/2)", "0", false},
        {"10*(ln(e)-1)", "0", false},
        {"(sqrt(2)-sqrt(2))*3", "0", false},
        {"(pi - pi) pi", "0", false},
        {"5*(sqrt(3)^2-3)", "0", false},
        {"2*(sin(pi/4)^2 - 0.5)", "0", false},
        {"4*sin(pi)", "0", false},
        {"(sin(pi))^2", "0", false},
        {"sqrt(0.1+0.2-0.3)", "0", true},
        {"5 + 2*(sin(pi/6)-0.5)", "5", false},
        {"exp(sin(pi/6)-0.5)", "1", false},
        {"cos(sin(pi))", "1", false},
        {"2^(sin(pi))", "1", false},
        {"(sin(pi))^3 + 1", "1", false},
        {"exp((0.1+0.2-0.3)*1e20)", "1", true},
    };
    for (const auto& row : rows) {
        const ArithmeticParser::Reading r = reading_of(row.text);
        EXPECT_EQ(r.text, row.shown) << row.text;
        EXPECT_EQ(r.digits, shown_digits) << row.text;
        EXPECT_EQ(r.exact, row.exact) << row.text;
        EXPECT_EQ(r.zero_on_scale, std::string(row.shown) == "0" && !row.exact) << row.text;
        EXPECT_EQ(pretty(eval(row.text)), row.shown) << row.text;
    }
    // What 0 cannot do is refused as for an exact 0.
    EXPECT_EQ(error_of("1/(0.1+0.2-0.3)"), "Division by zero");
    EXPECT_EQ(error_of("1/(sin(pi/6)-0.5)"), "Division by zero");
    EXPECT_EQ(error_of("(0.1+0.2-0.3)^0"), "Zero to a nonpositive power is undefined");
    EXPECT_EQ(error_of("(sin(pi))^(-1)"), "Zero to a nonpositive power is undefined");
    EXPECT_EQ(error_of("ln(sin(pi))"), "Undefined real expression or numeric overflow");
}

// Cancellations from 1e-20 to 1e-45 against their exact values, worked here in extended
// precision apart from the calculator: each shows digits within what they promise of the exact
// value, or 0 where the exact value lies below the 12th digit of the scale of its terms; "exact"
// only where the text is the exact value.
TEST(ArithmeticParser, CancellationsFrom1e20To1e45AreDecidedByTheRule) {
    for (int k = 20; k <= 45; ++k) {
        const std::string t = "10^-" + std::to_string(k);
        const std::string typed = "1e-" + std::to_string(k);
        const long double x = std::pow(10.0L, static_cast<long double>(-k));
        const long double ln2 = 0.693147180559945309417232121458176568L;
        const struct {
            std::string text;
            long double exact;
        } rows[] = {
            {"(1+" + typed + ")-1", x},
            {"(1+" + typed + ")*(1-" + typed + ")-1", -x * x},
            {"(1+" + t + ")^2-1-2*" + t, x * x},
            {"cos(" + t + ")-1", -2 * std::sin(x / 2) * std::sin(x / 2)},
            {"sin(" + t + ")/" + t + "-1", -x * x / 6 + x * x * x * x / 120},
            {"2^(" + t + ")-1", std::expm1(ln2 * x)},
            {"e^(" + t + ")-1", std::expm1(x)},
            {"1+" + typed, 1 + x},
        };
        for (const auto& row : rows) {
            const ArithmeticParser::Reading r = reading_of(row.text);
            ASSERT_GT(r.digits, 0) << row.text;
            const long double printed = std::strtold(r.text.c_str(), nullptr);
            if (r.text == "0") {
                EXPECT_LE(std::fabs(row.exact), 1e-12L * r.scale) << row.text;
                EXPECT_TRUE(r.zero_on_scale) << row.text;
            } else {
                EXPECT_LE(std::fabs(printed - row.exact), 6 * std::pow(10.0L, -r.digits) * std::fabs(row.exact)) << row.text;
            }
            // Exact only where the text is the exact value: 1e-20 is (1 + 1e-20) - 1; 1 is not
            // 1 + 1e-40, nor 0 (1 + 1e-20)(1 - 1e-20) - 1.
            char exact_text[40];
            std::snprintf(exact_text, sizeof exact_text, "%.12Lg", row.exact);
            if (r.exact) {
                EXPECT_EQ(r.text, exact_text) << row.text;
            }
        }
    }
    EXPECT_FALSE(reading_of("1+1e-40").exact);
    EXPECT_FALSE(reading_of("(1+1e-20)*(1-1e-20)-1").exact);
    EXPECT_TRUE(reading_of("(1+1e-20)-1").exact);
    EXPECT_FALSE(reading_of("sin(pi/6)+1e-40").exact);
    EXPECT_EQ(reading_of("sin(pi/6)+1e-40").text, "0.5");
    EXPECT_TRUE(reading_of("0.1+0.2").exact);
    EXPECT_TRUE(reading_of("1/3*3").exact);
}

// At the edges of double's range the 113-bit range holds the values: a tiny number is never taken
// for 0, so a negative base with a tiny exponent is not real, and a huge one is a number the
// answer can write. parse() returns a double, and refuses what a double cannot hold. Independent
// check: powers of two in extended precision.
TEST(ArithmeticParser, ValuesBeyondDoubleRangeAreHeldByTheWideComputation) {
    const std::string overflow = "Undefined real expression or numeric overflow";
    for (const char* text : {"(-8)^(1e-400)", "(-8)^(0.5^2000)", "(-8)^(2^-1100)", "(-8)^(1e-20)", "(-8)^(1/3)"}) {
        EXPECT_EQ(error_of(text), overflow) << text;
        EXPECT_EQ(test_support::failure_message([&] { reading_of(text); }), overflow) << text;
    }
    char huge[32], tiny[32];
    std::snprintf(huge, sizeof huge, "%.12Lg", std::pow(2.0L, 2000.0L));
    std::snprintf(tiny, sizeof tiny, "%.12Lg", std::pow(0.5L, 2000.0L));
    const struct {
        const char* text;
        std::string shown;
    } rows[] = {
        {"1/(0.5^2000)", huge},
        {"0.5^2000", tiny},
        {"(1e-400)^0", "1"},
        {"1e-400*1e400", "1"},
        {"(1e308+1e308)-(1e308+1e308)", "0"},
        {"(-8)^(1/3*3)", "-8"},
        {"1e999", "1e+999"},
    };
    for (const auto& row : rows) EXPECT_EQ(reading_of(row.text).text, row.shown) << row.text;
    EXPECT_EQ(eval("(1e-400)^0"), 1.0);
    EXPECT_EQ(eval("1e-400*1e400"), 1.0);
    EXPECT_EQ(eval("0.5^2000"), 0.0);
    EXPECT_EQ(error_of("1/(0.5^2000)"), overflow);
    EXPECT_EQ(error_of("1e999"), overflow);
}

}  // namespace
}  // namespace vantrel
