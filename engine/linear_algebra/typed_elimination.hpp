// The second computation of the linear-algebra solver: a matrix read once more from the text the
// student typed and computed with an error bound on every number, first on certified pairs (most
// matrices), on bounded 113-bit numbers where those bounds leave a decision open. Each solver
// is written once, as a template on the number (CertifiedPair or Bounded), and run on both:
// the pair computation only confirms the double answer, or throws UndecidedInDouble; the 113-bit
// one decides everything else. Its zero tests are the solver's rank, singularity and consistency
// decisions, and its values are what an answer shows where the double computation has lost
// digits.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/certified_pair.hpp"
#include "engine/core/fraction.hpp"
#include "engine/core/model.hpp"
#include "engine/core/precision.hpp"
#include "engine/maths/matrix_text.hpp"

namespace vantrel {

// --- the numbers ---

// The 113-bit computation runs on the core's bounded numbers: a Wide value, an absolute bound and
// the scale of the terms that cancelled into it, shown by the core's one rule (its reliable
// digits, 0 where value and bound lie below the scale's 12th digit, or nothing).

// The pair computation only confirms double answers: whatever else an answer needs is the
// 113-bit computation's to state.
template <class Number>
inline constexpr bool confirms_only = std::is_same_v<Number, CertifiedPair>;

// The exact number `value` (a small whole number or a power of two) in either computation.
template <class Number>
Number exactly(double value) {
    if constexpr (confirms_only<Number>) {
        return CertifiedPair{value, 0, 0};
    } else {
        return Bounded{value, 0, 0};
    }
}

// A refusal: the 113-bit computation throws `message`; the pair computation leaves the decision
// to it.
template <class Number>
[[noreturn]] void refuse(const char* message) {
    if constexpr (confirms_only<Number>) {
        throw UndecidedInDouble();
    } else {
        throw std::runtime_error(message);
    }
}

// Whether the calculator knows `e` to the 113-bit level of its own value (a decimal, a sum,
// product or power of decimals, pi, a function of them), rather than only to a bound far above its
// last digits (a cancellation, a library function's rounding).
inline bool known_closely(const Bounded& e) { return e.error <= static_cast<Wide>(fine_bound) * wide_abs(e.value); }

// Whether the calculator's bound of `e` leaves it no digit of its own: a zero on its scale that is
// not exactly 0 (3·(1/3 − 1/3), 1e50 + 1 − 1e50), or a value within a coarser bound (2^(10^-50) − 1).
inline bool without_digits(const Bounded& e) { return e.error > 0 && !(e.error < wide_abs(e.value)); }

// True when the bound of `x` leaves it no digit of its own (0 included): the rule then shows it as
// 0 on its scale or refuses it. On a pair, true for an exact zero, false for a value clear of its
// bound; UndecidedInDouble otherwise.
inline bool within_bound(const Bounded& x) { return !(x.error < wide_abs(x.value)); }
inline bool within_bound(const CertifiedPair& x) { return indistinguishable_from_zero(x); }

// The value of a number of either computation in Wide.
inline Wide wide_value(const Bounded& x) { return x.value; }
inline Wide wide_value(const CertifiedPair& x) { return static_cast<Wide>(x.hi) + static_cast<Wide>(x.lo); }
// The bound of a number of either computation in Wide.
inline Wide wide_bound(const Bounded& x) { return x.error; }
inline Wide wide_bound(const CertifiedPair& x) { return static_cast<Wide>(x.error); }

// --- the digits a number shows ---

// The digits the rule shows of `v`: its reliable digits, 12 for a value shown as 0, 0 for one it
// refuses. On a pair (and its Certified), 12 for an exact zero; throws UndecidedInDouble for a
// value within its bound of zero (the 113-bit twin decides it).
int entry_digits(const Bounded& v);
int entry_digits(const Certified& v);
int entry_digits(const CertifiedPair& v);

// `v` written with `digits` significant digits: its Wide value correctly rounded to them, "0" for
// a value the rule shows as 0. A pair is written only with all 12 of its double's own digits,
// where its bound grants them (throws UndecidedInDouble otherwise).
std::string entry_text(const Bounded& v, int digits);
std::string entry_text(const CertifiedPair& v, int digits);

// Whether pretty() writes the double `shown` (a value as an answer shows it with `digits`
// significant digits) as the exact value within the bound of `v` shows those digits: the double
// answer is then the right one. For all 12 digits this is the core's decision (show_number: the
// double's own text is the one to write); for fewer (the double answer of an ill-conditioned
// matrix, rounded to the digits its condition leaves) the number's value rounded to them, where
// its bound grants them. On a pair (and its Certified), throws UndecidedInDouble where the bound
// cannot tell.
bool double_agrees(double shown, const Bounded& v, int digits = shown_digits);
bool double_agrees(double shown, const Certified& v, int digits = shown_digits);
bool double_agrees(double shown, const CertifiedPair& v, int digits = shown_digits);

// The values an answer shows as 0 on their scale without an exact 0: the rule states them, with
// their bound, in a verified_numerical record.
struct ZeroStatement {
    Wide distance = 0;  // the largest |value| + bound of such a value
    Wide scale = 0;     // the scale of that value

    void note(const Bounded& v);
    // The pairs show no such value: they leave it to the 113-bit computation.
    void note(const CertifiedPair&) {}
    // Appends the statement to the record's evidence (an exact status becomes numerical); nothing
    // where no value was noted.
    void state(Verification& record) const;
};

// Every entry of columns [first, end) of the reduced form `w`, noted.
template <class Reduction>
ZeroStatement zeros_of(const Reduction& w, std::size_t first, std::size_t end) {
    ZeroStatement zeros;
    for (std::size_t i = 0; i < w.rows(); ++i) {
        for (std::size_t j = first; j < end; ++j) zeros.note(w.entry(i, j));
    }
    return zeros;
}

// --- reading the entries as typed ---

// One entry text read for the 113-bit computation by the calculator (which throws its messages
// for a bad entry).
Bounded typed_entry(std::string_view text);

// The exact fraction of one entry text, where the calculator proves one (typed decimals and
// fractions, their sums, products, quotients and whole powers); nothing otherwise.
std::optional<Fraction> exact_fraction(std::string_view text);

// An exact fraction of the typed numbers in the arithmetic of the other computations, or nothing
// where an entry has none or a result does not fit: what proves a value exactly 0.
struct ExactNumber {
    std::optional<Fraction> fraction;
};
ExactNumber operator+(const ExactNumber& x, const ExactNumber& y);
ExactNumber operator-(const ExactNumber& x);
ExactNumber operator-(const ExactNumber& x, const ExactNumber& y);
ExactNumber operator*(const ExactNumber& x, const ExactNumber& y);
inline bool proved_zero(const ExactNumber& x) { return x.fraction && x.fraction->numerator == 0; }

// The exact fractions of the entries of the matrix `text`, where the calculator proves every one
// (typed decimals and fractions, their sums, products, quotients and whole powers); nothing
// otherwise.
std::optional<std::vector<std::vector<Fraction>>> typed_fractions(const std::string& text);

// Whether an entry text names pi, e or a function: its value is then known to the calculator's
// bound rather than exactly from its decimals.
bool names_values(std::string_view text);

// One entry read for the pair computation: its pair (an exact reading of a plain decimal of up
// to 19 digits with an exponent within ±22, the calculator's double and bound otherwise), and the
// factors 2^twos·5^fives of a denominator that makes it a whole number (a plain decimal, or a
// double with no bound), when it is known that way.
struct CertifiedEntry {
    CertifiedPair value;
    bool rational = false;
    int twos = 0;
    int fives = 0;
};

// One entry text read by the calculator in double. Throws UndecidedInDouble where the double
// cannot bound it, and, unless `named` allows them, for an entry with pi, e or a function (an
// elimination states the zero decisions such entries take, which the 113-bit elimination
// does), besides the calculator's own failures.
CertifiedEntry certified_entry(std::string_view text, bool named = false);

using TypedMatrix = std::vector<std::vector<Bounded>>;
using WideMatrix = std::vector<std::vector<Wide>>;
using CertifiedMatrix = std::vector<std::vector<CertifiedEntry>>;
// The matrix an elimination on `Number` reads.
template <class Number>
using MatrixOf = std::conditional_t<confirms_only<Number>, CertifiedMatrix, TypedMatrix>;

// The entries of `text`, which parse_matrix has read into `values` (the same shape).
TypedMatrix typed_matrix(const std::string& text, const Matrix& values);
CertifiedMatrix certified_matrix(const std::string& text, bool named = false);

// The matrix `text` (read by parse_matrix into `values`) as an elimination on `Number` reads it:
// on pairs, entries with pi, e or functions leave it to the 113-bit elimination.
template <class Number>
MatrixOf<Number> read_matrix(const std::string& text, const Matrix& values) {
    if constexpr (confirms_only<Number>) {
        return certified_matrix(text);
    } else {
        return typed_matrix(text, values);
    }
}

// The number of one entry.
inline const Bounded& number(const Bounded& e) { return e; }
inline const CertifiedPair& number(const CertifiedEntry& e) { return e.value; }

// The numbers of the matrix `text` and of the vector `text` (read by parse_matrix or
// parse_vector into `values`), for the operations that need no elimination.
template <class Number>
std::vector<std::vector<Number>> matrix_numbers(const std::string& text, const Matrix& values) {
    std::vector<std::vector<Number>> numbers;
    if constexpr (std::is_same_v<Number, ExactNumber>) {
        for (const auto& row : matrix_entry_texts(text)) {
            numbers.emplace_back();
            for (const std::string& e : row) numbers.back().push_back({exact_fraction(e)});
        }
    } else if constexpr (confirms_only<Number>) {
        for (const auto& row : certified_matrix(text, true)) {
            numbers.emplace_back();
            for (const CertifiedEntry& e : row) numbers.back().push_back(e.value);
        }
    } else {
        numbers = typed_matrix(text, values);
    }
    return numbers;
}

std::vector<Bounded> typed_vector(const std::string& text, const std::vector<double>& values);
std::vector<CertifiedEntry> certified_vector(const std::string& text, bool named = false);

template <class Number>
std::vector<Number> vector_numbers(const std::string& text, const std::vector<double>& values) {
    if constexpr (std::is_same_v<Number, ExactNumber>) {
        std::vector<Number> numbers;
        for (const std::string& e : vector_entry_texts(text)) numbers.push_back({exact_fraction(e)});
        return numbers;
    } else if constexpr (confirms_only<Number>) {
        std::vector<Number> numbers;
        for (const CertifiedEntry& e : certified_vector(text, true)) numbers.push_back(e.value);
        return numbers;
    } else {
        return typed_vector(text, values);
    }
}

// The doubles of `values` taken as the exact numbers typed.
TypedMatrix exact_typed(const Matrix& values);

// The transpose of a matrix of any entries (doubles, typed or certified ones).
template <class Entry>
std::vector<std::vector<Entry>> transposed(const std::vector<std::vector<Entry>>& m) {
    std::vector<std::vector<Entry>> t(m.front().size(), std::vector<Entry>(m.size()));
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = 0; j < m[i].size(); ++j) t[j][i] = m[i][j];
    }
    return t;
}

// A square matrix followed by the identity's columns `one` and `zero`, for the inverse.
template <class Entry>
std::vector<std::vector<Entry>> with_identity(std::vector<std::vector<Entry>> m, const Entry& one, const Entry& zero) {
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = 0; j < m.size(); ++j) m[i].push_back(i == j ? one : zero);
    }
    return m;
}

// A typed square matrix followed by the identity's columns, for the inverse.
TypedMatrix with_identity(const TypedMatrix& m);
CertifiedMatrix with_identity(const CertifiedMatrix& m);

// --- the eliminations ---

// Gauss–Jordan elimination with partial pivoting over all columns, in 113-bit arithmetic. Each
// entry's bound is the calculator's bounds of entries it could not follow to the 113-bit level
// carried through to first order, plus four times the perturbation of the typed numbers that the
// wide reading and roundings amount to (a backward bound: a very ill-conditioned matrix can leave
// its values fewer digits than it suggests, which a second elimination in another order shows),
// and its scale the largest of the terms it was computed from. A column has no pivot where no
// candidate has a reliable digit; `decided` is false when such a candidate is not zero on its
// scale (whether it is zero is then not known), and it is taken as zero to go on.
struct WideReduction {
    WideMatrix values;                             // the reduced row echelon form
    std::vector<std::vector<long double>> bounds;  // an error bound on each of its entries
    std::vector<std::vector<long double>> scales;  // the scale of each of its entries
    std::vector<std::size_t> pivot_columns;        // of the pivot rows, top to bottom
    bool decided = true;
    // The largest bound within which an entry that was not exactly 0 was taken as zero (0 when
    // every zero decision was on an exact zero).
    long double zero_bound = 0;
    // The product of the pivots, its sign changed by each row exchange, a bound on its relative
    // error and the product of the pivots' scales: the determinant when the matrix is square and
    // every column has a pivot.
    Wide pivot_product = 1;
    long double pivot_product_error = 0;
    long double pivot_product_scale = 1;

    std::size_t rows() const { return values.size(); }
    // Pivots in the columns before `columns`.
    std::size_t pivots_before(std::size_t columns) const;
    Bounded entry(std::size_t i, std::size_t j) const;
    // The determinant of the first `n` columns of a square matrix: 0 (exactly) when a column has
    // no pivot, the pivot product with its bound otherwise.
    Bounded determinant(std::size_t n) const;
    // For the reduction of typed equations A·X = B (`typed` holds A's `unknowns` columns and B's,
    // all of A's columns with pivots) carried out on the identity's columns from column
    // `transform` on, which end as the row operations' product E: raises the bound of each entry
    // of the solution X (the `solutions` columns after A's) to the first-order effect of the typed
    // entries' own bounds D_A and D_B, (|E|·(D_B + D_A·|X|))_ij, which an ill-conditioned matrix
    // makes far larger than the rounding its elimination followed: an entry below it (an exact 0
    // computed as 1e-25 beside entries of 1e9) is then zero.
    void widen_solution_bounds(const TypedMatrix& typed, std::size_t unknowns, std::size_t solutions,
                               std::size_t transform);
    // The same for the inverse: the reduction of the typed square matrix beside the identity
    // (with_identity(typed)), whose solution X of A·X = I is E itself: (|X|·D·|X|)_ij.
    void widen_inverse_bounds(const TypedMatrix& typed);
};

// The same elimination on certified pairs. A pivot is nonzero when it is clear of its bound. It
// is zero when its bound is below the smallest nonzero value it could have: every entry of a
// partly eliminated matrix of rationals is a quotient of minors, whose denominator divides the
// row's scale times the pivot rows' minor, which is at most the product of the pivot rows'
// lengths (the volume the rows span). Anything else throws UndecidedInDouble, and the solver runs
// the 113-bit elimination. Its pivot choices may differ from the 113-bit one's where values are
// close; its reduced form, pivot columns and determinant are the same.
struct CertifiedReduction {
    std::vector<std::vector<CertifiedPair>> words;  // the reduced row echelon form
    std::vector<std::size_t> pivot_columns;         // of the pivot rows, top to bottom
    CertifiedPair pivot_product{1, 0, 0};           // the determinant when square and of full rank
    // Every zero decision is taken or left to the 113-bit elimination.
    static constexpr bool decided = true;
    static constexpr long double zero_bound = 0;

    std::size_t rows() const { return words.size(); }
    std::size_t pivots_before(std::size_t columns) const;
    const CertifiedPair& entry(std::size_t i, std::size_t j) const { return words[i][j]; }
    // Entry (i, j) as a double with its bound.
    Certified value(std::size_t i, std::size_t j) const { return words[i][j].certified(); }
    CertifiedPair determinant(std::size_t n) const;
    // The pairs' bounds hold the entries' own bounds already, carried forward through every
    // operation.
    void widen_inverse_bounds(const CertifiedMatrix&) const {}
};

// The reduced form of `m`; the wide elimination seeks pivots in the columns before `pivot_limit`
// only, and carries the others along for their values (their bounds are left 0).
WideReduction reduce_typed(const TypedMatrix& m, std::size_t pivot_limit = std::string::npos);
CertifiedReduction reduce_typed(const CertifiedMatrix& m);

// Runs a solver's double computation with its carried bounds (`fast`) on a copy of the bundle,
// and where a decision is open there, the 113-bit one (`slow`) on another copy.
template <class Fast, class Slow>
void decide(SolutionBundle& bundle, Fast fast, Slow slow) {
    bundle = certified_or_wide(
        [&] {
            SolutionBundle b = bundle;
            fast(b);
            return b;
        },
        [&] {
            SolutionBundle b = bundle;
            slow(b);
            return b;
        });
}

// `solve(number, bundle)` on certified pairs, and where they leave a decision open, on the
// 113-bit numbers; `number` is a value of the type to compute in.
template <class Solve>
void decide_with_twins(SolutionBundle& bundle, Solve solve) {
    decide(
        bundle, [&](SolutionBundle& b) { solve(CertifiedPair{}, b); }, [&](SolutionBundle& b) { solve(Bounded{}, b); });
}

// The message of a decision that the typed entries leave open.
inline constexpr const char* undecided_message =
    "The entries as typed cannot decide the rank of this matrix: after elimination an entry lies within the "
    "rounding error of the entries computed with functions or constants, so whether it is zero is not known";

}  // namespace vantrel
