#include "workbench/forms/form_budget.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/core/chars.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// One number of the list as typed: where it ends in the text, its digits after the decimal
// point, and how many of its leading mantissa digits are nines (rounding to d decimals adds a
// leading digit only when every digit kept is a nine and the first one dropped is 5 or more).
struct Value {
    std::size_t end = 0;
    std::size_t integer_digits = 0;
    std::string_view fraction;
    std::size_t leading_nines = 0;
};

std::size_t nines(std::string_view digits) {
    return static_cast<std::size_t>(std::find_if(digits.begin(), digits.end(), [](char c) { return c != '9'; }) -
                                    digits.begin());
}

// The token read as [sign](digits[.digits] | .digits)[e[sign]digits]; nothing otherwise.
std::optional<Value> read_value(std::string_view token, std::size_t end) {
    std::size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    const std::size_t integer_start = at;
    while (at < token.size() && is_digit(token[at])) ++at;
    Value v;
    v.end = end;
    v.integer_digits = at - integer_start;
    if (at < token.size() && token[at] == '.') {
        const std::size_t fraction_start = ++at;
        while (at < token.size() && is_digit(token[at])) ++at;
        v.fraction = token.substr(fraction_start, at - fraction_start);
    }
    if (v.integer_digits + v.fraction.size() == 0) return std::nullopt;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
        const std::size_t exponent_start = at;
        while (at < token.size() && is_digit(token[at])) ++at;
        if (at == exponent_start) return std::nullopt;
    }
    if (at != token.size()) return std::nullopt;
    v.leading_nines = nines(token.substr(integer_start, v.integer_digits));
    if (v.leading_nines == v.integer_digits) v.leading_nines += nines(v.fraction);
    return v;
}

// The bytes that writing `v` rounded to at most `digits` decimals takes off the text: the
// digits dropped, the decimal point when no digit stays, less one for a new leading digit,
// which a carry brings (9.96 to one decimal is 10.0) and a value without integer digits
// needs when no decimal stays (.4 is 0).
std::size_t saved(const Value& v, std::size_t digits) {
    if (v.fraction.size() <= digits) return 0;
    const std::size_t dropped = v.fraction.size() - digits + (digits == 0 ? 1 : 0);
    const bool carries = v.leading_nines >= v.integer_digits + digits && v.fraction[digits] >= '5';
    return carries || (v.integer_digits == 0 && digits == 0) ? dropped - 1 : dropped;
}

// The values of a list of numbers in order; nothing when a token is not a number.
std::optional<std::vector<Value>> read_list(std::string_view text) {
    std::vector<Value> values;
    std::size_t at = 0;
    for (std::string_view token = next_list_token(text, at); !token.empty(); token = next_list_token(text, at)) {
        std::optional<Value> value = read_value(token, at);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    if (values.empty()) return std::nullopt;
    return values;
}

}  // namespace

std::string over_form_budget(std::string_view label, std::string_view text, std::size_t limit) {
    const std::string over = std::to_string(text.size() - limit);
    std::string message = "Form text exceeds the interactive input budget: " + std::string(label) + " is " +
                          std::to_string(text.size()) + " bytes, " + over + " over the limit of " +
                          std::to_string(limit) + " bytes.";
    const std::optional<std::vector<Value>> values = read_list(text);
    if (!values) return message + " Shorten it by at least " + over + " bytes.";

    const std::size_t count = values->size();
    const std::size_t fitting = static_cast<std::size_t>(
        std::partition_point(values->begin(), values->end(), [&](const Value& v) { return v.end <= limit; }) -
        values->begin());
    const std::string all = std::to_string(count);
    if (fitting == count) {
        return message + " At the digits given, all its " + all + " values fit; shorten the separators around them by " +
               "at least " + over + " bytes.";
    }
    message += " At the digits given, the first " + std::to_string(fitting) + " of its " + all + " values fit";

    std::size_t longest = 0;
    for (const Value& v : *values) longest = std::max(longest, v.fraction.size());
    const auto fits = [&](std::size_t digits) {
        std::size_t bytes = text.size();
        for (const Value& v : *values) bytes -= saved(v, digits);
        return bytes <= limit;
    };
    // Fewer digits never lengthen the text: the most that fit lie where fitting stops.
    std::size_t low = 0, high = longest;  // fits(high) is false: the text as typed is too long
    if (longest == 0 || !fits(0)) return message + ".";
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return message + "; to keep all " + all + ", write each with at most " + std::to_string(low) +
           " digits after the decimal point.";
}

}  // namespace vantrel::workbench
