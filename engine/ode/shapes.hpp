// The equation shapes that the differential-equation solver recognises by form, each read over
// the whole text by a hand-written scanner: one pass, no backtracking and no recursion, so that
// the largest input costs linear time and no deep stack. White space is the classic locale's
// (blank, TAB, LF, VT, FF, CR) and may surround the text and stand between any two parts.
//
// A number is a signed decimal: an optional sign, digits, then optionally a '.' and at least one
// digit. A term after an operator is the operator's sign, an optional number with an optional
// '*' after it, and the variable ("y'" or "y").
#pragma once

#include <optional>
#include <string_view>

namespace vantrel::ode {

// A term after an operator: the operator ("+" or "-") and the term's number, if written.
struct Term {
    std::string_view op;
    std::optional<std::string_view> number;
};

// A leading coefficient before "x": a number (with an optional '*' after it), a bare sign, or
// nothing written.
struct Leading {
    std::optional<std::string_view> number;
    std::optional<std::string_view> sign;
};

// "dy/dx = K x * y" (the '*' optional).
std::optional<Leading> separable_shape(std::string_view text);

// "dy/dx OP A y = K x".
struct LinearAffine {
    Term y;
    Leading x;
};
std::optional<LinearAffine> linear_affine_shape(std::string_view text);

// "dy/dx OP A y = C", C a number.
struct LinearConstant {
    Term y;
    std::string_view constant;
};
std::optional<LinearConstant> linear_constant_shape(std::string_view text);

// "y'' OP A y' OP B y = 0", either term left out.
struct SecondOrder {
    std::optional<Term> first;
    std::optional<Term> zeroth;
};
std::optional<SecondOrder> second_order_shape(std::string_view text);

}  // namespace vantrel::ode
