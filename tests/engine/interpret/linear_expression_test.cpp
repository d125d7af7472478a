/*
 * Checks that `equations` reads a text of linear equations into augmented rows. Each row lists one
 * coefficient per unknown, in byte-sorted name order, and then the right-hand side; cells are
 * joined by commas and rows by semicolons. The sorted unknown names are written into the vector
 * passed in. One table covers accepted texts, and another requires each bad text to throw
 * std::runtime_error with an exact message while leaving the vector untouched. Further tests pin
 * the 512-byte side limit and the 20-byte quote in fault messages, and a seeded random test writes
 * systems in varied notation and reads the rows back.
 */
#include "engine/interpret/linear_expression.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::interpret {
namespace {

// One accepted case: the input text, the exact row string and the expected sorted unknown names.
struct Success {
    std::string text;
    std::string rows;
    std::vector<std::string> unknowns;
};

// One refused case; an empty message marks a boundary text that must instead be accepted.
struct Failure {
    std::string text;
    std::string message;
};

// Messages shared by several failure rows, compared byte for byte with what().
const std::string kNonlinear = "This system contains nonlinear products; linear-system solving would be incorrect";
const std::string kCount = "Provide 1\u201316 linear equations and 1\u201316 named unknowns";
const std::string kEquals = "Each equation needs exactly one equals sign";
const std::string kExpected = "Expected a linear coefficient, variable or parenthesis";

// Wraps inside in levels pairs of parentheses; nested(2, "x") is "((x))", used to show 31 levels
// pass and 32 are refused.
std::string nested(int levels, const std::string& inside) {
    return std::string(static_cast<std::size_t>(levels), '(') + inside + std::string(static_cast<std::size_t>(levels), ')');
}

// names_sum(3) is "v0 + v1 + v2"; 16 names meet the unknown limit exactly and 17 exceed it.
std::string names_sum(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " + v" : "v") + std::to_string(i);
    return text;
}

// Rows show that "and", commas, semicolons, newlines and CRLF split equations. Names sort by byte
// order, so "B" precedes "a" and "x10" precedes "x2". Right-side terms move left with their sign
// flipped: "x + 2 = 3y" becomes x - 3y = -2, giving "1,-3,-2". Cells use the 15-digit format, so
// x/3 prints as 0.333333333333333, and the zero right-hand sides here print as -0, which the exact
// string compare pins.
TEST(LinearEquations, BuildsAugmentedRows) {
    const std::vector<Success> rows = {
        {"2x + 3y = 5 and x - y = 1", "2,3,5;1,-1,1", {"x", "y"}},
        {"2x + 3y = 5, x - y = 1", "2,3,5;1,-1,1", {"x", "y"}},
        {"2x + 3y = 5; x - y = 1", "2,3,5;1,-1,1", {"x", "y"}},
        {"2x + 3y = 5\nx - y = 1", "2,3,5;1,-1,1", {"x", "y"}},
        {"b + a = 1", "1,1,1", {"a", "b"}},
        {"x10 + x2 = 3", "1,1,3", {"x10", "x2"}},
        {"B + a = 1", "1,1,1", {"B", "a"}},
        {"x + y = 0", "1,1,-0", {"x", "y"}},
        {"x + 2 = 3y", "1,-3,-2", {"x", "y"}},
        {"x/4 = 1", "0.25,1", {"x"}},
        {"xy = 1", "1,1", {"xy"}},
        {"2(x + 1) = 4", "2,2", {"x"}},
        {"(x + 1)*2 = 4", "2,2", {"x"}},
        {"abcdefgh = 1", "1,1", {"abcdefgh"}},
        {nested(31, "x") + " = 1", "1,1", {"x"}},
        {"-(-x) = +3", "1,3", {"x"}},
        {"3 = x", "-1,-3", {"x"}},
        {"2e3x = 1", "2000,1", {"x"}},
        {".5x + 5.y = 1", "0.5,5,1", {"x", "y"}},
        {"x/3 = 1", "0.333333333333333,1", {"x"}},
        {"2 x = 1", "2,1", {"x"}},
        {"2 (x) (3) = 1", "6,1", {"x"}},
        {"x * 2 / 4 - 3 * (y - 1) = 0", "0.5,-3,-3", {"x", "y"}},
        {"equation x = 1", "1,1", {"x"}},
        {"of the following x = 1 AND y = 2", "1,0,1;0,1,2", {"x", "y"}},
        {"x = 1;;y = 2;", "1,0,1;0,1,2", {"x", "y"}},
        {"band = 1", "1,1", {"band"}},
        {"x = 1, x = 2", "1,1;1,2", {"x"}},
        {"x + 1e-400 = 2", "1,2", {"x"}},  // an underflowing constant reads as zero
        {"x + 0y = 1", "1,1", {"x"}},      // an unknown whose coefficient vanished is dropped
        {"x = y - y + 1", "1,1", {"x"}},
        {"x - y = 0; y = 2", "1,-1,-0;0,1,2", {"x", "y"}},
        {"2x+3y=5\r\nx-y=1", "2,3,5;1,-1,1", {"x", "y"}},
        {names_sum(16) + " = 1", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
         {"v0", "v1", "v10", "v11", "v12", "v13", "v14", "v15", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9"}},
        // Decimal numbers only: in 0x1 the 0 multiplies the unknown x1, which then vanishes.
        {"0x1 + 2x2 = 3", "2,3", {"x2"}},
        {"0x1A + y = 3", "1,3", {"y"}},
    };
    for (const auto& row : rows) {
        // The stale entry proves that a successful call replaces the vector instead of appending
        // to it.
        std::vector<std::string> variables{"stale"};
        EXPECT_EQ(equations(row.text, variables), row.rows) << row.text;
        EXPECT_EQ(variables, row.unknowns) << row.text;
    }
}

// Each row must throw with exactly its message: nonlinear products, division by a non-constant, a
// name longer than eight letters, nesting depth, equals-sign count, bad numbers, equation and
// unknown counts, and overflow of constants or coefficients.
TEST(LinearEquations, ReportsEachFault) {
    // Builds "x = 0;x = 1;...x = 16;", seventeen equations, one more than the count limit.
    const std::string seventeen_equations = [] {
        std::string text;
        for (int i = 0; i < 17; ++i) text += "x = " + std::to_string(i) + ";";
        return text;
    }();
    const std::vector<Failure> rows = {
        {"x/0 = 1", "Linear division requires a nonzero constant"},
        {"1/x = 2", "Linear division requires a nonzero constant"},
        {"x/(y - y) = 1", "Linear division requires a nonzero constant"},
        {"x y = 1", kNonlinear},
        {"x*y = 1", kNonlinear},
        {"(x + 1)(y - 1) = 0", kNonlinear},
        {"x(2 + y) = 0", kNonlinear},
        {"(x + 1)2 = 4", "Unsupported or nonlinear term near 2 "},
        {"x^2 + y = 3", "Unsupported or nonlinear term near ^2 + y "},
        {"x = y^2", "Unsupported or nonlinear term near ^2"},
        {"x^2 = y^2", "Unsupported or nonlinear term near ^2 "},  // the left side is read first
        {"x = 1 % 5 + 12345678901234567890", "Unsupported or nonlinear term near % 5 + 12345678901234"},
        {"abcdefghi = 1", "Use short variable names in a linear system"},
        {nested(32, "x") + " = 1", "Linear expression nesting exceeds 32"},
        {std::string(32, '-') + "x = 1", "Linear expression nesting exceeds 32"},
        {std::string(31, '-') + "x = 1", ""},  // at the limit: accepted (checked below)
        {"x = 1 = 2", kEquals},
        {"x + y", kEquals},
        {"x = 1; y", kEquals},
        {"x^2 = 1; y", "Unsupported or nonlinear term near ^2 "},  // faults are found in text order
        {"x + 1 =", kExpected},
        {"= 1", kEquals},  // the leading "=" is a filler
        {"y = 1; = 1", kExpected},
        {"x = 1e999", kExpected},
        {"x = 0x", ""},  // 0 times x: a valid side
        {"x * = 1", kExpected},
        {"x = *", kExpected},
        {"(x + 1 = 2", "Unclosed linear parenthesis"},
        {"x - x = 0", kCount},
        {"", kCount},
        {" ; ; ", kCount},
        {"1 = 1", kCount},
        {seventeen_equations, kCount},
        {names_sum(17) + " = 1", kCount},
        {"1e308 x + 1e308 x = 1", "Linear coefficient overflow"},
        {"1e308 + 1e308 + x = 1", "Linear expression overflow"},
        {"(1e308 + 1e308 x) * 2 = 1", "Linear expression overflow"},  // the constant is tested first
        {"x / 1e-320 = 1", "Linear expression overflow"},  // the reciprocal is infinite
        {"1e200 * 1e200 + x = 1", "Linear expression overflow"},
        {"x = 1 - 1e308 - 1e308 x - 1e308 x", "Linear coefficient overflow"},
        // Bytes of UTF-8 characters are never letters.
        {"x\xE9 = 1", "Unsupported or nonlinear term near \xE9 "},
        {"\xC3\xA9 = 1", kExpected},
        // Text behind a NUL byte is refused, not dropped (the message, a C string, ends at it).
        {std::string("x\0 + y = 1", 10), "Unsupported or nonlinear term near "},
    };
    for (const auto& row : rows) {
        // The "keep" sentinel must survive every failure, so the vector is written only after the
        // whole text has been read.
        std::vector<std::string> variables{"keep"};
        // Rows with no message only assert acceptance; they mark edges such as 31 leading minus
        // signs or "x = 0x".
        if (row.message.empty()) {
            EXPECT_NO_THROW(equations(row.text, variables)) << row.text;
            continue;
        }
        try {
            equations(row.text, variables);
            // Reached only when no exception was thrown, meaning the row was wrongly accepted.
            ADD_FAILURE() << "accepted: " << row.text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), row.message) << row.text;
        }
        EXPECT_EQ(variables, std::vector<std::string>{"keep"}) << row.text;
    }
}

// Blanks count toward the 512-byte side limit. "x" plus 511 blanks is exactly 512 bytes and is
// accepted on either side of "=".
TEST(LinearEquations, LimitsEachSideTo512Bytes) {
    std::vector<std::string> variables;
    const std::string side512 = "x" + std::string(511, ' ');
    EXPECT_EQ(equations(side512 + "=" + std::string(511, ' ') + "1", variables), "1,1");
    try {
        // The same left side plus one blank before "=" is 513 bytes and is refused.
        equations(side512 + " = 1", variables);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Each linear equation side accepts at most 512 bytes");
    }
    try {
        // The right side here is " 1" (2 bytes), 509 blanks and "+y" (2 bytes): 513 bytes, so the
        // limit applies to the right side as well.
        equations("x = 1" + std::string(509, ' ') + "+y", variables);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Each linear equation side accepts at most 512 bytes");
    }
}

// The text quoted after "near" is capped at 20 bytes, and the cut is moved back so that it never
// splits a UTF-8 character.
TEST(LinearEquations, QuotesAtMostTwentyBytesOnACharacterBoundary) {
    std::string accents;
    for (int i = 0; i < 15; ++i) accents += "\xC3\xA9";
    std::vector<std::string> variables;
    try {
        equations("x ^" + accents + " = 1", variables);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        // "^" and nine two-byte letters: a tenth would split at byte 20.
        EXPECT_EQ(std::string(error.what()), "Unsupported or nonlinear term near ^" + accents.substr(0, 18));
    }
}

// Random systems written in varied notation: each row read back must equal the coefficients
// and right-hand side the text was generated from (terms moved across the equals sign keep
// their sign in the row).
TEST(LinearEquations, ReadsRandomlyWrittenSystemsBack) {
    // A fixed seed makes the 300 systems identical on every run, so a failure reproduces from the
    // text printed with it.
    std::mt19937 random(2024);
    const std::vector<std::string> pool = {"x", "y", "z", "a1", "b", "Q", "rate", "t0"};
    std::uniform_int_distribution<int> coefficient(-9, 9);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> style(0, 4);
    for (int trial = 0; trial < 300; ++trial) {
        // The equation count cycles through 1 to 5 across trials.
        const std::size_t count = 1 + static_cast<std::size_t>(trial % 5);
        // wanted holds each row's summed coefficient per unknown name, and constants holds each
        // row's right-hand side.
        std::vector<std::map<std::string, int>> wanted(count);
        std::vector<int> constants(count);
        std::string text;
        for (std::size_t r = 0; r < count; ++r) {
            std::string left, right;
            const auto put = [&](int value, const std::string& body) {
                // value * body on the left, or -value * body on the right.
                const bool on_left = coin(random) == 1;
                std::string& side = on_left ? left : right;
                // written is the value as it will appear on the chosen side; the sign goes into "
                // - " or " + " and the magnitude follows.
                const int written = on_left ? value : -value;
                side += (written < 0 ? " - " : " + ");
                const std::string magnitude = std::to_string(std::abs(written));
                if (body.empty()) {
                    side += magnitude;
                    return;
                }
                // All five spellings have the value magnitude times body. Style 4 wraps the term
                // in a product and a division, so a value of 3 on x is written "2*x*3/2".
                switch (style(random)) {
                    case 0: side += magnitude + body; break;
                    case 1: side += magnitude + " * " + body; break;
                    case 2: side += body + "*" + magnitude; break;
                    case 3: side += "(" + magnitude + ")(" + body + ")"; break;
                    default: side += "2*" + body + "*" + magnitude + "/2"; break;
                }
            };
            for (const std::string& name : pool) {
                const int c = coefficient(random);
                // Zero coefficients are skipped, and a coin drops about half the remaining names,
                // so a name may be absent from a row while present in another and must then read
                // 0.
                if (c == 0 || coin(random) == 0) continue;
                wanted[r][name] += c;
                put(c, name);
            }
            // Each row is given at least one unknown; a row with none is refused, as "1 = 1" shows
            // in the failure table.
            if (wanted[r].empty()) {
                wanted[r]["x"] = 1;
                put(1, "x");
            }
            constants[r] = coefficient(random);
            put(-constants[r], "");  // a row reads sum = constant, so the constant moves left negated
            // An empty side is written as "0" so every equation has text on both sides of "="; the
            // leading " + " or " - " on each side is read as a sign.
            text += (r ? " and " : "") + (left.empty() ? "0" : left) + " = " + (right.empty() ? "0" : right);
        }
        std::vector<std::string> variables;
        const std::string rows = equations(text, variables);

        // The expected names are the union over all rows, listed in std::map order, which is the
        // same byte order equations sorts by.
        std::map<std::string, bool> used;
        for (const auto& row : wanted) {
            for (const auto& entry : row) used[entry.first] = true;
        }
        std::vector<std::string> expected_names;
        for (const auto& entry : used) expected_names.push_back(entry.first);
        ASSERT_EQ(variables, expected_names) << text;

        std::istringstream row_stream(rows);
        std::string row_text;
        std::size_t r = 0;
        // Rows split on ';' and cells on ','; each row has one cell per name in variables order,
        // then the constant.
        while (std::getline(row_stream, row_text, ';')) {
            ASSERT_LT(r, count) << text;
            std::istringstream cells(row_text);
            std::string cell;
            for (const std::string& name : variables) {
                ASSERT_TRUE(std::getline(cells, cell, ',')) << text;
                const auto hit = wanted[r].find(name);
                // Comparing through stod lets a printed -0 equal an expected 0.
                EXPECT_EQ(std::stod(cell), hit == wanted[r].end() ? 0.0 : hit->second) << text;
            }
            ASSERT_TRUE(std::getline(cells, cell, ',')) << text;
            EXPECT_EQ(std::stod(cell), constants[r]) << text;
            ++r;
        }
        // Each generated equation must produce exactly one row.
        EXPECT_EQ(r, count) << text;
    }
}

}  // namespace
}  // namespace vantrel::interpret
