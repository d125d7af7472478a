#include "engine/core/precision.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/core/chars.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/double_double.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

constexpr int max_exponent = 6000;

// One Wide operation's relative rounding (the operations round correctly). The bounds' own
// rounding changes them by parts in 10^34, far below any digit they decide.
constexpr Wide rounding = static_cast<Wide>(wide_unit_roundoff);

bool exact_zero(const Bounded& x) { return x.value == 0 && x.error == 0; }

// 10^n for 0 ≤ n ≤ 6000 + 40 by squaring; each product adds one rounding, so the result is
// within about 2·log2(n) units of its last place: far inside what any caller compares. Up to
// 10^48 (5^48 < 2^113) every product is exact, and the powers are read from a table.
Wide wide_power_of_ten(int n) {
    static const auto exact = [] {
        std::array<Wide, 49> table{};
        table[0] = 1;
        for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10;
        return table;
    }();
    if (n >= 0 && n < static_cast<int>(exact.size())) return exact[static_cast<std::size_t>(n)];
    Wide result = 1, base = 10;
    for (unsigned k = static_cast<unsigned>(n); k != 0; k >>= 1) {
        if (k & 1U) result *= base;
        base *= base;
    }
    return result;
}

// A plain decimal of at most 18 digits, [-]digits[.digits] with a digit at least, read as its
// digits over the power of ten of its fraction: both exact, so that the quotient rounds once,
// as the reading of its significant digits and decimal power rounds the same number once.
// Empty for every other text.
std::optional<Wide> plain_decimal(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    unsigned long long digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (is_digit(c) && count < 18) {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            ++count;
            fraction += point ? 1 : 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0) return std::nullopt;
    Wide value = static_cast<Wide>(digits);
    if (fraction > 0) value /= wide_power_of_ten(fraction);
    return text[0] == '-' ? -value : value;
}

}  // namespace

std::optional<Wide> read_wide(std::string_view text) {
    if (const std::optional<Wide> plain = plain_decimal(text)) return plain;
    const std::optional<DecimalParts> d = scan_decimal(text);
    if (!d || d->end != text.size() || d->exponent > max_exponent || d->exponent < -max_exponent) return std::nullopt;
    // The kept digits in two 18-digit halves, each exact in a Wide.
    DecimalSignificand high = d->significand;
    DecimalSignificand low = 0;
    const int kept = std::min(d->significant, DecimalParts::kept_digits);
    if (kept > 18) {
        const auto split = whole_powers_of_ten[static_cast<std::size_t>(kept - 18)];
        low = high % split;
        high /= split;
    }
    Wide m = static_cast<Wide>(static_cast<unsigned long long>(high));
    if (kept > 18) m = m * wide_power_of_ten(kept - 18) + static_cast<Wide>(static_cast<unsigned long long>(low));
    if (d->power > max_exponent + 40 || d->power < -max_exponent - 40) return std::nullopt;
    Wide value = m;
    if (d->power > 0) value *= wide_power_of_ten(static_cast<int>(d->power));
    else if (d->power < 0) value /= wide_power_of_ten(static_cast<int>(-d->power));
    return d->negative ? -value : value;
}

Wide typed_wide(double value) {
    if (!std::isfinite(value)) return static_cast<Wide>(value);
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value);
    const std::optional<Wide> typed = read_wide(std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
    return typed ? *typed : static_cast<Wide>(value);
}

Wide wide_abs(Wide x) { return x < 0 ? -x : x; }

Wide wide_sqrt(Wide x) {
    if (x < 0) return static_cast<Wide>(std::nan(""));
    // Zero, infinity and NaN are their own roots; scaling an infinity would never end.
    if (x == 0 || x != x || x - x != 0) return x;
    // Scale into double's comfortable range by an even power of two, so that the first guess
    // has 53 good bits; each step r ← (r + y/r)/2 then doubles the good bits, and two reach the
    // Wide's 113.
    int shift = 0;
    Wide y = x;
    while (y > static_cast<Wide>(0x1p500)) { y *= static_cast<Wide>(0x1p-1000); shift += 500; }
    while (y < static_cast<Wide>(0x1p-500)) { y *= static_cast<Wide>(0x1p1000); shift -= 500; }
    Wide r = static_cast<Wide>(std::sqrt(static_cast<double>(y)));
    r = (r + y / r) / 2;
    r = (r + y / r) / 2;
    for (; shift > 0; shift -= 500) r *= static_cast<Wide>(0x1p500);
    for (; shift < 0; shift += 500) r *= static_cast<Wide>(0x1p-500);
    return r;
}

std::string format_wide(Wide value, int digits) {
    // The x87 extended type holds every Wide an answer prints to 19 digits and over its whole
    // exponent range, so the C library writes it as %.<digits>g writes a double.
    const auto extended = static_cast<long double>(value);
    if (!std::isfinite(extended)) throw std::runtime_error("Result is not finite; check the domain or reduce the input magnitude");
    if (extended == 0) return "0";
    char buffer[64];
    int written = std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, extended);
    // Its 64 bits may have rounded the Wide across a boundary between two roundings to `digits`
    // digits: where the Wide, scaled to whole units of the last digit, lies clear of the boundary
    // by more than its own rounding, it decides that digit. A value at the boundary within that
    // rounding (a decimal tie such as 812354.8394405) keeps the library's text.
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.*Le", digits - 1, extended);
    const char* e = std::strchr(scientific, 'e');
    const int exponent = std::atoi(e + 1);
    unsigned long long units = 0;
    for (const char* c = scientific; c < e; ++c) {
        if (is_digit(*c)) units = units * 10 + static_cast<unsigned>(*c - '0');
    }
    int shift = digits - 1 - exponent;
    const auto scale_to = [&value](int by) {
        Wide scaled = wide_abs(value);
        if (by > 0) scaled *= wide_power_of_ten(by);
        else if (by < 0) scaled /= wide_power_of_ten(-by);
        return scaled;
    };
    Wide scaled = scale_to(shift);
    // The library rounded the long double up to the next power of ten where the Wide lies below it.
    if (scaled < static_cast<Wide>(whole_powers_of_ten[static_cast<std::size_t>(digits - 1)])) {
        scaled = scale_to(++shift);
    }
    // At the very ends of the range the power itself leaves it; the long double's text stands.
    if (!(scaled < static_cast<Wide>(1e19))) return std::string(buffer, static_cast<std::size_t>(written));
    auto whole = static_cast<unsigned long long>(scaled);
    const Wide past_half = scaled - static_cast<Wide>(whole) - static_cast<Wide>(0.5);
    if (wide_abs(past_half) <= static_cast<Wide>(0x1p-100) * scaled) return std::string(buffer, static_cast<std::size_t>(written));
    if (past_half > 0) ++whole;
    if (whole == units) return std::string(buffer, static_cast<std::size_t>(written));
    // The decimal whole·10^-shift read back is within a unit of the long double's last place of
    // it, far from any boundary, so that the library writes its digits.
    char decimal[64];
    std::snprintf(decimal, sizeof decimal, "%s%llue%d", value < 0 ? "-" : "", whole, -shift);
    written = std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, std::strtold(decimal, nullptr));
    return std::string(buffer, static_cast<std::size_t>(written));
}

int reliable_digits(double relative_error) {
    if (!(relative_error > 1e-12)) return std::isnan(relative_error) ? 0 : shown_digits;
    if (!(relative_error < 1.0)) return 0;
    const int digits = static_cast<int>(std::floor(-std::log10(relative_error)));
    return digits < 0 ? 0 : (digits > shown_digits ? shown_digits : digits);
}

int agreed_digits(double value, Wide reference) {
    if (reference == 0) return value == 0 ? shown_digits : 0;
    const Wide difference = wide_abs(static_cast<Wide>(value) - reference) / wide_abs(reference);
    return reliable_digits(static_cast<double>(difference));
}

double round_to_digits(double value, int digits) {
    if (digits < 1 || digits > 17 || value == 0.0 || !std::isfinite(value)) return value;
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific, digits - 1);
    *written.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

std::string fewer_digits_warning(std::string_view cause, int digits) {
    if (digits == 1) return std::string(cause) + "; only the 1 significant digit that rounding leaves reliable is shown.";
    return std::string(cause) + "; only the " + std::to_string(digits) +
           " significant digits that rounding leaves reliable are shown.";
}

namespace {

// Bits needed for n.
int bit_length(unsigned long n) {
    int bits = 0;
    for (; n != 0; n >>= 1) ++bits;
    return bits;
}

// Whether m·10^k is held exactly by a binary significand of `bits` bits: m·10^k = m·5^k·2^k,
// with trailing zeros moved into k, has an odd part below 2^bits (for k < 0, 5^-k must divide m).
template <class Integer>
bool held_exactly(Integer m, long k, int bits) {
    if (m == 0) return true;
    for (; m % 10 == 0; m /= 10) ++k;
    for (; k < 0; ++k) {
        if (m % 5 != 0) return false;
        m /= 5;
    }
    while (m % 2 == 0) m /= 2;
    const Integer limit = Integer{1} << bits;
    for (; k > 0 && m < limit; --k) m *= 5;
    return m < limit;
}

// The bound, relative to the value, on how far read_wide's reading of the decimal `text` lies
// from the number it spells: none where a Wide holds it exactly (read_wide then reads it without
// rounding). With at most 34 significant digits and |k| ≤ 48 both m and 10^|k| are exact, so the
// reading rounds once. Otherwise each of read_wide's squarings and products for 10^|k| (two per
// bit of |k|), the assembly of m from its halves and the digits past its 36th add a rounding each.
Wide reading_bound(std::string_view text) {
    const std::optional<DecimalParts> d = scan_decimal(text);
    if (!d || d->significant == 0) return 0;
    if (d->significant > 34 || d->power > 48 || d->power < -48) {
        const long size = d->power < 0 ? -d->power : d->power;
        return static_cast<Wide>(2 * bit_length(static_cast<unsigned long>(size) + 40) + 8) * rounding;
    }
    return held_exactly(d->significand, d->power, 113) ? 0 : rounding;
}

}  // namespace

Bounded read_bounded(std::string_view text, double as_read) {
    if (const std::optional<Wide> value = read_wide(text)) {
        const Wide size = wide_abs(*value);
        return {*value, reading_bound(text) * size, size};
    }
    const Wide value = as_read;
    return {value, static_cast<Wide>(double_unit_roundoff) * wide_abs(value), wide_abs(value)};
}

double library_rounding(double result) { return library_relative_error * std::fabs(result) + 0x1p-1070; }

Wide library_bound(double result) { return static_cast<Wide>(library_rounding(result)); }

Bounded operator+(const Bounded& x, const Bounded& y) {
    const Wide value = x.value + y.value;
    return {value, x.error + y.error + wide_abs(sum_error(x.value, y.value, value)), std::max(scale_of(x), scale_of(y))};
}

Bounded operator-(const Bounded& x) { return {-x.value, x.error, x.scale}; }

Bounded operator-(const Bounded& x, const Bounded& y) { return x + -y; }

Bounded operator*(const Bounded& x, const Bounded& y) {
    // An exact zero stays exact whatever the other factor's bound, an infinite one included.
    if (exact_zero(x) || exact_zero(y)) return {};
    const Wide value = x.value * y.value;
    const Wide carried = x.error == 0 && y.error == 0
                             ? Wide(0)
                             : wide_abs(x.value) * y.error + wide_abs(y.value) * x.error + x.error * y.error;
    return {value, carried + wide_abs(product_error(x.value, y.value, value)), scale_of(x) * scale_of(y)};
}

Bounded operator/(const Bounded& x, const Bounded& y) {
    const Wide size = wide_abs(y.value);
    const Wide unbounded = static_cast<Wide>(HUGE_VAL);
    if (!(y.error < size)) return {x.value / (y.value == 0 ? Wide(1) : y.value), unbounded, unbounded};
    if (exact_zero(x)) return {};
    const Wide value = x.value / y.value;
    // The division's own rounding, exactly: the remainder x − q·y over y.
    const Wide p = value * y.value;
    const Wide own = wide_abs(((x.value - p) - product_error(value, y.value, p)) / y.value);
    // x'/y' − x/y = (x'·δy − δx·y')/(y'·y) for the computed x', y' and exact x = x' − δx, y = y' − δy,
    // divided through by |y'| first so that no square of a large divisor overflows.
    const Wide spread = x.error == 0 && y.error == 0
                            ? Wide(0)
                            : (wide_abs(x.value) * (y.error / size) + x.error) / (size - y.error);
    return {value, spread + own, scale_of(x) / size};
}

Bounded bounded_sqrt(const Bounded& x) {
    const Wide scale = wide_sqrt(scale_of(x));
    if (x.value <= 0) return {0, wide_sqrt(x.error), scale};
    const Wide root = wide_sqrt(x.value);
    const Wide p = root * root;
    const bool exact = p == x.value && product_error(root, root, p) == 0;
    const Wide own = exact ? Wide(0) : 4 * rounding * root;
    const Wide through_slope = x.error / root;
    const Wide moved = x.error == 0 ? Wide(0) : std::min(wide_sqrt(x.error), through_slope);
    return {root, moved + own, scale};
}

bool zero_on_scale(Wide value, Wide bound, Wide scale) {
    const Wide size = wide_abs(value);
    if (!(bound - bound == 0)) return false;
    return size + bound <= static_cast<Wide>(zero_scale_digits) * (scale > size ? scale : size);
}

int digits_within(Wide value, Wide bound) {
    const Wide size = wide_abs(value);
    if (!(bound < size)) return 0;
    return bound == 0 ? shown_digits : reliable_digits(static_cast<double>(bound / size));
}

namespace {

// Whether the test of rounding_digits below must fail for `digits` digits, decided without their
// text: the value lies nearer than the bound to a point where its rounding to them goes the
// other way (a half unit of their last digit), so that either neighbour it may be written as lies
// more than half a unit from it once the bound is added. Decided with margins far above the
// rounding of the Wide arithmetic here and in that test: the value's distance from that point,
// in units, and a margin, lie below half the bound; false where they do not, and where the
// rounding could carry into the next decade (whose unit is ten times larger). A value at a tie
// with any bound above the Wide's resolution so skips the text of the digits it cannot have.
bool bound_spans_rounding(Wide value, Wide bound, int digits) {
    const Wide size = wide_abs(value);
    const auto approximate = static_cast<double>(size);
    if (digits > 17 || !(approximate > 0x1p-900 && approximate < 0x1p900)) return false;
    const int shift = digits - 1 - decimal_exponent(approximate);
    // First in doubles, which tell at once a value far from that point (the common case): their
    // measure of its distance, in units, is within 2^-50 of the digits' whole number of the
    // Wide's (three roundings of the value, the unit and their quotient), and of the bound within
    // a few parts in 1e16.
    const double unit = power_of_ten(-shift);
    const double approximate_scaled = approximate / unit;
    const double slack = static_cast<double>(whole_powers_of_ten[static_cast<std::size_t>(digits)]) * 0x1p-50;
    if (std::fabs(approximate_scaled - std::floor(approximate_scaled) - 0.5) >
        static_cast<double>(bound) / unit * (0.5 + 1e-9) + slack) {
        return false;
    }
    if (shift > 48 || shift < -48) return false;
    const Wide power = wide_power_of_ten(shift < 0 ? -shift : shift);
    const Wide scaled = shift >= 0 ? size * power : size / power;
    const Wide reach = shift >= 0 ? bound * power : bound / power;
    // The value's digits are those of the whole part of `scaled`, well inside their decade.
    const auto top = static_cast<Wide>(whole_powers_of_ten[static_cast<std::size_t>(digits)]);
    if (!(scaled >= static_cast<Wide>(whole_powers_of_ten[static_cast<std::size_t>(digits - 1)]) && scaled + 2 < top)) {
        return false;
    }
    const Wide fraction = scaled - static_cast<Wide>(static_cast<long long>(scaled));
    // The Wide roundings here and in that test stay below 2^-110 of the value, a few parts in
    // 2^-100 of its digits' whole number in units.
    const Wide margin = top * Wide(0x1p-100);
    return wide_abs(fraction - Wide(0.5)) + margin < reach / 2;
}

// Whether the test of rounding_digits below must pass for `digits` digits, and the value's
// nearest double writes format_wide's text of them, decided in doubles: the value lies well
// inside its decade and farther from every point where its rounding to them goes the other way
// (a half unit of their last digit) than the bound and twice the doubles' error of their measure
// of that distance (bound_spans_rounding: `slack`, itself above 2^-53 of the digits' whole
// number, the most the value's double and long double lie from it in units). The nearest
// neighbour then lies within half a unit less the bound of the value, with a margin of a slack
// far above the Wide roundings of that test; and the value, its double and its long double round
// to the same digits in the same decade, which %g writes alike whatever the type (format_wide
// keeps the long double's text where the Wide rounds as it does).
bool clear_of_rounding_in_doubles(Wide value, Wide bound, int digits) {
    const auto approximate = static_cast<double>(wide_abs(value));
    if (digits > 17 || !(approximate > 0x1p-900 && approximate < 0x1p900)) return false;
    const int shift = digits - 1 - decimal_exponent(approximate);
    const double unit = power_of_ten(-shift);
    const double scaled = approximate / unit;
    const auto low = static_cast<double>(whole_powers_of_ten[static_cast<std::size_t>(digits - 1)]);
    const auto top = static_cast<double>(whole_powers_of_ten[static_cast<std::size_t>(digits)]);
    if (!(scaled >= low + 2 && scaled + 2 < top)) return false;
    const double slack = top * 0x1p-50;
    const double distance = std::fabs(scaled - std::floor(scaled) - 0.5);
    return distance > static_cast<double>(bound) / unit * (1.0 + 1e-9) + 2.0 * slack;
}

// The most digits, at most `digits`, whose text of the value lies within half a unit of its last
// digit of every number the bound allows: that text is then a correct rounding of the exact one
// (a tie's either neighbour). A bound that reaches past a rounding boundary costs a digit:
// 9.9994e-31 ± 1e-34 is 1e-30 to 3 digits, not 9.999e-31 to 4, whose every digit is wrong.
// Where `text` is given, the text of those digits is left in it.
int rounding_digits(Wide value, Wide bound, int digits, std::string* text = nullptr) {
    for (; digits > 0; --digits) {
        if (bound_spans_rounding(value, bound, digits)) continue;
        if (clear_of_rounding_in_doubles(value, bound, digits)) {
            if (text != nullptr) {
                text->clear();
                append_general(*text, static_cast<double>(value), digits);
            }
            return digits;
        }
        std::string formatted = format_wide(value, digits);
        const Wide shown = read_wide(formatted).value_or(value);
        // The decimal exponent of the shown number, which is a few digits and so a power of ten
        // away from a boundary the logarithm could round across.
        const long double size = std::fabs(static_cast<long double>(shown));
        int exponent = static_cast<int>(std::floor(std::log10(size)));
        if (std::pow(10.0L, static_cast<long double>(exponent + 1)) <= size) ++exponent;
        if (std::pow(10.0L, static_cast<long double>(exponent)) > size) --exponent;
        const int last = exponent - digits + 1;
        const Wide unit = last >= 0 ? wide_power_of_ten(last) : 1 / wide_power_of_ten(-last);
        if (wide_abs(shown - value) + bound <= unit / 2) {
            if (text != nullptr) *text = std::move(formatted);
            return digits;
        }
    }
    return 0;
}

// The digits rule 1 shows: those the bound leaves reliable, less any whose rounding it leaves
// open. Where their text was formed to decide them and `text` is given, it is left in it.
int granted_digits(Wide value, Wide bound, std::string* text = nullptr) {
    const int digits = digits_within(value, bound);
    return bound == 0 ? digits : rounding_digits(value, bound, digits, text);
}

}  // namespace

int shown_digits_of(Wide value, Wide bound, Wide scale) {
    if (const int digits = granted_digits(value, bound); digits > 0) return digits;
    return zero_on_scale(value, bound, scale) ? shown_digits : 0;
}

ShownNumber show_bounded(Wide value, Wide bound, Wide scale, double computed) {
    if (!(bound == bound) || bound - bound != 0) return {"", 0, true};
    std::string text;
    const int digits = granted_digits(value, bound, &text);
    if (digits == 0) {
        if (!zero_on_scale(value, bound, scale)) return {"", 0, true};
        return {"0", shown_digits, computed != 0, !(value == 0 && bound == 0)};
    }
    const bool finite = std::isfinite(computed);
    // The commonest case: the double is the value itself.
    if (digits == shown_digits && finite && static_cast<Wide>(computed) == value) return {pretty(computed), digits, false};
    if (text.empty()) text = format_wide(value, digits);
    const bool own = digits == shown_digits && finite && text == pretty(computed);
    return {std::move(text), digits, !own};
}

bool indistinguishable_from_zero(const Bounded& x) {
    return digits_within(x.value, x.error) == 0 && zero_on_scale(x.value, x.error, x.scale);
}

bool decided_zero(const Bounded& x, Wide scale) {
    return digits_within(x.value, x.error) == 0 && zero_on_scale(x.value, x.error, scale > x.scale ? scale : x.scale);
}

int reliable_digits(const Bounded& x) { return shown_digits_of(x.value, x.error, x.scale); }

ShownNumber show_number(double computed, const Bounded& twin, Wide floor) {
    return show_bounded(twin.value, twin.error > floor ? twin.error : floor, twin.scale, computed);
}

namespace {

constexpr double double_unit = double_unit_roundoff;
// Below this a nonzero value's rounding error may be subnormal, where fma and the bounds' own
// products lose bits: such a value gets its whole size as error (or no bound at all).
constexpr double lowest_certified = 0x1p-900;
constexpr double no_bound = HUGE_VAL;

bool exact_zero(const Certified& x) { return x.value == 0 && x.error == 0; }

// Whether the decimal `text` is exactly a double (the range aside): a plain decimal of at most 19
// significant digits that 53 bits hold exactly. A longer one is taken as rounded (its bound then
// covers it either way).
bool exact_in_double(std::string_view text) {
    const std::optional<DecimalParts> d = scan_decimal(text);
    if (!d || d->end != text.size() || d->significant > 19) return false;
    return held_exactly(static_cast<unsigned long long>(d->significand), d->power, 53);
}

// The rounding error of the product p = a·b: exact where it is not subnormal, the whole product
// (and a subnormal unit) below that.
double product_rounding(double a, double b, double p) {
    if (p != 0 && std::fabs(p) < lowest_certified) return std::fabs(p) + 0x1p-1074;
    if (p == 0) return 0x1p-1074;  // an underflow to 0 of two nonzero factors
    return std::fabs(product_error(a, b, p));
}

}  // namespace

Certified certified_reading(std::string_view text, double as_read) {
    const double size = std::fabs(as_read);
    if (!std::isfinite(as_read)) return {as_read, no_bound, no_bound};
    if (as_read == 0 || (size >= 0x1p-1022 && exact_in_double(text))) {
        // A nonzero decimal that strtod read as 0 underflowed.
        if (as_read == 0 && !exact_in_double(text)) return {0, 0x1p-1074, 0x1p-1074};
        return {as_read, 0, size};
    }
    return {as_read, double_unit * size + (size < 0x1p-1022 ? 0x1p-1074 : 0), size};
}

Certified operator+(const Certified& x, const Certified& y) {
    const double s = x.value + y.value;
    if (!std::isfinite(s)) return {s, no_bound, no_bound};
    // The rounding error of the sum, exactly, whatever the sizes (subnormals included).
    const double rounding = std::fabs(sum_error(x.value, y.value, s));
    const double error = x.error + y.error + rounding;
    return {s, error == 0 ? 0 : rounded_up(error), std::max(scale_of(x), scale_of(y))};
}

Certified operator-(const Certified& x) { return {-x.value, x.error, x.scale}; }

Certified operator-(const Certified& x, const Certified& y) { return x + -y; }

Certified operator*(const Certified& x, const Certified& y) {
    if (exact_zero(x) || exact_zero(y)) return {};
    const double p = x.value * y.value;
    const double scale = scale_of(x) * scale_of(y);
    if (!std::isfinite(p) || !std::isfinite(x.error) || !std::isfinite(y.error)) return {p, no_bound, scale};
    const double rounding = x.value == 0 || y.value == 0 ? 0 : product_rounding(x.value, y.value, p);
    double carried = 0;
    if (x.error != 0 || y.error != 0) {
        // The products may underflow; 2^-1070 covers what they lose.
        carried = std::fabs(x.value) * y.error + std::fabs(y.value) * x.error + x.error * y.error + 0x1p-1070;
    }
    const double error = carried + rounding;
    return {p, error == 0 ? 0 : rounded_up(error), scale};
}

Certified operator/(const Certified& x, const Certified& y) {
    const double size = std::fabs(y.value);
    if (!(y.error < size)) return {x.value / (y.value == 0 ? 1 : y.value), no_bound, no_bound};
    if (exact_zero(x)) return {};
    const double q = x.value / y.value;
    const double scale = scale_of(x) / size;
    if (!std::isfinite(q) || !std::isfinite(x.error)) return {q, no_bound, scale};
    // The division's own rounding: the remainder x − q·y (exact with fma) over y.
    double own = 0;
    if (std::fabs(x.value) < lowest_certified || std::fabs(q) < lowest_certified) {
        own = q == 0 ? 0x1p-1074 : std::fabs(q);
    } else {
        own = std::fabs(std::fma(-q, y.value, x.value)) / size;
    }
    double spread = 0;
    if (x.error != 0 || y.error != 0) {
        // As for Bounded, divided through by the divisor first: its square may overflow.
        spread = (std::fabs(x.value) * (y.error / size) + x.error) / (size - y.error) + 0x1p-1070;
    }
    const double error = spread + own;
    return {q, error == 0 ? 0 : rounded_up(error), scale};
}

Certified bounded_sqrt(const Certified& x) {
    const double scale = std::sqrt(scale_of(x));
    if (!std::isfinite(x.error)) return {std::sqrt(std::fabs(x.value)), no_bound, scale};
    if (x.value <= 0) return {0, rounded_up(std::sqrt(x.error)), scale};
    const double root = std::sqrt(x.value);
    const bool exact = std::fma(root, root, -x.value) == 0 && x.value >= lowest_certified;
    const double own = exact ? 0 : double_unit * root;
    const double moved = x.error == 0 ? 0 : std::min(std::sqrt(x.error), x.error / root);
    const double error = moved + own;
    return {root, error == 0 ? 0 : rounded_up(error), scale};
}

bool indistinguishable_from_zero(const Certified& x) {
    if (exact_zero(x)) return true;
    if (std::fabs(x.value) > 2 * x.error) return false;
    throw UndecidedInDouble();
}

namespace {

// The rounding of x > 0 to `digits` significant digits as its decimal exponent and its units of
// the last digit kept (10^(digits−1) to 10^digits − 1), or none where x lies within a margin
// of a boundary between two roundings: the scaled value is within a few of its own last places
// (about 1e-4 of a unit at 12 digits), which the margin covers.
struct RoundingCell {
    int exponent = 0;
    double units = 0;
};

std::optional<RoundingCell> rounding_cell(double x, int digits) {
    int e = decimal_exponent(x);
    if (power_of_ten(e) > x) --e;
    if (power_of_ten(e + 1) <= x) ++e;
    const double scaled = x * power_of_ten(digits - 1 - e) + 0.5;
    const double units = std::floor(scaled);
    constexpr double margin = 1e-3;
    if (scaled - units < margin || units + 1 - scaled < margin) return std::nullopt;
    // x just below a power of ten rounds up to it.
    const auto top = static_cast<double>(whole_powers_of_ten[static_cast<std::size_t>(digits)]);
    if (units >= top) return RoundingCell{e + 1, top / 10};
    return RoundingCell{e, units};
}

}  // namespace

bool rounds_alike(double low, double high, int digits) {
    if (low == high) return true;
    if (!(low < high) || (low < 0) != (high < 0) || low == 0 || high == 0) return false;
    const double a = std::min(std::fabs(low), std::fabs(high));
    const double b = std::max(std::fabs(low), std::fabs(high));
    if (a < 0x1p-960 || !std::isfinite(b)) return false;
    // Rounding is monotonic: the ends in one cell hold everything between them.
    const std::optional<RoundingCell> first = rounding_cell(a, digits);
    const std::optional<RoundingCell> last = rounding_cell(b, digits);
    return first && last && first->exponent == last->exponent && first->units == last->units;
}

void require_own_digits(double computed, const Certified& twin, double floor) {
    const double bound = std::max(twin.error, floor);
    if (exact_zero(twin) && floor == 0) {
        if (computed == 0) return;
        throw UndecidedInDouble();
    }
    // An exact double is its own text.
    if (bound == 0 && computed == twin.value) return;
    if (!std::isfinite(computed) || !(bound < std::fabs(twin.value))) throw UndecidedInDouble();
    const double low = std::min(twin.value - bound, computed);
    const double high = std::max(twin.value + bound, computed);
    if (!rounds_alike(low, high, shown_digits)) throw UndecidedInDouble();
}

ShownNumber show_number(double computed, const Certified& twin, double floor) {
    require_own_digits(computed, twin, floor);
    if (computed == 0) return {"0", shown_digits, false};
    return {pretty(computed), shown_digits, false};
}

std::string recomputed_evidence(std::string_view what, double bound, double difference) {
    return std::string(what) +
           " recomputed in 113-bit arithmetic from the typed numbers with carried error bounds; largest relative error "
           "bound = " +
           pretty(bound) + "; double precision differed by up to " + pretty(difference);
}

std::string zero_on_scale_statement(Wide distance, Wide scale) {
    return "0 lies within " + format_wide(distance, shown_digits) + " of the exact value, below the 12th significant digit of " +
           format_wide(scale, shown_digits) + ", the scale of the terms that cancelled into it";
}

std::string zero_on_scale_evidence(std::string_view what, Wide distance, Wide scale) {
    return std::string(what) + " recomputed in 113-bit arithmetic from the typed numbers with carried error bounds; " +
           zero_on_scale_statement(distance, scale);
}

std::string certified_evidence(std::string_view what, double bound) {
    return std::string(what) +
           " computed in double with error bounds carried from the typed numbers; largest relative error bound = " +
           pretty(bound);
}

}  // namespace vantrel

