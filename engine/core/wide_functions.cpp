// The elementary functions of bounded Wide numbers: e^x by reduction to (1 + m)·2^k with m
// from the series of a scaled-down remainder and repeated squaring of 1 + m, ln x by one
// third-order correction on that exponential from the double's logarithm, the arctangent by halving its argument
// and its series, the arcsine and arccosine through the arctangent. Each result carries the
// function's own rounding (a few hundred units of the Wide's last place at most) and the effect
// of the argument's bound through the function's slope.
#include <cmath>
#include <cstdint>

#include "engine/core/precision.hpp"

namespace vantrel {
namespace {

constexpr Wide unit = static_cast<Wide>(wide_unit_roundoff);
constexpr Wide unbounded = static_cast<Wide>(HUGE_VAL);

// ln 2 and ln 10 as sums of three doubles (as wide_pi is), each the double nearest to what the parts
// before it leave: about 160 bits, so that a whole multiple k·ln 2 (|k| < 2^15) is exact part
// by part and what the three parts leave out is below 2^-160 of the constant.
constexpr double ln2_parts[] = {0.6931471805599453, 2.3190468138462996e-17, 5.707708438416212e-34};
constexpr double ln10_parts[] = {2.302585092994046, -2.1707562233822494e-16, -9.984262454465777e-33};
constexpr double constant_tail = 0x1p-150;

constexpr Wide sum_of(const double (&parts)[3]) {
    return (static_cast<Wide>(parts[0]) + static_cast<Wide>(parts[1])) + static_cast<Wide>(parts[2]);
}

constexpr Wide wide_ln2 = sum_of(ln2_parts);
constexpr Wide wide_ln10 = sum_of(ln10_parts);

bool finite_wide(Wide x) { return x - x == 0; }

bool exact(const Bounded& x) { return x.error == 0; }

// A function value's scale: the value itself, or the argument's scale moved through the
// function's slope there, whichever is larger (so ln of a cancelled 1 is judged on that 1's terms).
Bounded with_scale(Bounded result, Wide moved) {
    const Wide size = wide_abs(result.value);
    result.scale = moved > size ? moved : size;
    return result;
}

// x·2^k, exactly while the result stays in the Wide's normal range.
Wide scaled(Wide x, long k) {
    for (; k > 1000; k -= 1000) x *= static_cast<Wide>(0x1p1000);
    for (; k < -1000; k += 1000) x *= static_cast<Wide>(0x1p-1000);
    return x * static_cast<Wide>(std::ldexp(1.0, static_cast<int>(k)));
}

// e^x as (1 + m)·2^k, |x| ≤ 11300. k is the nearest whole number to x/ln 2, so the remainder
// r = x − k·ln 2 lies within ±0.35: x − k·ln2_parts[0] is exact (the two are within a factor
// two of each other whenever k ≠ 0), the two smaller parts round once each. m = e^r − 1 comes
// from the series of r/256, whose twelve terms reach below 2^-140 of it, and eight squarings
// (1 + m)² − 1 = m·(2 + m), which keep m's relative error within about 20 roundings. Together
// with the reduction, m and 1 + m are within 64 units of their last place.
// The coefficients of a series, each rounded once.
struct SeriesTable {
    Wide c[16];
};

struct ExpParts {
    Wide m = 0;
    long k = 0;
};

ExpParts exp_parts(Wide x) {
    ExpParts parts;
    const Wide quotient = x / wide_ln2;
    parts.k = static_cast<long>(quotient + (quotient < 0 ? Wide(-0.5) : Wide(0.5)));
    const Wide k = static_cast<Wide>(parts.k);
    Wide r = x;
    for (const double part : ln2_parts) r -= k * static_cast<Wide>(part);
    // 1/n! for the series, built once.
    static const SeriesTable inverse_factorials = [] {
        SeriesTable t{};
        t.c[0] = 1;
        for (int n = 1; n < 16; ++n) t.c[n] = t.c[n - 1] / n;
        return t;
    }();
    const Wide s = r * static_cast<Wide>(0x1p-8);
    Wide p = inverse_factorials.c[12];
    for (int n = 11; n >= 1; --n) p = inverse_factorials.c[n] + s * p;
    Wide m = s * p;
    for (int i = 0; i < 8; ++i) m *= 2 + m;
    parts.m = m;
    return parts;
}

// A bound on e^δ − 1 for δ ≥ 0 (unbounded past 700).
Wide expm1_bound(Wide delta) {
    if (delta <= 1) return delta + delta * delta;
    if (!(delta < 700)) return unbounded;
    return static_cast<Wide>(std::expm1(static_cast<double>(delta)) * (1 + 0x1p-40));
}

// ln y for y in [√½, √2], y − 1 = t exactly: the double's log1p, then one third-order correction
// on e^z = y, z + 2(y − e^z)/(y + e^z), which cubes its error (about 1e-16 to 1e-48); y − e^z is
// formed as t − (e^z − 1), so a logarithm near 0 keeps its relative precision. Within 256 units
// of its last place.
Wide log_near_one(Wide t) {
    const double z0 = std::log1p(static_cast<double>(t));
    const ExpParts e = exp_parts(z0);
    const Wide em = e.k == 0 ? e.m : scaled(1 + e.m, e.k) - 1;
    return static_cast<Wide>(z0) + 2 * (t - em) / (2 + t + em);
}

// The arctangent of 0 ≤ a ≤ 1: four halvings atan(a) = 2·atan(a / (1 + √(1 + a²))) bring a
// below tan(pi/64) ≈ 0.049, whose series needs fifteen terms to pass 2^-116 of it. Each halving
// adds about six roundings to the argument's relative error: within 64 units of the last place.
Wide atan_unit(Wide a) {
    constexpr int halvings = 4;
    for (int i = 0; i < halvings; ++i) a /= 1 + wide_sqrt(1 + a * a);
    // (−1)^n/(2n + 1), built once.
    static const SeriesTable coefficients = [] {
        SeriesTable t{};
        for (int n = 0; n < 16; ++n) t.c[n] = (n % 2 == 0 ? Wide(1) : Wide(-1)) / (2 * n + 1);
        return t;
    }();
    const Wide a2 = a * a;
    Wide p = 0;
    for (int n = 15; n >= 0; --n) p = coefficients.c[n] + a2 * p;
    return a * p * (1 << halvings);
}

// The arctangent of any Wide, with a bound on its own rounding: beyond 1 it is ±pi/2 less that
// of the reciprocal, which adds the rounding of pi/2 and of the difference (u·pi together).
Bounded wide_atan(Wide x) {
    const Wide a = wide_abs(x);
    const Wide core = atan_unit(a <= 1 ? a : 1 / a);
    Bounded result{core, 64 * unit * core};
    if (a > 1) result = {wide_pi / 2 - core, result.error + unit * wide_pi};
    if (x < 0) result.value = -result.value;
    return result;
}

}  // namespace

// wide_pi and wide_ln10 are their three parts' sum rounded once to the Wide: within half a unit of
// that sum, which is within constant_tail of the constant.
Bounded bounded_pi() { return {wide_pi, (unit + constant_tail) * wide_pi}; }

Bounded bounded_exp(const Bounded& x) {
    if (x.value == 0 && exact(x)) return {1, 0};
    if (!finite_wide(x.value) || !finite_wide(x.error)) return {x.value > 0 ? unbounded : Wide(0), unbounded};
    Wide value = 0;
    Wide own = 0;
    // Past ±11300 the power of two leaves the Wide's normal range (about 2^±16382).
    if (x.value + x.error < -11300) {
        // The whole interval lies below e^-11300 ≈ 2^-16302: 0 within that bound, whatever its width.
        return {0, scaled(1, -16300)};
    }
    if (x.value > 11300) {
        return {unbounded, unbounded};
    } else if (x.value < -11300) {
        // A positive number below e^-11300 ≈ 2^-16302: 0 within that bound.
        own = scaled(1, -16300);
    } else {
        const ExpParts e = exp_parts(x.value);
        value = scaled(1 + e.m, e.k);
        own = (64 * unit + std::abs(e.k) * static_cast<Wide>(constant_tail)) * value;
    }
    const Wide carried = x.error == 0 ? Wide(0) : (value + own) * expm1_bound(x.error);
    return with_scale({value, own + carried}, value * scale_of(x));
}

Bounded bounded_log(const Bounded& x) {
    if (x.value == 1 && exact(x)) return {0, 0};
    if (!(x.value > x.error) || !finite_wide(x.value)) return {0, unbounded};
    // x = y·2^K with y in [√½, √2).
    Wide y = x.value;
    long big = 0;
    while (y > static_cast<Wide>(0x1p1000)) { y *= static_cast<Wide>(0x1p-1000); big += 1000; }
    while (y < static_cast<Wide>(0x1p-1000)) { y *= static_cast<Wide>(0x1p1000); big -= 1000; }
    int e = 0;
    static_cast<void>(std::frexp(static_cast<double>(y), &e));
    y = scaled(y, -e);
    long k = big + e;
    if (y < static_cast<Wide>(0.70710678118654752)) {
        y *= 2;
        --k;
    }
    const Wide z = log_near_one(y - 1);
    const Wide kw = static_cast<Wide>(k);
    Wide value = z;
    Wide multiple = 0;
    for (int i = 2; i >= 0; --i) value += kw * static_cast<Wide>(ln2_parts[i]);
    if (k != 0) multiple = wide_abs(kw) * wide_ln2;
    const Wide own = 256 * unit * wide_abs(z) + 4 * unit * (multiple + wide_abs(z)) +
                     wide_abs(kw) * static_cast<Wide>(constant_tail);
    // |ln x' − ln x| ≤ |x' − x| / (x − |x' − x|).
    const Wide carried = x.error == 0 ? Wide(0) : x.error / (x.value - x.error);
    return with_scale({value, own + carried}, scale_of(x) / x.value);
}

Bounded bounded_log10(const Bounded& x) {
    const Bounded natural = bounded_log(x);
    if (natural.value == 0 && exact(natural)) return natural;
    return natural / Bounded{wide_ln10, (unit + constant_tail) * wide_ln10};
}

Bounded bounded_power(const Bounded& base, const Bounded& exponent) {
    return bounded_exp(exponent * bounded_log(base));
}

Bounded bounded_atan(const Bounded& x) {
    if (x.value == 0 && exact(x)) return {};
    if (!finite_wide(x.error)) return {0, unbounded};
    if (!finite_wide(x.value)) return {x.value < 0 ? -wide_pi / 2 : wide_pi / 2, 2 * unit * wide_pi + x.error};
    const Bounded own = wide_atan(x.value);
    // The slope 1/(1 + t²) at the point of the argument's range nearest to 0.
    const Wide nearest = wide_abs(x.value) > x.error ? wide_abs(x.value) - x.error : Wide(0);
    return with_scale({own.value, own.error + x.error / (1 + nearest * nearest)}, scale_of(x) / (1 + x.value * x.value));
}

namespace {

// The spread of asin or acos over an argument within `error` of x (|x| ≤ 1): the slope bound
// error/√(1 − far²) where the range stays inside (−1, 1), and everywhere the Hölder bound
// (pi/√2)·√error.
Wide inverse_sine_spread(Wide x, Wide error) {
    if (error == 0) return 0;
    const Wide holder = static_cast<Wide>(2.23) * wide_sqrt(error);
    const Wide far = wide_abs(x) + error;
    if (!(far < 1)) return holder;
    const Wide slope = error / wide_sqrt((1 - far) * (1 + far));
    return slope < holder ? slope : holder;
}

// The argument's scale moved through the arcsine's slope at x, or by its Hölder bound near ±1.
Wide inverse_sine_scale(Wide x, Wide scale) {
    const Wide holder = static_cast<Wide>(2.23) * wide_sqrt(scale);
    const Wide room = (1 - wide_abs(x)) * (1 + wide_abs(x));
    if (!(room > 0)) return holder;
    const Wide slope = scale / wide_sqrt(room);
    return slope < holder ? slope : holder;
}

// √(1 − x²) for |x| ≤ 1, formed as √((1 − x)(1 + x)): near ±1 the factor 1 − |x| is exact.
Wide cosine_of_sine(Wide x) { return wide_sqrt((1 - x) * (1 + x)); }

// An arcsine or arccosine argument: its Wide value taken at the edge where it lies just past ±1
// (the rounding of an argument at the edge), and its bound widened by the distance.
struct InverseSineArgument {
    Wide x = 0;
    Wide error = 0;
};

InverseSineArgument inverse_sine_argument(const Bounded& a) {
    const Wide clamped = a.value > 1 ? Wide(1) : (a.value < -1 ? Wide(-1) : a.value);
    return {clamped, a.error + wide_abs(a.value - clamped)};
}

}  // namespace

Bounded bounded_asin(const Bounded& x) {
    if (x.value == 0 && exact(x)) return {};
    if (!finite_wide(x.value) || !finite_wide(x.error)) return {0, unbounded};
    const auto [clamped, error] = inverse_sine_argument(x);
    const Wide c = cosine_of_sine(clamped);
    // x/√(1 − x²) carries about five roundings, which the arctangent's slope does not enlarge
    // relative to its value.
    const Bounded angle = c == 0 ? Bounded{wide_pi / 2, unit * wide_pi} : wide_atan(wide_abs(clamped) / c);
    const Wide own = angle.error + 8 * unit * angle.value;
    return with_scale({clamped < 0 ? -angle.value : angle.value, own + inverse_sine_spread(clamped, error)},
                      inverse_sine_scale(clamped, scale_of(x)));
}

Bounded bounded_acos(const Bounded& x) {
    if (x.value == 1 && exact(x)) return {};
    if (!finite_wide(x.value) || !finite_wide(x.error)) return {0, unbounded};
    const auto [clamped, error] = inverse_sine_argument(x);
    const Wide c = cosine_of_sine(clamped);
    if (clamped == 0) return with_scale({wide_pi / 2, unit * wide_pi + inverse_sine_spread(0, error)}, scale_of(x));
    // acos x = atan(√(1 − x²)/x) for x > 0, pi less that of −x for x < 0.
    const Bounded angle = wide_atan(c / wide_abs(clamped));
    Bounded value{angle.value, angle.error + 8 * unit * angle.value};
    if (clamped < 0) value = {wide_pi - value.value, value.error + 2 * unit * wide_pi};
    return with_scale({value.value, value.error + inverse_sine_spread(clamped, error)},
                      inverse_sine_scale(clamped, scale_of(x)));
}

}  // namespace vantrel
