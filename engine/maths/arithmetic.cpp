#include "engine/maths/arithmetic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/core/chars.hpp"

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

const Wide unbounded = static_cast<Wide>(HUGE_VAL);
// A library function of double (sin, exp, pow, …) lies within one unit in the last place of
// its exact value; two are allowed.
constexpr double library_error = 4 * double_unit_roundoff;
// A result within its own bound of zero is an exact zero when that bound is below this: the
// typed numbers then make it zero (sin(pi), 0.1+0.2-0.3), as far as any printed digit goes.
constexpr double decided_zero = 1e-12;
constexpr double pi_value = 3.141592653589793;

// pi and e to the Wide's full precision, as the sum of three doubles.
const Wide wide_pi = static_cast<Wide>(3.141592653589793) + static_cast<Wide>(1.2246467991473532e-16) +
                     static_cast<Wide>(-3.0814879110195774e-33);
const Wide wide_e = static_cast<Wide>(2.718281828459045) + static_cast<Wide>(1.4456468917292502e-16) +
                    static_cast<Wide>(-1.1555579666323415e-33);

Wide relative(const Bounded& m) {
    if (m.value == 0) return m.error == 0 ? 0 : unbounded;
    return m.error / wide_abs(m.value);
}

// The digits the bound leaves reliable, as the shared count gives them for every value that is a
// number; one that is not has none here, whatever its bound.
int digits_of(const Bounded& m) { return reliable_digits(static_cast<double>(relative(m))); }

// Whether the value is zero as far as its bound can tell, and that bound is small enough for the
// zero to be printed as the exact value.
bool decided_as_zero(const Bounded& m) { return indistinguishable_from_zero(m) && m.error <= static_cast<Wide>(decided_zero); }

// digits_of(m) == 12 or m a decided zero, without digits_of's division and logarithm: most
// values of most expressions are such.
bool keeps_all_digits(const Bounded& m) {
    return m.error <= static_cast<Wide>(decided_zero) * wide_abs(m.value) || decided_as_zero(m);
}

// The exact rounding error of a Wide sum s = a + b (Knuth's two-sum): zero for an exact sum
// such as 1e15 + 1.
Wide sum_error(Wide a, Wide b, Wide s) {
    const Wide b_part = s - a;
    const Wide a_part = s - b_part;
    return (a - a_part) + (b - b_part);
}

// 2^-16000: well above the Wide's smallest normal number (about 2^-16382) even after a split.
const Wide lowest_exact_product = [] {
    Wide t = 1;
    for (int i = 0; i < 16; ++i) t *= static_cast<Wide>(0x1p-1000);
    return t;
}();

// The exact rounding error of a Wide product p = a·b (Dekker's product, splitting each factor
// into halves of 56 and 57 bits). Products near the bottom of the Wide's range, where the
// halves underflow, are given their whole value as error: the double computation has long
// since become 0 there.
Wide product_error(Wide a, Wide b, Wide p) {
    if (p != 0 && wide_abs(p) < lowest_exact_product) return wide_abs(p);
    const Wide splitter = static_cast<Wide>(0x1p57) + 1;
    const auto split = [&splitter](Wide x, Wide& high, Wide& low) {
        const Wide c = splitter * x;
        high = c - (c - x);
        low = x - high;
    };
    Wide a_high = 0, a_low = 0, b_high = 0, b_low = 0;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    return (((a_high * b_high - p) + a_high * b_low) + a_low * b_high) + a_low * b_low;
}

// The calculator's own rounding rule on the shared bounded number: each operation adds its exact
// rounding error, not one unit of the result, so that sums and products the Wide holds exactly
// (1e15 + 1, 10^22) keep a zero bound.
Bounded exact_sum(const Bounded& a, const Bounded& b) {
    const Wide s = a.value + b.value;
    return {s, a.error + b.error + wide_abs(sum_error(a.value, b.value, s))};
}

Bounded exact_product(const Bounded& a, const Bounded& b) {
    const Wide p = a.value * b.value;
    const Wide own = wide_abs(product_error(a.value, b.value, p));
    return {p, wide_abs(a.value) * b.error + wide_abs(b.value) * a.error + a.error * b.error + own};
}

Measured add(const Measured& a, const Measured& b, double value) { return {value, exact_sum(a.wide, b.wide)}; }

Measured multiply(const Measured& a, const Measured& b, double value) { return {value, exact_product(a.wide, b.wide)}; }

// A divisor within its bound of zero leaves the quotient unbounded.
Measured divide(const Measured& a, const Measured& b, double value) {
    const Bounded& x = a.wide;
    const Bounded& y = b.wide;
    const Wide margin = wide_abs(y.value) - y.error;
    if (!(margin > 0)) return {value, {static_cast<Wide>(value), unbounded}};
    const Wide q = x.value / y.value;
    // The division's own rounding, exactly: the remainder x − q·y over y.
    const Wide p = q * y.value;
    const Wide remainder = (x.value - p) - product_error(q, y.value, p);
    const Wide own = wide_abs(remainder / y.value);
    return {value, {q, (x.error + wide_abs(q) * y.error) / margin + own}};
}

// `x` as a whole number of magnitude below 2^62, if it is one.
std::optional<std::int64_t> whole_number(Wide x) {
    if (!(wide_abs(x) < static_cast<Wide>(0x1p62))) return std::nullopt;
    const auto n = static_cast<std::int64_t>(x);
    if (static_cast<Wide>(n) != x) return std::nullopt;
    return n;
}

// The distance of a Wide value's input to a double function from the exact value: its own
// bound plus the rounding of the Wide to double.
Wide input_spread(const Bounded& x, double rounded) { return x.error + wide_abs(x.value - static_cast<Wide>(rounded)); }

__extension__ typedef unsigned __int128 Bits;

// The bound, relative to the value, on how far read_wide's reading of the decimal literal
// `digits` lies from the number it spells. Its value m·10^k, with m the significant digits, is
// m·5^k·2^k once trailing zeros are moved into k, which a Wide holds exactly when the odd part of
// m·5^k (for k ≥ 0), or m/5^-k (for k < 0, where 5^-k must divide m), has at most 113 bits:
// read_wide then reads it without rounding (0). With at most 34 significant digits and
// |k| ≤ 48 (before the trailing zeros move) both m and 10^|k| are exact, so the reading rounds
// once; anything else (more digits, larger exponents) gets the bound of its repeated squarings.
Wide typed_error_bound(std::string_view digits) {
    const Wide one_rounding = 2 * static_cast<Wide>(wide_unit_roundoff);
    const Wide squarings = 1024 * static_cast<Wide>(wide_unit_roundoff);
    Bits m = 0;
    int significant = 0;
    long k = 0;
    std::size_t i = digits.empty() || (digits[0] != '+' && digits[0] != '-') ? 0 : 1;
    bool fraction = false;
    for (; i < digits.size() && (is_digit(digits[i]) || digits[i] == '.'); ++i) {
        if (digits[i] == '.') {
            fraction = true;
            continue;
        }
        if (m == 0 && digits[i] == '0') {
            if (fraction) --k;
            continue;
        }
        if (++significant > 34) return squarings;
        m = m * 10 + static_cast<Bits>(digits[i] - '0');
        if (fraction) --k;
    }
    if (i < digits.size()) {
        const long exponent = std::strtol(digits.data() + i + 1, nullptr, 10);
        if (exponent > 400 || exponent < -400) return squarings;
        k += exponent;
    }
    if (m == 0) return 0;
    const Wide rounded = k <= 48 && k >= -48 ? one_rounding : squarings;
    for (; m % 10 == 0; m /= 10) ++k;
    for (; k < 0; ++k) {
        if (m % 5 != 0) return rounded;
        m /= 5;
    }
    while (m % 2 == 0) m /= 2;
    const Bits limit = Bits{1} << 113;
    for (; k > 0 && m < limit; --k) m *= 5;
    return m < limit ? 0 : rounded;
}

// A typed number in both computations.
Measured typed_number(std::string_view literal, double value) {
    const std::optional<Wide> wide = read_wide(literal);
    if (!wide) {
        // Hexadecimal forms and exponents past read_wide's range: the double is all there is.
        return {value, {static_cast<Wide>(value), wide_abs(static_cast<Wide>(value)) * static_cast<Wide>(double_unit_roundoff)}};
    }
    return {value, {*wide, wide_abs(*wide) * typed_error_bound(literal)}};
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
    const Wide own = static_cast<Wide>(library_error);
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
    checked(x.value);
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
    const int digits = digits_of(m.wide);
    if (digits == 0 || agreed_digits(value, m.wide.value) >= digits) return value;
    return static_cast<double>(m.wide.value);
}

constexpr const char* lost_digits = "rounded to 113 bits, the numbers as typed leave none of its digits reliable";

// A sine, cosine or tangent within its bound of zero is an exact zero where that bound is small
// (the argument is, within its rounding, a multiple of pi or pi/2), and unknown otherwise.
Measured trigonometric_value(std::string_view name, double library, Wide wide, Wide error) {
    Measured m{library, {wide, error}};
    if (indistinguishable_from_zero(m.wide)) {
        if (decided_as_zero(m.wide)) return {};
        throw unknown(name, lost_digits);
    }
    m.value = agreeing(library, m);
    return m;
}

Measured sine(const Measured& x) {
    const SineCosine r = angle("sin", x);
    return trigonometric_value("sin", std::sin(x.value), r.sine, r.sine_error);
}

Measured cosine(const Measured& x) {
    const SineCosine r = angle("cos", x);
    return trigonometric_value("cos", std::cos(x.value), r.cosine, r.cosine_error);
}

// Where the cosine is zero the tangent is refused rather than answered with the reciprocal of a
// rounding error (about 1.6e16 at pi/2).
Measured tangent(const Measured& x) {
    const SineCosine r = angle("tan", x);
    const Bounded c{r.cosine, r.cosine_error};
    if (indistinguishable_from_zero(c)) {
        if (decided_as_zero(c)) throw std::runtime_error("tan is undefined at odd multiples of pi/2");
        throw unknown("tan", lost_digits);
    }
    const Bounded s{r.sine, r.sine_error};
    if (indistinguishable_from_zero(s)) {
        if (decided_as_zero(s)) return {};
        throw unknown("tan", lost_digits);
    }
    const Wide t = r.sine / r.cosine;
    const Wide error = (r.sine_error + wide_abs(t) * r.cosine_error) / (wide_abs(r.cosine) - r.cosine_error) +
                       2 * static_cast<Wide>(wide_unit_roundoff) * wide_abs(t);
    return trigonometric_value("tan", std::tan(x.value), t, error);
}

// The other functions. The double computation applies the library function to its double; the
// Wide one applies it to the Wide argument rounded to double, with a bound of the function's
// largest slope over the argument's spread, or a Hölder bound where the slope is unbounded
// (the arcsine near ±1, the square root near 0), plus the function's own rounding.
bool apply_plain_function(std::string_view name, const Measured& x, Measured& out) {
    const double v = x.value;
    const double d = static_cast<double>(x.wide.value);
    const double spread = static_cast<double>(input_spread(x.wide, d));
    const double magnitude = std::fabs(d);
    double wide_value = 0.0;
    double propagated = 0.0;
    if (name == "asin" || name == "acos") {
        out.value = name == "asin" ? std::asin(v) : std::acos(v);
        wide_value = name == "asin" ? std::asin(d) : std::acos(d);
        // An argument within a small bound of ±1 is ±1, as a sine within one of 0 is 0:
        // asin(sin(pi/2)) is pi/2.
        const Bounded edge{1 - wide_abs(x.wide.value), x.wide.error};
        if (decided_as_zero(edge)) {
            const double end = x.wide.value < 0 ? -1.0 : 1.0;
            wide_value = name == "asin" ? std::asin(end) : std::acos(end);
            out.wide.value = wide_value;
            out.wide.error = static_cast<Wide>(library_error * std::fabs(wide_value));
            return true;
        }
        const double far = magnitude + spread;
        const double slope_bound = far < 1 ? spread / std::sqrt(1 - far * far) : HUGE_VAL;
        // |asin a − asin b| ≤ (pi/√2)·√|a − b| over the whole domain.
        propagated = std::min(slope_bound, 2.23 * std::sqrt(spread));
    } else if (name == "atan") {
        out.value = std::atan(v);
        const double nearest = std::max(0.0, magnitude - spread);
        const Wide moved = x.wide.error / static_cast<Wide>(1 + nearest * nearest);
        if (wide_abs(x.wide.value) <= 1) {
            const double core = std::atan(d);
            out.wide.value = core;
            out.wide.error = moved + wide_abs(x.wide.value - static_cast<Wide>(d)) + static_cast<Wide>(library_error * std::fabs(core));
            return true;
        }
        // Beyond 1 the arctangent is ±pi/2 less that of the reciprocal, in Wide: so
        // cos(atan(1e26)) keeps the 1e-26 that the double arctangent rounds away.
        const Wide reciprocal = 1 / x.wide.value;
        const double r = static_cast<double>(reciprocal);
        const double core = std::atan(r);
        const Wide half_pi = wide_pi / 2;
        out.wide.value = (x.wide.value < 0 ? -half_pi : half_pi) - static_cast<Wide>(core);
        out.wide.error = moved + wide_abs(reciprocal - static_cast<Wide>(r)) +
                    2 * static_cast<Wide>(wide_unit_roundoff) * (wide_abs(reciprocal) + half_pi) +
                    static_cast<Wide>(library_error * std::fabs(core));
        return true;
    } else if (name == "sqrt") {
        out.value = std::sqrt(v);
        const Wide root = wide_sqrt(x.wide.value);
        // A root whose square is the argument exactly (sqrt(16)) adds no rounding of its own.
        const Wide p = root * root;
        const bool exact = p == x.wide.value && product_error(root, root, p) == 0;
        const Wide own = exact ? 0 : 4 * static_cast<Wide>(wide_unit_roundoff) * root;
        const Wide moved = x.wide.value > 0 ? x.wide.error / root : wide_sqrt(x.wide.error);
        out.wide.value = root;
        out.wide.error = moved + own;
        return true;
    } else if (name == "abs") {
        out = {std::fabs(v), {wide_abs(x.wide.value), x.wide.error}};
        return true;
    } else if (name == "exp") {
        out.value = std::exp(v);
        // 1 + expm1 in Wide keeps the digits that exp's double rounds away near 0 (exp(1e-20) − 1).
        const double small = std::expm1(d);
        const double value = std::exp(d);
        const double slope = value * std::exp(spread);
        out.wide.value = std::fabs(d) < 1 ? 1 + static_cast<Wide>(small) : static_cast<Wide>(value);
        out.wide.error = static_cast<Wide>(spread > 0 ? slope * spread : 0.0) +
                    static_cast<Wide>(library_error * (std::fabs(d) < 1 ? std::fabs(small) : value));
        return true;
    } else if (name == "ln" || name == "log") {
        out.value = name == "ln" ? std::log(v) : std::log10(v);
        // Near 1 the logarithm is log1p of the Wide's distance from 1, which keeps the digits of
        // ln(cos(1e-10)); elsewhere that of the Wide rounded to double.
        const Wide from_one = x.wide.value - 1;
        const bool near_one = wide_abs(from_one) < static_cast<Wide>(0.5);
        const double shifted = static_cast<double>(from_one);
        const double spread_here = near_one ? static_cast<double>(input_spread({from_one, x.wide.error}, shifted)) : spread;
        const double natural = near_one ? std::log1p(shifted) : std::log(d);
        const double scale = name == "ln" ? 1.0 : 1 / std::log(10.0);
        wide_value = natural * scale;
        const double nearest = magnitude - spread_here;
        propagated = nearest > 0 ? spread_here * scale / nearest : HUGE_VAL;
        if (spread_here == 0.0) propagated = 0.0;
        out.wide.value = wide_value;
        // The scale's own rounding adds one unit.
        out.wide.error = static_cast<Wide>(propagated) + static_cast<Wide>((library_error + double_unit_roundoff) * std::fabs(wide_value));
        return true;
    } else {
        return false;
    }
    if (spread == 0.0) propagated = 0.0;
    out.wide.value = wide_value;
    out.wide.error = static_cast<Wide>(propagated) + static_cast<Wide>(library_error * std::fabs(wide_value));
    return true;
}

bool apply_function(std::string_view name, const Measured& x, Measured& out) {
    if (name == "sin") out = sine(x);
    else if (name == "cos") out = cosine(x);
    else if (name == "tan") out = tangent(x);
    else return apply_plain_function(name, x, out);
    return true;
}

// A power in the Wide computation: a whole-number exponent by repeated squaring, whose
// products are exact where the power is (10^22, 2^70), any other exponent by the library's
// pow with a bound through both partial derivatives.
Measured wide_power(const Measured& base, const Measured& exponent, double value) {
    if (base.wide.value == 0) {
        // 0^n for n > 0: the base's bound raised to the power bounds the result.
        const double n = static_cast<double>(exponent.wide.value);
        return {value, {0, base.wide.error > 0 ? static_cast<Wide>(std::pow(static_cast<double>(base.wide.error), n)) : 0}};
    }
    if (const std::optional<std::int64_t> n = whole_number(exponent.wide.value); n && exponent.wide.error == 0) {
        const std::uint64_t count = *n < 0 ? static_cast<std::uint64_t>(-*n) : static_cast<std::uint64_t>(*n);
        Measured result{value, {1, 0}};
        Measured square = base;
        for (std::uint64_t k = count; k != 0; k >>= 1) {
            if (k & 1U) result = multiply(result, square, value);
            if (k > 1) square = multiply(square, square, value);
        }
        if (*n < 0) result = divide({value, {1, 0}}, result, value);
        return result;
    }
    const double b = static_cast<double>(base.wide.value);
    const double n = static_cast<double>(exponent.wide.value);
    const double p = std::pow(b, n);
    const double base_spread = static_cast<double>(input_spread(base.wide, b));
    const double exponent_spread = static_cast<double>(input_spread(exponent.wide, n));
    double moved = 0.0;
    if (base_spread > 0) moved += std::fabs(n) * base_spread / std::fabs(b);
    if (exponent_spread > 0) moved += std::fabs(std::log(std::fabs(b))) * exponent_spread;
    return {value, {p, static_cast<Wide>(std::fabs(p) * (moved + library_error))}};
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
    checked(value.value);
    return value;
}

double ArithmeticParser::parse() {
    const Measured value = whole();
    // A zero the double already has keeps its sign (-0 reads as -0).
    if (decided_as_zero(value.wide)) return value.value == 0.0 ? value.value : 0.0;
    return agreeing(value.value, value);
}

ArithmeticParser::Reading ArithmeticParser::evaluate() {
    const Measured value = whole();
    if (decided_as_zero(value.wide)) return {value.value == 0.0 ? value.value : 0.0, shown_digits, ""};
    const int digits = indistinguishable_from_zero(value.wide) ? 0 : digits_of(value.wide);
    const std::string cause = loss != nullptr ? loss : "The rounding of the numbers as typed";
    if (digits == 0) throw std::runtime_error(cause + "; no digit of the result is reliable");
    const double shown = agreeing(value.value, value);
    if (digits >= shown_digits) return {shown, shown_digits, ""};
    return {round_to_digits(shown, digits), digits, cause};
}

double ArithmeticParser::expression() { return sum().value; }

double ArithmeticParser::term() { return product().value; }

double ArithmeticParser::unary() { return factor().value; }

// Records `cause` as the loss when this step is the first to leave fewer than 12 reliable
// digits from operands that had all of theirs.
ArithmeticParser::Measured ArithmeticParser::noted(Measured result, const Measured& a, const Measured& b,
                                                   const char* cause) {
    if (loss == nullptr && !keeps_all_digits(result.wide) && keeps_all_digits(a.wide) && keeps_all_digits(b.wide)) {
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
        if (c == '-') {
            next.value = -next.value;
            next.wide = -next.wide;
        }
        value = noted(add(value, next, value.value + next.value), value, next,
                      "Subtracting nearly equal numbers cancelled their leading digits");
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
            if (next.value == 0.0) throw std::runtime_error("Division by zero");
            value = noted(divide(value, next, checked(value.value / next.value)), value, next,
                          "Dividing by a number close to zero magnifies the rounding of the numbers as typed");
        } else {
            value = noted(multiply(value, next, checked(value.value * next.value)), value, next,
                          "Multiplying accumulates the rounding of the factors");
        }
    }
}

ArithmeticParser::Measured ArithmeticParser::power(Measured base) {
    skip_space();
    if (peek() != '^') return base;
    ++pos;
    const Measured exponent = factor();
    if (base.value == 0.0 && exponent.value <= 0.0) throw std::runtime_error("Zero to a nonpositive power is undefined");
    const double value = checked(std::pow(base.value, exponent.value));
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
        const Measured value = factor();
        return {-value.value, -value.wide};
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
    checked(value);
    return power(typed_number(std::string_view(begin, static_cast<std::size_t>(end - begin)), value));
}

// pi, e or a function applied to its parenthesised argument, then the power rule.
ArithmeticParser::Measured ArithmeticParser::named() {
    const std::size_t start = pos;
    while (pos < text.size() && is_letter(text[pos])) ++pos;
    const std::string name = text.substr(start, pos - start);
    skip_space();
    const Wide constant_error = 2 * static_cast<Wide>(wide_unit_roundoff);
    if (name == "pi") return power({pi_value, {wide_pi, constant_error * wide_pi}});
    if (name == "e") return power({2.718281828459045, {wide_e, constant_error * wide_e}});
    expect('(');
    const Measured argument = sum();
    expect(')');
    Measured value;
    if (!apply_function(name, argument, value)) throw std::runtime_error("Unknown function: " + name);
    if ((name == "sin" || name == "cos" || name == "tan") && argument.value != 0.0) angle_dependent = true;
    value.value = checked(value.value);
    const bool angle = name == "sin" || name == "cos" || name == "tan";
    value = noted(value, argument, argument,
                  angle ? "The sine, cosine or tangent magnifies the rounding of its angle"
                        : "The function magnifies the rounding of its argument");
    return power(value);
}

}  // namespace vantrel
