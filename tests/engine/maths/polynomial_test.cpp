#include "engine/maths/polynomial.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::poly {
namespace {

using Coefficients = std::vector<double>;

Coefficients read(const std::string& text) { return Parser(text).read().coefficients; }

std::string error_of(const std::string& text) {
    return test_support::failure_message([&] { Parser(text).read(); });
}

std::string nested(int levels, const std::string& core) {
    return std::string(static_cast<std::size_t>(levels), '(') + core + std::string(static_cast<std::size_t>(levels), ')');
}

// Plain power-sum evaluation, independent of the module's Horner evaluation.
double direct_value(const Coefficients& c, double t) {
    double sum = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i) sum += c[i] * std::pow(t, static_cast<double>(i));
    return sum;
}

TEST(PolynomialFormat, NumberTexts) {
    EXPECT_EQ(format(-0.0), "0");
    EXPECT_EQ(format(1.0 / 3), "0.333333333333");
    EXPECT_EQ(format(1e-5), "1e-05");
    EXPECT_EQ(format(1e12), "1e+12");
    EXPECT_EQ(format(123456789012345.0), "1.23456789012e+14");
    EXPECT_EQ(format(2.5), "2.5");
    EXPECT_EQ(format(-7), "-7");
    EXPECT_EQ(format(100), "100");
    EXPECT_EQ(format(std::numeric_limits<double>::max()), "1.79769313486e+308");
    const std::string overflow = "Polynomial calculation overflowed the finite real range";
    for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        try {
            format(bad);
            ADD_FAILURE() << "format accepted a non-finite number";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), overflow);
        }
        EXPECT_THROW(finite(bad), std::runtime_error);
    }
    EXPECT_EQ(finite(-std::numeric_limits<double>::max()), -std::numeric_limits<double>::max());
}

TEST(PolynomialText, DisplayForms) {
    struct Row {
        Coefficients c;
        const char* text;
    };
    const Row rows[] = {
        {{1, -2, 1}, "x^2 - 2x + 1"}, {{0, 0, -1}, "-x^2"}, {{3, 0, 0, 2.5}, "2.5x^3 + 3"},
        {{-0.5}, "-0.5"},             {{0, 1}, "x"},        {{0}, "0"},
        {{-1, -1}, "-x - 1"},         {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "x^10"},
        {{1, 0, 0}, "1"},             {{0, 0, 0}, "0"},     {{-0.0}, "0"},
        {{0, -2.5, 0}, "-2.5x"},      {{1}, "1"},           {{-1}, "-1"},
    };
    for (const Row& row : rows) EXPECT_EQ(Polynomial{row.c}.text(), row.text);
}

TEST(PolynomialOperations, PlusTimesDerivative) {
    EXPECT_EQ((Polynomial{{1, 2, 3}}.plus(Polynomial{{1, 2, 3}}, -1).coefficients), Coefficients{0});
    EXPECT_EQ((Polynomial{{1}}.plus(Polynomial{{0, 0, 5}}, 1).coefficients), (Coefficients{1, 0, 5}));
    EXPECT_EQ((Polynomial{{1, 2, 3}}.plus(Polynomial{{0, 0, 3}}, -1).coefficients), (Coefficients{1, 2}));
    EXPECT_EQ((Polynomial{{7}}.derivative().coefficients), Coefficients{0});
    EXPECT_EQ((Polynomial{{1, 2, 3}}.derivative().coefficients), (Coefficients{2, 6}));
    EXPECT_EQ((Polynomial{{1, 1}}.times(Polynomial{{-1, 1}}).coefficients), (Coefficients{-1, 0, 1}));
    EXPECT_EQ((Polynomial{{0}}.times(Polynomial{{1, 2}}).coefficients), Coefficients{0});
    Coefficients x16(17, 0.0);
    x16[16] = 1;
    Coefficients x17(18, 0.0);
    x17[17] = 1;
    EXPECT_EQ(Polynomial{x16}.times(Polynomial{x16}).coefficients.size(), 33u);
    try {
        Polynomial{x16}.times(Polynomial{x17});
        ADD_FAILURE() << "degree 33 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Expanded polynomial degree exceeds 32");
    }
    EXPECT_THROW(Polynomial{{1e200}}.times(Polynomial{{1e200}}), std::runtime_error);
    EXPECT_THROW(Polynomial{{1e308}}.plus(Polynomial{{1e308}}, 1), std::runtime_error);
    EXPECT_THROW((Polynomial{{0, 1e308}}.times(Polynomial{{0, 10}})), std::runtime_error);
}

TEST(PolynomialParser, Reads) {
    struct Row {
        const char* text;
        Coefficients c;
    };
    const Row rows[] = {
        {"x^2 - 2x + 1", {1, -2, 1}},
        {"(x-1)^2", {1, -2, 1}},
        {"(x - 1)(x - 1)", {1, -2, 1}},
        {"2x^2x", {0, 0, 0, 2}},
        {"x/2x", {0, 0, 0.5}},
        {"6/4", {1.5}},
        {"x/(x-x+2)", {0, 0.5}},
        {"x x", {0, 0, 1}},
        {"3(x+1)", {3, 3}},
        {"(x+1)(x-1)", {-1, 0, 1}},
        {"x - x", {0}},
        {"1e-400x", {0}},
        {"2.5e3x", {0, 2500}},
        {"0x1p3", {8}},
        {"x^007", {0, 0, 0, 0, 0, 0, 0, 1}},
        {"0^0", {1}},
        {"(x+1)^0", {1}},
        {"-x^2", {0, 0, -1}},
        {"-2^2", {-4}},
        {"--x", {0, 1}},
        {"2*-x", {0, -2}},
        {"+x", {0, 1}},
        {" \t\n\v\f\rx \t\n\v\f\r", {0, 1}},
        {"x ^ 3", {0, 0, 0, 1}},
        {".5x", {0, 0.5}},
        {"2(x)(x)", {0, 0, 2}},
        {"x*x/4", {0, 0, 0.25}},
        {"1 - 2 - 3", {-4}},
        {"x/3", {0, 1.0 / 3}},
    };
    for (const Row& row : rows) EXPECT_EQ(read(row.text), row.c) << row.text;
    const Coefficients negative_zero = read("-0");
    ASSERT_EQ(negative_zero.size(), 1u);
    EXPECT_TRUE(std::signbit(negative_zero[0]));
    EXPECT_EQ(Polynomial{negative_zero}.text(), "0");
}

TEST(PolynomialParser, DegreeLimit) {
    EXPECT_EQ(read("x^32").size(), 33u);
    EXPECT_EQ(read("x^16*x^16").size(), 33u);
    EXPECT_EQ(read("(x^2)^16").size(), 33u);
    EXPECT_EQ(error_of("x^33"), "Polynomial exponent must be an integer from 0 to 32");
    EXPECT_EQ(error_of("x^0000033"), "Polynomial exponent must be an integer from 0 to 32");
    EXPECT_EQ(error_of("x^99999999999999999999"), "Polynomial exponent must be an integer from 0 to 32");
    EXPECT_EQ(error_of("(x^2)^17"), "Expanded polynomial degree exceeds 32");
    EXPECT_EQ(error_of("x^32*x"), "Expanded polynomial degree exceeds 32");
    EXPECT_EQ(error_of("x^32x"), "Expanded polynomial degree exceeds 32");
    EXPECT_EQ(error_of("(x+1)^16(x-1)^17"), "Expanded polynomial degree exceeds 32");
    // A degree-32 product that cancels to a lower degree is still a degree-32 calculation.
    EXPECT_EQ(read("x^32 - x^32 + x").size(), 2u);
}

TEST(PolynomialParser, FailureMessages) {
    const std::string primary = "Expected a number, x, or a polynomial in parentheses";
    const std::string overflow = "Polynomial calculation overflowed the finite real range";
    const std::string division = "Polynomial division requires a nonzero constant denominator";
    struct Row {
        std::string text;
        std::string message;
    };
    const Row rows[] = {
        {"", "Polynomial input must be 1–512 bytes"},
        {"   ", primary},
        {"2X", "Unsupported polynomial syntax near: X"},
        {"2*X", primary},
        {"x2", "Unsupported polynomial syntax near: 2"},
        {"(x)2", "Unsupported polynomial syntax near: 2"},
        {"x^2.5", "Unsupported polynomial syntax near: .5"},
        {"x^2^3", "Unsupported polynomial syntax near: ^3"},
        {"x = 1", "Unsupported polynomial syntax near: = 1"},
        {"x+1)" + std::string(40, 'y'), "Unsupported polynomial syntax near: )" + std::string(29, 'y')},
        {"(x+1", "Unclosed polynomial parenthesis"},
        {"(x+1]", "Unclosed polynomial parenthesis"},
        {"x+", primary},
        {"*x", primary},
        {"y", primary},
        {"()", primary},
        {".", "Malformed polynomial number"},
        {".e5", "Malformed polynomial number"},
        {"x^", "Polynomial exponent must be a nonnegative integer"},
        {"x^-1", "Polynomial exponent must be a nonnegative integer"},
        {"x^y", "Polynomial exponent must be a nonnegative integer"},
        {"x/0", division},
        {"1/x", division},
        {"x/(x-x)", division},
        {"1e999", overflow},
        {"1e308*10", overflow},
        {"1e308+1e308", overflow},
        {"-1e308-1e308", overflow},
        {"1/1e-320", overflow},
        {"(1e100x+1)^4", overflow},
    };
    for (const Row& row : rows) EXPECT_EQ(error_of(row.text), row.message) << row.text;
}

TEST(PolynomialParser, ExcerptNeverEndsInsideACharacter) {
    // 29 ASCII bytes then a two-byte character: a 30-byte cut would split it.
    const std::string rest = ")" + std::string(28, 'a') + "\xC3\xA9" + "zz";
    EXPECT_EQ(error_of("x" + rest), "Unsupported polynomial syntax near: )" + std::string(28, 'a'));
}

TEST(PolynomialParser, LengthAndNestingLimits) {
    std::string at_limit = "x";
    for (int i = 0; i < 255; ++i) at_limit += "+x";
    at_limit += ' ';
    ASSERT_EQ(at_limit.size(), 512u);
    EXPECT_EQ(read(at_limit), (Coefficients{0, 256}));
    EXPECT_EQ(error_of(at_limit + " "), "Polynomial input must be 1–512 bytes");
    EXPECT_EQ(error_of(std::string(512, ' ')), "Expected a number, x, or a polynomial in parentheses");
    EXPECT_EQ(error_of(std::string(513, ' ')), "Polynomial input must be 1–512 bytes");
    EXPECT_EQ(error_of("x" + std::string(511, ' ')), "(no failure)");
    EXPECT_EQ(error_of("x" + std::string(512, ' ')), "Polynomial input must be 1–512 bytes");
    EXPECT_EQ(read(nested(31, "x")), (Coefficients{0, 1}));
    EXPECT_EQ(error_of(nested(32, "x")), "Polynomial nesting exceeds 32 levels");
    EXPECT_EQ(read(std::string(31, '-') + "x"), (Coefficients{0, -1}));
    EXPECT_EQ(error_of(std::string(32, '-') + "x"), "Polynomial nesting exceeds 32 levels");
    EXPECT_EQ(error_of(std::string(512, '(')), "Polynomial nesting exceeds 32 levels");
}

TEST(PolynomialParser, WrittenTextIsNotHeldToTheInputLimit) {
    const Polynomial p = Parser("(2x+3)^32").read();
    const std::string text = p.text();
    ASSERT_GT(text.size(), 512u);
    EXPECT_EQ(error_of(text), "Polynomial input must be 1–512 bytes");
    EXPECT_EQ(Parser::for_written_text(text).read().coefficients.size(), 33u);
    EXPECT_THROW(Parser::for_written_text(""), std::runtime_error);
}

TEST(PolynomialParser, BinomialPowerMatchesExactCoefficients) {
    // (2x+3)^32: coefficient k is C(32,k) 2^k 3^(32-k), computed here in long double.
    const Coefficients c = read("(2x+3)^32");
    ASSERT_EQ(c.size(), 33u);
    long double binomial = 1;
    for (int k = 0; k <= 32; ++k) {
        const long double expected = binomial * std::pow(2.0L, k) * std::pow(3.0L, 32 - k);
        EXPECT_NEAR(static_cast<double>(c[static_cast<std::size_t>(k)] / expected), 1.0, 1e-14) << k;
        binomial = binomial * (32 - k) / (k + 1);
    }
}

// Random factors written as texts in several shapes; the product read by the parser must agree
// with the product of the factors' values at sample points.
std::string factor_text(const Coefficients& c, std::mt19937& rng) {
    std::string out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i > 0) out += rng() % 2 == 0 ? " + " : "+";
        out += '(';
        out += format(c[i]);
        out += ')';
        if (i >= 1) out += rng() % 2 == 0 ? "x" : "*x";
        if (i >= 2) {
            out += '^';
            out += std::to_string(i);
        }
    }
    out.insert(out.begin(), '(');
    out += ')';
    return out;
}

TEST(PolynomialParser, RandomProductsAndPowersAgreeAtSamplePoints) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coefficient(-5, 5);
    const double points[] = {-1.5, -0.75, 0, 0.5, 1, 1.25};
    for (int trial = 0; trial < 300; ++trial) {
        const int factors = 1 + static_cast<int>(rng() % 4);
        std::string text;
        std::vector<Coefficients> parts;
        std::vector<int> powers;
        for (int f = 0; f < factors; ++f) {
            Coefficients c(1 + rng() % 4);
            // Values that print exactly keep the test about the parser, not about rounding.
            for (double& v : c) v = std::round(coefficient(rng) * 8) / 8;
            const int power = 1 + static_cast<int>(rng() % 2);
            parts.push_back(c);
            powers.push_back(power);
            text += factor_text(c, rng);
            if (power > 1) {
                text += '^';
                text += std::to_string(power);
            }
        }
        const Polynomial p = Parser(text).read();
        ASSERT_LE(p.coefficients.size(), 33u);
        for (const double t : points) {
            double expected = 1;
            double scale = 1;
            for (std::size_t f = 0; f < parts.size(); ++f) {
                expected *= std::pow(direct_value(parts[f], t), powers[f]);
                double magnitude = 0;
                for (std::size_t i = 0; i < parts[f].size(); ++i) magnitude += std::fabs(parts[f][i]) * std::pow(std::fabs(t), i);
                scale *= std::pow(std::max(magnitude, 1.0), powers[f]);
            }
            EXPECT_NEAR(direct_value(p.coefficients, t), expected, 1e-12 * scale) << text << " at " << t;
            EXPECT_NEAR(evaluate(p, t), expected, 1e-12 * scale) << text << " at " << t;
        }
    }
}

TEST(PolynomialParser, TextReadsBackToTheSamePolynomial) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> digit(-9, 9);
    for (int trial = 0; trial < 300; ++trial) {
        Coefficients c(1 + rng() % 33);
        for (double& v : c) v = digit(rng) * (rng() % 3 == 0 ? 0.25 : 1.0);
        Polynomial p{c};
        while (p.coefficients.size() > 1 && p.coefficients.back() == 0) p.coefficients.pop_back();
        const std::string text = p.text();
        EXPECT_EQ(Parser::for_written_text(text).read().coefficients, p.coefficients) << text;
    }
}

TEST(PolynomialOperations, ProductRuleHoldsForRandomPolynomials) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> digit(-6, 6);
    for (int trial = 0; trial < 200; ++trial) {
        Coefficients a(1 + rng() % 10);
        Coefficients b(1 + rng() % 10);
        for (double& v : a) v = digit(rng);
        for (double& v : b) v = digit(rng);
        a.back() = a.size() > 1 && a.back() == 0 ? 1 : a.back();
        b.back() = b.size() > 1 && b.back() == 0 ? 1 : b.back();
        const Polynomial p{a};
        const Polynomial q{b};
        const Polynomial left = p.times(q).derivative();
        const Polynomial right = p.derivative().times(q).plus(p.times(q.derivative()), 1);
        EXPECT_EQ(left.coefficients, right.coefficients);
    }
}

TEST(PolynomialEvaluate, HornerAndOverflow) {
    EXPECT_EQ(evaluate(Polynomial{{1, -2, 1}}, 3), 4);
    EXPECT_EQ(evaluate(Polynomial{{0}}, 5), 0);
    EXPECT_THROW(evaluate(Polynomial{{0, 0, 1}}, 1e200), std::runtime_error);
}

TEST(PolynomialDiscriminant, RoundingResidueIsZero) {
    struct Row {
        double a;
        double b;
        double c;
        double expected;
    };
    // The first four are typed perfect squares whose products leave a residue of a unit or so in
    // the last place; the last row's true discriminant, 1e-13, is far above its rounding.
    const Row rows[] = {
        {1, 2.2, 1.21, 0},    {1, 0.2, 0.01, 0},    {1, 1.4, 0.49, 0}, {1, 0.7, 0.1225, 0}, {1, -5, 6, 1},
        {1, 1, 1, -3},        {0, 0, 0, 0},         {1, 0, 0, 0},      {2, 4, 2, 0},        {-1, 0, 9, 36},
        {1, 2, 1 - 2.5e-14, 1e-13},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(discriminant(row.a, row.b, row.c), row.expected, 1e-3 * std::fabs(row.expected))
            << row.a << " " << row.b << " " << row.c;
    }
    // An overflow is not hidden as a residue.
    EXPECT_EQ(discriminant(1, 1e200, 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(discriminant(1e200, 0, 1e200), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(discriminant(1, std::numeric_limits<double>::quiet_NaN(), 1)));
}

// Independent check in exact decimal arithmetic: x² + bx + c with b = k/100 and c = 25k²/10⁶ is
// (x + k/200)², a perfect square; moving c by one unit of its last typed digit makes the
// discriminant ∓4e-6, which must keep its sign. 4x² + (4k/100)x + k²/10⁴ is (2x + k/100)².
TEST(PolynomialDiscriminant, TypedPerfectSquaresAndTheirNeighbours) {
    // The decimal text units·10^-places, read as a typed number is read.
    auto decimal = [](long long units, int places) {
        long long scale = 1;
        for (int i = 0; i < places; ++i) scale *= 10;
        std::string fraction = std::to_string(units % scale);
        while (fraction.size() < static_cast<std::size_t>(places)) fraction = "0" + fraction;
        return std::stod(std::to_string(units / scale) + "." + fraction);
    };
    for (long long k = 1; k <= 4000; ++k) {
        const double b = decimal(k, 2);
        const long long c_units = 25 * k * k;
        EXPECT_EQ(discriminant(1, b, decimal(c_units, 6)), 0.0) << k;
        EXPECT_LT(discriminant(1, b, decimal(c_units + 1, 6)), 0.0) << k;
        EXPECT_GT(discriminant(1, b, decimal(c_units - 1, 6)), 0.0) << k;
        EXPECT_EQ(discriminant(4, decimal(4 * k, 2), decimal(k * k, 4)), 0.0) << k;
    }
}

// The typed number as the parser reads it, with its twin.
Bounded typed(const std::string& text) { return read_bounded(text, std::stod(text)); }

// Each row's exact coefficient is a decimal known in closed form (the expansion done by hand);
// the twin must lie within its bound of it, with every printed digit reliable, where the double
// reading has lost digits or the typed value altogether.
TEST(PolynomialTwin, CarriesTheTypedDigitsThroughTheReading) {
    struct Row {
        std::string text;
        std::size_t power;
        std::string exact;
    };
    const std::vector<Row> rows = {
        {"0.9999999999999999", 0, "0.9999999999999999"},
        {"x^2 - 2x + 0.9999999999999999", 0, "0.9999999999999999"},
        {"(x - 1)(x - 1.000001)", 0, "1.000001"},
        {"(x - 1)(x - 1.000001)", 1, "-2.000001"},
        {"(x - 1000)(x - 1000.001)", 0, "1000001"},
        {"(x - 0.001)(x - 0.001000001)", 0, "0.000001000001"},
        {"(x-1000000.1)^2", 0, "1000000200000.01"},
        {"(x-1000000.1)^2", 1, "-2000000.2"},
        {"(x+0.1)^3", 0, "0.001"},
        {"-(2.5e3x - 1e-3)/4", 0, "0.00025"},
        {"-(2.5e3x - 1e-3)/4", 1, "-625"},
        {"0x1p3 x", 1, "8"},
        {"1.0000000000000000000000000000001", 0, "1.0000000000000000000000000000001"},
    };
    for (const Row& row : rows) {
        const TypedPolynomial p = Parser(row.text).read_typed();
        ASSERT_EQ(p.twin.size(), p.value.coefficients.size()) << row.text;
        const Bounded& twin = p.twin.at(row.power);
        const Wide exact = *read_wide(row.exact);
        EXPECT_LE(wide_abs(twin.value - exact), twin.error + wide_abs(exact) * wide_unit_roundoff) << row.text;
        EXPECT_EQ(reliable_digits(twin), 12) << row.text;
        EXPECT_EQ(format_wide(twin.value, 12), format_wide(exact, 12)) << row.text;
        // The plain reading is unchanged by the second one.
        EXPECT_EQ(Parser(row.text).read().coefficients, p.value.coefficients) << row.text;
    }
    // 1/3 has no finite decimal: 3·(1/3) − 1 must vanish within three times the bound.
    const Bounded third = Parser("x/3").read_typed().twin[1];
    EXPECT_LE(wide_abs(3 * third.value - 1), 3 * third.error);
    EXPECT_GT(third.error, 0);
}

// A sum the typed decimals make exactly 0 is 0 on its scale, while double rounding leaves a
// residue that would otherwise be a coefficient: the twin decides the degree as the polynomial is
// read (a cancelled top term is none), and settling makes the residues below it none. A term that
// the rounding of double lost but the typed numbers keep stays (1 + 1e-30 - 1 is 1e-30).
TEST(PolynomialTwin, ExactCancellationsSettleToZero) {
    struct Row {
        std::string text;
        Coefficients settled;
    };
    const std::vector<Row> rows = {
        {"0.1 + 0.2 - 0.3", {0}},
        {"x^2 + 0.1x + 0.2x - 0.3x", {0, 0, 1}},
        {"0.1x^2 + 0.2x^2 - 0.3x^2 + x - 1", {-1, 1}},
        {"1.1x^2 + 2.2x^2 - 3.3x^2 + x", {0, 1}},
        {"0.0001x^2 + 0.0002x^2 - 0.0003x^2 + 7", {7}},
        {"(x + 0.1)(x - 0.1) - x^2 + 0.01", {0}},
    };
    // Independent check of the residues: double rounding leaves them where the twin finds 0.
    EXPECT_NE(Parser("x^2 + 0.1x + 0.2x - 0.3x").read().coefficients[1], 0.0);
    EXPECT_NE(Parser("0.1x^2 + 0.2x^2 - 0.3x^2 + x - 1").read().coefficients.size(), 2u);
    for (const Row& row : rows) {
        TypedPolynomial p = Parser(row.text).read_typed();
        EXPECT_EQ(p.value.coefficients.size(), p.twin.size()) << row.text;
        EXPECT_EQ(p.value.coefficients.size(), row.settled.size()) << row.text << ": the twin decides the degree";
        settle_zeros(p);
        EXPECT_EQ(p.value.coefficients, row.settled) << row.text;
        ASSERT_EQ(p.twin.size(), row.settled.size()) << row.text;
        for (std::size_t i = 0; i < p.twin.size(); ++i) {
            if (row.settled[i] == 0) {
                EXPECT_TRUE(p.twin[i].value == 0 && p.twin[i].error == 0) << row.text << " " << i;
            }
        }
    }
}

TEST(BoundedArithmetic, BoundsHoldAndUnknownQuotientsAreUnbounded) {
    // (1/3 + 1/7)·21 = 10 exactly; each operation's rounding is inside the bound.
    const Bounded one{1, 0};
    const Bounded sum = one / Bounded{3, 0} + one / Bounded{7, 0};
    const Bounded ten = sum * Bounded{21, 0};
    EXPECT_LE(wide_abs(ten.value - 10), ten.error);
    EXPECT_LT(ten.error, 1e-32);
    // An exact zero times an unbounded number stays an exact zero.
    const Bounded unknown = one / (typed("0.1") + typed("0.2") - typed("0.3"));
    EXPECT_EQ(reliable_digits(unknown), 0);
    const Bounded zero = Bounded{} * unknown;
    EXPECT_TRUE(zero.value == 0 && zero.error == 0);
    EXPECT_TRUE(indistinguishable_from_zero(typed("0.1") + typed("0.2") - typed("0.3")));
    EXPECT_FALSE(indistinguishable_from_zero(typed("0.1") + typed("0.2") - typed("0.3000000000000000000000000001")));
    // Short decimals are read within one rounding, integers exactly, long or scaled texts within
    // read_wide's own margin.
    EXPECT_EQ(typed("123456789").error, 0);
    EXPECT_EQ(typed("-1.5e3").error, 0);
    EXPECT_LE(typed("0.1").error, wide_unit_roundoff * 0.1);
    const Bounded tiny = read_bounded("1e-4000", 0.0);
    EXPECT_GT(tiny.error, 0);
    EXPECT_EQ(format_wide(tiny.value, 12), "1e-4000");
}

// (x − c)² expanded and evaluated at c + 1 is 1 for every centre c; the expanded terms are about
// c² and cancel, which double evaluation lost past c = 10⁸. The bound covers the twin's value.
TEST(BoundedArithmetic, HornerOnTheTwinKeepsCancellingValues) {
    for (const std::string c : {"1000", "1000000", "100000000", "10000000000", "1000000.5", "0.001"}) {
        const TypedPolynomial p = Parser("(x - " + c + ")^2").read_typed();
        const Bounded point = typed(c) + Bounded{1, 0};
        const Bounded value = evaluate(p.twin, point);
        EXPECT_LE(wide_abs(value.value - 1), value.error + wide_unit_roundoff) << c;
        EXPECT_EQ(format_wide(value.value, 12), "1") << c;
        EXPECT_EQ(reliable_digits(value), 12) << c;
    }
    EXPECT_NE(vantrel::poly::evaluate(Parser("(x - 1000000000)^2").read(), 1000000001.0), 1.0);
}

// Roots known in closed form: each row is (x − r1)(x − r2) or (x − α)² + ω², typed with
// exactly decimal coefficients, at several scales. Double rounding of such coefficients moves
// near-repeated roots in their sixth digit or merges them; the twin keeps every digit.
TEST(QuadraticRoots, DecideAndComputeOnTheTypedCoefficients) {
    using Kind = QuadraticRoots::Kind;
    struct Row {
        std::string a, b, c;
        Kind kind;
        std::string plus, minus;
    };
    const std::vector<Row> rows = {
        {"1", "2.2", "1.21", Kind::repeated, "-1.1", "-1.1"},
        {"4", "-4.4", "1.21", Kind::repeated, "0.55", "0.55"},
        {"2.25", "-0.3", "0.01", Kind::repeated, "0.0666666666667", "0.0666666666667"},
        {"1", "-2.000001", "1.000001", Kind::distinct, "1.000001", "1"},
        {"1", "-2000.001", "1000001", Kind::distinct, "1000.001", "1000"},
        {"1", "-0.002000001", "0.000001000001", Kind::distinct, "0.001000001", "0.001"},
        {"1", "2.000001", "1.000001", Kind::distinct, "-1", "-1.000001"},
        {"1", "-2", "0.9999999999999999", Kind::distinct, "1.00000001", "0.99999999"},
        {"1", "-200", "9999.999999999999", Kind::distinct, "100.000001", "99.999999"},
        {"1", "2", "0.99999999999999", Kind::distinct, "-0.9999999", "-1.0000001"},
        {"1", "-5", "6", Kind::distinct, "3", "2"},
        {"-1", "0", "9", Kind::distinct, "-3", "3"},
        {"1", "-1e-09", "0", Kind::distinct, "1e-09", "0"},
        {"1", "-2", "1.00000000000001", Kind::complex, "1", "1e-07"},
        {"1", "-200", "10000.0000000001", Kind::complex, "100", "1e-05"},
        {"1", "0", "4", Kind::complex, "0", "2"},
    };
    for (const Row& row : rows) {
        const QuadraticRoots roots = quadratic_roots(typed(row.a), typed(row.b), typed(row.c));
        const std::string context = row.a + " " + row.b + " " + row.c;
        EXPECT_EQ(roots.kind, row.kind) << context;
        EXPECT_EQ(format_wide(roots.plus.value, 12), row.plus) << context;
        EXPECT_EQ(format_wide(roots.minus.value, 12), row.minus) << context;
        EXPECT_EQ(reliable_digits(roots.plus), 12) << context;
        EXPECT_EQ(reliable_digits(roots.minus), 12) << context;
        if (row.kind == Kind::repeated) {
            EXPECT_TRUE(roots.discriminant.value == 0 && roots.discriminant.error == 0) << context;
        }
    }
    // Every typed perfect square of the discriminant's own table is repeated on the twin, and
    // one unit in the constant's last digit makes it complex or distinct.
    for (int k = 1; k <= 400; ++k) {
        const std::string b = pretty(k / 100.0);
        const long long c_units = 25LL * k * k;
        const auto c = [](long long units) { return pretty(static_cast<double>(units) / 1e6); };
        EXPECT_EQ(quadratic_roots(typed("1"), typed(b), typed(c(c_units))).kind, Kind::repeated) << k;
        EXPECT_EQ(quadratic_roots(typed("1"), typed(b), typed(c(c_units + 1))).kind, Kind::complex) << k;
        EXPECT_EQ(quadratic_roots(typed("1"), typed(b), typed(c(c_units - 1))).kind, Kind::distinct) << k;
    }
}

TEST(DigitGuard, WritesTheDoubleOnlyWhereTheTwinConfirmsIt) {
    DigitGuard guard("no digit");
    // Agreement on 12 digits keeps the double's own text byte for byte.
    EXPECT_EQ(guard.text(1.0 / 3, Bounded{1, 0} / Bounded{3, 0}), "0.333333333333");
    EXPECT_EQ(guard.text(-0.0, Bounded{}), "0");
    EXPECT_FALSE(guard.replaced());
    EXPECT_EQ(guard.fewest_digits(), 12);
    // A damaged double gives way to the twin.
    EXPECT_EQ(guard.text(1.00000100024, typed("1.000001")), "1.000001");
    EXPECT_EQ(guard.text(5.55e-17, typed("0.1") + typed("0.2") - typed("0.3")), "0");
    EXPECT_TRUE(guard.replaced());
    EXPECT_EQ(guard.fewest_digits(), 12);
    // A twin good to eight digits whose bound reaches past the eighth digit's rounding (0.666666664
    // is within it) is written with the seven it decides.
    EXPECT_EQ(guard.text(2.0 / 3, Bounded{*read_wide("0.66666666666666666"), static_cast<Wide>(3e-9)}), "0.6666667");
    EXPECT_EQ(guard.fewest_digits(), 7);
    EXPECT_DOUBLE_EQ(guard.largest_bound(), 4.5e-9);
    // Agreement is not enough when the twin's own bound leaves fewer digits.
    DigitGuard loose("no digit");
    EXPECT_EQ(loose.text(0.5, Bounded{0.5, static_cast<Wide>(5e-7)}), "0.5");
    EXPECT_EQ(loose.fewest_digits(), 6);
    EXPECT_EQ(loose.evidence("value"),
              "value recomputed in 113-bit arithmetic from the typed numbers with carried error bounds; largest relative "
              "error bound = 1e-06; double precision differed by up to 0");
    EXPECT_EQ(test_support::failure_message([&] { loose.text(1, Bounded{1, static_cast<Wide>(0.5)}); }), "no digit");
    EXPECT_EQ(test_support::failure_message([&] { loose.text(HUGE_VAL, Bounded{1, 0}); }),
              "Result is not finite; check the domain or reduce the input magnitude");
}

// The double twin of every coefficient is the double coefficient with a bound that holds the
// typed numbers' value (checked against the 113-bit twin); whole-number expansions that stay
// below 2^53 keep no bound, larger ones about k units; a coefficient that only cancels within its
// bound, a discriminant at 0 within its bound, are left to the 113-bit twin.
TEST(PolynomialTwin, DoubleTwinBoundsHoldAndDecideOnlyWhatTheyCan) {
    // Expansions whose terms do not cancel keep bounds near double's rounding; where terms cancel
    // (mixed signs) the bound follows the size of the terms, and the 113-bit twin may be needed.
    const struct {
        const char* text;
        bool cancels;
    } rows[] = {
        {"(x+1)^32", false},           {"(2x+3)^32", false},          {"x/3 + 2.5x^2/7", false},
        {"(1e10x + 1e-10)^3", false},  {"(x-0.1)^5*(3x+0.7)^4", true}, {"(x-1)^8(x+2)^8(2x-3)^8(x+0.5)^8", true},
        // Found by fuzzing: a divisor whose square leaves double's range, and products that
        // underflow to 0 (the bound keeps their subnormal roundings).
        {"-3x/4333333333333333333333333333333333333333333333333e110 + 1", false},
        {"(2x+7.7e-15)^32/17777.773 - x^2", true},
    };
    for (const auto& [text, cancels] : rows) {
        const TypedPolynomialOf<Certified> fast = Parser(text).read_typed<Certified>();
        const TypedPolynomial wide = Parser(text).read_typed();
        ASSERT_EQ(fast.twin.size(), wide.twin.size()) << text;
        for (std::size_t i = 0; i < fast.twin.size(); ++i) {
            EXPECT_EQ(fast.twin[i].value, fast.value.coefficients[i]) << text << " " << i;
            EXPECT_LE(wide_abs(static_cast<Wide>(fast.twin[i].value) - wide.twin[i].value),
                      static_cast<Wide>(fast.twin[i].error) + wide.twin[i].error)
                << text << " " << i;
            if (!cancels) {
                EXPECT_LE(fast.twin[i].error, 1e-14 * std::fabs(fast.twin[i].value)) << text << " " << i;
            }
        }
    }
    const TypedPolynomialOf<Certified> binomial = Parser("(x+1)^32").read_typed<Certified>();
    for (const Certified& c : binomial.twin) EXPECT_EQ(c.error, 0);
    // A cancelled coefficient the double bound cannot decide: at the top it leaves the degree open
    // as soon as it is read, below it when it is settled.
    EXPECT_THROW(static_cast<void>(Parser("0.1x + 0.2x - 0.3x + 1").read_typed<Certified>()), UndecidedInDouble);
    TypedPolynomialOf<Certified> cancelled = Parser("x^2 + 0.1x + 0.2x - 0.3x + 1").read_typed<Certified>();
    EXPECT_THROW(settle_zeros(cancelled), UndecidedInDouble);
    EXPECT_THROW(static_cast<void>(quadratic_roots(Certified{1, 0}, certified_reading("2.2", 2.2), certified_reading("1.21", 1.21))),
                 UndecidedInDouble);
    // Whole-number roots are decided in double: 6 and -1.
    const QuadraticRootsOf<Certified> roots = quadratic_roots(Certified{1, 0}, Certified{-5, 0}, Certified{-6, 0});
    EXPECT_EQ(roots.kind, QuadraticRootsOf<Certified>::Kind::distinct);
    EXPECT_EQ(roots.plus.value, 6);
    EXPECT_EQ(roots.minus.value, -1);
}

// A coefficient is dropped only where the rule shows it as 0: 1 + 1e-30 - 1 is 0 in double but
// 1e-30 to the typed numbers, kept with the digits the 113-bit reading leaves correctly rounded
// (the Wide holds 1 + 1e-30 to 2^-113: four digits of bound, whose fourth the bound leaves
// between 9.999e-31 and 1e-30, so three), while 0.1 + 0.2 - 0.3 is 0 on its scale. Independent
// check: the coefficient lies within what four digits of bound promise of 1e-30.
TEST(PolynomialTwin, ACoefficientIsDroppedOnlyWhereTheRuleShowsZero) {
    std::vector<std::string> warnings;
    const TypedPolynomial kept = read_settled("(1+(1e-30)-1)x^2 + x", warnings);
    ASSERT_EQ(kept.value.coefficients.size(), 3u);
    EXPECT_NEAR(kept.value.coefficients[2], 1e-30, 6e-4 * 1e-30);
    EXPECT_EQ(kept.value.text(), "1e-30x^2 + x");
    EXPECT_EQ(warnings, std::vector<std::string>{"Terms of the expansion cancel in a collected coefficient; only the 3 "
                                                 "significant digits that rounding leaves reliable are shown."});
    warnings.clear();
    EXPECT_EQ(read_settled("(0.1+0.2-0.3)x^2 + x", warnings).value.text(), "x");
    EXPECT_TRUE(warnings.empty());
    // Lower terms too: the x^4 and x^5 terms that double rounding lost.
    warnings.clear();
    EXPECT_EQ(read_settled("x^3 + (x - 3 + x^2)(x^3) - (x^3 + x^2 - 10)(x^2 - 1e-20x^2)", warnings).value.text(),
              "1e-20x^5 + 1e-20x^4 - 2x^3 + 10x^2");
    // Terms whose products underflow in double and are brought back into range by a later factor:
    // the double alone reads 0 and 2e+100x + 1e+300.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"(1e-200x)^2*1e300", "1e-100x^2"},
             {"(1e-200x + 1)^2*1e300", "1e-100x^2 + 2e+100x + 1e+300"},
         }) {
        warnings.clear();
        EXPECT_EQ(read_settled(text, warnings).value.text(), expected) << text;
        EXPECT_TRUE(warnings.empty()) << text;
    }
}

// A discriminant with no reliable digit that is not 0 on its scale leaves the kind open: the roots
// come back without a bound, and an answer refuses their digits. c = 1e-30/(1 + 1e-30 - 1) keeps
// 4 digits of 1, too few to tell b² - 4ac from 0.
TEST(QuadraticRoots, ADiscriminantTheRuleCannotDecideLeavesTheRootsUnknown) {
    const Bounded c = typed("1e-30") / (typed("1") + typed("1e-30") - typed("1"));
    const QuadraticRoots roots = quadratic_roots(Bounded{1, 0}, Bounded{2, 0}, c);
    EXPECT_EQ(reliable_digits(roots.discriminant), 0);
    EXPECT_EQ(reliable_digits(roots.plus), 0);
    EXPECT_EQ(reliable_digits(roots.minus), 0);
    // The same with c typed as 1 is the repeated root -1.
    EXPECT_EQ(quadratic_roots(Bounded{1, 0}, Bounded{2, 0}, typed("1")).kind, QuadraticRoots::Kind::repeated);
}

}  // namespace
}  // namespace vantrel::poly
