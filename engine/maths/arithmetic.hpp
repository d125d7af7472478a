// The engine's calculator: one real-valued arithmetic expression text evaluated to a finite
// double by recursive descent (numbers, pi and e, eleven functions, + - * / ^, parentheses and
// implicit multiplication; angles in radians). Every value carries a bound on its rounding error;
// a sine or cosine within that bound of its argument is 0 (the argument is, within its own
// rounding, a multiple of pi or pi/2), and a tangent where the cosine is 0 is refused: sin(pi)
// is 0, tan(pi/2) fails, sin(1e15) of the exact number 1e15 is 0.858272793170.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel {

// Build as {text, 0, 0} and call parse() once. Every failure is a std::runtime_error with the
// calculator's English message; the parser is not reusable after one.
struct ArithmeticParser {
    std::string text;
    std::size_t pos = 0;  // next unread byte; reading at the end yields NUL, which no rule accepts
    int depth = 0;        // unary readings now open, at most 64
    // Set when a sine, cosine or tangent was taken of a non-zero argument: a value that
    // depends on the angle unit (radians here).
    bool angle_dependent = false;

    // A value with a bound on its distance from the exact value of the text that produced it
    // (the rounding of typed decimals, of pi and e, and of each operation).
    struct Measured {
        double value = 0.0;
        double error = 0.0;
    };

    // The whole text as one expression. Throws "Unexpected token near '<rest>'" for text left
    // over, "Undefined real expression or numeric overflow" when the value is not finite, and
    // "tan is undefined at odd multiples of pi/2" for a tangent whose cosine is 0.
    double parse();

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
    Measured sum();
    Measured product();
    Measured factor();
    Measured named();
    Measured power(Measured base);
};

}  // namespace vantrel
