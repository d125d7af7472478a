// Checks of printed answers against exact values worked out beforehand with exact rational (or
// 60-digit) arithmetic: every printed number is the exact value correctly rounded to 12
// significant digits, 0 where the exact value is 0, or, where the answer warns of fewer digits,
// the exact value correctly rounded to the digits it shows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/precision.hpp"

namespace vantrel::workbench::exact_answers {

// A quantity's label as the answer writes it before " = " or ": ", and its exact parts as
// decimal texts.
struct Exact {
    std::string label;
    std::string real;
    std::string imag = "0";
};

// The significant digits of a number text, trailing zeros dropped.
inline int digits_of(const std::string& text) {
    std::string mantissa = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (const char c : mantissa) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? 0 : static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// Whether `printed` is `exact` correctly rounded to `digits` significant digits (0 only for 0).
inline bool rounded(const std::string& printed, const std::string& exact, int digits) {
    const Wide p = *read_wide(printed), e = *read_wide(exact);
    if (e == 0) return p == 0;
    if (p == 0) return false;
    const auto power = [](int exponent) {
        Wide value = 1;
        for (int k = 0; k < std::abs(exponent); ++k) value *= 10;
        return exponent < 0 ? 1 / value : value;
    };
    // The decade of e, decided in Wide where a double would round it up to the next.
    int decade = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(e)))));
    if (power(decade) > wide_abs(e)) --decade;
    if (power(decade + 1) <= wide_abs(e)) ++decade;
    const Wide unit = power(decade - digits + 1);
    // A whole number of units: 7 is no rounding of 10 to one digit, though within half its unit.
    const Wide units = p / unit;
    const Wide whole = static_cast<Wide>(static_cast<long long>(units < 0 ? units - Wide(0.5) : units + Wide(0.5)));
    if (wide_abs(units - whole) > Wide(1e-6)) return false;
    // Half a unit, and a hair more for an exact value within a double's resolution of a tie.
    return wide_abs(p - e) <= unit * Wide(0.5000001);
}

// The value texts after "<label> = " or "<label>: " on a line of the answer: the real part and
// the imaginary part ("0" for a real number).
inline std::optional<std::pair<std::string, std::string>> value_of(const std::string& answer, const std::string& label) {
    static const std::regex number(R"(^(-?[0-9.]+(?:e[-+][0-9]+)?)(?: ([-+]) j([0-9.]+(?:e[-+][0-9]+)?))?)");
    for (const std::string separator : {" = ", ": "}) {
        const std::string key = label + separator;
        std::size_t at = 0;
        while ((at = answer.find(key, at)) != std::string::npos) {
            if (at == 0 || answer[at - 1] == '\n') break;
            ++at;
        }
        if (at == std::string::npos) continue;
        const std::string rest = answer.substr(at + key.size(), answer.find('\n', at) - at - key.size());
        std::smatch match;
        if (!std::regex_search(rest, match, number)) return std::nullopt;
        std::string imag = match[3].matched ? match[3].str() : "0";
        if (match[2].matched && match[2].str() == "-" && imag != "0") imag = "-" + imag;
        return std::pair{match[1].str(), imag};
    }
    return std::nullopt;
}

// Every expected quantity printed correctly rounded: to 12 digits, or, where `fewer_warned`,
// to the digits the answer shows.
inline void expect_exact(const std::string& answer, const std::vector<Exact>& expected, bool fewer_warned,
                         const std::string& context) {
    for (const Exact& quantity : expected) {
        const auto printed = value_of(answer, quantity.label);
        ASSERT_TRUE(printed.has_value()) << context << ": no " << quantity.label << " in\n" << answer;
        for (const auto& [shown, exact] : {std::pair{printed->first, quantity.real}, {printed->second, quantity.imag}}) {
            const bool twelve = rounded(shown, exact, 12);
            const bool fewer = fewer_warned && rounded(shown, exact, std::max(1, digits_of(shown)));
            EXPECT_TRUE(twelve || fewer) << context << ": " << quantity.label << " shows " << shown << " for " << exact
                                         << "\n" << answer;
        }
    }
}

}  // namespace vantrel::workbench::exact_answers
