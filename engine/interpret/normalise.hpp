// Text tools with which the question interpreter reads free English: Unicode symbols to
// ASCII, courtesy and filler words removed, number words to digits, spoken operators to
// symbols, unit names to unit symbols, and the small whole-word and number helpers that the
// input builders share. Everything works byte by byte on UTF-8 text; only ASCII letters are
// letters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::interpret {

// Without leading and trailing space, TAB, LF and CR; an all-blank text gives "".
std::string trim(std::string text);

// Replaces every occurrence of `from` by `to`, left to right; inserted text is never searched
// again. An empty `from` leaves the text unchanged.
void replace(std::string& text, const std::string& from, const std::string& to);

// 15 significant digits in the default floating notation of an output stream (0.1,
// 0.333333333333333, 1e-07); negative zero gives "-0".
// Throws "Input quantity is outside the finite range" for NaN and infinities.
std::string number(double value);

// Position of the first whole-word occurrence of `word` in `text`, else npos. An occurrence
// is whole when neither neighbouring byte is an ASCII letter, digit or '_'.
std::size_t phrase(const std::string& text, const std::string& word);

// Replaces every whole-word occurrence of the lower-case `word`, found case-insensitively,
// by `replacement`. Requires a non-empty `word` that `replacement` does not contain as a
// whole word.
void words(std::string& text, const std::string& word, const std::string& replacement);

// Mathematical and typographic symbols, LaTeX commands and superscripts to ASCII.
std::string unicode(std::string text);

// Courtesy phrasing ("could you please compute ... step by step?") removed.
std::string polite(std::string text);
// The same, setting `asked_to_solve` when one of the removed phrases was a "solve" request.
std::string polite(std::string text, bool& asked_to_solve);

// Leading filler words ("of the following matrix", "=", ":") removed.
std::string fillers(std::string text);

// English number words to decimal digits ("two thousand four hundred" -> "2400").
// Throws "Spelled-out number exceeds 999999999".
std::string number_words(std::string text);

// Unit name to unit symbol ("kilohms" -> "kOhm", "Volts" -> "V", "kvolts" -> "kV"); a text
// it does not know comes back trimmed, as written.
std::string canonical_unit(std::string unit);

// A question text in expression syntax (see normalize_math_text) with the readings it chose
// where the words allow two: one sentence for each function whose argument as read and the
// product or quotient after its name differ (a spoken word took the product, a typed name
// only its operand), naming the other reading too ("Read 'square root of 3 over 2' as
// sqrt(3 / 2); for sqrt(3) / 2 write sqrt(3) / 2.", "Read 'sqrt 2 / 2' as sqrt(2) / 2; for
// sqrt(2 / 2) write sqrt(2 / 2).").
struct MathText {
    std::string text;
    std::vector<std::string> readings;
};
// Throws "Spelled-out number exceeds 999999999".
MathText read_math_text(std::string text);

}  // namespace vantrel::interpret

namespace vantrel {

// A question text in expression syntax: symbols, number words, spoken operators, function
// words, degrees and percentages rewritten ("square root of 16" -> "sqrt(16)"). A function
// name followed by blanks, or the radical sign, takes the operand after it as a calculator
// does ("sqrt 2 / 2" -> "sqrt(2) / 2", "sqrt 2^3" -> "sqrt(2^3)", "sin 2x" -> "sin(2x)"); a
// spoken function word takes the whole product or quotient after it ("sine of pi over 6" ->
// "sin(pi / 6)", "sine of x plus 1" -> "sin(x) + 1").
// Throws "Spelled-out number exceeds 999999999".
std::string normalize_math_text(std::string text);

}  // namespace vantrel
