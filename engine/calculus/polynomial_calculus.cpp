#include "engine/calculus/polynomial_calculus.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"

namespace vantrel::poly {
namespace {

using Real = long double;

// The points the derivative check samples f at: each sample point x, then x + h, x + 2h, x - h
// and x - 2h; the derivative is sampled at x itself.
constexpr Real samples[] = {-1.25L, -0.5L, 0.0L, 0.5L, 1.25L};
constexpr Real h = 1e-4L;
constexpr Real two_h = 2e-4L;
constexpr int offsets_per_sample = 5;
// Every power a polynomial of degree at most 32 takes.
constexpr std::size_t tabled_powers = 33;

// Every exponent of the power table is multiplied by this volatile one, which no compiler may
// read ahead of running: folded at compile time a power is rounded exactly, the library's pow
// is not always, and the figure the check prints is the rounding noise of the library's powers.
const volatile Real unit_exponent = 1;

// t^i for every checked point t and i below tabled_powers, computed once with the same pow
// call the sums would make, so that a table entry is the very value the call would give.
struct PowerTable {
    Real power[std::size(samples) * offsets_per_sample][tabled_powers];
};

const PowerTable& power_table() {
    static const PowerTable table = [] {
        PowerTable t{};
        for (std::size_t k = 0; k < std::size(samples); ++k) {
            const Real x = samples[k];
            const Real points[offsets_per_sample] = {x, x + h, x + two_h, x - h, x - two_h};
            for (int j = 0; j < offsets_per_sample; ++j) {
                for (std::size_t i = 0; i < tabled_powers; ++i) {
                    const Real exponent = unit_exponent * static_cast<Real>(i);
                    t.power[k * offsets_per_sample + static_cast<std::size_t>(j)][i] = std::pow(points[j], exponent);
                }
            }
        }
        return t;
    }();
    return table;
}

// p(t) as the ascending sum of p[i]·t^i, each power taken separately in extended precision;
// `point` is t's row of the power table.
Real sum_of_powers(const Polynomial& p, Real t, std::size_t point) {
    const Real* powers = power_table().power[point];
    Real sum = 0;
    for (std::size_t i = 0; i < p.coefficients.size(); ++i) {
        const Real power = i < tabled_powers ? powers[i] : std::pow(t, static_cast<Real>(i));
        sum += static_cast<Real>(p.coefficients[i]) * power;
    }
    return sum;
}

}  // namespace

Polynomial single_term(double value, std::size_t power) {
    Polynomial term{std::vector<double>(power + 1, 0.0)};
    term.coefficients[power] = value;
    return term;
}

void derivative_steps(SolutionBundle& bundle, const Polynomial& f) {
    bundle.steps.push_back({"POLY_NORMALIZE", "Expand products and powers, then collect coefficients of equal powers of x.",
                            "f(x) = " + f.text()});
    for (std::size_t n = f.coefficients.size(); n-- > 0;) {
        const double c = f.coefficients[n];
        if (c == 0.0) continue;
        if (n >= 1) {
            const std::string exponent = std::to_string(n);
            bundle.steps.push_back(
                {"CALC_POWER_RULE",
                 "Multiply the coefficient " + format(c) + " by the exponent " + exponent +
                     ", then reduce the exponent by one.",
                 "d/dx(" + format(c) + "x^" + exponent + ") = " +
                     single_term(finite(static_cast<double>(n) * c), n - 1).text()});
        } else {
            bundle.steps.push_back({"CALC_CONSTANT", "A constant does not change as x changes, so its derivative is zero.",
                                    "d/dx(" + format(c) + ") = 0"});
        }
    }
    if (f.coefficients.size() == 1 && f.coefficients[0] == 0.0) {
        bundle.steps.push_back({"CALC_ZERO", "The zero function has zero slope everywhere.", "d/dx(0) = 0"});
    }
}

Verification verify_derivative(const Polynomial& f, const Polynomial& derivative) {
    constexpr Real twelve_h = 0.0012L;
    Real maximum = 0;
    for (std::size_t k = 0; k < std::size(samples); ++k) {
        const Real x = samples[k];
        const std::size_t row = k * offsets_per_sample;
        Real estimate = 8 * sum_of_powers(f, x + h, row + 1);
        estimate -= sum_of_powers(f, x + two_h, row + 2);
        estimate -= 8 * sum_of_powers(f, x - h, row + 3);
        estimate += sum_of_powers(f, x - two_h, row + 4);
        estimate /= twelve_h;
        const Real exact = sum_of_powers(derivative, x, row);
        Real error = std::fabs(exact - estimate);
        if (std::fabs(exact) > 1) error /= std::fabs(exact);
        if (error > maximum) maximum = error;  // a NaN error never replaces the maximum
    }
    Verification record;
    record.status = std::isfinite(maximum) && maximum <= 1e-7L ? VerificationStatus::verified_numerical
                                                                : VerificationStatus::not_verified;
    record.method = "five-point finite-difference cross-check";
    record.evidence = "Five sample points; maximum scaled error = " + format(static_cast<double>(maximum)) +
                      "; tolerance = 1e-7. Sampling is not a symbolic proof.";
    return record;
}

void attach_chart(SolutionBundle& bundle, const Polynomial& f, double a, double b) {
    if (a == b) {
        a -= 1;
        b += 1;
    }
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double width = hi - lo;
    // The points are computed now, so that a preview that cannot be drawn is known at once; they
    // are written as text only when the bundle is.
    auto points = std::make_shared<std::vector<double>>();
    points->reserve(2 * 129);
    for (int i = 0; i <= 128; ++i) {
        // 0.0078125 is exactly 1/128, so the ends land on lo and hi.
        const double x = (static_cast<double>(i) * width) * 0.0078125 + lo;
        // Horner's rule as evaluate() applies it. A step that leaves the finite range leaves every
        // later one outside it too (an infinity times x or plus a coefficient is infinite or not a
        // number), so the last value alone tells whether the point can be drawn.
        double y = 0.0;
        for (std::size_t k = f.coefficients.size(); k-- > 0;) y = y * x + f.coefficients[k];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            bundle.warnings.emplace_back(
                "The optional preview exceeded the finite plotting range; the algebraic answer is retained.");
            return;
        }
        points->insert(points->end(), {x, y});
    }
    bundle.visual = Visual::deferred(
        [points](JsonWriter& w) {
            w.begin_object().member("kind", "trajectory").member("label", "Polynomial f(x)").key("points").begin_array();
            for (std::size_t i = 0; i < points->size(); i += 2) {
                w.begin_array().number((*points)[i], 12).number((*points)[i + 1], 12).end_array();
            }
            w.end_array().end_object();
        },
        8192);
}

}  // namespace vantrel::poly
