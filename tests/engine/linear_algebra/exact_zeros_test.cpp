// Zeros in linear-algebra answers, checked against exact rational arithmetic done here: an entry,
// solution or determinant that the typed numbers make exactly 0 is shown as 0 in every topic,
// and a value the typed numbers make nonzero is never shown as 0 or as a singular verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/linear_algebra/exact_elimination.hpp"
#include "engine/linear_algebra/linear_algebra.hpp"
#include "support/bundle_checks.hpp"
#include "support/numbers.hpp"

namespace vantrel {
namespace {

using test_support::numbers_in;
using test_support::solve_manual;

SolutionBundle solve(const std::string& topic, const std::string& input) {
    return solve_manual("linear_algebra", topic, input);
}

// --- exact fractions, independent of the engine's ---

__extension__ typedef __int128 Whole;

Whole gcd(Whole a, Whole b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const Whole r = a % b;
        a = b;
        b = r;
    }
    return a == 0 ? 1 : a;
}

// p/q in lowest terms, q > 0. The tables below keep every numerator and denominator far inside
// 128 bits.
struct Q {
    Whole p = 0;
    Whole q = 1;
};

Q reduced(Whole p, Whole q) {
    if (q < 0) {
        p = -p;
        q = -q;
    }
    const Whole g = gcd(p, q);
    return {p / g, q / g};
}

Q operator-(Q a, Q b) { return reduced(a.p * b.q - b.p * a.q, a.q * b.q); }
Q operator*(Q a, Q b) { return reduced(a.p * b.p, a.q * b.q); }
Q operator/(Q a, Q b) { return reduced(a.p * b.q, a.q * b.p); }
bool is_zero(Q a) { return a.p == 0; }
double approx(Q a) { return static_cast<double>(static_cast<long double>(a.p) / static_cast<long double>(a.q)); }

// A plain decimal ("-6.666", "0.050", "13.332000001") or a fraction of whole numbers ("1/3").
Q rational(const std::string& text) {
    const std::size_t bar = text.find('/');
    if (bar != std::string::npos) return rational(text.substr(0, bar)) / rational(text.substr(bar + 1));
    Whole p = 0, q = 1;
    bool point = false;
    for (const char c : text) {
        if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            p = p * 10 + (c - '0');
            if (point) q *= 10;
        }
    }
    return reduced(text[0] == '-' ? -p : p, q);
}

using QMatrix = std::vector<std::vector<Q>>;

QMatrix rational_matrix(const std::string& text) {
    QMatrix m(1);
    std::string entry;
    const auto flush = [&] {
        if (!entry.empty()) m.back().push_back(rational(entry));
        entry.clear();
    };
    for (const char c : text) {
        if (c == ';') {
            flush();
            m.emplace_back();
        } else if (c == ',' || c == ' ') {
            flush();
        } else {
            entry += c;
        }
    }
    flush();
    return m;
}

// Gauss–Jordan elimination in exact fractions: the reduced row echelon form and the determinant
// (of a square matrix).
struct Reduced {
    QMatrix r;
    std::size_t rank = 0;
    Q det{1, 1};
};

Reduced reduce_exactly(QMatrix m) {
    Reduced out;
    const std::size_t rows = m.size(), columns = m.front().size();
    for (std::size_t c = 0; c < columns && out.rank < rows; ++c) {
        std::size_t p = out.rank;
        while (p < rows && is_zero(m[p][c])) ++p;
        if (p == rows) continue;
        if (p != out.rank) {
            std::swap(m[p], m[out.rank]);
            out.det = Q{0, 1} - out.det;
        }
        const Q pivot = m[out.rank][c];
        out.det = out.det * pivot;
        for (Q& x : m[out.rank]) x = x / pivot;
        for (std::size_t i = 0; i < rows; ++i) {
            if (i == out.rank || is_zero(m[i][c])) continue;
            const Q h = m[i][c];
            for (std::size_t j = 0; j < columns; ++j) m[i][j] = m[i][j] - h * m[out.rank][j];
        }
        ++out.rank;
    }
    if (out.rank < rows) out.det = {0, 1};
    out.r = std::move(m);
    return out;
}

// The numbers of an answer against exact values: an exact 0 is written "0", any other value to
// the digits shown (12 unless a warning says fewer).
void expect_values(const SolutionBundle& b, const std::vector<Q>& exact, const std::string& context) {
    ASSERT_EQ(b.status, "success") << context << ": " << b.answer;
    const std::vector<double> shown = numbers_in(b.answer);
    double tolerance = 5e-12;
    for (const std::string& w : b.warnings) {
        const std::size_t at = w.find("only the ");
        if (at != std::string::npos) tolerance = 0.51 * std::pow(10.0, 1 - std::atoi(w.c_str() + at + 9));
    }
    ASSERT_EQ(shown.size(), exact.size()) << context << ": " << b.answer;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        if (is_zero(exact[i])) {
            EXPECT_EQ(shown[i], 0.0) << context << " value " << i << ": " << b.answer;
        } else {
            EXPECT_NEAR(shown[i], approx(exact[i]), tolerance * std::abs(approx(exact[i]))) << context << " value " << i;
        }
    }
}

// Entries, solutions, determinants and products that the typed numbers make exactly 0, in every
// topic: each is written 0, and a 0 the exact fractions of the typed entries prove needs no bound
// of the rule stated beside it.
TEST(ExactZeros, AreZeroInEveryTopic) {
    struct Row {
        const char* topic;
        const char* input;
    };
    // Square matrices: the determinant, the inverse, and (with a right-hand side of the first
    // column's entries minus the second's) the system.
    for (const char* text : {"0.1,0.2;0.3,0.6", "1.1,2.2,3.3;4,5,6;5.1,7.2,9.3", "1/3,1;1,3", "2,0;0,4",
                             "6.666,-3.9,4.4;-1.1,0.050,-7;13.332000001,-7.8,8.8", "0.7,0.1;0.1,0.7"}) {
        const QMatrix m = rational_matrix(text);
        const Reduced exact = reduce_exactly(m);
        expect_values(solve("determinant", text), {exact.det}, std::string("determinant ") + text);
        EXPECT_EQ(solve("rank", text).answer, "rank(A) = " + std::to_string(exact.rank)) << text;
        const SolutionBundle inverse = solve("inverse", text);
        if (exact.rank < m.size()) {
            EXPECT_EQ(inverse.answer, "Matrix is singular and has no inverse") << text;
            continue;
        }
        QMatrix augmented = m;
        for (std::size_t i = 0; i < m.size(); ++i) {
            for (std::size_t j = 0; j < m.size(); ++j) augmented[i].push_back(Q{i == j ? 1 : 0, 1});
        }
        const Reduced inv = reduce_exactly(augmented);
        std::vector<Q> entries;
        for (const auto& row : inv.r) entries.insert(entries.end(), row.begin() + static_cast<std::ptrdiff_t>(m.size()), row.end());
        expect_values(inverse, entries, std::string("inverse ") + text);
    }
    // Systems whose solutions have exact zeros (the last by the typed entries' own cancellation:
    // x1 is 0 where the double elimination leaves 1e-8 and the 113-bit one 2.6e-25).
    for (const char* text : {"1,1,2;1,-1,2", "0.1,0.2,0.2;0.3,0.7,0.6", "1/3,1/7,1/7;1/5,1/9,1/9",
                             "6.666,-3.9,4.4,0;-1.1,0.050,-7,1;13.332000001,-7.8,8.8,0"}) {
        const Reduced exact = reduce_exactly(rational_matrix(text));
        std::vector<Q> x;
        for (std::size_t i = 0; i < exact.rank; ++i) x.push_back(exact.r[i].back());
        expect_values(solve("linear_system", text), x, std::string("linear_system ") + text);
    }
    // The operations without elimination, each exactly 0 in some entry.
    const std::vector<Row> direct{
        {"multiply", "0.1,0.2|2;-1"},       {"subtract", "0.1,0.2;0.3,0.4|0.1,0.2;0.3,0.5"},
        {"add", "0.1,-0.3|-0.1,0.2"},       {"trace", "0.1,1;2,-0.1"},
        {"vector_dot", "0.1,0.2|2,-1"},     {"vector_cross", "0.1,0.2,0.3|0.2,0.4,0.6"},
        {"vector_cross", "1/3,0,0|0,1/7,0"}, {"eigenvalues", "0.1,0.2;0.3,0.6"},
    };
    const std::vector<std::vector<Q>> expected{
        {Q{0, 1}},
        {Q{0, 1}, Q{0, 1}, Q{0, 1}, Q{-1, 10}},
        {Q{0, 1}, Q{-1, 10}},
        {Q{0, 1}},
        {Q{0, 1}},
        {Q{0, 1}, Q{0, 1}, Q{0, 1}},
        {Q{0, 1}, Q{0, 1}, Q{1, 21}},
        {Q{7, 10}, Q{0, 1}},  // trace 0.7, determinant 0
    };
    for (std::size_t i = 0; i < direct.size(); ++i) {
        const SolutionBundle b = solve(direct[i].topic, direct[i].input);
        expect_values(b, expected[i], std::string(direct[i].topic) + " " + direct[i].input);
        // Proved by the exact fractions of the typed numbers: no bound of the rule is stated.
        EXPECT_EQ(b.verification.evidence.find("a value shown as 0"), std::string::npos) << direct[i].input;
    }
    // The dot product's exact 0 keeps its exact record.
    EXPECT_EQ(solve("vector_dot", "0.1,0.2|2,-1").verification.status, VerificationStatus::verified_exact);
}

// A nearly singular matrix of typed decimals (its condition near 1e17, past the double
// elimination) whose inverse has exact zeros: rows 0 and 4 of the inverse are whole numbers,
// checked here as rows of X with X·A = I in whole numbers (A scaled by 10^16). The answer writes
// them, zeros included, and the identity residual of the inverse passes: exact zeros in the
// answer do not stand in for the elimination's own values in A·X.
TEST(ExactZeros, NearlySingularInverseKeepsItsResidual) {
    const std::string text =
        "7,8,-3,-8,-3;2,-5,5,-1,7;1.7000000000000002,-15.2,-20.3,27.2,19.7;1,-7,-5,9,9;3.5,-5.0,-16.5,15.0,9.500000001";
    const QMatrix a = rational_matrix(text);
    const Whole scale = 10'000'000'000'000'000;
    const std::vector<std::pair<std::size_t, std::vector<Whole>>> rows{
        {0, {-500'000'000'000'000, 5'000'000'000'000'000, 5'000'000'000'000'000, -15'000'000'000'000'000, 0}},
        {4, {-500'000'000, 1'000'000'000, 0, -2'000'000'000, 1'000'000'000}},
    };
    for (const auto& [i, x] : rows) {
        for (std::size_t j = 0; j < a.size(); ++j) {
            Whole sum = 0;
            for (std::size_t k = 0; k < a.size(); ++k) sum += x[k] * (a[k][j].p * (scale / a[k][j].q));
            EXPECT_TRUE(sum == (i == j ? scale : 0)) << "row " << i << " column " << j;
        }
    }
    const SolutionBundle b = solve("inverse", text);
    ASSERT_EQ(b.status, "success") << b.answer;
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << b.verification.evidence;
    const std::vector<double> shown = numbers_in(b.answer);
    ASSERT_EQ(shown.size(), 25u) << b.answer;
    for (const auto& [i, x] : rows) {
        for (std::size_t j = 0; j < x.size(); ++j) {
            EXPECT_EQ(shown[i * 5 + j], static_cast<double>(x[j])) << b.answer;
        }
    }
}

// A determinant below double's range is no 0: [[0.7645, −0.9]; [−3, −0.246]] · 10^-k has the
// determinant (0.7645 · −0.246 − (−0.9)(−3)) · 10^-2k = −2.888067 · 10^-2k (checked here in exact
// fractions), which the 113-bit computation holds for every k, while the pairs' products and the
// lengths of their rows fall out of double's range.
TEST(ExactZeros, TinyDeterminantsAreNotZero) {
    const Q mantissa = rational("0.7645") * rational("-0.246") - rational("-0.9") * rational("-3");
    ASSERT_TRUE(mantissa.p == -2888067 && mantissa.q == 1000000);
    for (const int k : {150, 200, 250, 286, 300}) {
        const std::string e = "e-" + std::to_string(k);
        const std::string text = "0.7645" + e + " -0.9" + e + ";-3.0" + e + " -0.246" + e;
        const SolutionBundle b = solve("determinant", text);
        EXPECT_EQ(b.answer, "det(A) = -2.888067e-" + std::to_string(2 * k)) << text;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << text;
        EXPECT_EQ(solve("rank", text).answer, "rank(A) = 2") << text;
    }
}

// Rows that typed decimals make nearly dependent: r1 − r2/2 = (0, 0, 0, 1e-20) and r3 − r2/10 =
// (1e-16, −4e-17, −1e-16, 1e-6), so the rows span r2 = (6, −3, −7, 0), (5, −2, −5, 0) and e4, and
// the reduced form is [[1, 0, −1/3, 0]; [0, 1, 5/3, 0]; [0, 0, 0, 1]; [0, 0, 0, 0]]. The second
// pivot, found on a difference of 1e-17, is a 1 like the others: a zero below the first pivot
// that rounding left in another row carries no bound into it.
TEST(ExactZeros, PivotsFoundOnTinyDifferencesAreOnes) {
    const SolutionBundle b = solve(
        "rref", "3.0 -1.5 -3.5 1e-20;6 -3 -7 0;0.6000000000000001 -0.30000000000000004 -0.7000000000000001 1e-06;6 -3 -7 0");
    EXPECT_EQ(b.answer, "[[1, 0, -0.333333333333, 0]; [0, 1, 1.66666666667, 0]; [0, 0, 0, 1]; [0, 0, 0, 0]]");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << b.verification.evidence;
    EXPECT_EQ(solve("rank", "3.0 -1.5 -3.5 1e-20;6 -3 -7 0;0.6000000000000001 -0.30000000000000004 -0.7000000000000001 1e-06;6 -3 -7 0")
                  .answer,
              "rank(A) = 3");
}

// A 0 that only the rule decides (a function's value is known to its bound, not as a fraction)
// is written 0 with that bound stated, and the record is no longer exact.
TEST(ExactZeros, ZerosOnTheirScaleStateTheirBound) {
    const SolutionBundle dot = solve("vector_dot", "sin(pi/6),1|2,-1");
    EXPECT_EQ(dot.answer, "v·w = 0");
    EXPECT_EQ(dot.verification.status, VerificationStatus::verified_numerical);
    EXPECT_NE(dot.verification.evidence.find("; 0 lies within "), std::string::npos) << dot.verification.evidence;
    EXPECT_NE(dot.verification.evidence.find("the scale of the terms that cancelled into it"), std::string::npos);
    const SolutionBundle subtract = solve("subtract", "ln(2),1|ln(2),1");
    EXPECT_EQ(subtract.answer, "[[0, 0]]");
    EXPECT_NE(subtract.verification.evidence.find("; 0 lies within "), std::string::npos) << subtract.verification.evidence;
}

// [[10^k + 1, 10^k]; [10^k, 10^k − 1]] has the determinant (10^k + 1)(10^k − 1) − 10^2k = −1 and
// rank 2 for every k. Entries of 11 and 16 digits leave the 113-bit elimination digits of it;
// from 17 digits on, its products pass 113 bits and the elimination takes the second pivot for
// zero, which the exact elimination overrules: the determinant is still −1, the rank 2, and the
// answers that need the elimination's values are refused rather than shown as singular.
TEST(WideIntegers, DeterminantIsMinusOneAtEveryWidth) {
    for (const int k : {10, 15, 16, 20, 25, 30}) {
        std::string x = "1";
        x.append(static_cast<std::size_t>(k), '0');
        std::string x_plus = x, x_minus(static_cast<std::size_t>(k), '9');
        x_plus.back() = '1';
        const std::string text = x_plus + "," + x + ";" + x + "," + x_minus;
        EXPECT_EQ(solve("determinant", text).answer, "det(A) = -1") << k;
        EXPECT_EQ(solve("rank", text).answer, "rank(A) = 2") << k;
        for (const char* topic : {"inverse", "rref"}) {
            const SolutionBundle b = solve(topic, text);
            EXPECT_NE(b.answer, "Matrix is singular and has no inverse") << topic << " " << k;
            EXPECT_NE(b.answer, "[[1, 1]; [0, 0]]") << topic << " " << k;
        }
        const SolutionBundle system = solve("linear_system", text + "," + x);
        EXPECT_NE(system.answer, "No solution (inconsistent system)") << k;
    }
    const SolutionBundle b = solve("determinant", "100000000000000000001,100000000000000000000;100000000000000000000,99999999999999999999");
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact);
    EXPECT_TRUE(b.warnings.empty());
}

// The exact elimination against fractions computed here, on random small matrices of typed
// decimals and fractions, some of them singular by construction: the same rank, pivot columns,
// zero pattern of the reduced form and determinant.
TEST(ExactElimination, MatchesFractionArithmetic) {
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<int> small(-30, 30), size(1, 5), denominator(1, 9), shape(0, 3);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t rows = static_cast<std::size_t>(size(random)), columns = static_cast<std::size_t>(size(random));
        std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(columns));
        for (auto& row : texts) {
            for (std::string& t : row) {
                const int kind = shape(random);
                t = std::to_string(small(random));
                if (kind == 1 || kind == 2) {
                    t.push_back(kind == 1 ? '/' : '.');
                    t.append(std::to_string(denominator(random)));
                }
            }
        }
        if (rows > 2) texts[rows - 1] = texts[0];  // a repeated row: singular
        std::string text;
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t j = 0; j < columns; ++j) {
                text += j > 0 ? "," : (i > 0 ? ";" : "");
                text += texts[i][j];
            }
        }
        std::vector<std::vector<Fraction>> fractions;
        for (const auto& row : texts) {
            fractions.emplace_back();
            for (const std::string& t : row) {
                const Q q = rational(t);
                fractions.back().push_back(Fraction{q.p, q.q, 0});
            }
        }
        const std::optional<ExactElimination> e = eliminate_exactly(fractions);
        ASSERT_TRUE(e.has_value()) << text;
        const Reduced exact = reduce_exactly(rational_matrix(text));
        EXPECT_EQ(e->pivot_columns.size(), exact.rank) << text;
        for (std::size_t i = 0; i < rows; ++i) {
            for (std::size_t j = 0; j < columns; ++j) EXPECT_EQ(e->zero[i][j], is_zero(exact.r[i][j])) << text << " " << i << "," << j;
        }
        if (rows == columns) {
            // The determinant as the quotient of the texts it is written in.
            const double det = std::strtod(e->determinant.c_str(), nullptr) / std::strtod(e->denominator.c_str(), nullptr);
            EXPECT_NEAR(det, approx(exact.det), 1e-9 * std::max(1.0, std::abs(approx(exact.det)))) << text;
            EXPECT_EQ(det == 0, is_zero(exact.det)) << text;
        }
    }
}

}  // namespace
}  // namespace vantrel
