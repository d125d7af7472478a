// The decoder of one JSON string escape, shared by every reader of JSON strings (the bundle's
// visual, the workbench's Json reader, the web server's request reader, the corpus rows). The
// readers name their faults differently; the messages they share are fixed here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// True for a control byte (below 0x20): a JSON string holds one only escaped, and every reader
// of JSON strings refuses one that stands in a string as it is.
constexpr bool is_json_control(char c) { return static_cast<unsigned char>(c) < 0x20; }

// The reader's own words for the faults it does not share with the other reader.
struct EscapeMessages {
    std::string_view unfinished;    // a backslash at the end of the text
    std::string_view invalid;       // a letter outside the escape table
    std::string_view unpaired_low;  // a low surrogate escape on its own
    std::string_view nul;           // the escape of code 0
    bool nul_allowed = false;       // when set, the escape of code 0 is read as a NUL byte
};

// Decodes the escape whose letter is text[pos] (the backslash before it already taken),
// appends its bytes to `out` (a Unicode escape as UTF-8, a surrogate pair taken whole) and
// leaves `pos` after it. Throws std::runtime_error with one of `messages` or "Incomplete
// Unicode escape", "Invalid Unicode escape", "Missing low surrogate", "Invalid low surrogate".
void decode_escape(std::string_view text, std::size_t& pos, std::string& out, const EscapeMessages& messages);

}  // namespace vantrel
