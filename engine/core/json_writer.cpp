#include "engine/core/json_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/core/escape.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

using uint128 = DecimalSignificand;
constexpr const auto& powers_of_ten = whole_powers_of_ten;

// The 8 decimal digits of `value` (below 10^8) as ASCII bytes in memory order (the first
// digit in the lowest byte), each step splitting every lane of the word in two.
std::uint64_t eight_digits(std::uint32_t value) {
    std::uint64_t lanes = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
    std::uint64_t upper = ((lanes * 10486) >> 20) & 0x0000007F0000007Fu;  // each lane / 100
    lanes = upper | ((lanes - 100 * upper) << 16);
    upper = ((lanes * 103) >> 10) & 0x000F000F000F000Fu;  // each lane / 10
    lanes = upper | ((lanes - 10 * upper) << 8);
    return lanes | 0x3030303030303030u;
}

// A string of 9 to 17 ASCII digits in three 8-byte blocks in memory order (zero bytes after
// it), and how many of its digits are left once trailing zeros are dropped. Kept in
// registers and stored whole: narrow stores read back by a wider load would stall.
struct DigitBlocks {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t third = 0;
    int shown = 1;
};

// The position after the last byte of the first `valid` bytes of `block` that is not '0', or
// 0 when all of them are '0'.
int last_nonzero_digit(std::uint64_t block, int valid) {
    if (valid <= 0) return 0;
    const std::uint64_t mask = valid >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * valid)) - 1;
    const std::uint64_t marks = (block ^ 0x3030303030303030u) & mask;
    return marks == 0 ? 0 : (63 - std::countl_zero(marks)) / 8 + 1;
}

DigitBlocks digit_blocks(std::uint64_t value, int digits) {
    const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(value % 100000000));
    const std::uint64_t rest = value / 100000000;
    DigitBlocks d;
    if (digits == 17) {
        const std::uint64_t middle = eight_digits(static_cast<std::uint32_t>(rest % 100000000));
        d.first = ('0' + rest / 100000000) | (middle << 8);
        d.second = (middle >> 56) | (low << 8);
        d.third = low >> 56;
    } else {
        const int lead = digits - 8;  // 1 to 8 digits before the last eight
        const std::uint64_t high = eight_digits(static_cast<std::uint32_t>(rest)) >> (8 * (8 - lead));
        d.first = lead == 8 ? high : high | (low << (8 * lead));
        d.second = lead == 8 ? low : low >> (64 - 8 * lead);
    }
    if (const int at = last_nonzero_digit(d.third, digits - 16); at != 0) {
        d.shown = 16 + at;
    } else if (const int at2 = last_nonzero_digit(d.second, digits - 8); at2 != 0) {
        d.shown = 8 + at2;
    } else {
        d.shown = std::max(1, last_nonzero_digit(d.first, 8));
    }
    return d;
}

// `block` with a '.' put in at byte `at` (0 to 7) and the bytes from there moved up by one.
std::uint64_t with_point(std::uint64_t block, int at) {
    const std::uint64_t before = at == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * at);
    const std::uint64_t point_byte = std::uint64_t{0xFF} << (8 * at);
    return (block & before) | (std::uint64_t{'.'} << (8 * at)) | ((block << 8) & ~before & ~point_byte);
}

// Stores the digits with a point after the first `whole` of them (none when `whole` is 17 or
// more): 24 bytes from p on, whatever of them the number shows.
void store_digits(char* p, const DigitBlocks& d, int whole) {
    std::uint64_t first = d.first;
    std::uint64_t second = d.second;
    std::uint64_t third = d.third;
    if (whole < 8) {
        first = with_point(d.first, whole);
        second = (d.first >> 56) | (d.second << 8);
        third = (d.second >> 56) | (d.third << 8);
    } else if (whole < 16) {
        second = with_point(d.second, whole - 8);
        third = (d.second >> 56) | (d.third << 8);
    } else if (whole < 17) {
        third = with_point(d.third, whole - 16);
    }
    std::memcpy(p, &first, 8);
    std::memcpy(p + 8, &second, 8);
    std::memcpy(p + 16, &third, 8);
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
    *p++ = static_cast<char>('0' + magnitude / 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

// Writes from `p` (room for 48 bytes) the general notation (%.<digits>g) of `significand`, a
// number of exactly `digits` digits (9 to 17), times 10^(exponent - digits + 1); returns the
// end.
char* general_notation(char* p, bool negative, std::uint64_t significand, int exponent, int digits) {
    const DigitBlocks d = digit_blocks(significand, digits);
    const int n = d.shown;
    if (negative) *p++ = '-';
    if (exponent < -4 || exponent >= digits) {
        store_digits(p, d, 1);
        return exponent_text(p + (n == 1 ? 1 : n + 1), exponent);
    }
    if (exponent < 0) {
        std::memcpy(p, "0.000", 5);
        p += 1 - exponent;  // "0." and the zeros between the point and the first digit
        store_digits(p, d, 17);
        return p + n;
    }
    const int whole = exponent + 1;
    store_digits(p, d, whole);
    return p + (n <= whole ? whole : n + 1);
}

// Writes into `p` a nonzero finite `value` as %.<digits>g writes it, rounding the exact
// binary value to `digits` significant digits (ties to even) in 128-bit integer arithmetic:
// one product and a shift, faster than the general conversions. Answers nullptr, writing
// nothing, where the value lies outside the range that this arithmetic covers (subnormals,
// magnitudes from 2^52 up, and those far below 1).
char* exact_general(char* p, double value, int digits) {
    if (digits < 9 || digits > 17) return nullptr;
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

}  // namespace

char* write_general(char* p, double value, int digits) {
    if (std::isnan(value) || std::fabs(value) > std::numeric_limits<double>::max()) {
        fail("Non-finite numerical result");
    }
    if (value == 0.0) {  // negative zero too
        *p = '0';
        return p + 1;
    }
    // Exactly what a classic-locale stream with this precision in the default notation writes
    // (both are %g), without building a stream for every number.
    if (char* end = exact_general(p, value, digits)) return end;
    return std::to_chars(p, p + 48, value, std::chars_format::general, digits).ptr;
}

void append_general(std::string& out, double value, int digits) {
    // Written in place: a copy from a scratch buffer would read back the digits just stored,
    // which stalls.
    const std::size_t size = out.size();
    out.resize(size + 48);
    char* end = nullptr;
    try {
        end = write_general(out.data() + size, value, digits);
    } catch (...) {
        out.resize(size);
        throw;
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void JsonWriter::put(std::string_view text) {
    if (text.size() > piece_limit) {
        flush();
        out_ += text;
        return;
    }
    std::memcpy(room(text.size()), text.data(), text.size());
    pos_ += text.size();
}

void JsonWriter::quote_mark() {
    if (body_) {
        char* p = room(2);
        p[0] = '\\';
        p[1] = '"';
        pos_ += 2;
    } else {
        put('"');
    }
}

void JsonWriter::put_json_escaped(std::string_view text, bool twice) {
    // Keys and short names need no escape: gathered like the rest.
    if (text.size() <= 16 && is_plain_short_text(text)) {
        put(text);
        return;
    }
    flush();
    if (twice) {
        append_json_escaped_twice(out_, text);
    } else {
        append_json_escaped(out_, text);
    }
}

void JsonWriter::put_escaped(std::string_view text) { put_json_escaped(text, body_); }

void JsonWriter::put_written(std::string_view text) {
    if (body_) {
        put_json_escaped(text, false);
    } else {
        put(text);
    }
}

void JsonWriter::put_indent(int depth) {
    const auto blanks = static_cast<std::size_t>(depth) * 2;
    std::memset(room(blanks), ' ', blanks);
    pos_ += blanks;
}

void JsonWriter::new_line(int depth) {
    put('\n');
    put_indent(depth);
}

void JsonWriter::separate_readably() {
    if (depth_ == 0) return;
    const auto level = static_cast<std::size_t>(depth_);
    if (filled_[level]) {
        put(',');
        if (!lines_[level]) put(' ');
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
    put(bracket);
}

void JsonWriter::close(char bracket) {
    if (depth_ == 0) throw std::logic_error("JSON container closed twice");
    const auto level = static_cast<std::size_t>(depth_);
    --depth_;
    if (lines_[level]) {
        if (filled_[level]) put('\n');
        put_indent(depth_);
    }
    put(bracket);
    value_end();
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

JsonWriter& JsonWriter::escaped_key(std::string_view name) {
    quote_mark();
    put_escaped(name);
    quote_mark();
    if (readable_) {
        put(": ");
    } else {
        put(':');
    }
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::escaped_string_value(std::string_view text) {
    value_start();
    quote_mark();
    put_escaped(text);
    quote_mark();
    value_end();
    return *this;
}

JsonWriter& JsonWriter::escaped_string(std::string_view body) {
    value_start();
    quote_mark();
    put_written(body);
    quote_mark();
    value_end();
    return *this;
}

JsonWriter& JsonWriter::json_text(std::string_view json) {
    value_start();
    put_written(json);
    value_end();
    return *this;
}

JsonWriter& JsonWriter::number(double value, int digits) {
    value_start();
    pos_ = write_general(room(48), value, digits);
    value_end();
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    value_start();
    char* p = room(24);
    pos_ = std::to_chars(p, p + 24, value).ptr;
    value_end();
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
    value_start();
    char* p = room(24);
    pos_ = std::to_chars(p, p + 24, value).ptr;
    value_end();
    return *this;
}

JsonWriter& JsonWriter::number_text(std::string_view digits) {
    value_start();
    put(digits);
    value_end();
    return *this;
}

JsonWriter& JsonWriter::number_object(std::initializer_list<NumberMember> members) {
    // Braces, commas, and for each member its name's whole block of 24 bytes (the bytes past the
    // name overwritten by its value, as key() writes it) and its value.
    std::size_t need = 2 + members.size();
    bool one_piece = !readable_ && members.size() <= 4 && depth_ + 1 < static_cast<int>(filled_.size());
    for (const NumberMember& member : members) {
        need += 24 + member.digits.size();
        one_piece = one_piece && member.digits.size() <= 32;
    }
    if (!one_piece) {
        begin_object();
        for (const NumberMember& member : members) key(*member.name).number_text(member.digits);
        return end_object();
    }
    // The separator before the object, as begin_object writes it; the object's own level is not
    // kept, as nothing reads a level that is not open.
    value_start();
    char* p = room(need);
    *p++ = '{';
    bool first = true;
    for (const NumberMember& member : members) {
        if (!first) *p++ = ',';
        first = false;
        p = copy_short(name_block(p, *member.name), member.digits);
    }
    *p++ = '}';
    pos_ = p;
    value_end();
    return *this;
}

JsonWriter& JsonWriter::boolean(bool flag) {
    value_start();
    put(flag ? std::string_view("true") : std::string_view("false"));
    value_end();
    return *this;
}

JsonWriter& JsonWriter::null() {
    value_start();
    put(std::string_view("null"));
    value_end();
    return *this;
}

JsonWriter& JsonWriter::document_string(const std::function<void(JsonWriter&)>& write) {
    if (body_) throw std::logic_error("A document string inside a string body");
    value_start();
    put('"');
    flush();
    {
        JsonWriter document(out_, true);
        write(document);
    }
    put('"');
    value_end();
    return *this;
}

JsonWriter& JsonWriter::elements(std::size_t count, const std::function<void(JsonWriter&, std::size_t)>& write) {
    for (std::size_t i = 0; i < count; ++i) write(*this, i);
    return *this;
}

Visual Visual::from_json(std::string_view json) {
    Visual visual;
    append_json_escaped(visual.body_, json);
    return visual;
}

Visual Visual::deferred(Write write, std::size_t size_hint) {
    Visual visual;
    visual.deferred_ = std::make_shared<const Write>(std::move(write));
    visual.size_hint_ = size_hint;
    return visual;
}

JsonWriter Visual::writer(std::size_t size_hint) {
    deferred_.reset();
    body_.clear();
    body_.reserve(size_hint);
    return JsonWriter(body_, true);
}

std::string Visual::json() const { return deferred_ ? written(false) : json_unescape(body_); }

std::string Visual::escaped() const { return deferred_ ? written(true) : body_; }

std::string Visual::written(bool escaped) const {
    std::string text;
    text.reserve(size_hint_);
    {
        JsonWriter w(text, escaped);
        (*deferred_)(w);
    }
    return text;
}

void Visual::write(JsonWriter& w) const {
    if (deferred_) {
        w.document_string(*deferred_);
    } else {
        w.escaped_string(body_);
    }
}

std::string json_unescape(std::string_view body) {
    static constexpr EscapeMessages messages{"Invalid JSON string escape", "Invalid JSON string escape",
                                             "Invalid JSON string escape", "", true};
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t backslash = std::min(body.find('\\', i), body.size());
        out.append(body.substr(i, backslash - i));
        i = backslash;
        if (i == body.size()) break;
        ++i;
        decode_escape(body, i, out, messages);
    }
    return out;
}

}  // namespace vantrel
