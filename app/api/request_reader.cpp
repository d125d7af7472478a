#include "app/api/api.hpp"

#include <array>
#include <optional>
#include <stdexcept>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

constexpr std::array<std::string_view, 5> field_names = {"domain", "topic", "input", "payload", "mode"};

}  // namespace

void RequestReader::fail(const std::string& message) const { throw std::runtime_error(message); }

void RequestReader::skip_space() {
    while (position_ < text_.size()) {
        const char c = text_[position_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++position_;
    }
}

ProblemSpec RequestReader::read() {
    std::array<std::optional<std::string>, field_names.size()> values;
    skip_space();
    if (position_ >= text_.size() || text_[position_] != '{') fail("Malformed JSON request");
    ++position_;
    skip_space();
    if (position_ < text_.size() && text_[position_] == '}') {
        ++position_;
    } else {
        while (true) {
            const std::string key = string();
            std::size_t field = 0;
            while (field < field_names.size() && field_names[field] != key) ++field;
            if (field == field_names.size()) fail("Unknown request field");
            skip_space();
            if (position_ >= text_.size() || text_[position_] != ':') fail("Malformed JSON request");
            ++position_;
            std::string value = string();
            if (values[field]) fail("Duplicate request field");
            values[field] = std::move(value);
            skip_space();
            if (position_ < text_.size() && text_[position_] == ',') {
                ++position_;
                continue;
            }
            if (position_ < text_.size() && text_[position_] == '}') {
                ++position_;
                break;
            }
            fail("Malformed JSON request");
        }
    }
    skip_space();
    if (position_ < text_.size()) fail("Unexpected data after request");
    if (!values[2]) fail("Request requires a string input field");
    const std::string mode = values[4].value_or("auto");
    if (mode != "auto" && mode != "manual") fail("Mode must be auto or manual");
    return {values[0].value_or("auto"), values[1].value_or("auto"), std::move(*values[2]), values[3].value_or(""),
            mode};
}

std::string RequestReader::string() {
    skip_space();
    if (position_ >= text_.size() || text_[position_] != '"') fail("Malformed JSON request");
    ++position_;
    std::string out;
    while (true) {
        if (position_ >= text_.size()) fail("Unterminated JSON string");
        const char c = text_[position_++];
        if (c == '"') return out;
        if (static_cast<unsigned char>(c) < 0x20) fail("Unescaped control character in JSON string");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (position_ >= text_.size()) fail("Unfinished escape");
        switch (text_[position_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': append_code_point(out); break;
        default: fail("Invalid JSON escape");
        }
    }
}

unsigned RequestReader::hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        if (position_ >= text_.size()) fail("Incomplete Unicode escape");
        const int digit = hex_digit(text_[position_++]);
        if (digit < 0) fail("Invalid Unicode escape");
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// After "\u": the escape's code point, a surrogate pair taken whole, appended as UTF-8.
void RequestReader::append_code_point(std::string& out) {
    unsigned code = hex4();
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (text_.substr(position_, 2) != "\\u") fail("Missing low surrogate");
        position_ += 2;
        const unsigned low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) fail("Invalid low surrogate");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        fail("Unpaired low surrogate");
    } else if (code == 0) {
        fail("NUL is not allowed in request fields");
    }
    append_utf8(out, code);
}

}  // namespace vantrel
