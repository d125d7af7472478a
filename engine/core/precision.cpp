#include "engine/core/precision.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/chars.hpp"

namespace vantrel {
namespace {

constexpr int max_exponent = 6000;

// One Wide operation's relative rounding (the operations round correctly). The bounds' own
// rounding changes them by parts in 10^34, far below any digit they decide.
constexpr Wide rounding = static_cast<Wide>(wide_unit_roundoff);

bool exact_zero(const Bounded& x) { return x.value == 0 && x.error == 0; }

// 10^n for 0 ≤ n ≤ 6000 + 40 by squaring; each product adds one rounding, so the result is
// within about 2·log2(n) units of its last place: far inside what any caller compares.
Wide power_of_ten(int n) {
    Wide result = 1, base = 10;
    for (unsigned k = static_cast<unsigned>(n); k != 0; k >>= 1) {
        if (k & 1U) result *= base;
        base *= base;
    }
    return result;
}

}  // namespace

std::optional<Wide> read_wide(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Up to 36 significant digits are kept exactly in two 18-digit halves; later ones only move
    // the exponent, which is well below the Wide's own precision.
    unsigned long long high = 0, low = 0;
    int kept = 0, scale = 0;
    bool any_digit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        any_digit = true;
        const auto d = static_cast<unsigned>(c - '0');
        if (kept == 0 && d == 0) {
            if (point) --scale;
            continue;
        }
        if (kept < 36) {
            if (kept < 18) high = high * 10 + d;
            else low = low * 10 + d;
            ++kept;
            if (point) --scale;
        } else if (!point) {
            ++scale;
        }
    }
    if (!any_digit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
        if (i == text.size() || !is_digit(text[i])) return std::nullopt;
        int e = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            if (e > max_exponent) return std::nullopt;
            e = e * 10 + (text[i] - '0');
        }
        if (e > max_exponent) return std::nullopt;
        scale += minus ? -e : e;
    }
    if (i != text.size()) return std::nullopt;
    Wide m = static_cast<Wide>(high);
    if (kept > 18) m = m * power_of_ten(kept - 18) + static_cast<Wide>(low);
    if (scale > max_exponent + 40 || scale < -max_exponent - 40) return std::nullopt;
    Wide value = m;
    if (scale > 0) value *= power_of_ten(scale);
    else if (scale < 0) value /= power_of_ten(-scale);
    return negative ? -value : value;
}

Wide wide_abs(Wide x) { return x < 0 ? -x : x; }

Wide wide_sqrt(Wide x) {
    if (x < 0) return static_cast<Wide>(std::nan(""));
    // Zero, infinity and NaN are their own roots; scaling an infinity would never end.
    if (x == 0 || x != x || x - x != 0) return x;
    // Scale into double's comfortable range by an even power of two, so that the first guess
    // has 53 good bits; two Newton steps then reach the Wide's 113.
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
    // exponent range, so the C library writes it exactly as %.<digits>g writes a double.
    const auto extended = static_cast<long double>(value);
    if (!std::isfinite(extended)) throw std::runtime_error("Result is not finite; check the domain or reduce the input magnitude");
    if (extended == 0) return "0";
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, extended);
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
    return std::string(cause) + "; only the " + std::to_string(digits) +
           " significant digits that rounding leaves reliable are shown.";
}

Bounded operator+(const Bounded& x, const Bounded& y) {
    const Wide value = x.value + y.value;
    return {value, x.error + y.error + rounding * wide_abs(value)};
}

Bounded operator-(const Bounded& x) { return {-x.value, x.error}; }

Bounded operator-(const Bounded& x, const Bounded& y) { return x + -y; }

Bounded operator*(const Bounded& x, const Bounded& y) {
    // An exact zero stays exact whatever the other factor's bound, an infinite one included.
    if (exact_zero(x) || exact_zero(y)) return {};
    const Wide value = x.value * y.value;
    return {value, wide_abs(x.value) * y.error + wide_abs(y.value) * x.error + x.error * y.error + rounding * wide_abs(value)};
}

Bounded operator/(const Bounded& x, const Bounded& y) {
    const Wide size = wide_abs(y.value);
    if (!(y.error < size)) return {x.value / (y.value == 0 ? Wide(1) : y.value), static_cast<Wide>(HUGE_VAL)};
    if (exact_zero(x)) return {};
    const Wide value = x.value / y.value;
    // x'/y' − x/y = (x'·δy − δx·y')/(y'·y) for the computed x', y' and exact x = x' − δx, y = y' − δy.
    const Wide spread = (wide_abs(x.value) * y.error + x.error * size) / (size * (size - y.error));
    return {value, spread + rounding * wide_abs(value)};
}

bool indistinguishable_from_zero(const Bounded& x) { return wide_abs(x.value) <= x.error; }

int reliable_digits(const Bounded& x) {
    if (x.error == 0) return shown_digits;
    if (x.value == 0) return 0;
    return reliable_digits(static_cast<double>(x.error / wide_abs(x.value)));
}

}  // namespace vantrel
