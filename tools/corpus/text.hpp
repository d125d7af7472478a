// The text forms the two corpus tools share: a row's string values as the generator writes
// them, the comparison's reader that inverts that, and paths quoted in messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::corpus {

// `text` with '"' and '\' preceded by a backslash and LF, CR and TAB written as \n, \r and \t;
// every other byte, other control bytes included, is copied unchanged.
std::string esc(std::string_view text);

// esc(text) appended to `out`.
void append_esc(std::string& out, std::string_view text);

// The value of the first string member named `key` anywhere in `line`, with \n, \t and \r
// read back as LF, TAB and CR and any other escaped byte taken literally. Absent when the key
// is missing, no ':' follows it, the value (after blanks and tabs) is not a string, or the
// line ends inside the string.
std::optional<std::string> field(std::string_view line, std::string_view key);

// The path text in double quotes with a backslash before each '"' and '\' inside it.
std::string quoted_path(std::string_view path);

}  // namespace vantrel::corpus
