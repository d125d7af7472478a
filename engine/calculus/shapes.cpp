/*
 * Reads the removable-limit and monomial shapes with one Cursor per call, stepping through the
 * required pieces in order and returning views into the caller's text, so a result is usable only
 * while that text lives; text left over after the last piece gives nullopt.
 */
#include "engine/calculus/shapes.hpp"

#include <cstddef>

#include "engine/core/chars.hpp"
#include "engine/core/scan.hpp"

namespace vantrel::calculus {

std::optional<RemovableLimit> limit_shape(std::string_view text) {
    RemovableLimit shape;
    Cursor c{text};
    c.white();
    if (c.optional("limit")) c.white();
    c.byte('(').white().literal("x^2").white().byte('-').white().digits(shape.square).white().byte(')');
    c.white().byte('/').white().byte('(').white().byte('x').white().byte('-').white().digits(shape.denominator);
    c.white().byte(')').white();
    // "as" counts only with white space after it; otherwise the x must stand where it is.
    if (c.ok && text_at(text, c.at, "as") && c.at + 2 < text.size() && is_space(text[c.at + 2])) {
        c.at += 2;
        c.white();
    }
    // P is digits only, so a point such as -3 or 2.5 gives nullopt.
    c.byte('x').white().literal("->").white().digits(shape.point).white();
    if (!c.done()) return std::nullopt;
    return shape;
}

std::optional<Monomial> monomial_shape(std::string_view text) {
    Cursor c{text};
    c.white();
    const std::size_t start = c.at;
    if (c.at_byte('+') || c.at_byte('-')) ++c.at;
    c.at = decimal_end(text, c.at);
    // The coefficient view runs from the first non-blank byte through sign and number, so it may
    // be empty or a bare "+" or "-"; for example "-3x^4" gives "-3" and degree "4".
    Monomial shape{text.substr(start, c.at - start), std::nullopt};
    c.white();
    c.optional("*");
    c.white().byte('x');
    // A '^' not followed by a digit is left unread, so "x^" fails done() and gives nullopt.
    if (c.ok && c.at_byte('^') && c.at + 1 < text.size() && is_digit(text[c.at + 1])) {
        ++c.at;
        std::string_view degree;
        c.digits(degree);
        shape.degree = degree;
    }
    c.white();
    if (!c.done()) return std::nullopt;
    return shape;
}

}  // namespace vantrel::calculus
