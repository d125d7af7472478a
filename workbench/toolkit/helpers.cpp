#include "workbench/toolkit/helpers.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "engine/core/text.hpp"

namespace vantrel::workbench {
namespace {

__extension__ typedef unsigned __int128 uint128;

// 10^0 to 10^22, exactly.
const std::array<uint128, 23>& powers_of_ten() {
    static const std::array<uint128, 23> table = [] {
        std::array<uint128, 23> powers{};
        uint128 power = 1;
        for (uint128& p : powers) {
            p = power;
            power *= 10;
        }
        return powers;
    }();
    return table;
}

// Appends the general notation (%.<digits>g) of `significand`, a number of exactly `digits`
// digits, times 10^(exponent - digits + 1).
void general_notation(std::string& out, bool negative, std::uint64_t significand, int exponent, int digits) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, significand).ptr;
    std::string_view figures(buffer, static_cast<std::size_t>(end - buffer));
    while (figures.size() > 1 && figures.back() == '0') figures.remove_suffix(1);
    if (negative) out += '-';
    if (exponent < -4 || exponent >= digits) {
        out += figures[0];
        if (figures.size() > 1) {
            out += '.';
            out += figures.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        out += figures.substr(0, whole);
        if (figures.size() < whole) out.append(whole - figures.size(), '0');
        if (figures.size() > whole) {
            out += '.';
            out += figures.substr(whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += figures;
    }
}

// Appends a nonzero finite `value` as %.<digits>g writes it, rounding the exact binary value
// to `digits` significant digits (ties to even) in 128-bit integer arithmetic. Answers false,
// appending nothing, where the value lies outside the range that this arithmetic covers.
bool exact_general(double value, int digits, std::string& out) {
    if (digits < 1 || digits > 17) return false;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) return false;  // subnormal
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binary_exponent = biased - 1022;  // 2^(binary_exponent - 1) <= |value| < 2^binary_exponent
    const int shift = 53 - binary_exponent;     // |value| = mantissa / 2^shift
    if (shift < 1 || shift > 127) return false;
    // 2^(binary_exponent - 1) <= |value|, so the decimal exponent is this or one more.
    int exponent = static_cast<int>(std::floor((binary_exponent - 1) * 0.30102999566398120));
    // The value scaled to `digits` digits before the point: whole part and remainder.
    const auto scaled = [&](int decimal_exponent, uint128& whole, uint128& remainder) {
        const int scale = digits - 1 - decimal_exponent;
        if (scale < 0 || scale > 22) return false;
        const uint128 product = static_cast<uint128>(mantissa) * powers_of_ten()[static_cast<std::size_t>(scale)];
        whole = product >> shift;
        remainder = product & ((static_cast<uint128>(1) << shift) - 1);
        return true;
    };
    const uint128 low = powers_of_ten()[static_cast<std::size_t>(digits - 1)];
    const uint128 high = powers_of_ten()[static_cast<std::size_t>(digits)];
    uint128 whole = 0, remainder = 0;
    if (!scaled(exponent, whole, remainder)) return false;
    if (whole >= high) {
        ++exponent;
        if (!scaled(exponent, whole, remainder)) return false;
    }
    if (whole < low || whole >= high) return false;
    const uint128 half = static_cast<uint128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (whole & 1) != 0)) ++whole;
    if (whole == high) {  // rounding carried into a new digit
        whole = low;
        ++exponent;
    }
    general_notation(out, value < 0, static_cast<std::uint64_t>(whole), exponent, digits);
    return true;
}

}  // namespace

void append_format(std::string& out, double value, int digits) {
    if (std::isnan(value) || std::fabs(value) > std::numeric_limits<double>::max()) {
        fail("Non-finite numerical result");
    }
    if (value == 0.0) {  // negative zero too
        out += '0';
        return;
    }
    // Exactly what a classic-locale stream with this precision in the default notation writes
    // (both are %g), without building a stream for every number.
    if (exact_general(value, digits, out)) return;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (error != std::errc()) fail("Non-finite numerical result");
    out.append(buffer, end);
}

std::string format(double value, int digits) {
    std::string out;
    append_format(out, value, digits);
    return out;
}

std::string trim(std::string_view text) { return vantrel::trim(std::string(text)); }

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(trim(text.substr(start)));
            return pieces;
        }
        pieces.push_back(trim(text.substr(start, end - start)));
        start = end + 1;
    }
}

double finite_number(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty()) fail("A numeric value is required");
    std::istringstream stream(t);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (!stream.fail() && stream.eof() && std::isfinite(value)) return value;
    fail("Invalid finite number: " + t.substr(0, 60));
}

std::vector<double> numbers(std::string_view text, std::size_t max) {
    std::string copy(text);
    for (char& c : copy) {
        if (c == ',' || c == ';' || c == '[' || c == ']') c = ' ';
    }
    std::istringstream stream(copy);
    stream.imbue(std::locale::classic());
    std::vector<double> values;
    std::string token;
    while (stream >> token) {
        // The limit is reported before the excess token is looked at.
        if (values.size() >= max) fail("Too many samples; maximum " + std::to_string(max));
        values.push_back(finite_number(token));
    }
    if (values.empty()) fail("At least one numeric sample is required");
    return values;
}

std::string complex_text(std::complex<double> z) {
    std::string out = format(z.real(), 12);
    out += z.imag() < 0.0 ? " - j" : " + j";
    out += format(std::fabs(z.imag()), 12);
    return out;
}

Json complex_json(std::complex<double> z) {
    const double phase = z == 0.0 ? 0.0 : std::atan2(z.imag(), z.real()) * 180.0 / std::numbers::pi;
    return Json(Json::Object{
        {"real", Json(z.real())},
        {"imag", Json(z.imag())},
        {"magnitude", Json(std::abs(z))},
        {"phase_deg", Json(phase)},
    });
}

Json array_json(const std::vector<double>& values) {
    Json::Array list;
    list.reserve(values.size());
    for (const double value : values) list.emplace_back(value);
    return Json(std::move(list));
}

}  // namespace vantrel::workbench
