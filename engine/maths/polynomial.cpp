#include "engine/maths/polynomial.hpp"
#include "engine/core/chars.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vantrel::poly {
namespace {

constexpr int max_degree = 32;
constexpr int max_depth = 32;
constexpr std::size_t max_input_bytes = 512;
constexpr std::size_t excerpt_bytes = 30;


void trim_top(std::vector<double>& c) {
    while (c.size() > 1 && c.back() == 0.0) c.pop_back();
}


int degree(const Polynomial& p) { return static_cast<int>(p.coefficients.size()) - 1; }

// Keeps the nesting count right on every way out of a unary reading, thrown ones included.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        if (++depth_ > max_depth) {
            --depth_;
            fail("Polynomial nesting exceeds 32 levels");
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace

double finite(double value) {
    if (std::isnan(value) || std::fabs(value) > std::numeric_limits<double>::max()) {
        fail("Polynomial calculation overflowed the finite real range");
    }
    return value;
}

std::string format(double value) { return pretty(finite(value)); }

Polynomial Polynomial::times(const Polynomial& other) const {
    const std::size_t n = coefficients.size();
    const std::size_t m = other.coefficients.size();
    if (n + m - 2 > static_cast<std::size_t>(max_degree)) fail("Expanded polynomial degree exceeds 32");
    std::vector<double> result(n + m - 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            result[i + j] = finite(coefficients[i] * other.coefficients[j] + result[i + j]);
        }
    }
    trim_top(result);
    return {std::move(result)};
}

Polynomial Polynomial::plus(const Polynomial& other, double k) const {
    std::vector<double> result = coefficients;
    if (result.size() < other.coefficients.size()) result.resize(other.coefficients.size(), 0.0);
    for (std::size_t i = 0; i < other.coefficients.size(); ++i) {
        result[i] = finite(k * other.coefficients[i] + result[i]);
    }
    trim_top(result);
    return {std::move(result)};
}

Polynomial Polynomial::derivative() const {
    if (coefficients.size() <= 1) return {{0.0}};
    std::vector<double> result(coefficients.size() - 1, 0.0);
    for (std::size_t i = 1; i < coefficients.size(); ++i) {
        result[i - 1] = finite(static_cast<double>(i) * coefficients[i]);
    }
    trim_top(result);
    return {std::move(result)};
}

std::string Polynomial::text() const {
    std::string out;
    for (std::size_t k = coefficients.size(); k-- > 0;) {
        const double c = coefficients[k];
        if (c == 0.0) continue;
        if (out.empty()) {
            if (c < 0) out += '-';
        } else {
            out += c < 0 ? " - " : " + ";
        }
        const double magnitude = std::fabs(c);
        if (k == 0 || magnitude != 1.0) out += format(magnitude);
        if (k == 1) {
            out += 'x';
        } else if (k >= 2) {
            out += "x^";
            out += std::to_string(k);
        }
    }
    return out.empty() ? "0" : out;
}

double evaluate(const Polynomial& p, double x) {
    double value = 0.0;
    for (std::size_t k = p.coefficients.size(); k-- > 0;) value = finite(value * x + p.coefficients[k]);
    return value;
}

double discriminant(double a, double b, double c) {
    const double square = b * b;
    const double product = (a * 4) * c;
    const double difference = square - product;
    if (!std::isfinite(difference)) return difference;  // an overflow stays visible to the caller
    // b² and 4ac each carry about three relative roundings of ε/2 (the typed decimals and the
    // products), so their difference is uncertain by up to 3·ε times the larger term; 4·ε
    // leaves a margin.
    const double residue = 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(square), std::fabs(product));
    return std::fabs(difference) <= residue ? 0.0 : difference;
}

Parser::Parser(std::string text) : text_(std::move(text)) {
    if (text_.empty() || text_.size() > max_input_bytes) fail("Polynomial input must be 1–512 bytes");
}

Parser::Parser(std::string text, Unchecked) : text_(std::move(text)) {}

Parser Parser::for_written_text(std::string text) {
    if (text.empty()) fail("Polynomial input must be 1–512 bytes");
    return Parser(std::move(text), Unchecked{});
}

char Parser::peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

void Parser::space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

Polynomial Parser::read() {
    Polynomial result = expression();
    space();
    if (pos_ < text_.size()) {
        const std::string_view rest = std::string_view(text_).substr(pos_);
        throw std::runtime_error("Unsupported polynomial syntax near: " + std::string(utf8_prefix(rest, excerpt_bytes)));
    }
    return result;
}

Polynomial Parser::expression() {
    Polynomial value = term();
    for (;;) {
        space();
        const char c = peek();
        if (c == '+') {
            ++pos_;
            value = value.plus(term(), 1.0);
        } else if (c == '-') {
            ++pos_;
            value = value.plus(term(), -1.0);
        } else {
            return value;
        }
    }
}

Polynomial Parser::term() {
    Polynomial value = unary();
    for (;;) {
        space();
        const char c = peek();
        if (c == '*') {
            ++pos_;
            value = value.times(unary());
        } else if (c == '/') {
            ++pos_;
            const Polynomial divisor = unary();
            if (divisor.coefficients.size() != 1 || divisor.coefficients[0] == 0.0) {
                fail("Polynomial division requires a nonzero constant denominator");
            }
            // One reciprocal for all coefficients: a quotient is a product with 1/d.
            const double reciprocal = 1.0 / divisor.coefficients[0];
            for (double& coefficient : value.coefficients) coefficient = finite(reciprocal * coefficient);
            trim_top(value.coefficients);
        } else if (c == 'x' || c == '(') {
            value = value.times(unary());
        } else {
            return value;
        }
    }
}

Polynomial Parser::unary() {
    const DepthGuard guard(depth_);
    space();
    const char c = peek();
    if (c == '+') {
        ++pos_;
        return unary();
    }
    if (c == '-') {
        ++pos_;
        Polynomial value = unary();
        for (double& coefficient : value.coefficients) coefficient = finite(-coefficient);
        trim_top(value.coefficients);
        return value;
    }
    Polynomial base = primary();
    space();
    if (peek() != '^') return base;
    ++pos_;
    space();
    if (!is_digit(peek())) fail("Polynomial exponent must be a nonnegative integer");
    int exponent = 0;
    while (is_digit(peek())) {
        exponent = exponent * 10 + (peek() - '0');
        if (exponent > max_degree) fail("Polynomial exponent must be an integer from 0 to 32");
        ++pos_;
    }
    if (exponent * degree(base) > max_degree) fail("Expanded polynomial degree exceeds 32");
    // Exponentiation by squaring; the base is squared only while the result still needs it.
    Polynomial result{{1.0}};
    for (;;) {
        if ((exponent & 1) != 0) result = result.times(base);
        exponent >>= 1;
        if (exponent == 0) break;
        base = base.times(base);
    }
    return result;
}

Polynomial Parser::primary() {
    space();
    const char c = peek();
    if (c == 'x') {
        ++pos_;
        return {{0.0, 1.0}};
    }
    if (c == '(') {
        ++pos_;
        Polynomial inner = expression();
        space();
        if (peek() != ')') fail("Unclosed polynomial parenthesis");
        ++pos_;
        return inner;
    }
    if (!is_digit(c) && c != '.') fail("Expected a number, x, or a polynomial in parentheses");
    // strtod gives the longest accepted prefix (exponents and hexadecimal forms included) and
    // stops at an embedded NUL.
    const char* begin = text_.c_str() + pos_;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) fail("Malformed polynomial number");
    pos_ += static_cast<std::size_t>(end - begin);
    return {{finite(value)}};
}

}  // namespace vantrel::poly
