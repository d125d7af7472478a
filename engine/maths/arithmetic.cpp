#include "engine/maths/arithmetic.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "engine/core/chars.hpp"

namespace vantrel {
namespace {

constexpr int max_depth = 64;
constexpr const char* overflow_message = "Undefined real expression or numeric overflow";

double checked(double value) {
    if (!std::isfinite(value)) throw std::runtime_error(overflow_message);
    return value;
}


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

// The unit roundoff of double: every operation below adds at most this relative error.
constexpr double unit_roundoff = std::numeric_limits<double>::epsilon() / 2;
// How far the constants pi and e, as doubles, lie from the numbers they stand for.
constexpr double pi_rounding = 1.2246467991473532e-16;
constexpr double e_rounding = 1.4456468917292502e-16;

double finite_or_huge(double error) { return std::isfinite(error) ? error : HUGE_VAL; }

// A value's rounding: what it adds to the error of whatever it is stored in.
double rounding(double value) { return unit_roundoff * std::fabs(value); }

// The rounding of the sum s = a + b, exactly (Knuth's two-sum): an exact sum such as 1e15 + 1
// adds no uncertainty.
double sum_rounding(double a, double b, double s) {
    const double b_part = s - a;
    const double a_part = s - b_part;
    const double error = (a - a_part) + (b - b_part);
    return std::isfinite(error) ? std::fabs(error) : rounding(s);
}

// Whether the decimal literal `digits` (as strtod read it) is exactly its double: its value
// m·10^k, with m the significant digits and trailing zeros moved into k, is m·5^k·2^k, which
// a double holds exactly when the odd part of m·5^k (for k ≥ 0), or m/5^-k (for k < 0, where
// 5^-k must divide m), has at most 53 bits. Anything this test cannot decide (hexadecimal
// forms, more than 18 significant digits, extreme exponents) counts as rounded.
bool exactly_representable(std::string_view digits) {
    std::uint64_t m = 0;
    int significant = 0;
    long k = 0;
    std::size_t i = digits.empty() || (digits[0] != '+' && digits[0] != '-') ? 0 : 1;
    if (digits.substr(i).starts_with("0x") || digits.substr(i).starts_with("0X")) return false;
    bool fraction = false;
    for (; i < digits.size() && (is_digit(digits[i]) || digits[i] == '.'); ++i) {
        if (digits[i] == '.') {
            fraction = true;
            continue;
        }
        if (m == 0 && digits[i] == '0') {
            if (fraction) --k;
            continue;
        }
        if (++significant > 18) return false;
        m = m * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        if (fraction) --k;
    }
    if (i < digits.size()) {
        const long exponent = std::strtol(digits.data() + i + 1, nullptr, 10);
        if (exponent > 400 || exponent < -400) return false;
        k += exponent;
    }
    if (m == 0) return true;
    for (; m % 10 == 0; m /= 10) ++k;
    for (; k < 0; ++k) {
        if (m % 5 != 0) return false;
        m /= 5;
    }
    while (m % 2 == 0) m /= 2;
    for (; k > 0 && m < (std::uint64_t{1} << 53); --k) m *= 5;
    return m < (std::uint64_t{1} << 53);
}

// A sine or cosine no larger than the uncertainty of its argument stands for an exact zero:
// pi is not representable, so sin(pi) computes about 1.2e-16 where the student expects 0,
// while sin(1e15) of an exactly typed argument is a value like any other.
bool lost_in_rounding(double value, const ArithmeticParser::Measured& argument) {
    return std::fabs(value) <= 2 * argument.error;
}

ArithmeticParser::Measured sine(const ArithmeticParser::Measured& x) {
    const double s = std::sin(x.value);
    if (lost_in_rounding(s, x)) return {0.0, finite_or_huge(std::fabs(s) + x.error)};
    return {s, finite_or_huge(std::fabs(std::cos(x.value)) * x.error + rounding(s))};
}

ArithmeticParser::Measured cosine(const ArithmeticParser::Measured& x) {
    const double c = std::cos(x.value);
    if (lost_in_rounding(c, x)) return {0.0, finite_or_huge(std::fabs(c) + x.error)};
    return {c, finite_or_huge(std::fabs(std::sin(x.value)) * x.error + rounding(c))};
}

// Where the cosine vanishes the quotient is only the reciprocal of a rounding error (about
// 1.6e16 at pi/2), so the tangent is refused there instead of answered.
ArithmeticParser::Measured tangent(const ArithmeticParser::Measured& x) {
    if (cosine(x).value == 0.0) throw std::runtime_error("tan is undefined at odd multiples of pi/2");
    const ArithmeticParser::Measured s = sine(x);
    if (s.value == 0.0) return s;
    const double t = std::tan(x.value);
    return {t, finite_or_huge((1 + t * t) * x.error + rounding(t))};
}

// The other functions with their value's error: the argument's error times the slope, plus the
// function's own rounding.
bool apply_plain_function(std::string_view name, const ArithmeticParser::Measured& x, ArithmeticParser::Measured& out) {
    const double v = x.value;
    double slope = 0.0;
    if (name == "asin" || name == "acos") {
        out.value = name == "asin" ? std::asin(v) : std::acos(v);
        slope = 1 / std::sqrt(1 - v * v);
    } else if (name == "atan") {
        out.value = std::atan(v);
        slope = 1 / (1 + v * v);
    } else if (name == "sqrt") {
        out.value = std::sqrt(v);
        slope = v > 0 ? 0.5 / out.value : HUGE_VAL;
    } else if (name == "abs") {
        out.value = std::fabs(v);
        slope = 1;
    } else if (name == "exp") {
        out.value = std::exp(v);
        slope = out.value;
    } else if (name == "ln" || name == "log") {
        out.value = name == "ln" ? std::log(v) : std::log10(v);
        slope = name == "ln" ? 1 / std::fabs(v) : 1 / (std::fabs(v) * std::log(10.0));
    } else {
        return false;
    }
    out.error = x.error == 0.0 ? rounding(out.value) : finite_or_huge(std::fabs(slope) * x.error + rounding(out.value));
    return true;
}

bool apply_function(std::string_view name, const ArithmeticParser::Measured& x, ArithmeticParser::Measured& out) {
    if (name == "sin") out = sine(x);
    else if (name == "cos") out = cosine(x);
    else if (name == "tan") out = tangent(x);
    else return apply_plain_function(name, x, out);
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
    const double value = sum().value;
    skip_space();
    if (pos < text.size()) throw std::runtime_error("Unexpected token near '" + text.substr(pos) + "'");
    return checked(value);
}

double ArithmeticParser::expression() { return sum().value; }

double ArithmeticParser::term() { return product().value; }

double ArithmeticParser::unary() { return factor().value; }

ArithmeticParser::Measured ArithmeticParser::sum() {
    Measured value = product();
    for (;;) {
        skip_space();
        const char c = peek();
        if (c != '+' && c != '-') return value;
        ++pos;
        const Measured next = product();
        const double addend = c == '+' ? next.value : -next.value;
        const double sum = value.value + addend;
        value.error = finite_or_huge(value.error + next.error + sum_rounding(value.value, addend, sum));
        value.value = sum;
    }
}

ArithmeticParser::Measured ArithmeticParser::product() {
    Measured value = factor();
    for (;;) {
        skip_space();
        if (pos >= text.size()) return value;
        const char c = text[pos];
        if (c == '*' || c == '/') {
            ++pos;
        } else if (c != '(' && !is_letter(c)) {
            return value;
        }
        const Measured next = factor();
        if (c == '/') {
            if (next.value == 0.0) throw std::runtime_error("Division by zero");
            const double quotient = checked(value.value / next.value);
            // The division's own rounding, exactly: the remainder a − q·b over b.
            const double own = std::fabs(std::fma(-quotient, next.value, value.value) / next.value);
            value.error = (value.error + std::fabs(quotient) * next.error) / std::fabs(next.value) + own;
            value.value = quotient;
        } else {
            const double product = checked(value.value * next.value);
            const double own = std::fabs(std::fma(value.value, next.value, -product));
            value.error = std::fabs(value.value) * next.error + std::fabs(next.value) * value.error +
                          value.error * next.error + own;
            value.value = product;
        }
        value.error = finite_or_huge(value.error);
    }
}

ArithmeticParser::Measured ArithmeticParser::power(Measured base) {
    skip_space();
    if (peek() != '^') return base;
    ++pos;
    const Measured exponent = factor();
    if (base.value == 0.0 && exponent.value <= 0.0) throw std::runtime_error("Zero to a nonpositive power is undefined");
    const double value = checked(std::pow(base.value, exponent.value));
    double error = 0.0;
    if (base.value == 0.0) {
        error = base.error > 0.0 ? std::pow(base.error, exponent.value) : 0.0;
    } else {
        error = std::fabs(value) * (std::fabs(exponent.value) * base.error / std::fabs(base.value) +
                                    std::fabs(std::log(std::fabs(base.value))) * exponent.error);
    }
    return {value, finite_or_huge(error + 2 * rounding(value))};
}

ArithmeticParser::Measured ArithmeticParser::factor() {
    const DepthGuard guard(depth);
    skip_space();
    const char c = peek();
    if (c == '+') {
        ++pos;
        return factor();
    }
    if (c == '-') {
        ++pos;
        const Measured value = factor();
        return {-value.value, value.error};
    }
    if (c == '(') {
        ++pos;
        const Measured value = sum();
        expect(')');
        return power(value);
    }
    if (is_letter(c)) return named();
    // strtod stops at an embedded NUL, which is where the rules stop accepting anyway.
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) throw std::runtime_error("Expected a number");
    pos += static_cast<std::size_t>(end - begin);
    checked(value);
    const bool exact = exactly_representable(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    return power({value, exact ? 0.0 : rounding(value)});
}

// pi, e or a function applied to its parenthesised argument, then the power rule.
ArithmeticParser::Measured ArithmeticParser::named() {
    const std::size_t start = pos;
    while (pos < text.size() && is_letter(text[pos])) ++pos;
    const std::string name = text.substr(start, pos - start);
    skip_space();
    if (name == "pi") return power({3.141592653589793, pi_rounding});
    if (name == "e") return power({2.718281828459045, e_rounding});
    expect('(');
    const Measured argument = sum();
    expect(')');
    Measured value;
    if (!apply_function(name, argument, value)) throw std::runtime_error("Unknown function: " + name);
    if ((name == "sin" || name == "cos" || name == "tan") && argument.value != 0.0) angle_dependent = true;
    value.value = checked(value.value);
    return power(value);
}

}  // namespace vantrel
