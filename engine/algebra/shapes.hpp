// The whole-text shapes that the algebra solver answers directly, each read by a hand-written
// scanner: one pass over the text, no backtracking and no recursion, so that the largest input
// costs linear time and no deep stack. The solver gives them its compact text (lower case, no
// white space), but each scanner decides any text, byte for byte.
//
// A coefficient is an optional sign and an optional decimal number (digits, then optionally a
// '.' and at least one digit), so it may be empty or a bare sign.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel::algebra {

// "(Ax^2±C)/(x-1)": A a coefficient, C a sign and a decimal number (the sign kept).
struct Cancellation {
    std::string_view a;
    std::string_view c;
};
std::optional<Cancellation> cancellation_shape(std::string_view text);

// "Ax^2Bx C" with an optional "=0" after it: A a coefficient, B and C a sign with an optional
// decimal number after it.
struct Quadratic {
    std::string_view a;
    std::string_view b;
    std::string_view c;
};
std::optional<Quadratic> quadratic_shape(std::string_view text);

// "AxB=RHS": A a coefficient, B absent or a sign with an optional decimal number, and RHS at
// least one byte to the end with no line break in it.
struct Linear {
    std::string_view a;
    std::optional<std::string_view> b;
    std::string_view rhs;
};
std::optional<Linear> linear_shape(std::string_view text);

}  // namespace vantrel::algebra
