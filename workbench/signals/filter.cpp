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

    // The state that the histories leave behind, as if the recurrence had run through them, with
    // each entry's bound and the magnitude of its products: the typed histories' errors through
    // their coefficients, the coefficients' own, and the long-double sum's rounding to double.
    const double coefficient = filter.rounding;
    std::vector<double> s(order), bound(order + 1, 0.0), size(order + 1, 0.0);
    for (std::size_t k = 0; k < order; ++k) {
        long double acc = 0.0L;
        double typed = 0.0;
        for (std::size_t l = k + 1; l < nb; ++l) {
            acc += static_cast<long double>(b[l]) * past_input[l - k - 1];
            size[k] += std::fabs(b[l] * past_input[l - k - 1]);
            typed += std::fabs(b[l]) * typed_error(past_input[l - k - 1]);
        }
        for (std::size_t l = k + 1; l < na; ++l) {
            acc -= static_cast<long double>(a[l]) * past_output[l - k - 1];
            size[k] += std::fabs(a[l] * past_output[l - k - 1]);
            typed += std::fabs(a[l]) * typed_error(past_output[l - k - 1]);
        }
        s[k] = static_cast<double>(acc);
        bound[k] = (typed + (coefficient + 2.0 * unit) * size[k]) * (1.0 + 4.0 * unit) + underflow_in(size[k], 2.0 * order);
    }

    // The coefficients beyond each list's end are zeros, and the state has one more entry that
    // stays zero, so every state update is the same three terms.
    std::vector<double> bp(order + 1, 0.0), ap(order + 1, 0.0);
    std::copy(b.begin(), b.end(), bp.begin());
    std::copy(a.begin(), a.end(), ap.begin());
    s.push_back(0.0);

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
        // y = x·b0 + s0: the state's error, the typed input's and the coefficient's through the
        // product, and the rounding of the product and the sum.
        const double typed = typed_error(xn), product = std::fabs(xn * b[0]);
        const double output_size = product + size[0];
        const double output_bound = (bound[0] + std::fabs(b[0]) * typed + (coefficient + 2.0 * unit) * product +
                                     unit * std::fabs(s[0])) * (1.0 + 4.0 * unit) +
                                    underflow_in(output_size, 2.0);
        run.output_estimates.push_back({out, output_bound, output_size});
        // An output shown as 0 stands in later sums at its scale, whose rounding it carries; any
        // other at its value.
        const double carried = settled(run.output_estimates.back()) == 0.0 ? output_size : std::fabs(out);
        // s[l] = s[l+1] + x·b[l+1] − y·a[l+1]: the errors of s[l+1], x and y through their
        // coefficients, the coefficients' own, two products and two sums.
        for (std::size_t l = 0; l < order; ++l) {
            const double next = s[l + 1], input_term = xn * bp[l + 1], output_term = out * ap[l + 1];
            s[l] = next + input_term - output_term;
            const double terms = std::fabs(input_term) + std::fabs(output_term);
            bound[l] = (bound[l + 1] + std::fabs(bp[l + 1]) * typed + std::fabs(ap[l + 1]) * output_bound +
                        (coefficient + 3.0 * unit) * terms + 2.0 * unit * std::fabs(next)) * (1.0 + 4.0 * unit) +
                       underflow_in(terms, 4.0);
            size[l] = size[l + 1] + std::fabs(input_term) + std::fabs(ap[l + 1]) * carried;
        }

        Replay replay;
        const std::size_t seen_b = std::min(nb, n + 1), seen_a = std::min(na, n + 1);
        replay.add<true>(b, 0, seen_b, x.data(), 1.0L, n);
        replay.add<false>(b, seen_b, nb, past_input.data(), 1.0L, n + 1);
        replay.add<true>(a, 1, seen_a, y.data(), -1.0L, n);
        replay.add<false>(a, std::max<std::size_t>(1, seen_a), na, past_output.data(), -1.0L, n + 1);
        // Against the size of the products, so that data of any scale is replayed as strictly.
        const double error = relative_error(static_cast<double>(std::fabs(replay.total - out)), replay.scale);
        run.max_replay_error = larger(run.max_replay_error, error);
    }
    s.pop_back();
    // A state value is a sum of at most `order` products of an input or output with a
    // coefficient, each below 1e24 + 1e112 in magnitude while every output stays within 1e100,
    // so it cannot overflow during a run that did not diverge; the final state is the guard.
    for (const double v : s) {
        if (!std::isfinite(v)) fail("Internal filter state overflowed");
    }
    for (std::size_t l = 0; l < order; ++l) run.state_estimates.push_back({s[l], bound[l], size[l]});
    run.final_state = std::move(s);
    return run;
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
    d.final_state = d.showing.settle(d.run.state_estimates);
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
