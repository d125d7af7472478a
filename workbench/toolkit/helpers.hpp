// Text and number helpers shared by the workbench tools. They are separate from the engine's
// functions of similar names (trim, pretty, format) and follow their own rules.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// Throws std::runtime_error(message); the message becomes what() unchanged.
using vantrel::fail;

// `value` with `digits` significant digits in general notation (as %.<digits>g in the classic
// locale), negative zero as "0". Throws "Non-finite numerical result" for NaN and infinities.
std::string format(double value, int digits);

// format(value, digits) appended to `out`, for writers that build long texts.
void append_format(std::string& out, double value, int digits);

// Without leading and trailing space, TAB, LF and CR; other bytes stay.
std::string trim(std::string_view text);

// The engine's split: the pieces between `separator` bytes, each trimmed, empty pieces kept.
using vantrel::split;

// The trimmed text read as a whole finite number by read_decimal. Throws "A numeric
// value is required" for a blank text and "Invalid finite number: " + the first 60 bytes of
// the trimmed text otherwise.
double finite_number(std::string_view text);

// The next token of a list of numbers: the bytes from `at` on between separators (blanks, ',',
// ';', '[' and ']'), `at` moved past it; an empty view, with `at` at the end, when none is left.
std::string_view next_list_token(std::string_view text, std::size_t& at);

// Numbers separated by blanks, ',', ';', '[' or ']', read with finite_number. Throws
// "Too many samples; maximum <max>" when a token follows `max` values already read and
// "At least one numeric sample is required" when there is no token.
std::vector<double> numbers(std::string_view text, std::size_t max);

// "<real> + j<|imag|>" or "<real> - j<|imag|>" with 12 digits. Throws "Non-finite numerical
// result".
std::string complex_text(std::complex<double> z);
// The same appended to `out`.
void append_complex_text(std::string& out, std::complex<double> z);

// `value` as a number of a written document. Throws "Non-finite number in structured result"
// for NaN and infinities, as a Json value refuses them.
void write_finite(JsonWriter& out, double value);

// complex_json(z) written in place: {"imag", "magnitude", "phase_deg", "real"}, the phase in
// degrees from -180 to 180, 0 for z = 0; throws as write_finite.
void write_complex(JsonWriter& out, std::complex<double> z);
// The same, with |z| as the caller has computed it (std::abs(z)).
void write_complex(JsonWriter& out, std::complex<double> z, double magnitude);

// {"imag", "magnitude", "phase_deg", "real"}; the phase in degrees from -180 to 180, 0 for
// z = 0. Throws "Non-finite number in structured result".
Json complex_json(std::complex<double> z);

// A list of the values in order. Throws "Non-finite number in structured result".
Json array_json(const std::vector<double>& values);

}  // namespace vantrel::workbench
