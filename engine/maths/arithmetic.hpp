// The engine's calculator: one real-valued arithmetic expression text evaluated to a finite
// double by recursive descent (numbers, pi and e, eleven functions, + - * / ^, parentheses and
// implicit multiplication; angles in radians). A sine or cosine within the rounding error of its
// argument is 0, and a tangent where the cosine is 0 is refused: sin(pi) is 0, tan(pi/2) fails.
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
    double power(double base);
};

}  // namespace vantrel
