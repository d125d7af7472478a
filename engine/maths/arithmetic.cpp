#include "engine/maths/arithmetic.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace vantrel {
namespace {

constexpr int max_depth = 64;
constexpr const char* overflow_message = "Undefined real expression or numeric overflow";

double checked(double value) {
    if (!std::isfinite(value)) throw std::runtime_error(overflow_message);
    return value;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Keeps the nesting count right on every way out of a unary reading, thrown ones included.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (++depth_ > max_depth) {
            --depth_;
            throw std::runtime_error("Expression nesting exceeds 64 levels");
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

// A sine or cosine no larger than the rounding error that the argument itself carries (a few
// units in its last place) stands for an exact zero: pi is not representable, so sin(pi)
// computes about 1.2e-16 where the student expects 0.
bool lost_in_rounding(double value, double argument) {
    return std::fabs(value) <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(argument);
}

double sine(double x) {
    const double s = std::sin(x);
    return lost_in_rounding(s, x) ? 0.0 : s;
}

double cosine(double x) {
    const double c = std::cos(x);
    return lost_in_rounding(c, x) ? 0.0 : c;
}

// Where the cosine vanishes the quotient is only the reciprocal of a rounding error (about
// 1.6e16 at pi/2), so the tangent is refused there instead of answered.
double tangent(double x) {
    if (cosine(x) == 0.0) throw std::runtime_error("tan is undefined at odd multiples of pi/2");
    return sine(x) == 0.0 ? 0.0 : std::tan(x);
}

bool apply_function(std::string_view name, double x, double& out) {
    if (name == "sin") out = sine(x);
    else if (name == "cos") out = cosine(x);
    else if (name == "tan") out = tangent(x);
    else if (name == "asin") out = std::asin(x);
    else if (name == "acos") out = std::acos(x);
    else if (name == "atan") out = std::atan(x);
    else if (name == "sqrt") out = std::sqrt(x);
    else if (name == "abs") out = std::fabs(x);
    else if (name == "exp") out = std::exp(x);
    else if (name == "ln") out = std::log(x);
    else if (name == "log") out = std::log10(x);
    else return false;
    return true;
}

}  // namespace

char ArithmeticParser::peek() const { return pos < text.size() ? text[pos] : '\0'; }

void ArithmeticParser::skip_space() {
    while (pos < text.size() && is_space(text[pos])) ++pos;
}

void ArithmeticParser::expect(char c) {
    skip_space();
    if (peek() != c) throw std::runtime_error(std::string("Expected '") + c + "'");
    ++pos;
}

double ArithmeticParser::parse() {
    const double value = expression();
    skip_space();
    if (pos < text.size()) throw std::runtime_error("Unexpected token near '" + text.substr(pos) + "'");
    return checked(value);
}

double ArithmeticParser::expression() {
    double value = term();
    for (;;) {
        skip_space();
        const char c = peek();
        if (c == '+') {
            ++pos;
            value += term();
        } else if (c == '-') {
            ++pos;
            value -= term();
        } else {
            return value;
        }
    }
}

double ArithmeticParser::term() {
    double value = unary();
    for (;;) {
        skip_space();
        if (pos >= text.size()) return value;
        const char c = text[pos];
        if (c == '*') {
            ++pos;
            value = checked(value * unary());
        } else if (c == '/') {
            ++pos;
            const double divisor = unary();
            if (divisor == 0.0) throw std::runtime_error("Division by zero");
            value = checked(value / divisor);
        } else if (c == '(' || is_letter(c)) {
            value = checked(value * unary());
        } else {
            return value;
        }
    }
}

double ArithmeticParser::power(double base) {
    skip_space();
    if (peek() != '^') return base;
    ++pos;
    const double exponent = unary();
    if (base == 0.0 && exponent <= 0.0) throw std::runtime_error("Zero to a nonpositive power is undefined");
    return checked(std::pow(base, exponent));
}

double ArithmeticParser::unary() {
    const DepthGuard guard(depth);
    skip_space();
    const char c = peek();
    if (c == '+') {
        ++pos;
        return unary();
    }
    if (c == '-') {
        ++pos;
        return -unary();
    }
    if (c == '(') {
        ++pos;
        const double value = expression();
        expect(')');
        return power(value);
    }
    if (is_letter(c)) {
        const std::size_t start = pos;
        while (pos < text.size() && is_letter(text[pos])) ++pos;
        const std::string name = text.substr(start, pos - start);
        skip_space();
        if (name == "pi") return power(3.141592653589793);
        if (name == "e") return power(2.718281828459045);
        expect('(');
        const double argument = expression();
        expect(')');
        double value = 0.0;
        if (!apply_function(name, argument, value)) throw std::runtime_error("Unknown function: " + name);
        return power(checked(value));
    }
    // strtod stops at an embedded NUL, which is where the rules stop accepting anyway.
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) throw std::runtime_error("Expected a number");
    pos += static_cast<std::size_t>(end - begin);
    return power(checked(value));
}

}  // namespace vantrel
