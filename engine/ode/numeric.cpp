/*
 * Advances y' = a·y from x = 0 with fixed steps of explicit Euler or four-stage Runge–Kutta,
 * chosen by bundle.topic. read_run validates the four input numbers, whole_integer guards the step
 * count, and point writes each chart pair. Solution steps are appended in a fixed order: the
 * initial condition, the rule, the expanded iterations, then the reference comparison. The final
 * iterate is checked against y0·exp(a·h·steps), which sets the verification status and the
 * warnings.
 */
#include "engine/ode/numeric.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "engine/ode/value_reader.hpp"

namespace vantrel {
namespace {

// Upper bound on the step count, which caps both the loop length and the number of expanded steps.
constexpr int max_steps = 10000;
constexpr int chart_points = 128;  // iterations drawn besides the starting point
constexpr int expanded_iterations = 6;

// Parsed run parameters; steps is only set through whole_integer.
struct Run {
    double a = 0;
    double y0 = 0;
    double h = 0;
    int steps = 0;
};

Run read_run(const std::string& text) {
    ValueReader in(text);
    Run run;
    std::string count;
    std::string extra;
    // The count is read as text so that whole_integer can refuse "2.5" instead of truncating it.
    const bool read = static_cast<bool>(in >> run.a >> run.y0 >> run.h >> count);
    // Leftover tokens are refused, and writing !(h > 0) also rejects a NaN step.
    if (!read || !whole_integer(count, run.steps) || (in >> extra) || run.steps < 1 || run.steps > max_steps ||
        !(run.h > 0)) {
        throw std::runtime_error("Numerical ODE input: a y0 h steps for y'=a*y; positive h and 1–10000 steps");
    }
    return run;
}

double euler_step(double y, double a, double h) { return (a * h) * y + y; }

// Every stage slope is a times its probe value because the right side has no x term. For a = 1, h
// = 1, y = 1 the slopes are 1, 1.5, 1.75 and 2.75.
double rk4_step(double y, double a, double h) {
    const double k1 = y * a;
    const double k2 = ((k1 * h) * 0.5 + y) * a;
    const double k3 = ((k2 * h) * 0.5 + y) * a;
    const double k4 = (k3 * h + y) * a;
    // Weights 1, 2, 2, 1 over 6. With the slopes above this gives 10.25 / 6 + 1 ≈ 2.708333.
    return ((((k2 + k2) + k1) + (k3 + k3)) + k4) * h / 6 + y;
}

// One chart point, each coordinate refused as pretty() refuses it.
void point(JsonWriter& chart, double x, double y) {
    chart.begin_array().number(finite_result(x), 12).number(finite_result(y), 12).end_array();
}

}  // namespace

bool whole_integer(const std::string& token, int& value) {
    std::size_t start = 0;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) start = 1;
    // An empty or sign-only token stops here, which also keeps token[0] below from reading an
    // empty string.
    if (start == token.size()) return false;
    for (std::size_t i = start; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
    }
    // from_chars takes a minus sign but not a plus sign.
    const char* first = token.data() + (token[0] == '+' ? 1 : 0);
    const char* last = token.data() + token.size();
    int parsed = 0;
    // An out-of-range value makes from_chars report an error, so the token is refused and value is
    // left untouched.
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

void integrate_growth(SolutionBundle& bundle, const std::string& text) {
    const Run run = read_run(text);
    const bool rk4 = bundle.topic == "rk4";

    bundle.steps.push_back({"ODE_INITIAL", "Start from the initial condition and choose a fixed step size.",
                            "y(0) = " + pretty(run.y0) + ", h = " + pretty(run.h)});
    if (rk4) {
        bundle.steps.push_back({"ODE_RK4_RULE",
                                "Sample four slopes: start, two midpoints and endpoint; combine with weights 1,2,2,1.",
                                "y[n+1] = y[n] + h*(k1+2*k2+2*k3+k4)/6"});
    } else {
        bundle.steps.push_back(
            {"ODE_EULER_RULE", "Use the slope at the beginning of each interval.", "y[n+1] = y[n] + h*a*y[n]"});
    }

    // Ceiling division keeps the charted iterations at or below 128. For example, 1000 steps gives
    // a stride of 8 and 125 drawn points besides the start.
    const int stride = run.steps <= chart_points ? 1 : (run.steps + chart_points - 1) / chart_points;
    JsonWriter chart = bundle.visual.writer();
    chart.begin_object().member("kind", "trajectory").key("points").begin_array();
    point(chart, 0, run.y0);
    double y = run.y0;
    for (int n = 1; n <= run.steps; ++n) {
        const double previous = y;
        y = rk4 ? rk4_step(y, run.a, run.h) : euler_step(y, run.a, run.h);
        // Written as a negated comparison so that NaN fails it as well as infinity.
        if (!(std::fabs(y) <= std::numeric_limits<double>::max())) {
            throw std::runtime_error("Numerical ODE overflow; reduce the step size or interval");
        }
        // The abscissa is always n·h: a running sum would drift over thousands of steps.
        const double x = static_cast<double>(n) * run.h;
        // Only the first six iterations and the final one become solution steps, which bounds the
        // output size.
        if (n <= expanded_iterations || n == run.steps) {
            bundle.steps.push_back({"ODE_ADVANCE",
                                    "Iteration " + std::to_string(n) + ": advance from y = " + pretty(previous) +
                                        " using the update rule.",
                                    "x = " + pretty(x) + ", y = " + pretty(y)});
        }
        // The final iterate is always drawn, even when the step count is not a multiple of the
        // stride.
        if (n % stride == 0 || n == run.steps) point(chart, x, y);
    }
    chart.end_array().end_object();

    // This is the exact solution at x = steps·h, the same abscissa as the final iterate.
    const double reference = std::exp((run.a * run.h) * run.steps) * run.y0;
    const double error = std::fabs(y - reference);
    bundle.answer = "y(" + pretty(static_cast<double>(run.steps) * run.h) + ") ≈ " + pretty(y);
    bundle.steps.push_back({"ODE_REFERENCE",
                            "Compare to the analytic reference y0*exp(a*x). This comparison quantifies discretization "
                            "error.",
                            "reference = " + pretty(reference) + "; absolute error = " + pretty(error)});

    // Relative above magnitude 1, absolute below it.
    const double tolerance = std::fabs(reference) > 1 ? std::fabs(reference) * 1e-5 : 1e-5;
    const bool within = error <= tolerance;
    bundle.verification.status = within ? VerificationStatus::verified_numerical : VerificationStatus::not_verified;
    bundle.verification.method = "analytic y'=a·y reference";
    bundle.verification.evidence = "|numerical−exact| = " + pretty(error) + "; tolerance = " + pretty(tolerance);
    if (!within) {
        bundle.warnings.emplace_back(
            "Approximation exceeds the reference tolerance. Decrease h and increase steps to retain the same "
            "interval.");
    }
    // With seven or fewer steps every iteration is expanded, so the warning is only added when
    // some were skipped.
    if (run.steps > expanded_iterations + 1) {
        bundle.warnings.emplace_back(
            "Only the first six and final iterations are expanded; the chart is sampled to at most 129 points.");
    }
}

}  // namespace vantrel
