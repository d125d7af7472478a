#include "engine/core/escape.hpp"

#include <cstdint>
#include <stdexcept>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

[[noreturn]] void refuse(std::string_view message) { throw std::runtime_error(std::string(message)); }

// Four hex digits of a Unicode escape.
std::uint32_t code_unit(std::string_view text, std::size_t& pos) {
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= text.size()) refuse("Incomplete Unicode escape");
        const int digit = hex_digit(text[pos]);
        if (digit < 0) refuse("Invalid Unicode escape");
        // For "00e9" the digits are 0, 0, 14, 9, giving 0xE9.
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
        ++pos;
    }
    return unit;
}

void unicode_escape(std::string_view text, std::size_t& pos, std::string& out, const EscapeMessages& messages) {
    const std::uint32_t unit = code_unit(text, pos);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // The size check comes first so that neither text[pos] nor text[pos + 1] is read past the
        // end.
        if (text.size() - pos < 2 || text[pos] != '\\' || text[pos + 1] != 'u') refuse("Missing low surrogate");
        pos += 2;
        const std::uint32_t low = code_unit(text, pos);
        if (low < 0xDC00 || low > 0xDFFF) refuse("Invalid low surrogate");
        append_utf8(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) refuse(messages.unpaired_low);
    if (unit == 0 && !messages.nul_allowed) refuse(messages.nul);
    append_utf8(out, unit);
}

}  // namespace

void decode_escape(std::string_view text, std::size_t& pos, std::string& out, const EscapeMessages& messages) {
    if (pos >= text.size()) refuse(messages.unfinished);
    switch (text[pos++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': unicode_escape(text, pos, out, messages); break;
        default: refuse(messages.invalid);
    }
}

}  // namespace vantrel
