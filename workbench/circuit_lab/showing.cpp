#include "workbench/circuit_lab/showing.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/text.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// 10^k in Wide: exact up to 10^48, within a unit of the Wide's last place for each further 10^48.
Wide wide_power_of_ten(int k) {
    static const auto powers = [] {
        std::array<Wide, 49> table{};
        table[0] = 1;
        for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10;
        return table;
    }();
    Wide result = 1;
    for (; k > 48; k -= 48) result *= powers[48];
    return result * powers[static_cast<std::size_t>(k)];
}

// The exponent of the last of `digits` significant digits of a nonzero finite size, and |value|
// in units of it, in Wide.
struct LastDigit {
    int exponent = 0;
    Wide scaled = 0;
};

LastDigit last_digit(Wide size, double approximate, int digits) {
    LastDigit digit;
    digit.exponent = static_cast<int>(std::floor(std::log10(approximate))) - (digits - 1);
    const Wide power = wide_power_of_ten(std::abs(digit.exponent));
    digit.scaled = digit.exponent < 0 ? size * power : size / power;
    return digit;
}

// 10^k as std::pow gives it, for the exponents of the units of doubles' digits.
double power_of_ten_as_pow(int k) {
    constexpr int lowest = -400;
    static const auto powers = [] {
        std::array<double, 801> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = std::pow(10.0, static_cast<double>(static_cast<int>(i) + lowest));
        }
        return table;
    }();
    return powers[static_cast<std::size_t>(k - lowest)];
}

// The unit of the last of `digits` significant digits of a nonzero finite value: 10 to the
// power floor(log10(size)) − (digits − 1), as the logarithm and std::pow give it.
double digit_unit(double size, int digits) {
    if (!(size >= 0x1p-1022) || !std::isfinite(size)) {
        return std::pow(10.0, std::floor(std::log10(size)) - (digits - 1));
    }
    return power_of_ten_as_pow(decimal_exponent(size) - (digits - 1));
}

// Whether a point where rounding to `digits` significant digits goes the other way lies within
// `reach` of a value of magnitude `size`, as far as the doubles' thousandths of a unit decide it.
enum class Straddle { no, yes, undecided };

// The same where `unit` is the unit of the last digit of a positive finite `size`. A subnormal
// unit carries too few bits for a thousandth of it to be told at a size of many units: that is
// left undecided.
Straddle straddles_in_units(double size, double reach, double unit) {
    if (!(unit >= 0x1p-1022)) return Straddle::undecided;
    const double scaled = size / unit;
    const double distance = std::fabs(scaled - std::floor(scaled) - 0.5);
    const double units = reach / unit;
    if (distance > units + 1e-3) return Straddle::no;
    if (distance + 1e-3 < units) return Straddle::yes;
    return Straddle::undecided;
}

Straddle straddles_in_doubles(double size, double reach, int digits) {
    if (!(size > 0.0) || !std::isfinite(size)) return Straddle::no;
    return straddles_in_units(size, reach, digit_unit(size, digits));
}

// Whether a point where rounding to `digits` significant digits goes the other way (a half unit
// of the last digit) lies within `reach` of `value`: measured in doubles, and in Wide where the
// doubles' thousandths of a unit do not decide it.
bool straddles_rounding(Wide value, Wide reach, int digits) {
    const Wide size = wide_abs(value);
    const auto approximate = static_cast<double>(size);
    const Straddle in_doubles = straddles_in_doubles(approximate, static_cast<double>(reach), digits);
    if (in_doubles != Straddle::undecided) return in_doubles == Straddle::yes;
    const LastDigit digit = last_digit(size, approximate, digits);
    const Wide fraction = digit.scaled - static_cast<Wide>(static_cast<long long>(digit.scaled));
    const Wide power = wide_power_of_ten(std::abs(digit.exponent));
    return wide_abs(fraction - Wide(0.5)) <= (digit.exponent < 0 ? reach * power : reach / power);
}

// Whether `computed` writes the same 12 digits as `value`: decided on the numbers where both lie
// well inside one rounding cell, on their texts otherwise.
bool same_text(double computed, double value) {
    if (computed == value) return true;
    if (rounds_alike(std::min(computed, value), std::max(computed, value), shown_digits)) return true;
    return format(computed, shown_digits) == format(value, shown_digits);
}

// The same for a normal finite `value` whose decimal exponent is `exponent` and whose last of 12
// digits has the unit `unit` (digit_unit): where both numbers lie well inside one decade, their
// units of that digit tell the rounding cell (their own rounding, a few parts in 1e16 of the
// decade, is far inside the thousandth of a unit kept from each edge).
bool same_text(double computed, double value, int exponent, double unit) {
    if (computed == value) return true;
    const double low = power_of_ten(exponent) * (1.0 + 1e-9), high = power_of_ten(exponent + 1) * (1.0 - 1e-9);
    const double size = std::fabs(value), computed_size = std::fabs(computed);
    if ((computed < 0) == (value < 0) && size > low && size < high && computed_size > low && computed_size < high) {
        const auto cell = [unit](double x, double& units) {
            const double shifted = x / unit + 0.5;
            units = std::floor(shifted);
            return shifted - units > 1e-3 && units + 1.0 - shifted > 1e-3;
        };
        double units = 0.0, computed_units = 0.0;
        if (cell(size, units) && cell(computed_size, computed_units) && units == computed_units) return true;
    }
    return same_text(computed, value);
}

// Whether w is a zero of either sign, read from its bits (no software comparison).
bool wide_is_zero(Wide w) {
    static_assert(std::endian::native == std::endian::little);
    const auto words = std::bit_cast<std::array<std::uint64_t, 2>>(w);
    return words[0] == 0 && (words[1] << 1) == 0;
}

// show_value's decision where the doubles decide it: the value's nearest double within the
// bound, the distance to it rounded up, and for its digits the double's own resolution (which the
// Wide decision allows for); undecided otherwise.
ShownValue decided_in_doubles(double computed, const Bounded& q, Wide scale) {
    // A zero value (the imaginary part of a real quantity) is its own nearest double.
    const bool zero = q.value == 0;
    const double near = zero ? 0.0 : static_cast<double>(q.value);
    const Wide reach = zero ? q.error : q.error + wide_abs(q.value - static_cast<Wide>(near));
    // Far below the normal doubles a value or bound rounds to one by much of itself, a bound even
    // down to 0, which no margin of relative size covers: those are decided in Wide.
    // (The double of the bound lies below that threshold, itself a double, just where the bound
    // does; one of 0 is told from the bound's own 0 only then.)
    constexpr double lowest = 0x1p-960;
    const auto reach_as_double = static_cast<double>(reach);
    if ((near != 0.0 && std::fabs(near) < lowest) ||
        (reach_as_double < lowest && (reach_as_double != 0.0 || !wide_is_zero(reach)))) {
        return {};
    }
    const double widened = reach_as_double * (1.0 + 0x1p-50);
    if (!std::isfinite(near) || !std::isfinite(widened)) return {};
    const double resolution = 2.0 * double_unit_roundoff * std::fabs(near);
    return show_value(computed, near, widened + resolution, widened, static_cast<double>(scale));
}

// The double nearest to a shown decimal text, as strtod reads it (both round correctly).
double nearest_double(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// show_value's decision in Wide, by the precision core's rule (show_bounded).
ShownValue decided_in_wide(double computed, const Bounded& q, Wide scale) {
    ShownValue shown;
    const ShownNumber decided = show_bounded(q.value, q.error, scale, computed);
    if (decided.digits == 0) return shown;
    shown.digits = decided.digits;
    // Shown as 0 by the rule (no digit whose rounding the bound decides, and zero on its scale),
    // whatever digits the bound alone would leave the value.
    if (decided.zero_on_scale || (q.value == 0 && q.error == 0)) {
        shown.kind = ShownValue::Kind::zero;
        // A zero keeps the sign the solver gave it, which the phase of a real quantity follows.
        shown.value = std::copysign(0.0, computed);
        return shown;
    }
    shown.kind = ShownValue::Kind::digits;
    if (!decided.from_twin) {
        shown.value = computed;
    } else if (decided.digits < shown_digits) {
        shown.value = nearest_double(decided.text);
    } else {
        // The value's nearest double where it writes those digits and lies clear of a half unit
        // that its rounding to a double could cross, else the digits themselves.
        const auto nearest = static_cast<double>(q.value);
        const Wide resolution = 2 * static_cast<Wide>(double_unit_roundoff) * wide_abs(q.value);
        shown.value = pretty(nearest) == decided.text && !straddles_rounding(q.value, resolution + q.error, shown_digits)
                          ? nearest
                          : nearest_double(decided.text);
    }
    // Twelve digits that a point of the bound would round the other way are left to a finer
    // bound, where there is one.
    shown.settled = decided.digits < shown_digits || !straddles_rounding(q.value, q.error, shown_digits) ||
                    static_cast<double>(q.error) <= 1e-6 * digit_unit(std::fabs(shown.value), shown_digits);
    return shown;
}

// Whether the precision core's rule finds q neither 12 digits nor 0 on `scale`: a bound that
// leaves it fewer than 12 digits (whatever its rounding leaves of them) where it is not zero on
// the scale. Far cheaper than finding how many digits it leaves.
bool neither_twelve_digits_nor_zero(const Bounded& q, Wide scale) {
    return digits_within(q.value, q.error) < shown_digits && !zero_on_scale(q.value, q.error, scale);
}

}  // namespace

ShownValue show_value(double computed, const Bounded& q, Wide scale) {
    const ShownValue fast = decided_in_doubles(computed, q, scale);
    return fast.kind != ShownValue::Kind::undecided ? fast : decided_in_wide(computed, q, scale);
}

ShownValue show_value(double computed, double value, double bound, double settled, double scale) {
    ShownValue shown;
    const double size = std::fabs(value);
    if (size <= settled) {
        if (size + settled <= 1e-12 * scale) {
            shown.kind = ShownValue::Kind::zero;
            shown.digits = shown_digits;
            shown.value = std::copysign(0.0, computed);
        }
        return shown;
    }
    // Every value within the bound writes the same 12 digits: as the computed double writes them
    // where it does.
    if (!(bound <= 1e-12 * size)) return shown;
    // The doubles decide it unless a half unit lies at their own resolution from the bound, or
    // the unit of the 12th digit is subnormal (below about 1e-296, where it is too coarse to
    // measure the value in).
    // From a size of 1.0000001e-296 up the unit is at least 10^-307, a normal double.
    const bool normal = size >= 1.0000001e-296 && std::isfinite(size);
    const int exponent = normal ? decimal_exponent(size) : 0;
    const double unit = normal ? power_of_ten_as_pow(exponent - (shown_digits - 1)) : 0.0;
    const Straddle straddle =
        normal ? straddles_in_units(size, bound, unit) : straddles_in_doubles(size, bound, shown_digits);
    if (straddle == Straddle::yes ||
        (straddle == Straddle::undecided && straddles_rounding(static_cast<Wide>(value), static_cast<Wide>(bound), shown_digits))) {
        return shown;
    }
    shown.value = (normal ? same_text(computed, value, exponent, unit) : same_text(computed, value)) ? computed : value;
    shown.kind = ShownValue::Kind::digits;
    shown.digits = shown_digits;
    return shown;
}

double Showing::take(const ShownValue& shown) {
    if (shown.kind == ShownValue::Kind::undecided ||
        (level_ == Level::rounding && (shown.digits < shown_digits || !shown.settled))) {
        give_up();
        return shown.value;
    }
    digits_.note(shown.digits);
    return shown.value;
}

bool Showing::give_up() {
    if (level_ != Level::rounding) refuse_ill_conditioned();
    given_up_ = true;
    return true;
}

ShownValue Showing::shown(const Bounded& q, double computed, Wide scale) {
    ShownValue decided = decided_in_doubles(computed, q, scale);
    // The rounding level shows only 12 settled digits or a zero: a value that can be neither is
    // left undecided, and the attempt given up, without finding how many digits it has.
    if (decided.kind == ShownValue::Kind::undecided &&
        !(level_ == Level::rounding && neither_twelve_digits_nor_zero(q, scale))) {
        decided = decided_in_wide(computed, q, scale);
    }
    take(decided);
    return decided;
}

std::complex<double> Showing::operator()(const BoundedComplex& q, std::complex<double> computed, Wide scale) {
    const double re = (*this)(q.re, computed.real(), scale);
    // An attempt given up is shown again refined and its values discarded: nothing more of it
    // is decided.
    if (given_up_) return {re, 0.0};
    return {re, (*this)(q.im, computed.imag(), scale)};
}

bool Showing::zero(const BoundedComplex& q, Wide scale) {
    bool zero = true;
    for (const Bounded* part : {&q.re, &q.im}) {
        const ShownValue shown = show_value(0.0, *part, scale);
        if (shown.kind == ShownValue::Kind::undecided) {
            give_up();
            return false;
        }
        zero = zero && shown.kind == ShownValue::Kind::zero;
    }
    return zero;
}

void refuse_ill_conditioned() {
    fail("Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
         "constraints");
}

void warn_fewer_digits(SolutionBundle& bundle, const DigitCount& count, const FactorizedSystem::Conditioning& conditioning) {
    if (count.fewest() >= shown_digits) return;
    if (!conditioning.ill) {
        bundle.warnings.push_back(fewer_digits_warning(
            "Some values lie many orders of magnitude below the rest of the network, where its rounding reaches them",
            count.fewest()));
        return;
    }
    char estimate[32];
    const auto written =
        std::to_chars(estimate, estimate + sizeof estimate, conditioning.estimate, std::chars_format::general, 3);
    bundle.warnings.push_back(fewer_digits_warning(
        "The network's equations are ill-conditioned (condition number estimate " + std::string(estimate, written.ptr) +
            ")",
        count.fewest()));
}

}  // namespace vantrel::workbench
