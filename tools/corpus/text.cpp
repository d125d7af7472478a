#include "tools/corpus/text.hpp"

namespace vantrel::corpus {

void append_esc(std::string& out, std::string_view text) {
    // Runs without a byte to escape are copied whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view escape;
        switch (text[i]) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: continue;
        }
        out.append(text.data() + run, i - run);
        out += escape;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_esc(out, text);
    return out;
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
