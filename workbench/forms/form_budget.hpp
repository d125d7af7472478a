// What a form text longer than its budget says, so that a student can fix it in one go: which
// field, how many bytes it holds and how far over the limit that is, then what to change. A
// list of numbers (the sample and coefficient fields) is told how many of its values fit at
// the digits typed, first against the most values a signals list holds, and, where its values
// can be written shorter without changing any of them, how many digits after the decimal point
// let them fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::workbench {

// "Form text exceeds the interactive input budget: <label> is <n> bytes, <n − limit> over the
// limit of <limit> bytes." followed by, for a list of numbers (separated as `numbers` separates
// them, each written [sign]digits[.digits][e[sign]digits]) of <count> values:
//   " At the digits given, the first <k> of its <count> values fit; to keep all <count>, write
//   each with at most <d> digits after the decimal point.", where <k> is the longest prefix
//   within the limit;
//   or, when the values themselves fit and only the separators around them do not, " At the
//   digits given, all its <count> values fit; shorten the separators around them by at least
//   <n − limit> bytes.";
//   or, for more than the 4096 values a signals operation reads from one list, " It holds
//   <count> values, more than the 4096 a signals operation reads from one list; at the digits
//   given, the first <k> fit; to keep 4096, write each with at most <d> digits after the
//   decimal point.", <k> at most 4096;
// for any other text " Shorten it by at least <n − limit> bytes.". The clause on digits is
// there only when some count of digits, below the most typed and no fewer than any kept value
// needs (its digits before trailing zeros), lets the values kept fit: following it changes no
// value. `text` is longer than `limit`.
std::string over_form_budget(std::string_view label, std::string_view text, std::size_t limit);

}  // namespace vantrel::workbench
