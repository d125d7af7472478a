// The engine's calculator: one real-valued arithmetic expression text evaluated to a finite
// double by recursive descent (numbers, pi and e, eleven functions, + - * / ^, parentheses and
// implicit multiplication; angles in radians). Beside the double computation runs a second one
// in Wide from the typed text, with a bound on its distance from the exact value of the text:
// that bound decides which digits of the answer are reliable, and takes the zero decisions of
// sines and cosines: sin(pi) is 0, tan(pi/2) fails, sin(10^22) of the exact power is
// -0.852200849767, and sin(1e300), whose typed argument is uncertain by more than pi, fails.
#pragma once

#include <cstddef>
#include <string>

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
    // The first step whose result kept fewer than 12 reliable digits, as a clause that names
    // it ("Subtracting nearly equal numbers cancelled their leading digits"); null while none did.
    const char* loss = nullptr;

    // A value of the double computation, and the same value from the Wide computation with a
    // bound on its distance from the exact value of the text that produced it (the rounding of
    // typed decimals, of pi and e, of each operation and of the library functions). The bound's
    // own rules are the calculator's: sums and products add their exact rounding error rather
    // than one unit of the result.
    struct Measured {
        double value = 0.0;
        Bounded wide;
    };

    // The value of the whole text with the significant digits (1–12) that the Wide computation
    // guarantees; `value` is already rounded to them, and `cause` names the loss when below 12.
    struct Reading {
        double value = 0.0;
        int digits = shown_digits;
        std::string cause;
    };

    // The whole text as one expression: the double computation, or the Wide one where the
    // double's reliable digits are wrong. Throws "Unexpected token near '<rest>'" for text left
    // over, "Undefined real expression or numeric overflow" when the value is not finite, "tan is
    // undefined at odd multiples of pi/2" for a tangent whose cosine is 0, and "<name> of this
    // argument is unknown: …" for a sine, cosine or tangent that the rounding of the typed
    // numbers leaves undetermined.
    double parse();
    // As parse(), with the reliable digits; besides throws "<cause>; no digit of the result is
    // reliable" when none is (1e50+1-1e50, where 1e50 is not exact even in Wide). A result within
    // its bound of zero is the exact 0 when that bound is below 1e-12 (0.1+0.2-0.3, sin(pi)).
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
    Measured noted(Measured result, const Measured& a, const Measured& b, const char* cause);
};

}  // namespace vantrel
