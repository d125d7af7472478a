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

void append_format(std::string& out, double value, int digits) { append_general(out, value, digits); }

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
