// One rule for every number the engine prints: an answer shows only the significant digits that
// its computation guarantees for the numbers as the student typed them, at most 12. Fewer are
// printed with a warning that names the cause and the count; a value none of whose digits are
// reliable is refused. The bounded arithmetic here is the independent second computation that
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
// significant digits that rounding leaves reliable are shown."
std::string fewer_digits_warning(std::string_view cause, int digits);

// A number of the second computation: its Wide value and a bound on its distance from the exact
// value that the typed numbers it was formed from give. The operations below add the exact
// rounding error of their Wide result to the bound (found by error-free transformations), so the
// bound holds for any chain of them and stays 0 where the Wide holds a result exactly (2 + 3,
// 10^22, 1e15 + 1).
struct Bounded {
    Wide value = 0;
    Wide error = 0;
};

// The number typed as `text` ([+-]digits[.digits][(e|E)[+-]digits]), read with read_wide, with
// the bound of that reading: 0 where the Wide holds the number exactly (0.5, 1e22, 12345), one
// rounding where the significant digits and the power of ten are exact in a Wide and only their
// quotient or product rounds (0.1, 1e-40), and the roundings of read_wide's repeated squarings
// otherwise (1e-50, 1e300, more than 34 digits). A text read_wide refuses (a hexadecimal form)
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

// A bound on the error of a value the C library computed in double (sin, exp, pow, …): two units
// in its last place relative to it, and never less than two of the smallest subnormal's, since a
// result below double's normal range keeps only the bits above 2^-1074 (and an underflow to 0
// keeps none).
Wide library_bound(double result);

// True when the value is 0 within its bound: the typed numbers do not tell it from zero. The
// second computation carries about 34 digits, so this is a difference that typed decimals of
// ordinary length leave only when it is exactly 0 (as 2.2² − 4·1.21 is).
bool indistinguishable_from_zero(const Bounded& x);

// The zero decision: true when x is 0 within its bound and that bound is at the 113-bit level of
// `scale`, the magnitude of the numbers x was formed from (at most 2^-96 of it, some hundred
// thousand Wide roundings): the numbers as typed then make x zero (sin(pi), 0.1 + 0.2 − 0.3,
// √4 − 2). A value within a coarser bound of zero (one a double library function left, as in
// 2^(10^-50) − 1) is not decided: its digits are none, and an answer refuses it.
bool decided_zero(const Bounded& x, Wide scale);
// The largest bound, relative to the scale of the numbers, that decided_zero accepts.
inline constexpr double fine_bound = 0x1p-96;

// The significant digits the bound leaves reliable, as reliable_digits counts them; an exact 0
// (value and bound 0), and any value with a zero bound, has all 12.
int reliable_digits(const Bounded& x);

// How an answer writes a number computed in double beside its bounded twin: the digits the
// twin's bound grants (all 12 at most), written as the twin's value correctly rounded to them.
// That is the double's own text wherever the double shows the twin's digits, and the twin's
// text where it does not (a 12th digit the double got wrong, a subnormal double, a double of
// rounding noise where the twin is 0). A twin within its bound of zero (or of `floor`, the
// absolute bound of the computation it came from) is written "0" with all its digits.
struct ShownNumber {
    std::string text;
    int digits = shown_digits;  // 0: no digit is reliable, and `text` is empty
    bool from_twin = false;     // the text is not the double's own 12 digits
};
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
};

// Thrown where a Certified leaves a decision open. Every caller that runs a double computation
// catches it and runs the Wide computation; it never reaches a user.
struct UndecidedInDouble : std::exception {
    const char* what() const noexcept override { return "undecided in double"; }
};

// The number typed as `text`, which strtod read as `as_read`: bound 0 when the decimal is
// exactly that double (12, 0.5, 1e22), one rounding otherwise (0.1).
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
// written the same), "0" for an exact zero; throws UndecidedInDouble otherwise.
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

// The evidence of an answer whose numbers the double computation's own carried bounds confirmed
// (no 113-bit computation was needed): "<what> computed in double with error bounds carried
// from the typed numbers; largest relative error bound = B".
std::string certified_evidence(std::string_view what, double bound);

}  // namespace vantrel
