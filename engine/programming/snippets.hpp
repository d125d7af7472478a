// The tracer's six statement forms and the scanner that reads them: one pass over the input,
// no backtracking and no recursion, whatever the input's length.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class Snippet { branch, loop, factorial, array, function, assignment };

// The texts that the snippet's form captures (its numbers, or the array's element list), in
// order, when the whole input is of that form; nothing otherwise. The input is read as given:
// not trimmed, and lower-cased only where the form ignores case (the factorial and the array).
std::optional<std::vector<std::string>> read_snippet(Snippet snippet, std::string_view input);

}  // namespace vantrel
