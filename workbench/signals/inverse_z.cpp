#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/filter.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using Complex = std::complex<double>;
using digital::integer_power;

std::string fmt(double value) { return format(value, 12); }

// The causal impulse response of b/a with a of length 1 to 3: the pole case, its closed form
// for n ≥ 1 (h[0] = b0), and its transform, term by term.
struct Causal {
    enum class Kind { finite, single, repeated, distinct };
    Kind kind = Kind::finite;
    std::vector<double> numerator;  // for the finite case
    double h0 = 0.0, h1 = 0.0;
    Complex p, c;            // the single or repeated pole, and C of the repeated case
    Complex p1, p2, r1, r2;  // distinct poles and their coefficients A and B
    double radius = 0.0;
    std::string text;

    const char* word() const {
        switch (kind) {
            case Kind::finite: return "finite";
            case Kind::single: return "single";
            case Kind::repeated: return "repeated";
            case Kind::distinct: return "distinct";
        }
        return "finite";
    }

    Complex sample(std::size_t n) const {
        if (kind == Kind::finite) return n < numerator.size() ? numerator[n] : 0.0;
        if (n == 0) return h0;
        const auto k = static_cast<unsigned>(n - 1);
        switch (kind) {
            case Kind::single: return h1 * integer_power(p, k);
            case Kind::repeated: return (h1 + c * static_cast<double>(k)) * integer_power(p, k);
            case Kind::distinct: return r1 * integer_power(p1, k) + r2 * integer_power(p2, k);
            case Kind::finite: break;
        }
        return 0.0;
    }

    // Σ h[n]·z^(−n) in closed form, with the sum of its terms' moduli, the size against which
    // its rounding is measured.
    std::pair<Complex, double> transform(Complex z) const {
        if (kind == Kind::finite) {
            const Complex w = 1.0 / z;
            Complex acc = 0.0;
            double size = 0.0;
            for (std::size_t k = numerator.size(); k-- > 0;) {
                acc = acc * w + numerator[k];
                size = size * std::abs(w) + std::fabs(numerator[k]);
            }
            return {acc, size};
        }
        switch (kind) {
            case Kind::single: {
                const Complex first = h1 / (z - p);
                return {h0 + first, std::fabs(h0) + std::abs(first)};
            }
            case Kind::repeated: {
                const Complex first = h1 / (z - p), second = c * p / ((z - p) * (z - p));
                return {h0 + first + second, std::fabs(h0) + std::abs(first) + std::abs(second)};
            }
            case Kind::distinct: {
                const Complex one = r1 / (z - p1), two = r2 / (z - p2);
                return {h0 + one + two, std::fabs(h0) + std::abs(one) + std::abs(two)};
            }
            case Kind::finite: break;
        }
        return {0.0, 0.0};
    }
};

Causal resolve(const digital::Filter& filter) {
    const std::vector<double>& num = filter.numerator;
    const std::vector<double>& den = filter.denominator;
    const auto coefficient = [](const std::vector<double>& list, std::size_t k) { return k < list.size() ? list[k] : 0.0; };
    const double b0 = coefficient(num, 0), b1 = coefficient(num, 1), b2 = coefficient(num, 2);
    const double a1 = coefficient(den, 1), a2 = coefficient(den, 2);
    Causal cz;
    cz.h0 = b0;
    cz.h1 = b1 - a1 * cz.h0;
    const double h2 = b2 - a1 * cz.h1 - a2 * cz.h0;
    const std::string head = "h[0]=" + fmt(b0) + "; h[n]=";

    if (den.size() == 1) {
        cz.kind = Causal::Kind::finite;
        cz.numerator = num;
        cz.text = "h[n] equals the supplied numerator coefficient b[n] where defined and is zero elsewhere.";
        return cz;
    }
    if (den.size() == 2) {
        cz.kind = Causal::Kind::single;
        cz.p = -a1;
        cz.radius = std::fabs(a1);
        cz.text = head + fmt(cz.h1) + "*(" + fmt(-a1) + ")^(n−1), n≥1";
        return cz;
    }
    const double disc = a1 * a1 - 4.0 * a2;
    // Relative to the coefficients' own size; the floor only keeps an all-zero pair repeated.
    if (std::fabs(disc) < 1e-12 * std::max({std::fabs(4.0 * a2), a1 * a1, 1e-300})) {
        cz.kind = Causal::Kind::repeated;
        const double pole = a1 * -0.5;
        if (pole == 0.0) {
            fail("Numerically degenerate repeated zero pole; remove structural zero denominator coefficients before "
                 "inversion");
        }
        cz.p = pole;
        cz.c = Complex(h2) / cz.p - cz.h1;
        cz.radius = std::fabs(pole);
        cz.text = head + "(" + complex_text(cz.h1) + "+(" + complex_text(cz.c) + ")*(n−1))*(" + complex_text(cz.p) +
                  ")^(n−1), n≥1";
        return cz;
    }
    cz.kind = Causal::Kind::distinct;
    if (disc > 0.0) {
        // The root of larger magnitude comes without cancellation; the other from the product
        // of the roots, a2.
        const double q = -0.5 * (a1 + std::copysign(std::sqrt(disc), a1));
        cz.p1 = q;
        cz.p2 = a2 / q;
    } else {
        const double imag = std::sqrt(-disc) / 2.0;
        cz.p1 = Complex(-a1 / 2.0, imag);
        cz.p2 = Complex(-a1 / 2.0, -imag);
    }
    // Each coefficient is the numerator b0·p² + b1·p + b2 at its own pole over the poles'
    // difference, equal to (h2 − p2·h1)/(p1 − p2) and h1 − A; but where the poles differ widely in
    // size, h1 − A cancels to a small coefficient that keeps only a few digits.
    const auto numerator_at = [&](Complex pole) { return (b0 * pole + b1) * pole + b2; };
    cz.r1 = numerator_at(cz.p1) / (cz.p1 - cz.p2);
    cz.r2 = numerator_at(cz.p2) / (cz.p2 - cz.p1);
    cz.radius = std::max(std::abs(cz.p1), std::abs(cz.p2));
    cz.text = head + "(" + complex_text(cz.r1) + ")*(" + complex_text(cz.p1) + ")^(n−1)+(" + complex_text(cz.r2) + ")*(" +
              complex_text(cz.p2) + ")^(n−1), n≥1";
    return cz;
}

Complex polynomial_at(const std::vector<double>& c, Complex w) {
    Complex acc = 0.0;
    for (std::size_t k = c.size(); k-- > 0;) acc = acc * w + c[k];
    return acc;
}

}  // namespace

SolutionBundle inverse_z_transform(const Json& request) {
    using namespace digital;
    request.only({"operation", "numerator", "denominator", "count"});
    const Filter filter = read_filter(request);
    const std::size_t na = filter.denominator.size(), nb = filter.numerator.size();
    if (na > 3 || (na > 1 && nb > na)) {
        fail("Causal rational inverse Z supports denominator degree 1–2 with numerator degree no larger, or a finite FIR "
             "numerator with denominator 1");
    }
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(2, 512) : 64;
    const Causal cz = resolve(filter);

    std::vector<double> impulse(static_cast<std::size_t>(count), 0.0);
    impulse[0] = 1.0;
    const FilterRun reference =
        filter_samples(filter, impulse, std::vector<double>(nb - 1, 0.0), std::vector<double>(na - 1, 0.0));
    double residual = reference.max_replay_error;

    std::vector<double> samples(impulse.size());
    double peak = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const Complex h = cz.sample(n);
        const double size = std::abs(h);
        if (!std::isfinite(size) || size > 1e100) {
            fail("Inverse Z samples overflowed. The causal sequence may be unstable; reduce the sample count or inspect "
                 "the poles.");
        }
        samples[n] = h.real();
        const double ref = reference.outputs[n];
        // Against the largest reference sample so far: a decayed tail carries the rounding of the
        // larger samples it came from, and a sequence of any scale is checked as strictly.
        peak = std::max(peak, std::fabs(ref));
        residual = larger(residual, relative_error(std::abs(h - ref), std::max(peak, size)));
    }

    for (int m = 0; m < 12; ++m) {
        const double radius = 1.0 + cz.radius + 0.11 * m;
        const double angle = 0.17 * (m + 1);
        const double cosine = m == 0 ? 0.9855847669095608 : std::cos(angle);
        const double sine = m == 0 ? 0.16918234906699603 : std::sin(angle);
        const Complex z(radius * cosine, radius * sine);
        const Complex w = 1.0 / z;
        const Complex rational = polynomial_at(filter.numerator, w) / polynomial_at(filter.denominator, w);
        const auto [closed, terms] = cz.transform(z);
        residual = larger(residual, relative_error(std::abs(closed - rational), std::max(std::abs(rational), terms)));
    }
    const Stability stability = schur_stability(filter.denominator);

    const bool finite = cz.kind == Causal::Kind::finite;
    const std::string counted = std::to_string(count);
    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = "inverse_z_transform";
    bundle.answer = cz.text + "\nCausal: h[n]=0 for n<0.\n" +
                    (finite ? std::string("Finite impulse response; no nonzero finite poles.\n")
                            : "Sufficient causal ROC: |z| > " + fmt(cz.radius) +
                                  " (may be larger than necessary after exact cancellation).\n") +
                    "First samples: " + preview(samples, 16);
    bundle.steps = {
        {"INVERSE_Z_NORMALIZE",
         "Normalize the denominator and interpret coefficients in increasing powers of z⁻¹. Choose the causal "
         "(right-sided) inverse explicitly.",
         "H(z) = (b0+b1z⁻¹+b2z⁻²)/(1+a1z⁻¹+a2z⁻²)"},
        {"INVERSE_Z_INITIAL_SAMPLES",
         "Compute the first impulse samples directly from the recurrence to retain feedthrough and numerator terms "
         "before resolving the tail.",
         "h0=b0; h1=b1−a1h0; h2=b2−a1h1−a2h0"},
        {"INVERSE_Z_POLES",
         "Resolve the causal tail using one pole, two distinct poles or a repeated pole. Complex-conjugate terms combine "
         "to real samples.",
         cz.text},
        {"INVERSE_Z_RECURRENCE_CHECK",
         "Compare every displayed closed-form sample with an independently filtered unit impulse, including explicit "
         "zero initial history.",
         counted + " time samples checked"},
        {"INVERSE_Z_FORWARD_CHECK",
         "Transform the closed-form infinite causal expression back to a rational function and compare at 12 complex "
         "points in the ROC.",
         "maximum combined normalized residual=" + fmt(residual)},
    };
    bundle.assumptions = {
        "The ROC/causality choice is essential: the same rational expression can have different noncausal inverse "
        "sequences. Only the causal interpretation is implemented here.",
        "Real coefficient degree 1–2 denominator, or a finite FIR. Repeated poles use a scale-relative 1e−12 "
        "discriminant tolerance.",
        "Pole-zero cancellation is not symbolically certified. The reported denominator pole radius gives a "
        "sufficient, possibly conservative ROC.",
    };
    if (stability.status != "strictly_stable") bundle.warnings.push_back(stability.reason);
    checked(bundle, residual, "impulse-recurrence and forward Z-transform reconstruction",
            counted + " samples and 12 complex points checked", 1e-7);

    Json::Object chart = signal_chart("Causal impulse response versus sample index", plot_points(samples, 1.0, 0.0));
    chart["samples"] = array_json(samples);
    chart["pole_radius"] = Json(cz.radius);
    chart["stability"] = stability_json(stability);
    chart["pole_case"] = Json(cz.word());
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
