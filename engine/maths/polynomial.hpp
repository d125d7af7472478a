// The single-variable polynomial language: the Polynomial value (ascending real coefficients,
// degree at most 32), its text Parser, and this module's own number text `format`. Kept in
// namespace vantrel::poly so its `format` and `trim` never share an overload set with others.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/text.hpp"

namespace vantrel::poly {

// Returns `value` when it is finite; throws "Polynomial calculation overflowed the finite real
// range" for NaN and both infinities.
double finite(double value);

// 12 significant digits as %.12g, negative zero as "0". Throws the overflow message of
// `finite` for NaN and infinities.
std::string format(double value);

// The engine's trim: without leading and trailing space, TAB, LF and CR.
using vantrel::trim;

struct Polynomial {
    // coefficients[i] multiplies x^i. Everything the Parser and these operations return has at
    // least one entry, no zero top entry unless it is the only one, and only finite entries.
    std::vector<double> coefficients;

    // The product. Throws "Expanded polynomial degree exceeds 32" when the degree would pass 32
    // and the overflow message when a partial sum leaves the finite range.
    Polynomial times(const Polynomial& other) const;
    // this + k * other, entry by entry (k = -1 subtracts).
    Polynomial plus(const Polynomial& other, double k) const;
    // The first derivative; a constant gives {0}.
    Polynomial derivative() const;
    // Display text, highest power first ("x^2 - 2x + 1", "-x^2", "0"); zero entries are
    // skipped, so untrimmed vectors print too.
    std::string text() const;
};

// Horner's rule from the highest coefficient down, every intermediate value through `finite`.
double evaluate(const Polynomial& p, double x);

// The discriminant b² − 4ac of ax² + bx + c, formed as b·b − (a·4)·c. A difference within the
// rounding error of its two terms (4 units of the machine epsilon times the larger of b² and
// |4ac|) is returned as exactly 0: decimals typed for a perfect square, such as
// x² + 2.2x + 1.21, leave such a residue, which would otherwise split the double root or lose
// it. Every caller that classifies roots of a quadratic reads its discriminant here.
double discriminant(double a, double b, double c);

// Reads one polynomial text: blanks anywhere between tokens, the variable x, numbers as strtod
// reads them, + - * / (constant divisors only), implicit products, ^ with an integer exponent
// 0-32, parentheses nested at most 32 levels. Build one for a text and call read() once.
class Parser {
public:
    // Throws "Polynomial input must be 1–512 bytes" unless the text has 1 to 512 bytes.
    explicit Parser(std::string text);

    // A parser for a text this module wrote itself (Polynomial::text of a degree-32 result can
    // be longer than the user-input limit); only an empty text is refused.
    static Parser for_written_text(std::string text);

    // The whole text as one polynomial; throws std::runtime_error with the language's English
    // message at the first fault.
    Polynomial read();

private:
    struct Unchecked {};
    Parser(std::string text, Unchecked);

    void space();
    Polynomial expression();
    Polynomial term();
    Polynomial unary();
    Polynomial primary();
    char peek() const;

    std::string text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace vantrel::poly
