#include "engine/core/json_writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "engine/core/text.hpp"

namespace vantrel {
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

void append_general(std::string& out, double value, int digits) {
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

void JsonWriter::put(char c) {
    if (body_ && (c == '"' || c == '\\')) out_ += '\\';
    out_ += c;
}

void JsonWriter::put(std::string_view text) {
    if (body_) {
        append_json_escaped(out_, text);
    } else {
        out_ += text;
    }
}

void JsonWriter::value_start() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ > 0) {
        if (filled_[static_cast<std::size_t>(depth_)]) out_ += ',';
        filled_[static_cast<std::size_t>(depth_)] = true;
    }
}

void JsonWriter::open(char bracket) {
    value_start();
    if (depth_ + 1 >= static_cast<int>(filled_.size())) throw std::logic_error("JSON nesting too deep");
    filled_[static_cast<std::size_t>(++depth_)] = false;
    out_ += bracket;
}

void JsonWriter::close(char bracket) {
    if (depth_ == 0) throw std::logic_error("JSON container closed twice");
    --depth_;
    out_ += bracket;
}

JsonWriter& JsonWriter::begin_object() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    value_start();
    put('"');
    if (body_) {
        // The name's own escapes are escaped again as part of the outer string.
        std::string escaped;
        append_json_escaped(escaped, name);
        put(escaped);
    } else {
        append_json_escaped(out_, name);
    }
    put('"');
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    value_start();
    put('"');
    if (body_) {
        std::string escaped;
        append_json_escaped(escaped, text);
        put(escaped);
    } else {
        append_json_escaped(out_, text);
    }
    put('"');
    return *this;
}

JsonWriter& JsonWriter::number(double value, int digits) {
    value_start();
    append_general(out_, value, digits);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    value_start();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return *this;
}

JsonWriter& JsonWriter::number_text(std::string_view digits) {
    value_start();
    out_ += digits;
    return *this;
}

JsonWriter& JsonWriter::boolean(bool flag) {
    value_start();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    value_start();
    out_ += "null";
    return *this;
}

Visual Visual::from_json(std::string_view json) {
    Visual visual;
    append_json_escaped(visual.body_, json);
    return visual;
}

JsonWriter Visual::writer() {
    body_.clear();
    return JsonWriter(body_, true);
}

std::string Visual::json() const { return json_unescape(body_); }

namespace {

unsigned hex_quad(std::string_view body, std::size_t at) {
    if (at + 4 > body.size()) fail("Invalid JSON string escape");
    unsigned code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = body[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            fail("Invalid JSON string escape");
        }
        code = code * 16 + digit;
    }
    return code;
}

}  // namespace

std::string json_unescape(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == body.size()) fail("Invalid JSON string escape");
        switch (body[i]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = hex_quad(body, i + 1);
                i += 4;
                if (code >= 0xD800 && code < 0xDC00 && i + 2 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u') {
                    const unsigned low = hex_quad(body, i + 3);
                    if (low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // a lone surrogate
                append_utf8(out, code);
                break;
            }
            default: fail("Invalid JSON string escape");
        }
    }
    return out;
}

}  // namespace vantrel
