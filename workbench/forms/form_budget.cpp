#include "workbench/forms/form_budget.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/core/chars.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// The most values a signals operation reads from one list: a longer list is refused whatever
// its size in bytes, so this limit binds before the byte budget.
constexpr std::size_t kListMaximum = 4096;

// One number of the list as typed: where it ends in the text, whether it has integer digits,
// its digits after the decimal point, and how many of those its value needs (the ones before
// its trailing zeros).
struct Value {
    std::size_t end = 0;
    bool integer_digits = false;
    std::size_t digits = 0;
    std::size_t needs = 0;
};

// The token read as [sign](digits[.digits] | .digits)[e[sign]digits]; nothing otherwise.
std::optional<Value> read_value(std::string_view token, std::size_t end) {
    std::size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    const std::size_t integer_start = at;
    while (at < token.size() && is_digit(token[at])) ++at;
    Value v;
    v.end = end;
    v.integer_digits = at > integer_start;
    std::string_view fraction;
    if (at < token.size() && token[at] == '.') {
        const std::size_t fraction_start = ++at;
        while (at < token.size() && is_digit(token[at])) ++at;
        fraction = token.substr(fraction_start, at - fraction_start);
    }
    if (!v.integer_digits && fraction.empty()) return std::nullopt;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
        const std::size_t exponent_start = at;
        while (at < token.size() && is_digit(token[at])) ++at;
        if (at == exponent_start) return std::nullopt;
    }
    if (at != token.size()) return std::nullopt;
    v.digits = fraction.size();
    const std::size_t last = fraction.find_last_not_of('0');
    v.needs = last == std::string_view::npos ? 0 : last + 1;
    return v;
}

// The bytes that writing `v` with at most `digits` digits after the decimal point takes off the
// text, for `digits` no fewer than the value needs (only zeros go): the digits dropped, and the
// decimal point when none stays, less the 0 that a value without integer digits then needs
// (.0 is 0).
std::size_t saved(const Value& v, std::size_t digits) {
    if (v.digits <= digits) return 0;
    if (digits > 0) return v.digits - digits;
    return v.integer_digits ? v.digits + 1 : v.digits;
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

// The most digits after the decimal point, in [needs, longest) of the first `keep` values, at
// which those values (the whole text when they are all of it) fit `limit`; nothing when none do.
std::optional<std::size_t> fewer_digits(std::string_view text, const std::vector<Value>& values, std::size_t keep,
                                        std::size_t limit) {
    std::size_t needs = 0, longest = 0;
    for (std::size_t i = 0; i < keep; ++i) {
        needs = std::max(needs, values[i].needs);
        longest = std::max(longest, values[i].digits);
    }
    const std::size_t size = keep == values.size() ? text.size() : values[keep - 1].end;
    const auto fits = [&](std::size_t digits) {
        std::size_t bytes = size;
        for (std::size_t i = 0; i < keep; ++i) bytes -= saved(values[i], digits);
        return bytes <= limit;
    };
    if (needs >= longest || !fits(needs)) return std::nullopt;
    // Fewer digits never lengthen the text: the most that fit lie where fitting stops.
    std::size_t low = needs, high = longest;  // fits(low); the values as typed do not fit
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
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
    const std::size_t keep = std::min(count, kListMaximum);
    const std::size_t fitting = static_cast<std::size_t>(
        std::partition_point(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(keep),
                             [&](const Value& v) { return v.end <= limit; }) -
        values->begin());
    const std::string all = std::to_string(count);
    const std::optional<std::size_t> digits =
        fitting < keep ? fewer_digits(text, *values, keep, limit) : std::nullopt;
    const std::string shorter =
        digits ? ", write each with at most " + std::to_string(*digits) + " digits after the decimal point" : "";
    if (count > keep) {
        return message + " It holds " + all + " values, more than the " + std::to_string(keep) +
               " a signals operation reads from one list; at the digits given, the first " + std::to_string(fitting) +
               " fit" + (digits ? "; to keep " + std::to_string(keep) + shorter : "") + ".";
    }
    if (fitting == count) {
        return message + " At the digits given, all its " + all + " values fit; shorten the separators around them by " +
               "at least " + over + " bytes.";
    }
    return message + " At the digits given, the first " + std::to_string(fitting) + " of its " + all + " values fit" +
           (digits ? "; to keep all " + all + shorter : "") + ".";
}

}  // namespace vantrel::workbench
