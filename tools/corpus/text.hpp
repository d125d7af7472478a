// The text forms the two corpus tools share: the comparison's readers of a row and of its
// string values (which the generator writes with the engine's json_escape), paths quoted in
// messages, the one-line messages on standard error, the whole numbers their arguments give,
// and checked printing on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::corpus {

// The value of the first string member named `key` anywhere in `line`, with \n, \t and \r
// read back as LF, TAB and CR, a \u escape as its UTF-8 bytes (a surrogate pair whole), and
// any other escaped byte taken literally, so that it inverts json_escape. Absent when the key
// is missing, no ':' follows it, the value (after blanks and tabs) is not a string, the line
// ends inside the string, a \u escape is malformed, or a control byte (below 0x20) stands in
// the string unescaped.
std::optional<std::string> field(std::string_view line, std::string_view key);

// Reads one corpus row: a JSON object of string members, valid UTF-8, with nothing before its
// opening brace or after its closing one and blanks or tabs at most between its tokens; each
// string is read as field() reads it, and a control byte unescaped in one makes the row
// malformed, as it makes any JSON text. Puts the value of the member keys[k] into values[k] for
// each of `keys` (at most 64), reusing the storage of `values`. Returns "" when the row is well
// formed and holds each of `keys` exactly once; otherwise why it is malformed, as words that
// follow the row's place in a sentence ("lacks the member \"input\"").
std::string read_row(std::string_view line, std::span<const std::string_view> keys, std::span<std::string> values);

// Writes `text` to `out` and flushes it; false when the write or the flush failed (a full
// device, a closed pipe), which the tools treat as an error like any other failed write.
bool print(std::ostream& out, std::string_view text);

// The path text in double quotes with a backslash before each '"' and '\' inside it.
std::string quoted_path(std::string_view path);

// Writes `line` to `err` as one line of valid UTF-8 (one_line: the paths, rows and answers a
// message quotes keep no line break, control character or invalid byte) and a line feed.
void tell(std::ostream& err, std::string_view line);

// The number `text` writes in decimal digits alone (no sign, blank, point, exponent or other
// base), when it fits 64 bits: how the tools read a count or a maximum.
std::optional<std::uint64_t> whole_number(std::string_view text);

}  // namespace vantrel::corpus
