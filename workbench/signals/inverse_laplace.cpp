#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
    double p = 0.0, c = 0.0;                  // single and repeated poles
    double p1 = 0.0, p2 = 0.0, r1 = 0.0, r2 = 0.0;  // distinct real poles, p1 > p2
    double alpha = 0.0, beta = 0.0, b = 0.0;  // complex pair alpha ± j beta
    double sigma = 0.0;
    std::string text;

    double f(double t) const {
        switch (kind) {
            case Kind::single: return b0 * std::exp(p * t);
            case Kind::repeated: return (b1 + c * t) * std::exp(p * t);
            case Kind::distinct: return r1 * std::exp(p1 * t) + r2 * std::exp(p2 * t);
            case Kind::complex_pair:
                return std::exp(alpha * t) * (b1 * std::cos(beta * t) + b * std::sin(beta * t));
        }
        return 0.0;
    }

    Complex transform(Complex s) const {
        switch (kind) {
            case Kind::single: return b0 / (s - p);
            case Kind::repeated: return b1 / (s - p) + c / ((s - p) * (s - p));
            case Kind::distinct: return r1 / (s - p1) + r2 / (s - p2);
            case Kind::complex_pair: return (b1 * (s - alpha) + b * beta) / ((s - alpha) * (s - alpha) + beta * beta);
        }
        return 0.0;
    }

    // The sum of the magnitudes of the transform's terms at s: the size against which its
    // rounding is measured, which stays that of the data where the terms cancel.
    double size(Complex s) const {
        switch (kind) {
            case Kind::single: return std::abs(b0 / (s - p));
            case Kind::repeated: return std::abs(b1 / (s - p)) + std::abs(c / ((s - p) * (s - p)));
            case Kind::distinct: return std::abs(r1 / (s - p1)) + std::abs(r2 / (s - p2));
            case Kind::complex_pair:
                return (std::abs(b1 * (s - alpha)) + std::fabs(b * beta)) /
                       std::abs((s - alpha) * (s - alpha) + beta * beta);
        }
        return 0.0;
    }
};

PoleCase resolve(const std::vector<double>& a, const std::vector<double>& numerator) {
    PoleCase pc;
    pc.b0 = numerator.back();
    pc.b1 = numerator.size() == 2 ? numerator.front() : 0.0;
    const double a1 = a[1];
    if (a.size() == 2) {
        pc.kind = PoleCase::Kind::single;
        pc.p = -a1;
        pc.sigma = pc.p;
        pc.text = fmt(pc.b0) + "*exp(" + fmt(pc.p) + "*t)";
        return pc;
    }
    const double a2 = a[2];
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

Complex horner(const std::vector<double>& coefficients, Complex s) {
    Complex acc = 0.0;
    for (const double c : coefficients) acc = acc * s + c;
    return acc;
}

}  // namespace

SolutionBundle inverse_laplace(const Json& request) {
    request.only({"operation", "numerator", "denominator", "duration", "count"});
    std::vector<double> numerator = analog::samples(request.at("numerator"), 2);
    std::vector<double> denominator = analog::samples(request.at("denominator"), 3);
    if (denominator.size() < 2 || denominator.front() == 0.0 || denominator.size() <= numerator.size()) {
        fail("Inverse Laplace supports strictly proper real rational functions with denominator degree 1 or 2; "
             "omit leading zeros");
    }
    const double lead = denominator.front();
    for (double& c : denominator) c /= lead;
    for (double& c : numerator) c /= lead;
    const PoleCase pc = resolve(denominator, numerator);

    const double duration = analog::bounded(request, "duration", 5.0, 1e-9, 1e6);
    const Json* count_member = request.find("count");
    const int count = count_member ? count_member->integer(2, 512) : 128;
    std::vector<double> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i * duration / (count - 1);
        const double v = pc.f(t);
        if (!std::isfinite(v) || std::fabs(v) > 1e100) fail("Time-domain result overflows; reduce the plotted duration");
        values[static_cast<std::size_t>(i)] = v;
    }

    double residual = 0.0;
    for (int k = 0; k < 12; ++k) {
        const Complex s(pc.sigma + 1.0 + 0.73 * k, 0.31 * k);
        const Complex f = horner(numerator, s) / horner(denominator, s);
        const Complex closed = pc.transform(s);
        const double scale = std::fmax(std::abs(f), pc.size(s));
        residual = larger(residual, relative_error(std::abs(closed - f), scale));
    }

    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = "inverse_laplace";
    bundle.answer = "f(t) = " + pc.text + ", t ≥ 0; zero for t < 0.\nCausal ROC: Re(s) > " + fmt(pc.sigma) +
                    " (sufficient if poles cancel).";
    bundle.steps = {
        {"NORMALIZE_RATIONAL",
         "Divide numerator and denominator by the leading denominator coefficient. Require a strictly proper rational "
         "function.",
         "denominator degree=" + std::to_string(denominator.size() - 1)},
        {"PARTIAL_FRACTIONS",
         "Resolve a single pole, two distinct real poles, a repeated real pole, or a complex-conjugate pair.",
         pc.text},
        {"FORWARD_RECONSTRUCTION",
         "Apply the forward transform to the returned time-domain terms and compare against the original rational "
         "function at 12 complex points in the ROC.",
         "maximum normalized difference=" + fmt(residual)},
    };
    bundle.assumptions = {
        "Real coefficients in descending powers of s; internal zeros must be retained. Only strictly proper "
        "denominator degree 1–2 is supported.",
        "Near-repeated poles use a scale-relative 1e−12 discriminant tolerance; verification is numerical, not an "
        "exact symbolic proof.",
    };
    analog::verify(bundle, residual, "forward-transform reconstruction", "12 complex evaluation points checked", 1e-7);

    Json::Object chart = signal_chart("Causal inverse Laplace amplitude versus seconds",
                                      plot_points(values, duration / (count - 1), 0.0));
    chart["samples"] = array_json(values);
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
