/*
 * Turns a request of up to 16 elementary causal terms into the sum of their Laplace transforms as
 * text, together with a sufficient common region of convergence and a numerical check. solve reads
 * and validates each term. It takes the region bound from the largest rate among terms with
 * nonzero amplitude, and it compares each kernel's closed-form transform with a quadrature of its
 * defining integral. report then writes one table step per term, the joined answer and the
 * recorded check. laplace_expression builds each term's text and refuses the same unknown kinds
 * that read_term refuses.
 */
#include "workbench/signals/laplace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "workbench/signals/measure.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr const char* kKindMessage =
    "Laplace terms support exponential-weighted powers, sine and cosine, with causal delay";

// Returns 1 for n of 0 or 1, because the loop does not run. For the powers read here (0 to 12) the
// product stays an exact integer in double; 12! is 479001600.
double factorial(int n) {
    double product = 1.0;
    for (int k = 2; k <= n; ++k) product *= k;
    return product;
}

// The kernel g of the term at t (amplitude 1, no delay).
double kernel(const LaplaceTerm& term, double t) {
    // The kind was already checked by read_term, so anything that is not sine or cosine is a
    // power. std::pow(0, 0) is 1, so the power-0 kernel is 1 at t = 0 as well.
    if (term.kind == "sine") return std::sin(term.omega * t);
    if (term.kind == "cosine") return std::cos(term.omega * t);
    return std::pow(t, term.power);
}

// The kernel's closed-form transform G(p) at a real p.
double closed_form(const LaplaceTerm& term, double p) {
    const double w2 = term.omega * term.omega;
    if (term.kind == "sine") return term.omega / (p * p + w2);
    if (term.kind == "cosine") return p / (p * p + w2);
    // With p = 4 and power 0 this is 0!/4 = 0.25, which is the integral of exp(-4t) from zero to
    // infinity.
    return factorial(term.power) / std::pow(p, term.power + 1);
}

// The defining integral of the kernel at the real point rate + d, by composite Simpson
// quadrature over a span where the damping exp(-d t) leaves a negligible tail, compared with
// the closed form relative to the kernel's own size.
double kernel_difference(const LaplaceTerm& term) {
    constexpr int intervals = 4096;
    // The check uses the kernel alone, without the term's rate, amplitude or delay, so the
    // transform point is d itself. d is at least 4 and grows with omega, so the damping keeps pace
    // with the oscillation; for example, omega = 1 gives d = 4.
    const double d = std::max(term.omega / 2.0, 4.0);
    // The span (power + 50)/d ends where exp(-d·t) has fallen to exp(-(power + 50)), which is
    // enough to swamp t^power. With power 0 and d = 4 the span is 12.5, so h = 12.5/4096 ≈
    // 0.00305.
    const double h = (term.power + 50) / d / intervals;
    long double sum = 0.0L;
    for (int k = 0; k <= intervals; ++k) {
        const double t = k * h;
        // Simpson's weights 1, 4, 2, 4, …, 2, 4, 1 need an even count of subintervals, and 4096 is
        // even.
        const int weight = k == 0 || k == intervals ? 1 : (k % 2 == 1 ? 4 : 2);
        // The sum is kept in long double to limit the rounding accumulated across 4097 samples.
        sum += static_cast<long double>(weight) * static_cast<long double>(kernel(term, t) * std::exp(-d * t));
    }
    const double integral = static_cast<double>(sum * static_cast<long double>(h) / 3.0L);
    const double exact = closed_form(term, d);
    // The difference is measured relative to |G(d)|, so the check is as strict for a large omega
    // as for a small one. solve keeps the largest of these over all terms as the residual.
    return relative_error(std::fabs(integral - exact), std::fabs(exact));
}

LaplaceTerm read_term(const Json& member) {
    // Any other member name is refused. Absent members take the defaults below, and the kind
    // defaults to "power".
    member.only({"kind", "amplitude", "rate", "omega", "power", "delay"});
    LaplaceTerm term;
    term.kind = member.text("kind", "power");
    term.amplitude = analog::bounded(member, "amplitude", 1.0, -1e6, 1e6);
    term.rate = analog::bounded(member, "rate", 0.0, -100.0, 100.0);
    term.omega = analog::bounded(member, "omega", 1.0, 0.0, 1000.0);
    term.delay = analog::bounded(member, "delay", 0.0, 0.0, 100.0);
    const Json* power = member.find("power");
    // An absent power stays 0; a present one must be an integer from 0 to 12.
    term.power = power ? power->integer(0, 12) : 0;
    // The kind is checked only after the numeric members, so an out-of-range number is reported
    // before an unknown kind.
    if (term.kind != "power" && term.kind != "sine" && term.kind != "cosine") fail(kKindMessage);
    return term;
}

}  // namespace

std::string laplace_expression(const LaplaceTerm& term) {
    // Every kernel is written in this shifted variable, which is how the exponential weight
    // exp(rate·t) enters the transform.
    const std::string shifted = "(s-(" + format(term.rate, 12) + "))";
    std::string kernel_text;
    if (term.kind == "power") {
        kernel_text = format(factorial(term.power), 12) + "/" + shifted + "^" + std::to_string(term.power + 1);
    } else if (term.kind == "sine") {
        kernel_text = format(term.omega, 12) + "/(" + shifted + "^2+" + format(term.omega * term.omega, 12) + ")";
    } else if (term.kind == "cosine") {
        kernel_text = shifted + "/(" + shifted + "^2+" + format(term.omega * term.omega, 12) + ")";
    } else {
        fail(kKindMessage);
    }
    // The amplitude and delay factors are always written, even when the amplitude is 1 or the
    // delay is 0.
    std::string text = "(";
    append_format(text, term.amplitude, 12);
    text += ")*exp(-s*";
    append_format(text, term.delay, 12);
    return text + ")*(" + kernel_text + ")";
}

namespace {

// Holds the parsed terms together with the two quantities that report needs.
struct LaplaceSum {
    std::vector<LaplaceTerm> terms;
    double sigma = 0.0;     // the common region bound: the largest rate of a term that is not zero
    double residual = 0.0;  // the largest kernel difference
};

LaplaceSum solve(const Json& request) {
    request.only({"operation", "terms"});
    const Json::Array& members = request.at("terms").array();
    // Between 1 and 16 terms inclusive are accepted.
    if (members.empty() || members.size() > 16) fail("Use 1–16 elementary Laplace terms");
    LaplaceSum sum;
    // Starting at −infinity lets the first nonzero term set the bound whatever its rate. A
    // zero-amplitude term adds nothing to the sum, so it does not widen the region. For example,
    // rates −2 and 1 with nonzero amplitudes give sigma = 1.
    sum.sigma = -std::numeric_limits<double>::infinity();
    for (const Json& member : members) {
        sum.terms.push_back(read_term(member));
        if (sum.terms.back().amplitude != 0.0) sum.sigma = std::max(sum.sigma, sum.terms.back().rate);
    }
    // When every amplitude is zero, no term set the bound, and Re(s) > 0 is reported instead of
    // −infinity.
    if (std::isinf(sum.sigma)) sum.sigma = 0.0;
    // larger keeps a NaN from any term, and record_check then refuses it instead of letting it
    // pass.
    for (const LaplaceTerm& term : sum.terms) sum.residual = larger(sum.residual, kernel_difference(term));
    return sum;
}

SolutionBundle report(const LaplaceSum& sum) {
    SolutionBundle bundle = signals_bundle("laplace");
    for (const LaplaceTerm& term : sum.terms) {
        const std::string text = laplace_expression(term);
        // Terms are joined with " + " in request order.
        if (!bundle.answer.empty()) bundle.answer += " + ";
        bundle.answer += text;
        bundle.steps.push_back({"LAPLACE_TABLE",
                                "Transform the causal elementary term, shift s by the exponential rate, then multiply "
                                "by exp(−s·delay) for a delayed copy.",
                                text});
    }
    // The region line follows the sum on its own line.
    bundle.answer += "\nSufficient common region of convergence: Re(s) > " + format(sum.sigma, 12) + ".";
    bundle.steps.push_back({"LAPLACE_INTEGRAL_CHECK",
                            "Numerically integrate each unscaled, undelayed kernel at a real point in its ROC using "
                            "composite Simpson quadrature; exponential damping bounds the neglected tail.",
                            "4096 subintervals per term; maximum kernel relative difference=" + format(sum.residual, 12)});
    bundle.assumptions = {
        "Unilateral causal transform. Each delayed term is A·exp(rate·(t−delay))·g(t−delay)·u(t−delay). Delay "
        "shifts the entire term.",
        "The stated common ROC is sufficient, not necessarily maximal after exact cancellation. No distributions, "
        "arbitrary symbolic functions or noncausal signals are inferred.",
    };
    // A residual above 1e-6 marks the bundle as failed verification, but the transforms are still
    // returned.
    record_check(bundle, sum.residual, "defining-integral numerical cross-check", "elementary kernels individually checked",
                 1e-6, analog_check);
    return bundle;
}

}  // namespace

// The whole request is read and checked before anything is written to the bundle.
SolutionBundle laplace(const Json& request) { return report(solve(request)); }

}  // namespace vantrel::workbench
