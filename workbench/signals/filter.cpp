#include "workbench/signals/filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "engine/core/json_writer.hpp"
#include "engine/core/precision.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace digital {
namespace {

// The equation a[0]y[n] = Σ b[k]x[n−k] − Σ(k≥1) a[k]y[n−k] evaluated afresh for one output from
// the inputs, the outputs already stored and the histories, with the size of its products.
struct Replay {
    long double total = 0.0L;
    double scale = 0.0;

    // Adds sign·Σ c[i]·v[i] for i in [from, to), with v[i] = values[offset − i] when `reversed`,
    // else values[i − offset].
    template <bool reversed>
    void add(const std::vector<double>& c, std::size_t from, std::size_t to, const double* values, long double sign,
             std::size_t offset) {
        const auto value = [&](std::size_t i) { return reversed ? values[offset - i] : values[i - offset]; };
        // The sum in long double; the size of its products needs no such precision. Four partial
        // sums of each kind let consecutive products overlap; their order is immaterial here.
        long double t[4] = {0.0L, 0.0L, 0.0L, 0.0L};
        double m[4] = {0.0, 0.0, 0.0, 0.0};
        std::size_t i = from;
        for (; i + 3 < to; i += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const double v = value(i + j);
                t[j] += static_cast<long double>(c[i + j]) * v;
                m[j] += std::fabs(c[i + j] * v);
            }
        }
        for (; i < to; ++i) {
            const double v = value(i);
            t[0] += static_cast<long double>(c[i]) * v;
            m[0] += std::fabs(c[i] * v);
        }
        const long double t0 = t[0] + t[1], t1 = t[2] + t[3];
        const double s0 = m[0] + m[1], s1 = m[2] + m[3];
        total += sign * (t0 + t1);
        scale += s0 + s1;
    }
};

// Every typed value lies within one rounding of its double, where it is not exact.
bool typed_exactly(const std::vector<double>& values) {
    for (const double v : values) {
        if (typed_error(v) != 0.0) return false;
    }
    return true;
}

// The relative distance of the coefficients, inputs and histories from the typed numbers.
double typed_relative(const Filter& filter, const std::vector<double>& x, const std::vector<double>& past_input,
                      const std::vector<double>& past_output) {
    const double data = typed_exactly(x) && typed_exactly(past_input) && typed_exactly(past_output) ? 0.0 : unit;
    return (filter.rounding + data) * 1.01;
}

}  // namespace

std::vector<double> history(const Json& request, std::string_view key, std::size_t n) {
    const Json* member = request.find(key);
    if (!member) return std::vector<double>(n, 0.0);
    std::vector<double> values = read_vector(*member, n, true);
    if (values.size() != n) {
        fail(std::string(key) + " must contain exactly " + std::to_string(n) +
             " values, most recent first (index −1, then −2, …)");
    }
    return values;
}

FilterRun filter_samples(const Filter& filter, const std::vector<double>& x, const std::vector<double>& past_input,
                         const std::vector<double>& past_output) {
    const std::vector<double>& b = filter.numerator;
    const std::vector<double>& a = filter.denominator;
    const std::size_t nb = b.size(), na = a.size(), order = filter.order;

    // The state that the histories leave behind, as if the recurrence had run through them.
    std::vector<double> s(order);
    for (std::size_t k = 0; k < order; ++k) {
        long double acc = 0.0L;
        for (std::size_t l = k + 1; l < nb; ++l) acc += static_cast<long double>(b[l]) * past_input[l - k - 1];
        for (std::size_t l = k + 1; l < na; ++l) acc -= static_cast<long double>(a[l]) * past_output[l - k - 1];
        s[k] = static_cast<double>(acc);
    }

    // The coefficients beyond each list's end are zeros, and the state has one more entry that
    // stays zero, so every state update is the same three terms.
    std::vector<double> bp(order + 1, 0.0), ap(order + 1, 0.0);
    std::copy(b.begin(), b.end(), bp.begin());
    std::copy(a.begin(), a.end(), ap.begin());
    s.push_back(0.0);

    // The bound of each output against the exact recurrence of the typed numbers. The outputs
    // satisfy the equation up to the residual the replay measures (within the replay's own
    // long-double rounding of its products' sizes), and the typed coefficients, inputs and
    // histories differ from the doubles by `relative` of those sizes; so an output's error is
    // that local part plus the earlier outputs' errors through |a|.
    const long double replay_rounding = static_cast<long double>(nb + na + 2) * wide_unit * 1.01L;
    const double relative = typed_relative(filter, x, past_input, past_output);
    // The magnitude an earlier output stands for in later sums: its own, or, for one shown as 0,
    // its scale, whose rounding it carries.
    std::vector<double> carried, bounds, abs_a(na);
    carried.reserve(x.size());
    bounds.reserve(x.size());
    for (std::size_t k = 0; k < na; ++k) abs_a[k] = std::fabs(a[k]);
    // The last output that stands for its scale, beyond whose reach the scales are the replay's.
    bool any_carried = false;
    std::size_t last_carried = 0;

    FilterRun run;
    std::vector<double>& y = run.outputs;
    y.reserve(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double xn = x[n];
        const double out = xn * b[0] + s[0];
        if (!std::isfinite(out) || std::fabs(out) > 1e100) {
            fail("Filter output diverged or overflowed. Inspect its denominator, initial conditions and stability; use "
                 "fewer samples.");
        }
        y.push_back(out);
        for (std::size_t l = 0; l < order; ++l) s[l] = s[l + 1] + xn * bp[l + 1] - out * ap[l + 1];

        Replay replay;
        const std::size_t seen_b = std::min(nb, n + 1), seen_a = std::min(na, n + 1);
        replay.add<true>(b, 0, seen_b, x.data(), 1.0L, n);
        replay.add<false>(b, seen_b, nb, past_input.data(), 1.0L, n + 1);
        replay.add<true>(a, 1, seen_a, y.data(), -1.0L, n);
        replay.add<false>(a, std::max<std::size_t>(1, seen_a), na, past_output.data(), -1.0L, n + 1);
        const long double residual = std::fabs(replay.total - out);
        // Against the size of the products, so that data of any scale is replayed as strictly.
        const double error = relative_error(static_cast<double>(residual), replay.scale);
        run.max_replay_error = larger(run.max_replay_error, error);

        double propagated = 0.0, scale = replay.scale;
        for (std::size_t k = 1; k < seen_a; ++k) propagated += abs_a[k] * bounds[n - k];
        if (any_carried && n < last_carried + na) {
            for (std::size_t k = 1; k < seen_a; ++k) scale += abs_a[k] * (carried[n - k] - std::fabs(y[n - k]));
        }
        const long double local = residual + replay_rounding * replay.scale;
        const double bound = (static_cast<double>(local) + relative * replay.scale + propagated) * (1.0 + 4.0 * unit) +
                             underflow_in(scale, static_cast<double>(nb + na));
        run.output_estimates.push_back({out, bound, scale});
        bounds.push_back(bound);
        carried.push_back(settled(run.output_estimates.back()) == 0.0 ? scale : std::fabs(out));
        if (carried.back() != std::fabs(out)) {
            any_carried = true;
            last_carried = n;
        }
    }
    s.pop_back();
    // A state value is a sum of at most `order` products of an input or output with a
    // coefficient, each below 1e24 + 1e112 in magnitude while every output stays within 1e100,
    // so it cannot overflow during a run that did not diverge; the final state is the guard.
    for (const double v : s) {
        if (!std::isfinite(v)) fail("Internal filter state overflowed");
    }
    run.final_state = std::move(s);
    return run;
}

// s[l] = Σ_(j>l) b[j]·x[N+l−j] − a[j]·y[N+l−j] (histories before the first sample) is formed by at
// most `order` updates of three roundings each over the magnitude of its terms.
std::vector<Estimate> final_state_estimates(const Filter& filter, const FilterRun& run, const std::vector<double>& x,
                                            const std::vector<double>& past_input,
                                            const std::vector<double>& past_output) {
    const std::vector<double>& s = run.final_state;
    const std::vector<Estimate>& outputs = run.output_estimates;
    const double relative = typed_relative(filter, x, past_input, past_output);
    const std::vector<double>& b = filter.numerator;
    const std::vector<double>& a = filter.denominator;
    const std::size_t order = filter.order;
    const auto count = static_cast<std::ptrdiff_t>(x.size());
    std::vector<Estimate> states;
    for (std::size_t l = 0; l < order; ++l) {
        double terms = 0.0, propagated = 0.0;
        for (std::size_t j = l + 1; j <= order; ++j) {
            // The sample index N + l − j, counted back into the histories below 0.
            const std::ptrdiff_t at = count + static_cast<std::ptrdiff_t>(l) - static_cast<std::ptrdiff_t>(j);
            if (j < b.size()) terms += std::fabs(b[j]) * std::fabs(at >= 0 ? x[static_cast<std::size_t>(at)] : past_input[static_cast<std::size_t>(-at - 1)]);
            if (j < a.size()) {
                if (at >= 0) {
                    const Estimate& output = outputs[static_cast<std::size_t>(at)];
                    // An output shown as 0 stands for its scale.
                    terms += std::fabs(a[j]) * (settled(output) == 0.0 ? output.scale : std::fabs(output.value));
                    propagated += std::fabs(a[j]) * output.bound;
                } else {
                    terms += std::fabs(a[j] * past_output[static_cast<std::size_t>(-at - 1)]);
                }
            }
        }
        const double bound = ((3.0 * static_cast<double>(order) + 2.0) * unit * terms + relative * terms + propagated) *
                                 (1.0 + 4.0 * unit) +
                             underflow_in(terms, 3.0 * static_cast<double>(order));
        states.push_back({s[l], bound, terms});
    }
    return states;
}

std::vector<Twin> typed_outputs(const Filter& filter, const std::vector<double>& x, const std::vector<double>& past_input,
                                const std::vector<double>& past_output, std::size_t count) {
    const std::size_t nb = filter.numerator.size(), na = filter.denominator.size(), order = filter.order;
    const Wide lead = typed_wide(filter.typed_denominator.front());
    std::vector<Wide> b(order + 1, 0), a(order + 1, 0);
    for (std::size_t k = 0; k < nb; ++k) b[k] = typed_wide(filter.typed_numerator[k]) / lead;
    for (std::size_t k = 0; k < na; ++k) a[k] = typed_wide(filter.typed_denominator[k]) / lead;
    const Wide u = wide_unit_roundoff;
    // Each typed value within a few roundings of the Wide, the quotient within one more.
    const Wide coefficient = 8 * u;
    const Wide margin = static_cast<Wide>(1.01);
    std::vector<Wide> s(order + 1, 0), bound(order + 1, 0);
    for (std::size_t k = 0; k < order; ++k) {
        Wide size = 0;
        for (std::size_t l = k + 1; l < nb; ++l) {
            const Wide term = b[l] * typed_wide(past_input[l - k - 1]);
            s[k] += term;
            size += wide_abs(term);
        }
        for (std::size_t l = k + 1; l < na; ++l) {
            const Wide term = a[l] * typed_wide(past_output[l - k - 1]);
            s[k] -= term;
            size += wide_abs(term);
        }
        bound[k] = (coefficient + static_cast<Wide>(order + 5) * u) * size * margin;
    }
    std::vector<Twin> twins;
    for (std::size_t n = 0; n < count && n < x.size(); ++n) {
        const Wide xn = typed_wide(x[n]);
        const Wide out = xn * b[0] + s[0];
        const Wide output_bound = (bound[0] + (coefficient + 6 * u) * wide_abs(xn * b[0]) + u * wide_abs(s[0])) * margin;
        // The Wide value as a long double, with that rounding added to its bound.
        const auto value = static_cast<long double>(out);
        twins.push_back({value, static_cast<long double>(output_bound + wide_abs(out - static_cast<Wide>(value))) * 1.01L});
        for (std::size_t l = 0; l < order; ++l) {
            const Wide next = s[l + 1], input_term = xn * b[l + 1], output_term = out * a[l + 1];
            s[l] = next + input_term - output_term;
            bound[l] = (bound[l + 1] + wide_abs(a[l + 1]) * output_bound +
                        (coefficient + 7 * u) * (wide_abs(input_term) + wide_abs(output_term)) + 2 * u * wide_abs(next)) *
                       margin;
        }
    }
    return twins;
}

void refine_outputs(FilterRun& run, const Filter& filter, const std::vector<double>& x,
                    const std::vector<double>& past_input, const std::vector<double>& past_output, std::size_t count) {
    std::vector<Estimate>& estimates = run.output_estimates;
    count = std::min(count, estimates.size());
    if (std::all_of(estimates.begin(), estimates.begin() + static_cast<std::ptrdiff_t>(count), settled_by_bound)) return;
    const std::vector<Twin> twins = typed_outputs(filter, x, past_input, past_output, count);
    for (std::size_t n = 0; n < count; ++n) {
        if (!settled_by_bound(estimates[n])) estimates[n] = refined(estimates[n], twins[n]);
    }
}

}  // namespace digital

namespace {

using namespace digital;

struct DifferenceEquation {
    Filter filter;
    std::size_t count = 0;  // input samples
    double fs = 1.0;
    FilterRun run;
    std::vector<double> outputs, final_state;  // as shown: 0 where zero on their scale
    Stability stability;
    Showing showing;
};

DifferenceEquation solve(const Json& request) {
    request.only({"operation", "numerator", "denominator", "x", "past_input", "past_output", "fs"});
    DifferenceEquation d;
    d.filter = read_filter(request);
    const std::vector<double> x = read_vector(request.at("x"), 4096, false);
    const std::vector<double> past_input = history(request, "past_input", d.filter.numerator.size() - 1);
    const std::vector<double> past_output = history(request, "past_output", d.filter.denominator.size() - 1);
    d.fs = bounded(request, "fs", 1.0, 1e-12, 1e12);
    d.count = x.size();
    d.run = filter_samples(d.filter, x, past_input, past_output);
    refine_outputs(d.run, d.filter, x, past_input, past_output, 16);
    d.outputs = d.showing.settle(d.run.output_estimates);
    d.final_state = d.showing.settle(final_state_estimates(d.filter, d.run, x, past_input, past_output));
    d.stability = schur_stability(d.filter.denominator);
    return d;
}

void write_chart(JsonWriter& w, const DifferenceEquation& d) {
    w.begin_object().key("denominator");
    write_values(w, d.filter.denominator);
    w.key("final_state");
    write_values(w, d.final_state);
    write_kind(w, "Filtered output versus seconds");
    w.key("numerator");
    write_values(w, d.filter.numerator);
    write_plot(w, Plot("Filtered output versus seconds", {"Time", "s"}, {"Filtered output", "signal units"}));
    w.key("points");
    write_points(w, d.outputs, 1.0 / d.fs, 0.0);
    w.key("samples");
    write_values(w, d.outputs);
    w.key("stability");
    write_stability(w, d.stability);
    w.end_object();
}

SolutionBundle report(DifferenceEquation& d) {
    const std::string count = std::to_string(d.count);
    SolutionBundle bundle = signals_bundle("difference_equation");
    bundle.answer = "Filtered " + count + " samples.\n" + d.showing.preview(d.run.output_estimates, 16) +
                    "\nRecurrence stability: " + d.stability.status + ".";
    bundle.steps = {
        {"FILTER_COEFFICIENTS",
         "Interpret numerator and denominator lists in increasing powers of z⁻¹. Divide every coefficient by a[0] before "
         "evaluating the recurrence.",
         "a[0] y[n] = sum_k b[k]x[n−k] − sum_(k≥1) a[k]y[n−k]"},
        {"FILTER_INITIAL_HISTORY",
         "Use explicit past samples, most recent first; omitted histories are zero. Convert these histories into a "
         "direct-form-II-transposed state.",
         "past_input=[x[−1],x[−2],…]; past_output=[y[−1],y[−2],…]"},
        {"FILTER_LINEAR_WORK",
         "Apply the recurrence in O(samples × order) work and O(order) working state, without building a dense matrix or "
         "blocking the UI thread.",
         "order=" + std::to_string(d.filter.order) + "; samples=" + count},
        {"FILTER_RECURRENCE_REPLAY",
         "For every output, independently evaluate the original difference equation using input/output histories and "
         "long-double accumulation.",
         "maximum normalized equation residual=" + format(d.run.max_replay_error, 12)},
        {"FILTER_SCHUR_CHECK", d.stability.reason,
         "Schur reflection coefficients: " + reflection_text(d.stability)},
    };
    bundle.assumptions = {
        "Real coefficients; causal finite history. The sequence starts at n=0. Numerator order is at most 256, "
        "denominator order at most 64, and input length at most 4096.",
        "A finite successful output does not establish stability. The stability check applies to the supplied "
        "denominator, without symbolic pole-zero cancellation or fixed-point quantization effects.",
        "The curve uses seconds when a sample rate is supplied. Plot data is decimated for display; the complete output "
        "remains in exported JSON.",
    };
    if (d.stability.status != "strictly_stable") bundle.warnings.push_back(d.stability.reason);
    record_check(bundle, d.run.max_replay_error, "independent direct-form-I recurrence",
                 count + " output samples checked" + d.showing.evidence(), 1e-8, digital_check);
    d.showing.warn(bundle);
    JsonWriter w = bundle.visual.writer();
    write_chart(w, d);
    return bundle;
}

}  // namespace

SolutionBundle difference_equation(const Json& request) {
    DifferenceEquation d = solve(request);
    return report(d);
}

}  // namespace vantrel::workbench
