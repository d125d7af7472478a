/*
 * Turns one flat JSON object into a ProblemSpec by walking a position through the text. read
 * checks the object's braces, commas and colons, and calls string for each key and each value. It
 * matches each key to a slot in field_names by its index and refuses unknown keys, repeated keys
 * and any text after the closing brace. string hands each backslash escape to decode_escape with
 * this file's messages, and every refusal throws through fail.
 */
#include "app/api/api.hpp"

#include <array>
#include <optional>
#include <stdexcept>

#include "engine/core/escape.hpp"

namespace vantrel {
namespace {

// Slot i of read's values belongs to field_names[i], so this order fixes the indexes read uses: 2
// for input, 4 for mode.
constexpr std::array<std::string_view, 5> field_names = {"domain", "topic", "input", "payload", "mode"};
constexpr EscapeMessages escape_messages{"Unfinished escape", "Invalid JSON escape", "Unpaired low surrogate",
                                                    "NUL is not allowed in request fields"};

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
    // "{}" is accepted here but then fails below, because input is required.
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
            // The value is read before the duplicate check, so a malformed repeated value reports
            // its own fault first.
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
    // Only absence counts: {"input":""} passes with an empty input.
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
        // The control character check comes before the escape test, so raw control bytes are
        // refused even inside text that contains escapes.
        if (is_json_control(c)) fail("Unescaped control character in JSON string");
        if (c != '\\') {
            out += c;
            continue;
        }
        decode_escape(text_, position_, out, escape_messages);
    }
}

}  // namespace vantrel
