#include "workbench/toolkit/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/core/escape.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

[[noreturn]] void invalid(std::string message) { throw std::runtime_error(std::move(message)); }

constexpr unsigned max_depth = 16;
constexpr std::uint32_t max_values = 12000;
constexpr EscapeMessages kEscapeMessages{"Incomplete text escape", "Invalid text escape", "Unpaired surrogate",
                                         "NUL is not allowed in text"};
constexpr const char* nesting_message = "Structured input is too deeply nested or contains too many values";

// One call of Json::parse: a single forward pass over the text with no backtracking.
struct Reader {
    std::string_view text;
    std::size_t pos;
    std::uint32_t count;
    std::uint32_t budget;

    bool at_end() const { return pos >= text.size(); }

    void skip_blanks() {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
    }

    bool take(char c) {
        // Compact text has no blanks between tokens; look at the next byte before skipping any.
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        skip_blanks();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) invalid(std::string("Expected '") + c + "' in structured input");
    }

    bool literal(std::string_view word) {
        if (text.size() - pos < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (text[pos + i] != word[i]) return false;
        }
        pos += word.size();
        return true;
    }

    // Raw bytes that are not UTF-8 become U+FFFD here rather than only when written, so that a
    // value reads back as itself and two keys the writer would make equal are refused as
    // duplicates now.
    static std::string repaired(std::string text) { return is_valid_utf8(text) ? text : repair_utf8(text); }

    std::string string() {
        expect('"');
        std::string out;
        // Escapes always yield valid UTF-8, so only raw bytes above 0x7F call for the check.
        unsigned char high = 0;
        for (;;) {
            // Copy the run of ordinary bytes in one piece.
            const std::size_t start = pos;
            while (pos < text.size()) {
                const auto c = static_cast<unsigned char>(text[pos]);
                if (c == '"' || c == '\\' || is_json_control(text[pos])) break;
                high |= c;
                ++pos;
            }
            out.append(text.data() + start, pos - start);
            if (at_end()) invalid("Unterminated text");
            const char c = text[pos++];
            if (c == '"') {
                if (high < 0x80) return out;
                return repaired(std::move(out));
            }
            if (c != '\\') invalid("Unescaped control character in text");
            decode_escape(text, pos, out, kEscapeMessages);
        }
    }

    Json number() {
        const std::size_t start = pos;
        const bool negative = text[pos] == '-';
        if (negative) ++pos;
        if (at_end()) invalid("Missing digits");
        if (text[pos] == '0') {
            ++pos;
        } else {
            const std::size_t first = pos;
            while (pos < text.size() && is_digit(text[pos])) ++pos;
            if (pos == first) invalid("Invalid numeric value");
        }
        std::size_t places = 0;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const std::size_t first = pos;
            while (pos < text.size() && is_digit(text[pos])) ++pos;
            if (pos == first) invalid("Missing fractional digits");
            places = pos - first;
        }
        // At most 15 digits without exponent: the integer and the power of ten are both exact
        // doubles, so one division rounds correctly, exactly as the full conversion would.
        const std::size_t length = pos - start - (negative ? 1 : 0);
        if (length - (places > 0 ? 1 : 0) <= 15 &&
            !(pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))) {
            static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            std::uint64_t mantissa = 0;
            for (std::size_t i = start + (negative ? 1 : 0); i < pos; ++i) {
                if (text[i] != '.') mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - '0');
            }
            const double whole = static_cast<double>(mantissa);
            const double magnitude = places == 0 ? whole : whole / powers[places];
            return Json(negative ? -magnitude : magnitude);
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (at_end()) invalid("Missing exponent digits");
            if (text[pos] == '+' || text[pos] == '-') {
                ++pos;
                if (at_end()) invalid("Missing exponent digits");
            }
            const std::size_t first = pos;
            while (pos < text.size() && is_digit(text[pos])) ++pos;
            if (pos == first) invalid("Missing exponent digits");
        }
        const std::string_view digits = text.substr(start, pos - start);
        // The grammar above admits only forms that the stream reader of finite_number converts
        // to the same correctly rounded double, so the fast conversion stands in for it; any
        // range problem is left to finite_number, which decides it and words the message.
        double result = 0.0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
        if (error != std::errc() || end != digits.data() + digits.size()) result = finite_number(digits);
        return Json(result);
    }

    Json value(unsigned depth) {
        if (depth > max_depth) invalid(nesting_message);
        if (++count > budget) invalid(nesting_message);
        skip_blanks();
        if (at_end()) invalid("Missing JSON value");
        switch (text[pos]) {
            case '"': return Json(string());
            case '{': return object(depth);
            case '[': return list(depth);
            case 't':
                if (literal("true")) return Json(true);
                break;
            case 'f':
                if (literal("false")) return Json(false);
                break;
            case 'n':
                if (literal("null")) return Json();
                break;
            default: break;
        }
        return number();
    }

    Json object(unsigned depth) {
        ++pos;  // the opening brace
        Json::Object members;
        if (take('}')) return Json(std::move(members));
        for (;;) {
            std::string name = string();
            expect(':');
            Json member = value(depth + 1);
            // The member is read before the duplicate test, so a fault inside it comes first.
            // Names mostly arrive in ascending order: then the end is the place, found with one
            // comparison; any other name takes the full search, which also finds a duplicate
            // (the map then keeps its size and points at the member already there).
            const std::size_t before = members.size();
            const auto where = members.emplace_hint(members.end(), std::move(name), std::move(member));
            if (members.size() == before) invalid("Duplicate field: " + where->first);
            if (take('}')) return Json(std::move(members));
            expect(',');
        }
    }

    Json list(unsigned depth) {
        ++pos;  // the opening bracket
        Json::Array elements;
        if (take(']')) return Json(std::move(elements));
        // Room for a short list from the start spares the first doublings.
        elements.reserve(4);
        for (;;) {
            elements.push_back(value(depth + 1));
            if (take(']')) return Json(std::move(elements));
            expect(',');
        }
    }
};

void write_value(const Json& json, JsonWriter& out) {
    switch (json.value.index()) {
        case 0: out.null(); break;
        case 1: out.boolean(std::get<bool>(json.value)); break;
        case 2: out.number(std::get<double>(json.value)); break;
        case 3: out.string(std::get<std::string>(json.value)); break;
        case 4:
            out.begin_array();
            for (const Json& element : std::get<Json::Array>(json.value)) write_value(element, out);
            out.end_array();
            break;
        default:
            out.begin_object();
            for (const auto& [name, member] : std::get<Json::Object>(json.value)) {
                out.key(name);
                write_value(member, out);
            }
            out.end_object();
            break;
    }
}

}  // namespace

Json::Json(const Json& other) = default;
Json::Json(Json&& other) noexcept = default;
Json& Json::operator=(const Json& other) = default;
Json& Json::operator=(Json&& other) noexcept = default;
Json::~Json() = default;

Json::Json(double number) {
    if (std::isnan(number) || std::fabs(number) > std::numeric_limits<double>::max()) {
        invalid("Non-finite number in structured result");
    }
    value = number;
}

const std::string& Json::string() const {
    if (const auto* held = std::get_if<std::string>(&value)) return *held;
    invalid("Expected text");
}

double Json::number() const {
    if (const auto* held = std::get_if<double>(&value)) return *held;
    invalid("Expected a finite number");
}

int Json::integer(int lo, int hi) const {
    const double v = number();
    if (static_cast<double>(lo) > v || v > static_cast<double>(hi) || std::floor(v) != v) {
        invalid("Integer must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    }
    return static_cast<int>(v);
}

bool Json::boolean() const {
    if (const auto* held = std::get_if<bool>(&value)) return *held;
    invalid("Expected true or false");
}

const Json::Array& Json::array() const {
    if (const auto* held = std::get_if<Array>(&value)) return *held;
    invalid("Expected a list");
}

const Json::Object& Json::object() const {
    if (const auto* held = std::get_if<Object>(&value)) return *held;
    invalid("Expected an object");
}

Json::Object& Json::object() {
    if (auto* held = std::get_if<Object>(&value)) return *held;
    invalid("Expected an object");
}

const Json* Json::find(std::string_view key) const {
    const Object& members = object();
    const auto where = members.find(key);
    return where == members.end() ? nullptr : &where->second;
}

const Json& Json::at(std::string_view key) const {
    if (const Json* member = find(key)) return *member;
    invalid("Missing field: " + std::string(key));
}

std::string Json::text(std::string_view key, std::string fallback) const {
    if (const Json* member = find(key)) return member->string();
    return fallback;
}

double Json::numeric(std::string_view key, double fallback) const {
    if (const Json* member = find(key)) return member->number();
    return fallback;
}

void Json::only(std::initializer_list<std::string_view> keys) const {
    for (const auto& [name, member] : object()) {
        bool listed = false;
        for (const std::string_view key : keys) {
            if (key == name) {
                listed = true;
                break;
            }
        }
        if (!listed) invalid("Unknown field: " + name);
    }
}

Json Json::parse(std::string_view text, unsigned long limit) {
    if (text.size() > limit) invalid("Structured JSON exceeds its bounded byte limit");
    Reader reader{text, 0, 0, max_values};
    Json result = reader.value(0);
    reader.skip_blanks();
    if (!reader.at_end()) invalid("Unexpected data after JSON");
    return result;
}

void Json::write(JsonWriter& out) const { write_value(*this, out); }

std::string Json::dump() const {
    std::string out;
    JsonWriter writer(out);
    write(writer);
    return out;
}

}  // namespace vantrel::workbench
