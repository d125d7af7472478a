#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using Complex = std::complex<double>;

std::string fmt(double value) { return format(value, 12); }

// The partial-fraction form of a strictly proper B(s)/A(s) whose normalised denominator is
// s + a1 or s² + a1 s + a2, with its time function, its closed-form transform and the region
// bound sigma (the largest real part of the poles).
struct PoleCase {
    enum class Kind { single, repeated, distinct, complex_pair };
    Kind kind = Kind::single;
    double b0 = 0.0, b1 = 0.0;
    double p = 0.0, c = 0.0;                        // single and repeated poles
    double p1 = 0.0, p2 = 0.0, r1 = 0.0, r2 = 0.0;  // distinct real poles, p1 > p2
    double alpha = 0.0, beta = 0.0, b = 0.0;        // complex pair alpha ± j beta
    double sigma = 0.0;
    std::string text;

    // Two close poles make r1 and r2 large and of opposite signs, so their sum of exponentials
    // would cancel; the same function is (b1 p1 + b0)·g(t) + b1·e^(p2 t) with the divided
    // difference g = (e^(p1 t) − e^(p2 t))/(p1 − p2), which is positive and formed without
    // cancellation.
    double divided_difference(double t) const {
        const double spread = p1 - p2;
        if (spread * t < 1.0) return std::exp(p2 * t) * std::expm1(spread * t) / spread;
        return (std::exp(p1 * t) - std::exp(p2 * t)) / spread;
    }

    double f(double t) const {
        switch (kind) {
            case Kind::single: return b0 * std::exp(p * t);
            case Kind::repeated: return (b1 + c * t) * std::exp(p * t);
            case Kind::distinct: return (b1 * p1 + b0) * divided_difference(t) + b1 * std::exp(p2 * t);
            case Kind::complex_pair:
                return std::exp(alpha * t) * (b1 * std::cos(beta * t) + b * std::sin(beta * t));
        }
        return 0.0;
    }

    // The largest pole magnitude, 1 when every pole is at the origin: the scale of s on which
    // the transform varies.
    double pole_scale() const {
        double largest = 0.0;
        switch (kind) {
            case Kind::single:
            case Kind::repeated: largest = std::fabs(p); break;
            case Kind::distinct: largest = std::fmax(std::fabs(p1), std::fabs(p2)); break;
            case Kind::complex_pair: largest = std::hypot(alpha, beta); break;
        }
        return largest > 0.0 ? largest : 1.0;
    }

    // The transform of f term by term, and the sum of the terms' magnitudes at s: the size
    // against which its rounding is measured.
    std::array<Complex, 2> terms(Complex s) const {
        switch (kind) {
            case Kind::single: return {b0 / (s - p), 0.0};
            case Kind::repeated: return {b1 / (s - p), c / ((s - p) * (s - p))};
            case Kind::distinct: return {(b1 * p1 + b0) / ((s - p1) * (s - p2)), b1 / (s - p2)};
            case Kind::complex_pair: {
                const Complex q = (s - alpha) * (s - alpha) + beta * beta;
                return {b1 * (s - alpha) / q, b * beta / q};
            }
        }
        return {};
    }
};

PoleCase second_order(PoleCase pc, double a1, double a2) {
    const double disc = a1 * a1 - 4.0 * a2;
    // Relative to the coefficients' own size; the floor only keeps an all-zero pair repeated.
    if (std::fabs(disc) <= 1e-12 * std::fmax(std::fmax(std::fabs(4.0 * a2), a1 * a1), 1e-300)) {
        pc.kind = PoleCase::Kind::repeated;
        pc.p = -a1 / 2.0;
        pc.c = pc.b1 * pc.p + pc.b0;
        pc.sigma = pc.p;
        pc.text = std::string("(") + fmt(pc.b1) + "+" + fmt(pc.c) + "*t)*exp(" + fmt(pc.p) + "*t)";
    } else if (disc > 0.0) {
        // The root of larger magnitude comes without cancellation; the other from the product
        // of the roots, a2. The larger root is p1, so the region of convergence stays right.
        pc.kind = PoleCase::Kind::distinct;
        const double q = -0.5 * (a1 + std::copysign(std::sqrt(disc), a1));
        const double other = a2 / q;
        pc.p1 = std::fmax(q, other);
        pc.p2 = std::fmin(q, other);
        pc.r1 = (pc.b1 * pc.p1 + pc.b0) / (pc.p1 - pc.p2);
        pc.r2 = (pc.b1 * pc.p2 + pc.b0) / (pc.p2 - pc.p1);
        pc.sigma = pc.p1;
        pc.text = fmt(pc.r1) + "*exp(" + fmt(pc.p1) + "*t)+" + fmt(pc.r2) + "*exp(" + fmt(pc.p2) + "*t)";
    } else {
        pc.kind = PoleCase::Kind::complex_pair;
        pc.alpha = -a1 / 2.0;
        pc.beta = std::sqrt(4.0 * a2 - a1 * a1) / 2.0;
        pc.b = (pc.b1 * pc.alpha + pc.b0) / pc.beta;
        pc.sigma = pc.alpha;
        pc.text = "exp(" + fmt(pc.alpha) + "*t)*(" + fmt(pc.b1) + "*cos(" + fmt(pc.beta) + "*t)+" + fmt(pc.b) +
                  "*sin(" + fmt(pc.beta) + "*t))";
    }
    return pc;
}

PoleCase resolve(const std::vector<double>& a, const std::vector<double>& numerator) {
    PoleCase pc;
    pc.b0 = numerator.back();
    pc.b1 = numerator.size() == 2 ? numerator.front() : 0.0;
    if (a.size() == 3) return second_order(std::move(pc), a[1], a[2]);
    pc.kind = PoleCase::Kind::single;
    pc.p = -a[1];
    pc.sigma = pc.p;
    pc.text = fmt(pc.b0) + "*exp(" + fmt(pc.p) + "*t)";
    return pc;
}

Complex horner(const std::vector<double>& coefficients, Complex s) {
    Complex acc = 0.0;
    for (const double c : coefficients) acc = acc * s + c;
    return acc;
}

// The largest difference between the closed form's transform and B/A at 12 points of the
// region of convergence, spaced on the scale of the poles: a fixed spacing would sit far from
// small poles, where the transform no longer shows them, and so close to large ones that the
// rounding of the coefficients alone would move the transform there by more than the tolerance.
double frequency_residual(const PoleCase& pc, const std::vector<double>& numerator,
                          const std::vector<double>& denominator) {
    const double unit = pc.pole_scale();
    double residual = 0.0;
    for (int k = 0; k < 12; ++k) {
        const Complex s(pc.sigma + unit + unit * (0.73 * k), unit * (0.31 * k));
        const Complex f = horner(numerator, s) / horner(denominator, s);
        const std::array<Complex, 2> terms = pc.terms(s);
        const double scale = std::fmax(std::abs(f), std::abs(terms[0]) + std::abs(terms[1]));
        residual = larger(residual, relative_error(std::abs(terms[0] + terms[1] - f), scale));
    }
    return residual;
}

// The time of sample i of `count` from 0 to `duration`.
double sample_time(std::size_t i, std::size_t count, double duration) {
    return static_cast<double>(i) * duration / static_cast<double>(count - 1);
}

// f(t) and t·f'(t) from the differential equation that A(s) and B(s) stand for, apart from
// any pole: f'' = −a1 f' − a2 f with f(0) = b1, f'(0) = b0 − a1 b1 (f' = −a1 f with f(0) = b0 for
// one pole), by its Taylor series at 0 in long double. Its terms u_k = f^(k)(0) t^k/k! follow
// u_k = −(a1 t/k) u_(k−1) − (a2 t²/(k(k−1))) u_(k−2); while t is within the time scale of the
// fastest pole, 40 of them reach the last bit and none is much larger than the sum.
std::array<long double, 2> series_at(const std::vector<double>& a, const std::vector<double>& numerator, double t) {
    const bool second = a.size() == 3;
    const long double a1 = a[1], a2 = second ? a[2] : 0.0L, time = t;
    const long double b0 = numerator.back(), b1 = numerator.size() == 2 ? numerator.front() : 0.0L;
    long double previous = second ? b1 : b0;
    long double current = (second ? b0 - a1 * b1 : -a1 * b0) * time;
    long double f = previous + current, slope = current;
    for (int k = 2; k < 40; ++k) {
        const long double next = -(a1 * time / k) * current - (a2 * time * time / (k * (k - 1))) * previous;
        previous = current;
        current = next;
        f += current;
        slope += k * current;
    }
    return {f, slope};
}

// The largest difference between the samples and the differential equation's own series, over
// the samples within the time scale 1/(|a1| + sqrt|a2|) of the fastest pole: where two close
// poles would cancel most. Each difference is measured against the size of the function there,
// |f| + |t·f'|, which shrinks with f near t = 0, so that a start of a few units of rounding
// cannot hide behind the values that follow.
double time_residual(const std::vector<double>& a, const std::vector<double>& numerator,
                     const std::vector<double>& values, double duration) {
    const double rate = std::fabs(a[1]) + (a.size() == 3 ? std::sqrt(std::fabs(a[2])) : 0.0);
    double residual = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double t = sample_time(i, values.size(), duration);
        if (rate * t > 1.0) break;
        const std::array<long double, 2> reference = series_at(a, numerator, t);
        const double size = static_cast<double>(std::fabs(reference[0]) + std::fabs(reference[1]));
        const double error = static_cast<double>(std::fabs(values[i] - reference[0]));
        residual = larger(residual, relative_error(error, size));
    }
    return residual;
}

struct InverseLaplace {
    std::vector<double> numerator, denominator;  // normalised by the leading denominator coefficient
    PoleCase pc;
    double duration = 0.0;
    std::vector<double> values;  // f at count times from 0 to duration
    double residual = 0.0;
};

InverseLaplace solve(const Json& request) {
    request.only({"operation", "numerator", "denominator", "duration", "count"});
    InverseLaplace r;
    r.numerator = analog::samples(request.at("numerator"), 2);
    r.denominator = analog::samples(request.at("denominator"), 3);
    if (r.denominator.size() < 2 || r.denominator.front() == 0.0 || r.denominator.size() <= r.numerator.size()) {
        fail("Inverse Laplace supports strictly proper real rational functions with denominator degree 1 or 2; "
             "omit leading zeros");
    }
    const double lead = r.denominator.front();
    for (double& c : r.denominator) c /= lead;
    for (double& c : r.numerator) c /= lead;
    r.pc = resolve(r.denominator, r.numerator);

    r.duration = analog::bounded(request, "duration", 5.0, 1e-9, 1e6);
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(2, 512) : 128;
    r.values.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        const double v = r.pc.f(sample_time(i, r.values.size(), r.duration));
        if (!std::isfinite(v) || std::fabs(v) > 1e100) fail("Time-domain result overflows; reduce the plotted duration");
        r.values[i] = v;
    }
    r.residual = larger(frequency_residual(r.pc, r.numerator, r.denominator),
                        time_residual(r.denominator, r.numerator, r.values, r.duration));
    return r;
}

SolutionBundle report(const InverseLaplace& r) {
    SolutionBundle bundle = signals_bundle("inverse_laplace");
    bundle.answer = "f(t) = " + r.pc.text + ", t ≥ 0; zero for t < 0.\nCausal ROC: Re(s) > " + fmt(r.pc.sigma) +
                    " (sufficient if poles cancel).";
    bundle.steps = {
        {"NORMALIZE_RATIONAL",
         "Divide numerator and denominator by the leading denominator coefficient. Require a strictly proper rational "
         "function.",
         "denominator degree=" + std::to_string(r.denominator.size() - 1)},
        {"PARTIAL_FRACTIONS",
         "Resolve a single pole, two distinct real poles, a repeated real pole, or a complex-conjugate pair.",
         r.pc.text},
        {"FORWARD_RECONSTRUCTION",
         "Apply the forward transform to the returned time-domain terms and compare against the original rational "
         "function at 12 complex points in the ROC.",
         "maximum normalized difference=" + fmt(r.residual)},
    };
    bundle.assumptions = {
        "Real coefficients in descending powers of s; internal zeros must be retained. Only strictly proper "
        "denominator degree 1–2 is supported.",
        "Near-repeated poles use a scale-relative 1e−12 discriminant tolerance; verification is numerical, not an "
        "exact symbolic proof.",
    };
    record_check(bundle, r.residual, "forward-transform reconstruction", "12 complex evaluation points checked", 1e-7,
                 analog_check);

    JsonWriter w = bundle.visual.writer();
    w.begin_object();
    write_kind(w, "Causal inverse Laplace amplitude versus seconds");
    write_plot(w, Plot("Causal inverse Laplace amplitude versus seconds", {"Time", "s"},
                       {"Causal inverse Laplace amplitude", "signal units"}));
    w.key("points");
    write_points(w, r.values, r.duration / static_cast<double>(r.values.size() - 1), 0.0);
    w.key("samples");
    write_values(w, r.values);
    w.end_object();
    return bundle;
}

}  // namespace

SolutionBundle inverse_laplace(const Json& request) { return report(solve(request)); }

}  // namespace vantrel::workbench
