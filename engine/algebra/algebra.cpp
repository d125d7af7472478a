#include "engine/algebra/algebra.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/algebra/shapes.hpp"
#include "engine/core/chars.hpp"
#include "engine/core/precision.hpp"
#include "engine/maths/arithmetic.hpp"
#include "engine/core/text.hpp"
#include "engine/maths/polynomial.hpp"

namespace vantrel {
namespace {

// ---------------------------------------------------------------------------------------------
// Shared checks

// A difference measured against the size of the quantities it came from; 0 when they are all 0.
double scaled(double difference, double scale) {
    return scale > 0.0 ? std::fabs(difference) / scale : std::fabs(difference);
}

// A fixed record when its check passes; on failure the same method, verification_failed, and
// the measured figure beside the tolerance.
Verification checked_record(VerificationStatus passed, std::string method, std::string evidence, double residual,
                            double tolerance, const char* tolerance_text) {
    if (residual <= tolerance) return {passed, std::move(method), std::move(evidence)};
    return {VerificationStatus::verification_failed, std::move(method),
            evidence + "; check failed: maximum scaled residual = " + pretty(residual) + "; tolerance = " + tolerance_text};
}

// ---------------------------------------------------------------------------------------------
// Polynomial simplification and equations

using poly::Parser;
using poly::Polynomial;
using poly::finite;
using poly::format;

double coefficient_at(const Polynomial& p, std::size_t i) { return i < p.coefficients.size() ? p.coefficients[i] : 0.0; }

// Sum of the magnitudes of the terms of p at x: the size of the numbers that p(x) is formed
// from, against which the rounding left in p(x) is judged.
double term_scale(const Polynomial& p, double x) {
    double scale = 0.0;
    double power = 1.0;
    for (const double c : p.coefficients) {
        scale += std::fabs(c) * power;
        power *= std::fabs(x);
    }
    return scale;
}

constexpr const char* roots_refusal =
    "No digit of the roots is reliable: the coefficients as typed cancel below the rounding of a 113-bit computation";
constexpr const char* roots_cause = "The roots of these coefficients are sensitive to rounding";

template <class Number>
SolutionBundle simplify_polynomial(const ProblemSpec& spec) {
    SolutionBundle bundle;
    bundle.domain = "algebra";
    bundle.topic = spec.topic;
    // Coefficients that cancel in the expansion are written as the typed numbers give them.
    const poly::TypedPolynomialOf<Number> typed = poly::read_settled<Number>(spec.input, bundle.warnings);
    const Polynomial& p = typed.value;
    bundle.answer = p.text();
    bundle.steps.push_back({"POLY_EXPAND", "Expand products and integer powers without changing the polynomial.", spec.input});
    bundle.steps.push_back({"POLY_COLLECT", "Add coefficients belonging to the same power of x.", bundle.answer});

    // The answer is this module's own text and may be longer than a user input may be.
    const Polynomial q = Parser::for_written_text(bundle.answer).read();
    double residual = 0.0;
    for (std::size_t i = 0; i < p.coefficients.size(); ++i) {
        const double c = p.coefficients[i];
        double error = std::fabs(c - coefficient_at(q, i));
        if (std::fabs(c) > 1.0) error /= std::fabs(c);
        residual = std::max(residual, error);
    }
    bundle.verification.status =
        residual <= 1e-10 ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = "formatted-polynomial coefficient round-trip";
    bundle.verification.evidence = "Maximum scaled coefficient residual = " + format(residual) +
                                   "; tolerance = 1e-10. This checks the emitted polynomial, not arbitrary symbolic identities.";
    return bundle;
}

template <class Number>
SolutionBundle solve_polynomial_equation(const ProblemSpec& spec, std::size_t equals) {
    const std::string& input = spec.input;
    if (input.find('=', equals + 1) != std::string::npos) {
        throw std::runtime_error("Provide one equation at a time or choose linear systems");
    }
    // The degree is what the typed numbers leave: a coefficient the rule shows as 0 is no term,
    // whatever residue double rounding left in it, and every coefficient is written with the
    // digits the typed numbers leave it.
    poly::TypedPolynomialOf<Number> left_typed = Parser(input.substr(0, equals)).read_typed<Number>();
    poly::TypedPolynomialOf<Number> right_typed = Parser(input.substr(equals + 1)).read_typed<Number>();
    poly::DigitGuard collected(poly::collected_refusal);
    poly::settle_coefficients(left_typed, collected);
    poly::settle_coefficients(right_typed, collected);
    const Polynomial& left = left_typed.value;
    const Polynomial& right = right_typed.value;
    poly::TypedPolynomialOf<Number> difference = poly::minus(left_typed, right_typed);
    poly::settle_coefficients(difference, collected);
    const Polynomial& d = difference.value;
    const std::vector<Number>& twin = difference.twin;
    if (d.coefficients.size() > 3) throw std::runtime_error("Equation solving is limited to degree two");

    SolutionBundle bundle;
    collected.warn(bundle.warnings, poly::collected_cause);
    bundle.domain = "algebra";
    bundle.topic = spec.topic;
    bundle.steps = {
        {"ALG_EXPAND_BOTH_SIDES", "Expand products and collect like terms separately on both sides.",
         left.text() + " = " + right.text()},
        {"ALG_MOVE_TO_ZERO", "Subtract the right side from both sides; this preserves the solution set.", d.text() + " = 0"},
    };

    const double d0 = d.coefficients[0];
    if (d.coefficients.size() == 1) {
        const bool identity = d0 == 0.0;
        bundle.answer = identity ? "All real x satisfy the equation" : "No solution";
        bundle.steps.push_back({"ALG_CONSTANT_EQUATION",
                                identity ? "The two sides are identical for every real x."
                                         : "The remaining nonzero constant cannot equal zero.",
                                bundle.answer});
        bundle.verification = {VerificationStatus::verified_exact, "constant polynomial comparison", d.text() + " = 0"};
        return bundle;
    }

    // Each root beside its bounded twin; the guard writes the digits the twin confirms.
    poly::DigitGuard guard(roots_refusal);
    std::vector<std::pair<double, Number>> roots;
    if (d.coefficients.size() == 2) {
        const double d1 = d.coefficients[1];
        bundle.topic = "linear_equation";
        const double r = finite(-d0 / d1);
        roots.emplace_back(r, -twin[0] / twin[1]);
        bundle.answer = "x = " + guard.text(r, roots.back().second);
        bundle.steps.push_back({"ALG_ISOLATE_AND_DIVIDE",
                                "Move the constant to the right, then divide by the nonzero coefficient of x.",
                                guard.text(d1, twin[1]) + "x = " + guard.text(-d0, -twin[0]) + "; " + bundle.answer});
    } else {
        bundle.topic = "quadratic_equation";
        const double a = d.coefficients[2];
        const double b = d.coefficients[1];
        const double c = d0;
        const double discriminant = finite(poly::discriminant(a, b, c));
        // Repeated, distinct or complex is decided on the twin; the double roots are compared
        // with its roots, and where they disagree the twin's are written.
        const poly::QuadraticRootsOf<Number> exact = poly::quadratic_roots(twin[2], twin[1], twin[0]);
        using Kind = typename poly::QuadraticRootsOf<Number>::Kind;
        bundle.steps.push_back({"ALG_DISCRIMINANT", "Read a, b and c from the collected equation, then calculate b²−4ac.",
                                "a = " + guard.text(a, twin[2]) + ", b = " + guard.text(b, twin[1]) + ", c = " +
                                    guard.text(c, twin[0]) + "; discriminant = " + guard.text(discriminant, exact.discriminant)});
        if (exact.kind == Kind::complex) {
            throw std::runtime_error("No real roots; complex-root output is not implemented for this algebra module");
        }
        if (exact.kind == Kind::repeated) {
            const double r = finite(-b / (a + a));
            roots.emplace_back(r, exact.plus);
            bundle.answer = "x = " + guard.text(r, exact.plus);
        } else {
            // The root away from the cancellation comes from q; its partner from c/q, so the
            // small root keeps its precision when b² is much larger than 4ac.
            const double s = std::sqrt(std::max(discriminant, 0.0));
            const double q = -0.5 * (b + (std::signbit(b) ? -s : s));
            const double r1 = finite(q / a);
            const double r2 = q == 0 ? r1 : finite(c / q);
            const bool plus_first = std::signbit(b);
            roots.emplace_back(r1, plus_first ? exact.plus : exact.minus);
            roots.emplace_back(r2, plus_first ? exact.minus : exact.plus);
            bundle.answer = "x₁ = " + guard.text(r1, roots[0].second) + ", x₂ = " + guard.text(r2, roots[1].second);
        }
        bundle.steps.push_back({"ALG_STABLE_QUADRATIC",
                                "Apply the quadratic formula using a cancellation-resistant evaluation for distinct roots.",
                                bundle.answer});
    }

    // Substitution into both sides as read. The difference is judged against the size of the
    // terms it was formed from: a residual scaled by the values alone would fail correct roots
    // whose large terms cancel, and pass anything when every number is tiny.
    double residual = 0.0;
    for (const auto& [r, exact] : roots) {
        if (guard.replaced()) {
            // The roots written are the twin's: they are substituted as such.
            const double shown = static_cast<double>(exact.value);
            const std::string root = guard.text(shown, exact);
            const std::string l = guard.text(poly::evaluate(left, shown), poly::evaluate(left_typed.twin, exact));
            const std::string rr = guard.text(poly::evaluate(right, shown), poly::evaluate(right_typed.twin, exact));
            bundle.steps.push_back({"ALG_SUBSTITUTE_ROOT", "Substitute this root into both original sides.",
                                    "x = " + root + ": left = " + l + ", right = " + rr});
            continue;
        }
        const double l = poly::evaluate(left, r);
        const double rr = poly::evaluate(right, r);
        residual = std::max(residual, scaled(l - rr, std::max(term_scale(left, r), term_scale(right, r))));
        bundle.steps.push_back({"ALG_SUBSTITUTE_ROOT", "Substitute this root into both original sides.",
                                "x = " + format(r) + ": left = " + format(l) + ", right = " + format(rr)});
    }
    guard.warn(bundle.warnings, roots_cause);
    if (guard.replaced()) {
        // Substituting a root near a repeated one leaves a residual far below the error of its
        // digits; what confirms the digits written is the bounded recomputation.
        bundle.verification = {VerificationStatus::verified_numerical, "bounded 113-bit recomputation", guard.evidence("roots")};
        return bundle;
    }
    bundle.verification.status =
        residual <= 1e-8 ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = "original-equation substitution";
    bundle.verification.evidence = "Maximum scaled residual = " + format(residual) + "; tolerance = 1e-8";
    return bundle;
}

// ---------------------------------------------------------------------------------------------
// Shape recognition

// A signed decimal as the shape scanners capture it. A bare sign is no number; a value beyond
// the finite range is refused with the calculator's overflow message.
double number(const std::string& text) {
    if (text.empty() || text == "+" || text == "-") throw std::runtime_error("Expected a number");
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) throw std::runtime_error("Undefined real expression or numeric overflow");
    return value;
}

double coefficient(const std::string& text) {
    if (text.empty() || text == "+") return 1.0;
    if (text == "-") return -1.0;
    return number(text);
}

std::string linear_text(double a, double b) {
    std::string out;
    if (std::fabs(a - 1) < 1e-12) {
        out = "x";
    } else if (std::fabs(a + 1) < 1e-12) {
        out = "-x";
    } else {
        out = pretty(a) + "x";
    }
    if (std::fabs(b) >= 1e-12) out += (b < 0 ? " - " : " + ") + pretty(std::fabs(b));
    return out;
}

std::string compact_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : lower(text)) {
        if (!is_space(c)) out += c;
    }
    return out;
}


SolutionBundle cancel(SolutionBundle bundle, const algebra::Cancellation& shape) {
    const double a = coefficient(std::string(shape.a));
    const double c = number(std::string(shape.c));
    if (std::fabs(c + a) > 1e-12) throw std::runtime_error("Cancellation form requires a·(x²−1)/(x−1)");
    const std::string reduced = linear_text(a, a);
    bundle.answer = reduced + ", with x ≠ 1";
    bundle.steps.push_back({"ALG_FACTOR_DIFFERENCE_SQUARES", "Factor a(x² − 1) as a(x − 1)(x + 1).", "a(x − 1)(x + 1)/(x − 1)"});
    bundle.steps.push_back({"ALG_CANCEL_FACTOR", "Cancel the common non-zero factor x − 1.", reduced});
    bundle.assumptions.emplace_back("x ≠ 1 (the original denominator cannot be zero)");
    bundle.verification = {VerificationStatus::verified_exact, "symbolic equivalence with domain tracking",
                           "factored numerator and excluded value checked"};
    return bundle;
}

// The coefficient texts of a quadratic written in the shape's own order; an omitted term is
// absent and stands for 0.
struct QuadraticTerms {
    std::string a;
    std::optional<std::string> b;
    std::optional<std::string> c;
};

// The quadratic shape with the x term, the constant or both left out ("x^2-4", "2x^2+3x",
// "-x^2"): its coefficient is 0. A signed decimal or a bare sign leads x^2 and x as in the full
// shape; a standing constant needs its digits. Read by hand in one pass, so input of any length
// costs no pattern-engine recursion. An equation is not taken here: the polynomial path solves it.
std::optional<QuadraticTerms> quadratic_with_terms_left_out(std::string_view text) {
    std::size_t at = 0;
    const auto sign = [&] {
        const bool found = at < text.size() && (text[at] == '+' || text[at] == '-');
        if (found) ++at;
        return found;
    };
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        return at > from;
    };
    const auto decimal = [&] {
        if (!digits()) return false;
        if (at + 1 < text.size() && text[at] == '.' && is_digit(text[at + 1])) {
            ++at;
            digits();
        }
        return true;
    };
    const auto literal = [&](std::string_view word) {
        const bool found = text.substr(at, word.size()) == word;
        if (found) at += word.size();
        return found;
    };

    QuadraticTerms terms;
    std::size_t from = at;
    sign();
    decimal();
    terms.a = std::string(text.substr(from, at - from));
    if (!literal("x^2")) return std::nullopt;
    from = at;
    if (sign()) {
        const bool has_digits = decimal();
        if (literal("x")) {
            terms.b = std::string(text.substr(from, at - 1 - from));
            from = at;
            if (sign()) {
                if (!decimal()) return std::nullopt;
                terms.c = std::string(text.substr(from, at - from));
            }
        } else {
            if (!has_digits) return std::nullopt;
            terms.c = std::string(text.substr(from, at - from));
        }
    }
    if (at != text.size()) return std::nullopt;
    return terms;
}

// A coefficient text as `coefficient` reads it, with its bounded twin.
template <class Number>
struct TypedCoefficient {
    double value = 0.0;
    Number twin;
};

template <class Number>
TypedCoefficient<Number> typed_coefficient(const std::string& text) {
    const double value = coefficient(text);
    if (text.empty() || text == "+" || text == "-") return {value, {value, 0}};
    return {value, poly::typed_reading<Number>(text, value)};
}

template <class Number>
TypedCoefficient<Number> typed_number(const std::string& text) {
    const double value = number(text);
    return {value, poly::typed_reading<Number>(text, value)};
}

std::string root_factor(const std::string& magnitude, bool negative) {
    return negative ? "(x + " + magnitude + ")" : "(x - " + magnitude + ")";
}

template <class Number>
SolutionBundle quadratic(SolutionBundle bundle, const TypedCoefficient<Number>& ta, const TypedCoefficient<Number>& tb,
                         const TypedCoefficient<Number>& tc, bool factorise) {
    const double a = ta.value;
    const double b = tb.value;
    const double c = tc.value;
    if (std::fabs(a) < 1e-15) throw std::runtime_error("Quadratic coefficient cannot be zero");
    const double delta = poly::discriminant(a, b, c);
    // Repeated, distinct or complex is decided on the bounded twin of the typed coefficients.
    const poly::QuadraticRootsOf<Number> exact = poly::quadratic_roots(ta.twin, tb.twin, tc.twin);
    using Kind = typename poly::QuadraticRootsOf<Number>::Kind;
    if (exact.kind == Kind::complex) {
        throw std::runtime_error("This offline quadratic solver currently returns real roots only");
    }
    // x1 is the root with +√Δ and x2 the one with −√Δ. The one whose terms add without
    // cancellation comes from q; its partner from c/q keeps full precision when b² ≫ 4ac.
    double x1 = 0.0;
    double x2 = 0.0;
    if (exact.kind == Kind::repeated || delta <= 0) {
        x1 = x2 = -b / (2 * a);
    } else {
        const double s = std::sqrt(delta);
        const double q = -0.5 * (b + (std::signbit(b) ? -s : s));
        if (std::signbit(b)) {
            x1 = q / a;
            x2 = c / q;
        } else {
            x1 = c / q;
            x2 = q / a;
        }
    }
    poly::DigitGuard guard(roots_refusal);
    const std::string x1_text = guard.text(x1, exact.plus);
    const std::string x2_text = guard.text(x2, exact.minus);

    if (factorise) {
        bundle.topic = "factorisation";
        const std::string lead = std::fabs(a - 1) < 1e-12 ? "" : guard.text(a, ta.twin);
        // The sign of a factor is the sign of the root written.
        const auto factor = [](const std::string& text) {
            const bool negative = text.front() == '-';
            return root_factor(negative ? text.substr(1) : text, negative);
        };
        bundle.answer = lead + factor(x1_text) + factor(x2_text);
        bundle.steps.push_back({"ALG_FIND_ROOTS", "Find the real roots of the quadratic.", "x = " + x1_text + ", " + x2_text});
        bundle.steps.push_back({"ALG_FACTOR_QUADRATIC", "Write a(x−x₁)(x−x₂).", bundle.answer});
        guard.warn(bundle.warnings, roots_cause);
        if (guard.replaced()) {
            bundle.verification = {VerificationStatus::verified_numerical, "bounded 113-bit recomputation",
                                   guard.evidence("roots")};
            return bundle;
        }
        // Expand a(x − x1)(x − x2) and compare with b and c, each against the size of the
        // numbers it is formed from.
        const double b_back = -a * (x1 + x2);
        const double c_back = a * x1 * x2;
        const double residual = std::max(scaled(b_back - b, std::max(std::fabs(b), std::fabs(a) * (std::fabs(x1) + std::fabs(x2)))),
                                         scaled(c_back - c, std::max(std::fabs(c), std::fabs(c_back))));
        bundle.verification = checked_record(VerificationStatus::verified_exact, "expanded-factor comparison",
                                             "coefficients a, b, c reconstructed", residual, 1e-10, "1e-10");
        return bundle;
    }

    bundle.topic = "quadratic_equation";
    bundle.answer = exact.kind == Kind::repeated ? "x = " + x1_text
                                                                       : "x₁ = " + x1_text + ", x₂ = " + x2_text;
    bundle.steps.push_back({"ALG_QUADRATIC_FORMULA", "Apply x = (−b ± √(b²−4ac)) / (2a).", "Δ = " + guard.text(delta, exact.discriminant)});
    bundle.steps.push_back({"ALG_QUADRATIC_ROOTS", "Substitute the coefficients and simplify.", bundle.answer});
    guard.warn(bundle.warnings, roots_cause);
    if (guard.replaced()) {
        bundle.verification = {VerificationStatus::verified_numerical, "bounded 113-bit recomputation", guard.evidence("roots")};
        return bundle;
    }
    // Vieta's sum and product, and each root substituted into ax² + bx + c.
    const double sum = x1 + x2;
    const double product = x1 * x2;
    double residual = std::max(scaled(sum + b / a, std::max(std::fabs(x1) + std::fabs(x2), std::fabs(b / a))),
                               scaled(product - c / a, std::max(std::fabs(product), std::fabs(c / a))));
    for (const double r : {x1, x2}) {
        residual = std::max(residual, scaled((a * r + b) * r + c, std::fabs(a * r * r) + std::fabs(b * r) + std::fabs(c)));
    }
    bundle.verification = checked_record(VerificationStatus::verified_exact, "Vieta and substitution",
                                         "sum = " + pretty(sum) + ", product = " + pretty(product), residual, 1e-10, "1e-10");
    return bundle;
}

SolutionBundle linear(SolutionBundle bundle, const algebra::Linear& shape) {
    const double a = coefficient(std::string(shape.a));
    const double b = shape.b ? number(std::string(*shape.b)) : 0.0;
    const double c = ArithmeticParser{std::string(shape.rhs), 0, 0}.parse();
    if (std::fabs(a) < 1e-15) throw std::runtime_error("Not a solvable linear equation");
    const double x = (c - b) / a;
    bundle.topic = "linear_equation";
    bundle.answer = "x = " + pretty(x);
    bundle.steps.push_back({"ALG_ISOLATE_VARIABLE", "Move the constant term to the right-hand side.", pretty(a) + "x = " + pretty(c - b)});
    bundle.steps.push_back({"ALG_DIVIDE_COEFFICIENT", "Divide both sides by the coefficient of x.", bundle.answer});
    // Substitute x back into ax + b and compare with the right-hand side.
    const double residual = scaled(a * x + b - c, std::max({std::fabs(a * x), std::fabs(b), std::fabs(c)}));
    bundle.verification = checked_record(VerificationStatus::verified_exact, "substitution",
                                         pretty(a) + "·" + pretty(x) + " + " + pretty(b) + " = " + pretty(c), residual,
                                         1e-12, "1e-12");
    return bundle;
}

bool is_simplification(std::string_view topic) { return topic == "simplify" || topic == "simplification"; }

// The topic words this solver knows, lower-cased; under any other word the input's shape alone
// decides what is solved.
bool is_algebra_topic(std::string_view topic) {
    static constexpr std::array<std::string_view, 10> known{
        "",           "numeric_evaluation", "simplify",           "simplification", "factorisation",
        "factorization", "linear_equation", "quadratic_equation", "trigonometry",   "logarithms",
    };
    return std::find(known.begin(), known.end(), topic) != known.end();
}

// The bundle of a solve by shape, with the unknown-topic warning naming `family` (or the topic
// that the shape's solver wrote into the bundle, when `family` is empty) when the request's
// topic word is not one of this solver's.
SolutionBundle solved_as(SolutionBundle bundle, const ProblemSpec& spec, std::string_view topic, std::string_view family) {
    if (!is_algebra_topic(topic)) {
        warn_unknown_topic(bundle, spec.topic, family.empty() ? std::string_view(bundle.topic) : family);
    }
    return bundle;
}

}  // namespace

SolutionBundle solve_polynomial_algebra(const ProblemSpec& spec) {
    const std::size_t equals = spec.input.find('=');
    return poly::with_twins([&](auto twin) {
        using Number = decltype(twin);
        return equals == std::string::npos ? simplify_polynomial<Number>(spec)
                                           : solve_polynomial_equation<Number>(spec, equals);
    });
}

SolutionBundle solve_algebra(const ProblemSpec& spec) {
    // The capabilities document names the equation topics in the plural; they are the same
    // topics, solved and reported under the catalog's own names.
    const std::string requested = lower(spec.topic);
    if (requested == "linear_equations" || requested == "quadratic_equations") {
        ProblemSpec singular = spec;
        singular.topic = requested.substr(0, requested.size() - 1);
        return solve_algebra(singular);
    }
    SolutionBundle bundle;
    bundle.domain = spec.domain.empty() ? "algebra" : spec.domain;
    bundle.topic = spec.topic.empty() ? "simplify" : spec.topic;
    const std::string text = trim(spec.input);
    if (text.empty()) throw std::runtime_error("Enter an expression");
    const std::string compact = compact_text(text);
    const std::string topic = lower(spec.topic);

    // The numerator's parentheses are required together: without them the text means
    // ax² + c/(x − 1), which is no cancellation.
    if (const std::optional<algebra::Cancellation> shape = algebra::cancellation_shape(compact)) {
        return solved_as(cancel(std::move(bundle), *shape), spec, topic, "simplify");
    }

    const bool factor_request = compact.size() > 5 && compact.compare(0, 6, "factor") == 0;
    const std::string candidate = factor_request ? compact.substr(6) : compact;

    // An explicit "factor" request outranks the simplification topic: the polynomial reader
    // cannot read the word, and the request names what the user wants.
    if (!factor_request && is_simplification(spec.topic) && !contains(compact, "=") && contains(compact, "x") &&
        !contains(compact, "sin") && !contains(compact, "cos") && !contains(compact, "exp")) {
        return solve_polynomial_algebra(spec);
    }

    const bool factorise = factor_request || topic == "factorisation" || topic == "factorization";
    if (const std::optional<algebra::Quadratic> shape = algebra::quadratic_shape(candidate)) {
        return solved_as(poly::with_twins([&](auto twin) {
                             using Number = decltype(twin);
                             return quadratic(bundle, typed_coefficient<Number>(std::string(shape->a)),
                                              typed_coefficient<Number>(std::string(shape->b)),
                                              typed_coefficient<Number>(std::string(shape->c)), factorise);
                         }),
                         spec, topic, "");
    }
    // A simplification topic in any case keeps its polynomial answer for these texts ("x^2 - 4");
    // only text that would otherwise be evaluated as a number, or a factor request, is taken.
    const bool simplification = !factor_request && is_simplification(topic);
    if (const std::optional<QuadraticTerms> terms = quadratic_with_terms_left_out(candidate); terms && !simplification) {
        return solved_as(poly::with_twins([&](auto twin) {
                             using Number = decltype(twin);
                             using Coefficient = TypedCoefficient<Number>;
                             const Coefficient a = typed_coefficient<Number>(terms->a);
                             const Coefficient b = terms->b ? typed_coefficient<Number>(*terms->b) : Coefficient{};
                             const Coefficient c = terms->c ? typed_number<Number>(*terms->c) : Coefficient{};
                             return quadratic(bundle, a, b, c, factorise);
                         }),
                         spec, topic, "");
    }

    if (const std::optional<algebra::Linear> shape = algebra::linear_shape(compact); shape && !contains(shape->rhs, "x")) {
        return solved_as(linear(std::move(bundle), *shape), spec, topic, "linear_equation");
    }

    if (compact == "sin(x)^2+cos(x)^2" || compact == "cos(x)^2+sin(x)^2") {
        bundle.answer = "1";
        bundle.steps.push_back({"TRIG_PYTHAGOREAN_IDENTITY", "Use sin²(x) + cos²(x) = 1.", "1"});
        bundle.verification = {VerificationStatus::verified_exact, "trigonometric identity", "Pythagorean identity"};
        return solved_as(std::move(bundle), spec, topic, "trigonometry");
    }

    if (contains(text, "=")) {
        // An equation whose x terms cancel keeps the request's topic; it is a degenerate linear one.
        SolutionBundle equation = solve_polynomial_algebra(spec);
        const std::string family = equation.topic == spec.topic ? "linear_equation" : equation.topic;
        return solved_as(std::move(equation), spec, topic, family);
    }
    if (is_simplification(topic) && contains(text, "x") && !contains(text, "exp")) {
        return solve_polynomial_algebra(spec);
    }

    // The calculator's second computation, in Wide from the typed text, is the independent
    // evaluation: it confirms the digits shown, and only those are shown.
    ArithmeticParser parser{text, 0, 0};
    const ArithmeticParser::Reading reading = parser.evaluate();
    bundle.answer = reading.text;
    if (parser.angle_dependent) bundle.assumptions.emplace_back("Angles are in radians.");
    bundle.steps.push_back({"ALG_EVALUATE", "Respect parentheses, powers, multiplication/division, then addition/subtraction.",
                            bundle.answer});
    // "Exact" is kept for a text that is the value of the numbers as typed; any other value is
    // as good as the bound of the computation that decided it, which the record states.
    if (reading.exact) {
        bundle.verification = {VerificationStatus::verified_exact, "independent parser evaluation", "no variables present"};
    } else if (!reading.wide) {
        bundle.verification = {VerificationStatus::verified_numerical, "bounded double evaluation",
                               certified_evidence("value", reading.bound)};
    } else if (reading.zero_on_scale) {
        bundle.verification = {VerificationStatus::verified_numerical, "bounded 113-bit recomputation",
                               zero_on_scale_evidence("value", reading.distance, reading.scale)};
    } else {
        bundle.verification = {VerificationStatus::verified_numerical, "bounded 113-bit recomputation",
                               recomputed_evidence("value", reading.bound, reading.difference)};
    }
    if (reading.digits < shown_digits) {
        bundle.warnings.push_back(fewer_digits_warning(reading.cause, reading.digits));
        bundle.verification.evidence += "; a 113-bit evaluation with carried rounding bounds confirms " +
                                        std::to_string(reading.digits) + " significant digits";
    }
    return solved_as(std::move(bundle), spec, topic, "numeric_evaluation");
}

}  // namespace vantrel
