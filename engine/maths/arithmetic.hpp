// The engine's calculator: one real-valued arithmetic expression text evaluated to a finite
// double by recursive descent (numbers, pi and e, eleven functions, + - * / ^, parentheses and
// implicit multiplication; angles in radians). The double computation carries a bound on its
// distance from the exact value of the text; where that bound leaves a zero or a digit open, a
// second computation in Wide from the typed text, with its own far smaller bound and its values'
// scales, decides by the core's rule: which digits of the answer are reliable, and which values
// are 0 on their scale, at every depth of the expression: sin(pi) and ln(e) − 1 are 0, and
// 2·(sin(pi/6) − 0.5) too, tan(pi/2) fails, sin(10^22) of the exact power is -0.852200849767,
// and sin(1e300), whose typed argument is uncertain by more than pi, fails. Values beyond
// double's range are held by the Wide (1e-400·1e400 is 1).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/core/fraction.hpp"
#include "engine/core/precision.hpp"

namespace vantrel {

// Build as {text, 0, 0} and call parse() or evaluate() once. Every failure is a
// std::runtime_error with the calculator's English message; the parser is not reusable after one.
struct ArithmeticParser {
    std::string text;
    std::size_t pos = 0;  // next unread byte; reading at the end yields NUL, which no rule accepts
    int depth = 0;        // unary readings now open, at most 64
    // Set when a sine, cosine or tangent was taken of a non-zero argument: a value that
    // depends on the angle unit (radians here).
    bool angle_dependent = false;
    // Set when the text names pi, e or a function: its value is then known to the bound of the
    // Wide computation rather than exactly from its decimals.
    bool named_values = false;
    // The first step whose result kept fewer than 12 reliable digits, as a clause that names
    // it ("Subtracting nearly equal numbers cancelled their leading digits"); null while none did.
    const char* loss = nullptr;
    // Set by the parser while its Wide computation runs. A text is read first in double with
    // carried bounds (Measured::fast), which decide most values; where they leave a zero or a
    // digit open, the text is read again with the Wide computation.
    bool wide_pass = false;

    // A value of the double computation, and the same value from the Wide computation with a
    // bound on its distance from the exact value of the text that produced it (the rounding of
    // typed decimals, of pi and e, of each operation and of the elementary functions) and the
    // scale of the terms that cancelled into it, on which the core's rule takes its zero and digit
    // decisions; with the exact fraction of the text where typed decimals and fractions under
    // + − × ÷ and whole powers give one that fits, which proves a value exact.
    struct Measured {
        Measured() = default;
        Measured(double v, Bounded w) : value(v), wide(w) {}

        double value = 0.0;
        Bounded wide;
        // As measure() returns them: the Wide value's scale, and the same again as the finest part
        // the numbers were typed to (the rule takes no decision on a finer part).
        long double scale = 0;
        long double resolution = 0;
        Certified fast;  // the first, double reading's bound (the Wide fields are then unset)
        std::optional<Fraction> exact;
    };

    // The value of the whole text as an answer shows it, by the core's rule: `text` has the
    // significant digits (1–12) that the deciding computation's bound guarantees, its value
    // correctly rounded to them (which is the double's own text wherever the double shows them),
    // or is "0" for a value zero on its scale; `value` is the double nearest that text (0 or
    // infinite beyond double's range), and `cause` names the loss when below 12. `exact` is true
    // only where the text is proved to be the exact value of the numbers as typed: by the exact
    // fraction of typed decimals and fractions (0.1 + 0.2 is 0.3, 1/3 − 1/3 is 0) or by a
    // computation without rounding (2^70); sin(pi) is 0 and sin(pi/6) is 0.5 within a bound.
    // `bound` is the relative error bound and `difference` the double computation's relative
    // difference from the Wide value; for a zero on its scale, `distance` bounds how far 0 lies
    // from the exact value and `scale` is that scale.
    struct Reading {
        double value = 0.0;
        int digits = shown_digits;
        std::string cause;
        std::string text;
        bool exact = true;
        double bound = 0;
        double difference = 0;
        // True when the 113-bit computation decided the value; false when the double's own
        // bound did (`bound` is then that bound's, and `difference` 0).
        bool wide = true;
        // "0" for a value zero on its scale that exact arithmetic does not prove 0.
        bool zero_on_scale = false;
        Wide distance = 0;
        Wide scale = 0;
    };

    // The whole text as one expression: the double computation, or the Wide one where the
    // double's reliable digits are wrong. Throws "Unexpected token near '<rest>'" for text left
    // over, "Undefined real expression or numeric overflow" when a value leaves the Wide's range
    // or a function's domain, or the result a double's range, "Division by zero" and "Zero to a
    // nonpositive power is undefined" where the divisor or base is 0 by the rule, "tan is
    // undefined at odd multiples of pi/2" for a tangent whose cosine is 0, and "<name> of this
    // argument is unknown: …" for a sine, cosine or tangent that the rounding of the typed
    // numbers leaves undetermined.
    double parse();
    // As parse(), with the Wide value and its bound beside the double: a value the rule shows as
    // 0 (sin(pi), 0.1+0.2-0.3, 2^(10^-50)-1) is the exact 0 in both. The same failures as parse().
    Measured measure();
    // The double computation alone, with its bound; throws UndecidedInDouble where that bound
    // leaves a zero or the 12 digits open (measure() then decides), and the same failures as
    // parse() otherwise.
    Certified certify();
    // As parse(), with the reliable digits, for any value the Wide holds (1/(0.5^2000) is
    // 1.14813069527e+602); besides throws "<cause>; no digit of the result is reliable" where the
    // rule refuses the value: no digit is reliable and it is not 0 on its scale
    // (1/(1+1e-30-1)-1e30, whose first term keeps only four digits).
    Reading evaluate();

    // Sums and differences, stopping at the first other byte; no finiteness test.
    double expression();
    // Products, quotients and implicit products.
    double term();
    // Signs, parentheses, names, numbers and the power rule.
    double unary();
    // Skips whitespace and consumes `c`; throws "Expected '<c>'" otherwise.
    void expect(char c);

private:
    char peek() const;
    void skip_space();
    Measured whole();
    Measured sum();
    Measured product();
    Measured factor();
    Measured named();
    Measured power(Measured base);
    // Reads the whole text once, in double with its bounds or (wide) with the Wide computation.
    Measured run(bool wide);
    Reading wide_reading(const Measured& value) const;
    Measured noted(Measured result, const Measured& a, const Measured& b, const char* cause);
};

}  // namespace vantrel
