/*
 * Tests for the text forms of matrices and vectors: parse_matrix and parse_vector read entries
 * split at blanks and commas (and, for matrices, rows at ';'), matrix_text writes a matrix back,
 * and matrix_entry_texts and vector_entry_texts return the raw entry tokens. Each entry is
 * expected to evaluate exactly as ArithmeticParser evaluates it alone. Failures are checked by
 * exact message text, captured through test_support::failure_message. The grid helper builds
 * inputs at and just past the 16-row and 17-column limits.
 */
#include "engine/maths/matrix_text.hpp"
#include "engine/maths/arithmetic.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// A parse that succeeds yields "(no failure)" instead of a message, which the row-limit test
// relies on.
std::string matrix_error(const std::string& text) {
    return test_support::failure_message([&] { parse_matrix(text); });
}

std::string vector_error(const std::string& text) {
    return test_support::failure_message([&] { parse_vector(text); });
}

// `rows` rows of `columns` entries, each the text `entry`, in the reader's own form.
std::string grid(std::size_t rows, std::size_t columns, const std::string& entry = "1") {
    // For example, grid(2, 3) gives "1,1,1;1,1,1", with no trailing separator, so the text holds
    // rows*columns entries and rows*columns-1 separators.
    std::string text;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) text += ';';
        for (std::size_t j = 0; j < columns; ++j) {
            if (j > 0) text += ',';
            text += entry;
        }
    }
    return text;
}

// Whole-number entries of every length up to past the shortcut's 15 digits, with and without
// a sign, and texts the shortcut must leave to the calculator: each reads as the calculator
// reads it alone, sign of zero included.
TEST(ParseVector, EveryEntryIsWhatTheCalculatorMakesOfIt) {
    // Besides plain numbers, the list holds texts the calculator rejects, such as "-", "+" and
    // "3x", so the failure branch below is exercised too.
    std::vector<std::string> entries{"0", "-0", "+0", "007", "-007", "+-3", "--3", "-", "+", "2^3", "-2^2",
                                     "1.5", "1e3", "3x", "9007199254740993", "-9007199254740993",
                                     "99999999999999999999"};
    std::mt19937_64 random(11);
    // Every length from 1 to 17 digits gets one digit string in unsigned, '-' and '+' forms. The
    // first digit is never '0', so the length is the true digit count. Seed 11 gives the same
    // strings on every run.
    for (int length = 1; length <= 17; ++length) {
        std::string digits;
        for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + (i == 0 ? 1 + random() % 9 : random() % 10));
        for (const std::string sign : {"", "-", "+"}) entries.push_back(sign + digits);
    }
    for (const std::string& entry : entries) {
        ArithmeticParser calculator{entry, 0, 0};
        const std::string expected_failure = test_support::failure_message([&] { calculator.parse(); });
        // When the calculator fails on an entry, the vector reader must fail with the same message
        // and produce no value.
        if (expected_failure != "(no failure)") {
            EXPECT_EQ(vector_error(entry), expected_failure) << entry;
            continue;
        }
        const double expected = ArithmeticParser{entry, 0, 0}.parse();
        const std::vector<double> read = parse_vector(entry);
        ASSERT_EQ(read.size(), 1u) << entry;
        EXPECT_EQ(read[0], expected) << entry;
        // EXPECT_EQ finds -0.0 equal to 0.0, so the sign bit is compared separately to catch "-0"
        // being read as +0.
        EXPECT_EQ(std::signbit(read[0]), std::signbit(expected)) << entry;
        // The entry written twice in one row must give a single 1×2 row holding the same value
        // twice.
        EXPECT_EQ(parse_matrix(entry + "," + entry), (Matrix{{expected, expected}})) << entry;
    }
}

TEST(ParseMatrix, AcceptsCommasBlanksAndSurroundingSpace) {
    const Matrix expected{{1, 2}, {3, 4}};
    // Blanks of every kind and commas separate entries, a doubled comma adds no empty entry, and a
    // trailing ';' adds no row.
    for (const char* text : {"1,2;3,4", "1 2;3 4", " 1 ,2 ; 3, 4 ", "1,,2;3\t4", "1\v2;\f3\r4\n", "1,2;3,4;"}) {
        EXPECT_EQ(parse_matrix(text), expected) << text;
    }
}

TEST(ParseMatrix, SplitsRowsOnlyAtSemicolons) {
    EXPECT_EQ(parse_matrix("1,2;"), (Matrix{{1, 2}}));
    // A newline only separates entries, so "1 2\n3 4" is one row of four.
    EXPECT_EQ(parse_matrix("1 2\n3 4"), (Matrix{{1, 2, 3, 4}}));
    EXPECT_EQ(parse_matrix("7"), (Matrix{{7}}));
}

TEST(ParseMatrix, EvaluatesEachEntryAsAnArithmeticExpression) {
    // "sqrt(2) -3/4" splits at the blank into "sqrt(2)" and "-3/4", so the minus is a sign rather
    // than a subtraction.
    const Matrix m = parse_matrix("1+1,2*pi;sqrt(2) -3/4;2e-3 2^10");
    EXPECT_EQ(m[0][0], 2.0);
    EXPECT_DOUBLE_EQ(m[0][1], 6.283185307179586);
    EXPECT_DOUBLE_EQ(m[1][0], std::sqrt(2.0));
    EXPECT_EQ(m[1][1], -0.75);
    EXPECT_EQ(m[2][0], 0.002);
    EXPECT_EQ(m[2][1], 1024.0);
}

TEST(ParseMatrix, FailureMessages) {
    struct Row {
        std::string text;
        std::string message;
    };
    const std::string empty_row = "A matrix row is empty";
    const std::string widths = "Matrix rows must have equal widths";
    // An empty text gets its own message, while a blank-only text counts as one empty row.
    const std::vector<Row> rows{
        {"", "Provide matrix rows separated by ';'"},
        {" ", empty_row},
        {";", empty_row},
        {";1,2", empty_row},
        {"1,2;;3,4", empty_row},
        {"1,2; , ;3,4", empty_row},
        {"1,2;3", widths},
        {"1;2,3", widths},
        // Entries reach the arithmetic evaluator alone, so "1 + 1" is three entries.
        {"1 + 1,2", "Expected a number"},
        {"1;2;x", "Expected '('"},
        {"1/0", "Division by zero"},
        {"1e999", "Undefined real expression or numeric overflow"},
        {"2#", "Unexpected token near '#'"},
        // Faults are found in reading order: the bad entry before the later width fault, the
        // width fault before the later bad entry.
        {"1,#;3", "Expected a number"},
        {"1,2;3;#", widths},
    };
    for (const Row& row : rows) EXPECT_EQ(matrix_error(row.text), row.message) << row.text;
}

TEST(ParseMatrix, ColumnLimitIsSeventeen) {
    EXPECT_EQ(parse_matrix(grid(1, 17)).front().size(), 17u);
    EXPECT_EQ(matrix_error(grid(1, 18)), "Matrix input is limited to 17 columns");
    // The 18th entry is refused before it is evaluated, and so before a later row is read.
    EXPECT_EQ(matrix_error(grid(1, 17) + ",#"), "Matrix input is limited to 17 columns");
    // The second row has 18 entries, so the column limit fires before the short third row could
    // cause a width fault.
    EXPECT_EQ(matrix_error(grid(2, 17) + ",1;1"), "Matrix input is limited to 17 columns");
}

TEST(ParseMatrix, RowLimitIsSixteenAfterTheWidthTest) {
    EXPECT_EQ(parse_matrix(grid(16, 17)).size(), 16u);
    EXPECT_EQ(matrix_error(grid(17, 17)), "Matrix input is limited to 16 rows");
    // A narrower 17th row gives the width message rather than the row limit, so widths are checked
    // before the row count.
    EXPECT_EQ(matrix_error(grid(16, 3) + ";1,2"), "Matrix rows must have equal widths");
    // A trailing ';' does not count as a 17th row.
    EXPECT_EQ(matrix_error(grid(16, 3) + ";"), "(no failure)");
}

TEST(ParseMatrix, ReadsTheLargestEngineInput) {
    // 16 × 17 entries of 14 bytes plus separators: 4,080 bytes, just under the engine's budget.
    const std::string text = grid(16, 17, "-1.2345678e-01");
    ASSERT_LE(text.size(), 4096u);
    ASSERT_GT(text.size(), 4000u);
    const Matrix m = parse_matrix(text);
    ASSERT_EQ(m.size(), 16u);
    for (const auto& row : m) {
        ASSERT_EQ(row.size(), 17u);
        for (double v : row) EXPECT_EQ(v, -0.12345678);
    }
    // One 4,096-byte entry.
    EXPECT_EQ(matrix_error(std::string(4096, '9')), "Undefined real expression or numeric overflow");
    // Leading blanks, however many, are skipped and the one entry is read.
    EXPECT_EQ(parse_matrix(std::string(4095, ' ') + "5"), (Matrix{{5}}));
}

TEST(ParseMatrix, ReadsEveryEntryExactlyAsWritten) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> uniform(-1e6, 1e6);
    for (int trial = 0; trial < 50; ++trial) {
        const std::size_t rows = 1 + random() % 16;
        const std::size_t columns = 1 + random() % 17;
        Matrix expected(rows, std::vector<double>(columns));
        std::string text;
        for (std::size_t i = 0; i < rows; ++i) {
            // Odd trials separate with blanks and spaced semicolons, and even trials with bare
            // commas and semicolons, so both forms are covered.
            if (i > 0) text += trial % 2 ? " ; " : ";";
            for (std::size_t j = 0; j < columns; ++j) {
                expected[i][j] = uniform(random);
                char entry[40];
                // "%.17g" prints enough digits for any double to read back exactly, which is why
                // the comparison below is exact equality.
                std::snprintf(entry, sizeof entry, "%.17g", expected[i][j]);
                if (j > 0) text += trial % 2 ? ' ' : ',';
                text += entry;
            }
        }
        EXPECT_EQ(parse_matrix(text), expected) << text;
    }
}

TEST(ParseVector, ReadsValuesInOrder) {
    EXPECT_EQ(parse_vector("1, 2,3"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(parse_vector(" 4 "), (std::vector<double>{4}));
    // A tab and a newline separate entries, so "-1" stays a single signed entry.
    EXPECT_EQ(parse_vector("2^3\t-1\n(1+2)*2"), (std::vector<double>{8, -1, 6}));
    EXPECT_EQ(parse_vector("1\n2"), (std::vector<double>{1, 2}));
}

TEST(ParseVector, FailureMessages) {
    struct Row {
        std::string text;
        std::string message;
    };
    const std::vector<Row> rows{
        {"", "Vector must contain at least one value"},
        {" , ", "Vector must contain at least one value"},
        {",,,", "Vector must contain at least one value"},
        {"1;2", "Unexpected token near ';2'"},
        {"1,2/0", "Division by zero"},
        {"1,sqrt(-1)", "Undefined real expression or numeric overflow"},
        {"1 + 2", "Expected a number"},
    };
    for (const Row& row : rows) EXPECT_EQ(vector_error(row.text), row.message) << row.text;
}

TEST(ParseVector, HasNoLengthLimitOfItsOwn) {
    std::string text;
    // 2048 entries alternating "1," and "2," fill exactly 4,096 bytes with a trailing comma, and
    // their sum is 1024·1 + 1024·2 = 3072.
    for (int i = 0; i < 2048; ++i) text += i % 2 ? "2," : "1,";
    ASSERT_EQ(text.size(), 4096u);
    const std::vector<double> values = parse_vector(text);
    ASSERT_EQ(values.size(), 2048u);
    double sum = 0.0;
    for (double v : values) sum += v;
    EXPECT_EQ(sum, 3072.0);
}

TEST(MatrixText, WritesRowsInBracketsWithTwelveDigits) {
    EXPECT_EQ(matrix_text({{1, 2}, {3, 4}}), "[[1, 2]; [3, 4]]");
    // -0.0 is written as "0", and small values switch to exponent form.
    EXPECT_EQ(matrix_text({{1, 0.5}, {-0.0, 1e-5}}), "[[1, 0.5]; [0, 1e-05]]");
    // Twelve significant digits: 1/3 prints as 0.333333333333.
    EXPECT_EQ(matrix_text({{1.0 / 3.0, -2e20}}), "[[0.333333333333, -2e+20]]");
    // An empty matrix prints as "[]", while one empty row prints as "[[]]".
    EXPECT_EQ(matrix_text({}), "[]");
    EXPECT_EQ(matrix_text({{}}), "[[]]");
}

TEST(MatrixText, RefusesEntriesThatAreNotFinite) {
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            matrix_text({{1, 2}, {3, bad}});
            // This line is reached only if matrix_text returns instead of throwing.
            FAIL() << "expected a failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Result is not finite; check the domain or reduce the input magnitude");
        }
    }
}


// The entry texts are the tokens the readers evaluate, in the same rows: each one, evaluated
// alone, is the reader's value.
TEST(EntryTexts, AreTheTokensTheReadersEvaluate) {
    using Texts = std::vector<std::vector<std::string>>;
    struct Row {
        std::string input;
        Texts texts;
    };
    const std::vector<Row> rows{
        {"1, 2 3;4,5,6", {{"1", "2", "3"}, {"4", "5", "6"}}},
        {"  1/3,-2e5 ;(1+2)\tsqrt(2);", {{"1/3", "-2e5"}, {"(1+2)", "sqrt(2)"}}},
        {"1,,2", {{"1", "2"}}},
        {"0.1", {{"0.1"}}},
    };
    for (const Row& row : rows) {
        // The tokens come back with blanks trimmed and empty entries dropped, in the same row
        // shape as the parsed matrix.
        EXPECT_EQ(matrix_entry_texts(row.input), row.texts) << row.input;
        const Matrix m = parse_matrix(row.input);
        ASSERT_EQ(m.size(), row.texts.size());
        for (std::size_t i = 0; i < m.size(); ++i) {
            ASSERT_EQ(m[i].size(), row.texts[i].size());
            // Each token parsed alone must equal the value it had inside the full matrix.
            for (std::size_t j = 0; j < m[i].size(); ++j) EXPECT_EQ(parse_matrix(row.texts[i][j])[0][0], m[i][j]);
        }
    }
    // Vector tokens split only at blanks and commas, so "3;4" stays one token.
    EXPECT_EQ(vector_entry_texts(" 1 2,3;4 "), (std::vector<std::string>{"1", "2", "3;4"}));
    EXPECT_EQ(vector_entry_texts("1, -2.5e-3"), (std::vector<std::string>{"1", "-2.5e-3"}));
}

}  // namespace
}  // namespace vantrel
