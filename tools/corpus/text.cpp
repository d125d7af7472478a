#include "tools/corpus/text.hpp"

#include <cstdint>
#include <stdexcept>

#include "engine/core/escape.hpp"

namespace vantrel::corpus {
namespace {

// The faults of a \u escape are all one to the reader: the row is malformed.
constexpr EscapeMessages unicode_messages{"", "", "", ""};

// Reads into `value` the string value after the member name that starts at `at` (its opening
// quote) and spans `name_size` bytes with its quotes, as field() reads it; false when there is
// none.
bool value_after(std::string_view line, std::size_t at, std::size_t name_size, std::string& value) {
    value.clear();
    std::size_t pos = line.find(':', at + name_size);
    if (pos == std::string_view::npos) return false;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '"') return false;
    for (++pos; pos < line.size(); ++pos) {
        // A run of plain bytes is copied at once.
        std::size_t stop = pos;
        while (stop < line.size() && line[stop] != '"' && line[stop] != '\\') ++stop;
        if (stop == line.size()) break;
        value.append(line.substr(pos, stop - pos));
        pos = stop;
        if (line[pos] == '"') return true;
        if (++pos == line.size()) break;
        switch (line[pos]) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'u':
            try {
                decode_escape(line, pos, value, unicode_messages);
            } catch (const std::runtime_error&) {
                return false;
            }
            --pos;  // the loop steps past the escape's last digit
            break;
        default: value += line[pos];
        }
    }
    return false;
}

// Whether the quoted name `key` starts at `at`, a quote of `line`.
bool name_at(std::string_view line, std::size_t at, std::string_view key) {
    return line.size() - at >= key.size() + 2 && line[at + 1 + key.size()] == '"' &&
           line.substr(at + 1, key.size()) == key;
}

}  // namespace

std::optional<std::string> field(std::string_view line, std::string_view key) {
    for (std::size_t at = line.find('"'); at != std::string_view::npos; at = line.find('"', at + 1)) {
        if (!name_at(line, at, key)) continue;
        std::string value;
        if (value_after(line, at, key.size() + 2, value)) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

bool fields(std::string_view line, std::span<const std::string_view> keys, std::span<std::string> values) {
    std::uint64_t unread = keys.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << keys.size()) - 1;
    bool all = true;
    // A quoted name holds no quote, so each one lies between two quotes that follow each other.
    std::size_t open = line.find('"');
    while (open != std::string_view::npos && unread != 0) {
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = line.substr(open + 1, close - open - 1);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (((unread >> k) & 1u) == 0 || name != keys[k]) continue;
            unread &= ~(std::uint64_t{1} << k);
            all = value_after(line, open, name.size() + 2, values[k]) && all;
        }
        open = close;
    }
    return all && unread == 0;
}

bool print(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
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
