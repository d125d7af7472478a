#include "engine/maths/arithmetic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/chars.hpp"
#include "engine/core/decimal.hpp"

namespace vantrel {
namespace {

using Measured = ArithmeticParser::Measured;

constexpr int max_depth = 64;
constexpr const char* overflow_message = "Undefined real expression or numeric overflow";

double checked(double value) {
    if (!std::isfinite(value)) throw std::runtime_error(overflow_message);
    return value;
}

// Keeps the nesting count right on every way out of a unary reading, thrown ones included.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (++depth_ > max_depth) {
            --depth_;
            throw std::runtime_error("Expression nesting exceeds 64 levels");
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

constexpr Wide unbounded = static_cast<Wide>(HUGE_VAL);
constexpr double pi_value = 3.141592653589793;
constexpr double e_value = 2.718281828459045;

// e to the Wide's full precision, as the sum of three doubles (pi is the core's wide_pi).
constexpr Wide wide_e = static_cast<Wide>(2.718281828459045) + static_cast<Wide>(1.4456468917292502e-16) +
                    static_cast<Wide>(-1.1555579666323415e-33);

// Whether the rule shows the value as 0: an exact zero, or a value with no reliable digit on the
// scale of the terms that cancelled into it. Such a 0 keeps its bound and flows on.
bool shown_zero(const Measured& m) { return indistinguishable_from_zero(m.wide); }

// The digits the rule grants to the value; 12 for a value shown as 0.
int digits_of(const Measured& m) { return reliable_digits(m.wide); }

// digits_of(m) == 12, without the division and logarithm for the values that keep every digit
// (most values of most expressions).
bool keeps_all_digits(const Measured& m) {
    return m.wide.error <= static_cast<Wide>(1e-12) * wide_abs(m.wide.value) || shown_zero(m);
}

// A value of the Wide computation beyond the Wide's range, or not a number, is refused; a bound
// without limit is not (the value then has no reliable digit, and the answer says why).
const Measured& within_range(const Measured& m) {
    if (!(m.wide.value - m.wide.value == 0)) throw std::runtime_error(overflow_message);
    return m;
}

// The double beside a Wide value: the double computation's own where it is finite (0.5^2000 is
// 0 there), the Wide's nearest double where the double overflowed or is not a number (1e400 is
// infinite in double; inf - inf is not a number). Every decision is the Wide value's.
double beside(double value, const Bounded& wide) { return std::isfinite(value) ? value : static_cast<double>(wide.value); }

// The exact fraction of an operation on two operands, where both have one and it fits.
template <class Operation>
std::optional<Fraction> exactly(const Measured& a, const Measured& b, Operation operation) {
    if (!a.exact || !b.exact) return std::nullopt;
    return operation(*a.exact, *b.exact);
}

bool exactly_zero(const Measured& m) { return m.exact && m.exact->numerator == 0; }

Measured add(const Measured& a, const Measured& b, double value) {
    Measured m{beside(value, a.wide + b.wide), a.wide + b.wide};
    m.exact = exactly(a, b, [](const Fraction& x, const Fraction& y) { return sum(x, y); });
    return within_range(m);
}

Measured multiply(const Measured& a, const Measured& b, double value) {
    Measured m{beside(value, a.wide * b.wide), a.wide * b.wide};
    // An exact 0 times any number is an exact 0.
    m.exact = exactly_zero(a) || exactly_zero(b) ? Fraction{}
                                                 : exactly(a, b, [](const Fraction& x, const Fraction& y) { return product(x, y); });
    return within_range(m);
}

// A divisor shown as 0 (or exactly 0) is a division by zero; one within its bound of zero but not
// zero on its scale leaves the quotient without a bound.
Measured divide(const Measured& a, const Measured& b, double value) {
    if (shown_zero(b) || exactly_zero(b)) throw std::runtime_error("Division by zero");
    Measured m{0, a.wide / b.wide};
    m.value = beside(value, m.wide);
    m.exact = exactly_zero(a) ? Fraction{} : exactly(a, b, [](const Fraction& x, const Fraction& y) { return quotient(x, y); });
    return within_range(m);
}

// An exact fraction that is a whole number of magnitude below 10^18.
std::optional<std::int64_t> whole_of(const std::optional<Fraction>& x) {
    if (!x || x->denominator != 1 || x->exponent < 0 || x->exponent > 18) return std::nullopt;
    const auto limit = static_cast<FractionInteger>(whole_powers_of_ten[static_cast<std::size_t>(18 - x->exponent)]);
    if (x->numerator >= limit || x->numerator <= -limit) return std::nullopt;
    return static_cast<std::int64_t>(x->numerator * static_cast<FractionInteger>(whole_powers_of_ten[static_cast<std::size_t>(x->exponent)]));
}

// `x` as a whole number of magnitude below 2^62, if it is one.
std::optional<std::int64_t> whole_number(Wide x) {
    if (!(wide_abs(x) < static_cast<Wide>(0x1p62))) return std::nullopt;
    const auto n = static_cast<std::int64_t>(x);
    if (static_cast<Wide>(n) != x) return std::nullopt;
    return n;
}

// A typed number in both computations, with its exact fraction where it has one that fits.
Measured typed_number(std::string_view literal, double value) {
    const Bounded wide = read_bounded(literal, value);
    Measured m{beside(value, wide), wide};
    m.exact = decimal_fraction(literal);
    return within_range(m);
}

// The sine and cosine of a Wide angle with bounds on their errors. Angles up to about 1.8e18
// are reduced by pi/2 and given by their series in Wide. Larger ones are split into three doubles x1 + x2 + x3 (which
// hold all the angle's 113 bits), whose sines and cosines the library gives within an ulp even
// for the largest arguments, and the angle-sum formulas combine them in Wide: so 1e23, exact
// here but not in double, keeps its digits.
struct SineCosine {
    Wide sine = 0, cosine = 0;
    Wide sine_error = 0, cosine_error = 0;
};

// sin and cos of |r| ≤ 0.8 by their series in Wide, to a few units of the Wide's last place.
SineCosine series_sine_cosine(Wide r) {
    const Wide r2 = r * r;
    const Wide last_place = static_cast<Wide>(wide_unit_roundoff) / 8;
    Wide sine = r, term = r;
    for (int n = 2; n < 64 && wide_abs(term) > last_place * wide_abs(sine); n += 2) {
        term = -term * r2 / static_cast<Wide>(n * (n + 1));
        sine += term;
    }
    Wide cosine = 1;
    term = 1;
    for (int n = 1; n < 64 && wide_abs(term) > last_place; n += 2) {
        term = -term * r2 / static_cast<Wide>(n * (n + 1));
        cosine += term;
    }
    const Wide own = 8 * static_cast<Wide>(wide_unit_roundoff);
    return {sine, cosine, own * wide_abs(sine), own * wide_abs(cosine)};
}

// pi/2 as four doubles: their products by a whole number below 2^60 are exact in Wide, so the
// first step of the reduction cancels exactly and the others round only the small remainder.
constexpr double half_pi_parts[] = {1.5707963267948966, 6.123233995736766e-17, -1.4973849048591698e-33,
                                    5.562271104316826e-50};
// What the four parts leave out of pi/2.
constexpr double half_pi_tail = 2.9e-66;

// sin and cos of an angle below 2^60·pi/2 in magnitude, to the Wide's precision: the angle less
// the nearest multiple k of pi/2, whose series gives the values of the quadrant k mod 4. Empty
// for larger angles.
std::optional<SineCosine> reduced_sine_cosine(Wide x) {
    // pi/2 to the Wide's precision: the double part alone would miscount k by up to 25 there.
    const Wide quotient = x / (static_cast<Wide>(half_pi_parts[0]) + static_cast<Wide>(half_pi_parts[1]));
    if (!(wide_abs(quotient) < static_cast<Wide>(0x1p60))) return std::nullopt;
    auto k = static_cast<std::int64_t>(quotient);
    const Wide fraction = quotient - static_cast<Wide>(k);
    if (fraction > static_cast<Wide>(0.5)) ++k;
    if (fraction < static_cast<Wide>(-0.5)) --k;
    const Wide multiple = static_cast<Wide>(k);
    Wide r = x;
    Wide rounded = 0;
    for (const double part : half_pi_parts) {
        r -= multiple * static_cast<Wide>(part);
        rounded += wide_abs(r);
    }
    const Wide reduction_error = rounded * static_cast<Wide>(wide_unit_roundoff) +
                                 wide_abs(multiple) * static_cast<Wide>(half_pi_tail);
    SineCosine v = series_sine_cosine(r);
    v.sine_error += reduction_error;
    v.cosine_error += reduction_error;
    switch (k & 3) {
        case 0: return v;
        case 1: return SineCosine{v.cosine, -v.sine, v.cosine_error, v.sine_error};
        case 2: return SineCosine{-v.sine, -v.cosine, v.sine_error, v.cosine_error};
        default: return SineCosine{-v.cosine, v.sine, v.cosine_error, v.sine_error};
    }
}

SineCosine wide_sine_cosine(Wide x) {
    if (const std::optional<SineCosine> reduced = reduced_sine_cosine(x)) return *reduced;
    const double x1 = static_cast<double>(x);
    if (!std::isfinite(x1)) throw std::runtime_error(overflow_message);
    Wide rest = x - static_cast<Wide>(x1);
    const double x2 = static_cast<double>(rest);
    rest -= static_cast<Wide>(x2);
    const double x3 = static_cast<double>(rest);
    // The library's sines and cosines of the parts, each within the core's allowance.
    const Wide own = static_cast<Wide>(library_relative_error);
    SineCosine r{std::sin(x1), std::cos(x1), 0, 0};
    r.sine_error = own * wide_abs(r.sine);
    r.cosine_error = own * wide_abs(r.cosine);
    for (const double part : {x2, x3}) {
        if (part == 0.0) continue;
        const Wide s = std::sin(part), c = std::cos(part);
        const Wide sine = r.sine * c + r.cosine * s;
        const Wide cosine = r.cosine * c - r.sine * s;
        // Each library value carries its own relative error besides the errors carried in.
        const Wide sine_error = r.sine_error * wide_abs(c) + r.cosine_error * wide_abs(s) +
                                own * (wide_abs(r.sine * c) + wide_abs(r.cosine * s)) * 2;
        const Wide cosine_error = r.cosine_error * wide_abs(c) + r.sine_error * wide_abs(s) +
                                  own * (wide_abs(r.cosine * c) + wide_abs(r.sine * s)) * 2;
        r = {sine, cosine, sine_error, cosine_error};
    }
    return r;
}

std::runtime_error unknown(std::string_view name, std::string_view why) {
    return std::runtime_error(std::string(name) + " of this argument is unknown: " + std::string(why));
}

// The sine and cosine of the argument, their bounds widened by the argument's own bound. An
// argument uncertain by more than pi may have any sine at all.
SineCosine angle(std::string_view name, const Measured& x) {
    if (!(x.wide.error <= wide_pi)) {
        throw unknown(name, "rounded to 113 bits, the numbers as typed leave the angle uncertain by more than pi");
    }
    SineCosine r = wide_sine_cosine(x.wide.value);
    const Wide e = x.wide.error;
    const Wide second_order = e * e / 2;
    r.sine_error += e * (wide_abs(r.cosine) + r.cosine_error) + second_order;
    r.cosine_error += e * (wide_abs(r.sine) + r.sine_error) + second_order;
    return r;
}

// The double computation's value where it shows the Wide one's reliable digits, else the Wide
// value: sin(pi/6) stays 0.49999999999999994, while sin(1e23) takes the sine of the typed 1e23
// rather than that of the double nearest to it.
double agreeing(double value, const Measured& m) {
    const int digits = digits_of(m);
    if (digits == 0 || agreed_digits(value, m.wide.value) >= digits) return value;
    return static_cast<double>(m.wide.value);
}

constexpr const char* lost_digits = "rounded to 113 bits, the numbers as typed leave none of its digits reliable";

// The fraction a function gives an exact argument where its value there is a fraction too.
std::optional<Fraction> exact_value(std::string_view name, const std::optional<Fraction>& x) {
    if (!x) return std::nullopt;
    const bool zero = x->numerator == 0;
    const bool power_of_ten = x->numerator == 1 && x->denominator == 1;
    if (name == "sqrt") return exact_root(*x);
    if (name == "abs") return x->numerator < 0 ? negated(*x) : *x;
    if (zero && (name == "sin" || name == "tan" || name == "asin" || name == "atan")) return Fraction{};
    if (zero && (name == "cos" || name == "exp")) return Fraction{1, 1, 0};
    if (power_of_ten && x->exponent == 0 && (name == "ln" || name == "acos")) return Fraction{};
    // The base-10 logarithm of 10^k is k.
    if (power_of_ten && name == "log") return decimal_fraction(std::to_string(x->exponent));
    return std::nullopt;
}

// A sine, cosine or tangent: 0 where the rule shows it so (the angle is, within its rounding, a
// multiple of pi or pi/2) and unknown where no digit of it is reliable. Its scale is its value or
// the angle's scale through its slope, whichever is larger, as for every function value.
Measured trigonometric_value(std::string_view name, double library, Wide wide, Wide error, Wide slope,
                             const Measured& angle) {
    const Wide moved = wide_abs(slope) * scale_of(angle.wide);
    Measured m{library, {wide, error, moved}};
    if (shown_zero(m)) {
        m.value = 0.0;
        return m;
    }
    if (digits_of(m) == 0) throw unknown(name, lost_digits);
    m.value = agreeing(library, m);
    return m;
}

Measured sine(const Measured& x) {
    const SineCosine r = angle("sin", x);
    return trigonometric_value("sin", std::sin(x.value), r.sine, r.sine_error, r.cosine, x);
}

Measured cosine(const Measured& x) {
    const SineCosine r = angle("cos", x);
    return trigonometric_value("cos", std::cos(x.value), r.cosine, r.cosine_error, r.sine, x);
}

// Where the cosine is shown as 0 the tangent is refused rather than answered with the reciprocal
// of a rounding error (about 1.6e16 at pi/2).
Measured tangent(const Measured& x) {
    const SineCosine r = angle("tan", x);
    const Wide angle_scale = scale_of(x.wide);
    const Measured c{0, {r.cosine, r.cosine_error, wide_abs(r.sine) * angle_scale}};
    if (shown_zero(c)) throw std::runtime_error("tan is undefined at odd multiples of pi/2");
    if (digits_of(c) == 0) throw unknown("tan", lost_digits);
    const Measured s{0, {r.sine, r.sine_error, wide_abs(r.cosine) * angle_scale}};
    if (shown_zero(s)) return {0.0, s.wide};
    if (digits_of(s) == 0) throw unknown("tan", lost_digits);
    const Wide t = r.sine / r.cosine;
    const Wide error = (r.sine_error + wide_abs(t) * r.cosine_error) / (wide_abs(r.cosine) - r.cosine_error) +
                       2 * static_cast<Wide>(wide_unit_roundoff) * wide_abs(t);
    // The slope 1 + tan².
    return trigonometric_value("tan", std::tan(x.value), t, error, 1 + t * t, x);
}

// Whether a value lies below zero beyond its bound.
bool clearly_negative(const Bounded& x) { return x.value < -x.error; }

// The other functions: the double computation applies the library function to its double; the
// Wide one the shared bounded function to the Wide argument, which also decides its domain (the
// double may have left its range or taken a tiny value for zero).
bool apply_plain_function(std::string_view name, const Measured& x, Measured& out) {
    const double v = x.value;
    if (name == "asin" || name == "acos") {
        // An argument rounded just past ±1 is taken at the edge (asin(sin(pi/2)) is pi/2); one
        // past it beyond its bound is outside the domain.
        if (wide_abs(x.wide.value) - 1 > x.wide.error) throw std::runtime_error(overflow_message);
        out = {name == "asin" ? std::asin(v) : std::acos(v), name == "asin" ? bounded_asin(x.wide) : bounded_acos(x.wide)};
    } else if (name == "atan") {
        out = {std::atan(v), bounded_atan(x.wide)};
    } else if (name == "sqrt") {
        if (clearly_negative(x.wide)) throw std::runtime_error(overflow_message);
        out = {std::sqrt(v), bounded_sqrt(x.wide)};
    } else if (name == "abs") {
        out = {std::fabs(v), {wide_abs(x.wide.value), x.wide.error, x.wide.scale}};
    } else if (name == "exp") {
        out = {std::exp(v), bounded_exp(x.wide)};
    } else if (name == "ln" || name == "log") {
        if (shown_zero(x) || clearly_negative(x.wide)) throw std::runtime_error(overflow_message);
        out = {name == "ln" ? std::log(v) : std::log10(v), name == "ln" ? bounded_log(x.wide) : bounded_log10(x.wide)};
    } else {
        return false;
    }
    out.value = beside(out.value, out.wide);
    return true;
}

bool apply_function(std::string_view name, const Measured& x, Measured& out) {
    if (name == "sin") out = sine(x);
    else if (name == "cos") out = cosine(x);
    else if (name == "tan") out = tangent(x);
    else if (!apply_plain_function(name, x, out)) return false;
    out.exact = exact_value(name, x.exact);
    within_range(out);
    return true;
}

// base^n for a whole n by repeated squaring, whose products are exact where the power is
// (10^22, 2^70).
Measured raised_to_whole(const Measured& base, std::int64_t n, double value) {
    const std::uint64_t count = n < 0 ? -static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    Measured result{value, {1, 0}};
    result.exact = Fraction{1, 1, 0};
    Measured square = base;
    for (std::uint64_t k = count; k != 0; k >>= 1) {
        if (k & 1U) result = multiply(result, square, value);
        if (k > 1) square = multiply(square, square, value);
    }
    if (n < 0) {
        Measured one{value, {1, 0}};
        one.exact = Fraction{1, 1, 0};
        result = divide(one, result, value);
    }
    result.value = beside(value, result.wide);
    return result;
}

// A power in the Wide computation, its zero and domain decisions taken on the Wide values: a
// base shown as 0 takes only a positive exponent; a whole exact exponent by repeated squaring;
// any other exponent of a positive base as e^(n·ln b); a negative base only an exponent that is
// whole by the rule (its distance to the nearest whole number shown as 0), else the power is not
// real (as (-8)^(1e-400) is not, though the double takes 1e-400 for 0).
Measured wide_power(const Measured& base, const Measured& exponent, double value) {
    if (shown_zero(base)) {
        if (shown_zero(exponent) || exponent.wide.value < 0) throw std::runtime_error("Zero to a nonpositive power is undefined");
        // 0^n for n > 0: the base's distance from 0 raised to the least exponent bounds it.
        const Wide reach = wide_abs(base.wide.value) + base.wide.error;
        const Wide least = exponent.wide.value - exponent.wide.error;
        Bounded zero{0, unbounded, unbounded};
        if (reach == 0) {
            zero = {};
        } else if (least > 0) {
            const auto raise = [&least](Wide x) {
                return static_cast<Wide>(std::pow(static_cast<long double>(x), static_cast<long double>(least)) * (1 + 0x1p-50L));
            };
            zero = {0, raise(reach), raise(scale_of(base.wide))};
        }
        Measured m{0.0, zero};
        if (exactly_zero(base)) m.exact = Fraction{};
        return m;
    }
    if (const std::optional<std::int64_t> n = whole_number(exponent.wide.value); n && exponent.wide.error == 0) {
        return raised_to_whole(base, *n, value);
    }
    if (!clearly_negative(base.wide)) {
        Measured m{value, bounded_power(base.wide, exponent.wide)};
        m.value = beside(value, m.wide);
        if (const std::optional<std::int64_t> n = whole_of(exponent.exact); n && base.exact) {
            m.exact = whole_power(*base.exact, *n);
        }
        return within_range(m);
    }
    const Wide nearest = static_cast<Wide>(static_cast<long double>(std::nearbyint(static_cast<long double>(exponent.wide.value))));
    const Measured off{0, exponent.wide - Bounded{nearest, 0}};
    if (!shown_zero(off)) throw std::runtime_error(overflow_message);
    // |b|^n with the sign of the whole exponent's parity, moved by the exponent's distance from it.
    Measured magnitude{0, bounded_power(-base.wide, exponent.wide)};
    const bool odd = wide_abs(nearest) < static_cast<Wide>(0x1p112) &&
                     static_cast<Wide>(2 * std::nearbyint(static_cast<long double>(nearest) / 2)) != nearest;
    if (odd) magnitude.wide = -magnitude.wide;
    magnitude.value = beside(value, magnitude.wide);
    return within_range(magnitude);
}

// --- the double computation's own bounds, which decide most values without the Wide ---


// A double that left its range is the Wide computation's to decide: 1e400 is a number there, and
// 0.5^2000 is not 0.
double certified_checked(double value) {
    if (!std::isfinite(value)) throw UndecidedInDouble();
    return value;
}

// Only an exact zero is a division by zero in double; a divisor the double rounded to 0 is the
// Wide computation's.
void certified_divisor(const ArithmeticParser::Measured& divisor) {
    if (divisor.value != 0.0) return;
    if (divisor.fast.value == 0 && divisor.fast.error == 0) throw std::runtime_error("Division by zero");
    throw UndecidedInDouble();
}

// An exact zero base takes only a positive exponent; a base that the double's bound does not
// tell from 0 is the Wide computation's (the rule may show it as 0).
void certified_power_operands(const ArithmeticParser::Measured& base, const ArithmeticParser::Measured& exponent) {
    if (base.fast.value == 0 && base.fast.error == 0 && base.value == 0) {
        const Certified& n = exponent.fast;
        if (n.value > n.error) return;
        if (n.error == 0 || n.value < -n.error) throw std::runtime_error("Zero to a nonpositive power is undefined");
        throw UndecidedInDouble();
    }
    if (!(std::fabs(base.fast.value) > 2 * base.fast.error)) throw UndecidedInDouble();
}

Measured certified(double value, Certified c) {
    Measured m;
    m.value = value;
    m.fast = c;
    return m;
}

// The bound of a value's double itself: its Certified twin's, plus how far the double lies from
// that twin (a power the library computes beside the twin's repeated products).
Certified as_certified(const Measured& m) {
    if (m.value == m.fast.value) return m.fast;
    return {m.value, rounded_up(m.fast.error + std::fabs(m.value - m.fast.value))};
}

// The double's value where its bound shows that it agrees with the exact value on 12 digits
// (the Wide computation would then keep it too); any other case is the Wide computation's.
double certified_agreeing(const Measured& m) {
    const Certified c = as_certified(m);
    if (c.error == 0 || c.error <= 0.9e-12 * (std::fabs(c.value) - c.error)) return m.value;
    throw UndecidedInDouble();
}

// A function's double value f(v) with the bound of its library rounding and of the argument's
// bound through the function's slope.
Measured certified_function(double value, double moved) {
    if (!std::isfinite(moved)) throw UndecidedInDouble();
    return certified(value, {value, rounded_up(library_rounding(value) + moved)});
}

// The sine, cosine and tangent in double: |sin x' − sin x| ≤ |x' − x|, and the tangent as the
// quotient of the two. A value within its bound of zero is the Wide computation's to decide,
// save the exact zero of an exact zero angle.
Measured certified_trigonometric(std::string_view name, const Measured& x) {
    const Certified angle = as_certified(x);
    if (angle.value == 0 && angle.error == 0 && name != "cos") return certified(0.0, {});
    if (!(angle.error < 1)) throw UndecidedInDouble();
    const double s = std::sin(x.value), c = std::cos(x.value);
    const Certified sine{s, rounded_up(library_rounding(s) + angle.error)};
    const Certified cosine{c, rounded_up(library_rounding(c) + angle.error)};
    Measured m;
    if (name == "sin") {
        m = certified(s, sine);
    } else if (name == "cos") {
        m = certified(c, cosine);
    } else {
        if (!(std::fabs(c) > 2 * cosine.error)) throw UndecidedInDouble();
        m = certified(std::tan(x.value), sine / cosine);
    }
    if (!(std::fabs(m.fast.value) > 2 * m.fast.error)) throw UndecidedInDouble();
    m.value = certified_agreeing(m);
    return m;
}

// The other functions in double. The slopes: e^x·(e^δ − 1) for exp, δ/(x − δ) for ln,
// δ/(1 + (|x| − δ)²) for atan, δ/√(1 − (|x| + δ)²) for asin and acos inside (−1, 1). A value the
// double refuses (ln 0, asin 2) is left for the caller to refuse as the Wide computation would.
bool certified_plain_function(std::string_view name, const Measured& x, Measured& out) {
    const double v = x.value;
    double value = 0;
    if (name == "asin") value = std::asin(v);
    else if (name == "acos") value = std::acos(v);
    else if (name == "atan") value = std::atan(v);
    else if (name == "sqrt") value = std::sqrt(v);
    else if (name == "abs") value = std::fabs(v);
    else if (name == "exp") value = std::exp(v);
    else if (name == "ln") value = std::log(v);
    else if (name == "log") value = std::log10(v);
    else return false;
    if (!std::isfinite(value)) {
        out = certified(value, {value, HUGE_VAL});
        return true;
    }
    const Certified c = as_certified(x);
    const double d = c.error;
    if (!std::isfinite(d)) throw UndecidedInDouble();
    const double size = std::fabs(v);
    const bool exact = d == 0;
    // The exact values of exact arguments that the Wide functions give exactly too.
    const bool exact_zero = exact && (((name == "asin" || name == "atan" || name == "abs") && v == 0) ||
                                      (name == "acos" && v == 1) || ((name == "ln" || name == "log") && v == 1));
    if (exact_zero) {
        out = certified(value, {});
    } else if (name == "log" && exact && value == std::trunc(value) && value >= 0 && value <= 22 &&
               v == power_of_ten(static_cast<int>(value))) {
        // The base-10 logarithm of a power of ten that a double holds exactly is that power.
        out = certified(value, {value, 0});
    } else if (name == "exp" && exact && v == 0) {
        out = certified(value, {1, 0});
    } else if (name == "asin" || name == "acos") {
        const double far = size + d;
        if (exact && size == 1) {
            out = certified_function(value, 0);
        } else {
            if (!(far < 1)) throw UndecidedInDouble();
            out = certified_function(value, exact ? 0 : d / std::sqrt((1 - far) * (1 + far)));
        }
    } else if (name == "atan") {
        const double nearest = std::max(0.0, size - d);
        out = certified_function(value, d / (1 + nearest * nearest));
    } else if (name == "sqrt") {
        out = certified(value, bounded_sqrt(c));
    } else if (name == "abs") {
        out = certified(value, {std::fabs(c.value), d});
    } else if (name == "exp") {
        out = certified_function(value, exact ? 0 : (value + library_rounding(value)) * std::expm1(d));
    } else {
        if (!(v > 2 * d)) throw UndecidedInDouble();
        out = certified_function(value, exact ? 0 : d / (v - d) / (name == "ln" ? 1 : 2.302585092994045));
    }
    return true;
}

// The double computation's function value with its bound.
bool certified_function_value(std::string_view name, const Measured& x, Measured& out) {
    if (name == "sin" || name == "cos" || name == "tan") {
        out = certified_trigonometric(name, x);
        return true;
    }
    return certified_plain_function(name, x, out);
}

// A power in double: a whole exact exponent by the same repeated products as the Wide one, any
// other of a positive base with the bound of e^(n·ln b) moved by both arguments' bounds.
Measured certified_power(const Measured& base, const Measured& exponent, double value) {
    const Certified b = as_certified(base);
    const Certified n = as_certified(exponent);
    if (b.value == 0 && b.error == 0) return certified(value, {});
    if (n.error == 0 && std::fabs(n.value) < 0x1p62 && n.value == std::trunc(n.value)) {
        const auto whole = static_cast<std::int64_t>(n.value);
        const std::uint64_t count = whole < 0 ? static_cast<std::uint64_t>(-whole) : static_cast<std::uint64_t>(whole);
        Certified result{1, 0};
        Certified square = base.fast;
        for (std::uint64_t k = count; k != 0; k >>= 1) {
            if (k & 1U) result = result * square;
            if (k > 1) square = square * square;
        }
        if (whole < 0) result = Certified{1, 0} / result;
        return certified(value, result);
    }
    if (!(b.value > 2 * b.error) || !std::isfinite(n.error)) throw UndecidedInDouble();
    const double change = b.error / (b.value - b.error);
    const double moved_exponent = (std::fabs(n.value) + n.error) * change + (std::fabs(std::log(b.value)) + change) * n.error;
    const double moved = moved_exponent == 0 ? 0 : (std::fabs(value) + library_rounding(value)) * std::expm1(rounded_up(moved_exponent));
    return certified_function(value, moved);
}

Measured negated(const Measured& m, bool wide) {
    if (!wide) return certified(-m.value, -m.fast);
    Measured n{-m.value, -m.wide};
    if (m.exact) n.exact = negated(*m.exact);
    return n;
}

// The reading of a value the double's bound decides: the double's own 12 digits (show_number
// throws UndecidedInDouble where the bound cannot grant them), exact when the value and its text
// are one double with no bound, not exact when they lie apart by more than both bounds.
ArithmeticParser::Reading certified_reading_of(const Measured& m) {
    const Certified value = as_certified(m);
    const ShownNumber shown = show_number(m.value, value);
    ArithmeticParser::Reading reading;
    reading.text = shown.text;
    reading.value = m.value;
    reading.wide = false;
    if (value.value != 0) reading.bound = value.error / std::fabs(value.value);
    const Certified written = certified_reading(reading.text, std::strtod(reading.text.c_str(), nullptr));
    const double gap = std::fabs(written.value - value.value);
    if (value.error == 0 && written.error == 0) {
        reading.exact = gap == 0;
    } else if (gap > 2 * (value.error + written.error) + 0x1p-1000) {
        reading.exact = false;
    } else {
        throw UndecidedInDouble();
    }
    return reading;
}

}  // namespace

char ArithmeticParser::peek() const { return pos < text.size() ? text[pos] : '\0'; }

void ArithmeticParser::skip_space() {
    while (pos < text.size() && is_space(text[pos])) ++pos;
}

void ArithmeticParser::expect(char c) {
    skip_space();
    if (peek() != c) throw std::runtime_error(std::string("Expected '") + c + "'");
    ++pos;
}

ArithmeticParser::Measured ArithmeticParser::whole() {
    const Measured value = sum();
    skip_space();
    if (pos < text.size()) throw std::runtime_error("Unexpected token near '" + text.substr(pos) + "'");
    if (!wide_pass) certified_checked(value.value);
    return value;
}

ArithmeticParser::Measured ArithmeticParser::run(bool wide) {
    pos = 0;
    depth = 0;
    angle_dependent = false;
    named_values = false;
    loss = nullptr;
    wide_pass = wide;
    Measured value = whole();
    if (!wide) {
        // An exact zero stays as the double has it; any other value keeps the double where its
        // bound shows 12 agreeing digits, and is the Wide computation's to decide otherwise.
        if (!(value.fast.value == 0 && value.fast.error == 0 && value.value == 0)) value.value = certified_agreeing(value);
        return value;
    }
    // A value the rule shows as 0 is the double 0 (a zero the double already has keeps its sign:
    // -0 reads as -0); the Wide value keeps its bound and scale.
    if (shown_zero(value)) {
        value.value = value.value == 0.0 ? value.value : 0.0;
    } else {
        value.value = agreeing(value.value, value);
    }
    value.scale = static_cast<long double>(scale_of(value.wide));
    value.resolution = value.scale;
    return value;
}

ArithmeticParser::Measured ArithmeticParser::measure() {
    Measured value = run(true);
    // A value the rule shows as 0 is given as the exact 0 in both computations.
    if (shown_zero(value)) value.wide = {};
    return value;
}

Certified ArithmeticParser::certify() { return as_certified(run(false)); }

double ArithmeticParser::parse() {
    // The Wide computation holds values beyond double's range; the double answer cannot.
    return certified_or_wide([this] { return run(false).value; }, [this] { return checked(run(true).value); });
}

ArithmeticParser::Reading ArithmeticParser::evaluate() {
    return certified_or_wide([this] { return certified_reading_of(run(false)); }, [this] { return wide_reading(run(true)); });
}

ArithmeticParser::Reading ArithmeticParser::wide_reading(const Measured& value) const {
    const std::string cause = loss != nullptr ? loss : "The rounding of the numbers as typed";
    const ShownNumber shown = show_number(value.value, value.wide);
    if (shown.digits == 0) throw std::runtime_error(cause + "; no digit of the result is reliable");
    Reading reading;
    reading.text = shown.text;
    reading.digits = shown.digits;
    reading.value = shown.from_twin ? std::strtod(shown.text.c_str(), nullptr) : value.value;
    if (shown.digits < shown_digits) reading.cause = cause;
    const Wide size = wide_abs(value.wide.value);
    if (shown.zero_on_scale) {
        reading.distance = size + value.wide.error;
        reading.scale = scale_of(value.wide);
    } else if (size > 0) {
        reading.bound = static_cast<double>(value.wide.error / size);
        // A double that left its range kept none of the digits.
        reading.difference = std::isfinite(value.value)
                                 ? static_cast<double>(wide_abs(static_cast<Wide>(value.value) - value.wide.value) / size)
                                 : 1.0;
    }
    // The text is the exact value only where that is proved, and all its digits are shown: the
    // exact fraction of the typed numbers is the text's (0.1 + 0.2 is 0.3, 1/3 - 1/3 is 0), or
    // the Wide value holds it with no bound (2^70). A text that only lies within the bounds is
    // not (1 + 1e-40 is not 1, sin(pi/6) is 0.5 within one).
    if (shown.digits < shown_digits) {
        reading.exact = false;
    } else if (value.exact) {
        const std::optional<Fraction> written = decimal_fraction(reading.text);
        reading.exact = written && same_value(*written, *value.exact);
    } else {
        const Bounded written = read_bounded(reading.text, reading.value);
        reading.exact = value.wide.error == 0 && written.error == 0 && written.value == value.wide.value;
    }
    // A 0 the arithmetic proves is exact; any other is 0 on its scale, within its bound.
    reading.zero_on_scale = shown.zero_on_scale && !reading.exact;
    return reading;
}

// The grammar levels on their own run the Wide computation, which decides every value.
double ArithmeticParser::expression() {
    wide_pass = true;
    return sum().value;
}

double ArithmeticParser::term() {
    wide_pass = true;
    return product().value;
}

double ArithmeticParser::unary() {
    wide_pass = true;
    return factor().value;
}

// Records `cause` as the loss when this step is the first to leave fewer than 12 reliable
// digits from operands that had all of theirs.
ArithmeticParser::Measured ArithmeticParser::noted(Measured result, const Measured& a, const Measured& b,
                                                   const char* cause) {
    if (wide_pass && loss == nullptr && !keeps_all_digits(result) && keeps_all_digits(a) && keeps_all_digits(b)) {
        loss = cause;
    }
    return result;
}

ArithmeticParser::Measured ArithmeticParser::sum() {
    Measured value = product();
    for (;;) {
        skip_space();
        const char c = peek();
        if (c != '+' && c != '-') return value;
        ++pos;
        Measured next = product();
        if (c == '-') next = negated(next, wide_pass);
        const double sum = value.value + next.value;
        value = wide_pass ? noted(add(value, next, sum), value, next,
                                  "Subtracting nearly equal numbers cancelled their leading digits")
                          : certified(sum, value.fast + next.fast);
    }
}

ArithmeticParser::Measured ArithmeticParser::product() {
    Measured value = factor();
    for (;;) {
        skip_space();
        if (pos >= text.size()) return value;
        const char c = text[pos];
        if (c == '*' || c == '/') {
            ++pos;
        } else if (c != '(' && !is_letter(c)) {
            return value;
        }
        const Measured next = factor();
        if (c == '/') {
            if (!wide_pass) certified_divisor(next);
            const double quotient = value.value / next.value;
            value = wide_pass ? noted(divide(value, next, quotient), value, next,
                                      "Dividing by a number close to zero magnifies the rounding of the numbers as typed")
                              : certified(certified_checked(quotient), value.fast / next.fast);
        } else {
            const double product = value.value * next.value;
            value = wide_pass ? noted(multiply(value, next, product), value, next,
                                      "Multiplying accumulates the rounding of the factors")
                              : certified(certified_checked(product), value.fast * next.fast);
        }
    }
}

ArithmeticParser::Measured ArithmeticParser::power(Measured base) {
    skip_space();
    if (peek() != '^') return base;
    ++pos;
    const Measured exponent = factor();
    const double value = std::pow(base.value, exponent.value);
    if (!wide_pass) {
        certified_power_operands(base, exponent);
        return certified_power(base, exponent, certified_checked(value));
    }
    return noted(wide_power(base, exponent, value), base, exponent, "The power magnifies the rounding of its base");
}

ArithmeticParser::Measured ArithmeticParser::factor() {
    const DepthGuard guard(depth);
    skip_space();
    const char c = peek();
    if (c == '+') {
        ++pos;
        return factor();
    }
    if (c == '-') {
        ++pos;
        return negated(factor(), wide_pass);
    }
    if (c == '(') {
        ++pos;
        const Measured value = sum();
        expect(')');
        return power(value);
    }
    if (is_letter(c)) return named();
    // strtod stops at an embedded NUL, which is where the rules stop accepting anyway.
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) throw std::runtime_error("Expected a number");
    pos += static_cast<std::size_t>(end - begin);
    const std::string_view literal(begin, static_cast<std::size_t>(end - begin));
    if (wide_pass) return power(typed_number(literal, value));
    return power(certified(certified_checked(value), certified_reading(literal, value)));
}

// pi, e or a function applied to its parenthesised argument, then the power rule.
ArithmeticParser::Measured ArithmeticParser::named() {
    const std::size_t start = pos;
    while (pos < text.size() && is_letter(text[pos])) ++pos;
    const std::string name = text.substr(start, pos - start);
    skip_space();
    named_values = true;
    const Wide constant_error = 2 * static_cast<Wide>(wide_unit_roundoff);
    // The doubles of pi and e are within one rounding of them.
    if (name == "pi") {
        return power(wide_pass ? Measured{pi_value, {wide_pi, constant_error * wide_pi}}
                               : certified(pi_value, {pi_value, double_unit_roundoff * pi_value}));
    }
    if (name == "e") {
        return power(wide_pass ? Measured{e_value, {wide_e, constant_error * wide_e}}
                               : certified(e_value, {e_value, double_unit_roundoff * e_value}));
    }
    expect('(');
    const Measured argument = sum();
    expect(')');
    Measured value;
    const bool known = wide_pass ? apply_function(name, argument, value) : certified_function_value(name, argument, value);
    if (!known) throw std::runtime_error("Unknown function: " + name);
    const bool angle = name == "sin" || name == "cos" || name == "tan";
    // An angle the rule shows as 0 has the same sine in every unit.
    if (angle && (wide_pass ? !shown_zero(argument) : argument.value != 0.0)) angle_dependent = true;
    if (!wide_pass) certified_checked(value.value);
    value = noted(value, argument, argument,
                  angle ? "The sine, cosine or tangent magnifies the rounding of its angle"
                        : "The function magnifies the rounding of its argument");
    return power(value);
}

}  // namespace vantrel
