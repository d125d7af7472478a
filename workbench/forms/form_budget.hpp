// What a form text longer than its budget says, so that a student can fix it in one go: which
// field, how many bytes it holds and how far over the limit that is, then what to change. A
// list of numbers (the sample and coefficient fields) is told how many of its values fit at
// the digits typed and how many digits after the decimal point let every value fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::workbench {

// "Form text exceeds the interactive input budget: <label> is <n> bytes, <n − limit> over the
// limit of <limit> bytes." followed by, for a list of numbers (separated as `numbers` separates
// them, each written [sign]digits[.digits][e[sign]digits]), " At the digits given, the first
// <k> of its <count> values fit; to keep all <count>, write each with at most <d> digits after
// the decimal point." (the second clause only where some count of digits below the longest one
// typed fits), or, when the values themselves fit and only the separators around them do not,
// " At the digits given, all its <count> values fit; shorten the separators around them by at
// least <n − limit> bytes."; for any other text " Shorten it by at least <n − limit> bytes.".
// `text` is longer than `limit`. Rounding is counted as it can lengthen a value (9.96 to one
// digit is 10.0).
std::string over_form_budget(std::string_view label, std::string_view text, std::size_t limit);

}  // namespace vantrel::workbench
