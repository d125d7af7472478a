// The second computation of the linear-algebra solver: a matrix read once more from the text the
// student typed and eliminated with an error bound on every entry, first in double words (most
// matrices), to 113-bit precision where those bounds leave a decision open. Its zero tests are
// the solver's rank, singularity and consistency decisions, and its values are what an answer
// shows where the double computation has lost digits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/double_double.hpp"
#include "engine/core/model.hpp"
#include "engine/core/precision.hpp"
#include "engine/maths/matrix_text.hpp"

namespace vantrel {

// One entry as typed: the calculator's bounded Wide value of its text, and whether that bound is
// at the 113-bit level (a decimal, or an entry the calculator follows to 113 bits: sums,
// products, quotients and powers of decimals, pi and e, sin(pi/6), sqrt(2), 1+sin(0)) or coarser
// (an entry through a function the calculator takes from the double library, as ln(2)), whose
// zero decisions are then unknown. `named` says that the text uses pi, e or a function. The
// elimination adds and compares the bounds in extended precision: its zero decisions and digit
// counts are taken on the bound rounded to it.
struct TypedEntry {
    Wide value = 0;
    long double bound = 0;
    bool exact = true;
    bool named = false;
};
using TypedMatrix = std::vector<std::vector<TypedEntry>>;
using WideMatrix = std::vector<std::vector<Wide>>;

// One entry text, read by the calculator (which throws its messages for a bad entry).
TypedEntry typed_entry(std::string_view text);

// The entries of `text`, which parse_matrix has read into `values` (the same shape).
TypedMatrix typed_matrix(const std::string& text, const Matrix& values);

// The entries of `text`, which parse_vector has read into `values`.
std::vector<TypedEntry> typed_vector(const std::string& text, const std::vector<double>& values);

// The shared bounded arithmetic on typed values, carrying whether the bound stays at the 113-bit
// level and whether a named value reached the result.
TypedEntry typed_sum(const TypedEntry& a, const TypedEntry& b);
TypedEntry typed_negative(TypedEntry a);
TypedEntry typed_product(const TypedEntry& a, const TypedEntry& b);
// An infinite bound where b is within its bound of zero.
TypedEntry typed_quotient(const TypedEntry& a, const TypedEntry& b);
// The square root of a ≥ 0, bounded by bound/√a or √bound, whichever is smaller.
TypedEntry typed_sqrt(const TypedEntry& a);

// The digits that the bound of `v` leaves reliable: 12 for a value within its bound of zero
// that no inexact entry reached (it is zero), 0 for one that an inexact entry did.
int typed_digits(const TypedEntry& v);

// `v` written as show_number writes its bounded value, the Wide value correctly rounded to
// `digits` significant digits; "0" for a value within its bound of zero.
std::string typed_text(const TypedEntry& v, int digits);

// Whether pretty() writes the double `shown` (a value as an answer shows it with `digits`
// significant digits) as the wide value `v` shows those digits, all of which its bound leaves
// reliable: the double answer is then the right one.
bool double_agrees(double shown, const TypedEntry& v, int digits = shown_digits);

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

// Gauss–Jordan elimination with partial pivoting over all columns. Each entry's bound is the
// calculator's rounding of inexact entries carried through to first order, plus four times the
// perturbation of the typed numbers that the wide reading and roundings amount to (a backward
// bound: a very ill-conditioned matrix can leave its values fewer digits than it suggests,
// which a second elimination in another order shows). An entry is zero when its magnitude is
// within its bound; `decided` is false when such an entry depends on an inexact entry (whether
// it is zero is then not known), and it is taken as zero to go on.
struct WideReduction {
    WideMatrix values;                           // the reduced row echelon form
    std::vector<std::vector<long double>> bounds;  // an error bound on each of its entries
    std::vector<std::vector<bool>> inexact;        // entries computed from an inexact entry
    std::vector<std::size_t> pivot_columns;        // of the pivot rows, top to bottom
    bool decided = true;
    // The largest bound within which an entry that was not exactly 0 was taken as zero (0 when
    // every zero decision was on an exact zero).
    long double zero_bound = 0;
    // The product of the pivots, its sign changed by each row exchange, and a bound on its
    // relative error: the determinant when the matrix is square and every column has a pivot.
    Wide pivot_product = 1;
    long double pivot_product_error = 0;

    // Pivots in the columns before `columns`.
    std::size_t pivots_before(std::size_t columns) const;
    TypedEntry entry(std::size_t i, std::size_t j) const;
    // The digits that the bounds leave reliable in entry (i, j): 12 for an exact zero and for
    // an entry within its bound of zero that no inexact entry reached (it is zero), else
    // reliable_digits(bound / |value|), 0 when the value is within its bound.
    int digits(std::size_t i, std::size_t j) const;
    // The entry written with `digits` significant digits; "0" for one that is zero.
    std::string text(std::size_t i, std::size_t j, int digits) const;
    // For the reduction of a typed square matrix beside the identity (with_identity(typed)): raises
    // the bound of each entry of the inverse X to the first-order effect of the typed entries'
    // own bounds D, (|X|·D·|X|)_ij, which an ill-conditioned matrix makes far larger than the
    // rounding its elimination followed: an entry below it (an exact 0 computed as 1e-25 beside
    // entries of 1e9) is then zero.
    void widen_inverse_bounds(const TypedMatrix& typed);
};

WideReduction reduce_typed(const TypedMatrix& m);

// --- the first, cheap computation: the same decisions in double words, with carried bounds ---
//
// Most matrices are decided without the 113-bit elimination: their entries are whole numbers or
// short decimals, which an elimination in double-word arithmetic (a value as the unevaluated sum
// of two doubles, about 106 bits, in hardware) carries with a rigorous bound on every entry. A
// pivot is nonzero when it is clear of its bound. It is zero when its bound is below the
// smallest nonzero value it could have: every entry of a partly eliminated matrix of rationals is
// a quotient of minors, whose denominator divides the row's scale times the pivot rows' minor,
// which is at most the product of the pivot rows' lengths (the volume the rows span). Anything else
// throws UndecidedInDouble, and the solver runs the 113-bit elimination.

// A double word: a pair hi + lo (the engine's DoubleDouble) and a bound on its distance from the
// exact value. Each operation is the pair operation, which adds its own rounding of a few units
// of 2^-106 relative to the result (a few error-free steps and a few roundings of terms already
// 2^-53 below the result), and adds that to the bound, so the bounds stay near 106 bits where
// plain doubles would leave 53.
struct DoubleWord {
    double hi = 0;
    double lo = 0;
    double error = 0;

    // The value as a double with a bound that also covers lo.
    Certified certified() const;
    // The word's value without its bound, for the pair arithmetic its operations are made of.
    DoubleDouble pair() const { return {hi, lo}; }
};
DoubleWord operator+(const DoubleWord& x, const DoubleWord& y);
DoubleWord operator-(const DoubleWord& x);
DoubleWord operator-(const DoubleWord& x, const DoubleWord& y);
DoubleWord operator*(const DoubleWord& x, const DoubleWord& y);
// Infinite bound when y's bound reaches y's value.
DoubleWord operator/(const DoubleWord& x, const DoubleWord& y);
// The square root of x ≥ 0; a value within its bound of 0 has the root of its bound as error.
DoubleWord word_sqrt(const DoubleWord& x);

// One entry: its double word (an exact reading of a plain decimal of up to 19 digits with an
// exponent within ±22, the calculator's double and bound otherwise), and the factors
// 2^twos·5^fives of a denominator that makes it a whole number (a plain decimal, or a double
// with no bound), when it is known that way.
struct CertifiedEntry {
    DoubleWord value;
    bool rational = false;
    int twos = 0;
    int fives = 0;
};
using CertifiedMatrix = std::vector<std::vector<CertifiedEntry>>;

// One entry text read by the calculator in double. Throws UndecidedInDouble where the double
// cannot bound it, and, unless `named` allows them, for an entry with pi, e or a function (an
// elimination states the zero decisions such entries take, which the 113-bit elimination
// does), besides the calculator's own failures.
CertifiedEntry certified_entry(std::string_view text, bool named = false);
CertifiedMatrix certified_matrix(const std::string& text, bool named = false);
std::vector<CertifiedEntry> certified_vector(const std::string& text, bool named = false);
CertifiedMatrix with_identity(const CertifiedMatrix& m);

// Gauss–Jordan elimination as reduce_typed does it, in double words with carried bounds; its
// pivot choices may differ where values are close, its reduced form, pivot columns and
// determinant are the same. Throws UndecidedInDouble where a zero decision is open.
struct CertifiedReduction {
    std::vector<std::vector<DoubleWord>> words;  // the reduced row echelon form
    std::vector<std::size_t> pivot_columns;      // of the pivot rows, top to bottom
    Certified pivot_product{1, 0};               // the determinant when square and of full rank

    std::size_t pivots_before(std::size_t columns) const;
    // Entry (i, j) as a double with its bound.
    Certified value(std::size_t i, std::size_t j) const { return words[i][j].certified(); }
};
CertifiedReduction reduce_certified(const CertifiedMatrix& m);

// Whether pretty() writes `shown` (a value with `digits` significant digits) as the exact value
// within `v`'s bound shows those digits. Throws UndecidedInDouble where the bound cannot tell.
bool double_agrees(double shown, const Certified& v, int digits = shown_digits);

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

// The message of a decision that the typed entries leave open.
inline constexpr const char* undecided_message =
    "The entries as typed cannot decide the rank of this matrix: after elimination an entry lies within the "
    "rounding error of the entries computed with functions or constants, so whether it is zero is not known";

}  // namespace vantrel
