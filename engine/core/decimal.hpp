// The one reader of decimal numbers typed as text: it accepts exactly what a classic-locale
// input stream reads as a whole double, at the speed of the standard library's fast conversion.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// The whole of `text` read as one finite number: classic white space (as is_space) may lead,
// then an optional '+' or '-', digits with at most one '.' (".5" and "5." included, a lone '.'
// not), then an optional exponent 'e' or 'E' with an optional sign and at least one digit, and
// nothing after it. A value below the smallest subnormal reads as a zero of its sign; one
// beyond the largest double, and every other text (hexadecimal forms, "inf", "nan", a
// trailing byte of any kind), gives no value. Independent of the process locale.
std::optional<double> read_decimal(std::string_view text);

}  // namespace vantrel
