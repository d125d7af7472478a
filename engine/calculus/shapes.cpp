#include "engine/calculus/shapes.hpp"

#include <cstddef>

#include "engine/core/chars.hpp"

namespace vantrel::calculus {
namespace {

// Reads a fixed sequence of bytes, white-space runs and digit runs; once a part is missing it
// stays failed, so a whole shape is written as one chain. Each run is followed by a byte that
// cannot continue it, so taking the longest run is the only way a match can go on.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    bool ok = true;

    bool at_byte(char c) const { return at < text.size() && text[at] == c; }
    bool at_digit() const { return at < text.size() && is_digit(text[at]); }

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
    // One or more digits, captured in `part`.
    Cursor& digits(std::string_view& part) {
        const std::size_t start = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        ok = ok && at > start;
        part = text.substr(start, at - start);
        return *this;
    }
    // `bytes` when they are there, and true; else nothing is taken.
    bool optional(std::string_view bytes) {
        if (!text.substr(at).starts_with(bytes)) return false;
        at += bytes.size();
        return true;
    }
    bool done() const { return ok && at == text.size(); }
};

}  // namespace

std::optional<RemovableLimit> limit_shape(std::string_view text) {
    RemovableLimit shape;
    Cursor c{text};
    c.white();
    if (c.optional("limit")) c.white();
    c.byte('(').white().literal("x^2").white().byte('-').white().digits(shape.square).white().byte(')');
    c.white().byte('/').white().byte('(').white().byte('x').white().byte('-').white().digits(shape.denominator);
    c.white().byte(')').white();
    // "as" counts only with white space after it; otherwise the x must stand where it is.
    if (c.ok && c.text.substr(c.at).starts_with("as") && c.at + 2 < text.size() && is_space(text[c.at + 2])) {
        c.at += 2;
        c.white();
    }
    c.byte('x').white().literal("->").white().digits(shape.point).white();
    if (!c.done()) return std::nullopt;
    return shape;
}

std::optional<Monomial> monomial_shape(std::string_view text) {
    Cursor c{text};
    c.white();
    const std::size_t start = c.at;
    if (c.at_byte('+') || c.at_byte('-')) ++c.at;
    if (c.at_digit()) {
        std::string_view whole;
        c.digits(whole);
        if (c.at_byte('.') && c.at + 1 < text.size() && is_digit(text[c.at + 1])) {
            ++c.at;
            c.digits(whole);
        }
    }
    Monomial shape{text.substr(start, c.at - start), std::nullopt};
    c.white();
    c.optional("*");
    c.white().byte('x');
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
