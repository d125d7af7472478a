#include "engine/core/decimal.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "engine/core/chars.hpp"
#include "engine/core/scan.hpp"

namespace vantrel {

std::optional<double> read_decimal(std::string_view text) {
    std::size_t at = skip_spaces(text, 0);
    // from_chars takes a minus sign but no plus sign; a stream takes either, but only one.
    if (byte_at(text, at, '+')) {
        ++at;
        if (byte_at(text, at, '-')) return std::nullopt;
    }
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // A stream refuses a number beyond the largest double but reads one below the smallest
        // subnormal as a zero of its sign; the power of ten of its leading digit tells which.
        const std::optional<DecimalParts> d = scan_decimal(std::string_view(first, last));
        if (!d || d->power + std::min(d->significant, DecimalParts::kept_digits) - 1 >= 0) return std::nullopt;
        return d->negative ? -0.0 : 0.0;
    }
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<DecimalParts> scan_decimal(std::string_view text) {
    DecimalParts d;
    std::size_t i = 0;
    if (byte_at(text, i, '+') || byte_at(text, i, '-')) d.negative = text[i++] == '-';
    bool point = false, digit = false;
    // The first 19 digits (most numbers' all) in one machine word, the rest in the wide significand.
    std::uint64_t head = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        digit = true;
        if (point) ++d.fraction;
        if (d.significant == 0 && c == '0') {
            if (point) --d.power;
            continue;
        }
        ++d.significant;
        if (d.significant <= DecimalParts::kept_digits) {
            if (d.significant <= 19) {
                head = head * 10 + static_cast<unsigned>(c - '0');
            } else {
                if (d.significant == 20) d.significand = head;
                d.significand = d.significand * 10 + static_cast<unsigned>(c - '0');
            }
            if (point) --d.power;
        } else if (!point) {
            ++d.power;
        }
    }
    if (!digit) return std::nullopt;
    if (d.significant <= 19) d.significand = head;
    if (byte_at(text, i, 'e') || byte_at(text, i, 'E')) {
        std::size_t at = i + 1;
        const bool minus = byte_at(text, at, '-');
        if (minus || byte_at(text, at, '+')) ++at;
        if (at < text.size() && is_digit(text[at])) {
            long exponent = 0;
            for (; at < text.size() && is_digit(text[at]); ++at) {
                if (exponent < 100000) exponent = exponent * 10 + (text[at] - '0');
            }
            d.exponent = std::min(exponent, 100000L) * (minus ? -1 : 1);
            d.power += d.exponent;
            i = at;
        }
    }
    d.end = i;
    return d;
}

const double* powers_of_ten_from_minus_340() {
    // Read from their decimal texts, so that each is the nearest double (a power function may
    // miss it by a unit, as at 10^23).
    static const struct Table {
        double p[681];
    } table = [] {
        Table t{};
        for (int i = 0; i < 681; ++i) {
            char text[8] = "1e";
            *std::to_chars(text + 2, text + sizeof text - 1, i - 340).ptr = '\0';
            // No radix character is written, so the locale cannot change the reading.
            t.p[i] = std::strtod(text, nullptr);
        }
        return t;
    }();
    return table.p;
}

int decimal_exponent(double x) {
    constexpr double smallest_normal = 0x1p-1022;
    constexpr double window = 1e-11;
    if (x < smallest_normal) return static_cast<int>(std::floor(std::log10(x)));
    // log10(2^b) ≤ log10(x) < log10(2^(b+1)): the estimate is the exponent or one below it.
    // floor(b·log10 2) is (b·78913) >> 18 for every binary exponent b of a double.
    const int b = static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff) - 1023;
    int e = (b * 78913) >> 18;
    if (power_of_ten(e + 1) <= x) ++e;
    if (x <= power_of_ten(e) * (1.0 + window) || x >= power_of_ten(e + 1) * (1.0 - window)) {
        return static_cast<int>(std::floor(std::log10(x)));
    }
    return e;
}

}  // namespace vantrel
