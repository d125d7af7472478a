#include "tools/corpus/text.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "engine/core/chars.hpp"
#include "engine/core/escape.hpp"
#include "engine/core/text.hpp"

namespace vantrel::corpus {
namespace {

// The faults of a \u escape are all one to the reader: the row is malformed. The escape of
// code 0 is read as the NUL byte that json_escape writes as it.
constexpr EscapeMessages unicode_messages{"", "", "", "", true};

enum class StringRead { whole, ended, bad_escape, control };

// The bytes that end a run of plain string bytes: the quote, the backslash and the control
// bytes, looked up at once for each byte of a row.
constexpr std::array<bool, 256> ends_run = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 256; ++c) {
        ends[static_cast<std::size_t>(c)] = c == '"' || c == '\\' || is_json_control(static_cast<char>(c));
    }
    return ends;
}();

// Why a row that stops short is malformed.
constexpr std::string_view ended_early = "ends before its closing '}'";

// Reads into `value` the string whose opening quote is line[pos], with \n, \t and \r read
// back as LF, TAB and CR, a \u escape as its UTF-8 bytes and any other escaped byte taken
// literally; leaves `pos` after its closing quote, or at a control byte that stands in the
// string as it is, escaped or not (which no JSON string holds).
StringRead read_string(std::string_view line, std::size_t& pos, std::string& value) {
    value.clear();
    for (++pos; pos < line.size(); ++pos) {
        // A run of plain bytes is copied at once.
        std::size_t stop = pos;
        while (stop < line.size() && !ends_run[static_cast<unsigned char>(line[stop])]) ++stop;
        if (stop == line.size()) break;
        value.append(line.substr(pos, stop - pos));
        pos = stop;
        if (line[pos] == '"') {
            ++pos;
            return StringRead::whole;
        }
        if (line[pos] != '\\' || (++pos < line.size() && is_json_control(line[pos]))) return StringRead::control;
        if (pos == line.size()) break;
        switch (line[pos]) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'u':
            try {
                decode_escape(line, pos, value, unicode_messages);
            } catch (const std::runtime_error&) {
                return StringRead::bad_escape;
            }
            --pos;  // the loop steps past the escape's last digit
            break;
        default: value += line[pos];
        }
    }
    pos = line.size();
    return StringRead::ended;
}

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
    return read_string(line, pos, value) == StringRead::whole;
}

// Whether the quoted name `key` starts at `at`, a quote of `line`.
bool name_at(std::string_view line, std::size_t at, std::string_view key) {
    return line.size() - at >= key.size() + 2 && line[at + 1 + key.size()] == '"' &&
           line.substr(at + 1, key.size()) == key;
}

// Why a string that was not read whole makes its row malformed: the string began at
// line[start], and the read stopped at line[pos].
std::string string_fault(StringRead read, std::size_t start, std::size_t pos) {
    switch (read) {
    case StringRead::whole: break;
    case StringRead::ended: return std::string(ended_early);
    case StringRead::bad_escape: return "has a malformed escape (byte " + std::to_string(start + 1) + ")";
    case StringRead::control: return "has an unescaped control character (byte " + std::to_string(pos + 1) + ")";
    }
    return "";
}

// A member name as a message shows it: quoted, and cut short when long.
std::string shown_name(std::string_view name) { return quote(utf8_prefix(name, 64)); }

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

std::string read_row(std::string_view line, std::span<const std::string_view> keys, std::span<std::string> values) {
    if (line.empty()) return "is empty";
    if (!is_valid_utf8(line)) return "is not valid UTF-8";
    if (line.front() != '{') return "does not begin with '{'";
    const std::string ended(ended_early);
    const auto unexpected = [](std::size_t pos) {
        return "is not an object of string members (byte " + std::to_string(pos + 1) + ")";
    };
    std::size_t pos = 1;
    const auto skip_blanks = [&] {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    };
    std::uint64_t unread = keys.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << keys.size()) - 1;
    std::string name;
    std::string ignored;
    skip_blanks();
    bool closed = pos < line.size() && line[pos] == '}';
    if (closed) ++pos;
    while (!closed) {
        skip_blanks();
        if (pos == line.size()) return ended;
        if (line[pos] != '"') return unexpected(pos);
        const std::size_t name_at = pos;
        StringRead read = read_string(line, pos, name);
        if (read != StringRead::whole) return string_fault(read, name_at, pos);
        skip_blanks();
        if (pos == line.size()) return ended;
        if (line[pos] != ':') return unexpected(pos);
        ++pos;
        skip_blanks();
        if (pos == line.size()) return ended;
        if (line[pos] != '"') return "has a member " + shown_name(name) + " that is not a string";
        std::size_t k = 0;
        while (k < keys.size() && keys[k] != name) ++k;
        if (k < keys.size() && ((unread >> k) & 1u) == 0) return "repeats the member " + shown_name(name);
        if (k < keys.size()) unread &= ~(std::uint64_t{1} << k);
        const std::size_t value_at = pos;
        read = read_string(line, pos, k < keys.size() ? values[k] : ignored);
        if (read != StringRead::whole) return string_fault(read, value_at, pos);
        skip_blanks();
        if (pos == line.size()) return ended;
        if (line[pos] == '}') closed = true;
        else if (line[pos] != ',') return unexpected(pos);
        ++pos;
    }
    if (pos != line.size()) return "has bytes after its closing '}'";
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (((unread >> k) & 1u) != 0) return "lacks the member " + shown_name(keys[k]);
    }
    return "";
}

bool print(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

void tell(std::ostream& err, std::string_view line) { err << one_line(line) << '\n'; }

std::optional<std::uint64_t> whole_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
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
