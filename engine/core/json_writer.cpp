#include "engine/core/json_writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

__extension__ typedef unsigned __int128 uint128;

constexpr std::array<uint128, 23> powers_of_ten = [] {
    std::array<uint128, 23> powers{};
    uint128 power = 1;
    for (uint128& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the 8 digits of `value` (below 10^8), leading zeros included.
void eight_digits(char* p, std::uint32_t value) {
    for (int i = 6; i >= 0; i -= 2) {
        std::memcpy(p + i, &digit_pairs[(value % 100) * 2], 2);
        value /= 100;
    }
}

// Writes the `digits` digits (at most 17) of `value`, leading zeros included, and then up to
// 17 - digits bytes of no meaning, so that callers copy fixed lengths.
void fixed_digits(char* p, std::uint64_t value, int digits) {
    char block[48] = {};
    eight_digits(block + 16, static_cast<std::uint32_t>(value % 100000000));
    const std::uint64_t rest = value / 100000000;
    eight_digits(block + 8, static_cast<std::uint32_t>(rest % 100000000));
    block[7] = static_cast<char>('0' + rest / 100000000);
    std::memcpy(p, block + 24 - digits, 17);
}

// Writes the exponent of the exponent form: 'e', its sign and at least two digits.
char* exponent_text(char* p, int exponent) {
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) {
        *p++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    std::memcpy(p, &digit_pairs[static_cast<std::size_t>(magnitude) * 2], 2);
    return p + 2;
}

// Writes into `p` (48 bytes) the general notation (%.<digits>g) of `significand`, a number of
// exactly `digits` digits, times 10^(exponent - digits + 1); returns the end. The digits are
// copied in fixed lengths, whatever of them the notation shows.
char* general_notation(char* p, bool negative, std::uint64_t significand, int exponent, int digits) {
    char figures[24];
    fixed_digits(figures, significand, digits);
    int n = digits;
    while (n > 1 && figures[n - 1] == '0') --n;  // the general notation shows no trailing zero
    if (negative) *p++ = '-';
    if (exponent < -4 || exponent >= digits) {
        *p = figures[0];
        if (n == 1) return exponent_text(p + 1, exponent);
        p[1] = '.';
        std::memcpy(p + 2, figures + 1, 16);
        return exponent_text(p + n + 1, exponent);
    }
    if (exponent < 0) {
        std::memcpy(p, "0.000", 5);
        p += 1 - exponent;  // "0." and the zeros between the point and the first digit
        std::memcpy(p, figures, 17);
        return p + n;
    }
    const int whole = exponent + 1;
    std::memcpy(p, figures, 17);
    if (n <= whole) return p + whole;
    p[whole] = '.';
    std::memcpy(p + whole + 1, figures + whole, 16);
    return p + n + 1;
}

// Writes into `p` a nonzero finite `value` as %.<digits>g writes it, rounding the exact
// binary value to `digits` significant digits (ties to even) in 128-bit integer arithmetic:
// one product and a shift, faster than the general conversions. Answers nullptr, writing
// nothing, where the value lies outside the range that this arithmetic covers (subnormals,
// magnitudes from 2^52 up, and those far below 1).
char* exact_general(char* p, double value, int digits) {
    if (digits < 1 || digits > 17) return nullptr;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) return nullptr;  // subnormal
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binary_exponent = biased - 1022;  // 2^(binary_exponent - 1) <= |value| < 2^binary_exponent
    const int shift = 53 - binary_exponent;     // |value| = mantissa / 2^shift
    if (shift < 1 || shift > 127) return nullptr;
    // floor((binary_exponent - 1) · log10 2): the decimal exponent is this or one more.
    int exponent = ((binary_exponent - 1) * 78913) >> 18;
    // The value scaled to `digits` digits before the point: whole part and remainder.
    int scale = digits - 1 - exponent;
    if (scale < 0 || scale > 22) return nullptr;
    const uint128 high = powers_of_ten[static_cast<std::size_t>(digits)];
    uint128 product = static_cast<uint128>(mantissa) * powers_of_ten[static_cast<std::size_t>(scale)];
    uint128 whole = product >> shift;
    if (whole >= high) {
        ++exponent;
        if (--scale < 0) return nullptr;
        product = static_cast<uint128>(mantissa) * powers_of_ten[static_cast<std::size_t>(scale)];
        whole = product >> shift;
    }
    const uint128 remainder = product & ((static_cast<uint128>(1) << shift) - 1);
    const uint128 half = static_cast<uint128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (whole & 1) != 0)) ++whole;
    if (whole == high) {  // rounding carried into a new digit
        whole = powers_of_ten[static_cast<std::size_t>(digits - 1)];
        ++exponent;
    }
    return general_notation(p, value < 0, static_cast<std::uint64_t>(whole), exponent, digits);
}

// The JSON string escapes of `body_` mode: a quote mark inside the outer string.
constexpr std::string_view escaped_quote = "\\\"";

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
    char buffer[64];
    char* end = exact_general(buffer, value, digits);
    if (end == nullptr) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
        if (written.ec != std::errc()) fail("Non-finite numerical result");
        end = written.ptr;
    }
    out.append(buffer, end);
}

JsonWriter JsonWriter::readable(std::string& out) {
    JsonWriter writer(out);
    writer.readable_ = true;
    return writer;
}

void JsonWriter::quote_mark() {
    if (body_) {
        out_ += escaped_quote;
    } else {
        out_ += '"';
    }
}

void JsonWriter::new_line(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void JsonWriter::separate() {
    const auto level = static_cast<std::size_t>(depth_);
    if (filled_[level]) {
        out_ += ',';
        if (readable_ && !lines_[level]) out_ += ' ';
    }
    filled_[level] = true;
    if (lines_[level]) new_line(depth_);
}

void JsonWriter::open(char bracket, bool lines) {
    value_start();
    if (depth_ + 1 >= static_cast<int>(filled_.size())) throw std::logic_error("JSON nesting too deep");
    ++depth_;
    filled_[static_cast<std::size_t>(depth_)] = false;
    lines_[static_cast<std::size_t>(depth_)] = lines && readable_;
    out_ += bracket;
}

void JsonWriter::close(char bracket) {
    if (depth_ == 0) throw std::logic_error("JSON container closed twice");
    const auto level = static_cast<std::size_t>(depth_);
    --depth_;
    if (lines_[level]) {
        if (filled_[level]) out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += bracket;
}

JsonWriter& JsonWriter::begin_object() {
    open('{', false);
    return *this;
}

JsonWriter& JsonWriter::begin_object_lines() {
    open('{', true);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    open('[', false);
    return *this;
}

JsonWriter& JsonWriter::begin_array_lines() {
    open('[', true);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    string(name);
    out_ += readable_ ? ": " : ":";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    value_start();
    quote_mark();
    // In a string body the text's own escapes are escaped again as part of the outer string.
    if (body_) {
        append_json_escaped_twice(out_, text);
    } else {
        append_json_escaped(out_, text);
    }
    quote_mark();
    return *this;
}

JsonWriter& JsonWriter::escaped_string(std::string_view body) {
    value_start();
    quote_mark();
    if (body_) {
        append_json_escaped(out_, body);
    } else {
        out_ += body;
    }
    quote_mark();
    return *this;
}

JsonWriter& JsonWriter::json_text(std::string_view json) {
    value_start();
    if (body_) {
        append_json_escaped(out_, json);
    } else {
        out_ += json;
    }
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

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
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
