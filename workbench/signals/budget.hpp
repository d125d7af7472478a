// What a sample or coefficient list longer than its operation allows says after the reader's
// own words: the limit, how far over it the list is, and how many values to remove, so that a
// student can fix the list in one go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::workbench {

// The number of values in a text of numbers, separated as `numbers` separates them (blanks,
// ',', ';', '[' and ']'); a token is counted whether or not it reads as a number.
std::size_t count_values(std::string_view text);

// "maximum <budget>; <given> given, <given − budget> over: remove <given − budget> of them".
// `given` is above `budget`.
std::string over_budget(std::size_t given, std::size_t budget);

}  // namespace vantrel::workbench
