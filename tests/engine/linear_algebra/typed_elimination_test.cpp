#include "engine/linear_algebra/typed_elimination.hpp"
#include "engine/maths/arithmetic.hpp"
#include "engine/maths/polynomial.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

TypedMatrix typed(const std::string& text) { return typed_matrix(text, parse_matrix(text)); }

long double as_long(Wide x) { return static_cast<long double>(x); }

// Every entry takes the calculator's bounded value: decimals, their arithmetic, powers, pi and
// the functions keep their digits (their bound at the 113-bit level of the terms); an entry whose
// value cancels below its bound (sin(pi/2)·1e-30/(1 + 1e-30 − 1) − 1 is 0, known to within 5.7e-5) does not,
// and keeps a bound far above its size.
TEST(TypedMatrix, ReadsDecimalExpressionsExactlyAndTheRestAsCalculated) {
    struct Row {
        const char* entry;
        bool digits;           // the bound leaves the entry digits of its own (or it is exactly 0)
        long double expected;  // the exact value, to extended precision
    };
    const std::vector<Row> rows{
        {"0.1", true, 0.1L},
        {"1/3", true, 1.0L / 3},
        {"-(2+3)/4", true, -1.25L},
        {"((((1.5))))", true, 1.5L},
        {"1e-400", true, 1e-400L},
        {"3.000000000000000000001", true, 3.000000000000000000001L},
        {"+7*-2", true, -14.0L},
        {"1.0000000000001-1", true, 1e-13L},
        {"0.3-0.1-0.2", true, 0.0L},
        {"sqrt(2)", true, std::sqrt(2.0L)},
        {"2^3", true, 8.0L},
        {"2(3)", true, 6.0L},
        {"pi", true, 3.14159265358979323846L},
        {"1+sin(0)", true, 1.0L},
        {"sin(pi/6)", true, 0.5L},
        {"ln(2)", true, 0.693147180559945309417L},
        {"sin(pi/2)*1e-30/(1+1e-30-1)-1", false, 0.0L},
    };
    for (const Row& row : rows) {
        const TypedMatrix m = typed(row.entry);
        ASSERT_EQ(m.size(), 1u);
        ASSERT_EQ(m[0].size(), 1u);
        const Bounded& e = m[0][0];
        EXPECT_EQ(!without_digits(e), row.digits) << row.entry;
        const long double error = std::fabs(as_long(e.value) - row.expected);
        // The bound holds the true error (extended precision resolves it for the exact rows
        // down to about 1e-19 of the value).
        EXPECT_LE(error, as_long(e.error) + 1e-18L * std::fabs(row.expected)) << row.entry;
        if (row.digits) {
            // At the wide rounding of the terms (at most 1 where the value cancels).
            EXPECT_LE(as_long(e.error), 1e-30L * std::max(std::fabs(row.expected), 1.0L)) << row.entry;
        } else {
            EXPECT_GT(as_long(e.error), 1e10L * std::fabs(row.expected)) << row.entry;
        }
    }
    // Rows and columns as parse_matrix reads them.
    const TypedMatrix m = typed("1, 2 3;4,5,6");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(as_long(m[1][2].value), 6.0L);
}

// The elimination's decisions, and its bounds against known exact results: the inverse of a
// Hilbert matrix typed as fractions has integer entries.
TEST(ReduceTyped, DecidesZerosWithinItsBoundsAndTheBoundsHold) {
    struct Row {
        const char* input;
        std::size_t rank;
        bool decided;
    };
    const std::vector<Row> rows{
        {"1,2;2,4", 1, true},
        {"0.1,0.2;0.3,0.6", 1, true},
        {"1/3,1;1,3", 1, true},
        {"1,1;1,1.00000000001", 2, true},
        {"1,1;1,1.0000000000000000000000001", 2, true},
        {"1e-300,1e-300;1e-300,1.000000000001e-300", 2, true},
        {"1,2,3;4,5,6;7,8,9", 2, true},
        {"sqrt(2),1;2,sqrt(2)", 1, true},
        {"ln(2),1;2*ln(2),2", 1, true},
        {"sin(pi/2)*1e-30/(1+1e-30-1),1;1,1", 1, false},
        {"sqrt(2),1;1,sqrt(2)", 2, true},
        {"0", 0, true},
    };
    for (const Row& row : rows) {
        const WideReduction w = reduce_typed(typed(row.input));
        EXPECT_EQ(w.pivot_columns.size(), row.rank) << row.input;
        EXPECT_EQ(w.decided, row.decided) << row.input;
    }
    EXPECT_EQ(as_long(reduce_typed(typed("1,2;3,4")).pivot_product), -2.0L);

    for (int n = 2; n <= 10; ++n) {
        std::string text;
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                text += j > 1 ? "," : (i > 1 ? ";" : "");
                text += "1/" + std::to_string(i + j - 1);
            }
        }
        const WideReduction w = reduce_typed(with_identity(typed(text)));
        ASSERT_EQ(w.pivots_before(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
                const long double v = as_long(w.values[i][static_cast<std::size_t>(n) + j]);
                const long double exact = std::round(v);  // the integer entry
                EXPECT_LE(std::fabs(v - exact), w.bounds[i][static_cast<std::size_t>(n) + j] + 1e-18L * std::fabs(exact))
                    << n << " " << i << "," << j;
                EXPECT_EQ(entry_digits(w.entry(i, static_cast<std::size_t>(n) + j)), 12) << n;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// One typed value takes the same zero and digit decisions wherever it is read: as the whole
// calculator question, as a matrix entry, and (where the polynomial language can write it) as
// a polynomial coefficient. The texts are the values' own, worked by hand.
TEST(SharedDecisions, CalculatorMatrixEntryAndCoefficientAgree) {
    struct Row {
        const char* text;
        const char* shown;           // "0" for a decided zero
        bool in_polynomial_language;
    };
    const std::vector<Row> rows{
        {"sin(0)", "0", false},
        {"sin(pi/6)", "0.5", false},
        {"0.1+0.2-0.3", "0", true},
        {"sqrt(4)-2", "0", false},
        {"1e-50", "1e-50", true},
        {"1/3", "0.333333333333", true},
    };
    for (const Row& row : rows) {
        const bool zero = std::string(row.shown) == "0";
        ArithmeticParser parser{row.text, 0, 0};
        const ArithmeticParser::Reading reading = parser.evaluate();
        EXPECT_EQ(reading.text, row.shown) << row.text;
        EXPECT_EQ(reading.digits, shown_digits) << row.text;

        const Bounded entry = typed_entry(row.text);
        EXPECT_FALSE(without_digits(entry)) << row.text;
        EXPECT_EQ(entry_digits(entry), shown_digits) << row.text;
        EXPECT_EQ(entry_text(entry, shown_digits), row.shown) << row.text;
        // As a pivot: a zero entry leaves the column without one, any other is a pivot.
        const WideReduction w = reduce_typed(TypedMatrix{{entry}});
        EXPECT_EQ(w.pivot_columns.size(), zero ? 0u : 1u) << row.text;
        EXPECT_TRUE(w.decided) << row.text;

        if (!row.in_polynomial_language) continue;
        std::vector<std::string> warnings;
        std::string text = "(";
        text.append(row.text).append(")x^2 + 1");
        const poly::TypedPolynomial p = poly::read_settled(text, warnings);
        EXPECT_TRUE(warnings.empty()) << row.text;
        if (zero) {
            EXPECT_EQ(p.value.coefficients.size(), 1u) << row.text;
        } else {
            ASSERT_EQ(p.value.coefficients.size(), 3u) << row.text;
            EXPECT_EQ(poly::format(p.value.coefficients[2]), row.shown) << row.text;
        }
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The elimination on certified pairs takes the 113-bit elimination's decisions where its bounds
// allow: nonzero pivots clear of their bounds, zeros below the smallest value the entries' minors
// leave; anything else is left open, never decided wrongly.
TEST(ReduceCertified, TakesTheWideDecisionsOrLeavesThemOpen) {
    const std::vector<const char*> decided{
        "1,2;2,4",           "0.1,0.2;0.3,0.6", "1,2,3;4,5,6;7,8,9", "1777,10;3554,20", "1,1;1,1.00000000001",
        "2.5,-1e-3;4e2,7",   "0",               "3,0,0;0,0,0",       "1e-300,1;2,3",    "1,2,5;3,4,11",
    };
    for (const char* text : decided) {
        const CertifiedReduction c = reduce_typed(certified_matrix(text));
        const WideReduction w = reduce_typed(typed(text));
        EXPECT_EQ(c.pivot_columns, w.pivot_columns) << text;
        for (std::size_t i = 0; i < w.values.size(); ++i) {
            for (std::size_t j = 0; j < w.values[i].size(); ++j) {
                EXPECT_LE(wide_abs(static_cast<Wide>(c.value(i, j).value) - w.values[i][j]),
                          static_cast<Wide>(c.value(i, j).error) + static_cast<Wide>(w.bounds[i][j]))
                    << text << " " << i << "," << j;
            }
        }
        if (c.pivot_columns.size() == w.values.size() && w.values.size() == w.values.front().size()) {
            EXPECT_LE(wide_abs(static_cast<Wide>(c.pivot_product.certified().value) - w.pivot_product),
                      static_cast<Wide>(c.pivot_product.certified().error) +
                          static_cast<Wide>(w.pivot_product_error) * wide_abs(w.pivot_product))
                << text;
        }
    }
    // Open: a difference below double words (1e-24 next to 1), entries through functions, a
    // quotient whose denominator is unknown that cancels.
    for (const char* text : {"1,1;1,1.000000000000000000000001", "sqrt(2),1;2,sqrt(2)", "1/3,1;1,3"}) {
        EXPECT_THROW(static_cast<void>(reduce_typed(certified_matrix(text))), UndecidedInDouble) << text;
    }
}

// A 16 × 16 matrix of whole numbers is inverted on certified pairs to far more than 12 digits.
TEST(ReduceCertified, WholeNumberInverseToTwelveDigitsAndMore) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> whole(-20, 20);
    std::string text;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            if (j > 0 || i > 0) text += j > 0 ? ',' : ';';
            text += std::to_string(whole(random));
        }
    }
    const CertifiedReduction c = reduce_typed(with_identity(certified_matrix(text)));
    ASSERT_EQ(c.pivots_before(16), 16u);
    const WideReduction w = reduce_typed(with_identity(typed(text)));
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t j = 16; j < 32; ++j) {
            const Certified x = c.value(i, j);
            EXPECT_LT(x.error, 1e-14 * std::fabs(x.value)) << i << "," << j;
            EXPECT_LE(wide_abs(static_cast<Wide>(x.value) - w.values[i][j]), static_cast<Wide>(x.error) + w.bounds[i][j]);
        }
    }
}

// The double answer is taken as the wide value writes it with the same rules: the whole-number
// shortcut at 12 digits, and pretty()'s notation against that of fewer digits.
TEST(DoubleAgrees, SameRulesOnTheDoubleBound) {
    EXPECT_TRUE(double_agrees(5, Certified{5, 1e-15}));
    EXPECT_TRUE(double_agrees(5, Certified{5.0000000000004, 1e-16}));  // both "5" to 12 digits
    EXPECT_FALSE(double_agrees(5, Certified{5.00000000004, 1e-16}));
    EXPECT_TRUE(double_agrees(0.5, Certified{0.49999999999999994, 1e-16}));
    EXPECT_FALSE(double_agrees(1e7, Certified{10000000.5, 1e-9}, 7));  // "10000000" against "1e+07"
    EXPECT_TRUE(double_agrees(1234567, Certified{1234567.25, 1e-9}, 7));
    EXPECT_TRUE(double_agrees(0, Certified{}));
    EXPECT_THROW(static_cast<void>(double_agrees(0.1234567890125, Certified{0.1234567890125, 1e-15})), UndecidedInDouble);
}

}  // namespace
}  // namespace vantrel
