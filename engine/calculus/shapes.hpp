// The whole-text shapes of the removable limit and the curve-analysis monomial, each read by a
// hand-written scanner: one pass over the text, no backtracking and no recursion, so that the
// largest input costs linear time and no deep stack. White space is the classic locale's
// (blank, TAB, LF, VT, FF, CR) and may surround the text and every part written apart below.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel::calculus {

// "limit (x^2 - S)/(x - D) as x -> P", the word "limit" and the "as" optional (the "as"
// followed by white space), S, D and P runs of decimal digits.
struct RemovableLimit {
    std::string_view square;
    std::string_view denominator;
    std::string_view point;
};
std::optional<RemovableLimit> limit_shape(std::string_view text);

// "A * x^N": A an optional sign and an optional decimal number (digits, then optionally a '.'
// and at least one digit), the '*' optional, and "^N" (N decimal digits, written against the
// x) optional.
struct Monomial {
    std::string_view coefficient;
    std::optional<std::string_view> degree;
};
std::optional<Monomial> monomial_shape(std::string_view text);

}  // namespace vantrel::calculus
