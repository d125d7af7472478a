#include "engine/ode/shapes.hpp"

#include <cstddef>

#include "engine/core/scan.hpp"

namespace vantrel::ode {
namespace {

// The equation shapes below are read with the shared Cursor. Every optional part starts with a
// byte that the part after it cannot, so the first choice that fits is the only way a match can
// go on.

// A signed decimal number at the cursor, taken whole; nothing is taken when none is there.
std::optional<std::string_view> number(Cursor& c) {
    const std::size_t start = c.at;
    const std::size_t digits = c.at_sign() ? c.at + 1 : c.at;
    const std::size_t end = decimal_end(c.text, digits);
    if (end == digits) return std::nullopt;
    c.at = end;
    return c.text.substr(start, end - start);
}

// An operator, white space, an optional number with white space and '*', and "y". The cursor
// stays where it was when no term is there.
std::optional<Term> term(Cursor& c) {
    if (!c.ok || !c.at_sign()) return std::nullopt;
    const std::size_t start = c.at;
    Term found{c.text.substr(c.at, 1), std::nullopt};
    ++c.at;
    c.white();
    found.number = number(c);
    if (found.number) {
        c.white();
        c.optional('*');
        c.white();
    }
    if (!c.at_byte('y')) {
        c.at = start;
        return std::nullopt;
    }
    ++c.at;
    return found;
}

// A number with white space and an optional '*' after it, a bare sign, or nothing.
Leading leading(Cursor& c) {
    Leading k;
    if (!c.ok) return k;
    k.number = number(c);
    if (k.number) {
        c.white();
        c.optional('*');
    } else if (c.at_sign()) {
        k.sign = c.text.substr(c.at, 1);
        ++c.at;
    }
    return k;
}

// "dy/dx OP A y" with the white space around it; the term is required.
std::optional<Term> first_order_head(Cursor& c) {
    c.white().literal("dy/dx").white();
    const std::optional<Term> y = term(c);
    if (!y) return std::nullopt;
    c.white().byte('=').white();
    return y;
}

}  // namespace

std::optional<Leading> separable_shape(std::string_view text) {
    Cursor c{text};
    c.white().literal("dy/dx").white().byte('=').white();
    const Leading k = leading(c);
    c.white().byte('x').white();
    c.optional('*');
    c.white().byte('y').white();
    if (!c.done()) return std::nullopt;
    return k;
}

std::optional<LinearAffine> linear_affine_shape(std::string_view text) {
    Cursor c{text};
    const std::optional<Term> y = first_order_head(c);
    if (!y) return std::nullopt;
    const Leading k = leading(c);
    c.white().byte('x').white();
    if (!c.done()) return std::nullopt;
    return LinearAffine{*y, k};
}

std::optional<LinearConstant> linear_constant_shape(std::string_view text) {
    Cursor c{text};
    const std::optional<Term> y = first_order_head(c);
    if (!y || !c.ok) return std::nullopt;
    const std::optional<std::string_view> constant = number(c);
    c.white();
    if (!constant || !c.done()) return std::nullopt;
    return LinearConstant{*y, *constant};
}

std::optional<SecondOrder> second_order_shape(std::string_view text) {
    Cursor c{text};
    c.white().literal("y''").white();
    SecondOrder shape;
    // A term counts as the first-derivative one only with its prime; without it the same text
    // is read again as the y term.
    const std::size_t before = c.at;
    shape.first = term(c);
    if (shape.first && c.at_byte('\'')) {
        ++c.at;
        c.white();
    } else {
        shape.first.reset();
        c.at = before;
    }
    shape.zeroth = term(c);
    if (shape.zeroth) c.white();
    c.byte('=').white().byte('0').white();
    if (!c.done()) return std::nullopt;
    return shape;
}

}  // namespace vantrel::ode
