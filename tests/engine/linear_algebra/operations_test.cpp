/*
 * Tests the linear-algebra operations as they are reached through the engine's manual solve path:
 * vector dot, cross and magnitude, matrix add, subtract and multiply, transpose, trace, and 2×2
 * eigenvalues. A few checks call multiply_matrix directly. Small helpers turn doubles and matrices
 * into the engine's input text, with commas between entries, ';' between rows and '|' between
 * operands. Table-driven tests pin exact answers, step records, verification records and error
 * messages. Seeded random tests check algebraic identities such as Freivalds' product check,
 * Lagrange's identity and trace/determinant agreement against the printed answers. Each solve call
 * is independent, and no state is shared between tests beyond the fixed seeds.
 */
#include "engine/linear_algebra/operations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

using test_support::numbers_in;
using test_support::value_after;

using test_support::expect_error;
using test_support::solve_manual;

// Fixes the domain to "linear_algebra" and passes the topic and input unchanged, so case and
// whitespace handling (as in "VECTORS" or " Dot ") is exercised in the engine, not here.
SolutionBundle solve(const std::string& topic, const std::string& input) {
    return solve_manual("linear_algebra", topic, input);
}


// "%.17g" prints enough significant digits for any double to read back as the same value, so
// generated inputs carry exactly the numbers the tests compute their expectations from; the
// longest such text, about 24 characters, fits the 40-byte buffer.
std::string number_text(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Joins the entries with commas and no trailing separator, e.g. {1, -2.5} gives "1,-2.5"; an empty
// vector gives an empty string.
std::string list_text(const std::vector<double>& v) {
    std::string text;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) text += ',';
        text += number_text(v[i]);
    }
    return text;
}

// Rows are joined with ';', e.g. {{1,2},{3,4}} gives "1,2;3,4", the row-major form that numbers_in
// later reads back in the same order.
std::string matrix_input(const Matrix& m) {
    std::string text;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i > 0) text += ';';
        text += list_text(m[i]);
    }
    return text;
}

// Entries lie in [-20, 20], so every product is at most 400 in magnitude and sums of a few such
// products stay exact in double. The generator is taken by reference so successive calls continue
// one seeded stream.
Matrix random_integers(std::mt19937_64& random, std::size_t rows, std::size_t columns) {
    std::uniform_int_distribution<int> entry(-20, 20);
    Matrix m(rows, std::vector<double>(columns));
    for (auto& row : m) {
        for (double& v : row) v = entry(random);
    }
    return m;
}

// --- vectors -------------------------------------------------------------------------------

TEST(VectorOperations, Answers) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* rule_id;
        VerificationStatus status;
    };
    const auto exact = VerificationStatus::verified_exact;
    const auto numerical = VerificationStatus::verified_numerical;
    // The dedicated topics accept input without an operation prefix, and a prefix in the input
    // does not override them; magnitude reads only the first vector when a second follows. Dot
    // products report verified_exact, cross and magnitude verified_numerical.
    const Row rows[] = {
        {"vectors", "dot:1,2,3|4,5,6", "v·w = 32", "VECTOR_DOT", exact},
        {"vectors", "cross:1,0,0|0,1,0", "v×w = (0, 0, 1)", "VECTOR_CROSS", numerical},
        {"vectors", "magnitude:3,4", "|v| = 5", "VECTOR_MAGNITUDE", numerical},
        {"vectors", " Dot :1,2|3,4", "v·w = 11", "VECTOR_DOT", exact},
        {"VECTORS", "CROSS:1,2,3|4,5,6", "v×w = (-3, 6, -3)", "VECTOR_CROSS", numerical},
        {"vectors", "magnitude:3,4|5", "|v| = 5", "VECTOR_MAGNITUDE", numerical},
        {"vector_dot", "1,2|3,4", "v·w = 11", "VECTOR_DOT", exact},
        {"vector_dot", "cross:1,2,3|4,5,6", "v·w = 32", "VECTOR_DOT", exact},  // the topic decides
        {"vector_cross", "0,0,1|1,0,0", "v×w = (0, 1, 0)", "VECTOR_CROSS", numerical},
        {"vector_magnitude", "3,4", "|v| = 5", "VECTOR_MAGNITUDE", numerical},
        {"vector_magnitude", "dot:1,2,2|1,1,1", "|v| = 3", "VECTOR_MAGNITUDE", numerical},
        {"vectors", "dot:sqrt(2),1|sqrt(2),-1", "v·w = 1", "VECTOR_DOT", exact},
        {"vectors", "magnitude:-7", "|v| = 7", "VECTOR_MAGNITUDE", numerical},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        // ASSERT, not EXPECT, because steps[0] is read right after; every successful vector answer
        // is a single step whose expression repeats the answer, with no visual and no warnings.
        ASSERT_EQ(b.steps.size(), 1u) << row.input;
        EXPECT_EQ(b.steps[0].rule_id, row.rule_id);
        EXPECT_EQ(b.steps[0].expression, row.answer);
        EXPECT_EQ(b.verification.status, row.status) << row.input;
        EXPECT_TRUE(b.visual.json().empty());
        EXPECT_TRUE(b.warnings.empty());
    }
}

// Each operation carries fixed method, evidence and explanation texts; the bundle is reassigned so
// the three records are checked in turn.
TEST(VectorOperations, VerificationRecords) {
    SolutionBundle b = solve("vectors", "dot:1,2,3|4,5,6");
    EXPECT_EQ(b.verification.method, "commutative dot-product check");
    EXPECT_EQ(b.verification.evidence, "v·w = w·v");
    EXPECT_EQ(b.steps[0].explanation, "Multiply matching components and sum them.");
    b = solve("vectors", "cross:1,0,0|0,1,0");
    EXPECT_EQ(b.verification.method, "orthogonality check");
    EXPECT_EQ(b.verification.evidence, "dot(cross,v)=dot(cross,w)=0");
    EXPECT_EQ(b.steps[0].explanation, "Compute the 3D determinant components.");
    b = solve("vectors", "magnitude:3,4");
    EXPECT_EQ(b.verification.method, "norm recomputation");
    EXPECT_EQ(b.verification.evidence, "sum of squares checked");
    EXPECT_EQ(b.steps[0].explanation, "Sum the squared components and take the square root.");
}

TEST(VectorOperations, FailureMessages) {
    const std::string usage = "Vector input: dot:1,2,3|4,5,6; cross:...; magnitude:1,2,3";
    const std::string dimension = "Both vectors must have the same dimension";
    struct Row {
        const char* topic;
        const char* input;
        std::string message;
    };
    // The rows show the order of checks: one vector where two are needed gives the dimension
    // message even under an unknown operation ("norm:1,2"), while two well-formed vectors under an
    // unknown operation, without a prefix, or with cross on non-3D vectors give the usage message.
    const Row rows[] = {
        {"vectors", "dot:1,2|3", dimension},
        {"vectors", "norm:1,2", dimension},
        {"vectors", "dot:1,2,3", dimension},
        {"vector_cross", "1,2,3", dimension},
        {"vectors", "norm:1,2|3,4", usage},
        {"vectors", "cross:1,2|3,4", usage},
        {"vector_cross", "1,2,3,4|5,6,7,8", usage},
        {"vectors", "1,2|3,4", usage},
        // Both vectors are read before the operation is chosen.
        {"vectors", "magnitude:3,4|x", "Expected '('"},
        {"vectors", "magnitude:", "Vector must contain at least one value"},
        {"vectors", "dot:1,2|", "Vector must contain at least one value"},
        {"vectors", "dot:1;2|3;4", "Unexpected token near ';2'"},
    };
    for (const Row& row : rows) expect_error(solve(row.topic, row.input), row.message);
}

// n is 1 to 40 and entries lie in [-1000, 1000], so |v·w| ≤ 40·10⁶, far below 2⁵³. Every partial
// sum is therefore exact in double, and the answer must print as the same integer that the int64
// accumulation gives through std::to_string.
TEST(VectorOperations, DotProductsOfIntegerVectorsAreExact) {
    std::mt19937_64 random(47);
    for (int trial = 0; trial < 50; ++trial) {
        const std::size_t n = 1 + random() % 40;
        std::vector<double> v(n);
        std::vector<double> w(n);
        std::int64_t expected = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto a = static_cast<std::int64_t>(random() % 2001) - 1000;
            const auto b = static_cast<std::int64_t>(random() % 2001) - 1000;
            v[i] = static_cast<double>(a);
            w[i] = static_cast<double>(b);
            expected += a * b;
        }
        EXPECT_EQ(solve("vectors", "dot:" + list_text(v) + "|" + list_text(w)).answer,
                  "v·w = " + std::to_string(expected));
    }
}

// Components in [-100, 100]; on trials 0, 10, 20, 30 and 40, w is replaced by 2v so the cross
// product is the zero vector.
TEST(VectorOperations, CrossProductsAreOrthogonalWithTheRightLength) {
    std::mt19937_64 random(53);
    std::uniform_real_distribution<double> component(-100.0, 100.0);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> v{component(random), component(random), component(random)};
        std::vector<double> w{component(random), component(random), component(random)};
        if (trial % 10 == 0) w = {2 * v[0], 2 * v[1], 2 * v[2]};  // parallel: the zero vector
        const SolutionBundle b = solve("vectors", "cross:" + list_text(v) + "|" + list_text(w));
        ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << b.verification.evidence;
        const std::vector<double> c = numbers_in(b.answer);
        ASSERT_EQ(c.size(), 3u);
        const auto dot = [](const std::vector<double>& x, const std::vector<double>& y) {
            return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        };
        // Orthogonal to both, and |v×w|² = |v|²|w|² − (v·w)² (Lagrange's identity).
        const double scale = dot(v, v) * std::sqrt(dot(w, w));
        EXPECT_NEAR(dot(c, v), 0.0, 1e-10 * scale);
        EXPECT_NEAR(dot(c, w), 0.0, 1e-10 * scale);
        EXPECT_NEAR(dot(c, c), dot(v, v) * dot(w, w) - dot(v, w) * dot(v, w), 1e-9 * dot(v, v) * dot(w, w));
        // Anticommutative.
        const std::vector<double> back = numbers_in(solve("vectors", "cross:" + list_text(w) + "|" + list_text(v)).answer);
        // Exact equality: the printed components of w×v, read back, must be exact negations of
        // those of v×w.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i], -c[i]);
    }
}

// The norm of components whose squares overflow or underflow is still the norm: it is refused
// only when the norm itself is beyond the finite range.
TEST(VectorOperations, MagnitudeOfHugeAndTinyComponents) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // 1e200² and 1e308² overflow double and 1e-320 is subnormal, yet each answer is the true norm;
    // in "1e300,1e-300" the tiny term adds nothing at 12 digits.
    const Row rows[] = {
        {"magnitude:1e200,1e200", "|v| = 1.41421356237e+200"},
        {"magnitude:1e200", "|v| = 1e+200"},
        {"magnitude:1e308,-1e308,1e308", "|v| = 1.73205080757e+308"},
        {"magnitude:1e-200,1e-200", "|v| = 1.41421356237e-200"},
        // Below double's normal range the typed components are kept by the wide recomputation.
        {"magnitude:1e-320,1e-320", "|v| = 1.41421356237e-320"},
        {"magnitude:1e300,1e-300", "|v| = 1e+300"},
        {"magnitude:0,0,0", "|v| = 0"},
        {"magnitude:3,-4", "|v| = 5"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("vectors", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        // Only the subnormal rows carry the wide recomputation note in their evidence; every other
        // row keeps the plain record.
        const bool subnormal = std::string(row.input).find("e-320") != std::string::npos;
        EXPECT_EQ(b.verification.evidence,
                  subnormal ? "sum of squares checked; recomputed from the typed entries in 113-bit arithmetic, the "
                              "double result agrees on 3 significant digits; the sum in the other order agrees on 12 "
                              "significant digits"
                            : "sum of squares checked")
            << row.input;
        // Recomputed in long double from the components as typed, where its range holds these
        // squares.
        if (std::numeric_limits<long double>::max_exponent < 2 * std::numeric_limits<double>::max_exponent) continue;
        long double sum = 0.0L;
        // substr(10) drops the 10-character "magnitude:" prefix; the rest is split on commas and
        // each piece is parsed with strtold, so "1e308,-1e308,1e308" sums to 3e616 in long double.
        for (std::string rest = std::string(row.input).substr(10); !rest.empty();) {
            const std::size_t comma = rest.find(',');
            const long double x = std::strtold(rest.substr(0, comma).c_str(), nullptr);
            sum += x * x;
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
        const double expected = static_cast<double>(std::sqrt(sum));
        // The relative tolerance of 1e-11 matches an answer printed to 12 significant digits.
        EXPECT_NEAR(numbers_in(b.answer).at(0), expected, 1e-11 * expected) << row.input;
    }
    // Five components of 1e308 give a norm of √5·1e308 ≈ 2.24e308, above the largest double of
    // about 1.80e308, so it is refused, while three components give 1.73e308 and are answered.
    expect_error(solve("vectors", "magnitude:1e308,1e308,1e308,1e308,1e308"),
                 "Result is not finite; check the domain or reduce the input magnitude");
}

// --- two matrices --------------------------------------------------------------------------

TEST(TwoMatrixOperations, Answers) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
        const char* rule_id;
    };
    // "1,2,3|4;5;6" is a row times a column (1×1) and "4;5;6|1,2,3" a column times a row (3×3
    // outer product). 0.1+0.2 shows as 0.3 at 12 digits, and 1e308−1e308 is 0 with no overflow.
    const Row rows[] = {
        {"multiply", "1,2;3,4|2,0;1,2", "[[4, 4]; [10, 8]]", "MATRIX_MULTIPLY"},
        {"multiply", "1,2,3|4;5;6", "[[32]]", "MATRIX_MULTIPLY"},
        {"multiply", "4;5;6|1,2,3", "[[4, 8, 12]; [5, 10, 15]; [6, 12, 18]]", "MATRIX_MULTIPLY"},
        {"add", "1,2|3,4", "[[4, 6]]", "MATRIX_ADD"},
        {"subtract", "1,2|3,4", "[[-2, -2]]", "MATRIX_SUBTRACT"},
        {"ADD", "0.1,0.2|0.2,0.1", "[[0.3, 0.3]]", "MATRIX_ADD"},
        {"subtract", "1e308|1e308", "[[0]]", "MATRIX_SUBTRACT"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_EQ(b.steps.size(), 1u);
        EXPECT_EQ(b.steps[0].rule_id, row.rule_id);
        EXPECT_EQ(b.steps[0].expression, row.answer);
        // All three operations share one method and one evidence text; only the explanation
        // differs between multiply and add.
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_EQ(b.verification.method, "independent entrywise/multiplication replay");
        EXPECT_EQ(b.verification.evidence, "dimension and result check passed");
    }
    EXPECT_EQ(solve("multiply", "1|1").steps[0].explanation,
              "Take the dot product of each row of A with each column of B.");
    EXPECT_EQ(solve("add", "1|1").steps[0].explanation, "Combine matching matrix entries.");
}

TEST(TwoMatrixOperations, FailureMessages) {
    struct Row {
        const char* topic;
        const char* input;
        const char* message;
    };
    // "1,2|3,4" is 1×2 times 1×2, so columns(A)=2 and rows(B)=1 differ. An empty input is refused
    // for its size before any parsing, and 1e200·1e200 = 1e400 is not finite.
    const Row rows[] = {
        {"multiply", "1,2|3,4", "Matrix multiplication requires columns(A) = rows(B)"},
        {"multiply", "1,2;3,4|1,2;3,4;5,6", "Matrix multiplication requires columns(A) = rows(B)"},
        {"add", "1,2|3", "Matrix addition/subtraction requires matching dimensions"},
        {"subtract", "1;2|1,2", "Matrix addition/subtraction requires matching dimensions"},
        {"add", "1,2;3,4", "Binary matrix input: A|B, e.g. 1,2;3,4|5,6;7,8"},
        {"multiply", "", "Provide 1–4096 input bytes and domain/topic names of at most 64 bytes"},
        // A is read first, B after it; a second bar belongs to B.
        {"add", "1;;2|2,x", "A matrix row is empty"},
        {"add", "1,;|2,x", "Expected '('"},
        {"add", "1|", "Provide matrix rows separated by ';'"},
        {"add", "1|2|3", "Unexpected token near '|3'"},
        {"multiply", "1e200|1e200", "Result is not finite; check the domain or reduce the input magnitude"},
    };
    for (const Row& row : rows) expect_error(solve(row.topic, row.input), row.message);
}

// m and k run from 1 to 16 and n from 1 to 17. Integer entries make C exact, and x is uniform in
// [-1, 1].
TEST(TwoMatrixOperations, ProductsAgreeWithAFreivaldsCheck) {
    std::mt19937_64 random(59);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t m = 1 + random() % 16;
        const std::size_t k = 1 + random() % 16;
        const std::size_t n = 1 + random() % 17;
        const Matrix a = random_integers(random, m, k);
        const Matrix b = random_integers(random, k, n);
        // The engine's product C is compared with C·x against A·(B·x), so the test needs no
        // product of its own.
        const SolutionBundle s = solve("multiply", matrix_input(a) + "|" + matrix_input(b));
        ASSERT_EQ(s.status, "success");
        const std::vector<double> c = numbers_in(s.answer);
        ASSERT_EQ(c.size(), m * n);
        // (A·B)·x = A·(B·x) for a random x.
        std::vector<double> x(n);
        for (double& v : x) v = uniform(random);
        std::vector<double> bx(k, 0.0);
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < n; ++j) bx[i] += b[i][j] * x[j];
        }
        for (std::size_t i = 0; i < m; ++i) {
            double left = 0.0;
            double right = 0.0;
            // numbers_in returns the entries row by row, so entry (i, j) of the m×n answer sits at
            // i·n + j.
            for (std::size_t j = 0; j < n; ++j) left += c[i * n + j] * x[j];
            for (std::size_t j = 0; j < k; ++j) right += a[i][j] * bx[j];
            // Each product is at most 20·20 = 400, k ≤ 16 terms make an entry, and n ≤ 17 entries
            // times |x| ≤ 1 make a row sum, bounding it by 400·16·17 = 108800; the tolerance is
            // 1e-9 of that.
            EXPECT_NEAR(left, right, 1e-9 * 400.0 * 16.0 * 17.0);
        }
    }
}

TEST(TwoMatrixOperations, SumsUndoEachOther) {
    std::mt19937_64 random(61);
    std::uniform_real_distribution<double> uniform(-1e3, 1e3);
    for (int trial = 0; trial < 30; ++trial) {
        // Entries of 17 digits: both matrices must fit the engine's 4,096 input bytes.
        const std::size_t m = 1 + random() % 8;
        const std::size_t n = 1 + random() % 8;
        Matrix a(m, std::vector<double>(n));
        Matrix b(m, std::vector<double>(n));
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                a[i][j] = uniform(random);
                b[i][j] = uniform(random);
            }
        }
        const std::vector<double> sum = numbers_in(solve("add", matrix_input(a) + "|" + matrix_input(b)).answer);
        const std::vector<double> difference =
            numbers_in(solve("subtract", matrix_input(a) + "|" + matrix_input(b)).answer);
        ASSERT_EQ(sum.size(), m * n);
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // (a+b + a−b)/2 recovers a. Entries near 1000 printed to 12 digits carry rounding
                // of up to 5e-9, within the 1e-8 tolerance.
                EXPECT_NEAR((sum[i * n + j] + difference[i * n + j]) / 2, a[i][j], 1e-8);
                EXPECT_NEAR((sum[i * n + j] - difference[i * n + j]) / 2, b[i][j], 1e-8);
            }
        }
    }
}

TEST(TwoMatrixOperations, ReplayThatCannotConfirmTheProductFailsIt) {
    // Summed from the left the entry is 1e308; summed from the right the replay overflows.
    const SolutionBundle b = solve("multiply", "-1e308,1e308,1e308|1;1;1");
    // The answer is still shown; a failed replay changes the status to verification_failed instead
    // of turning the result into an error.
    EXPECT_EQ(b.answer, "[[1e+308]]");
    EXPECT_EQ(b.status, "verification_failed");
    EXPECT_EQ(b.verification.evidence, "result check failed; relative difference = overflow; tolerance = 1e-12");
}

// Called directly, the function returns the product and throws std::runtime_error on a shape
// mismatch. FAIL() is reached only if nothing is thrown.
TEST(MultiplyMatrix, ShapesAndOrder) {
    EXPECT_EQ(multiply_matrix({{1, 2}, {3, 4}}, {{2, 0}, {1, 2}}), (Matrix{{4, 4}, {10, 8}}));
    EXPECT_EQ(multiply_matrix({{2}}, {{3, 4, 5}}), (Matrix{{6, 8, 10}}));
    try {
        multiply_matrix({{1, 2}}, {{1, 2}});
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Matrix multiplication requires columns(A) = rows(B)");
    }
}

// --- transpose, trace, eigenvalues ---------------------------------------------------------

TEST(Transpose, ExchangesIndices) {
    const SolutionBundle b = solve("transpose", "1,2,3;4,5,6");
    EXPECT_EQ(b.answer, "[[1, 4]; [2, 5]; [3, 6]]");
    ASSERT_EQ(b.steps.size(), 1u);
    EXPECT_EQ(b.steps[0].rule_id, "MATRIX_TRANSPOSE");
    EXPECT_EQ(b.steps[0].explanation, "Swap every row index with its column index.");
    // Transposing only moves entries, so the record is exact.
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
    EXPECT_EQ(b.verification.method, "double-transpose check");
    EXPECT_EQ(b.verification.evidence, "(Aᵀ)ᵀ = A");
    EXPECT_EQ(solve("transpose", "7").answer, "[[7]]");

    std::mt19937_64 random(67);
    const Matrix a = random_integers(random, 16, 17);
    const std::vector<double> t = numbers_in(solve("transpose", matrix_input(a)).answer);
    // The 16×17 input becomes 17×16, whose row j lists column j of A, so A[i][j] is read back at
    // j·16 + i.
    ASSERT_EQ(t.size(), 16u * 17u);
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t j = 0; j < 17; ++j) EXPECT_EQ(t[j * 16 + i], a[i][j]);
    }
}

TEST(Trace, SumsTheDiagonal) {
    const SolutionBundle b = solve("trace", "1,2;3,4");
    EXPECT_EQ(b.answer, "tr(A) = 5");
    ASSERT_EQ(b.steps.size(), 1u);
    EXPECT_EQ(b.steps[0].rule_id, "MATRIX_TRACE");
    EXPECT_EQ(b.steps[0].explanation, "Sum the main diagonal entries.");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
    EXPECT_EQ(b.verification.method, "diagonal replay");
    EXPECT_EQ(b.verification.evidence, "all diagonal entries summed once");
    EXPECT_EQ(solve("trace", "-3").answer, "tr(A) = -3");
    // A non-square matrix is refused whether it has more columns (1×3) or more rows (2×1).
    expect_error(solve("trace", "1,2,3"), "Trace requires a square matrix");
    expect_error(solve("trace", "1;2"), "Trace requires a square matrix");
}

TEST(Eigenvalues, Examples) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
    };
    // λ₁ is the larger root even when both are negative, as in "-1,0;0,-2". A Jordan block and the
    // zero matrix give a repeated root.
    const Row rows[] = {
        {"eigenvalues", "2,0;0,3", "λ₁ = 3, λ₂ = 2"},
        {"eigen", "2,1;1,2", "λ₁ = 3, λ₂ = 1"},
        {"eigenvalues_eigenvectors", "1,1;0,1", "λ₁ = 1, λ₂ = 1"},
        {"eigenvalues", "-1,0;0,-2", "λ₁ = -1, λ₂ = -2"},
        {"eigenvalues", "0,1;1,0", "λ₁ = 1, λ₂ = -1"},
        {"eigenvalues", "0,0;0,0", "λ₁ = 0, λ₂ = 0"},
        {"eigenvalues", "0,1;0,0", "λ₁ = 0, λ₂ = 0"},
        // The smaller root comes from det/λ₁, not from a difference of nearly equal numbers.
        {"eigenvalues", "1e8,0;0,1e-8", "λ₁ = 100000000, λ₂ = 1e-08"},
        {"eigenvalues", "-1e8,0;0,-1e-8", "λ₁ = -1e-08, λ₂ = -100000000"},
        // Entries whose squares and products leave the double range: the trace and
        // determinant are formed at the matrix's own scale, so neither eigenvalue is lost.
        {"eigenvalues", "1e-200,0;0,1e-200", "λ₁ = 1e-200, λ₂ = 1e-200"},
        {"eigenvalues", "1e-170,0;0,2e-170", "λ₁ = 2e-170, λ₂ = 1e-170"},
        {"eigenvalues", "1e200,0;0,3e200", "λ₁ = 3e+200, λ₂ = 1e+200"},
        {"eigenvalues", "0,1e200;1e200,0", "λ₁ = 1e+200, λ₂ = -1e+200"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_EQ(b.steps.size(), 1u);
        EXPECT_EQ(b.steps[0].rule_id, "MATRIX_CHARACTERISTIC");
        EXPECT_EQ(b.steps[0].explanation, "Solve λ² − tr(A)λ + det(A) = 0.");
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_EQ(b.verification.method, "characteristic determinant residual");
        // rfind(prefix, 0) == 0 tests that the evidence starts with the residual label.
        EXPECT_EQ(b.verification.evidence.rfind("max |det(A − λI)| / (‖A − λI‖·‖A‖) = ", 0), 0u) << b.verification.evidence;
        // The number after the label is the relative residual, which must not exceed 1e-12.
        EXPECT_LE(value_after(b.verification.evidence, "‖A‖) = "), 1e-12) << row.input;
    }
}

// Eigenvalues that tr² − 4·det would merge or shift: nearly equal diagonal entries with a tiny
// coupling, and large diagonals with a unit one, at several scales. Independent check: for each
// answered λ the vector v = (b, λ − a) or (λ − d, c) satisfies A·v = λ·v to the matrix's scale.
TEST(Eigenvalues, CloseEigenvaluesKeepTheirSeparation) {
    struct Row {
        const char* input;
        const char* answer;
    };
    const Row rows[] = {
        {"1,1e-09;1e-09,1", "λ₁ = 1.000000001, λ₂ = 0.999999999"},
        {"1e8,1;1,1e8", "λ₁ = 100000001, λ₂ = 99999999"},
        {"1,0;0,1.0000001", "λ₁ = 1.0000001, λ₂ = 1"},
        {"1e-100,1e-109;1e-109,1e-100", "λ₁ = 1.000000001e-100, λ₂ = 9.99999999e-101"},
        {"1e100,1e91;1e91,1e100", "λ₁ = 1.000000001e+100, λ₂ = 9.99999999e+99"},
        {"5,2e-06;2e-06,5", "λ₁ = 5.000002, λ₂ = 4.999998"},
        {"1,1e-09;0,1", "λ₁ = 1, λ₂ = 1"},
        {"3,4e-10;1e-10,3", "λ₁ = 3.0000000002, λ₂ = 2.9999999998"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("eigenvalues", row.input);
        ASSERT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        const std::vector<double> m = numbers_in(row.input);
        // The input text is read back row-major as [[a, c01], [c10, d]]; long double keeps extra
        // bits in λ − a and λ − d where the platform has them.
        const long double a = m[0], c01 = m[1], c10 = m[2], d = m[3];
        // The Frobenius norm of A sets the scale of the residual bound.
        const long double size = std::sqrt(a * a + c01 * c01 + c10 * c10 + d * d);
        for (const double found : numbers_in(b.answer)) {
            const long double l = found;
            // (c01, λ − a) zeroes the first row of A − λI, and (λ − d, c10) the second; each
            // solves the whole system when λ is a root. The candidate with the larger 1-norm is
            // kept so a vanishing one is not used: for "1,1e-09;0,1" with λ = 1 the first is
            // (1e-9, 0) and the second (0, 0).
            long double v0 = c01, v1 = l - a;
            if (std::fabs(v0) + std::fabs(v1) < std::fabs(l - d) + std::fabs(c10)) {
                v0 = l - d;
                v1 = c10;
            }
            const long double norm = std::sqrt(v0 * v0 + v1 * v1);
            if (norm == 0) continue;  // A − λI is zero: every vector is an eigenvector
            const long double r0 = (a - l) * v0 + c01 * v1;
            const long double r1 = c10 * v0 + (d - l) * v1;
            // The residual ‖(A − λI)v‖ must stay within 1e-13·‖A‖·‖v‖.
            EXPECT_LE(std::sqrt(r0 * r0 + r1 * r1), 1e-13L * size * norm) << row.input << " λ=" << found;
        }
    }
}

// A pair that is complex however small its imaginary part is refused, at every scale.
TEST(Eigenvalues, NearlyRepeatedComplexPairsAreRefused) {
    // Each discriminant (a − d)² + 4bc is negative by only a tiny amount, e.g. −4e-18 for the
    // first input, yet each is refused.
    for (const char* input : {"1,1e-09;-1e-09,1", "1e-100,1e-109;-1e-109,1e-100", "1e100,1e91;-1e91,1e100",
                              "2,1e-15;-1e-15,2"}) {
        expect_error(solve("eigenvalues", input), "Complex eigenvalues are not enabled in this real-valued build");
    }
}

TEST(Eigenvalues, FailureMessages) {
    // Only 2×2 is accepted; 3×3, 1×1, 3×2 and 2×3 all give the same message.
    const std::string size = "This native eigen solver currently supports 2×2 matrices";
    for (const char* input : {"1,2,3;4,5,6;7,8,9", "1", "1,2;3,4;5,6", "1,2,3;4,5,6"}) {
        expect_error(solve("eigenvalues", input), size);
    }
    // The rotation has discriminant 0 + 4·(−1)·1 = −4, and the next input −4e-8, so both are
    // complex.
    expect_error(solve("eigenvalues", "0,-1;1,0"), "Complex eigenvalues are not enabled in this real-valued build");
    expect_error(solve("eigen", "1,-1e-4;1e-4,1"), "Complex eigenvalues are not enabled in this real-valued build");
}

TEST(Eigenvalues, RootsOfTheCharacteristicPolynomialToFullRelativeAccuracy) {
    std::mt19937_64 random(71);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int trial = 0; trial < 60; ++trial) {
        // Triangular matrices have their diagonal as eigenvalues, over a wide spread of scales.
        const double big = mantissa(random) * std::pow(10.0, static_cast<double>(random() % 9));
        const double small = mantissa(random) * std::pow(10.0, -static_cast<double>(random() % 9)) *
                             (random() % 2 ? 1.0 : -1.0);
        const double corner = mantissa(random);
        const std::string input = number_text(big) + ",0;" + number_text(corner) + "," + number_text(small);
        const std::vector<double> found = numbers_in(solve("eigenvalues", input).answer);
        ASSERT_EQ(found.size(), 2u) << input;
        // The relative tolerance of 1e-11 asks for each root to 12 printed digits, however far
        // apart the two scales are.
        EXPECT_NEAR(found[0], std::max(big, small), 1e-11 * std::fabs(std::max(big, small))) << input;
        EXPECT_NEAR(found[1], std::min(big, small), 1e-11 * std::fabs(std::min(big, small))) << input;
    }
}

// A symmetric matrix has discriminant (a − d)² + 4b² ≥ 0, so both roots are always real. Their sum
// must match the trace, their product the determinant, and each must nearly zero the
// characteristic polynomial.
TEST(Eigenvalues, SymmetricMatricesKeepTraceAndDeterminant) {
    std::mt19937_64 random(73);
    std::uniform_real_distribution<double> uniform(-50.0, 50.0);
    for (int trial = 0; trial < 60; ++trial) {
        const double a = uniform(random);
        const double b = uniform(random);
        const double d = uniform(random);
        const std::vector<double> found = numbers_in(
            solve("eigenvalues", number_text(a) + "," + number_text(b) + ";" + number_text(b) + "," + number_text(d))
                .answer);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_GE(found[0], found[1]);
        // The tolerances scale with |a| + |b| + |d|, and the product and polynomial checks with
        // its square.
        const double scale = std::fabs(a) + std::fabs(b) + std::fabs(d);
        EXPECT_NEAR(found[0] + found[1], a + d, 1e-10 * scale);
        EXPECT_NEAR(found[0] * found[1], a * d - b * b, 1e-10 * scale * scale);
        // Each is a root of the characteristic polynomial.
        for (double l : found) EXPECT_NEAR((a - l) * (d - l) - b * b, 0.0, 1e-9 * scale * scale);
    }
}


// --- cancellation: the answer from the numbers as typed ---

// "<mantissa>e<exponent>" as a student types it.
std::string scaled(const char* mantissa, int exponent) {
    char text[48];
    std::snprintf(text, sizeof text, "%se%d", mantissa, exponent);
    return text;
}

// Sums whose terms cancel in double: the exact results of the typed numbers, at several scales,
// with the recomputation named in the record; sums that do not cancel keep their records.
TEST(Cancellation, SumsShowTheTypedNumbersResult) {
    struct Row {
        std::string topic;
        std::string input;
        std::string answer;
    };
    std::vector<Row> rows;
    // With big = 1e(16+k), the double sum big + 1e k − big is 0 because the spacing of doubles
    // near 1e16 is 2 at k = 0; the typed numbers give exactly 1e k.
    for (const int k : {-8, 0, 8}) {
        const std::string one = scaled("1", k);
        const std::string big = scaled("1", 16 + k);
        const std::string minus_big = scaled("-1", 16 + k);
        char expected[48];
        std::snprintf(expected, sizeof expected, "%.12g", std::pow(10.0, k));
        const std::string unit = expected;
        // 1.0000000000001e k − 1e k is exactly 1e(k − 13) as typed, while the double nearest
        // 1.0000000000001 is not that decimal.
        std::snprintf(expected, sizeof expected, "%.12g", std::pow(10.0, k - 13));
        const std::string tiny = expected;
        // For the cross product, the z-component is 1e k·1.0000002e k − 1.0000001e k·1e k =
        // 1e-7·1e2k = 1e(2k − 7).
        std::snprintf(expected, sizeof expected, "%.12g", std::pow(10.0, 2 * k - 7));
        const std::string small = expected;
        rows.push_back({"vectors", "dot:" + big + "," + one + "," + minus_big + "|1,1,1", "v·w = " + unit});
        rows.push_back({"multiply", big + "," + one + "," + minus_big + "|1;1;1", "[[" + unit + "]]"});
        rows.push_back({"trace", big + ",0,0;0," + one + ",0;0,0," + minus_big, "tr(A) = " + unit});
        rows.push_back({"add", scaled("1.0000000000001", k) + "|" + scaled("-1", k), "[[" + tiny + "]]"});
        rows.push_back({"subtract", scaled("1.0000000000001", k) + "|" + one, "[[" + tiny + "]]"});
        rows.push_back({"vectors",
                        "cross:" + one + "," + scaled("1.0000001", k) + ",0|" + one + "," + scaled("1.0000002", k) + ",0",
                        "v×w = (0, 0, " + small + ")"});
    }
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.topic << " " << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        // Where the double sum happens to be right, its record stays as it was.
        const std::string& evidence = b.verification.evidence;
        // When the evidence has a second clause, that clause must be the recomputation note and
        // start right at the first "; ".
        const std::size_t semicolon = evidence.find("; ");
        if (semicolon != std::string::npos) {
            EXPECT_EQ(evidence.find("; recomputed from the typed entries in 113-bit arithmetic, the double result agrees on "),
                      semicolon)
                << row.input << ": " << evidence;
        }
        // Whatever steps the recomputation adds, the final step must show the answer.
        EXPECT_EQ(b.steps.back().expression, b.answer) << row.input;
    }
    // No cancellation: the double answers and their records as they are.
    EXPECT_EQ(solve("vectors", "dot:1,2,3|4,5,6").verification.evidence, "v·w = w·v");
    EXPECT_EQ(solve("trace", "1,2;3,4").verification.evidence, "all diagonal entries summed once");
    EXPECT_EQ(solve("add", "0.1|0.2").answer, "[[0.3]]");
    EXPECT_EQ(solve("add", "0.1|0.2").verification.evidence, "dimension and result check passed");
}

// Terms computed with functions that cancel below their own rounding leave no digit; terms that
// cancel above it keep the digits whose rounding it decides (ln(2)² and e less their first 30
// digits are −3.35028269447e-31 and 2.66249775725e-30: a bound of a few 1e-32 leaves one).
TEST(Cancellation, RoundedTermsThatCancelAreRefused) {
    const std::string message =
        "No digit of the result is reliable: the terms cancel below the rounding of the entries computed with "
        "functions or constants";
    // Both entries computed with functions cancel below their own rounding, so no digit is given,
    // for a dot product and for a subtraction alike.
    expect_error(solve("vectors", "dot:sin(pi/2)*1e-30/(1+1e-30-1),1|1,-1"), message);
    expect_error(solve("subtract", "sin(pi/2)*1e-30/(1+1e-30-1)|1"), message);
    EXPECT_EQ(solve("vectors", "dot:ln(2),1|ln(2),-0.480453013918201424667102526327").answer, "v·w = -3e-31");
    EXPECT_EQ(solve("subtract", "exp(1)|2.71828182845904523536028747135").answer, "[[3e-30]]");
    // The calculator follows √2 and pi to 113 bits: √2·√2 − 2 is 0, and pi less its double is
    // 1.2246467991473532e-16 (pi − 3.14159265358979311599796346854 to 12 digits).
    EXPECT_EQ(solve("vectors", "dot:sqrt(2),1|sqrt(2),-2").answer, "v·w = 0");
    EXPECT_EQ(solve("subtract", "pi|3.14159265358979311599796346854").answer, "[[1.22464679915e-16]]");
    EXPECT_EQ(solve("vectors", "dot:sqrt(2),1|sqrt(2),-1").answer, "v·w = 1");
}


// [[1.1, 1]; [−0.0025 + h, 1]] times 10^k: the discriminant (p − s)² + 4qr is 4h·10^2k exactly, so
// h = 0 gives the repeated eigenvalue 1.05·10^k, h > 0 the pair (1.05 ± √h)·10^k, h < 0 a complex
// pair; whatever double rounding makes of the typed decimals.
TEST(Eigenvalues, RepeatedOrDistinctAsTheTypedNumbersDecide) {
    // The typed entry text paired with its exact shift h from −0.0025, kept in long double for the
    // expected values.
    struct Shift {
        const char* entry;  // −0.0025 + h
        long double h;
    };
    const Shift shifts[] = {{"-0.0025", 0}, {"-0.002499999999999", 1e-15L}, {"-0.0024999999", 1e-10L},
                            {"-0.0025000000001", -1e-13L}, {"-0.00250000000000001", -1e-17L}};
    for (const int k : {-6, 0, 6}) {
        for (const Shift& shift : shifts) {
            char input[96];
            // For k = 6 and entry "-0.0025" the input is "1.1e6,1e6;-0.0025e6,1e6".
            std::snprintf(input, sizeof input, "1.1e%d,1e%d;%se%d,1e%d", k, k, shift.entry, k, k);
            const SolutionBundle b = solve("eigenvalues", input);
            if (shift.h < 0) {
                expect_error(b, "Complex eigenvalues are not enabled in this real-valued build");
                continue;
            }
            const long double scale = std::pow(10.0L, k);
            char expected[96];
            // The roots are 1.05 ± √h, e.g. h = 1e-10 gives 1.05001 and 1.04999 at k = 0, scaled
            // by 10^k and printed to 12 digits as the engine does.
            std::snprintf(expected, sizeof expected, "λ₁ = %.12Lg, λ₂ = %.12Lg", (1.05L + std::sqrt(shift.h)) * scale,
                          (1.05L - std::sqrt(shift.h)) * scale);
            EXPECT_EQ(b.answer, expected) << input;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
        }
    }
    // Rounded entries: p − s of one typed text is 0; a discriminant that their rounding leaves
    // open is refused.
    EXPECT_EQ(solve("eigenvalues", "sqrt(2),1;0,sqrt(2)").answer, "λ₁ = 1.41421356237, λ₂ = 1.41421356237");
    EXPECT_EQ(solve("eigenvalues", "sqrt(2),1;0,2^0.5").answer, "λ₁ = 1.41421356237, λ₂ = 1.41421356237");
    expect_error(solve("eigenvalues", "1,1;0,sin(pi/2)*1e-30/(1+1e-30-1)"),
                 "The entries as typed cannot decide whether the eigenvalues are real and distinct, repeated or "
                 "complex: the discriminant lies within the rounding error of the entries computed with functions or "
                 "constants");
}

}  // namespace
}  // namespace vantrel
