#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/filter.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/shown.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using Complex = std::complex<double>;
using digital::integer_power;

std::string fmt(double value) { return format(value, 12); }

// Coefficient k of a list, 0 beyond its end.
double coefficient(const std::vector<double>& list, std::size_t k) { return k < list.size() ? list[k] : 0.0; }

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

// The pole case of a denominator 1 + a1 z⁻¹ + a2 z⁻², given h0, h1 and h2.
Causal second_order(Causal cz, double a1, double a2, double h2, const std::vector<double>& num) {
    const std::string head = "h[0]=" + fmt(cz.h0) + "; h[n]=";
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
    const auto numerator_at = [&](Complex pole) { return (coefficient(num, 0) * pole + coefficient(num, 1)) * pole + coefficient(num, 2); };
    cz.r1 = numerator_at(cz.p1) / (cz.p1 - cz.p2);
    cz.r2 = numerator_at(cz.p2) / (cz.p2 - cz.p1);
    cz.radius = std::max(std::abs(cz.p1), std::abs(cz.p2));
    cz.text = head + "(" + complex_text(cz.r1) + ")*(" + complex_text(cz.p1) + ")^(n−1)+(" + complex_text(cz.r2) + ")*(" +
              complex_text(cz.p2) + ")^(n−1), n≥1";
    return cz;
}

Causal resolve(const digital::Filter& filter) {
    const std::vector<double>& num = filter.numerator;
    const std::vector<double>& den = filter.denominator;
    const double a1 = coefficient(den, 1), a2 = coefficient(den, 2);
    Causal cz;
    cz.h0 = coefficient(num, 0);
    cz.h1 = coefficient(num, 1) - a1 * cz.h0;
    const double h2 = coefficient(num, 2) - a1 * cz.h1 - a2 * cz.h0;
    if (den.size() == 3) return second_order(std::move(cz), a1, a2, h2, num);
    if (den.size() == 2) {
        cz.kind = Causal::Kind::single;
        cz.p = -a1;
        cz.radius = std::fabs(a1);
        // Its text shows h[1] as the samples do (`solve`).
        return cz;
    }
    cz.kind = Causal::Kind::finite;
    cz.numerator = num;
    cz.text = "h[n] equals the supplied numerator coefficient b[n] where defined and is zero elsewhere.";
    return cz;
}

Complex polynomial_at(const std::vector<double>& c, Complex w) {
    Complex acc = 0.0;
    for (std::size_t k = c.size(); k-- > 0;) acc = acc * w + c[k];
    return acc;
}

struct InverseZ {
    Causal cz;
    std::vector<double> samples;  // h[0] … h[count − 1]
    double residual = 0.0;
    digital::Stability stability;
    // The samples with their bounds, and as shown: 0 where zero on their scale.
    std::vector<Estimate> estimates;
    std::vector<double> shown;
    Showing showing;
};

// The closed form's samples against the unit impulse filtered through the recurrence. Each is
// measured against the largest reference sample so far: a decayed tail carries the rounding of
// the larger samples it came from, and a sequence of any scale is checked as strictly. The
// filtered impulse's bound makes each sample's: its distance from that reference and the
// reference's own bound, on the reference's scale; the listed samples that this leaves unsettled
// take the impulse filtered in long double from the typed coefficients as their twin.
// The samples the answer lists.
constexpr std::size_t kListed = 16;

double recurrence_residual(const digital::Filter& filter, const Causal& cz, std::vector<double>& samples,
                           std::vector<Estimate>& estimates) {
    std::vector<double> impulse(samples.size(), 0.0);
    impulse[0] = 1.0;
    const std::vector<double> past_input(filter.numerator.size() - 1, 0.0), past_output(filter.denominator.size() - 1, 0.0);
    digital::FilterRun reference = digital::filter_samples(filter, impulse, past_input, past_output);
    double residual = reference.max_replay_error;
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
        peak = std::max(peak, std::fabs(ref));
        residual = larger(residual, relative_error(std::abs(h - ref), std::max(peak, size)));
        Estimate& rec = reference.output_estimates[n];
        rec = {samples[n], (std::fabs(samples[n] - ref) + rec.bound) * (1.0 + 4.0 * unit), rec.scale};
    }
    digital::refine_outputs(reference, filter, impulse, past_input, past_output, kListed);
    estimates = std::move(reference.output_estimates);
    return residual;
}

// The closed form transformed back against b/a at 12 points outside the pole radius.
double forward_residual(const digital::Filter& filter, const Causal& cz) {
    double residual = 0.0;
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
    return residual;
}

InverseZ solve(const Json& request) {
    request.only({"operation", "numerator", "denominator", "count"});
    const digital::Filter filter = digital::read_filter(request);
    const std::size_t na = filter.denominator.size(), nb = filter.numerator.size();
    if (na > 3 || (na > 1 && nb > na)) {
        fail("Causal rational inverse Z supports denominator degree 1–2 with numerator degree no larger, or a finite FIR "
             "numerator with denominator 1");
    }
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(2, 512) : 64;
    InverseZ r;
    r.cz = resolve(filter);
    r.samples.resize(static_cast<std::size_t>(count));
    r.residual = recurrence_residual(filter, r.cz, r.samples, r.estimates);
    r.shown = r.showing.settle(r.estimates);
    if (r.cz.kind == Causal::Kind::single) {
        // h[1] is the coefficient of the closed form.
        r.cz.text = "h[0]=" + fmt(r.cz.h0) + "; h[n]=" + r.showing.text(r.estimates[1]) + "*(" + fmt(r.cz.p.real()) +
                    ")^(n−1), n≥1";
    }
    r.residual = larger(r.residual, forward_residual(filter, r.cz));
    r.stability = digital::schur_stability(filter.denominator);
    return r;
}

void write_chart(JsonWriter& w, const InverseZ& r) {
    w.begin_object();
    write_kind(w, "Causal impulse response versus sample index");
    write_plot(w, Plot("Causal impulse response versus sample index", {"Sample index", "samples"},
                       {"Causal impulse response", "signal units"}));
    w.key("points");
    write_points(w, r.shown, 1.0, 0.0);
    w.member("pole_case", r.cz.word()).key("pole_radius");
    write_finite(w, r.cz.radius);
    w.key("samples");
    write_values(w, r.shown);
    w.key("stability");
    digital::write_stability(w, r.stability);
    w.end_object();
}

SolutionBundle report(InverseZ& r) {
    const bool finite = r.cz.kind == Causal::Kind::finite;
    const std::string counted = std::to_string(r.samples.size());
    SolutionBundle bundle = signals_bundle("inverse_z_transform");
    bundle.answer = r.cz.text + "\nCausal: h[n]=0 for n<0.\n" +
                    (finite ? std::string("Finite impulse response; no nonzero finite poles.\n")
                            : "Sufficient causal ROC: |z| > " + fmt(r.cz.radius) +
                                  " (may be larger than necessary after exact cancellation).\n") +
                    "First samples: " + r.showing.preview(r.estimates, kListed);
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
         r.cz.text},
        {"INVERSE_Z_RECURRENCE_CHECK",
         "Compare every displayed closed-form sample with an independently filtered unit impulse, including explicit "
         "zero initial history.",
         counted + " time samples checked"},
        {"INVERSE_Z_FORWARD_CHECK",
         "Transform the closed-form infinite causal expression back to a rational function and compare at 12 complex "
         "points in the ROC.",
         "maximum combined normalized residual=" + fmt(r.residual)},
    };
    bundle.assumptions = {
        "The ROC/causality choice is essential: the same rational expression can have different noncausal inverse "
        "sequences. Only the causal interpretation is implemented here.",
        "Real coefficient degree 1–2 denominator, or a finite FIR. Repeated poles use a scale-relative 1e−12 "
        "discriminant tolerance.",
        "Pole-zero cancellation is not symbolically certified. The reported denominator pole radius gives a "
        "sufficient, possibly conservative ROC.",
    };
    if (r.stability.status != "strictly_stable") bundle.warnings.push_back(r.stability.reason);
    record_check(bundle, r.residual, "impulse-recurrence and forward Z-transform reconstruction",
                 counted + " samples and 12 complex points checked" + r.showing.evidence(), 1e-7, digital_check);
    r.showing.warn(bundle);
    JsonWriter w = bundle.visual.writer();
    write_chart(w, r);
    return bundle;
}

}  // namespace

SolutionBundle inverse_z_transform(const Json& request) {
    InverseZ r = solve(request);
    return report(r);
}

}  // namespace vantrel::workbench
