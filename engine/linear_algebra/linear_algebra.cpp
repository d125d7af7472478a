#include "engine/linear_algebra/linear_algebra.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/json_writer.hpp"
#include "engine/core/precision.hpp"
#include "engine/core/text.hpp"
#include "engine/linear_algebra/exact_elimination.hpp"
#include "engine/linear_algebra/operations.hpp"
#include "engine/linear_algebra/typed_elimination.hpp"

namespace vantrel {
namespace {

// Zero tests are relative: an entry counts as zero when it is at most the tolerance times the
// magnitudes of the terms it was computed from (see Elimination below).
constexpr double pivot_tolerance = 1e-12;
constexpr double nonzero_tolerance = 1e-10;
constexpr double identity_tolerance = 1e-9;
constexpr double residual_tolerance = 1e-8;

std::string count_text(std::size_t n) { return std::to_string(n); }

// The distance of two entries, a NaN (from an overflow) counting as infinitely far.
double gap(double x, double y) {
    const double d = std::fabs(x - y);
    return std::isnan(d) ? HUGE_VAL : d;
}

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

// A matrix under elimination. Beside every entry it keeps a noise floor: pivot_tolerance times
// the sum of the magnitudes of the terms the entry was computed from (an input entry's own
// magnitude to begin with). Rounding leaves far less than that, so an entry that falls to its
// floor is cancellation and becomes an exact zero. Judged this way every decision is the same
// for a matrix and for any rescaling of its rows or columns, and no input entry is taken for
// zero unless it is 0.
class Elimination {
public:
    explicit Elimination(Matrix a) : values_(std::move(a)), floors_(values_) {
        for (auto& row : floors_) {
            for (double& f : row) f = pivot_tolerance * std::fabs(f);
        }
    }

    const Matrix& values() const { return values_; }
    Matrix take() && { return std::move(values_); }
    double at(std::size_t i, std::size_t j) const { return values_[i][j]; }

    // Index of the row from `first` down with the largest magnitude in `column`; ties keep
    // the upper row.
    std::size_t pivot_row(std::size_t first, std::size_t column) const {
        std::size_t p = first;
        for (std::size_t i = first + 1; i < values_.size(); ++i) {
            if (std::fabs(values_[i][column]) > std::fabs(values_[p][column])) p = i;
        }
        return p;
    }

    void swap_rows(std::size_t a, std::size_t b) {
        std::swap(values_[a], values_[b]);
        std::swap(floors_[a], floors_[b]);
    }

    // Divides row r by its entry in `column`, which becomes exactly 1.
    void scale(std::size_t r, std::size_t column) {
        const double pivot = values_[r][column];
        const double size = std::fabs(pivot);
        for (std::size_t j = 0; j < values_[r].size(); ++j) {
            values_[r][j] /= pivot;
            floors_[r][j] /= size;
        }
    }

    // Row k minus h times row r over the columns from `first` on; the entry in `column`, which
    // this eliminates, becomes an exact zero.
    void subtract(std::size_t k, std::size_t r, std::size_t column, double h, std::size_t first) {
        const double size = std::fabs(h);
        std::vector<double>& values = values_[k];
        std::vector<double>& floors = floors_[k];
        for (std::size_t j = first; j < values.size(); ++j) {
            values[j] -= h * values_[r][j];
            floors[j] += size * floors_[r][j];
            // A non-finite entry is kept for pretty() to refuse.
            if (std::isfinite(values[j]) && std::fabs(values[j]) <= floors[j]) {
                values[j] = 0.0;
                floors[j] = 0.0;
            }
        }
        values[column] = 0.0;
        floors[column] = 0.0;
    }

    // True iff the entry exceeds the rank and consistency tolerance relative to its terms
    // (a NaN counts as non-zero).
    bool significant(std::size_t i, std::size_t j) const {
        return !(std::fabs(values_[i][j]) <= (nonzero_tolerance / pivot_tolerance) * floors_[i][j]);
    }

    std::size_t significant_rows() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            for (std::size_t j = 0; j < values_[i].size(); ++j) {
                if (significant(i, j)) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    }

private:
    Matrix values_;
    Matrix floors_;
};

// Gauss–Jordan elimination as rref() describes it, with the noise floors kept for the rank
// and consistency tests.
Elimination reduce(Matrix matrix, std::vector<Step>* steps) {
    RowTrail trail(steps);
    Elimination e(std::move(matrix));
    const Matrix& m = e.values();
    const std::size_t rows = m.size();
    const std::size_t columns = rows == 0 ? 0 : m.front().size();
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        const std::size_t p = e.pivot_row(r, c);
        if (m[p][c] == 0.0) continue;  // every candidate is zero or has cancelled to zero
        if (p != r) {
            e.swap_rows(p, r);
            trail.swapped(m, r, p);
        }
        e.scale(r, c);
        trail.changed(m, r, "ROW_SCALE", "Scale the pivot row so its leading entry is 1.");
        for (std::size_t k = 0; k < rows; ++k) {
            if (k == r) continue;
            const double h = m[k][c];
            if (h == 0.0) continue;
            e.subtract(k, r, c, h, 0);
            trail.changed(m, k, "ROW_REPLACE", "Eliminate the entries above and below the pivot.");
        }
        ++r;
    }
    return e;
}

// Forward elimination to echelon form, the multipliers applied to the unscaled pivot row.
struct Echelon {
    std::vector<std::pair<std::size_t, std::size_t>> pivots;  // (row, column)
    bool odd_swaps = false;
};

Echelon forward_eliminate(Elimination& e) {
    Echelon echelon;
    const std::size_t rows = e.values().size();
    const std::size_t columns = e.values().front().size();
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        const std::size_t p = e.pivot_row(r, c);
        if (e.at(p, c) == 0.0) continue;
        if (p != r) {
            e.swap_rows(p, r);
            echelon.odd_swaps = !echelon.odd_swaps;
        }
        for (std::size_t i = r + 1; i < rows; ++i) {
            if (e.at(i, c) == 0.0) continue;
            e.subtract(i, r, c, e.at(i, c) / e.at(r, c), c);
        }
        echelon.pivots.emplace_back(r, c);
        ++r;
    }
    return echelon;
}

// The reduced row echelon form reached by another order of operations than rref(): forward
// elimination first, then scaling and elimination upward from the last pivot.
Matrix reduce_by_back_substitution(const Matrix& a) {
    Elimination e(a);
    const Echelon echelon = forward_eliminate(e);
    for (auto it = echelon.pivots.rbegin(); it != echelon.pivots.rend(); ++it) {
        const auto [r, c] = *it;
        e.scale(r, c);
        for (std::size_t i = 0; i < r; ++i) {
            if (e.at(i, c) != 0.0) e.subtract(i, r, c, e.at(i, c), c);
        }
    }
    return std::move(e).take();
}

// Row rank equals column rank: the rank found again by forward elimination of the transpose,
// with the elimination's own zero test as in rref().
std::size_t pivots_of_transpose(const Matrix& a) {
    Elimination e(transposed(a));
    return forward_eliminate(e).pivots.size();
}

// The rank decided again by the elimination of the typed transpose; npos when the typed entries
// leave it open.
template <class Typed>
std::size_t typed_rank_of_transpose(const Typed& typed) {
    const auto w = reduce_typed(transposed(typed));
    return w.decided ? w.pivot_columns.size() : std::string::npos;
}

// The first place where `m` breaks the reduced row echelon pattern (each non-zero row leads
// with an exact 1 to the right of the row above's, the rest of that column exactly 0, zero
// rows last) as evidence text, or empty. `leading` receives the number of non-zero rows.
std::string echelon_break(const Matrix& m, std::size_t& leading) {
    const auto at = [&m](std::size_t i, std::size_t j) {
        return "reduced form breaks the echelon pattern at row " + count_text(i + 1) + ", column " +
               count_text(j + 1) + " (entry = " + check_figure(m[i][j]) + ")";
    };
    leading = 0;
    std::size_t next_column = 0;
    bool zero_row_seen = false;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const auto lead = std::find_if(m[i].begin(), m[i].end(), [](double v) { return v != 0.0; });
        if (lead == m[i].end()) {
            zero_row_seen = true;
            continue;
        }
        const auto c = static_cast<std::size_t>(lead - m[i].begin());
        if (zero_row_seen || c < next_column || *lead != 1.0) return at(i, c);
        for (std::size_t k = 0; k < m.size(); ++k) {
            if (k != i && m[k][c] != 0.0) return at(k, c);
        }
        next_column = c + 1;
        ++leading;
    }
    return {};
}

// The inverse of a square matrix by the same elimination, or empty when it has none.
Matrix inverse_by_elimination(const Matrix& a) {
    const std::size_t n = a.size();
    Matrix augmented(n, std::vector<double>(2 * n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        std::copy(a[i].begin(), a[i].begin() + static_cast<std::ptrdiff_t>(n), augmented[i].begin());
        augmented[i][n + i] = 1.0;
    }
    Matrix r = reduce(std::move(augmented), nullptr).take();
    for (std::size_t i = 0; i < n; ++i) {
        if (r[i][i] != 1.0) return {};
        r[i].erase(r[i].begin(), r[i].begin() + static_cast<std::ptrdiff_t>(n));
    }
    return r;
}

// Condition numbers measured entry by entry (relative changes of each entry of A), so that a
// badly scaled but harmless matrix such as diag(1e-10, 1) is not taken for an ill-conditioned
// one. For A⁻¹ and the solutions of A·x = b: Skeel's ‖ |A⁻¹|·|A| ‖∞. For det(A), whose
// relative change is the sum of (A⁻¹)ji·dAij: the sum of |(A⁻¹)ji|·|Aij|. Infinite when A has
// no inverse.
struct Conditioning {
    double solution = HUGE_VAL;
    double determinant = HUGE_VAL;
};

Conditioning conditioning(const Matrix& a) {
    const std::size_t n = a.size();
    const Matrix inv = inverse_by_elimination(a);
    if (inv.empty()) return {};
    Conditioning c{0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        double row = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t k = 0; k < n; ++k) row += std::fabs(inv[i][k]) * std::fabs(a[k][j]);
            c.determinant += std::fabs(inv[j][i]) * std::fabs(a[i][j]);
        }
        c.solution = std::max(c.solution, row);
    }
    if (!std::isfinite(c.solution)) c.solution = HUGE_VAL;
    if (!std::isfinite(c.determinant)) c.determinant = HUGE_VAL;
    return c;
}

// The significant digits that a relative rounding error of about κ·u leaves reliable in the
// double computation, at least 1 (the wide one decides whether even that one is right).
int condition_digits(double condition) { return std::max(1, reliable_digits(condition * double_unit_roundoff)); }

// `value` with only `digits` significant digits for pretty() to write.
double shown_value(double value, int digits) { return digits >= shown_digits ? value : round_to_digits(value, digits); }

Matrix shown_values(Matrix m, int digits) {
    for (auto& row : m) {
        for (double& v : row) v = shown_value(v, digits);
    }
    return m;
}

// The warning of an answer shown with fewer digits than usual, naming the estimate.
void warn_ill_conditioned(SolutionBundle& bundle, double condition, int digits) {
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, condition, std::chars_format::general, 3);
    bundle.warnings.push_back(fewer_digits_warning(
        "The matrix is ill-conditioned (condition number estimate " + std::string(buffer, written.ptr) + ")", digits));
}

// The evidence addition for such an answer: the residual verifies the computed values, the
// estimate how many of their digits the answer may show.
std::string reliability_note(double condition, int digits) {
    return "; condition number estimate = " + check_figure(condition) + ", so " +
           count_text(static_cast<std::size_t>(digits)) + " significant digits are reliable";
}

void rank(const Matrix& a, const std::string& text, SolutionBundle& bundle);
void determinant(const Matrix& a, const std::string& text, SolutionBundle& bundle);
void inverse(const Matrix& a, const std::string& text, SolutionBundle& bundle);

// A double elimination with its row-operation steps (a few megabytes of text for the largest
// matrices), done once for whichever of the two computations needs it first; the one that
// answers takes its steps, which come first in its bundle.
template <class Result>
class DoneOnce {
public:
    template <class Make>
    const Result& get(Make make) {
        if (!result_) result_.emplace(make(&steps_));
        return *result_;
    }
    void give_steps(SolutionBundle& bundle) {
        if (bundle.steps.empty()) {
            bundle.steps = std::move(steps_);
        } else {
            bundle.steps.insert(bundle.steps.begin(), std::make_move_iterator(steps_.begin()),
                                std::make_move_iterator(steps_.end()));
        }
        steps_.clear();
    }

private:
    std::optional<Result> result_;
    std::vector<Step> steps_;
};

// Every entry of `m` written as columns [first, first + width of m) of the reduced form `w` show
// them with `digits` digits.
template <class Reduction>
bool agrees(const Matrix& m, const Reduction& w, std::size_t first, int digits) {
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = 0; j < m[i].size(); ++j) {
            if (!double_agrees(m[i][j], w.entry(i, first + j), digits)) return false;
        }
    }
    return true;
}

// Refuses a value none of whose digits the typed entries decide.
template <class Number>
void require_digits(int digits) {
    if (digits < 1) {
        refuse<Number>(
            "No digit of the result is reliable: the matrix is too ill-conditioned for the rounding of its "
            "elimination and of any entries computed with functions or constants");
    }
}

// The digits an answer shown from the recomputation keeps: those its bounds leave, and no more
// than a second elimination in another order confirms (the 113-bit bounds follow the rounding as
// a perturbation of the typed numbers, which a very ill-conditioned matrix amplifies). Adds the
// warning when that is fewer than 12 and refuses none. An answer from the pairs shows all 12
// digits or leaves the answer to the 113-bit computation.
template <class Number>
int shown_wide_digits(SolutionBundle& bundle, const MatrixOf<Number>& typed, int bound_digits, int confirmed) {
    const int digits = std::min(bound_digits, confirmed);
    require_digits<Number>(digits);
    if constexpr (confirms_only<Number>) {
        if (digits < shown_digits) throw UndecidedInDouble();
    } else if (digits < shown_digits) {
        const bool inexact = std::any_of(typed.begin(), typed.end(), [](const auto& row) {
            return std::any_of(row.begin(), row.end(), [](const Bounded& e) { return without_digits(e); });
        });
        bundle.warnings.push_back(fewer_digits_warning(
            inexact ? "The matrix is ill-conditioned for the rounding of its entries computed with functions or constants"
                    : "The matrix is ill-conditioned beyond even the 113-bit elimination of its typed entries",
            digits));
    }
    return digits;
}

// What the exact elimination made of an elimination's decisions.
struct ExactCheck {
    std::optional<ExactElimination> exact;  // where every entry is an exact fraction
    bool overruled = false;                 // it found other pivots among the columns compared
};

// Whether the exact elimination confirmed the decisions, so that its zeros are those of `w`.
bool settles(const ExactCheck& check) { return check.exact && !check.overruled; }

// Every entry of `w` the exact elimination proves 0 becomes an exact 0 (the two reduced forms have
// the same rows where their pivots are the same). The pairs have no exact elimination.
void settle_exact_zeros(CertifiedReduction&, const ExactCheck&) {}
void settle_exact_zeros(WideReduction& w, const ExactCheck& check) {
    if (!settles(check)) return;
    for (std::size_t i = 0; i < w.rows() && i < check.exact->zero.size(); ++i) {
        for (std::size_t j = 0; j < w.values[i].size() && j < check.exact->zero[i].size(); ++j) {
            if (!check.exact->zero[i][j]) continue;
            w.values[i][j] = 0;
            w.bounds[i][j] = 0;
        }
    }
}

// The decisions of the elimination `w` of the matrix `text` (`identity` says that `w` eliminated
// it beside the identity), among its first `columns` columns. Refuses where the typed entries
// leave one open. Where the calculator proves every entry an exact fraction, the exact
// elimination checks every decision the 113-bit one took, and overrules it where it finds other
// pivots: the typed numbers are then beyond that elimination's precision (an entry it took within
// its rounding for zero is not, or one it took clear of its bound is); where it confirms them,
// the entries it proves 0 are exact zeros of `w` (settle_exact_zeros). Any other zero decision
// within a bound is the rule's, and stated with that bound: within the calculator's bound of
// entries computed with functions or constants, or on the scale of the terms the entry was
// computed from.
ExactCheck decisions(const WideReduction& w, const std::string& text, std::size_t columns,
                     bool identity, SolutionBundle& bundle) {
    if (!w.decided) throw std::runtime_error(undecided_message);
    ExactCheck check;
    if (std::optional<std::vector<std::vector<Fraction>>> fractions = typed_fractions(text)) {
        if (identity) *fractions = with_identity(*fractions, Fraction{1, 1, 0}, Fraction{});
        check.exact = eliminate_exactly(*fractions);
    }
    if (check.exact) {
        std::vector<std::size_t> taken, found;
        for (const std::size_t c : w.pivot_columns) {
            if (c < columns) taken.push_back(c);
        }
        for (const std::size_t c : check.exact->pivot_columns) {
            if (c < columns) found.push_back(c);
        }
        check.overruled = found != taken;
        return check;
    }
    if (w.zero_bound == 0) return check;
    const std::string bound = format_wide(static_cast<Wide>(w.zero_bound), 2);
    const std::vector<std::vector<std::string>> entries = matrix_entry_texts(text);
    const bool named = std::any_of(entries.begin(), entries.end(), [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](const std::string& e) { return names_values(e); });
    });
    if (named) {
        bundle.assumptions.push_back("An entry that elimination leaves within " + bound +
                                     " of zero is taken as zero: the entries computed with functions or constants "
                                     "are known to that 113-bit rounding bound.");
        return check;
    }
    bundle.assumptions.push_back("An entry that elimination leaves within " + bound +
                                 " of zero is taken as zero on the scale of the entries it was computed from.");
    return check;
}

// The pairs decide every zero exactly or leave it to the 113-bit elimination.
ExactCheck decisions(const CertifiedReduction&, const std::string&, std::size_t, bool, SolutionBundle&) {
    return {};
}

// Refuses the values of an elimination the exact elimination overrules: the 113-bit values cannot
// follow pivots their rounding hides or makes up.
template <class Number>
void require_exact_pivots(const ExactCheck& check) {
    if (check.overruled) require_digits<Number>(0);
}

// The note of a decision taken by the exact elimination.
std::string exact_note(const std::string& what) { return "; recomputed exactly from the typed numbers, " + what; }

std::string wide_figure(Wide value) {
    const long double v = static_cast<long double>(value);
    return std::isfinite(v) ? format_wide(value, shown_digits) : std::string("overflow");
}

// The evidence addition of an answer taken from the recomputation.
template <class Number>
std::string recomputed_note(const std::string& what) {
    if constexpr (confirms_only<Number>) {
        return "; recomputed from the typed entries in double-word arithmetic with carried error bounds, " + what;
    } else {
        return "; recomputed from the typed entries in 113-bit arithmetic, " + what;
    }
}

// The digits on which a double agrees with a number of either computation, by their relative
// difference (in double on a pair, in Wide on a 113-bit number).
int digits_agreeing(double computed, const Bounded& x) { return agreed_digits(computed, x.value); }
int digits_agreeing(double computed, const CertifiedPair& x) {
    return x.hi == 0 ? (computed == 0 ? shown_digits : 0) : reliable_digits(std::fabs(computed - x.hi) / std::fabs(x.hi));
}

std::string agreement_text(int digits) {
    return "the double elimination agrees on " + count_text(static_cast<std::size_t>(digits)) + " significant digits";
}

// The fewest digits the bounds leave reliable in columns [first, end) of every row. On pairs
// every digit is the agreement's to decide: a pair's text is its double's own 12 digits or left to
// the 113-bit computation (double_agrees and entry_text throw where its bound does not grant
// them).
int wide_digits(const CertifiedReduction&, std::size_t, std::size_t) { return shown_digits; }

template <class Reduction>
int wide_digits(const Reduction& w, std::size_t first, std::size_t end) {
    int digits = shown_digits;
    for (std::size_t i = 0; i < w.rows(); ++i) {
        for (std::size_t j = first; j < end; ++j) digits = std::min(digits, entry_digits(w.entry(i, j)));
    }
    return digits;
}

// Columns [first, end) of the reduced form as matrix_text() writes a matrix.
template <class Reduction>
std::string wide_matrix_text(const Reduction& w, std::size_t first, std::size_t end, int digits) {
    std::string text = "[";
    for (std::size_t i = 0; i < w.rows(); ++i) {
        if (i > 0) text += "; ";
        text += '[';
        for (std::size_t j = first; j < end; ++j) {
            if (j > first) text += ", ";
            text += entry_text(w.entry(i, j), digits);
        }
        text += ']';
    }
    return text + "]";
}

// The largest relative difference between the entries of two wide reductions of one matrix,
// an entry within its bound of zero in both counting as equal. An exact zero of `a` (one the
// exact elimination proved) needs no replay.
double wide_difference(const WideReduction& a, const WideReduction& b, std::size_t first, std::size_t end) {
    long double worst = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        for (std::size_t j = first; j < end; ++j) {
            if (a.values[i][j] == 0 && a.bounds[i][j] == 0) continue;
            const long double x = std::fabs(static_cast<long double>(a.values[i][j]));
            const long double y = std::fabs(static_cast<long double>(b.values[i][j]));
            const bool x_zero = x <= a.bounds[i][j];
            const bool y_zero = y <= std::max(a.bounds[i][j], b.bounds[i][j]);
            if (x_zero && y_zero) continue;
            if (x_zero || y_zero) return HUGE_VAL;
            const long double gap = std::fabs(static_cast<long double>(a.values[i][j] - b.values[i][j]));
            worst = std::max(worst, gap / x);
        }
    }
    return static_cast<double>(worst);
}

// The same rows in reverse order: the same reduced form, reached by other row operations.
template <class Entry>
std::vector<std::vector<Entry>> reversed_rows(std::vector<std::vector<Entry>> m) {
    std::reverse(m.begin(), m.end());
    return m;
}

// A claimed rank against the rank that an elimination of the transpose decides (npos: none).
Verification rank_record(std::size_t rank, std::size_t replay) {
    const std::string found = replay == std::string::npos ? std::string("no decided rank") : "rank " + count_text(replay);
    return check_record("RREF non-zero row count", "rank = " + count_text(rank), replay == rank,
                        "rank = " + count_text(rank) + "; replay on the transpose gives " + found);
}


// A claimed rank against the rank that the elimination of the typed transpose decides.
template <class Typed>
Verification typed_rank_check(const Typed& typed, std::size_t rank) {
    return rank_record(rank, typed_rank_of_transpose(typed));
}

// A system's verdict against rank(A) and rank([A|b]) found again, and a unique solution's
// residual in the equations.
Verification system_record(std::size_t rank_a, std::size_t rank_ab, const Matrix& augmented, const SystemVerdict& verdict);

template <class Typed>
Verification typed_system_check(const Typed& typed, const Matrix& augmented, const SystemVerdict& verdict) {
    Typed coefficients = typed;
    for (auto& row : coefficients) row.pop_back();
    return system_record(typed_rank_of_transpose(coefficients), typed_rank_of_transpose(typed), augmented, verdict);
}

// The digits on which a second wide elimination, with the rows reversed, confirms columns
// [first, end) of `w`.
int replay_digits(const TypedMatrix& typed, const WideReduction& w, std::size_t first, std::size_t end) {
    const WideReduction replay = reduce_typed(reversed_rows(typed));
    if (replay.pivot_columns != w.pivot_columns) return 0;
    return reliable_digits(wide_difference(w, replay, first, end));
}

std::string replay_text(int digits) {
    return "; a second elimination with the rows reversed agrees on " + count_text(static_cast<std::size_t>(digits)) +
           " significant digits";
}

template <class Number>
void row_reduction(const Matrix& a, const std::string& text, SolutionBundle& bundle, DoneOnce<Matrix>& once) {
    const Matrix& r = once.get([&](std::vector<Step>* steps) { return rref(a, steps); });
    const MatrixOf<Number> typed = read_matrix<Number>(text, a);
    auto w = reduce_typed(typed);
    const std::size_t columns = a.front().size();
    const ExactCheck check = decisions(w, text, columns, false, bundle);
    require_exact_pivots<Number>(check);
    settle_exact_zeros(w, check);
    const int digits = wide_digits(w, 0, columns);
    require_digits<Number>(digits);
    if (digits == shown_digits && agrees(r, w, 0, shown_digits)) {
        bundle.answer = matrix_text(r);
        bundle.verification = reduction_check(a, r);
        zeros_of(w, 0, columns).state(bundle.verification);
        return;
    }
    if constexpr (confirms_only<Number>) {
        throw UndecidedInDouble();
    } else {
        const int confirmed = replay_digits(typed, w, 0, columns);
        const int shown = shown_wide_digits<Number>(bundle, typed, digits, confirmed);
        bundle.answer = wide_matrix_text(w, 0, columns, shown);
        const std::size_t replay = typed_rank_of_transpose(typed);
        const std::string evidence = "RREF recomputed from the original matrix" +
                                     recomputed_note<Number>("replacing the double elimination's result") +
                                     replay_text(confirmed) + "; replay on the transpose gives rank " + count_text(replay);
        bundle.verification = check_record("row-operation replay", evidence,
                                           confirmed >= shown && replay == w.pivot_columns.size(), evidence);
        zeros_of(w, 0, columns).state(bundle.verification);
    }
}

void row_reduction(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    DoneOnce<Matrix> once;
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) { row_reduction<decltype(number)>(a, text, b, once); });
    once.give_steps(bundle);
    bundle.visual.writer().begin_object().member("kind", "matrix").member("rows", bundle.answer).end_object();
}

// The residual of the wide solution `x` in the typed equations, judged as the double one is, and
// each equation's against its own terms: in a badly scaled system the largest terms of one
// equation would hide any residual of another.
Verification wide_residual_check(const TypedMatrix& typed, const std::vector<Wide>& x, const std::string& note,
                                 int digits, int confirmed) {
    const std::size_t n = x.size();
    const auto tolerance_of = [](Wide scale) { return static_cast<Wide>(residual_tolerance) * scale; };
    Wide residual = 0;
    Wide scale = 1;
    std::string beyond;  // the first equation whose residual exceeds the tolerance of its own terms
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto& row = typed[i];
        Wide sum = 0;
        Wide own = wide_abs(row[n].value);
        for (std::size_t k = 0; k < n; ++k) {
            const Wide term = row[k].value * x[k];
            sum += term;
            own = std::max(own, wide_abs(term));
        }
        const Wide gap = wide_abs(sum - row[n].value);
        residual = std::max(residual, gap);
        scale = std::max(scale, own);
        if (beyond.empty() && !(gap <= tolerance_of(own))) {
            beyond = "; the residual of equation " + count_text(i + 1) + " is " + wide_figure(gap) +
                     ", beyond the tolerance of its own terms (" + wide_figure(tolerance_of(own)) + ")";
        }
    }
    const Wide tolerance = tolerance_of(scale);
    const std::string evidence = "max absolute residual = " + wide_figure(residual) + "; scaled tolerance = " +
                                 wide_figure(tolerance) + beyond + note + replay_text(confirmed);
    const bool passed = residual <= tolerance && beyond.empty() && confirmed >= digits;
    return {passed ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed, "Ax=b residual",
            evidence};
}

// The double elimination of an augmented matrix [A|b] with n unknowns and its verdict, as the
// steps show it: the values of the pivot variables (the others 0).
struct DoubleSystem {
    Elimination e;
    std::vector<double> x;
    SystemVerdict verdict;
};

DoubleSystem double_system(const Matrix& a, std::size_t n, std::vector<Step>* steps) {
    DoubleSystem s{reduce(a, steps), std::vector<double>(n, 0.0), {}};
    const Matrix& r = s.e.values();
    for (std::size_t i = 0; i < r.size(); ++i) {
        std::size_t k = 0;
        while (k < n && !s.e.significant(i, k)) ++k;
        if (k < n) {
            s.x[k] = r[i][n];
            ++s.verdict.rank;
        } else if (s.e.significant(i, n)) {
            s.verdict.consistent = false;
            break;
        }
    }
    return s;
}

// "x1 = …, x2 = …" with the value text of each unknown.
template <class Text>
std::string solution_text(std::size_t n, Text entry) {
    std::string answer;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) answer += ", ";
        answer += 'x';
        answer += count_text(k + 1);
        answer += " = ";
        answer += entry(k);
    }
    return answer;
}

std::string free_variables_prefix(std::size_t free) {
    return "Infinitely many solutions; " + count_text(free) + " free variable(s). RREF = ";
}

// The condition-limited digits of a unique double solution, or 0 when its condition has no
// finite estimate.
int solution_digits(const Matrix& a, std::size_t n, double& condition) {
    Matrix coefficients = a;
    for (auto& row : coefficients) row.pop_back();
    condition = a.size() == n ? conditioning(coefficients).solution : 1.0;
    return std::isfinite(condition) ? condition_digits(condition) : 0;
}

// The double solution as the answer, with its record and (for an ill-conditioned matrix) the
// warning.
void double_solution_answer(SolutionBundle& bundle, DoubleSystem& s, int digits, double condition,
                            const std::function<Verification(const SystemVerdict&)>& check) {
    bundle.answer = solution_text(s.x.size(), [&](std::size_t k) { return pretty(shown_value(s.x[k], digits)); });
    s.verdict.solution = s.x;
    bundle.verification = check(s.verdict);
    if (digits < shown_digits) {
        warn_ill_conditioned(bundle, condition, digits);
        bundle.verification.evidence += reliability_note(condition, digits);
    }
}

// The elimination of a system [A|b]: on pairs the system's own, whose bounds carry the typed
// entries' bounds forward; in 113-bit numbers the system beside the identity (with pivots sought
// in its own columns only), so that a unique solution's bounds can take in the typed entries' own
// as the inverse's do (widen_solution).
CertifiedReduction reduce_system(const CertifiedMatrix& typed, std::size_t) { return reduce_typed(typed); }
WideReduction reduce_system(const TypedMatrix& typed, std::size_t width) { return reduce_typed(with_identity(typed), width); }

void widen_solution(CertifiedReduction&, const CertifiedMatrix&, std::size_t) {}
void widen_solution(WideReduction& w, const TypedMatrix& typed, std::size_t width) {
    w.widen_solution_bounds(typed, width - 1, 1, width);
}

template <class Number>
void linear_system(const Matrix& a, const std::string& text, SolutionBundle& bundle, DoneOnce<DoubleSystem>& once) {
    const std::size_t width = a.front().size();
    const std::size_t n = width - 1;
    const MatrixOf<Number> typed = read_matrix<Number>(text, a);
    auto w = reduce_system(typed, width);
    const ExactCheck check = decisions(w, text, width, false, bundle);
    require_exact_pivots<Number>(check);
    const bool consistent = w.pivots_before(n) == w.pivot_columns.size();
    const std::size_t rank = w.pivots_before(n);

    DoubleSystem s = once.get([&](std::vector<Step>* steps) { return double_system(a, n, steps); });
    const Matrix& r = s.e.values();
    SystemVerdict& verdict = s.verdict;
    const bool same_verdict = verdict.consistent == consistent && (!consistent || verdict.rank == rank);
    // A verdict the double elimination misjudged is the 113-bit computation's to state.
    if (confirms_only<Number> && !same_verdict) throw UndecidedInDouble();
    const std::string misjudged = recomputed_note<Number>("which decides the rank that the double elimination misjudged");

    if (!consistent) {
        bundle.answer = "No solution (inconsistent system)";
        if (same_verdict) {
            bundle.verification = typed_system_check(typed, a, verdict);
        } else {
            SystemVerdict wide_verdict;
            wide_verdict.consistent = false;
            bundle.verification = typed_system_check(typed, a, wide_verdict);
            bundle.verification.evidence += misjudged;
        }
        return;
    }
    if (rank < n) {
        settle_exact_zeros(w, check);
        const int digits = wide_digits(w, 0, width);
        require_digits<Number>(digits);
        const std::string prefix = free_variables_prefix(n - rank);
        if (same_verdict && digits == shown_digits && agrees(r, w, 0, shown_digits)) {
            bundle.answer = prefix + matrix_text(r);
            bundle.verification = typed_system_check(typed, a, verdict);
            zeros_of(w, 0, width).state(bundle.verification);
            return;
        }
        if constexpr (confirms_only<Number>) {
            throw UndecidedInDouble();
        } else {
            const int confirmed = replay_digits(typed, w, 0, width);
            bundle.answer = prefix + wide_matrix_text(w, 0, width, shown_wide_digits<Number>(bundle, typed, digits, confirmed));
            SystemVerdict wide_verdict;
            wide_verdict.rank = rank;
            bundle.verification = typed_system_check(typed, a, wide_verdict);
            bundle.verification.evidence +=
                (same_verdict ? recomputed_note<Number>("replacing the double elimination's result") : misjudged) +
                replay_text(confirmed);
            zeros_of(w, 0, width).state(bundle.verification);
            return;
        }
    }

    // Unique: the double answer as today where it is right.
    widen_solution(w, typed, width);
    // The solution as the elimination computed it judges the residual and the agreement with the
    // double: the rounding of its entries balances out in A·x, as the inverse's does.
    std::vector<Wide> wide_x;
    if constexpr (!confirms_only<Number>) {
        wide_x.resize(n);
        for (std::size_t i = 0; i < n; ++i) wide_x[w.pivot_columns[i]] = w.values[i][n];
    }
    settle_exact_zeros(w, check);
    const auto& solved = w;
    std::vector<std::size_t> row_of(n);
    int solution_digits_left = shown_digits;
    for (std::size_t i = 0; i < n; ++i) {
        row_of[solved.pivot_columns[i]] = i;
        solution_digits_left = std::min(solution_digits_left, entry_digits(solved.entry(i, n)));
    }
    require_digits<Number>(solution_digits_left);
    if (same_verdict) {
        // An overflowing double keeps pretty()'s refusal.
        for (const double v : s.x) static_cast<void>(finite_result(v));
        double condition = 0;
        const int digits = solution_digits(a, n, condition);
        bool shown = digits > 0;
        for (std::size_t k = 0; k < n && shown; ++k) {
            shown = double_agrees(shown_value(s.x[k], digits), solved.entry(row_of[k], n), digits);
        }
        if (shown) {
            double_solution_answer(bundle, s, digits, condition,
                                   [&](const SystemVerdict& v) { return typed_system_check(typed, a, v); });
            zeros_of(solved, n, width).state(bundle.verification);
            return;
        }
    }
    if constexpr (confirms_only<Number>) {
        throw UndecidedInDouble();
    } else {
        const int confirmed = replay_digits(typed, solved, n, width);
        const int shown = shown_wide_digits<Number>(bundle, typed, solution_digits_left, confirmed);
        bundle.answer = solution_text(n, [&](std::size_t k) { return entry_text(solved.entry(row_of[k], n), shown); });
        int agreed = shown_digits;
        for (std::size_t k = 0; k < n; ++k) agreed = std::min(agreed, agreed_digits(s.x[k], wide_x[k]));
        const std::string note = same_verdict ? recomputed_note<Number>(agreement_text(agreed)) : misjudged;
        bundle.verification = wide_residual_check(typed, wide_x, note, shown, confirmed);
        zeros_of(solved, n, width).state(bundle.verification);
    }
}

void linear_system(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    if (a.front().size() < 2) throw std::runtime_error("Provide an augmented matrix with coefficients and a final RHS column");
    DoneOnce<DoubleSystem> once;
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) { linear_system<decltype(number)>(a, text, b, once); });
    once.give_steps(bundle);
}

// The double elimination of [A|I], as the steps show it: the inverse in its right half, and
// whether its left half is the identity.
struct DoubleInverse {
    Matrix inverse;
    bool regular = true;
};

DoubleInverse double_inverse(const Matrix& a, std::vector<Step>* steps) {
    const std::size_t n = a.size();
    Matrix augmented(n, std::vector<double>(2 * n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        std::copy(a[i].begin(), a[i].end(), augmented[i].begin());
        augmented[i][n + i] = 1.0;
    }
    const Matrix r = rref(std::move(augmented), steps);
    DoubleInverse d{Matrix(n, std::vector<double>(n)), true};
    for (std::size_t i = 0; i < n && d.regular; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (std::fabs(r[i][j] - (i == j ? 1.0 : 0.0)) > identity_tolerance) d.regular = false;
        }
        std::copy(r[i].begin() + static_cast<std::ptrdiff_t>(n), r[i].end(), d.inverse[i].begin());
    }
    return d;
}

// The condition-limited digits of a regular double inverse (0 when its condition has no finite
// estimate), its finiteness checked as pretty() checks it.
int inverse_digits(const Matrix& a, const Matrix& inv, double& condition) {
    condition = conditioning(a).solution;
    // An overflowing double keeps pretty()'s refusal.
    for (const auto& row : inv) {
        for (const double v : row) static_cast<void>(finite_result(v));
    }
    return std::isfinite(condition) ? condition_digits(condition) : 0;
}

// The double inverse as the steps show it, the digits its condition leaves (0 without a finite
// estimate or where it is not regular) and its values rounded to them.
struct ShownInverse {
    const DoubleInverse& d;
    double condition = 0;
    int digits = 0;
    Matrix shown;
};

ShownInverse shown_inverse(const Matrix& a, DoneOnce<DoubleInverse>& once) {
    ShownInverse s{once.get([&](std::vector<Step>* steps) { return double_inverse(a, steps); }), 0, 0, {}};
    if (s.d.regular) {
        s.digits = inverse_digits(a, s.d.inverse, s.condition);
        s.shown = shown_values(s.d.inverse, s.digits);
    }
    return s;
}

// The double inverse as the answer, with its residual record and (for an ill-conditioned
// matrix) the warning.
void double_inverse_answer(SolutionBundle& bundle, const Matrix& a, const Matrix& inv, const Matrix& shown_inverse,
                           double condition, int digits) {
    const std::size_t n = a.size();
    bundle.answer = matrix_text(shown_inverse);
    const Matrix product = multiply_matrix(a, inv);
    double residual = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) residual = std::max(residual, gap(product[i][j], i == j ? 1.0 : 0.0));
    }
    bundle.verification.status =
        residual <= residual_tolerance ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = "A×A⁻¹ identity residual";
    bundle.verification.evidence = "max absolute residual = " + check_figure(residual) + "; tolerance = 1e-8";
    if (digits < shown_digits) {
        warn_ill_conditioned(bundle, condition, digits);
        bundle.verification.evidence += reliability_note(condition, digits);
    }
}

// A·X − I for the typed matrix and the inverse in columns [n, 2n) of `w`, its bounds left
// aside: the largest magnitude of its entries, in the arithmetic of the recomputation.
double pair_residual(const CertifiedMatrix& typed, const CertifiedReduction& w, std::size_t n) {
    double residual = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            CertifiedPair sum{i == j ? -1.0 : 0.0, 0, 0};
            for (std::size_t k = 0; k < n; ++k) {
                const CertifiedPair& x = w.words[k][n + j];
                sum = sum + typed[i][k].value * CertifiedPair{x.hi, x.lo, 0};
            }
            residual = std::max(residual, std::fabs(sum.hi + sum.lo));
        }
    }
    return residual;
}

// The same in 113-bit arithmetic, the inverse in columns [n, 2n) of `reduced`.
Wide wide_residual(const TypedMatrix& typed, const std::vector<std::vector<Wide>>& reduced, std::size_t n) {
    Wide residual = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            Wide sum = 0;
            for (std::size_t k = 0; k < n; ++k) sum += typed[i][k].value * reduced[k][n + j];
            residual = std::max(residual, wide_abs(sum - (i == j ? Wide(1) : Wide(0))));
        }
    }
    return residual;
}

template <class Number>
void inverse(const Matrix& a, const std::string& text, SolutionBundle& bundle, DoneOnce<DoubleInverse>& once) {
    const std::size_t n = a.size();
    const MatrixOf<Number> typed = read_matrix<Number>(text, a);
    const MatrixOf<Number> augmented_typed = with_identity(typed);
    auto w = reduce_typed(augmented_typed);
    const ExactCheck check = decisions(w, text, n, true, bundle);
    if (check.overruled) {
        const auto& found = check.exact->pivot_columns;
        if (std::count_if(found.begin(), found.end(), [n](std::size_t c) { return c < n; }) < static_cast<std::ptrdiff_t>(n)) {
            throw std::runtime_error("Matrix is singular and has no inverse");
        }
        require_digits<Number>(0);
    }
    w.widen_inverse_bounds(typed);
    // The residual judges the inverse as the elimination computed it: the rounding of its entries
    // balances out in A·X, which exact zeros put in the place of some would upset by their
    // rounding, however far below the entries' scale.
    std::vector<std::vector<Wide>> computed;
    if constexpr (!confirms_only<Number>) {
        if (settles(check)) computed = w.values;
        settle_exact_zeros(w, check);
    }
    if (w.pivots_before(n) < n) throw std::runtime_error("Matrix is singular and has no inverse");
    const int inverse_digits_left = wide_digits(w, n, 2 * n);
    require_digits<Number>(inverse_digits_left);

    const ShownInverse s = shown_inverse(a, once);
    const Matrix& inv = s.d.inverse;
    std::string note = recomputed_note<Number>("which finds the matrix regular where the double elimination did not");
    if (s.d.regular) {
        if (confirms_only<Number> && s.digits == 0) throw UndecidedInDouble();
        if (s.digits > 0 && agrees(s.shown, w, n, s.digits)) {
            double_inverse_answer(bundle, a, inv, s.shown, s.condition, s.digits);
            zeros_of(w, n, 2 * n).state(bundle.verification);
            return;
        }
        int agreed = shown_digits;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const auto& x = w.entry(i, n + j);
                if (entry_digits(x) > 0 && !indistinguishable_from_zero(x)) {
                    agreed = std::min(agreed, digits_agreeing(inv[i][j], x));
                } else if (inv[i][j] != 0.0) {
                    agreed = 0;
                }
            }
        }
        note = recomputed_note<Number>(agreement_text(agreed));
    }
    int confirmed = shown_digits;
    std::string replayed;
    if constexpr (!confirms_only<Number>) {
        confirmed = replay_digits(augmented_typed, w, n, 2 * n);
        replayed = replay_text(confirmed);
    }
    const int shown = shown_wide_digits<Number>(bundle, typed, inverse_digits_left, confirmed);
    bundle.answer = wide_matrix_text(w, n, 2 * n, shown);
    // The typed matrix times the recomputed inverse, in the arithmetic of the recomputation.
    bool small = false;
    std::string figure;
    if constexpr (confirms_only<Number>) {
        const double residual = pair_residual(typed, w, n);
        small = residual <= residual_tolerance;
        figure = check_figure(residual);
    } else {
        const Wide residual = wide_residual(typed, computed.empty() ? w.values : computed, n);
        small = residual <= static_cast<Wide>(residual_tolerance);
        figure = wide_figure(residual);
    }
    bundle.verification.status =
        small && confirmed >= shown ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = "A×A⁻¹ identity residual";
    bundle.verification.evidence = "max absolute residual = " + figure + "; tolerance = 1e-8" + note + replayed;
    zeros_of(w, n, 2 * n).state(bundle.verification);
}

void rank_answer(SolutionBundle& bundle, std::size_t found) {
    bundle.answer = "rank(A) = " + count_text(found);
    bundle.steps.push_back({"MATRIX_RANK", "Reduce to RREF and count non-zero rows.", bundle.answer});
}

template <class Number>
void rank(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    const MatrixOf<Number> typed = read_matrix<Number>(text, a);
    auto w = reduce_typed(typed);
    if constexpr (!confirms_only<Number>) {
        if (const ExactCheck check = decisions(w, text, a.front().size(), false, bundle); check.overruled) {
            const ExactElimination* exact = &*check.exact;
            const std::size_t found = exact->pivot_columns.size();
            rank_answer(bundle, found);
            const std::optional<ExactElimination> replay = eliminate_exactly(transposed(*typed_fractions(text)));
            bundle.verification = rank_record(found, replay->pivot_columns.size());
            bundle.verification.evidence += exact_note("which decides the rank that the 113-bit elimination took within its rounding (" +
                                                       count_text(w.pivot_columns.size()) + ")");
            return;
        }
    }
    const std::size_t found = w.pivot_columns.size();
    const std::size_t double_rank = reduce(a, nullptr).significant_rows();
    // A rank the double elimination misjudged is the 113-bit computation's to state.
    if (confirms_only<Number> && double_rank != found) throw UndecidedInDouble();
    rank_answer(bundle, found);
    bundle.verification = typed_rank_check(typed, found);
    if (double_rank != found) {
        bundle.verification.evidence += recomputed_note<Number>(
            "which decides the rank that the double elimination misjudged (" + count_text(double_rank) + ")");
    }
}

void rank(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) { rank<decltype(number)>(a, text, b); });
}

double eliminate_determinant(Matrix a) {
    const std::size_t n = a.size();
    Elimination e(std::move(a));
    double det = 1.0;
    for (std::size_t j = 0; j < n; ++j) {
        if (j + 1 == n) {
            if (e.at(j, j) == 0.0) return 0.0;
            det *= e.at(j, j);
            break;
        }
        const std::size_t p = e.pivot_row(j, j);
        if (e.at(p, j) == 0.0) return 0.0;
        if (p != j) {
            e.swap_rows(p, j);
            det = -det;
        }
        det *= e.at(j, j);
        for (std::size_t q = j + 1; q < n; ++q) e.subtract(q, j, j, e.at(q, j) / e.at(j, j), j);
    }
    return det;
}

// det(Aᵀ) = det(A), taken from the pivots of the transpose's echelon form.
double transposed_determinant(const Matrix& a) {
    Elimination e(transposed(a));
    const Echelon echelon = forward_eliminate(e);
    if (echelon.pivots.size() < a.size()) return 0.0;
    double det = echelon.odd_swaps ? -1.0 : 1.0;
    for (const auto& [r, c] : echelon.pivots) det *= e.at(r, c);
    return det;
}

// |x| divided by the product of the row lengths of `a` (a bound on |det(A)|: the volume the rows
// span is at most the product of their lengths),
// divided row by row so that neither the bound nor the quotient overflows.
double relative_to_row_lengths(double x, const Matrix& a) {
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

void add_determinant_step(SolutionBundle& bundle) {
    bundle.steps.push_back({"MATRIX_ELIMINATION",
                            "Use elimination; pivots multiply to the determinant and each row swap changes the sign.",
                            bundle.answer});
}

// The double determinant as the answer, with its replay record and (for an ill-conditioned
// matrix) the warning.
void double_determinant_answer(SolutionBundle& bundle, const Matrix& a, double det, double condition, int digits) {
    bundle.answer = "det(A) = " + pretty(shown_value(det, digits));
    add_determinant_step(bundle);
    bundle.verification = determinant_check(a, det);
    if (digits < shown_digits) {
        warn_ill_conditioned(bundle, condition, digits);
        bundle.verification.evidence += reliability_note(condition, digits);
    }
}

// The double elimination's determinant and the digits its condition leaves: a zero determinant
// is exact (elimination found no pivot); any other carries the relative error of the pivots,
// which grows with the condition number.
double double_determinant(const Matrix& a, double& condition, int& digits) {
    // An overflowing double keeps pretty()'s refusal.
    const double det = finite_result(eliminate_determinant(a));
    condition = det == 0.0 ? 1.0 : conditioning(a).determinant;
    digits = condition_digits(condition);
    return det;
}

// The determinant that the exact elimination found where the 113-bit one took a pivot for zero,
// with the exact elimination of the transpose as its replay.
void exact_determinant_answer(SolutionBundle& bundle, const Matrix& a, const ExactElimination& exact, const std::string& text) {
    const auto quotient = [](const ExactElimination& e) {
        return format_wide(*read_wide(e.determinant) / *read_wide(e.denominator), shown_digits);
    };
    const std::string det = quotient(exact);
    const std::string replay = quotient(*eliminate_exactly(transposed(*typed_fractions(text))));
    bundle.answer = "det(A) = " + det;
    add_determinant_step(bundle);
    const std::string evidence = "determinant = " + det +
                                 exact_note("the double elimination gave " + check_figure(eliminate_determinant(a)) +
                                            "; exact elimination of the transpose gives " + replay);
    bundle.verification = {replay == det ? VerificationStatus::verified_exact : VerificationStatus::verification_failed,
                           "independent elimination replay", evidence};
}

template <class Number>
void determinant(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    const std::size_t n = a.size();
    const MatrixOf<Number> typed = read_matrix<Number>(text, a);
    auto w = reduce_typed(typed);
    if constexpr (!confirms_only<Number>) {
        if (const ExactCheck check = decisions(w, text, n, false, bundle); check.overruled) {
            const ExactElimination* exact = &*check.exact;
            exact_determinant_answer(bundle, a, *exact, text);
            return;
        }
    }
    const Number recomputed = w.determinant(n);
    if constexpr (!confirms_only<Number>) {
        const Wide size = wide_abs(recomputed.value);
        if (w.pivots_before(n) == n && !(size > 0 && size < size * 2)) {
            // A product of pivots past the wide range (typed exponents in the thousands) is no 0.
            throw std::runtime_error("The determinant lies beyond the range of the 113-bit arithmetic (about 1e±4900)");
        }
    }
    const int recomputed_digits = entry_digits(recomputed);
    require_digits<Number>(recomputed_digits);

    double condition = 0;
    int digits = 0;
    const double det = double_determinant(a, condition, digits);
    if (std::isfinite(condition) && recomputed_digits >= digits && double_agrees(shown_value(det, digits), recomputed, digits)) {
        double_determinant_answer(bundle, a, det, condition, digits);
        return;
    }
    if constexpr (confirms_only<Number>) {
        throw UndecidedInDouble();
    } else {
        const Wide wide_det = recomputed.value;
        // det(Aᵀ) = det(A) once more, by the wide elimination of the typed transpose.
        const Wide replay = reduce_typed(transposed(typed)).determinant(n).value;
        int confirmed = 0;
        if (replay == 0 || wide_det == 0) {
            confirmed = replay == wide_det ? shown_digits : 0;
        } else {
            confirmed = reliable_digits(static_cast<double>(wide_abs(replay - wide_det) / wide_abs(wide_det)));
        }
        const int kept = shown_wide_digits<Number>(bundle, typed, recomputed_digits, confirmed);
        const std::string shown = entry_text(recomputed, kept);
        bundle.answer = "det(A) = " + shown;
        add_determinant_step(bundle);
        const std::string note = recomputed_note<Number>(
            "the double elimination gave " + check_figure(det) + "; elimination of the transpose gives " +
            wide_figure(replay) + ", agreeing on " + count_text(static_cast<std::size_t>(confirmed)) + " significant digits");
        const std::string evidence = "determinant = " + shown + note;
        bundle.verification = check_record("independent elimination replay", evidence, confirmed >= kept, evidence);
    }
}

void determinant(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    if (a.size() != a.front().size()) throw std::runtime_error("Determinant requires a square matrix");
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) { determinant<decltype(number)>(a, text, b); });
}

void inverse(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    if (a.front().size() != a.size()) throw std::runtime_error("Matrix inverse requires a square matrix");
    DoneOnce<DoubleInverse> once;
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) { inverse<decltype(number)>(a, text, b, once); });
    once.give_steps(bundle);
}

}  // namespace

Matrix rref(Matrix matrix, std::vector<Step>* steps) { return reduce(std::move(matrix), steps).take(); }

Verification reduction_check(const Matrix& a, const Matrix& reduced) {
    const std::string method = "row-operation replay";
    const std::string evidence = "RREF recomputed from the original matrix";
    const bool same_shape =
        reduced.size() == a.size() &&
        std::all_of(reduced.begin(), reduced.end(), [&a](const auto& row) { return row.size() == a.front().size(); });
    if (!same_shape) return check_record(method, evidence, false, "reduced form does not have the matrix's shape");

    // Recompute the reduced form by back substitution and compare at the scale of its entries.
    const Matrix check = reduce_by_back_substitution(a);
    double difference = 0.0;
    double scale = 1.0;
    for (std::size_t i = 0; i < reduced.size(); ++i) {
        for (std::size_t j = 0; j < reduced[i].size(); ++j) {
            difference = std::max(difference, gap(reduced[i][j], check[i][j]));
            scale = std::max(scale, std::fabs(reduced[i][j]));
        }
    }
    const double tolerance = residual_tolerance * scale;
    if (!(difference <= tolerance)) {
        return check_record(method, evidence, false,
                            "RREF recomputed from the original matrix differs by " + check_figure(difference) +
                                "; tolerance = " + check_figure(tolerance));
    }
    // Close values are not enough: the pattern of exact ones and zeros is what makes the form
    // reduced, and its number of non-zero rows must be the rank found the other way round.
    std::size_t leading = 0;
    const std::string broken = echelon_break(reduced, leading);
    if (!broken.empty()) return check_record(method, evidence, false, broken);
    const std::size_t replay = pivots_of_transpose(a);
    return check_record(method, evidence, replay == leading,
                        "non-zero rows in RREF = " + count_text(leading) + "; replay on the transpose gives rank " +
                            count_text(replay));
}

namespace {

Verification system_record(std::size_t rank_a, std::size_t rank_ab, const Matrix& augmented, const SystemVerdict& verdict) {
    const std::size_t n = augmented.front().size() - 1;
    const std::string ranks = "replay on the transpose gives rank(A) = " + count_text(rank_a) + ", rank([A|b]) = " +
                              count_text(rank_ab);
    if (!verdict.consistent) {
        return check_record("augmented rank test", "Row 0 = nonzero found in RREF", rank_a < rank_ab, ranks);
    }
    if (verdict.rank < n) {
        return check_record("coefficient rank test", "rank(A) = rank([A|b]) < number of unknowns",
                            rank_a == verdict.rank && rank_ab == verdict.rank,
                            "elimination gives rank(A) = " + count_text(verdict.rank) + "; " + ranks);
    }

    // The residual is judged at the scale of the numbers that made it: the right-hand sides
    // and every product a_ik·x_k, whose rounding can leave far more than 1e-8 · |b| where
    // large terms cancel.
    const std::vector<double>& x = verdict.solution;
    double residual = x.size() == n ? 0.0 : HUGE_VAL;
    double scale = 1.0;
    for (const auto& row : augmented) {
        if (x.size() != n) break;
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
    std::string evidence =
        "max absolute residual = " + check_figure(residual) + "; scaled tolerance = " + check_figure(tolerance);
    // A small residual shows a solution; that it is the only one takes full rank.
    const bool unique = rank_a == n && rank_ab == n;
    const bool passed = std::isfinite(residual) && residual <= tolerance && unique;
    if (!unique) evidence += "; " + ranks;
    return {passed ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed, "Ax=b residual",
            std::move(evidence)};
}

}  // namespace

Verification system_check(const Matrix& augmented, const SystemVerdict& verdict) {
    return typed_system_check(exact_typed(augmented), augmented, verdict);
}

Verification rank_check(const Matrix& a, std::size_t rank) { return typed_rank_check(exact_typed(a), rank); }

Verification determinant_check(const Matrix& a, double det) {
    const double replay = transposed_determinant(a);
    const double difference = det == replay ? 0.0 : relative_to_row_lengths(std::fabs(det - replay), a);
    return check_record("independent elimination replay", "determinant = " + check_figure(det),
                        difference <= residual_tolerance,
                        "determinant = " + check_figure(det) + "; elimination of the transpose gives " +
                            check_figure(replay));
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
        // The solvers that eliminate decide from the entries as typed.
        if (t == "transpose") {
            solve_transpose(a, bundle);
        } else if (t == "trace") {
            solve_trace(a, spec.input, bundle);
        } else if (t == "rank") {
            rank(a, spec.input, bundle);
        } else if (is_one_of(t, {"eigen", "eigenvalues", "eigenvalues_eigenvectors"})) {
            solve_eigenvalues(a, spec.input, bundle);
        } else if (is_one_of(t, {"determinant", "determinants"})) {
            determinant(a, spec.input, bundle);
        } else if (t == "inverse") {
            inverse(a, spec.input, bundle);
        } else if (is_one_of(t, {"linear_system", "solve_system"})) {
            linear_system(a, spec.input, bundle);
        } else {
            row_reduction(a, spec.input, bundle);
            if (!t.empty() && t != "rref") warn_unknown_topic(bundle, spec.topic, "rref");
        }
    }
    return bundle;
}

}  // namespace vantrel
