#include "engine/linear_algebra/linear_algebra.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

using test_support::numbers_in;

using test_support::expect_error;
using test_support::solve_manual;

SolutionBundle solve(const std::string& topic, const std::string& input, const std::string& domain = "linear_algebra") {
    return solve_manual(domain, topic, input);
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> split_text(const std::string& text, char separator) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}


// A matrix text as the test writes it back into a matrix of `columns` columns.
Matrix matrix_in(const std::string& text, std::size_t columns) {
    const std::vector<double> values = numbers_in(text);
    Matrix m;
    for (std::size_t i = 0; i < values.size(); i += columns) {
        m.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(i),
                       values.begin() + static_cast<std::ptrdiff_t>(i + columns));
    }
    return m;
}

std::string text_of(const Matrix& m) {
    std::string text;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i > 0) text += ';';
        for (std::size_t j = 0; j < m[i].size(); ++j) {
            if (j > 0) text += ',';
            char entry[40];
            std::snprintf(entry, sizeof entry, "%.17g", m[i][j]);
            text += entry;
        }
    }
    return text;
}

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix c(a.size(), std::vector<double>(b.front().size(), 0.0));
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t k = 0; k < b.size(); ++k) {
            for (std::size_t j = 0; j < c[i].size(); ++j) c[i][j] += a[i][k] * b[k][j];
        }
    }
    return c;
}

Matrix random_integers(std::mt19937_64& random, std::size_t rows, std::size_t columns, int bound = 9) {
    std::uniform_int_distribution<int> entry(-bound, bound);
    Matrix m(rows, std::vector<double>(columns));
    for (auto& row : m) {
        for (double& v : row) v = entry(random);
    }
    return m;
}

// Square and well conditioned: each diagonal entry outweighs the rest of its row.
Matrix random_dominant(std::mt19937_64& random, std::size_t n) {
    Matrix m = random_integers(random, n, n);
    for (std::size_t i = 0; i < n; ++i) m[i][i] = (random() % 2 ? 1.0 : -1.0) * (10.0 * static_cast<double>(n));
    return m;
}

// Rank at most `rank` (integer factors, so the product is exact): a product of a rows × rank
// and a rank × columns factor; tests take the exact rank from exact_rank() below.
Matrix random_of_rank(std::mt19937_64& random, std::size_t rows, std::size_t columns, std::size_t rank) {
    if (rank == 0) return Matrix(rows, std::vector<double>(columns, 0.0));
    return product(random_integers(random, rows, rank, 3), random_integers(random, rank, columns, 3));
}

// Rank of an integer matrix over the integers modulo a prime. It can only fall below the
// rational rank when the prime divides every minor of that size, so the larger of two primes'
// ranks is the exact rank for the small entries used here.
std::size_t rank_modulo(const Matrix& m, std::uint64_t prime) {
    std::vector<std::vector<std::uint64_t>> a;
    for (const auto& row : m) {
        a.emplace_back();
        for (double v : row) {
            const auto magnitude = static_cast<std::uint64_t>(std::fabs(v));
            a.back().push_back(v < 0 ? (prime - magnitude % prime) % prime : magnitude % prime);
        }
    }
    const auto power = [prime](std::uint64_t base, std::uint64_t exponent) {
        std::uint64_t result = 1;
        for (; exponent > 0; exponent /= 2, base = base * base % prime) {
            if (exponent % 2) result = result * base % prime;
        }
        return result;
    };
    std::size_t r = 0;
    for (std::size_t c = 0; c < a.front().size() && r < a.size(); ++c) {
        std::size_t p = r;
        while (p < a.size() && a[p][c] == 0) ++p;
        if (p == a.size()) continue;
        std::swap(a[p], a[r]);
        const std::uint64_t inverse = power(a[r][c], prime - 2);
        for (std::size_t i = r + 1; i < a.size(); ++i) {
            const std::uint64_t f = a[i][c] * inverse % prime;
            for (std::size_t j = 0; j < a[i].size(); ++j) a[i][j] = (a[i][j] + (prime - f) * a[r][j]) % prime;
        }
        ++r;
    }
    return r;
}

std::size_t exact_rank(const Matrix& m) { return std::max(rank_modulo(m, 1000000007), rank_modulo(m, 998244353)); }

// Determinant by cofactor expansion along the first row.
double cofactor_determinant(const Matrix& m) {
    if (m.size() == 1) return m[0][0];
    double det = 0.0;
    for (std::size_t j = 0; j < m.size(); ++j) {
        Matrix minor;
        for (std::size_t i = 1; i < m.size(); ++i) {
            minor.emplace_back();
            for (std::size_t k = 0; k < m.size(); ++k) {
                if (k != j) minor.back().push_back(m[i][k]);
            }
        }
        det += (j % 2 ? -1.0 : 1.0) * m[0][j] * cofactor_determinant(minor);
    }
    return det;
}

Matrix hilbert(std::size_t rows, std::size_t columns) {
    Matrix m(rows, std::vector<double>(columns));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j) m[i][j] = 1.0 / static_cast<double>(i + j + 1);
    }
    return m;
}

// --- row reduction -------------------------------------------------------------------------

TEST(RowReduction, CatalogExampleBundleByteForByte) {
    SolutionBundle b = solve("RREF", "1,2,5;3,4,11");
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"linear_algebra\",\"topic\":\"rref\","
              "\"answer\":{\"text\":\"[[1, 0, 1]; [0, 1, 2]]\"},\"steps\":["
              "{\"rule_id\":\"ROW_SWAP\",\"explanation\":\"Swap rows to select a non-zero pivot.\",\"expression\":"
              "\"[[3, 4, 11]; [1, 2, 5]]\"},"
              "{\"rule_id\":\"ROW_SCALE\",\"explanation\":\"Scale the pivot row so its leading entry is 1.\","
              "\"expression\":\"[[1, 1.33333333333, 3.66666666667]; [1, 2, 5]]\"},"
              "{\"rule_id\":\"ROW_REPLACE\",\"explanation\":\"Eliminate the entries above and below the pivot.\","
              "\"expression\":\"[[1, 1.33333333333, 3.66666666667]; [0, 0.666666666667, 1.33333333333]]\"},"
              "{\"rule_id\":\"ROW_SCALE\",\"explanation\":\"Scale the pivot row so its leading entry is 1.\","
              "\"expression\":\"[[1, 1.33333333333, 3.66666666667]; [0, 1, 2]]\"},"
              "{\"rule_id\":\"ROW_REPLACE\",\"explanation\":\"Eliminate the entries above and below the pivot.\","
              "\"expression\":\"[[1, 0, 1]; [0, 1, 2]]\"}],\"assumptions\":[],\"warnings\":[],"
              "\"verification\":{\"status\":\"verified_numerical\",\"method\":\"row-operation replay\","
              "\"evidence\":\"RREF recomputed from the original matrix\"},"
              "\"visual\":\"{\\\"kind\\\":\\\"matrix\\\",\\\"rows\\\":\\\"[[1, 0, 1]; [0, 1, 2]]\\\"}\",\"duration_ms\":0}");
}

TEST(RowReduction, IsTheAnswerForEveryUnlistedTopicAndEveryDomainWord) {
    struct Row {
        std::string domain;
        std::string topic;
        std::string echoed;
    };
    const std::vector<Row> rows{
        {"linear_algebra", "", "rref"},        {"linear_algebra", "rref", "rref"},
        {"linear_algebra", "gauss", "gauss"},  {"linear_algebra", "Gauss Jordan", "gauss jordan"},
        {"matrix", "rref", "rref"},            {"linear algebra", "rref", "rref"},
        {"LINEAR_ALGEBRA", " rank", " rank"},  // topic words are compared untrimmed
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, "1,2,5;3,4,11", row.domain);
        EXPECT_EQ(b.status, "success") << row.domain << "/" << row.topic;
        EXPECT_EQ(b.domain, "linear_algebra");
        EXPECT_EQ(b.topic, row.echoed);
        EXPECT_EQ(b.answer, "[[1, 0, 1]; [0, 1, 2]]");
        EXPECT_EQ(b.steps.size(), 5u);
    }
}

TEST(RowReduction, ZeroMatrixNeedsNoStep) {
    const SolutionBundle b = solve("rref", "0,0;0,0");
    EXPECT_EQ(b.answer, "[[0, 0]; [0, 0]]");
    EXPECT_TRUE(b.steps.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.visual.json(), "{\"kind\":\"matrix\",\"rows\":\"[[0, 0]; [0, 0]]\"}");
}

// Cancellation leaves round-off such as -7.8e-16 where the exact entry is 0. The elimination
// counts it as zero, and writes it so in the answer and in every step.
TEST(RowReduction, EntriesJudgedZeroAreWrittenAsZero) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
    };
    const Row rows[] = {
        {"rref", "1,2,3;4,5,6;7,8,9", "[[1, 0, -1]; [0, 1, 2]; [0, 0, 0]]"},
        {"rref", "0.1,0.2,0.3;0.4,0.5,0.6;0.7,0.8,0.9", "[[1, 0, -1]; [0, 1, 2]; [0, 0, 0]]"},
        {"rref", "0.1,0.3,0.2;0.3,0.7,0.6", "[[1, 0, 2]; [0, 1, 0]]"},
        {"linear_system", "1,2,3,6;4,5,6,15;7,8,9,24",
         "Infinitely many solutions; 1 free variable(s). RREF = [[1, 0, -1, 0]; [0, 1, 2, 3]; [0, 0, 0, 0]]"},
    };
    const auto no_round_off = [](const std::string& text) {
        for (double v : numbers_in(text)) {
            if (v != 0.0 && std::fabs(v) < 1e-9) return false;
        }
        return true;
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        ASSERT_FALSE(b.steps.empty());
        for (const Step& step : b.steps) EXPECT_TRUE(no_round_off(step.expression)) << step.expression;
    }
    EXPECT_EQ(solve("rank", "1,2,3;4,5,6;7,8,9").answer, "rank(A) = 2");
}

TEST(RowReduction, ReaderFaultsBecomeErrorBundles) {
    expect_error(solve("rref", "1,2;3"), "Matrix rows must have equal widths");
    expect_error(solve("transpose", "1,2;;3,4"), "A matrix row is empty");
    expect_error(solve("determinant", "1,2;3,y"), "Expected '('");
    expect_error(solve("rref", "1e308*10"), "Undefined real expression or numeric overflow");
}

// Checks that `after` follows from `before` by the row operation `rule`: rows exchanged, one
// row scaled to a leading 1, or one row minus a multiple of another. Entries carry 12 digits.
void expect_row_operation(const Matrix& before, const Matrix& after, const std::string& rule) {
    const auto close = [](double x, double y, double scale) { return std::fabs(x - y) <= 1e-9 * std::max(1.0, scale); };
    const auto same_row = [&](const std::vector<double>& x, const std::vector<double>& y) {
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (!close(x[j], y[j], std::fabs(x[j]))) return false;
        }
        return true;
    };
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!same_row(before[i], after[i])) changed.push_back(i);
    }
    if (rule == "ROW_SWAP") {
        ASSERT_EQ(changed.size(), 2u);
        EXPECT_TRUE(same_row(before[changed[0]], after[changed[1]]));
        EXPECT_TRUE(same_row(before[changed[1]], after[changed[0]]));
        return;
    }
    ASSERT_LE(changed.size(), 1u) << rule;
    if (changed.empty()) return;  // scaling a row whose leading entry is already 1
    const std::size_t i = changed[0];
    const std::vector<double>& old_row = before[i];
    const std::vector<double>& new_row = after[i];
    if (rule == "ROW_SCALE") {
        const auto lead = std::find_if(new_row.begin(), new_row.end(), [](double v) { return std::fabs(v) > 1e-9; });
        ASSERT_NE(lead, new_row.end());
        EXPECT_EQ(*lead, 1.0);
        const double factor = old_row[static_cast<std::size_t>(lead - new_row.begin())];
        for (std::size_t j = 0; j < old_row.size(); ++j) {
            EXPECT_TRUE(close(new_row[j] * factor, old_row[j], std::fabs(old_row[j]) + std::fabs(factor)));
        }
        return;
    }
    ASSERT_EQ(rule, "ROW_REPLACE");
    // new = old − h · pivot row, for some other row of the matrix with a leading 1.
    bool explained = false;
    for (std::size_t k = 0; k < after.size() && !explained; ++k) {
        if (k == i) continue;
        const auto lead = std::find_if(after[k].begin(), after[k].end(), [](double v) { return std::fabs(v) > 1e-9; });
        if (lead == after[k].end() || *lead != 1.0) continue;
        const std::size_t c = static_cast<std::size_t>(lead - after[k].begin());
        const double h = old_row[c];
        bool fits = std::fabs(new_row[c]) <= 1e-9 * std::max(1.0, std::fabs(h));
        for (std::size_t j = 0; j < old_row.size() && fits; ++j) {
            fits = close(new_row[j], old_row[j] - h * after[k][j], std::fabs(old_row[j]) + std::fabs(h * after[k][j]));
        }
        explained = fits;
    }
    EXPECT_TRUE(explained);
}

TEST(RowReduction, EveryStepIsTheRowOperationItNames) {
    std::mt19937_64 random(3);
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t rows = 1 + random() % 6;
        const std::size_t columns = 1 + random() % 7;
        Matrix a = random_integers(random, rows, columns);
        if (trial % 3 == 0 && rows > 1) a.back() = a.front();  // a dependent row
        const SolutionBundle b = solve("rref", text_of(a));
        ASSERT_EQ(b.status, "success") << text_of(a);
        Matrix current = a;
        for (const Step& step : b.steps) {
            const Matrix next = matrix_in(step.expression, columns);
            ASSERT_EQ(next.size(), rows);
            expect_row_operation(current, next, step.rule_id);
            current = next;
        }
        if (!b.steps.empty()) {
            EXPECT_EQ(b.steps.back().expression, b.answer);
        }
    }
}

// R is in reduced row echelon form, and A = A[:, pivots] · R: the rows of R span the rows of A
// with as many rows as A's rank.
TEST(RowReduction, ResultIsTheReducedFormOfTheInput) {
    std::mt19937_64 random(5);
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t rows = 1 + random() % 16;
        const std::size_t columns = 1 + random() % 17;
        const std::size_t wanted = random() % (std::min(rows, columns) + 1);
        const Matrix a = random_of_rank(random, rows, columns, wanted);
        const std::size_t rank = exact_rank(a);
        const SolutionBundle b = solve("rref", text_of(a));
        ASSERT_EQ(b.status, "success") << text_of(a);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
        const Matrix r = matrix_in(b.answer, columns);
        ASSERT_EQ(r.size(), rows);

        std::vector<std::size_t> pivots;
        for (std::size_t i = 0; i < rows; ++i) {
            const auto lead = std::find_if(r[i].begin(), r[i].end(), [](double v) { return std::fabs(v) > 1e-9; });
            if (lead == r[i].end()) continue;
            ASSERT_EQ(i, pivots.size()) << "zero rows come last";
            EXPECT_NEAR(*lead, 1.0, 1e-12);
            const std::size_t c = static_cast<std::size_t>(lead - r[i].begin());
            if (!pivots.empty()) {
                EXPECT_GT(c, pivots.back());
            }
            for (std::size_t k = 0; k < rows; ++k) {
                if (k != i) {
                    EXPECT_NEAR(r[k][c], 0.0, 1e-9);
                }
            }
            pivots.push_back(c);
        }
        EXPECT_EQ(pivots.size(), rank) << text_of(a);
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t j = 0; j < columns; ++j) {
                double rebuilt = 0.0;
                double scale = 1.0;
                for (std::size_t k = 0; k < pivots.size(); ++k) {
                    rebuilt += a[i][pivots[k]] * r[k][j];
                    scale += std::fabs(a[i][pivots[k]] * r[k][j]);
                }
                EXPECT_NEAR(rebuilt, a[i][j], 1e-9 * scale) << text_of(a);
            }
        }
    }
}

TEST(RowReduction, LargestInputAnswersWithAllItsSteps) {
    std::mt19937_64 random(17);
    const Matrix a = random_integers(random, 16, 17);
    const SolutionBundle b = solve("rref", text_of(a));
    ASSERT_EQ(b.status, "success");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    // One scale and fifteen replacements per pivot, plus the swaps.
    const auto count = [&](const char* rule) {
        return std::count_if(b.steps.begin(), b.steps.end(), [&](const Step& s) { return s.rule_id == rule; });
    };
    EXPECT_EQ(count("ROW_SCALE"), 16);
    EXPECT_EQ(count("ROW_REPLACE"), 16 * 15);
    EXPECT_LE(count("ROW_SWAP"), 16);
    EXPECT_TRUE(b.warnings.empty());
    // The reduced form is [I | x] with A[:, :16] · x = A[:, 16].
    const Matrix r = matrix_in(b.answer, 17);
    for (std::size_t i = 0; i < 16; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < 16; ++k) {
            EXPECT_NEAR(r[i][k], i == k ? 1.0 : 0.0, 1e-12);
            sum += a[i][k] * r[k][16];
        }
        EXPECT_NEAR(sum, a[i][16], 1e-8);
    }
}

TEST(RowReduction, StepBudgetCutsOnlyTheDisplay) {
    std::mt19937_64 random(19);
    SolveOptions options;
    options.max_steps = 7;
    const Matrix a = random_integers(random, 16, 17);
    const SolutionBundle full = solve("rref", text_of(a));
    const SolutionBundle cut = Engine{}.solve({"linear_algebra", "rref", text_of(a), "", "manual"}, options);
    EXPECT_EQ(cut.answer, full.answer);
    EXPECT_EQ(cut.steps.size(), 7u);
    EXPECT_EQ(cut.warnings, std::vector<std::string>{
                                "Step display truncated to the requested budget; the answer uses the full calculation."});
}

TEST(RowReduction, RecomputationCorrectsAnIllConditionedReduction) {
    // The double elimination knows the last column of a 10 × 11 Hilbert matrix's reduced form to
    // a few digits only; the answer comes from the wide recomputation, confirmed by a second one.
    const SolutionBundle b = solve("rref", text_of(hilbert(10, 11)));
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "row-operation replay");
    EXPECT_EQ(b.verification.evidence,
              "RREF recomputed from the original matrix; recomputed from the typed entries in 113-bit arithmetic, "
              "replacing the double elimination's result; a second elimination with the rows reversed agrees on 12 "
              "significant digits; replay on the transpose gives rank 10");
    // The pivot columns form the identity, and the last column solves H·x = h to its digits.
    const Matrix r = matrix_in(b.answer, 11);
    const Matrix h = hilbert(10, 11);
    for (std::size_t i = 0; i < 10; ++i) {
        long double sum = 0;
        long double scale = 0;
        for (std::size_t k = 0; k < 10; ++k) {
            EXPECT_EQ(r[i][k], i == k ? 1.0 : 0.0);
            sum += static_cast<long double>(h[i][k]) * r[k][10];
            scale += std::fabs(static_cast<long double>(h[i][k]) * r[k][10]);
        }
        EXPECT_NEAR(static_cast<double>(sum), h[i][10], 1e-11 * static_cast<double>(scale));
    }
    // A well-conditioned matrix of the same size passes.
    std::mt19937_64 random(23);
    Matrix a = random_dominant(random, 10);
    for (auto& row : a) row.push_back(1.0);
    EXPECT_EQ(solve("rref", text_of(a)).verification.evidence, "RREF recomputed from the original matrix");
}

// Zero tests relative to the sizes of the entries: a regular system with small coefficients
// is solved, a large entry does not hide a small one, a tiny diagonal keeps its rank.
TEST(BadlyScaledMatrices, AreJudgedAtTheirOwnScale) {
    Matrix tiny(16, std::vector<double>(16, 0.0));
    for (std::size_t i = 0; i < 16; ++i) tiny[i][i] = 1e-13;
    struct Row {
        std::string topic;
        std::string input;
        std::string answer;
    };
    const std::vector<Row> rows{
        {"linear_system", "1e-13,0,1;0,1,1", "x1 = 1e+13, x2 = 1"},
        {"linear_system", "1e-20,1e-20,2e-20;1,-1,0", "x1 = 1, x2 = 1"},
        {"rref", "1,2;2222222222222,1", "[[1, 0]; [0, 1]]"},
        {"rref", "1e-13,1;0,2", "[[1, 0]; [0, 1]]"},
        {"rank", text_of(tiny), "rank(A) = 16"},
        {"rank", "1e6,2e6,3e6;4e6,5e6,6e6;7e6,8e6,9e6", "rank(A) = 2"},
        {"rank", "1e20,2e20;1,2", "rank(A) = 1"},
        {"determinant", "1e-13,0;0,1e-13", "det(A) = 1e-26"},
        {"determinant", text_of(tiny), "det(A) = 1e-208"},
        {"inverse", "1e-13,0;0,1", "[[1e+13, 0]; [0, 1]]"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.topic << " " << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
    }
    // Multiplied back: 1e-13·x1 + 0·x2 = 1 and x2 = 1.
    const std::vector<double> x = numbers_in(solve("linear_system", "1e-13,0,1;0,1,1").answer);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_NEAR(1e-13 * x[0], 1.0, 1e-12);
    EXPECT_EQ(x[1], 1.0);
}

// Scaling rows and columns by powers of ten changes no rank: the exact rank of the integer
// matrix is the answer for every scaling.
TEST(BadlyScaledMatrices, RankIgnoresRowAndColumnScaling) {
    std::mt19937_64 random(47);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int trial = 0; trial < 100; ++trial) {
        const std::size_t rows = 1 + random() % 10;
        const std::size_t columns = 1 + random() % 10;
        Matrix a = random_of_rank(random, rows, columns, random() % (std::min(rows, columns) + 1));
        const std::size_t rank = exact_rank(a);
        // Typed as the scaled integers exactly: "-6e-25".
        std::vector<int> column_scale(columns);
        for (int& c : column_scale) c = exponent(random);
        std::string text;
        for (std::size_t i = 0; i < rows; ++i) {
            const int row_scale = exponent(random);
            for (std::size_t j = 0; j < columns; ++j) {
                char entry[32];
                std::snprintf(entry, sizeof entry, "%s%.0fe%d", j > 0 ? "," : (i > 0 ? ";" : ""), a[i][j],
                              row_scale + column_scale[j]);
                text += entry;
            }
        }
        const SolutionBundle b = solve("rank", text);
        EXPECT_EQ(b.answer, "rank(A) = " + std::to_string(rank)) << text;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << text;
    }
}

// A regular system with its equations and unknowns rescaled by powers of ten is still solved
// uniquely: x_j divided by its column's scale, whatever the scale of its row.
TEST(BadlyScaledMatrices, SystemsIgnoreEquationAndUnknownScaling) {
    std::mt19937_64 random(53);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t n = 1 + random() % 10;
        Matrix a = random_dominant(random, n);
        const Matrix x = random_integers(random, n, 1);
        const Matrix b = product(a, x);
        std::vector<double> column_scale(n);
        for (double& c : column_scale) c = std::pow(10.0, exponent(random));
        for (std::size_t i = 0; i < n; ++i) {
            const double row_scale = std::pow(10.0, exponent(random));
            for (std::size_t j = 0; j < n; ++j) a[i][j] *= row_scale * column_scale[j];
            a[i].push_back(b[i][0] * row_scale);
        }
        const SolutionBundle s = solve("linear_system", text_of(a));
        EXPECT_EQ(s.verification.status, VerificationStatus::verified_numerical) << text_of(a);
        const std::vector<double> found = numbers_in(s.answer);
        ASSERT_EQ(found.size(), n) << s.answer;
        for (std::size_t j = 0; j < n; ++j) {
            const double expected = x[j][0] / column_scale[j];
            EXPECT_NEAR(found[j], expected, 1e-9 * std::max(std::fabs(expected), 1.0 / column_scale[j])) << text_of(a);
        }
    }
}

// The checks run on claimed results, wrong ones among them; each failure names its figure.
TEST(BadlyScaledMatrices, ChecksRejectWrongResults) {
    struct Row {
        Matrix a;
        Matrix reduced;
        std::string evidence;  // empty: the result passes
    };
    const std::vector<Row> rows{
        {{{1, 2}, {2222222222222, 1}}, {{1, 0}, {0, 1}}, ""},
        // What the elimination answered while it judged 4.5e-13 against 1 instead of its row.
        {{{1, 2}, {2222222222222, 1}},
         {{1, 4.5e-13}, {0, 1}},
         "reduced form breaks the echelon pattern at row 1, column 2 (entry = 4.5e-13)"},
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         {{1, 0, -1}, {0, 1, 2}, {0, 0, -7.77156117238e-16}},
         "reduced form breaks the echelon pattern at row 3, column 3 (entry = -7.77156117238e-16)"},
        {{{1, 2, 5}, {3, 4, 11}},
         {{1, 0, 1}, {0, 1, 3}},
         "RREF recomputed from the original matrix differs by 1; tolerance = 3e-08"},
        {{{1e-13, 1}, {0, 2}}, {{0, 1}, {0, 0}}, "RREF recomputed from the original matrix differs by 1; tolerance = 1e-08"},
        {{{1, 2}}, {{1, 2}, {0, 0}}, "reduced form does not have the matrix's shape"},
        // Within the recomputation's tolerance beside an entry of 1e9, and in reduced form, but
        // a row short.
        {{{1, 1e9, 0}, {0, 0, 1}},
         {{1, 1e9, 0}, {0, 0, 0}},
         "non-zero rows in RREF = 1; replay on the transpose gives rank 2"},
    };
    for (const Row& row : rows) {
        const Verification v = reduction_check(row.a, row.reduced);
        EXPECT_EQ(v.method, "row-operation replay");
        if (row.evidence.empty()) {
            EXPECT_EQ(v.status, VerificationStatus::verified_numerical) << text_of(row.reduced);
            EXPECT_EQ(v.evidence, "RREF recomputed from the original matrix");
        } else {
            EXPECT_EQ(v.status, VerificationStatus::verification_failed) << text_of(row.reduced);
            EXPECT_EQ(v.evidence, row.evidence);
        }
    }

    Matrix tiny(16, std::vector<double>(16, 0.0));
    for (std::size_t i = 0; i < 16; ++i) tiny[i][i] = 1e-13;
    Verification v = determinant_check(tiny, 1e-208);
    EXPECT_EQ(v.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(v.evidence, "determinant = 1e-208");
    v = determinant_check(tiny, 0.0);
    EXPECT_EQ(v.status, VerificationStatus::verification_failed);
    EXPECT_EQ(v.method, "independent elimination replay");
    EXPECT_EQ(v.evidence, "determinant = 0; elimination of the transpose gives 1e-208");
}

TEST(BadlyScaledMatrices, SystemChecksRejectWrongVerdicts) {
    const Matrix small{{1e-13, 0, 1}, {0, 1, 1}};
    const Matrix dependent{{1, 1, 2}, {2, 2, 4}};
    const Matrix inconsistent{{1, 1, 2}, {1, 1, 3}};
    struct Row {
        Matrix augmented;
        SystemVerdict verdict;
        VerificationStatus status;
        std::string method;
        std::string evidence;
    };
    const auto verdict = [](bool consistent, std::size_t rank, std::vector<double> solution) {
        SystemVerdict v;
        v.consistent = consistent;
        v.rank = rank;
        v.solution = std::move(solution);
        return v;
    };
    const auto passed = VerificationStatus::verified_numerical;
    const auto failed = VerificationStatus::verification_failed;
    const std::vector<Row> rows{
        {small, verdict(true, 2, {1e13, 1}), passed, "Ax=b residual", "max absolute residual = 0; scaled tolerance = 1e-08"},
        {small, verdict(true, 2, {1e13, 2}), failed, "Ax=b residual", "max absolute residual = 1; scaled tolerance = 2e-08"},
        // What the elimination answered while it judged 1e-13 against 1.
        {small, verdict(false, 0, {}), failed, "augmented rank test", "replay on the transpose gives rank(A) = 2, rank([A|b]) = 2"},
        {small, verdict(true, 1, {}), failed, "coefficient rank test",
         "elimination gives rank(A) = 1; replay on the transpose gives rank(A) = 2, rank([A|b]) = 2"},
        // A solution, but not the only one.
        {dependent, verdict(true, 2, {1, 1}), failed, "Ax=b residual",
         "max absolute residual = 0; scaled tolerance = 4e-08; replay on the transpose gives rank(A) = 1, rank([A|b]) = 1"},
        {dependent, verdict(true, 1, {}), passed, "coefficient rank test", "rank(A) = rank([A|b]) < number of unknowns"},
        {inconsistent, verdict(false, 0, {}), passed, "augmented rank test", "Row 0 = nonzero found in RREF"},
        {inconsistent, verdict(true, 1, {}), failed, "coefficient rank test",
         "elimination gives rank(A) = 1; replay on the transpose gives rank(A) = 1, rank([A|b]) = 2"},
    };
    for (const Row& row : rows) {
        const Verification v = system_check(row.augmented, row.verdict);
        EXPECT_EQ(v.status, row.status) << text_of(row.augmented) << " " << row.evidence;
        EXPECT_EQ(v.method, row.method);
        EXPECT_EQ(v.evidence, row.evidence);
    }
}

TEST(Rref, RecordsNothingWithoutAStepList) {
    EXPECT_EQ(rref({{1, 2, 5}, {3, 4, 11}}, nullptr), (Matrix{{1, 0, 1}, {0, 1, 2}}));
    std::vector<Step> steps;
    EXPECT_EQ(rref({{2, 4}}, &steps), (Matrix{{1, 2}}));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].rule_id, "ROW_SCALE");
    EXPECT_EQ(steps[0].expression, "[[1, 2]]");
    // An input entry is never taken for zero, however small: it is eliminated, and it can be
    // the pivot of its column.
    EXPECT_EQ(rref({{1, 1}, {1e-13, 1}}, nullptr), (Matrix{{1, 0}, {0, 1}}));
    EXPECT_EQ(rref({{1e-13, 1}, {0, 2}}, nullptr), (Matrix{{1, 0}, {0, 1}}));
}

// --- linear systems ------------------------------------------------------------------------

TEST(LinearSystem, UniqueDependentAndInconsistent) {
    SolutionBundle b = solve("linear_system", "1,1,3;2,-1,0");
    EXPECT_EQ(b.answer, "x1 = 1, x2 = 2");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "Ax=b residual");
    EXPECT_EQ(b.verification.evidence, "max absolute residual = 0; scaled tolerance = 3e-08");
    EXPECT_EQ(b.steps.size(), 5u);
    EXPECT_TRUE(b.visual.json().empty());

    b = solve("solve_system", "1,1,2;2,2,4");
    EXPECT_EQ(b.answer, "Infinitely many solutions; 1 free variable(s). RREF = [[1, 1, 2]; [0, 0, 0]]");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "coefficient rank test");
    EXPECT_EQ(b.verification.evidence, "rank(A) = rank([A|b]) < number of unknowns");

    b = solve("linear_system", "1,1,2;1,1,3");
    EXPECT_EQ(b.answer, "No solution (inconsistent system)");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "augmented rank test");
    EXPECT_EQ(b.verification.evidence, "Row 0 = nonzero found in RREF");
    EXPECT_EQ(b.status, "success");
}

TEST(LinearSystem, MoreShapes) {
    struct Row {
        const char* input;
        const char* answer;
    };
    const Row rows[] = {
        {"2,4", "x1 = 2"},
        {"0,0", "Infinitely many solutions; 1 free variable(s). RREF = [[0, 0]]"},
        {"0,5", "No solution (inconsistent system)"},
        {"1,1,1,6", "Infinitely many solutions; 2 free variable(s). RREF = [[1, 1, 1, 6]]"},
        {"1,0,1;0,1,2;1,1,3", "x1 = 1, x2 = 2"},  // a redundant third equation
        {"1,0,1;0,1,2;1,1,4", "No solution (inconsistent system)"},
        {"0,1,2;1,0,3", "x1 = 3, x2 = 2"},
    };
    for (const Row& row : rows) EXPECT_EQ(solve("linear_system", row.input).answer, row.answer) << row.input;
    expect_error(solve("linear_system", "1;2"), "Provide an augmented matrix with coefficients and a final RHS column");
}

TEST(LinearSystem, SolutionsSatisfyTheEquations) {
    std::mt19937_64 random(29);
    for (std::size_t n = 1; n <= 16; ++n) {
        const Matrix a = random_dominant(random, n);
        const Matrix x = random_integers(random, n, 1);
        Matrix augmented = a;
        const Matrix b = product(a, x);
        for (std::size_t i = 0; i < n; ++i) augmented[i].push_back(b[i][0]);
        const SolutionBundle s = solve("linear_system", text_of(augmented));
        ASSERT_EQ(s.status, "success") << n;
        EXPECT_EQ(s.verification.status, VerificationStatus::verified_numerical);
        const std::vector<double> found = numbers_in(s.answer);
        ASSERT_EQ(found.size(), n);
        for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(found[k], x[k][0], 1e-9) << n;
    }
}

TEST(LinearSystem, ResidualIsJudgedAtTheScaleOfTheTerms) {
    // x = (1, 1) exactly, but the first equation's terms of 1e9 cancel: their rounding leaves
    // more than 1e-8 · |b| without making the answer any less right.
    const SolutionBundle b = solve("linear_system", "1e9,-999999999.7,0.3;1,1,2");
    EXPECT_EQ(b.answer, "x1 = 1, x2 = 1");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_TRUE(starts_with(b.verification.evidence, "max absolute residual = ")) << b.verification.evidence;
    EXPECT_NE(b.verification.evidence.find("; scaled tolerance = 10"), std::string::npos) << b.verification.evidence;
}

// Badly scaled systems (columns of 1e36 to 1e253 beside whole numbers, decimals and fractions),
// whose 113-bit eliminations once gave wrong solutions that passed the residual judged against
// the largest term of all. A solution shown as verified satisfies every equation within 1e-8 of
// that equation's own largest term, checked here in long double from the shown values.
TEST(LinearSystem, AVerifiedSolutionHoldsInEveryEquationOnItsOwnTerms) {
    const auto entry = [](const std::string& t) -> long double {
        if (t == "e") return std::exp(1.0L);
        const std::size_t bar = t.find('/');
        if (bar != std::string::npos) return std::strtold(t.substr(0, bar).c_str(), nullptr) / std::strtold(t.c_str() + bar + 1, nullptr);
        return std::strtold(t.c_str(), nullptr);
    };
    for (const char* text :
         {"-0.6607e184,-20,2959.4e184,79427.0e184,-3,6;-5/6,-0,e,0,0,-933.8e184;20,-11,-16,471.827e184,-0.098455e184,"
          "0.71e184;-5,2/7,0,11,-0,-67.8463e184;-20,-10,-0.3e184,9,-0,1.117e184",
          "-9,0,-16,0.881e253,-5/6,3639.0e253,11.02e253;-4.346e253,-13,1.7e253,13,-0.772e253,8.741e253,0;-0,3.5e253,1,"
          "-2.0e253,-0,19,0e5;0.0,0,-1.0e253,-8,-137.514e253,-7,-20;0,-9.0e253,-0,-8,19,2,0;0.5062e253,0.7e253,-3,0,-12,0,4",
          "-20,36369.0e36,342.457e36,14,-0.516e36,0e5,0.0;18,19,-7,-0,0,-6.0439e36,0;-3,-43.0e36,-11,-5,6,-34.8e36,0e5;"
          "1.789e36,-1.0e36,0.194e36,1,0.0,9,-86.9e36;917236.0e36,-5,0.5,2.51898e36,-0.2e36,18,-11.3363e36;-5,11,-2,"
          "0.31e36,-486.93e36,17,0.503e36"}) {
        const SolutionBundle b = solve("linear_system", text);
        if (b.status != "success" || b.verification.status != VerificationStatus::verified_numerical) continue;
        const std::vector<double> x = numbers_in(b.answer);
        for (const std::string& row : split_text(text, ';')) {
            const std::vector<std::string> cells = split_text(row, ',');
            ASSERT_EQ(cells.size(), x.size() + 1) << b.answer;
            long double sum = -entry(cells.back()), largest = std::fabs(entry(cells.back()));
            for (std::size_t k = 0; k < x.size(); ++k) {
                const long double term = entry(cells[k]) * static_cast<long double>(x[k]);
                sum += term;
                largest = std::max(largest, std::fabs(term));
            }
            EXPECT_LE(std::fabs(sum), 1e-8L * largest) << text << "\n" << row << "\n" << b.answer;
        }
    }
}

// --- inverse -------------------------------------------------------------------------------

TEST(Inverse, ExampleWithItsAugmentedSteps) {
    const SolutionBundle b = solve("inverse", "1,2;3,4");
    EXPECT_EQ(b.answer, "[[-2, 1]; [1.5, -0.5]]");
    ASSERT_EQ(b.steps.size(), 5u);
    EXPECT_EQ(b.steps[0].rule_id, "ROW_SWAP");
    EXPECT_EQ(b.steps[0].expression, "[[3, 4, 0, 1]; [1, 2, 1, 0]]");
    EXPECT_EQ(b.steps[4].expression, "[[1, 0, -2, 1]; [0, 1, 1.5, -0.5]]");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "A×A⁻¹ identity residual");
    EXPECT_TRUE(starts_with(b.verification.evidence, "max absolute residual = "));
    EXPECT_TRUE(b.verification.evidence.size() > 18 &&
                b.verification.evidence.substr(b.verification.evidence.size() - 18) == "; tolerance = 1e-8");
    EXPECT_TRUE(b.visual.json().empty());
}

TEST(Inverse, Failures) {
    expect_error(solve("inverse", "1,2;2,4"), "Matrix is singular and has no inverse");
    expect_error(solve("inverse", "0"), "Matrix is singular and has no inverse");
    expect_error(solve("inverse", "1,2,3;4,5,6"), "Matrix inverse requires a square matrix");
    expect_error(solve("inverse", "1,2"), "Matrix inverse requires a square matrix");
}

TEST(Inverse, TimesTheInputIsTheIdentity) {
    std::mt19937_64 random(31);
    for (std::size_t n = 1; n <= 16; ++n) {
        Matrix a = random_dominant(random, n);
        if (n % 2 == 0) std::swap(a.front(), a.back());  // pivots away from the diagonal
        const SolutionBundle b = solve("inverse", text_of(a));
        ASSERT_EQ(b.status, "success") << n;
        const Matrix p = product(a, matrix_in(b.answer, n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-9) << n;
        }
    }
}

// Hilbert matrices typed as fractions: their inverses have integer entries in closed form,
// (−1)^(i+j) (i+j−1) C(n+i−1, n−j) C(n+j−1, n−i) C(i+j−2, i−1)² (from 1). Every entry shown
// is exact: the double answer where its digits are right, the wide recomputation where not.
TEST(Inverse, IllConditionedInverseIsRecomputedFromTheTypedEntries) {
    // The 17-digit decimals of the 8 × 8 Hilbert matrix's doubles: the double inverse fails its
    // residual; the one in double words, from those decimals (read exactly), passes it.
    const SolutionBundle decimals = solve("inverse", text_of(hilbert(8, 8)));
    EXPECT_EQ(decimals.status, "success");
    EXPECT_EQ(decimals.verification.method, "A×A⁻¹ identity residual");
    EXPECT_NE(decimals.verification.evidence.find("; tolerance = 1e-8; recomputed from the typed entries in double-word "
                                                  "arithmetic with carried error bounds, the double elimination agrees on "),
              std::string::npos)
        << decimals.verification.evidence;
    // Typed as fractions (1/3 has no exact double word) the matrix is too ill-conditioned for the
    // double words' bounds from 6 × 6 on; the 113-bit elimination decides those.
    for (long long n : {3, 8}) {
        std::string text;
        for (long long i = 1; i <= n; ++i) {
            for (long long j = 1; j <= n; ++j) {
                text += j > 1 ? "," : (i > 1 ? ";" : "");
                text += "1/" + std::to_string(i + j - 1);
            }
        }
        const std::string& evidence = solve("inverse", text).verification.evidence;
        EXPECT_NE(evidence.find(n == 8 ? "113-bit" : "max absolute residual"), std::string::npos) << evidence;
    }

    const auto choose = [](long long n, long long k) {
        long double c = 1;
        for (long long i = 1; i <= k; ++i) c = c * static_cast<long double>(n - k + i) / static_cast<long double>(i);
        return c;
    };
    for (long long n = 3; n <= 8; ++n) {
        std::string text;
        for (long long i = 1; i <= n; ++i) {
            for (long long j = 1; j <= n; ++j) {
                text += j > 1 ? "," : (i > 1 ? ";" : "");
                text += "1/" + std::to_string(i + j - 1);
            }
        }
        const SolutionBundle b = solve("inverse", text);
        ASSERT_NE(b.status, "error") << text;
        const std::vector<double> found = numbers_in(b.answer);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(n * n));
        for (long long i = 1; i <= n; ++i) {
            for (long long j = 1; j <= n; ++j) {
                const long double c = choose(i + j - 2, i - 1);
                const long double expected = ((i + j) % 2 ? -1 : 1) * (i + j - 1) * choose(n + i - 1, n - j) *
                                             choose(n + j - 1, n - i) * c * c;
                EXPECT_EQ(found[static_cast<std::size_t>((i - 1) * n + j - 1)], std::round(static_cast<double>(expected)))
                    << text << " " << i << "," << j;
            }
        }
    }
}

// --- rank ----------------------------------------------------------------------------------

TEST(Rank, ExamplesWithOneStep) {
    SolutionBundle b = solve("rank", "1,2;2,4");
    EXPECT_EQ(b.answer, "rank(A) = 1");
    ASSERT_EQ(b.steps.size(), 1u);
    EXPECT_EQ(b.steps[0].rule_id, "MATRIX_RANK");
    EXPECT_EQ(b.steps[0].explanation, "Reduce to RREF and count non-zero rows.");
    EXPECT_EQ(b.steps[0].expression, "rank(A) = 1");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "RREF non-zero row count");
    EXPECT_EQ(b.verification.evidence, "rank = 1");
    EXPECT_EQ(solve("rank", "0").answer, "rank(A) = 0");
    EXPECT_EQ(solve("rank", "1,2,3").answer, "rank(A) = 1");
    EXPECT_EQ(solve("rank", "1;2;3").answer, "rank(A) = 1");
}

TEST(Rank, AgreesWithExactRankOfRandomProducts) {
    std::mt19937_64 random(37);
    for (int trial = 0; trial < 80; ++trial) {
        const std::size_t rows = 1 + random() % 16;
        const std::size_t columns = 1 + random() % 17;
        const Matrix a = random_of_rank(random, rows, columns, random() % (std::min(rows, columns) + 1));
        const SolutionBundle b = solve("rank", text_of(a));
        EXPECT_EQ(b.answer, "rank(A) = " + std::to_string(exact_rank(a))) << text_of(a);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << text_of(a);
    }
}

TEST(Rank, ReplayOnTheTransposeRejectsAWrongRank) {
    struct Row {
        Matrix a;
        std::size_t claimed;
        std::string evidence;  // empty: the claim passes
    };
    Matrix tiny(16, std::vector<double>(16, 0.0));
    for (std::size_t i = 0; i < 16; ++i) tiny[i][i] = 1e-13;
    const std::vector<Row> rows{
        {tiny, 16, ""},
        {tiny, 0, "rank = 0; replay on the transpose gives rank 16"},
        {{{1, 2}, {2, 4}}, 2, "rank = 2; replay on the transpose gives rank 1"},
        {{{0}}, 1, "rank = 1; replay on the transpose gives rank 0"},
        // Rows apart by 1e-13 of their size: rank 2 whichever way it is eliminated.
        {{{1, 100}, {1, 100.00000000001}}, 2, ""},
        {{{1, 100}, {1, 100.00000000001}}, 1, "rank = 1; replay on the transpose gives rank 2"},
    };
    for (const Row& row : rows) {
        const Verification v = rank_check(row.a, row.claimed);
        EXPECT_EQ(v.method, "RREF non-zero row count");
        if (row.evidence.empty()) {
            EXPECT_EQ(v.status, VerificationStatus::verified_numerical) << text_of(row.a);
            EXPECT_EQ(v.evidence, "rank = " + std::to_string(row.claimed));
        } else {
            EXPECT_EQ(v.status, VerificationStatus::verification_failed) << text_of(row.a);
            EXPECT_EQ(v.evidence, row.evidence);
        }
    }
    EXPECT_EQ(solve("rank", "1,100;1,100.00000000001").answer, "rank(A) = 2");
}

// --- determinant ---------------------------------------------------------------------------

TEST(Determinant, Examples) {
    struct Row {
        const char* input;
        const char* answer;
    };
    const Row rows[] = {
        {"1,2;3,4", "det(A) = -2"}, {"1,2;2,4", "det(A) = 0"}, {"5", "det(A) = 5"},
        {"0", "det(A) = 0"},        {"0,1;1,0", "det(A) = -1"}, {"2,0,0;0,3,0;0,0,4", "det(A) = 24"},
        {"1e-13", "det(A) = 1e-13"},  // an input entry is never taken for zero
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("determinant", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        ASSERT_EQ(b.steps.size(), 1u);
        EXPECT_EQ(b.steps[0].rule_id, "MATRIX_ELIMINATION");
        EXPECT_EQ(b.steps[0].expression, row.answer);
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_EQ(b.verification.method, "independent elimination replay");
        EXPECT_EQ(b.verification.evidence, "determinant = " + b.answer.substr(9));
    }
    EXPECT_EQ(solve("determinants", "1,2;3,4").answer, "det(A) = -2");
    expect_error(solve("determinant", "1,2"), "Determinant requires a square matrix");
    expect_error(solve("determinant", "1;2"), "Determinant requires a square matrix");
}

TEST(Determinant, AgreesWithCofactorExpansion) {
    std::mt19937_64 random(41);
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t n = 1 + random() % 6;
        const Matrix a = random_integers(random, n, n);
        const double expected = cofactor_determinant(a);  // exact: integers well below 2^53
        const SolutionBundle b = solve("determinant", text_of(a));
        ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << text_of(a);
        const std::vector<double> found = numbers_in(b.answer);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0], expected, 1e-9 * std::max(1.0, std::fabs(expected))) << text_of(a);
    }
}

TEST(Determinant, PermutedTriangularMatricesUpToSixteen) {
    std::mt19937_64 random(43);
    for (std::size_t n = 2; n <= 16; ++n) {
        Matrix a(n, std::vector<double>(n, 0.0));
        double expected = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            a[i][i] = static_cast<double>(1 + random() % 3) * (random() % 2 ? 1.0 : -1.0);
            expected *= a[i][i];
            for (std::size_t j = i + 1; j < n; ++j) a[i][j] = static_cast<double>(random() % 7) - 3.0;
        }
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        Matrix permuted(n);
        for (std::size_t i = 0; i < n; ++i) permuted[i] = a[order[i]];
        // The sign of the permutation, from its cycle count.
        std::vector<bool> seen(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            if (seen[i]) continue;
            std::size_t length = 0;
            for (std::size_t j = i; !seen[j]; j = order[j]) {
                seen[j] = true;
                ++length;
            }
            if (length % 2 == 0) expected = -expected;
        }
        const SolutionBundle b = solve("determinant", text_of(permuted));
        ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << n;
        EXPECT_NEAR(numbers_in(b.answer).at(0), expected, 1e-9 * std::fabs(expected)) << n;
    }
}

// --- dispatch ------------------------------------------------------------------------------

TEST(Dispatch, OneMatrixTopicsReadTheMatrixBeforeTheirOwnChecks) {
    // The reader's fault comes first, then the topic's own shape test.
    expect_error(solve("trace", "1,2;3"), "Matrix rows must have equal widths");
    expect_error(solve("eigen", "1,2,3;4,5,6;7,8"), "Matrix rows must have equal widths");
    expect_error(solve("inverse", " "), "A matrix row is empty");
    // Two-matrix topics need their bar before anything is read.
    expect_error(solve("multiply", "1,2;x"), "Binary matrix input: A|B, e.g. 1,2;3,4|5,6;7,8");
}

// --- Ill-conditioned data: only the reliable digits are shown ---

// The digit count named by the ill-conditioning warning, or 12 when there is none.
int digits_shown(const SolutionBundle& b) {
    if (b.warnings.empty()) return 12;
    const std::string& w = b.warnings.front();
    EXPECT_TRUE(starts_with(w, "The matrix is ill-conditioned (condition number estimate ")) << w;
    const std::size_t at = w.find("); only the ");
    EXPECT_NE(at, std::string::npos) << w;
    EXPECT_NE(w.find(" significant digits that rounding leaves reliable are shown."), std::string::npos) << w;
    return std::stoi(w.substr(at + 12));
}

// The digit count named by a fewer-digits warning of any cause, or 12 when there is none.
int digits_shown_any(const SolutionBundle& b) {
    if (b.warnings.empty()) return 12;
    const std::string& w = b.warnings.front();
    const std::size_t at = w.find("; only the ");
    EXPECT_NE(at, std::string::npos) << w;
    return std::stoi(w.substr(at + 11));
}

// Significant digits written in one number of an answer ("1.25e-07" has 3, "2000" has 1).
int written_digits(const std::string& number) {
    std::string mantissa = number.substr(0, number.find('e'));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '-'), mantissa.end());
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const std::size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    const std::size_t last = mantissa.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

// Systems with a known exact solution, ill-conditioned at several scales and sizes, answer the
// exact solution to the digits they claim and write no more digits than that; well-conditioned
// ones (a badly scaled diagonal among them) keep all twelve digits and no warning. Independent
// check: each printed value against the known solution, within one unit of its last reliable
// digit.
TEST(LinearSystem, IllConditionedSystemsShowOnlyReliableDigits) {
    const std::string h5 = "1,1/2,1/3,1/4,1/5,1+1/2+1/3+1/4+1/5;"
                           "1/2,1/3,1/4,1/5,1/6,1/2+1/3+1/4+1/5+1/6;"
                           "1/3,1/4,1/5,1/6,1/7,1/3+1/4+1/5+1/6+1/7;"
                           "1/4,1/5,1/6,1/7,1/8,1/4+1/5+1/6+1/7+1/8;"
                           "1/5,1/6,1/7,1/8,1/9,1/5+1/6+1/7+1/8+1/9";
    struct Row {
        std::string input;
        std::vector<double> solution;
        int most_digits;  // the estimate may only ever claim this many
        const char* answer;
    };
    const std::vector<Row> rows = {
        {"2,1,5;4,2.0000001,10.0000002", {1.5, 2}, 8, "x1 = 1.5, x2 = 2"},
        {"2e-100,1e-100,5e-100;4e-100,2.0000001e-100,10.0000002e-100", {1.5, 2}, 8, "x1 = 1.5, x2 = 2"},
        {"2e100,1e100,5e100;4e100,2.0000001e100,10.0000002e100", {1.5, 2}, 8, "x1 = 1.5, x2 = 2"},
        {"1,1,2;1,1.00001,2.00001", {1, 1}, 11, "x1 = 1, x2 = 1"},
        {"1,1,3;1,1.000000001,3.000000002", {1, 2}, 7, nullptr},
        {h5, {1, 1, 1, 1, 1}, 11, "x1 = 1, x2 = 1, x3 = 1, x4 = 1, x5 = 1"},
        {"1,1,3;2,-1,0", {1, 2}, 12, "x1 = 1, x2 = 2"},
        {"1e-10,0,1;0,1,2", {1e10, 2}, 12, "x1 = 10000000000, x2 = 2"},
        {"3,1,0.2;1,2,0.1", {0.06, 0.02}, 12, "x1 = 0.06, x2 = 0.02"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("linear_system", row.input);
        ASSERT_EQ(b.status, "success") << row.input << ": " << b.answer;
        if (row.answer != nullptr) {
            EXPECT_EQ(b.answer, row.answer) << row.input;
        }
        const int digits = digits_shown(b);
        EXPECT_LE(digits, row.most_digits) << row.input;
        EXPECT_EQ(b.warnings.size(), digits < 12 ? 1u : 0u) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        if (digits < 12) {
            EXPECT_NE(b.verification.evidence.find("; condition number estimate = "), std::string::npos);
        }
        const std::vector<double> found = numbers_in(b.answer);
        ASSERT_EQ(found.size(), row.solution.size()) << row.input;
        for (std::size_t k = 0; k < found.size(); ++k) {
            const double expected = row.solution[k];
            EXPECT_NEAR(found[k], expected, std::pow(10.0, 1 - digits) * std::fabs(expected)) << row.input << " x" << k + 1;
        }
        std::size_t at = 0;
        while ((at = b.answer.find(" = ", at)) != std::string::npos) {
            at += 3;
            const std::string number = b.answer.substr(at, b.answer.find(',', at) - at);
            EXPECT_LE(written_digits(number), digits) << row.input << ": " << number;
        }
    }
}

// The inverse and the determinant of an ill-conditioned matrix show the digits its estimate
// leaves; a badly scaled but harmless diagonal keeps every digit. Independent check: the 2 × 2
// closed forms det = ad − bc and A⁻¹ = [[d, −b]; [−c, a]] / det in extended precision.
TEST(LinearAlgebraConditioning, InverseAndDeterminantShowReliableDigits) {
    const char* inputs[] = {"2,1;4,2.0000001", "2e-50,1e-50;4e-50,2.0000001e-50", "1,1;1,1.000001",
                            "1e-10,0;0,1", "1,2;3,4", "7,3;2,9"};
    for (const char* input : inputs) {
        // The entries as typed, in extended precision.
        std::vector<long double> m;
        for (const std::string& row : split_text(input, ';')) {
            for (const std::string& entry : split_text(row, ',')) m.push_back(std::strtold(entry.c_str(), nullptr));
        }
        const long double a = m[0], b = m[1], c = m[2], d = m[3];
        const long double det = a * d - b * c;

        const SolutionBundle inv = solve("inverse", input);
        ASSERT_EQ(inv.status, "success") << input;
        const int inverse_digits = digits_shown(inv);
        const std::vector<double> entries = numbers_in(inv.answer);
        const long double expected[] = {d / det, -b / det, -c / det, a / det};
        ASSERT_EQ(entries.size(), 4u) << input;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(entries[i], static_cast<double>(expected[i]),
                        std::pow(10.0, 1 - inverse_digits) * std::fabs(static_cast<double>(expected[i])) + 1e-300)
                << input;
        }

        const SolutionBundle determinant = solve("determinant", input);
        ASSERT_EQ(determinant.status, "success") << input;
        const int det_digits = digits_shown(determinant);
        const double shown = numbers_in(determinant.answer).front();
        EXPECT_NEAR(shown, static_cast<double>(det), std::pow(10.0, 1 - det_digits) * std::fabs(static_cast<double>(det)))
            << input;
        EXPECT_LE(written_digits(determinant.answer.substr(determinant.answer.find("= ") + 2)), det_digits) << input;
        EXPECT_EQ(determinant.steps.front().expression, determinant.answer) << input;

        // Fewer digits only ever for an ill-conditioned matrix (the wide recomputation may show
        // all twelve of one).
        const bool ill = std::string(input).find("0000") != std::string::npos;
        if (!ill) {
            EXPECT_EQ(inverse_digits, 12) << input;
            EXPECT_EQ(det_digits, 12) << input;
        }
    }
    EXPECT_EQ(solve("inverse", "2,1;4,2.0000001").answer, "[[10000000.5, -5000000]; [-20000000, 10000000]]");
    EXPECT_EQ(solve("determinant", "2,1;4,2.0000001").answer, "det(A) = 2e-07");
    EXPECT_EQ(solve("determinant", "1e-10,0;0,1").answer, "det(A) = 1e-10");
}


// --- decisions and digits from the entries as typed ---

// 10^exponent as %.12g writes it: "1e-12", "1e+08", "100".
std::string power_of_ten_text(int exponent, double factor = 1.0) {
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", factor * std::pow(10.0, exponent));
    return text;
}

// "1.000…01e<k>": one plus 10^-m, times 10^k, as a student types it.
std::string nudged_text(int m, int k) {
    std::string text = "1.";
    text.append(static_cast<std::size_t>(m - 1), '0');
    text += "1e";
    text += std::to_string(k);
    return text;
}

// [[s, s]; [s, s(1 + d)]] with s = 10^k and d = 10^-m: regular, with det = s²d, however close to
// singular its double rounding makes it. Every topic takes the same decision, and shows the
// closed forms: A⁻¹ = [[(1 + d)/(sd), −1/(sd)]; [−1/(sd), 1/(sd)]], the system with right-hand
// side (2, 2) has x = (2/s, 0).
TEST(TypedDecisions, NearlySingularMatricesAreRegularInEveryTopic) {
    for (const int k : {-8, -4, 0, 4, 8}) {
        for (const int m : {6, 9, 11, 12, 14}) {
            const std::string s = "1e" + std::to_string(k);
            const std::string nudged = nudged_text(m, k);
            const std::string a = s + "," + s + ";" + s + "," + nudged;
            const std::string context = a;

            SolutionBundle b = solve("rank", a);
            EXPECT_EQ(b.answer, "rank(A) = 2") << context;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << context;

            b = solve("determinant", a);
            EXPECT_EQ(b.answer, "det(A) = " + power_of_ten_text(2 * k - m)) << context;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << context;

            b = solve("rref", a);
            EXPECT_EQ(b.answer, "[[1, 0]; [0, 1]]") << context;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << context;

            // (The double answer, where it is kept, has its residual judged against an absolute
            // 1e-8, which entries of 1e9 can fail.)
            b = solve("inverse", a);
            ASSERT_NE(b.status, "error") << context << ": " << b.answer;
            const int digits = digits_shown(b);
            const long double big = std::pow(10.0L, m - k);
            const long double expected[] = {big + std::pow(10.0L, -k), -big, -big, big};
            const std::vector<double> found = numbers_in(b.answer);
            ASSERT_EQ(found.size(), 4u) << context;
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(found[i], static_cast<double>(expected[i]),
                            std::pow(10.0, 1 - digits) * std::fabs(static_cast<double>(expected[i])))
                    << context << " " << b.answer;
            }

            b = solve("linear_system", s + "," + s + ",2;" + s + "," + nudged + ",2");
            EXPECT_EQ(b.answer, "x1 = " + power_of_ten_text(-k, 2.0) + ", x2 = 0") << context;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << context;
        }
    }
}

// A = [[1, 2, 3]; [4, 5, 6]; [7, 8, 9 + e]] with every equation scaled by 10^k and b = (1, 0, 0)
// scaled alike: det(A) = −3e, and by cofactors x = (1/e − 5/3, −2/e + 4/3, 1/e).
TEST(TypedDecisions, NearlySingularSystemHasItsUniqueSolution) {
    for (const int k : {-8, 0, 8}) {
        for (const int m : {6, 9, 12, 14}) {
            char exponent[8];
            std::snprintf(exponent, sizeof exponent, "e%d", k);
            const std::string p = exponent;
            std::string nine = "9.";
            nine.append(static_cast<std::size_t>(m - 1), '0');
            nine += "1";
            nine += p;
            const std::string coefficients = "1" + p + ",2" + p + ",3" + p + ";4" + p + ",5" + p + ",6" + p + ";7" +
                                             p + ",8" + p + "," + nine;
            const std::string system = "1" + p + ",2" + p + ",3" + p + ",1" + p + ";4" + p + ",5" + p + ",6" + p +
                                       ",0;7" + p + ",8" + p + "," + nine + ",0";
            const SolutionBundle b = solve("linear_system", system);
            ASSERT_EQ(b.status, "success") << system << ": " << b.answer;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << system;
            const long double e = std::pow(10.0L, -m);
            const long double x[] = {1 / e - 5.0L / 3, -2 / e + 4.0L / 3, 1 / e};
            const std::vector<double> found = numbers_in(b.answer);
            ASSERT_EQ(found.size(), 3u) << b.answer;
            const int digits = digits_shown(b);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(found[i], static_cast<double>(x[i]),
                            std::pow(10.0, 1 - digits) * std::fabs(static_cast<double>(x[i])))
                    << system << " " << b.answer;
            }
            EXPECT_EQ(solve("rank", coefficients).answer, "rank(A) = 3") << coefficients;
            EXPECT_EQ(solve("rref", coefficients).answer, "[[1, 0, 0]; [0, 1, 0]; [0, 0, 1]]") << coefficients;
            EXPECT_NE(solve("inverse", coefficients).status, "error") << coefficients;
            EXPECT_EQ(solve("determinant", coefficients).answer, "det(A) = " + power_of_ten_text(3 * k - m, -3.0))
                << coefficients;
        }
    }
    EXPECT_EQ(solve("linear_system", "1,2,3,1;4,5,6,0;7,8,9.000000001,0").answer,
              "x1 = 999999998.333, x2 = -1999999998.67, x3 = 1000000000");
}

// Matrices that are singular as typed stay singular, at every scale and with fractions among
// their entries; the messages are the usual ones.
TEST(TypedDecisions, SingularMatricesStaySingular) {
    const char* inputs[] = {"1,2;2,4",         "0.1,0.2;0.3,0.6", "1e-8,2e-8;2e-8,4e-8", "1e8,2e8;2e8,4e8",
                            "1/3,1;1,3",       "0.1,0.3;0.7,2.1", "1e-150,3e-150;2e-150,6e-150",
                            "0.3,0.1;0.9,0.3", "1/7,2/7;3/7,6/7"};
    for (const char* input : inputs) {
        const std::vector<double> m = numbers_in(input);
        EXPECT_EQ(solve("rank", input).answer, "rank(A) = 1") << input;
        EXPECT_EQ(solve("determinant", input).answer, "det(A) = 0") << input;
        expect_error(solve("inverse", input), "Matrix is singular and has no inverse");
        // The rows as equations, with the first column as right-hand side (x = (1, 0) solves
        // them) or with (1, 0) (the second equation contradicts the first).
        const std::string text = input;
        const std::size_t semicolon = text.find(';');
        const std::string first = text.substr(0, semicolon);
        const std::string second = text.substr(semicolon + 1);
        const SolutionBundle dependent = solve(
            "linear_system", first + "," + first.substr(0, first.find(',')) + ";" + second + "," +
                                 second.substr(0, second.find(',')));
        EXPECT_TRUE(starts_with(dependent.answer, "Infinitely many solutions; 1 free variable(s). RREF = "))
            << input << ": " << dependent.answer;
        EXPECT_EQ(dependent.verification.status, VerificationStatus::verified_numerical) << input;
        const SolutionBundle inconsistent = solve("linear_system", first + ",1;" + second + ",0");
        EXPECT_EQ(inconsistent.answer, "No solution (inconsistent system)") << input;
        EXPECT_EQ(inconsistent.verification.status, VerificationStatus::verified_numerical) << input;
    }
}

// Values below double's normal range, as typed: the determinant is the typed value, with all
// its digits and no warning.
TEST(TypedDecisions, TinyEntriesKeepTheirTypedValue) {
    struct Row {
        const char* input;
        const char* answer;
    };
    const Row rows[] = {
        {"1e-320", "det(A) = 1e-320"},
        {"3e-321", "det(A) = 3e-321"},
        {"2.5e-315", "det(A) = 2.5e-315"},
        {"1e-200,0;0,1e-200", "det(A) = 1e-400"},
        {"1e-160,0;0,3e-160", "det(A) = 3e-320"},
        {"1e-320,0;0,1e300", "det(A) = 1e-20"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve("determinant", row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_TRUE(b.warnings.empty()) << row.input << ": " << b.warnings.front();
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
        EXPECT_NE(b.verification.evidence.find("recomputed from the typed entries in 113-bit arithmetic"),
                  std::string::npos)
            << b.verification.evidence;
        EXPECT_EQ(solve("rank", row.input).answer, "rank(A) = " + std::to_string(numbers_in(row.input).size() == 1 ? 1 : 2));
    }
    // A determinant of 1e-6400 is past even the wide range: refused, not shown as 0.
    Matrix diagonal(16, std::vector<double>(16, 0.0));
    std::string text = text_of(diagonal);
    for (std::size_t at = 0, i = 0; i < 16; ++i) {
        at = i == 0 ? 0 : text.find(';', at) + 1;
        text.replace(at + 2 * i, 1, "1e-400");
    }
    expect_error(solve("determinant", text), "The determinant lies beyond the range of the 113-bit arithmetic (about 1e±4900)");
    EXPECT_EQ(solve("rank", text).answer, "rank(A) = 16");
}

// Entries computed with functions carry the calculator's rounding: where it leaves a pivot open
// (an entry of 4 reliable digits: sin(pi/2)·1e-30/(1 + 1e-30 - 1) is 1 within 5.7e-5) the answer says so;
// where it does not, the answer stands.
TEST(TypedDecisions, RoundedEntriesThatCannotDecideAreRefused) {
    const std::string message =
        "The entries as typed cannot decide the rank of this matrix: after elimination an entry lies within the "
        "rounding error of the entries computed with functions or constants, so whether it is zero is not known";
    for (const char* topic : {"rank", "determinant", "inverse", "rref"}) {
        expect_error(solve(topic, "sin(pi/2)*1e-30/(1+1e-30-1),1;1,1"), message);
        expect_error(solve(topic, "1,1;1,sin(pi/2)*1e-30/(1+1e-30-1)"), message);
    }
    expect_error(solve("linear_system", "sin(pi/2)*1e-30/(1+1e-30-1),1,1;1,1,1"), message);
    EXPECT_EQ(solve("rank", "sqrt(2),1;1,sqrt(2)").answer, "rank(A) = 2");
    EXPECT_EQ(solve("determinant", "sqrt(2),1;1,sqrt(2)").answer, "det(A) = 1");
    EXPECT_EQ(solve("rank", "sqrt(2),1;2,sqrt(2)+1e-6").answer, "rank(A) = 2");
}

// Entries the calculator follows to 113 bits (√2, sin(pi/6), pi) decide a singular matrix as
// singular, and the answer states the bound within which it took the zero; where the calculator
// proves the entries exact (1 + sin(0) is 1), the exact elimination decides without a bound.
TEST(TypedDecisions, FunctionEntriesDecideWithinTheir113BitBound) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
    };
    const std::vector<Row> rows{
        {"determinant", "sqrt(2),1;2,sqrt(2)", "det(A) = 0"},
        {"determinant", "sin(pi/6),1;1,2", "det(A) = 0"},
        {"determinant", "pi,2*pi;1,2", "det(A) = 0"},
        {"rank", "sqrt(2),1;2,sqrt(2)", "rank(A) = 1"},
        {"inverse", "sqrt(2),1;2,sqrt(2)", "Matrix is singular and has no inverse"},
        {"rank", "ln(2),1;2*ln(2),2", "rank(A) = 1"},
        {"determinant", "exp(1),1;exp(2),exp(1)", "det(A) = 0"},
        {"rref", "ln(2),1;2*ln(2),2", "[[1, 1.44269504089]; [0, 0]]"},
        {"linear_system", "ln(2),1,1;2*ln(2),2,1", "No solution (inconsistent system)"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        if (b.status != "success") continue;
        ASSERT_EQ(b.assumptions.size(), 1u) << row.input;
        EXPECT_EQ(b.assumptions[0].rfind("An entry that elimination leaves within ", 0), 0u) << b.assumptions[0];
        EXPECT_NE(b.assumptions[0].find(" of zero is taken as zero: the entries computed with functions or constants are "
                                        "known to that 113-bit rounding bound."),
                  std::string::npos)
            << b.assumptions[0];
    }
    // Decimals alone need no such statement: their zero is the exact cancellation.
    for (const char* exact : {"0.1,0.2;0.3,0.6", "1,1;1,1+sin(0)", "1/3,1;1,3"}) {
        const SolutionBundle b = solve("rank", exact);
        EXPECT_EQ(b.answer, "rank(A) = 1") << exact;
        EXPECT_TRUE(b.assumptions.empty()) << exact;
    }
}

// An entry of an inverse that is exactly 0 comes out of a 113-bit elimination of an
// ill-conditioned matrix as rounding noise (about 1e-25 beside entries of 1e9); judged against
// the bound that the typed entries' own rounding gives through the inverse, it is 0. The exact
// inverse (by hand: row 1 is −2e9, 0, 1e9) is checked by its product with the matrix.
TEST(TypedDecisions, InverseEntriesBelowTheirBoundAreZero) {
    const SolutionBundle b = solve("inverse", "6.666,-3.9,4.4;-1.1,0.050,-7;13.332000001,-7.8,8.8");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.answer.rfind("[[-2000000000, 0, 1000000000]; ", 0), 0u) << b.answer;
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
}

// The examples whose double answers were wrong, pinned with the record of the recomputation.
TEST(TypedDecisions, CorrectedAnswersNameTheirCheck) {
    SolutionBundle b = solve("determinant", "1,1;1,1.000000000001");
    EXPECT_EQ(b.answer, "det(A) = 1e-12");
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.method, "independent elimination replay");
    EXPECT_EQ(b.verification.evidence,
              "determinant = 1e-12; recomputed from the typed entries in 113-bit arithmetic, the double elimination "
              "gave 0; elimination of the transpose gives 1e-12, agreeing on 12 significant digits");

    b = solve("inverse", "1,1;1,1.000000000001");
    EXPECT_EQ(b.answer, "[[1e+12, -1e+12]; [-1e+12, 1e+12]]");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "A×A⁻¹ identity residual");
    EXPECT_NE(b.verification.evidence.find("; tolerance = 1e-8; recomputed from the typed entries in double-word "
                                           "arithmetic with carried error bounds, which finds the matrix regular where the "
                                           "double elimination did not"),
              std::string::npos)
        << b.verification.evidence;

    b = solve("rank", "1,1;1,1.00000000001");
    EXPECT_EQ(b.answer, "rank(A) = 2");
    EXPECT_EQ(b.verification.evidence,
              "rank = 2; recomputed from the typed entries in 113-bit arithmetic, which decides the rank that the double "
              "elimination misjudged (1)");

    b = solve("linear_system", "1,1,2;1,1.00000000001,2");
    EXPECT_EQ(b.answer, "x1 = 2, x2 = 0");
    EXPECT_EQ(b.verification.method, "Ax=b residual");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);

    b = solve("linear_system", "1,2,3,1;4,5,6,0;7,8,9.000000001,0");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_NE(b.verification.evidence.find("which decides the rank that the double elimination misjudged"),
              std::string::npos)
        << b.verification.evidence;

    // Right double answers keep their record as it was.
    b = solve("determinant", "1,2;3,4");
    EXPECT_EQ(b.verification.evidence, "determinant = -2");
}


// x + y = 2 and x + y = 2 + 2·10^-m, both scaled by 10^k: no solution, however close the two
// right-hand sides; equal ones leave one free variable.
TEST(TypedDecisions, NearlyEqualRightHandSidesAreInconsistent) {
    for (const int k : {-8, 0, 8}) {
        for (const int m : {6, 9, 12, 14}) {
            char input[96];
            std::snprintf(input, sizeof input, "1e%d,1e%d,2e%d;1e%d,1e%d,2.%0*de%d", k, k, k, k, k, m, 2, k);
            const SolutionBundle b = solve("linear_system", input);
            EXPECT_EQ(b.answer, "No solution (inconsistent system)") << input;
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << input;
            EXPECT_TRUE(starts_with(b.verification.evidence, "Row 0 = nonzero found in RREF")) << input;
            std::snprintf(input, sizeof input, "1e%d,1e%d,2e%d;1e%d,1e%d,2e%d", k, k, k, k, k, k);
            EXPECT_TRUE(starts_with(solve("linear_system", input).answer,
                                    "Infinitely many solutions; 1 free variable(s). RREF = [[1, 1, "))
                << input;
        }
    }
}


// Hilbert matrices typed as fractions are regular at every size up to 16, however close to
// singular (det H₁₆ ≈ 1.4e-142): rank n, and the determinant c_n⁴ / c_2n with c_k = 1!·2!···(k−1)!
// to the digits shown.
TEST(TypedDecisions, HilbertMatricesTypedAsFractionsAreRegular) {
    for (int n = 2; n <= 16; ++n) {
        std::string text;
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                text += j > 1 ? "," : (i > 1 ? ";" : "");
                text += "1/" + std::to_string(i + j - 1);
            }
        }
        EXPECT_EQ(solve("rank", text).answer, "rank(A) = " + std::to_string(n));
        const auto factorials = [](int k) {
            long double product = 1, factorial = 1;
            for (int i = 1; i < k; ++i) {
                factorial *= i;
                product *= factorial;
            }
            return product;
        };
        const long double c = factorials(n);
        const long double expected = c * c * c * c / factorials(2 * n);
        const SolutionBundle b = solve("determinant", text);
        ASSERT_EQ(b.status, "success") << n;
        const int digits = digits_shown_any(b);
        const double shown = numbers_in(b.answer).front();
        // (Fewer digits where the double answer, right to its own estimate's digits, is kept.)
        EXPECT_NEAR(shown / static_cast<double>(expected), 1.0, std::pow(10.0, 1 - digits)) << n << " " << b.answer;
    }
}

}  // namespace
}  // namespace vantrel
