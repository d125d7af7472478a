// The decoder of one JSON string escape, shared by the workbench's Json reader and the web
// server's request reader. The two readers name their faults differently; the messages they
// share are fixed here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::workbench {

// The reader's own words for the faults it does not share with the other reader.
struct EscapeMessages {
    std::string_view unfinished;    // a backslash at the end of the text
    std::string_view invalid;       // a letter outside the escape table
    std::string_view unpaired_low;  // a low surrogate escape on its own
    std::string_view nul;           // the escape of code 0
};

// Decodes the escape whose letter is text[pos] (the backslash before it already taken),
// appends its bytes to `out` (a Unicode escape as UTF-8, a surrogate pair taken whole) and
// leaves `pos` after it. Throws std::runtime_error with one of `messages` or "Incomplete
// Unicode escape", "Invalid Unicode escape", "Missing low surrogate", "Invalid low surrogate".
void decode_escape(std::string_view text, std::size_t& pos, std::string& out, const EscapeMessages& messages);

}  // namespace vantrel::workbench
