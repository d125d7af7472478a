#include "engine/linear_algebra/linear_algebra.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/text.hpp"
#include "engine/linear_algebra/operations.hpp"

namespace vantrel {
namespace {

constexpr double pivot_tolerance = 1e-12;
constexpr double nonzero_tolerance = 1e-10;
constexpr double identity_tolerance = 1e-9;
constexpr double residual_tolerance = 1e-8;

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string count_text(std::size_t n) { return std::to_string(n); }

// The distance of two entries, a NaN (from an overflow) counting as infinitely far.
double gap(double x, double y) {
    const double d = std::fabs(x - y);
    return std::isnan(d) ? HUGE_VAL : d;
}

// A figure for evidence texts, which must never throw while reporting a failed check.

// Records row operations as steps. Every step shows the whole matrix, but only the entries an
// operation changed are formatted again: a 16-row elimination writes a few hundred steps,
// and number formatting would otherwise dominate its time.
class RowTrail {
public:
    explicit RowTrail(std::vector<Step>* steps) : steps_(steps) {}

    void swapped(const Matrix& m, std::size_t a, std::size_t b) {
        if (steps_ == nullptr) return;
        if (rows_.empty()) {
            fill(m);
        } else {
            std::swap(rows_[a], rows_[b]);
        }
        record("ROW_SWAP", "Swap rows to select a non-zero pivot.");
    }

    void changed(const Matrix& m, std::size_t row, const char* rule_id, const char* explanation) {
        if (steps_ == nullptr) return;
        if (rows_.empty()) {
            fill(m);
        } else {
            update(rows_[row], m[row]);
        }
        record(rule_id, explanation);
    }

private:
    struct RowText {
        std::vector<double> values;
        std::vector<std::string> entries;
        std::string text;
    };

    void fill(const Matrix& m) {
        for (const auto& values : m) {
            RowText row{values, {}, {}};
            for (double v : values) row.entries.push_back(pretty(v));
            join(row);
            rows_.push_back(std::move(row));
        }
    }

    static void update(RowText& row, const std::vector<double>& values) {
        for (std::size_t j = 0; j < values.size(); ++j) {
            // Equal values (0 and -0 included) print alike; a NaN never compares equal and
            // reaches pretty(), which refuses it.
            if (values[j] == row.values[j]) continue;
            row.values[j] = values[j];
            row.entries[j] = pretty(values[j]);
        }
        join(row);
    }

    // The row as matrix_text() writes it.
    static void join(RowText& row) {
        row.text.assign(1, '[');
        for (std::size_t j = 0; j < row.entries.size(); ++j) {
            if (j > 0) row.text += ", ";
            row.text += row.entries[j];
        }
        row.text += ']';
    }

    void record(const char* rule_id, const char* explanation) {
        std::size_t size = 2;
        for (const RowText& row : rows_) size += row.text.size() + 2;
        std::string expression;
        expression.reserve(size);
        expression += '[';
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (i > 0) expression += "; ";
            expression += rows_[i].text;
        }
        expression += ']';
        steps_->push_back({rule_id, explanation, std::move(expression)});
    }

    std::vector<Step>* steps_;
    std::vector<RowText> rows_;
};

// Index of the row from `first` down with the largest magnitude in `column`; ties keep the
// upper row.
std::size_t pivot_row(const Matrix& a, std::size_t first, std::size_t column) {
    std::size_t p = first;
    for (std::size_t i = first + 1; i < a.size(); ++i) {
        if (std::fabs(a[i][column]) > std::fabs(a[p][column])) p = i;
    }
    return p;
}

Matrix transpose(const Matrix& a) {
    Matrix t(a.front().size(), std::vector<double>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < a[i].size(); ++j) t[j][i] = a[i][j];
    }
    return t;
}

// Forward elimination: echelon form with the multipliers applied to the unscaled pivot row.
struct Echelon {
    Matrix rows;
    std::vector<std::pair<std::size_t, std::size_t>> pivots;  // (row, column)
    bool odd_swaps = false;
};

Echelon forward_eliminate(Matrix a) {
    Echelon e;
    const std::size_t rows = a.size();
    const std::size_t columns = a.front().size();
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        const std::size_t p = pivot_row(a, r, c);
        if (std::fabs(a[p][c]) < pivot_tolerance) continue;
        if (p != r) {
            std::swap(a[p], a[r]);
            e.odd_swaps = !e.odd_swaps;
        }
        for (std::size_t i = r + 1; i < rows; ++i) {
            const double f = a[i][c] / a[r][c];
            if (f == 0.0) continue;
            a[i][c] = 0.0;
            for (std::size_t j = c + 1; j < columns; ++j) a[i][j] -= f * a[r][j];
        }
        e.pivots.emplace_back(r, c);
        ++r;
    }
    e.rows = std::move(a);
    return e;
}

// The reduced row echelon form reached by another order of operations than rref(): forward
// elimination first, then scaling and elimination upward from the last pivot. Used to check
// rref()'s results independently.
Matrix reduce_by_back_substitution(const Matrix& a) {
    Echelon e = forward_eliminate(a);
    Matrix& m = e.rows;
    const std::size_t columns = m.front().size();
    for (auto it = e.pivots.rbegin(); it != e.pivots.rend(); ++it) {
        const auto [r, c] = *it;
        const double pivot = m[r][c];
        for (std::size_t j = c; j < columns; ++j) m[r][j] /= pivot;
        m[r][c] = 1.0;
        for (std::size_t i = 0; i < r; ++i) {
            const double h = m[i][c];
            if (h == 0.0) continue;
            for (std::size_t j = c; j < columns; ++j) m[i][j] -= h * m[r][j];
            m[i][c] = 0.0;
        }
    }
    return m;
}

std::size_t nonzero_rows(const Matrix& m) {
    std::size_t count = 0;
    for (const auto& row : m) {
        if (std::any_of(row.begin(), row.end(), [](double x) { return std::fabs(x) > nonzero_tolerance; })) ++count;
    }
    return count;
}

void row_reduction(const Matrix& a, SolutionBundle& bundle) {
    const Matrix r = rref(a, &bundle.steps);
    bundle.answer = matrix_text(r);

    // Recompute the reduced form by back substitution and compare at the scale of its entries.
    const Matrix check = reduce_by_back_substitution(a);
    double difference = 0.0;
    double scale = 1.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        for (std::size_t j = 0; j < r[i].size(); ++j) {
            difference = std::max(difference, gap(r[i][j], check[i][j]));
            scale = std::max(scale, std::fabs(r[i][j]));
        }
    }
    const double tolerance = residual_tolerance * scale;
    bundle.verification = check_record("row-operation replay", "RREF recomputed from the original matrix",
                                       difference <= tolerance,
                                       "RREF recomputed from the original matrix differs by " + check_figure(difference) +
                                           "; tolerance = " + check_figure(tolerance));
    bundle.visual = "{\"kind\":\"matrix\",\"rows\":" + quote(bundle.answer) + "}";
}

void linear_system(const Matrix& a, SolutionBundle& bundle) {
    const std::size_t width = a.front().size();
    if (width < 2) throw std::runtime_error("Provide an augmented matrix with coefficients and a final RHS column");
    const std::size_t n = width - 1;
    const Matrix r = rref(a, &bundle.steps);
    std::vector<double> x(n, 0.0);
    std::size_t pivots = 0;
    for (const auto& row : r) {
        std::size_t k = 0;
        while (k < n && std::fabs(row[k]) < nonzero_tolerance) ++k;
        if (k < n) {
            x[k] = row[n];
            ++pivots;
        } else if (std::fabs(row[n]) > nonzero_tolerance) {
            bundle.answer = "No solution (inconsistent system)";
            bundle.verification = {VerificationStatus::verified_numerical, "augmented rank test",
                                   "Row 0 = nonzero found in RREF"};
            return;
        }
    }
    if (pivots < n) {
        bundle.answer = "Infinitely many solutions; " + count_text(n - pivots) +
                        " free variable(s). RREF = " + matrix_text(r);
        bundle.verification = {VerificationStatus::verified_numerical, "coefficient rank test",
                               "rank(A) = rank([A|b]) < number of unknowns"};
        return;
    }
    std::string answer;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) answer += ", ";
        answer += 'x';
        answer += count_text(k + 1);
        answer += " = ";
        answer += pretty(x[k]);
    }
    bundle.answer = std::move(answer);

    // The residual is judged at the scale of the numbers that made it: the right-hand sides
    // and every product a_ik·x_k, whose rounding can leave far more than 1e-8 · |b| where
    // large terms cancel.
    double residual = 0.0;
    double scale = 1.0;
    for (const auto& row : a) {
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double term = row[k] * x[k];
            sum += term;
            scale = std::max(scale, std::fabs(term));
        }
        residual = std::max(residual, gap(sum, row[n]));
        scale = std::max(scale, std::fabs(row[n]));
    }
    const double tolerance = residual_tolerance * scale;
    bundle.verification.status =
        std::isfinite(residual) && residual <= tolerance ? VerificationStatus::verified_numerical
                                                         : VerificationStatus::verification_failed;
    bundle.verification.method = "Ax=b residual";
    bundle.verification.evidence =
        "max absolute residual = " + check_figure(residual) + "; scaled tolerance = " + check_figure(tolerance);
}

void inverse(const Matrix& a, SolutionBundle& bundle) {
    const std::size_t n = a.size();
    if (a.front().size() != n) throw std::runtime_error("Matrix inverse requires a square matrix");
    Matrix augmented(n, std::vector<double>(2 * n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        std::copy(a[i].begin(), a[i].end(), augmented[i].begin());
        augmented[i][n + i] = 1.0;
    }
    const Matrix r = rref(std::move(augmented), &bundle.steps);
    Matrix inv(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (std::fabs(r[i][j] - (i == j ? 1.0 : 0.0)) > identity_tolerance) {
                throw std::runtime_error("Matrix is singular and has no inverse");
            }
        }
        std::copy(r[i].begin() + static_cast<std::ptrdiff_t>(n), r[i].end(), inv[i].begin());
    }
    bundle.answer = matrix_text(inv);

    const Matrix product = multiply_matrix(a, inv);
    double residual = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            residual = std::max(residual, gap(product[i][j], i == j ? 1.0 : 0.0));
        }
    }
    bundle.verification.status =
        residual <= residual_tolerance ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = "A×A⁻¹ identity residual";
    bundle.verification.evidence = "max absolute residual = " + check_figure(residual) + "; tolerance = 1e-8";
}

void rank(const Matrix& a, SolutionBundle& bundle) {
    const std::size_t found = nonzero_rows(rref(a, nullptr));
    bundle.answer = "rank(A) = " + count_text(found);
    bundle.steps.push_back({"MATRIX_RANK", "Reduce to RREF and count non-zero rows.", bundle.answer});

    // Row rank equals column rank: replay the count on the transpose by another elimination.
    const std::size_t replay = nonzero_rows(reduce_by_back_substitution(transpose(a)));
    bundle.verification =
        check_record("RREF non-zero row count", "rank = " + count_text(found), replay == found,
                     "rank = " + count_text(found) + "; replay on the transpose gives rank " + count_text(replay));
}

double eliminate_determinant(Matrix a) {
    const std::size_t n = a.size();
    double det = 1.0;
    for (std::size_t j = 0; j < n; ++j) {
        if (j + 1 == n) {
            if (std::fabs(a[j][j]) < pivot_tolerance) return 0.0;
            det *= a[j][j];
            break;
        }
        const std::size_t p = pivot_row(a, j, j);
        if (std::fabs(a[p][j]) < pivot_tolerance) return 0.0;
        if (p != j) {
            std::swap(a[p], a[j]);
            det = -det;
        }
        det *= a[j][j];
        for (std::size_t q = j + 1; q < n; ++q) {
            const double f = a[q][j] / a[j][j];
            for (std::size_t k = j; k < n; ++k) a[q][k] -= f * a[j][k];
        }
    }
    return det;
}

// det(Aᵀ) = det(A), taken from the pivots of the transpose's echelon form.
double transposed_determinant(const Matrix& a) {
    const Echelon e = forward_eliminate(transpose(a));
    if (e.pivots.size() < a.size()) return 0.0;
    double det = e.odd_swaps ? -1.0 : 1.0;
    for (const auto& [r, c] : e.pivots) det *= e.rows[r][c];
    return det;
}

// |x| divided by the product of the row lengths of `a` (the Hadamard bound on |det(A)|),
// divided row by row so that neither the bound nor the quotient overflows.
double relative_to_hadamard(double x, const Matrix& a) {
    for (const auto& row : a) {
        double largest = 0.0;
        for (double v : row) largest = std::max(largest, std::fabs(v));
        if (largest == 0.0) continue;
        double sum = 0.0;
        for (double v : row) sum += (v / largest) * (v / largest);
        x = x / largest / std::sqrt(sum);
    }
    return x;
}

void determinant(const Matrix& a, SolutionBundle& bundle) {
    if (a.size() != a.front().size()) throw std::runtime_error("Determinant requires a square matrix");
    const double det = eliminate_determinant(a);
    bundle.answer = "det(A) = " + pretty(det);
    bundle.steps.push_back({"MATRIX_ELIMINATION",
                            "Use elimination; pivots multiply to the determinant and each row swap changes the sign.",
                            bundle.answer});

    const double replay = transposed_determinant(a);
    const double difference = det == replay ? 0.0 : relative_to_hadamard(std::fabs(det - replay), a);
    bundle.verification =
        check_record("independent elimination replay", "determinant = " + pretty(det), difference <= residual_tolerance,
                     "determinant = " + pretty(det) + "; elimination of the transpose gives " + check_figure(replay));
}

}  // namespace

Matrix rref(Matrix matrix, std::vector<Step>* steps) {
    RowTrail trail(steps);
    const std::size_t rows = matrix.size();
    const std::size_t columns = rows == 0 ? 0 : matrix.front().size();
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        const std::size_t p = pivot_row(matrix, r, c);
        if (std::fabs(matrix[p][c]) < pivot_tolerance) continue;
        if (p != r) {
            std::swap(matrix[p], matrix[r]);
            trail.swapped(matrix, r, p);
        }
        const double pivot = matrix[r][c];
        for (double& v : matrix[r]) v /= pivot;
        trail.changed(matrix, r, "ROW_SCALE", "Scale the pivot row so its leading entry is 1.");
        for (std::size_t k = 0; k < rows; ++k) {
            if (k == r) continue;
            const double h = matrix[k][c];
            if (std::fabs(h) <= pivot_tolerance) continue;
            for (std::size_t j = 0; j < columns; ++j) matrix[k][j] -= h * matrix[r][j];
            trail.changed(matrix, k, "ROW_REPLACE", "Eliminate the entries above and below the pivot.");
        }
        ++r;
    }
    return matrix;
}

SolutionBundle solve_matrix(const ProblemSpec& spec) {
    const std::string t = lower(spec.topic);
    SolutionBundle bundle;
    bundle.domain = "linear_algebra";
    bundle.topic = t.empty() ? "rref" : t;
    if (is_one_of(t, {"vectors", "vector_dot", "vector_cross", "vector_magnitude"})) {
        solve_vector_operation(t, spec.input, bundle);
    } else if (is_one_of(t, {"add", "subtract", "multiply"})) {
        solve_two_matrix_operation(t, spec.input, bundle);
    } else {
        const Matrix a = parse_matrix(spec.input);
        if (t == "transpose") {
            solve_transpose(a, bundle);
        } else if (t == "trace") {
            solve_trace(a, bundle);
        } else if (t == "rank") {
            rank(a, bundle);
        } else if (is_one_of(t, {"eigen", "eigenvalues", "eigenvalues_eigenvectors"})) {
            solve_eigenvalues(a, bundle);
        } else if (is_one_of(t, {"determinant", "determinants"})) {
            determinant(a, bundle);
        } else if (t == "inverse") {
            inverse(a, bundle);
        } else if (is_one_of(t, {"linear_system", "solve_system"})) {
            linear_system(a, bundle);
        } else {
            row_reduction(a, bundle);
            if (!t.empty() && t != "rref") warn_unknown_topic(bundle, spec.topic, "rref");
        }
    }
    return bundle;
}

}  // namespace vantrel
