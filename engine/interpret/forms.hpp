// The fixed text forms that the interpreter finds in a question (a conversion, a tangent
// point, parameter names, equation parts, K-map conditions, angles in degrees), each read by a
// hand-written scanner. Each makes the decision and captures the text that a leftmost,
// first-alternative-first match of its form would, in one pass over the text and without
// recursion, so that no question up to the largest size costs more than linear time or deep
// stack. Letters are ASCII letters, digits ASCII digits and white space the classic locale's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::interpret {

// One occurrence of a form: the bytes [begin, end) of the text and the one part it captures.
struct FormMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view part;
};

// The parts of "convert QUANTITY [from] SOURCE to TARGET" over the whole text, any case:
// "convert", white space, the quantity (the shortest that leaves a match, no line break in
// it), white space, an optional "from" with white space, the source word, white space, "to",
// white space and the target word (words of letters).
struct Conversion {
    std::string_view quantity;
    std::string_view source;
    std::string_view target;
};
std::optional<Conversion> conversion(std::string_view text);

// The first " at POINT" to the end of the text: white space, "at", white space, an optional
// "x =" with its blanks, and the point, which runs to the end without a line break. `begin` is
// where the white space before "at" starts; `part` is the point.
std::optional<FormMatch> tangent_point(std::string_view text);

// Length of a leading "f(x) =" with the white space inside and after it; 0 when there is none.
std::size_t function_prefix(std::string_view text);

// Length of a leading "F =" or "F(...) =" (any case) with its white space; 0 when there is
// none.
std::size_t boolean_assignment(std::string_view text);

// Length of a leading "NAME =" (a letter, then letters, digits and '_') with its white space;
// 0 when there is none.
std::size_t matrix_name(std::string_view text);

// The first "NAME =" or "NAME :" at or after `from` whose name starts a word, with the white
// space after the sign; `part` is the name.
std::optional<FormMatch> next_field(std::string_view text, std::size_t from);

// The first "dy/dx = K y" or "y' = K y" (the y a whole word; K an optional sign and an optional
// decimal number, the '*' optional, white space anywhere between); `part` is K.
std::optional<FormMatch> growth_equation(std::string_view text);

// Every "y(0) = NUMBER" written as "y0=NUMBER " (the number with optional sign, decimals and
// lower-case exponent).
std::string initial_values(std::string_view text);

// Every digit followed by "x" and a whole-word "y" (each optionally after '*' and white space)
// written as the digit followed by "*x*y".
std::string xy_products(std::string_view text);

// Length of a leading "for X:" (a letter), "equation of:", "equations:" or "value:", in any
// case, with the white space that separates it from the rest; 0 when there is none.
std::size_t equation_prefix(std::string_view text);

// Every "sin(A) degrees" (also cos and tan, the unit written degrees, degree, deg or the
// degree sign; A a decimal number with optional sign) at the start of a word written as
// "sin((A)*pi/180)".
std::string degrees_to_radians(std::string_view text);

// The K-map conditions, in any case, each the first occurrence at or after `from` that starts
// a word:
// "vars = N" or "N variables" ("N-variable"); `part` is N.
std::optional<FormMatch> next_variable_count(std::string_view text, std::size_t from);
// "F(A, B, C)"; `part` is the text inside the parentheses.
std::optional<FormMatch> next_variable_list(std::string_view text, std::size_t from);
// "minterms" or "maxterms" (or the singular), an optional "=", ":" or "are", an optional
// opening bracket and the list of digits, commas, dashes and blanks that follows; `part` is
// the list.
std::optional<FormMatch> next_term_list(std::string_view text, std::size_t from);
// The same with "dc", "don't cares", "dont-care" and the like, or a lone "d".
std::optional<FormMatch> next_dont_cares(std::string_view text, std::size_t from);

}  // namespace vantrel::interpret
