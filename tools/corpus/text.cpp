#include "tools/corpus/text.hpp"

#include <stdexcept>

#include "engine/core/escape.hpp"

namespace vantrel::corpus {
namespace {

// The faults of a \u escape are all one to the reader: the row is malformed.
constexpr EscapeMessages unicode_messages{"", "", "", ""};

}  // namespace

bool print(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

std::optional<std::string> field(std::string_view line, std::string_view key) {
    std::string quoted_key;
    quoted_key.reserve(key.size() + 2);
    quoted_key += '"';
    quoted_key += key;
    quoted_key += '"';
    const std::size_t at = line.find(quoted_key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t pos = line.find(':', at + quoted_key.size());
    if (pos == std::string_view::npos) return std::nullopt;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    std::string value;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') return value;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++pos == line.size()) break;
        switch (line[pos]) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'u':
            try {
                decode_escape(line, pos, value, unicode_messages);
            } catch (const std::runtime_error&) {
                return std::nullopt;
            }
            --pos;  // the loop steps past the escape's last digit
            break;
        default: value += line[pos];
        }
    }
    return std::nullopt;
}

std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace vantrel::corpus
