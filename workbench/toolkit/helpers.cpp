/*
 * Reads user-entered lists of numbers and writes doubles and complex numbers into answers, as
 * text, as Json values or straight into a JsonWriter. numbers drives next_list_token and
 * finite_number token by token. The structured complex forms share one phase rule (atan2 in
 * degrees, 0 for z = 0) and one member order.
 */
#include "workbench/toolkit/helpers.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "engine/core/chars.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/text.hpp"

namespace vantrel::workbench {

void append_format(std::string& out, double value, int digits) { append_general(out, value, digits); }

std::string format(double value, int digits) {
    std::string out;
    append_format(out, value, digits);
    return out;
}

namespace {

// `text` without leading and trailing blanks, as trim, without a copy.
std::string_view trim_view(std::string_view text) {
    // The view points into `text`, so it is valid only while the caller's text lives; trim makes
    // the owning copy.
    std::size_t first = 0, last = text.size();
    while (first < last && is_blank(text[first])) ++first;
    while (last > first && is_blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

double finite_number(std::string_view text) {
    const std::string_view t = trim_view(text);
    if (t.empty()) fail("A numeric value is required");
    if (const std::optional<double> value = read_decimal(t)) return *value;
    fail("Invalid finite number: " + std::string(t.substr(0, 60)));
}

std::string_view next_list_token(std::string_view text, std::size_t& at) {
    const auto separates = [](char c) { return is_space(c) || c == ',' || c == ';' || c == '[' || c == ']'; };
    while (at < text.size() && separates(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !separates(text[at])) ++at;
    return text.substr(start, at - start);
}

std::vector<double> numbers(std::string_view text, std::size_t max) {
    std::vector<double> values;
    std::size_t at = 0;
    // Separators are skipped before each token, so an empty token occurs only at the end of the
    // text. For "1, 2;[3]" the tokens are "1", "2" and "3".
    for (std::string_view token = next_list_token(text, at); !token.empty(); token = next_list_token(text, at)) {
        // The limit is reported before the excess token is looked at.
        if (values.size() >= max) fail("Too many samples; maximum " + std::to_string(max));
        values.push_back(finite_number(token));
    }
    if (values.empty()) fail("At least one numeric sample is required");
    return values;
}

void append_complex_text(std::string& out, std::complex<double> z) {
    append_format(out, z.real(), 12);
    // The sign comes from the imaginary part and the digits from its absolute value. For (1, -2)
    // this gives "1 - j2"; a negative zero imaginary part gives " + j0".
    out += z.imag() < 0.0 ? " - j" : " + j";
    append_format(out, std::fabs(z.imag()), 12);
}

std::string complex_text(std::complex<double> z) {
    std::string out;
    append_complex_text(out, z);
    return out;
}

Json complex_json(std::complex<double> z) {
    // The zero test avoids atan2(0, -0), which gives 180 degrees. For (0, 1) the phase is 90.
    const double phase = z == 0.0 ? 0.0 : std::atan2(z.imag(), z.real()) * 180.0 / std::numbers::pi;
    return Json(Json::Object{
        {"real", Json(z.real())},
        {"imag", Json(z.imag())},
        {"magnitude", Json(std::abs(z))},
        {"phase_deg", Json(phase)},
    });
}

void write_finite(JsonWriter& out, double value) {
    if (!std::isfinite(value)) fail("Non-finite number in structured result");
    out.number(value);
}

void write_complex(JsonWriter& out, std::complex<double> z) { write_complex(out, z, std::abs(z)); }

void write_complex(JsonWriter& out, std::complex<double> z, double magnitude) {
    const double phase = z == 0.0 ? 0.0 : std::atan2(z.imag(), z.real()) * 180.0 / std::numbers::pi;
    // Keys go in ascending byte order, the order in which Json writes object members, so this text
    // equals the text of complex_json(z) dumped.
    out.begin_object().key("imag");
    write_finite(out, z.imag());
    out.key("magnitude");
    write_finite(out, magnitude);
    out.key("phase_deg");
    write_finite(out, phase);
    out.key("real");
    write_finite(out, z.real());
    out.end_object();
}

Json array_json(const std::vector<double>& values) {
    Json::Array list;
    list.reserve(values.size());
    // Each element goes through Json(double), so the first non-finite value throws and the partly
    // built list is dropped.
    for (const double value : values) list.emplace_back(value);
    return Json(std::move(list));
}

}  // namespace vantrel::workbench
