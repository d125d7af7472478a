#include "engine/calculus/calculus.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/calculus/shapes.hpp"
#include "engine/core/precision.hpp"
#include "engine/core/text.hpp"
#include "engine/maths/polynomial.hpp"
#include "engine/calculus/polynomial_calculus.hpp"

namespace vantrel {
namespace {

using poly::format;
using poly::Parser;
using poly::Polynomial;

constexpr const char* not_implemented =
    "This calculus form is not implemented yet. Supported: a*x^n derivatives, 'integrate a*x^n dx', and factored "
    "polynomial limits.";

// Decimal digits as an int; false when the value does not fit.
bool digits_to_int(std::string_view digits, int& value) {
    const char* last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value);
    return error == std::errc() && end == last;
}

Polynomial antiderivative(const Polynomial& p) {
    Polynomial F{std::vector<double>(p.coefficients.size() + 1, 0.0)};
    for (std::size_t i = 0; i < p.coefficients.size(); ++i) {
        F.coefficients[i + 1] = p.coefficients[i] / static_cast<double>(i + 1);
    }
    while (F.coefficients.size() > 1 && F.coefficients.back() == 0.0) F.coefficients.pop_back();
    return F;
}

template <class Number>
void differentiation(SolutionBundle& b, const std::string& text) {
    const Polynomial f = poly::read_settled<Number>(text, b.warnings).value;
    const Polynomial d = f.derivative();
    poly::derivative_steps(b, f);
    b.answer = d.text();
    b.steps.push_back({"CALC_COLLECT_DERIVATIVE",
                       "Add the term derivatives; the derivative of a sum is the sum of the derivatives.",
                       "f'(x) = " + b.answer});
    b.verification = poly::verify_derivative(f, d);
    poly::attach_chart(b, f, -2, 2);
}

// A bound as `scalar` reads it, with the bounded twin of its typed digits.
template <class Number>
struct TypedScalar {
    double value = 0;
    Number twin;
};

template <class Number>
TypedScalar<Number> typed_scalar(const std::string& text) {
    poly::TypedPolynomialOf<Number> p = Parser(poly::trim(text)).read_typed<Number>();
    if (p.value.coefficients.size() != 1) throw std::runtime_error("Bounds and evaluation points must be real constants");
    return {p.value.coefficients[0], p.twin[0]};
}

// The whole number n as a twin.
template <class Number>
Number whole(std::size_t n) {
    return {static_cast<decltype(Number::value)>(n), 0};
}

// The twin of p's derivative, entry by entry as Polynomial::derivative forms it.
template <class Number>
std::vector<Number> derivative_twin(const std::vector<Number>& p) {
    std::vector<Number> d;
    for (std::size_t i = 1; i < p.size(); ++i) d.push_back(p[i] * whole<Number>(i));
    return d;
}

template <class Number>
void tangent(SolutionBundle& b, const std::string& text) {
    const std::size_t at = text.find(";at=");
    if (at == std::string::npos) throw std::runtime_error("Tangent input: polynomial;at=value");
    const poly::TypedPolynomialOf<Number> typed = poly::read_settled<Number>(text.substr(0, at), b.warnings);
    const Polynomial& f = typed.value;
    const Polynomial d = f.derivative();
    const TypedScalar<Number> point = typed_scalar<Number>(text.substr(at + 4));
    const double x0 = point.value;
    const double y0 = poly::evaluate(f, x0);
    const double m = poly::evaluate(d, x0);
    const double product = x0 * m;
    const double intercept = poly::finite(y0 - product);
    // Near a point far from 0, f(x0) and x0·m are large and cancel in the intercept, and f(x0)
    // itself can cancel its terms: each is computed a second time from the typed digits.
    const Number y0_twin = poly::evaluate(typed.twin, point.twin);
    const Number m_twin = poly::evaluate(derivative_twin(typed.twin), point.twin);
    const Number intercept_twin = y0_twin - point.twin * m_twin;
    poly::DigitGuard guard(
        "No digit of the tangent line is reliable: its terms at this point cancel below the rounding of a 113-bit "
        "computation");
    const std::string x0_text = guard.text(x0, point.twin);
    const std::string y0_text = guard.text(y0, y0_twin);
    const std::string m_text = guard.text(m, m_twin);
    const std::string intercept_text = guard.text(intercept, intercept_twin);
    poly::derivative_steps(b, f);
    // The intercept keeps its own sign after " + ", as the point-slope form was collected.
    b.answer = "y = " + m_text + "x + " + intercept_text;
    b.steps.push_back({"CALC_TANGENT_POINT", "Evaluate the original function at the chosen x coordinate.",
                       "f(" + x0_text + ") = " + y0_text});
    b.steps.push_back({"CALC_TANGENT_SLOPE", "Evaluate the derivative at the same point to obtain the line's slope.",
                       "m = f'(" + x0_text + ") = " + m_text});
    b.steps.push_back({"CALC_POINT_SLOPE", "Use y - f(x0) = m(x - x0), then collect the intercept.", b.answer});
    guard.warn(b.warnings, "The terms of the tangent line cancel at this point");
    b.verification = poly::verify_derivative(f, d);
    b.verification.evidence += "; point residual = " + format(std::fabs((product + intercept) - y0));
    // The derivative check does not touch the point's numbers; the bounded recomputation does.
    if (guard.replaced()) b.verification.evidence += "; " + guard.evidence("point, slope and intercept");
    poly::attach_chart(b, f, x0 - 2, x0 + 2);
}

// ∫ p from a to b on the bounded coefficients, as Σ q_j·((b − c)^(j+1) − (a − c)^(j+1))/(j + 1)
// with q the Taylor coefficients of p at an exact centre c. An expanded integrand's antiderivative
// terms at limits far from 0 are far larger than the integral and cancel into it ((x − 100)^12
// from 99.5 to 100.5 is 1/53248 from terms near 1e28); about a centre near the limits the terms
// are the integrand's own size, and where the expansion was exact (whole coefficients) so is the
// shift: (x − 100)^12 is t^12 at c = 100. Of the centres 0, the whole numbers nearest the limits
// and the one nearest their midpoint, the one with the least bound is taken. The integral's scale
// is that of the local terms, Σ |q_j|·(|a − c|^(j+1) + |b − c|^(j+1))/(j + 1): an integral is 0
// only below the 12th digit of the integrand's own size over the interval, never because the
// expansion's rounding left a bound above its value.
Bounded recentred_integral(const std::vector<Bounded>& p, const Bounded& lower, const Bounded& upper) {
    const auto nearest = [](Wide x) {
        return static_cast<Wide>(std::nearbyint(static_cast<long double>(x)));
    };
    const Wide centres[] = {0, nearest(lower.value), nearest(upper.value), nearest((lower.value + upper.value) / 2)};
    Bounded best{0, static_cast<Wide>(HUGE_VAL)};
    for (const Wide c : centres) {
        std::vector<Bounded> q = p;
        const Bounded centre{c, 0};
        // Repeated synthetic division by (x − c).
        for (std::size_t i = 0; i + 1 < q.size(); ++i) {
            for (std::size_t j = q.size() - 1; j-- > i;) q[j] = q[j] + centre * q[j + 1];
        }
        const Bounded a = lower - centre, b = upper - centre;
        Bounded a_power = a, b_power = b, sum;
        Wide scale = 0;
        for (std::size_t j = 0; j < q.size(); ++j) {
            const Bounded n{static_cast<Wide>(j + 1), 0};
            sum = sum + q[j] * (b_power - a_power) / n;
            scale += wide_abs(q[j].value) * (wide_abs(a_power.value) + wide_abs(b_power.value)) / static_cast<Wide>(j + 1);
            a_power = a_power * a;
            b_power = b_power * b;
        }
        sum.scale = scale;
        if (sum.error < best.error) best = sum;
    }
    return best;
}

// The text between two positions, or "" when they overlap (as in "integrate dx").
std::string between(const std::string& text, std::size_t from, std::size_t to) {
    return to > from ? text.substr(from, to - from) : std::string();
}

template <class Number>
void integration(SolutionBundle& b, const std::string& text, bool definite) {
    const std::string head = "integrate ";
    if (text.rfind(head, 0) != 0) throw std::runtime_error("Integral input starts with 'integrate '");
    std::string integrand;
    TypedScalar<Number> lower_typed;
    TypedScalar<Number> upper_typed;
    if (!definite) {
        const std::string tail = " dx";
        if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
            throw std::runtime_error("Indefinite integral input ends with ' dx'");
        }
        integrand = between(text, head.size(), text.size() - tail.size());
    } else {
        const std::size_t from = text.rfind(" from ");
        const std::size_t to = text.rfind(" to ");
        if (to == std::string::npos || from == std::string::npos || from >= to) {
            throw std::runtime_error("Definite input: integrate polynomial from lower to upper");
        }
        integrand = between(text, head.size(), from);
        lower_typed = typed_scalar<Number>(between(text, from + 6, to));
        upper_typed = typed_scalar<Number>(text.substr(to + 4));
    }
    const double lower = lower_typed.value;
    const double upper = upper_typed.value;
    // The definite value is computed a second time from the typed digits: the antiderivative's
    // values at the limits can cancel most of their digits.
    const poly::TypedPolynomialOf<Number> typed = poly::read_settled<Number>(integrand, b.warnings);
    const Polynomial& p = typed.value;
    const Polynomial F = antiderivative(p);

    b.steps.push_back({"POLY_NORMALIZE", "Expand the polynomial and integrate each term separately using linearity.",
                       "f(x) = " + p.text()});
    for (std::size_t i = p.coefficients.size(); i-- > 0;) {
        const double c = p.coefficients[i];
        if (c == 0.0) continue;
        const std::string raised = std::to_string(i + 1);
        b.steps.push_back({"CALC_REVERSE_POWER_RULE",
                           "Increase exponent " + std::to_string(i) + " to " + raised + " and divide coefficient " +
                               format(c) + " by " + raised + ".",
                           poly::single_term(c / static_cast<double>(i + 1), i + 1).text()});
    }

    // Differentiating F back must reproduce every coefficient of p.
    double residual = 0;
    for (std::size_t i = 1; i <= p.coefficients.size(); ++i) {
        const double Fi = i < F.coefficients.size() ? F.coefficients[i] : 0.0;
        const double original = p.coefficients[i - 1];
        double error = std::fabs(static_cast<double>(i) * Fi - original);
        if (std::fabs(original) > 1) error /= std::fabs(original);
        if (error > residual) residual = error;
    }
    b.verification.status =
        residual <= 1e-12 ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    b.verification.method = "differentiate antiderivative coefficients";
    b.verification.evidence =
        "Every original coefficient reconstructed; maximum scaled residual = " + format(residual) + "; tolerance = 1e-12";

    if (!definite) {
        b.answer = F.text() + " + C";
        b.steps.push_back(
            {"CALC_INTEGRATION_CONSTANT", "Add one arbitrary constant: differentiating a constant gives zero.", b.answer});
        poly::attach_chart(b, p, -2, 2);
        return;
    }
    const double Fu = poly::evaluate(F, upper);
    const double Fl = poly::evaluate(F, lower);
    const double value = poly::finite(Fu - Fl);
    std::vector<Number> F_twin(typed.twin.size() + 1);
    for (std::size_t i = 0; i < typed.twin.size(); ++i) F_twin[i + 1] = typed.twin[i] / whole<Number>(i + 1);
    const Number Fu_twin = poly::evaluate(F_twin, upper_typed.twin);
    const Number Fl_twin = poly::evaluate(F_twin, lower_typed.twin);
    poly::DigitGuard guard(
        "No digit of the integral is reliable: its antiderivative's values at the limits cancel below the rounding of a "
        "113-bit computation");
    Number value_twin = Fu_twin - Fl_twin;
    if constexpr (std::is_same_v<Number, Bounded>) value_twin = recentred_integral(typed.twin, lower_typed.twin, upper_typed.twin);
    const std::string value_text = guard.text(value, value_twin);
    const std::string upper_text = guard.text(upper, upper_typed.twin);
    const std::string lower_text = guard.text(lower, lower_typed.twin);
    const std::string Fu_text = guard.text(Fu, Fu_twin);
    const std::string Fl_text = guard.text(Fl, Fl_twin);
    b.answer = "∫ = " + value_text;
    b.steps.push_back({"CALC_ANTIDERIVATIVE", "Use this antiderivative; its additive constant cancels between endpoints.",
                       "F(x) = " + F.text()});
    b.steps.push_back({"CALC_UPPER_BOUND", "Substitute the upper integration limit.", "F(" + upper_text + ") = " + Fu_text});
    b.steps.push_back({"CALC_LOWER_BOUND", "Substitute the lower integration limit.", "F(" + lower_text + ") = " + Fl_text});
    b.steps.push_back({"CALC_FUNDAMENTAL_THEOREM",
                       "Subtract lower from upper. This is signed area, not necessarily geometric area.",
                       Fu_text + " - (" + Fl_text + ") = " + value_text});
    guard.warn(b.warnings, "The antiderivative's values at the limits cancel in their difference");
    // The coefficient check above does not touch the value; the bounded recomputation does.
    if (guard.replaced()) {
        b.verification.evidence += "; " + guard.evidence("value");
    } else if constexpr (std::is_same_v<Number, poly::Certified>) {
        b.verification.evidence +=
            "; value confirmed in double with error bounds carried from the typed text: relative error bound = " +
            pretty(guard.largest_bound());
    } else {
        b.verification.evidence += "; value confirmed by a 113-bit recomputation from the typed text: relative difference = " +
                                   pretty(guard.largest_difference()) + ", relative error bound = " +
                                   pretty(guard.largest_bound()) + guard.zero_statement();
    }
    if (lower > upper) {
        b.assumptions.emplace_back("Reversed limits are retained; reversing the limits negates the integral.");
    }
    poly::attach_chart(b, p, lower, upper);
}

// The removable limit is matched over the whole text, so that a prefix or suffix on the
// quotient (a different function) is never answered as if it were not there.
void limit(SolutionBundle& b, const std::string& text) {
    const std::optional<calculus::RemovableLimit> shape = calculus::limit_shape(text);
    if (!shape) throw std::runtime_error(not_implemented);
    int square = 0;
    int denominator = 0;
    int point = 0;
    if (!digits_to_int(shape->square, square) || !digits_to_int(shape->denominator, denominator) ||
        !digits_to_int(shape->point, point)) {
        throw std::runtime_error("Removable-limit constants must be integers from 0 to 2147483647");
    }
    const std::int64_t a = point;
    if (denominator != point || static_cast<std::int64_t>(square) != a * a) {
        throw std::runtime_error("For this removable limit use (x^2-a^2)/(x-a) as x -> a");
    }
    b.answer = std::to_string(2 * a);
    b.steps.push_back({"CALC_FACTOR_LIMIT", "Factor the difference of squares, cancel away from the excluded point, then substitute.",
                       "2 × " + std::to_string(a)});
    b.verification = {VerificationStatus::verified_exact, "algebraic cancellation then substitution",
                      "removable discontinuity handled"};
}

void curve_analysis(SolutionBundle& b, const std::string& text) {
    const std::optional<calculus::Monomial> monomial = calculus::monomial_shape(text);
    if (!monomial) throw std::runtime_error(not_implemented);
    const char* shape = "Curve-analysis monomial needs a nonzero coefficient and degree 2–32";
    // A bare sign stands for a coefficient of ±1, as in "-x^2"; nothing written means 1.
    const std::string written(monomial->coefficient);
    const double a = written.empty() || written == "+" ? 1.0 : written == "-" ? -1.0 : std::strtod(written.c_str(), nullptr);
    if (!std::isfinite(a)) throw std::runtime_error("Coefficient is outside the finite real range");
    int n = 0;
    // A degree too long for an int is simply outside 2–32.
    if (!monomial->degree || !digits_to_int(*monomial->degree, n) || n < 2 || n > 32 || a == 0) {
        throw std::runtime_error(shape);
    }
    const std::string kind =
        n % 2 == 1 ? "stationary inflection" : (a > 0 ? "local/global minimum" : "local/global maximum");
    b.answer = "critical point: (0, 0); " + kind;
    b.steps.push_back({"CALC_FIRST_DERIVATIVE",
                       "Solve f'(x) = " + pretty(n * a) + "x^" + std::to_string(n - 1) + " = 0.", "x = 0"});
    b.steps.push_back(
        {"CALC_SECOND_DERIVATIVE", "Classify from the monomial parity and leading-coefficient sign.", b.answer});
    b.verification = {VerificationStatus::verified_exact, "first/second derivative sign analysis",
                      "only stationary point is x=0"};
}

bool is_polynomial_topic(std::string_view topic) {
    return topic == "differentiation" || topic == "integration" || topic == "definite_integral" ||
           topic == "tangent_line" || topic == "tangent";
}

}  // namespace

double scalar(const std::string& text) {
    const Polynomial p = Parser(poly::trim(text)).read();
    if (p.coefficients.size() != 1) throw std::runtime_error("Bounds and evaluation points must be real constants");
    return p.coefficients[0];
}

SolutionBundle solve_calculus(const ProblemSpec& spec) {
    SolutionBundle b;
    b.domain = "calculus";
    if (is_polynomial_topic(spec.topic)) {
        // These topic words are compared exactly as written.
        b.topic = spec.topic;
        const std::string text = poly::trim(spec.input);
        return poly::with_twins([&](auto twin) {
            using Number = decltype(twin);
            SolutionBundle out = b;
            if (spec.topic == "differentiation") {
                differentiation<Number>(out, text);
            } else if (spec.topic == "tangent_line" || spec.topic == "tangent") {
                tangent<Number>(out, text);
            } else {
                integration<Number>(out, text, spec.topic == "definite_integral");
            }
            return out;
        });
    }
    b.topic = lower(spec.topic);
    const std::string text = trim(spec.input);
    if (b.topic == "limits") {
        limit(b, text);
    } else if (b.topic == "curve_analysis") {
        curve_analysis(b, text);
    } else {
        throw std::runtime_error(not_implemented);
    }
    return b;
}

}  // namespace vantrel
