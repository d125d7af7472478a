#include "engine/maths/polynomial.hpp"
#include "engine/core/chars.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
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

Bounded absolute(const Bounded& x) { return {wide_abs(x.value), x.error}; }
Certified absolute(const Certified& x) { return {std::fabs(x.value), x.error}; }

bool exact_zero(const Certified& x) { return x.value == 0 && x.error == 0; }

// A result and its twin of one length, the twin's: its top entries the rule shows as 0 are no
// terms (0.1 + 0.2 − 0.3 for x²), and any other is, whatever the double's rounding left there
// (1 + 1e-30 − 1 is 0 in double: the double takes the twin's value). On Certified twins a top
// entry the double bound cannot tell from 0 throws UndecidedInDouble.
template <class Number>
void align(TypedPolynomialOf<Number>& p) {
    std::vector<double>& c = p.value.coefficients;
    while (p.twin.size() > 1) {
        const Number& top = p.twin.back();
        // Most tops lie clear of 0 by their double bound: no decision to take.
        if constexpr (std::is_same_v<Number, Certified>) {
            if (std::fabs(top.value) > 2 * top.error) break;
        }
        if (!indistinguishable_from_zero(top)) break;
        p.twin.pop_back();
    }
    if (c.size() == p.twin.size()) return;
    for (std::size_t k = c.size(); k < p.twin.size(); ++k) c.push_back(finite(static_cast<double>(p.twin[k].value)));
    c.resize(p.twin.size());
}

// The double twin of a product: each entry is the double computation's own coefficient (formed
// by the same products and sums in the same order), with a bound: the factors' bounds carried to
// first order and beyond, and the rounding of a sum of k products, at most 2k roundings of at
// most u times the sum of their magnitudes or 2^-1075 (raised past the rounding of the bound
// itself), or none where every factor is a whole number with no bound and that sum stays below
// 2^53, so every partial sum is exact. Its scale is the sum of its terms' scales.
std::vector<Certified> certified_product(const std::vector<Certified>& x, const std::vector<Certified>& y,
                                         const Polynomial& value) {
    // Both factors' twins are as long as their doubles (align), so the double product's entries
    // are the twin's, the ones it trimmed as 0.
    const std::size_t n = x.size() + y.size() - 1;
    // The product's degree is at most 32 (Polynomial::times refused any other): no allocation.
    std::array<double, max_degree + 1> magnitude{}, carried{};
    std::array<int, max_degree + 1> terms{};
    bool whole = true;
    // Where no factor's coefficient cancelled (each is its own scale), the terms' scales are their
    // sizes, whose sum the bound needs anyway.
    bool own_scales = true;
    for (const Certified& c : x) {
        whole = whole && c.error == 0 && c.value == std::trunc(c.value);
        own_scales = own_scales && c.scale <= std::fabs(c.value);
    }
    for (const Certified& c : y) {
        whole = whole && c.error == 0 && c.value == std::trunc(c.value);
        own_scales = own_scales && c.scale <= std::fabs(c.value);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Certified& a = x[i];
        if (exact_zero(a)) continue;
        const double a_size = std::fabs(a.value);
        for (std::size_t j = 0; j < y.size(); ++j) {
            const Certified& b = y[j];
            if (exact_zero(b)) continue;
            const double b_size = std::fabs(b.value);
            magnitude[i + j] += a_size * b_size;
            ++terms[i + j];
            if (a.error != 0 || b.error != 0) carried[i + j] += a_size * b.error + b_size * a.error + a.error * b.error;
        }
    }
    std::vector<double> cancelled_scales;
    if (!own_scales) {
        cancelled_scales.assign(n, 0.0);
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (std::size_t j = 0; j < y.size(); ++j) cancelled_scales[i + j] += scale_of(x[i]) * scale_of(y[j]);
        }
    }
    const double* scale = own_scales ? magnitude.data() : cancelled_scales.data();
    std::vector<Certified> product(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Each rounding is at most u times its result, or 2^-1075 where that result is subnormal
        // (the products of the bound itself likewise).
        const bool exact = whole && magnitude[k] < 0x1p53;
        double error = carried[k];
        if (!exact) error += 2 * terms[k] * (double_unit_roundoff * magnitude[k] + 0x1p-1074);
        if (carried[k] != 0) error += 3 * terms[k] * 0x1p-1074;
        const double coefficient = k < value.coefficients.size() ? value.coefficients[k] : 0.0;
        product[k] = {coefficient, error == 0 ? 0.0 : error * (1 + 0x1p-40), scale[k]};
    }
    return product;
}

template <class Number>
TypedPolynomialOf<Number> times(const TypedPolynomialOf<Number>& x, const TypedPolynomialOf<Number>& y, bool twin) {
    TypedPolynomialOf<Number> result{x.value.times(y.value), {}};
    if (!twin) return result;
    if constexpr (std::is_same_v<Number, Certified>) {
        result.twin = certified_product(x.twin, y.twin, result.value);
        align(result);
        return result;
    } else {
        // Each entry is its products summed in turn, every operation adding its exact rounding: none
        // where the Wide holds the products and sums (whole coefficients below 2^113), so that an
        // expansion of exact numbers, as (x − 100)^12, stays exact.
        std::vector<Bounded> product(x.twin.size() + y.twin.size() - 1);
        for (std::size_t i = 0; i < x.twin.size(); ++i) {
            const Bounded& a = x.twin[i];
            if (a.value == 0 && a.error == 0) continue;
            for (std::size_t j = 0; j < y.twin.size(); ++j) {
                const Bounded& b = y.twin[j];
                if (b.value == 0 && b.error == 0) continue;
                product[i + j] = product[i + j] + a * b;
            }
        }
        result.twin = std::move(product);
        align(result);
        return result;
    }
}

template <class Number>
TypedPolynomialOf<Number> plus(const TypedPolynomialOf<Number>& x, const TypedPolynomialOf<Number>& y, double k, bool twin) {
    TypedPolynomialOf<Number> result{x.value.plus(y.value, k), {}};
    if (!twin) return result;
    std::vector<Number> sum = x.twin;
    if (sum.size() < y.twin.size()) sum.resize(y.twin.size());
    for (std::size_t i = 0; i < y.twin.size(); ++i) sum[i] = k < 0 ? sum[i] - y.twin[i] : sum[i] + y.twin[i];
    result.twin = std::move(sum);
    align(result);
    return result;
}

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

template <class Number>
QuadraticRootsOf<Number> quadratic_roots(const Number& a, const Number& b, const Number& c) {
    using Kind = typename QuadraticRootsOf<Number>::Kind;
    QuadraticRootsOf<Number> roots;
    roots.discriminant = b * b - (a * Number{4, 0}) * c;
    const Number two_a = a * Number{2, 0};
    if (indistinguishable_from_zero(roots.discriminant)) {
        roots.kind = Kind::repeated;
        roots.discriminant = {};
        roots.plus = roots.minus = -b / two_a;
        return roots;
    }
    if constexpr (std::is_same_v<Number, Bounded>) {
        // Neither 0 on its scale nor clear of 0: the kind is open, and no digit of a root is known.
        if (reliable_digits(roots.discriminant) == 0) {
            roots.plus = roots.minus = Bounded{0, static_cast<Wide>(HUGE_VAL)};
            return roots;
        }
    }
    if (roots.discriminant.value < 0) {
        roots.kind = Kind::complex;
        roots.plus = -b / two_a;
        roots.minus = bounded_sqrt(-roots.discriminant) / absolute(two_a);
        return roots;
    }
    const Number s = bounded_sqrt(roots.discriminant);
    const Number half{0.5, 0};
    if (b.value >= 0) {
        const Number q = -((b + s) * half);
        roots.minus = q / a;
        roots.plus = c / q;
    } else {
        const Number q = (s - b) * half;
        roots.plus = q / a;
        roots.minus = c / q;
    }
    return roots;
}

template <class Number>
Number evaluate(const std::vector<Number>& coefficients, const Number& x) {
    Number value;
    for (std::size_t k = coefficients.size(); k-- > 0;) value = value * x + coefficients[k];
    return value;
}

template <class Number>
TypedPolynomialOf<Number> minus(const TypedPolynomialOf<Number>& x, const TypedPolynomialOf<Number>& y) {
    return plus(x, y, -1.0, true);
}

template <class Number>
void settle_zeros(TypedPolynomialOf<Number>& p) {
    for (std::size_t i = 0; i < p.twin.size(); ++i) {
        if (indistinguishable_from_zero(p.twin[i])) {
            p.twin[i] = {};
            p.value.coefficients[i] = 0.0;
        }
    }
    align(p);
}

template <class Number>
void settle_coefficients(TypedPolynomialOf<Number>& p, DigitGuard& guard) {
    settle_zeros(p);
    for (std::size_t i = 0; i < p.twin.size(); ++i) {
        double& coefficient = p.value.coefficients[i];
        if constexpr (std::is_same_v<Number, Certified>) {
            // The double computation keeps every coefficient it can grant (else it throws).
            guard.confirm(coefficient, p.twin[i]);
            continue;
        }
        const std::string text = guard.text(coefficient, p.twin[i]);
        if (text != pretty(coefficient)) coefficient = finite(std::strtod(text.c_str(), nullptr));
    }
    align(p);
}

template <class Number>
TypedPolynomialOf<Number> read_settled(const std::string& text, std::vector<std::string>& warnings) {
    TypedPolynomialOf<Number> p = Parser(text).read_typed<Number>();
    DigitGuard guard(collected_refusal);
    settle_coefficients(p, guard);
    guard.warn(warnings, collected_cause);
    return p;
}

void DigitGuard::warn(std::vector<std::string>& warnings, std::string_view cause) const {
    if (fewest_ < shown_digits) warnings.push_back(fewer_digits_warning(cause, fewest_));
}

std::string DigitGuard::evidence(std::string_view what) const {
    return recomputed_evidence(what, bound_, difference_) + zero_statement();
}

std::string DigitGuard::zero_statement() const {
    if (zero_distance_ == 0) return "";
    return "; " + zero_on_scale_statement(zero_distance_, zero_scale_);
}

void DigitGuard::confirm(double computed, const Certified& twin) {
    // A double that left the finite range is refused as pretty refuses it.
    if (!std::isfinite(computed)) static_cast<void>(pretty(computed));
    require_own_digits(computed, twin);
    if (twin.value != 0) bound_ = std::max(bound_, twin.error / std::fabs(twin.value));
}

std::string DigitGuard::text(double computed, const Certified& twin) {
    confirm(computed, twin);
    return pretty(computed);
}

std::string DigitGuard::text(double computed, const Bounded& twin) {
    // A double that left the finite range is refused as pretty refuses it.
    if (!std::isfinite(computed)) return pretty(computed);
    // A twin the rule shows as 0 stands for 0, as a zero discriminant does.
    const Bounded reference = indistinguishable_from_zero(twin) ? Bounded{} : twin;
    if (reference.value != 0) {
        const Wide size = wide_abs(reference.value);
        difference_ = std::max(difference_, static_cast<double>(wide_abs(static_cast<Wide>(computed) - reference.value) / size));
        bound_ = std::max(bound_, static_cast<double>(reference.error / size));
    } else if (computed != 0) {
        difference_ = std::max(difference_, 1.0);
    }
    const ShownNumber shown = show_number(computed, reference);
    if (shown.digits == 0) throw std::runtime_error(refusal_);
    if (reference.value == 0 && reference.error == 0 && !(twin.value == 0 && twin.error == 0)) {
        // Shown as 0 on its scale: the answer states how far 0 may lie from the exact value.
        const Wide distance = wide_abs(twin.value) + twin.error;
        if (distance > zero_distance_) {
            zero_distance_ = distance;
            zero_scale_ = scale_of(twin);
        }
    }
    if (shown.from_twin) {
        replaced_ = true;
        fewest_ = std::min(fewest_, shown.digits);
    }
    return shown.text;
}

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
    twin_ = false;
    return whole<Certified>().value;
}

template <class Number>
TypedPolynomialOf<Number> Parser::read_typed() {
    twin_ = true;
    return whole<Number>();
}

template <class Number>
TypedPolynomialOf<Number> Parser::whole() {
    TypedPolynomialOf<Number> result = expression<Number>();
    space();
    if (pos_ < text_.size()) {
        const std::string_view rest = std::string_view(text_).substr(pos_);
        throw std::runtime_error("Unsupported polynomial syntax near: " + std::string(utf8_prefix(rest, excerpt_bytes)));
    }
    return result;
}

template <class Number>
TypedPolynomialOf<Number> Parser::expression() {
    TypedPolynomialOf<Number> value = term<Number>();
    for (;;) {
        space();
        const char c = peek();
        if (c == '+') {
            ++pos_;
            value = plus(value, term<Number>(), 1.0, twin_);
        } else if (c == '-') {
            ++pos_;
            value = plus(value, term<Number>(), -1.0, twin_);
        } else {
            return value;
        }
    }
}

template <class Number>
TypedPolynomialOf<Number> Parser::term() {
    TypedPolynomialOf<Number> value = unary<Number>();
    for (;;) {
        space();
        const char c = peek();
        if (c == '*') {
            ++pos_;
            value = times(value, unary<Number>(), twin_);
        } else if (c == '/') {
            ++pos_;
            const TypedPolynomialOf<Number> divisor = unary<Number>();
            // Read with its twin, the divisor is 0 where the rule shows its twin so, whatever its double.
            const double d = divisor.value.coefficients[0];
            const bool zero = twin_ ? indistinguishable_from_zero(divisor.twin[0]) : d == 0.0;
            if (divisor.value.coefficients.size() != 1 || zero) {
                fail("Polynomial division requires a nonzero constant denominator");
            }
            // One reciprocal for all coefficients: a quotient is a product with 1/d.
            const double reciprocal = 1.0 / (d != 0.0 ? d : static_cast<double>(divisor.twin[0].value));
            for (double& coefficient : value.value.coefficients) coefficient = finite(reciprocal * coefficient);
            trim_top(value.value.coefficients);
            if (twin_) {
                if constexpr (std::is_same_v<Number, Certified>) {
                    // The double computation's reciprocal and products, with their bounds.
                    const Certified r = Certified{1, 0} / divisor.twin[0];
                    for (Certified& coefficient : value.twin) coefficient = r * coefficient;
                } else {
                    for (Bounded& coefficient : value.twin) coefficient = coefficient / divisor.twin[0];
                }
                align(value);
            }
        } else if (c == 'x' || c == '(') {
            value = times(value, unary<Number>(), twin_);
        } else {
            return value;
        }
    }
}

template <class Number>
TypedPolynomialOf<Number> Parser::unary() {
    const DepthGuard guard(depth_);
    space();
    const char c = peek();
    if (c == '+') {
        ++pos_;
        return unary<Number>();
    }
    if (c == '-') {
        ++pos_;
        TypedPolynomialOf<Number> value = unary<Number>();
        for (double& coefficient : value.value.coefficients) coefficient = finite(-coefficient);
        trim_top(value.value.coefficients);
        for (Number& coefficient : value.twin) coefficient = -coefficient;
        if (twin_) align(value);
        return value;
    }
    TypedPolynomialOf<Number> base = primary<Number>();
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
    if (exponent * degree(base.value) > max_degree) fail("Expanded polynomial degree exceeds 32");
    // Exponentiation by squaring; the base is squared only while the result still needs it.
    TypedPolynomialOf<Number> result{{{1.0}}, {}};
    if (twin_) result.twin = {Number{1, 0}};
    for (;;) {
        if ((exponent & 1) != 0) result = times(result, base, twin_);
        exponent >>= 1;
        if (exponent == 0) break;
        base = times(base, base, twin_);
    }
    return result;
}

template <class Number>
TypedPolynomialOf<Number> Parser::primary() {
    space();
    const char c = peek();
    if (c == 'x') {
        ++pos_;
        TypedPolynomialOf<Number> x{{{0.0, 1.0}}, {}};
        if (twin_) x.twin = {Number{0, 0}, Number{1, 0}};
        return x;
    }
    if (c == '(') {
        ++pos_;
        TypedPolynomialOf<Number> inner = expression<Number>();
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
    const std::string_view typed(begin, static_cast<std::size_t>(end - begin));
    pos_ += typed.size();
    TypedPolynomialOf<Number> number{{{finite(value)}}, {}};
    if (twin_) number.twin = {typed_reading<Number>(typed, value)};
    return number;
}

// The two twins the solvers read: the double computation's own bounds, and the 113-bit one.
template TypedPolynomialOf<Bounded> Parser::read_typed<Bounded>();
template TypedPolynomialOf<Certified> Parser::read_typed<Certified>();
template Bounded evaluate(const std::vector<Bounded>&, const Bounded&);
template Certified evaluate(const std::vector<Certified>&, const Certified&);
template TypedPolynomialOf<Bounded> minus(const TypedPolynomialOf<Bounded>&, const TypedPolynomialOf<Bounded>&);
template TypedPolynomialOf<Certified> minus(const TypedPolynomialOf<Certified>&, const TypedPolynomialOf<Certified>&);
template void settle_zeros(TypedPolynomialOf<Bounded>&);
template void settle_zeros(TypedPolynomialOf<Certified>&);
template void settle_coefficients(TypedPolynomialOf<Bounded>&, DigitGuard&);
template void settle_coefficients(TypedPolynomialOf<Certified>&, DigitGuard&);
template TypedPolynomialOf<Bounded> read_settled(const std::string&, std::vector<std::string>&);
template TypedPolynomialOf<Certified> read_settled(const std::string&, std::vector<std::string>&);
template QuadraticRootsOf<Bounded> quadratic_roots(const Bounded&, const Bounded&, const Bounded&);
template QuadraticRootsOf<Certified> quadratic_roots(const Certified&, const Certified&, const Certified&);

}  // namespace vantrel::poly
