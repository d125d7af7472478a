// The one reader of decimal numbers typed as text: it accepts exactly what a classic-locale
// input stream reads as a whole double, at the speed of the standard library's fast conversion;
// the one scanner of a typed decimal's parts, from which every family's exact and bounded
// readings are taken; and the one table of powers of ten as doubles.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vantrel {

// The whole of `text` read as one finite number: classic white space (as is_space) may lead,
// then an optional '+' or '-', digits with at most one '.' (".5" and "5." included, a lone '.'
// not), then an optional exponent 'e' or 'E' with an optional sign and at least one digit, and
// nothing after it. A value below the smallest subnormal reads as a zero of its sign; one
// beyond the largest double, and every other text (hexadecimal forms, "inf", "nan", a
// trailing byte of any kind), gives no value. Independent of the process locale.
std::optional<double> read_decimal(std::string_view text);

// A whole number of up to 38 decimal digits.
__extension__ typedef unsigned __int128 DecimalSignificand;

// 10^n as whole numbers, 0 ≤ n ≤ 38.
inline constexpr std::array<DecimalSignificand, 39> whole_powers_of_ten = [] {
    std::array<DecimalSignificand, 39> powers{};
    DecimalSignificand power = 1;
    for (DecimalSignificand& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The parts of a decimal written [+-]digits[.digits][(e|E)[+-]digits] with at least one digit
// (".5" and "5." included): its value is significand·10^power while significant ≤ kept_digits;
// past that the digits beyond the kept ones only move `power`.
struct DecimalParts {
    // The most significant digits a significand holds: 10^36 < 2^120.
    static constexpr int kept_digits = 36;

    bool negative = false;
    DecimalSignificand significand = 0;  // the first min(significant, 36) significant digits
    int significant = 0;                // all significant digits (leading zeros are not)
    long power = 0;
    long fraction = 0;        // digits written after the point, leading zeros included
    long exponent = 0;        // as written, clamped to ±100000 (beyond every range either way)
    std::size_t end = 0;      // the byte after the number: text.size() when it is the whole text
};

// The decimal at the start of `text`: its parts up to the first byte that cannot continue it (an
// 'e' not followed by an exponent ends the number before it). Empty when no digit starts it.
std::optional<DecimalParts> scan_decimal(std::string_view text);

// 10^k as the double nearest to it, for -340 ≤ k ≤ 340 (exact for 0 ≤ k ≤ 22; 0 and infinity at
// the far ends, as a reader of "1e<k>" gives them); k outside that range is taken at its end.
// The table behind it, 10^-340 first, is built once on first use.
const double* powers_of_ten_from_minus_340();
inline double power_of_ten(int k) {
    static const double* const table = powers_of_ten_from_minus_340();
    return table[(k < -340 ? -340 : (k > 340 ? 340 : k)) + 340];
}

// floor(log10(x)) for a finite x > 0: the same integer std::floor(std::log10(x)) gives, found
// from the binary exponent and the table, and from the logarithm only where x lies within a
// hundred-billionth of a power of ten (where the logarithm's own rounding decides it) or below
// the normal range.
int decimal_exponent(double x);

}  // namespace vantrel
