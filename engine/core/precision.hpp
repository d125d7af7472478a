// One rule for every number the engine prints: an answer shows only the significant digits that
// its computation guarantees for the numbers as the student typed them, at most 12. Fewer are
// printed with a warning that names the cause and the count; a value none of whose digits are
// reliable is refused. The wider arithmetic here is the independent second computation that
// solvers use to find those digits (and to take zero/nonzero decisions the typed numbers decide).
// Everything here is a pure function: safe from any thread.
#pragma once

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
// value that the typed numbers it was formed from give. Sums, differences, products and
// quotients below add one Wide rounding of their result to the bound, so the bound holds for any
// chain of them.
struct Bounded {
    Wide value = 0;
    Wide error = 0;
};

Bounded operator+(const Bounded& x, const Bounded& y);
Bounded operator-(const Bounded& x, const Bounded& y);
Bounded operator-(const Bounded& x);
// An exact zero (value and bound 0) times anything, an unbounded value included, is exact zero.
Bounded operator*(const Bounded& x, const Bounded& y);
// The quotient; its bound is infinite when y's bound reaches y's value (y may then be 0).
Bounded operator/(const Bounded& x, const Bounded& y);

// True when the value is 0 within its bound: the typed numbers do not tell it from zero. The
// second computation carries about 34 digits, so this is a difference that typed decimals of
// ordinary length leave only when it is exactly 0 (as 2.2² − 4·1.21 is).
bool indistinguishable_from_zero(const Bounded& x);

// The significant digits the bound leaves reliable, as reliable_digits counts them; an exact 0
// (value and bound 0), and any value with a zero bound, has all 12.
int reliable_digits(const Bounded& x);

}  // namespace vantrel
