// One rule for every number the engine prints: an answer shows only the significant digits that
// its computation guarantees for the numbers as the student typed them, at most 12. Fewer are
// printed with a warning that names the cause and the count; a value is 0 where it is zero on
// the scale it was computed at, and a value none of whose digits are reliable that is not zero
// there is refused. The bounded arithmetic here is the independent second computation that
// solvers use to find those digits (and to take zero/nonzero decisions the typed numbers decide):
// first in double with carried bounds, which decides most answers cheaply, then in the wider
// Wide where those bounds leave a decision open. Everything here is a pure function: safe from
// any thread.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The second computation's number: a 113-bit significand (about 34 decimal digits) and an
// exponent range far beyond double's, so a typed 1e-320 or 1e400 is an ordinary value here.
using Wide = __float128;

// Significant digits an answer shows when every one of them is reliable.
inline constexpr int shown_digits = 12;
// The relative error of one rounding in double and in Wide.
inline constexpr double double_unit_roundoff = 0x1p-53;
inline constexpr double wide_unit_roundoff = 0x1p-113;

// The decimal `text` as typed ([+-]digits[.digits][(e|E)[+-]digits], at least one digit), read
// into the nearest Wide within a few units of its last place. Empty for anything else
// (hexadecimal forms, inf, nan, blanks) and for exponents past ±6000.
std::optional<Wide> read_wide(std::string_view text);

// The number that a double received from a reader of decimal text (strtod, a JSON number)
// stands for: the decimal of its shortest text that reads back to it, which is the text as typed
// whenever that had at most 15 significant digits, read with read_wide. Infinities and NaN are
// returned as they are.
Wide typed_wide(double value);

// pi correctly rounded to the Wide: the sum of the double nearest it, the double nearest what
// that leaves, and the double nearest what those two leave (about 160 bits before the Wide's
// rounding of their sum).
inline constexpr Wide wide_pi = (static_cast<Wide>(3.141592653589793) + static_cast<Wide>(1.2246467991473532e-16)) +
                                static_cast<Wide>(-2.9947698097183397e-33);

// |x|, and the square root of x ≥ 0 to full Wide precision (x < 0 gives NaN).
Wide wide_abs(Wide x);
Wide wide_sqrt(Wide x);

// The Wide as text with `digits` (1–18) significant digits in general notation, as %.<digits>g
// writes a double (negative zero as "0"): pretty()'s form for a value that need not fit a
// double. Throws "Result is not finite; check the domain or reduce the input magnitude" for NaN
// and infinities.
std::string format_wide(Wide value, int digits);

// The significant digits that a relative error of `relative_error` leaves reliable: 12 when it
// is at most 1e-12 (and for 0), none when it is 1 or more or not a number, else
// ⌊−log10(relative_error)⌋.
int reliable_digits(double relative_error);

// The significant digits on which `value` and the more precise `reference` agree, by their
// relative difference: reliable_digits(|value − reference| / |reference|). Two zeros agree on
// all 12; a zero against a nonzero on none.
int agreed_digits(double value, Wide reference);

// `value` rounded to `digits` significant digits (1–17), so that pretty() writes none of the
// digits past them; finite nonzero values only, anything else is returned as it is.
double round_to_digits(double value, int digits);

// The warning of a number shown with fewer than 12 digits: "<cause>; only the <digits>
// significant digits that rounding leaves reliable are shown." ("only the 1 significant digit
// that rounding leaves reliable is shown." for one).
std::string fewer_digits_warning(std::string_view cause, int digits);

// --- the one decision on a bounded number ---
//
// A computed number is three things: v, its best value; e, an absolute bound with |exact − v| ≤ e
// for the numbers as typed; and s, its scale: the largest magnitude of the terms it was computed
// from (the terms that cancelled into it), never less than |v|. The rule that every family applies
// to show it:
// 1. where |v| > e and e leaves d ≥ 1 reliable significant digits of v (d = reliable_digits(e/|v|),
//    at most 12): v correctly rounded to d digits (format_wide's rounding of the binary value,
//    the one tie rule), with the warning below 12;
// 2. otherwise, where |v| + e ≤ 1e-12·s (value and bound below the scale's 12th digit): 0, "zero on
//    its scale". It is the exact 0 only where e = 0 (exact arithmetic proved it); any other such 0
//    is a bounded value like any other, stated with its bound, and flows on;
// 3. otherwise no digit is reliable: the answer refuses the number with the reason.

// The scale below whose 12th digit a value and its bound are 0.
inline constexpr double zero_scale_digits = 1e-12;

// True when |value| + bound ≤ 1e-12·scale (taken at least |value|), `bound` finite.
bool zero_on_scale(Wide value, Wide bound, Wide scale);

// The significant digits rule 1 grants: reliable_digits(bound/|value|) where the bound is below
// |value| (12 for a zero bound), else 0.
int digits_within(Wide value, Wide bound);

// The significant digits the rule shows: those of rule 1; 12 for a value shown as 0 (rule 2); 0
// where it refuses (rule 3, an infinite or NaN bound included).
int shown_digits_of(Wide value, Wide bound, Wide scale);

// How an answer writes a number under the rule, given beside `computed`, the double the family
// computed for it: the double's own text wherever it shows the digits granted, else `value`
// correctly rounded to them (a 12th digit the double got wrong, a double outside its range, a
// double of rounding noise where the value is 0).
struct ShownNumber {
    std::string text;
    int digits = shown_digits;  // 0: no digit is reliable, and `text` is empty (refuse)
    bool from_twin = false;     // the text is not the double's own 12 digits
    bool zero_on_scale = false; // "0" for a value that is not exactly 0: state it with its bound
};

// The rule over plain parts, for a family with bounded numbers of its own: `value` and `bound`
// (≥ 0) as above, `scale` the largest magnitude of the terms the value was computed from (0 stands for
// |value|: a value that did not cancel is its own scale), `computed` the family's double (NaN
// where it has none). A number shown as 0 by rule 2 has text "0", all 12 digits, and
// zero_on_scale set unless value and bound are both 0; the family states it verified_numerical
// with the bound. A refused one (rule 3) has digits 0: the family refuses with its own reason
// (the cancellation, or the ill-conditioning it measured). Pure: safe from any thread.
ShownNumber show_bounded(Wide value, Wide bound, Wide scale, double computed);

// A number of the second computation: its Wide value, a bound on its distance from the exact
// value that the typed numbers it was formed from give, and its scale. The operations below add
// the exact rounding error of their Wide result to the bound (found by error-free
// transformations), so the bound holds for any chain of them and stays 0 where the Wide holds a
// result exactly (2 + 3, 10^22, 1e15 + 1); a 0 that inexact terms cancelled to keeps their
// bounds. They carry the scale: a sum's is its largest term's, a product's the product of its
// factors', a quotient's the dividend's over the divisor, a function's its value or the
// argument's scale moved through its slope, whichever is larger.
struct Bounded {
    Wide value = 0;
    Wide error = 0;
    // The largest magnitude of the terms that cancelled into the value; 0 stands for |value|.
    Wide scale = 0;
};

// The scale of x: its `scale`, at least |x.value|.
inline Wide scale_of(const Bounded& x) {
    const Wide size = x.value < 0 ? -x.value : x.value;
    return x.scale > size ? x.scale : size;
}

// The number typed as `text` ([+-]digits[.digits][(e|E)[+-]digits]), read with read_wide, with
// the bound of that reading: 0 where the Wide holds the number exactly (0.5, 1e22, 12345), one
// rounding where the significant digits and the power of ten are exact in a Wide and only their
// quotient or product rounds (0.1, 1e-40), and the roundings of read_wide's repeated squarings
// otherwise (1e-50, 1e300, more than 34 digits); its scale is its own size. A text read_wide refuses (a hexadecimal form)
// is taken from `as_read`, the double strtod read from it, within one double rounding. The one
// reading of a typed decimal for every second computation.
Bounded read_bounded(std::string_view text, double as_read);

Bounded operator+(const Bounded& x, const Bounded& y);
Bounded operator-(const Bounded& x, const Bounded& y);
Bounded operator-(const Bounded& x);
// An exact zero (value and bound 0) times anything, an unbounded value included, is exact zero.
Bounded operator*(const Bounded& x, const Bounded& y);
// The quotient; its bound is infinite when y's bound reaches y's value (y may then be 0).
Bounded operator/(const Bounded& x, const Bounded& y);
// The square root of x ≥ 0 (a negative value within its bound is taken as 0): |√x − √y| is at
// most √|x − y| and at most |x − y|/√y, whichever is smaller; a root whose square is the value
// exactly (√16) adds no rounding.
Bounded bounded_sqrt(const Bounded& x);

// The elementary functions in Wide, each within a few hundred units of the Wide's last place
// of the exact function of the Wide argument, plus the effect of the argument's bound through
// the function's slope; so that identities of these functions (ln(e) − 1, exp(ln 2) − 2,
// 4·atan(1) − pi) are decided as zero as sums of typed decimals are. An argument that may lie
// outside the function's domain (a logarithm's within its bound of 0) gives an infinite bound.
// Exact arguments with exact values give them exactly: e^0 = 1, ln 1 = 0, atan 0 = asin 0 = 0,
// acos 1 = 0.
Bounded bounded_exp(const Bounded& x);
Bounded bounded_log(const Bounded& x);
Bounded bounded_log10(const Bounded& x);
// base^exponent as e^(exponent·ln base), for a positive base.
Bounded bounded_power(const Bounded& base, const Bounded& exponent);
Bounded bounded_atan(const Bounded& x);
// For an argument in [−1, 1]; a Wide value just past ±1 is taken at the edge, the distance
// added to its bound.
Bounded bounded_asin(const Bounded& x);
Bounded bounded_acos(const Bounded& x);
// pi to the Wide's precision (wide_pi).
Bounded bounded_pi();

// The allowance for a value the C library computed in double (sin, exp, pow, …), which lies
// within one unit in its last place of the exact function of its double argument: four units
// relative to it, and never less than about eight of the smallest subnormal's, since a result
// below double's normal range keeps only the bits above 2^-1074 (and an underflow to 0 keeps
// none). library_bound is the same allowance as a Wide.
inline constexpr double library_relative_error = 8 * double_unit_roundoff;
double library_rounding(double result);
Wide library_bound(double result);

// A bound computed in double, raised past the rounding of the few operations that formed it.
inline double rounded_up(double bound) { return bound * (1 + 0x1p-50); }

// The zero decision of the rule: true when x is shown as 0 (rule 2): an exact zero, or a value
// with no reliable digit that is zero on its scale (sin(pi), 0.1 + 0.2 − 0.3, √4 − 2,
// cos(10^-20) − 1). False for a value with reliable digits, and for one with none that is not
// zero on its scale (the rule refuses it).
bool indistinguishable_from_zero(const Bounded& x);

// The same decision with `scale` as the scale where it is larger than x's own: the scale of the
// numbers a computation was formed from, where its values do not carry it.
bool decided_zero(const Bounded& x, Wide scale);
// The bound, relative to the scale of the numbers, of the 113-bit level: some hundred thousand
// Wide roundings.
inline constexpr double fine_bound = 0x1p-96;

// The significant digits the rule shows of x, as shown_digits_of counts them: 12 for an exact 0
// and for any value with a zero bound.
int reliable_digits(const Bounded& x);

// show_bounded of the twin's value, its bound (at least `floor`, the absolute bound of the
// computation it came from) and its scale, beside the double `computed`.
ShownNumber show_number(double computed, const Bounded& twin, Wide floor = 0);

// --- the first, cheap computation ---
//
// Most answers are decided long before 113 bits: 2·(3 + 4)² is exact in double, and sin(0.5)
// keeps 15 digits. A Certified is the double computation itself with a bound, carried in double,
// on its distance from the exact value of the typed numbers; each operation adds its own rounding
// error found exactly by an error-free transformation, so a result the double holds exactly
// keeps the bound 0. A computation takes its decisions on it where the bound suffices and runs
// the Wide computation only where it does not: where a decision is open, the double computation
// throws UndecidedInDouble, and the code that started it runs the Wide one instead. A bound
// double cannot carry (an overflow, a value or a rounding error below 2^-900, where the
// error-free transformations lose bits) is infinite: no decision is taken on it.
struct Certified {
    double value = 0;
    double error = 0;
    // As Bounded's: the largest magnitude of the terms that cancelled into the value; 0 stands
    // for |value|.
    double scale = 0;
};

// The scale of x: its `scale`, at least |x.value|.
inline double scale_of(const Certified& x) {
    const double size = x.value < 0 ? -x.value : x.value;
    return x.scale > size ? x.scale : size;
}

// Thrown where a Certified leaves a decision open. Every caller that runs a double computation
// catches it and runs the Wide computation; it never reaches a user.
struct UndecidedInDouble : std::exception {
    const char* what() const noexcept override { return "undecided in double"; }
};

// The number typed as `text`, which strtod read as `as_read`: bound 0 when the decimal is
// exactly that double (12, 0.5, 1e22), one rounding otherwise (0.1); its scale is its own size.
Certified certified_reading(std::string_view text, double as_read);

Certified operator+(const Certified& x, const Certified& y);
Certified operator-(const Certified& x, const Certified& y);
Certified operator-(const Certified& x);
// An exact zero times anything is an exact zero.
Certified operator*(const Certified& x, const Certified& y);
// Infinite bound when y's bound reaches y's value.
Certified operator/(const Certified& x, const Certified& y);
// As bounded_sqrt: a negative value within its bound is 0; a root whose square is the value
// exactly adds no rounding.
Certified bounded_sqrt(const Certified& x);
// True for an exact zero, false for a value clear of zero by twice its bound; throws
// UndecidedInDouble for anything else (the Wide twin decides it).
bool indistinguishable_from_zero(const Certified& x);

// True when every real number from `low` to `high` (low ≤ high, one sign, normal doubles) has
// the same rounding to `digits` significant digits (1–17), with a margin that covers the
// rounding of this test itself: the text of any of them to those digits is then the text of all.
bool rounds_alike(double low, double high, int digits);

// show_number on the double's bound: the double's own text when the interval of values its
// bound leaves (with `computed` in it) rounds alike to 12 digits (the 113-bit twin would be
// written the same), "0" for an exact zero; throws UndecidedInDouble otherwise. A value within
// its double bound of 0 is left open even where it is zero on its scale: the 113-bit twin may
// find its digits (1 + 1e-20 − 1 is 1e-20), and the rule shows what the finer bound grants.
ShownNumber show_number(double computed, const Certified& twin, double floor = 0);
// The same decision without the text: returns when show_number would write the double's own
// text, throws UndecidedInDouble otherwise.
void require_own_digits(double computed, const Certified& twin, double floor = 0);

// Runs `fast`, the double computation, and where it leaves a decision open, `wide`.
template <class Fast, class Slow>
auto certified_or_wide(Fast&& fast, Slow&& wide) -> decltype(fast()) {
    try {
        return fast();
    } catch (const UndecidedInDouble&) {
        return wide();
    }
}

// The evidence of an answer whose numbers a bounded Wide computation confirmed: "<what>
// recomputed in 113-bit arithmetic from the typed numbers with carried error bounds; largest
// relative error bound = B; double precision differed by up to D".
std::string recomputed_evidence(std::string_view what, double bound, double difference);

// The statement of a number the rule shows as 0 on its scale: "0 lies within D of the exact
// value, below the 12th significant digit of S, the scale of the terms that cancelled into it",
// with D the value's distance from 0 plus its bound; and the evidence of an answer that is such a
// number: "<what> recomputed in 113-bit arithmetic from the typed numbers with carried error
// bounds; " and the statement.
std::string zero_on_scale_statement(Wide distance, Wide scale);
std::string zero_on_scale_evidence(std::string_view what, Wide distance, Wide scale);

// The evidence of an answer whose numbers the double computation's own carried bounds confirmed
// (no 113-bit computation was needed): "<what> computed in double with error bounds carried
// from the typed numbers; largest relative error bound = B".
std::string certified_evidence(std::string_view what, double bound);

}  // namespace vantrel
