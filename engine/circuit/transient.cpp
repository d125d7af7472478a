/*
 * Computes the first-order step response of an RC or RL circuit starting from rest. The input is
 * parsed into a keyword and four numbers, and the keyword chooses τ and the final value. The
 * closed form gives the value at t, and a separate expm1-based evaluation checks the starting,
 * settled and queried points before the result is packed into a bundle.
 */
#include "engine/circuit/transient.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/circuit/keyword_reader.hpp"
#include "engine/circuit/tolerance.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

// The step response written through expm1, a different evaluation from the answer's
// 1 − e^(−t/τ), so that the check below does not merely repeat the answer's arithmetic.
double response(double time, double tau, double final_value) { return -std::expm1(-time / tau) * final_value; }

// The response starts at 0, settles on the DC final value after many time constants, and the
// answer lies on that curve between the two.
Verification check_response(double answer, double t, double tau, double final_value) {
    const double start = response(0.0, tau, final_value);
    // After 60τ the remaining term is e^−60 times the final value, far below the 1e-9 relative
    // tolerance, so the settled value must match the final value within it.
    const double settled = response(60.0 * tau, tau, final_value);
    const double on_curve = response(t, tau, final_value);
    const double scale = std::fabs(final_value);
    const bool passed = within_tolerance(start, scale) && within_tolerance(settled - final_value, scale) &&
                        within_tolerance(answer - on_curve, scale) &&
                        std::fabs(answer) <= scale * (1.0 + circuit_tolerance);
    // On failure check_record replaces the generic evidence with this measured text naming all
    // three points.
    return check_record("initial/final condition check", "response is 0 at t=0 and approaches the DC final value",
                        passed,
                        passed ? "" : "response at t=0 is " + pretty(start) + ", after 60τ " + pretty(settled) +
                            " against the final value " + pretty(final_value) + ", at t " + pretty(on_curve) +
                            " against the answer " + pretty(answer));
}

}  // namespace

SolutionBundle solve_transient(const ProblemSpec& spec) {
    KeywordReader in(spec.input);
    const std::optional<std::string> word = in.word();
    const std::optional<double> vin = in.number();
    const std::optional<double> r = in.number();
    const std::optional<double> x = in.number();
    const std::optional<double> t = in.number();
    // t = 0 is accepted and gives a value of exactly 0.
    if (!word || !vin || !r || !x || !t || !(*r > 0.0) || !(*x > 0.0) || !(*t >= 0.0)) {
        throw std::runtime_error("Transient input: RC Vin R C t or RL Vin R L t (SI values)");
    }
    const std::string kind = lower(*word);
    if (kind != "rc" && kind != "rl") throw std::runtime_error("Transient type must be RC or RL");
    const bool rc = kind == "rc";
    // τ is R·C for RC and L/R for RL; the final value is Vin for the capacitor voltage and Vin/R
    // for the inductor current. Example: RC 10 1000 0.000001 0.001 gives τ = 1e-3 s, so value = (1
    // − e^−1)·10 ≈ 6.32 V; RL 10 1000 0.001 0.001 gives τ = 1e-6 s and a value of about 0.01 A.
    const double tau = rc ? *x * *r : *x / *r;
    const double final_value = rc ? *vin : *vin / *r;
    const double value = (1.0 - std::exp(-*t / tau)) * final_value;

    const std::string answer = rc ? "Vc(" + pretty(*t) + " s) = " + pretty(value) + " V"
                                  : "IL(" + pretty(*t) + " s) = " + pretty(value) + " A";
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "first_order_transient";
    bundle.answer = answer;
    bundle.steps.push_back({"TRANSIENT_TIME_CONSTANT",
                            std::string("Find τ = ") + (rc ? "R·C" : "L/R") + " = " + pretty(tau) + " s.",
                            "τ = " + pretty(tau) + " s"});
    bundle.steps.push_back(
        {"TRANSIENT_RESPONSE", "Apply the zero-initial-condition first-order step response.", answer});
    bundle.verification = check_response(value, *t, tau, final_value);
    return bundle;
}

}  // namespace vantrel
