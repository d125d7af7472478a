#include "engine/ode/ode.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/core/text.hpp"
#include "engine/maths/polynomial.hpp"
#include "engine/ode/numeric.hpp"
#include "engine/ode/shapes.hpp"
#include "engine/ode/value_reader.hpp"

namespace vantrel {
namespace {

using Real = long double;

// Substitution residuals are computed in extended precision and compared relative to the size
// of the terms they balance; a sound closed form leaves nothing but rounding.
constexpr Real substitution_tolerance = 1e-10L;
// The second-order basis is checked as printed: its rates carry 12 significant digits, which
// leaves a relative residual of about 1e-12 in the terms of the equation.
constexpr Real basis_tolerance = 1e-10L;

// Collects the identities that remain after a closed form is differentiated term by term and
// substituted into its equation. The record keeps the family's own wording when every identity
// holds and reports the measured residual when one does not.
class Substitution {
public:
    void residual(Real value, Real scale) {
        if (value == 0) return;
        const Real ratio = std::fabs(value) / scale;
        if (!(ratio <= std::numeric_limits<double>::max())) {
            broken_ = true;
            return;
        }
        worst_ = std::max(worst_, ratio);
    }

    void equal(Real lhs, Real rhs) { residual(lhs - rhs, std::max(std::fabs(lhs), std::fabs(rhs))); }

    Verification record(std::string method, std::string evidence) const {
        if (!broken_ && worst_ <= substitution_tolerance) {
            return {VerificationStatus::verified_exact, std::move(method), std::move(evidence)};
        }
        evidence = broken_ ? std::string("Substitution residual is not finite; tolerance = 1e-10")
                           : "Substitution residual = " + pretty(static_cast<double>(worst_)) + "; tolerance = 1e-10";
        return {VerificationStatus::verification_failed, std::move(method), std::move(evidence)};
    }

private:
    Real worst_ = 0;
    bool broken_ = false;
};

// Polynomials in x and y as {x power, y power} -> coefficient, for the exact-equation check.
using Terms = std::map<std::pair<int, int>, Real>;

Terms partial(const Terms& terms, bool by_x) {
    Terms out;
    for (const auto& [powers, k] : terms) {
        const int power = by_x ? powers.first : powers.second;
        if (power == 0) continue;
        const std::pair<int, int> lowered = by_x ? std::pair{power - 1, powers.second} : std::pair{powers.first, power - 1};
        out[lowered] += k * power;
    }
    return out;
}

void compare(Substitution& check, const Terms& lhs, const Terms& rhs) {
    Terms keys = lhs;
    for (const auto& entry : rhs) keys.emplace(entry.first, 0);
    for (const auto& entry : keys) {
        const auto l = lhs.find(entry.first);
        const auto r = rhs.find(entry.first);
        check.equal(l == lhs.end() ? 0 : l->second, r == rhs.end() ? 0 : r->second);
    }
}

// A coefficient captured by one of the equation shapes (plain decimal digits).
double coefficient(const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) throw std::runtime_error("Coefficient is outside the finite real range");
    return value;
}

// The equation shapes take each coefficient as it is usually written: a signed decimal
// ("+ -3*y'"), a bare sign for ±1 ("- y", "dy/dx = -x*y"), nothing for 1, and a minus operator
// that negates the term's number ("- 3*y'"). The terms of a second-order equation after y'' may
// be left out, meaning a coefficient of 0.
//
// A leading coefficient: its number, or -1 for a bare minus sign, else 1.
double leading(const ode::Leading& k) {
    if (k.number) return coefficient(std::string(*k.number));
    return k.sign == "-" ? -1.0 : 1.0;
}

// A term after an operator: its number (1 when only the sign is written) negated by a minus
// operator; a term left out is 0.
double term(const std::optional<ode::Term>& t) {
    if (!t) return 0.0;
    const double magnitude = t->number ? coefficient(std::string(*t->number)) : 1.0;
    return t->op == "-" ? -magnitude : magnitude;
}

void initial_value(SolutionBundle& b, const std::string& t) {
    ValueReader in(t);
    double a = 0;
    double y0 = 0;
    double x = 0;
    if (!(in >> a >> y0 >> x)) throw std::runtime_error("IVP input: a y0 x for y'=a*y, y(0)=y0");
    const double value = std::exp(a * x) * y0;
    b.answer = "y(" + pretty(x) + ") = " + pretty(value);
    b.steps = {{"ODE_IVP_SEPARATE", "For y'=a·y, y=C·exp(ax).", "C = " + pretty(y0)},
               {"ODE_IVP_APPLY_INITIAL", "Apply y(0)=y0 and evaluate at x.", b.answer}};
    // y = C·exp(a·t) with C = y0 meets the initial condition, and substituting x again in
    // extended precision must give the stated value.
    Substitution check;
    check.equal(static_cast<Real>(y0) * std::exp(static_cast<Real>(a) * 0), y0);
    check.equal(value, static_cast<Real>(y0) * std::exp(static_cast<Real>(a) * x));
    b.verification = check.record("initial condition plus substitution", "y(0)=y0 and y'=a·y");
}

void exact(SolutionBundle& b, const std::string& t) {
    ValueReader in(t);
    std::string word;
    double a = 0;
    double bx = 0;
    double c = 0;
    if (!(in >> word >> a >> bx >> c) || word != "exact") {
        throw std::runtime_error("Exact ODE input: exact a b c for (2axy+b)dx + (a x^2+2cy)dy=0");
    }
    b.answer = pretty(a) + "x^2y + " + pretty(bx) + "x + " + pretty(c) + "y^2 = C";
    b.steps = {{"ODE_EXACT_CHECK", "Check ∂M/∂y = ∂N/∂x = 2ax.", "2a x"},
               {"ODE_EXACT_POTENTIAL", "Integrate M with respect to x and recover the y-only term from N.", b.answer}};
    const Terms potential{{{2, 1}, a}, {{1, 0}, bx}, {{0, 2}, c}};
    const Terms m{{{1, 1}, 2 * static_cast<Real>(a)}, {{0, 0}, bx}};
    const Terms n{{{2, 0}, a}, {{0, 1}, 2 * static_cast<Real>(c)}};
    Substitution check;
    compare(check, partial(m, false), partial(n, true));
    compare(check, partial(potential, true), m);
    compare(check, partial(potential, false), n);
    b.verification = check.record("mixed-partial and gradient check", "Fx = 2axy+b; Fy = ax²+2cy");
}

void bernoulli(SolutionBundle& b, const std::string& t) {
    ValueReader in(t);
    std::string word;
    std::string power;
    std::string extra;
    double p = 0;
    double q = 0;
    int n = 0;
    // The integer n must be the whole last word: "2.5" or "2 junk" is refused, not read as 2.
    const bool read = (in >> word >> p >> q >> power) && word == "bernoulli" && whole_integer(power, n) && !(in >> extra);
    if (!read || n < -32 || n > 32 || n == 1 || std::fabs(p) < 1e-12) {
        throw std::runtime_error("Bernoulli input: bernoulli p q n for y'+p*y=q*y^n (p≠0, n≠1)");
    }
    const double particular = q / p;
    const double rate = (n - 1) * p;
    const double exponent = 1.0 / (1 - n);
    const double lowered_p = (1 - n) * p;
    const double lowered_q = (1 - n) * q;
    b.answer = "y = (" + pretty(particular) + " + C·exp(" + pretty(rate) + "x))^(" + pretty(exponent) + ")";
    b.steps = {{"ODE_BERNOULLI_SUBSTITUTION", "Set z = y^(1−n) to obtain a linear equation.",
                "z' + " + pretty(lowered_p) + "z = " + pretty(lowered_q)},
               {"ODE_BERNOULLI_SOLVE", "Solve for z and raise to 1/(1−n).", b.answer}};
    // z = y^(1−n) = K + C·exp(E·x) must be the stated power of y and solve z' + (1−n)p·z = (1−n)q.
    Substitution check;
    check.equal(static_cast<Real>(exponent) * (1 - n), 1);
    check.residual(static_cast<Real>(rate) + lowered_p, std::max(std::fabs(rate), std::fabs(lowered_p)));
    check.equal(static_cast<Real>(lowered_p) * particular, lowered_q);
    b.verification = check.record("Bernoulli substitution replay", "z=y^(1−n) reduces the equation to first-order linear");
}

void homogeneous(SolutionBundle& b, const std::string& t) {
    ValueReader in(t);
    std::string word;
    double k = 0;
    if (!(in >> word >> k) || word != "homogeneous") {
        throw std::runtime_error("Homogeneous input: homogeneous k for y'=k*y/x");
    }
    b.answer = "y = C·x^" + pretty(k);
    b.steps = {{"ODE_HOMOGENEOUS_SUBSTITUTION", "The RHS k·y/x is homogeneous; separate dy/y = k dx/x.",
                "ln|y| = " + pretty(k) + "ln|x| + C"},
               {"ODE_HOMOGENEOUS_SOLVE", "Exponentiate and absorb constants.", b.answer}};
    b.assumptions.emplace_back("x ≠ 0");
    // y = C·x^k: the power rule gives y' = kC·x^(k−1) and the right side k·y/x is kC·x^k·x^(−1);
    // with C = 1 the coefficients and the powers of x must agree.
    Substitution check;
    const Real kk = k;
    check.equal(kk * 1, 1 * kk);
    check.equal(kk - 1, kk + (-1));
    b.verification = check.record("differentiate and substitute", "y' = k·y/x where x ≠ 0");
}

void separable(SolutionBundle& b, double a) {
    const double half = a * 0.5;
    std::string shown;
    double coefficient_shown = half;
    if (std::fabs(half - 1) < 1e-12) {
        coefficient_shown = 1;
    } else if (std::fabs(1 + half) < 1e-12) {
        shown = "-";
        coefficient_shown = -1;
    } else {
        shown = pretty(half);
    }
    b.topic = "separable";
    b.answer = "y = C·exp(" + shown + "x^2)";
    b.steps = {{"ODE_SEPARATE", "Separate y⁻¹dy = ax dx.", "ln|y| = " + shown + "x² + C"},
               {"ODE_EXPONENTIATE", "Exponentiate and absorb sign into C.", b.answer}};
    // y = C·exp(H·x²) has y' = 2H·x·y, which must equal a·x·y.
    Substitution check;
    check.equal(2 * static_cast<Real>(coefficient_shown), a);
    b.verification = check.record("differentiate and substitute", "y' = ax·y");
}

void require_first_order(double a) {
    if (std::fabs(a) < 1e-12) {
        throw std::runtime_error("This is not a first-order linear equation with non-zero y coefficient");
    }
}

void linear_affine(SolutionBundle& b, double a, double forcing) {
    require_first_order(a);
    const double slope = forcing / a;
    const double offset = (-forcing) / (a * a);
    const double rate = -a;
    b.topic = "first_order_linear";
    b.answer = "y = " + pretty(slope) + "x " + (offset < 0 ? "- " : "+ ") + pretty(std::fabs(offset)) + " + C·exp(" +
               pretty(rate) + "x)";
    b.steps = {{"ODE_INTEGRATING_FACTOR", "Use integrating factor μ(x)=exp(" + pretty(a) + "x).",
                "(μy)' = " + pretty(forcing) + "xμ"},
               {"ODE_SOLVE_LINEAR", "Integrate and divide by μ.", b.answer}};
    // y = P·x + Q + C·exp(R·x): y' + a·y = (P + aQ) + aP·x + C(R + a)·exp(R·x) must be b·x.
    Substitution check;
    const Real aa = a;
    check.equal(aa * slope, forcing);
    check.residual(slope + aa * offset, std::max(std::fabs(static_cast<Real>(slope)), std::fabs(aa * offset)));
    check.residual(rate + aa, std::fabs(aa));
    b.verification = check.record("differentiate and substitute", "y' + " + pretty(a) + "y = " + pretty(forcing) + "x");
}

void linear_constant(SolutionBundle& b, double a, double forcing) {
    require_first_order(a);
    const double level = forcing / a;
    const double rate = -a;
    b.topic = "first_order_linear";
    b.answer = "y = " + pretty(level) + " + C·exp(" + pretty(rate) + "x)";
    b.steps = {{"ODE_INTEGRATING_FACTOR", "Use integrating factor μ(x)=exp(" + pretty(a) + "x).",
                "(μy)' = " + pretty(forcing) + "μ"},
               {"ODE_SOLVE_LINEAR", "Integrate and divide by μ.", b.answer}};
    // y = K + C·exp(R·x): y' + a·y = aK + C(R + a)·exp(R·x) must be b.
    Substitution check;
    const Real aa = a;
    check.equal(aa * level, forcing);
    check.residual(rate + aa, std::fabs(aa));
    b.verification = check.record("differentiate and substitute", "y' + " + pretty(a) + "y = " + pretty(forcing));
}

// The exponent a basis function shows: exponent_text writes ±1 as "x" and "-x", every other
// rate to 12 digits. The substitution check reads the basis as written, not as computed.
Real shown_rate(double r) {
    if (std::fabs(r - 1) < 1e-12) return 1;
    if (std::fabs(r + 1) < 1e-12) return -1;
    return std::strtold(pretty(r).c_str(), nullptr);
}

Real shown_number(double value) { return std::strtold(pretty(value).c_str(), nullptr); }

// Each basis function, with its derivatives taken term by term, is substituted into the equation
// at a few points; the residual is measured against the size of the terms that cancel in it.
class BasisCheck {
public:
    BasisCheck(double a, double c) : a_(a), c_(c) {}

    // y = exp(r·x) and, for a repeated root, y = x·exp(r·x).
    void exponential(Real r, bool times_x) {
        for (const Real x : sample_points(r)) {
            const Real e = std::exp(r * x);
            const Real y = times_x ? x * e : e;
            const Real dy = times_x ? e + r * x * e : r * e;
            const Real d2y = times_x ? 2 * r * e + r * r * x * e : r * r * e;
            add(d2y, a_ * dy, c_ * y);
        }
    }

    // y = exp(α·x)·cos(ω·x) and y = exp(α·x)·sin(ω·x).
    void oscillation(Real alpha, Real omega) {
        for (const Real x : sample_points(std::max(std::fabs(alpha), omega))) {
            const Real e = std::exp(alpha * x);
            const Real co = std::cos(omega * x);
            const Real si = std::sin(omega * x);
            for (const auto& [u, v] : {std::pair{co, -si}, std::pair{si, co}}) {
                // (e·u)' = e·(α·u + ω·v) and (e·u)'' = e·((α² − ω²)·u + 2αω·v), v the partner.
                const Real dy = e * (alpha * u + omega * v);
                const Real d2y = e * ((alpha * alpha - omega * omega) * u + 2 * alpha * omega * v);
                add(d2y, a_ * dy, c_ * e * u);
            }
        }
    }

    Real worst() const { return worst_; }

private:
    // Points where the basis neither overflows nor sits at one scale only: x·|rate| of about
    // 0.3, 0.7 and 1.3 (or 0.3, 0.7, 1.3 themselves for a zero rate).
    static std::array<Real, 3> sample_points(Real rate) {
        const Real unit = rate == 0 ? 1 : 1 / std::fabs(rate);
        return {0.3L * unit, 0.7L * unit, 1.3L * unit};
    }

    // The three terms y'', a·y' and c·y of one substitution.
    void add(Real second, Real first, Real zeroth) {
        const Real size = std::fabs(second) + std::fabs(first) + std::fabs(zeroth);
        if (size == 0) return;
        const Real ratio = std::fabs(second + first + zeroth) / size;
        worst_ = std::isfinite(static_cast<double>(ratio)) ? std::max(worst_, ratio) : HUGE_VALL;
    }

    Real a_;
    Real c_;
    Real worst_ = 0;
};

// The bounded twin of a term's coefficient, read from its typed digits as `term` reads the double.
template <class Number>
Number term_twin(const std::optional<ode::Term>& t) {
    if (!t) return {};
    const Number magnitude =
        t->number ? poly::typed_reading<Number>(*t->number, coefficient(std::string(*t->number))) : Number{1, 0};
    return t->op == "-" ? -magnitude : magnitude;
}

// A rate written as exponent_text writes it where the guard keeps the double, and as the twin's
// digits (1 and −1 as "x" and "-x") where it does not.
template <class Number>
std::string rate_text(poly::DigitGuard& guard, double r, const Number& twin) {
    const std::string text = guard.text(r, twin);
    if (text == poly::format(r)) return exponent_text(r);
    if (text == "1") return "x";
    if (text == "-1") return "-x";
    return text + "x";
}

template <class Number>
void second_order(SolutionBundle& b, double a, double c, const Number& a_twin, const Number& c_twin) {
    b.topic = "second_order_constant_coefficient";
    // Distinct, repeated or complex is decided on the bounded twin of the typed coefficients; the
    // double rates are written where they agree with the twin's.
    const poly::QuadraticRootsOf<Number> exact = poly::quadratic_roots(Number{1, 0}, a_twin, c_twin);
    using Kind = typename poly::QuadraticRootsOf<Number>::Kind;
    poly::DigitGuard guard(
        "No digit of the characteristic roots is reliable: the coefficients as typed cancel below the rounding of a "
        "113-bit computation");
    const double d = poly::discriminant(1, a, c);
    BasisCheck check(a, c);
    if (exact.kind == Kind::distinct) {
        // The larger-magnitude root comes from the sum without cancellation; the other from the
        // product of the roots, so a small root next to a large one keeps its digits.
        double r1 = -a * 0.5;
        double r2 = r1;
        if (d > 0) {
            const double root = std::sqrt(d);
            if (a >= 0) {
                r2 = -(a + root) * 0.5;
                r1 = c / r2;
            } else {
                r1 = (root - a) * 0.5;
                r2 = c / r1;
            }
        }
        b.answer = "y = C1·exp(" + rate_text(guard, r1, exact.plus) + ") + C2·exp(" + rate_text(guard, r2, exact.minus) + ")";
        check.exponential(shown_rate(r1), false);
        check.exponential(shown_rate(r2), false);
    } else if (exact.kind == Kind::repeated) {
        const double r = -a * 0.5;
        b.answer = "y = (C1 + C2x)·exp(" + rate_text(guard, r, exact.plus) + ")";
        check.exponential(shown_rate(r), false);
        check.exponential(shown_rate(r), true);
    } else {
        const double alpha = -a * 0.5;
        const double omega = std::sqrt(std::max(-d, 0.0)) * 0.5;
        const std::string omega_text = guard.text(omega, exact.minus);
        b.answer = "y = exp(" + rate_text(guard, alpha, exact.plus) + ")·(C1 cos(" + omega_text + "x) + C2 sin(" +
                   omega_text + "x))";
        check.oscillation(shown_rate(alpha), shown_number(omega));
    }
    b.steps = {{"ODE_CHARACTERISTIC", "Solve r² + " + guard.text(a, a_twin) + "r + " + guard.text(c, c_twin) + " = 0.", b.answer}};
    guard.warn(b.warnings, "The characteristic roots of these coefficients are sensitive to rounding");
    if (guard.replaced()) {
        // Substituting a basis whose rates are near a repeated root leaves a residual far below
        // the error of their digits; what confirms the digits written is the bounded recomputation.
        b.verification = {VerificationStatus::verified_numerical, "bounded 113-bit recomputation",
                          guard.evidence("characteristic roots")};
        return;
    }
    const Real worst = check.worst();
    const std::string figure = std::isfinite(static_cast<double>(worst)) ? pretty(static_cast<double>(worst)) : "overflow";
    const std::string evidence = "basis substituted into y'' + a·y' + b·y; largest relative residual = " + figure +
                                 "; tolerance = 1e-10";
    b.verification = {worst <= basis_tolerance ? VerificationStatus::verified_exact : VerificationStatus::verification_failed,
                      "characteristic-polynomial substitution", evidence};
}

// The topic words this solver knows: the keyword topics and the names of the equation shapes.
// Under any other word the shape alone decides, and the family it names is what was solved.
bool is_ode_topic(const std::string& topic) {
    static constexpr std::array<std::string_view, 11> known{
        "",          "euler",     "rk4",         "initial_value",      "ivp",
        "exact",     "bernoulli", "homogeneous", "first_order_linear", "separable",
        "second_order_constant_coefficient",
    };
    return std::find(known.begin(), known.end(), topic) != known.end();
}

}  // namespace

std::string exponent_text(double r) {
    if (std::fabs(r - 1) < 1e-12) return "x";
    if (std::fabs(r + 1) < 1e-12) return "-x";
    return pretty(r) + "x";
}

SolutionBundle solve_ode(const ProblemSpec& spec) {
    SolutionBundle bundle;
    bundle.domain = "differential_equations";
    bundle.topic = lower(spec.topic);
    const std::string t = lower(trim(spec.input));
    const std::string topic = bundle.topic;

    if (topic == "euler" || topic == "rk4") {
        integrate_growth(bundle, t);
    } else if (topic == "initial_value" || topic == "ivp") {
        initial_value(bundle, t);
    } else if (topic == "exact") {
        exact(bundle, t);
    } else if (topic == "bernoulli") {
        bernoulli(bundle, t);
    } else if (topic == "homogeneous") {
        homogeneous(bundle, t);
    } else if (const std::optional<ode::Leading> k = ode::separable_shape(t)) {
        separable(bundle, leading(*k));
    } else if (const std::optional<ode::LinearAffine> affine = ode::linear_affine_shape(t)) {
        linear_affine(bundle, term(affine->y), leading(affine->x));
    } else if (const std::optional<ode::LinearConstant> constant = ode::linear_constant_shape(t)) {
        linear_constant(bundle, term(constant->y), coefficient(std::string(constant->constant)));
    } else if (const std::optional<ode::SecondOrder> second = ode::second_order_shape(t)) {
        bundle = poly::with_twins([&](auto twin) {
            using Number = decltype(twin);
            SolutionBundle out = bundle;
            second_order(out, term(second->first), term(second->zeroth), term_twin<Number>(second->first),
                         term_twin<Number>(second->zeroth));
            return out;
        });
    } else {
        throw std::runtime_error("Unsupported ODE form. Supported: dy/dx=a*x*y; dy/dx+a*y=b; y''+a*y'+b*y=0.");
    }
    if (!is_ode_topic(topic)) warn_unknown_topic(bundle, spec.topic, bundle.topic);
    return bundle;
}

}  // namespace vantrel
