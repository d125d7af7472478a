// Exact conversion of unsigned 64-bit integers between bases 2, 8, 10 and 16.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "value from_base to_base" (base names binary/bin, octal/oct, decimal/dec,
// hex/hexadecimal in any case; words after the third ignored) and converts the value.
// Throws "Conversion input: value from_base to_base, e.g. FF hex decimal",
// "Bases: binary, octal, decimal, hexadecimal", "Digit is invalid for the source base" or
// "Unsigned 64-bit conversion overflow".
SolutionBundle solve_number_base(const ProblemSpec& spec);

// The record of the round trip: `result` is read back in `target_radix`, rewritten in
// `source_radix` and compared with `value_word` (letters in either case, leading zeros
// ignored). verified_exact when they agree, else verification_failed naming both texts.
Verification number_base_round_trip(std::string_view value_word, int source_radix, std::string_view result,
                                    int target_radix);

}  // namespace vantrel
