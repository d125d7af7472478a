/*
 * Checks the builders that turn free question text into the plain forms the solvers read, each
 * against hand-written outputs or exact failure messages. Written matrices in brackets, LaTeX or
 * lines become rows joined by ';'. Counted numeric tuples and named fields become normalised
 * values, and K-map index lists become integer vectors that join_indices writes back. Failures go
 * through expect_failure, which receives the expected message and the input. The last tests use
 * inputs of the largest accepted size, with long runs placed where a backtracking matcher would
 * recurse deepest.
 */
#include "engine/interpret/builders.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::interpret {
namespace {

// The input, together with either the expected output or, in failure tables, the expected message.
struct Row {
    std::string input;
    std::string expected;
};

using test_support::expect_failure;

// The largest input the engine accepts, the same 4096 bytes that EngineBudgets checks.
constexpr std::size_t kLargestQuestion = 4096;

// Brackets, LaTeX environments, blank lines and CRLF line ends all become ';' between rows, and a
// leading name with '=' or a phrase before it is dropped. A lone tuple such as "(1, 2)" keeps its
// parentheses. In "2x = [1]" only the brackets go, because the name starts with a digit.
TEST(MatrixText, RewritesWrittenMatrices) {
    const std::vector<Row> rows = {
        {"A = [[1, 2], [3, 4]]", "1, 2;3, 4"},
        {"[1 2; 3 4]", "1 2; 3 4"},
        {"\\begin{bmatrix} 1 & 2 \\\\ 3 & 4 \\end{bmatrix}", "1 , 2 ; 3 , 4"},
        {"\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", "1,2;3,4"},
        {"[1, 2], [3, 4]", "1, 2;3, 4"},
        {"(1, 2; 3, 4)", "1, 2; 3, 4"},
        {"(1, 2)", "(1, 2)"},
        {"1, 2\n\n3, 4", "1, 2;3, 4"},
        {"1 2\r\n3 4\r\n", "1 2;3 4"},
        {"of the matrix M1 = [[1,2],[3,4]]", "1,2;3,4"},
        {"[[[1, 2], [3, 4]]]", "1, 2;3, 4"},
        {"[[1, 2] ; [3, 4]]", "1, 2;3, 4"},
        {"[[1, 2]  ,  [3, 4]]", "1, 2;3, 4"},
        {"[[1, 2],, [3, 4]]", "1, 2,, 3, 4"},  // two commas are not a row break
        {"[[1]] [[2]]", "1;2"},
        {"((1, 2); (3, 4))", "(1, 2); (3, 4)"},  // the outer pair goes once, the rows keep theirs
        {"(1; 2) + (3; 4)", "(1; 2) + (3; 4)"},
        {"[]", ""},
        {"", ""},
        {"1;;;2;", "1;2"},
        {"x = 5", "5"},
        {"2x = [1]", "2x = 1"},  // a name must start with a letter
    };
    for (const auto& row : rows) EXPECT_EQ(matrix(row.input), row.expected) << row.input;
}

// Up to three bracket levels are allowed. A fourth level is refused even when another group in the
// same text is fine. A missing, reversed or extra bracket is refused as unbalanced.
TEST(MatrixText, RefusesBadBrackets) {
    const std::vector<Row> rows = {
        {"[[[[1]]]]", "Matrix brackets are nested too deeply"},
        {"[[1, 2], [3, 4]", "Unbalanced matrix brackets"},
        {"]1[", "Unbalanced matrix brackets"},
        {"[1]]", "Unbalanced matrix brackets"},
        {"[[[1]]] [[[[2]]]]", "Matrix brackets are nested too deeply"},
    };
    for (const auto& row : rows) expect_failure([&] { matrix(row.input); }, row.expected, row.input);
    EXPECT_EQ(matrix("[[[1]]]"), "1");  // three levels are allowed
}

// Numbers come back normalised: -2.5e3 becomes -2500, +.5 becomes 0.5 and 7. becomes 7, while -0
// keeps its sign. Eighteen 3s come back as 15 significant digits, and a count of 0 with empty
// input succeeds.
TEST(NumericTuple, ReadsExactlyTheCount) {
    EXPECT_EQ(numeric_tuple("0.1, 1, 10", 3), "0.1 1 10");
    EXPECT_EQ(numeric_tuple("  -2.5e3,+.5 ,\t7.", 3), "-2500 0.5 7");
    EXPECT_EQ(numeric_tuple("-0", 1), "-0");
    EXPECT_EQ(numeric_tuple("0.1 0.2", 2), "0.1 0.2");
    EXPECT_EQ(numeric_tuple("1 2 3 4 5", 5), "1 2 3 4 5");
    EXPECT_EQ(numeric_tuple("", 0), "");
    EXPECT_EQ(numeric_tuple("0.333333333333333333", 1), "0.333333333333333");
    // Too few values, or a value that is not finite or is malformed (nan, inf, 1e999, 1e), report
    // the count. Text left over after the count is reached is quoted: "5k" reports k, and "0x10"
    // reports x10 because 0 was the one number read.
    const std::vector<std::pair<Row, std::size_t>> failures = {
        {{"1 2", "Expected exactly 3 finite numeric parameters"}, 3},
        {{"1 2 3 4", "Unexpected trailing parameter or condition: 4"}, 3},
        {{"5k", "Unexpected trailing parameter or condition: k"}, 1},
        {{"1 x 3", "Expected exactly 3 finite numeric parameters"}, 3},
        {{"1 1e999 3", "Expected exactly 3 finite numeric parameters"}, 3},
        {{"nan", "Expected exactly 1 finite numeric parameters"}, 1},
        {{"inf", "Expected exactly 1 finite numeric parameters"}, 1},
        {{"1e", "Expected exactly 1 finite numeric parameters"}, 1},
        {{"0x10", "Unexpected trailing parameter or condition: x10"}, 1},
        {{"1, 2, three", "Expected exactly 3 finite numeric parameters"}, 3},
        {{"x", "Unexpected trailing parameter or condition: x"}, 0},
    };
    // Each failure row carries the count that the call must read.
    for (const auto& failure : failures) {
        const Row& row = failure.first;
        const std::size_t count = failure.second;
        expect_failure([&] { numeric_tuple(row.input, count); }, row.expected, row.input);
    }
}

// Names become lower-case keys, while values keep their unit word and sign. '=', ':', commas,
// semicolons and "and" all separate. Spelled-out numbers become digits. A letter run followed by a
// digit, as in "r1", starts a new name instead of being read as a unit.
TEST(Fields, ReadsNamedValuesWithUnits) {
    using Map = std::map<std::string, std::string>;
    const std::vector<std::pair<std::string, Map>> rows = {
        {"Vin = 12 V, R1 = 4.7k and R2: 10k", {{"vin", "12 V"}, {"r1", "4.7k"}, {"r2", "10k"}}},
        {"r1 = 4.7k, r2 = 10k", {{"r1", "4.7k"}, {"r2", "10k"}}},
        {"r = 5 ohm and v = 3", {{"r", "5 ohm"}, {"v", "3"}}},
        {"a = 1 b = 2", {{"a", "1"}, {"b", "2"}}},
        {"12 10 4", {}},
        {"", {}},
        {"no names here at all!", {}},
        {"with r = 5", {{"r", "5"}}},
        {"given a=1; and b:2,", {{"a", "1"}, {"b", "2"}}},
        {"v = 5 r1 = 3", {{"v", "5"}, {"r1", "3"}}},  // "r" before a digit starts the next name
        {"v = 5 ohm", {{"v", "5 ohm"}}},
        {"v = 5 and", {{"v", "5"}}},
        {"Vin = twelve V, R = two thousand ohm", {{"vin", "12 V"}, {"r", "2000 ohm"}}},
        {"a=-1.5e-3,b=+2", {{"a", "-1.5e-3"}, {"b", "+2"}}},
        {"x_1 = 3", {{"x_1", "3"}}},
        {"dx = 0.1 h = 2", {{"dx", "0.1"}, {"h", "2"}}},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(fields(text), expected) << text;
}

// The checks run in a fixed order: the value must first be a finite number, then a name repeated
// in any case is refused, then stray text between or after the pairs is quoted. A spelled-out
// number above 999999999 has its own message. Non-ASCII bytes count as unrecognised text.
TEST(Fields, RefusesWhatItCannotPlace) {
    const std::vector<Row> rows = {
        {"r1 = 1k, R1 = 2k", "A parameter is supplied more than once"},
        {"r1 = abc", "Each named parameter needs a finite number"},
        {"r1 = ", "Each named parameter needs a finite number"},
        {"r1 = 1e999", "Each named parameter needs a finite number"},
        {"r1 = nan", "Each named parameter needs a finite number"},
        {"r1 = 1k please r2 = 2k", "Unrecognized text between named parameters: please"},
        {"r1 = 1k; r2 = 2k extra", "Unrecognized text after named parameters: extra"},
        {"r1 = 1k; r2 = 2k ohms", "Unrecognized text after named parameters: ohms"},
        {"the r = 5", "Unrecognized text between named parameters: the"},
        {"r = 5: x", "Unrecognized text after named parameters: : x"},
        // A word before ':' names the next value, which must then be a number.
        {"r = 5 ohm: x = 2", "Each named parameter needs a finite number"},
        {"a = 1, a = x", "Each named parameter needs a finite number"},  // the number is checked first
        {"a = 1, junk, a = 2", "A parameter is supplied more than once"},  // then the repeat, then the gap
        {"a = 1; b = 2 (volts)", "Unrecognized text after named parameters: (volts)"},
        {"twenty hundred million a = 1", "Spelled-out number exceeds 999999999"},
        {"r = 5 \xCE\xA9", "Unrecognized text after named parameters: \xCE\xA9"},  // not a unit word
        {"\xE9r = 5", "Unrecognized text between named parameters: \xE9"},
    };
    for (const auto& row : rows) expect_failure([&] { fields(row.input); }, row.expected, row.input);
}

// Ranges expand inclusively, and 5-5 is allowed. A leading zero reads as the plain number, so 07
// gives 7. Blanks, tabs, newlines, commas and semicolons all separate items, and order and
// duplicates are kept.
TEST(IndexList, ReadsIndicesAndRanges) {
    EXPECT_EQ(index_list("0-3, 7; 9"), (std::vector<int>{0, 1, 2, 3, 7, 9}));
    EXPECT_EQ(index_list(""), std::vector<int>{});
    EXPECT_EQ(index_list("5-5 5 63 07"), (std::vector<int>{5, 5, 63, 7}));
    EXPECT_EQ(index_list("60-63,\t1\n2"), (std::vector<int>{60, 61, 62, 63, 1, 2}));
    // 64 is refused as outside 0–63, while 100 gets the 6-variable message. A decreasing range is
    // refused. Signs, decimals, letters and incomplete or chained ranges are refused as not being
    // integers. The start of a range is judged before its end, so "100-x" reports the size.
    const std::vector<Row> rows = {
        {"5-2", "K-map ranges must be increasing and between 0 and 63"},
        {"64", "K-map ranges must be increasing and between 0 and 63"},
        {"60-64", "K-map ranges must be increasing and between 0 and 63"},
        {"100", "K-map index exceeds the 6-variable range"},
        {"1-100", "K-map index exceeds the 6-variable range"},
        {"3-", "Minterm indices must be nonnegative integers"},
        {"x1", "Minterm indices must be nonnegative integers"},
        {"-3", "Minterm indices must be nonnegative integers"},
        {"1-2-3", "Minterm indices must be nonnegative integers"},
        {"-", "Minterm indices must be nonnegative integers"},
        {"1.5", "Minterm indices must be nonnegative integers"},
        {"100-x", "K-map index exceeds the 6-variable range"},  // the start is judged first
        {"x-100", "Minterm indices must be nonnegative integers"},
        {"1 2 abc", "Minterm indices must be nonnegative integers"},
    };
    for (const auto& row : rows) expect_failure([&] { index_list(row.input); }, row.expected, row.input);
}

// Items are joined by bare commas, a form that index_list reads back.
TEST(IndexList, JoinsWithoutBlanks) {
    EXPECT_EQ(join_indices({0, 1, 2, 3, 7, 9}), "0,1,2,3,7,9");
    EXPECT_EQ(join_indices({}), "");
    EXPECT_EQ(join_indices({63}), "63");
}

// Builds 500 random lists of zero to six items, each a single index or an increasing range within
// 0–63, with ", " and " ; " separators. Each list is checked both as parsed and after a round trip
// through join_indices. The fixed seed keeps every run identical.
TEST(IndexList, RoundTripsRandomLists) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> index(0, 63);
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<int> expected;
        std::string text;
        // k counts down from trial % 7, so trial 0 produces an empty text and an empty list.
        for (int k = trial % 7; k > 0; --k) {
            int a = index(random);
            int b = index(random);
            // Ordering the pair keeps every range increasing, as index_list requires. Equal ends
            // are written as a single index.
            if (a > b) std::swap(a, b);
            text += std::to_string(a);
            if (a != b) text += '-' + std::to_string(b);
            text += k % 2 ? ", " : " ; ";
            for (int i = a; i <= b; ++i) expected.push_back(i);
        }
        EXPECT_EQ(index_list(text), expected) << text;
        EXPECT_EQ(index_list(join_indices(expected)), expected);
    }
}

// Each pattern is driven over the largest question the engine accepts, with the long run
// placed where a backtracking matcher recurses deepest.
TEST(BuilderPatterns, HandleTheLargestQuestion) {
    const std::size_t n = kLargestQuestion;

    // A 2049-byte name, 2038 blanks and "= [1 2]" make 4094 bytes, and the name must still be
    // stripped.
    const std::string name = std::string(1, 'M') + std::string(n / 2, '1');
    EXPECT_EQ(matrix(name + std::string(n / 2 - 10, ' ') + "= [1 2]"), "1 2");
    // "[1]", 4090 blanks and "[2]" make 4096 bytes. Two groups separated only by blanks still
    // become two rows.
    EXPECT_EQ(matrix(std::string("[1]") + std::string(n - 6, ' ') + "[2]"), "1;2");
    // 3 + 2048 + 1 + 2040 + 3 bytes give 4095, with a comma far from both groups.
    EXPECT_EQ(matrix("[1]" + std::string(n / 2, ' ') + "," + std::string(n / 2 - 8, ' ') + "[2]"), "1;2");
    // "[[1]", 4091 blanks and "]" make 4096 bytes, with the closing bracket far from its partner.
    EXPECT_EQ(matrix("[[1]" + std::string(n - 5, ' ') + "]"), "1");
}

TEST(BuilderPatterns, FieldsHandleTheLargestQuestion) {
    const std::size_t n = kLargestQuestion;
    // A 2049-byte name, 2038 blanks and "=  5 ohm" make 4095 bytes. The key is the whole name.
    const std::string name = std::string(1, 'r') + std::string(n / 2, '1');
    EXPECT_EQ(fields(name + std::string(n / 2 - 10, ' ') + "=  5 ohm"),
              (std::map<std::string, std::string>{{name, "5 ohm"}}));
    // 4096 letters with no '=' or ':' give no fields and no error.
    EXPECT_EQ(fields(std::string(n, 'a')), (std::map<std::string, std::string>{}));
    std::string many;
    std::map<std::string, std::string> expected;
    // Appends "v<i> = <i> V, " while the text stays more than 16 bytes under the limit, so a few
    // hundred pairs fit below 4096 bytes.
    for (int i = 0; many.size() + 16 < n; ++i) {
        const std::string key = 'v' + std::to_string(i);
        many += key + " = " + std::to_string(i) + " V, ";
        expected[key] = std::to_string(i) + " V";
    }
    EXPECT_EQ(fields(many), expected);
}

}  // namespace
}  // namespace vantrel::interpret
