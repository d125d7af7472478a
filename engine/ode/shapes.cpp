#include "engine/ode/shapes.hpp"

#include <cstddef>

#include "engine/core/chars.hpp"

namespace vantrel::ode {
namespace {

// Reads a fixed sequence of bytes and white-space runs; once a part is missing it stays
// failed, so a shape is written as one chain. Every run is followed by a byte that cannot
// continue it, and every optional part starts with a byte that the part after it cannot, so
// the longest run and the first choice that fits are the only ways a match can go on.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    bool ok = true;

    bool at_byte(char c) const { return at < text.size() && text[at] == c; }
    bool at_sign() const { return at_byte('+') || at_byte('-'); }
    bool digit_at(std::size_t i) const { return i < text.size() && is_digit(text[i]); }

    Cursor& white() {
        while (at < text.size() && is_space(text[at])) ++at;
        return *this;
    }
    Cursor& byte(char c) {
        ok = ok && at_byte(c);
        if (ok) ++at;
        return *this;
    }
    Cursor& literal(std::string_view bytes) {
        for (const char c : bytes) byte(c);
        return *this;
    }
    void optional(char c) {
        if (at_byte(c)) ++at;
    }
    // A signed decimal number at the cursor, taken whole; nothing is taken when none is there.
    std::optional<std::string_view> number() {
        const std::size_t start = at;
        std::size_t end = at_sign() ? at + 1 : at;
        if (!digit_at(end)) return std::nullopt;
        while (digit_at(end)) ++end;
        if (end < text.size() && text[end] == '.' && digit_at(end + 1)) {
            end += 2;
            while (digit_at(end)) ++end;
        }
        at = end;
        return text.substr(start, end - start);
    }
    // An operator, white space, an optional number with white space and '*', and "y". The
    // cursor stays where it was when no term is there.
    std::optional<Term> term() {
        if (!ok || !at_sign()) return std::nullopt;
        const std::size_t start = at;
        Term term{text.substr(at, 1), std::nullopt};
        ++at;
        white();
        term.number = number();
        if (term.number) {
            white();
            optional('*');
            white();
        }
        if (!at_byte('y')) {
            at = start;
            return std::nullopt;
        }
        ++at;
        return term;
    }
    // A number with white space and an optional '*' after it, a bare sign, or nothing.
    Leading leading() {
        Leading k;
        if (!ok) return k;
        k.number = number();
        if (k.number) {
            white();
            optional('*');
        } else if (at_sign()) {
            k.sign = text.substr(at, 1);
            ++at;
        }
        return k;
    }
    bool done() const { return ok && at == text.size(); }
};

// "dy/dx OP A y" with the white space around it; the term is required.
std::optional<Term> first_order_head(Cursor& c) {
    c.white().literal("dy/dx").white();
    const std::optional<Term> y = c.term();
    if (!y) return std::nullopt;
    c.white().byte('=').white();
    return y;
}

}  // namespace

std::optional<Leading> separable_shape(std::string_view text) {
    Cursor c{text};
    c.white().literal("dy/dx").white().byte('=').white();
    const Leading k = c.leading();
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
    const Leading k = c.leading();
    c.white().byte('x').white();
    if (!c.done()) return std::nullopt;
    return LinearAffine{*y, k};
}

std::optional<LinearConstant> linear_constant_shape(std::string_view text) {
    Cursor c{text};
    const std::optional<Term> y = first_order_head(c);
    if (!y || !c.ok) return std::nullopt;
    const std::optional<std::string_view> constant = c.number();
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
    shape.first = c.term();
    if (shape.first && c.at_byte('\'')) {
        ++c.at;
        c.white();
    } else {
        shape.first.reset();
        c.at = before;
    }
    shape.zeroth = c.term();
    if (shape.zeroth) c.white();
    c.byte('=').white().byte('0').white();
    if (!c.done()) return std::nullopt;
    return shape;
}

}  // namespace vantrel::ode
