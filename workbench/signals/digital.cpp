/*
 * Reads the digital operations' inputs and tests a denominator for stability. read_vector and
 * bounded turn request members into checked lists and numbers. read_filter builds on read_vector:
 * it divides both coefficient lists by a[0], and keeps the lists as read along with a bound on the
 * rounding that division adds. schur_stability steps a denominator down in long double, collecting
 * reflection coefficients until it reaches a verdict. reflection_text and write_stability render
 * that verdict for the worked steps and for the chart.
 */
#include "workbench/signals/digital.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "workbench/signals/budget.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/shown.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench::digital {
namespace {

// This is the one range every read value and every normalised coefficient must fall in; a NaN or
// infinity fails isfinite, and exactly 1e12 is kept.
bool within_magnitude(double v) { return std::isfinite(v) && std::fabs(v) <= 1e12; }

Stability verdict(std::string status, std::string reason, std::vector<double> coefficients) {
    return {std::move(status), std::move(reason), std::move(coefficients)};
}

}  // namespace

std::vector<double> read_vector(const Json& value, std::size_t budget, bool allow_empty) {
    std::vector<double> values;
    if (value.is_string()) {
        const std::string text = trim(value.string());
        // The text's values are counted before any is parsed, so an oversized text fails without
        // being converted; a blank text skips numbers and leaves the list empty.
        if (const std::size_t given = count_values(text); given > budget) {
            fail("Too many samples; " + over_budget(given, budget));
        }
        if (!text.empty()) values = numbers(text, budget);
    } else {
        const Json::Array& list = value.array();
        if (list.size() > budget) {
            fail("Too many samples or coefficients for this operation; " + over_budget(list.size(), budget));
        }
        values.reserve(list.size());
        for (const Json& entry : list) values.push_back(entry.number());
    }
    if (values.empty() && !allow_empty) fail("Enter at least one sample or coefficient");
    // This loop runs after both the text and the list path, so either form fails on its first
    // value out of range.
    for (const double v : values) {
        if (!within_magnitude(v)) fail("Signal values must be finite and no larger than 1e12 in magnitude");
    }
    return values;
}

double bounded(const Json& request, std::string_view key, double fallback, double lo, double hi) {
    const Json* member = request.find(key);
    const double value = member ? member->number() : fallback;
    if (value < lo || value > hi) {
        fail(std::string(key) + " is outside the supported range [" + format(lo, 12) + ", " + format(hi, 12) + "]");
    }
    return value;
}

Filter read_filter(const Json& request) {
    Filter filter;
    filter.numerator = read_vector(request.at("numerator"), 257, false);
    filter.denominator = read_vector(request.at("denominator"), 65, false);
    // read_vector was called with allow_empty false, so front() always has an entry here.
    const double lead = filter.denominator.front();
    if (lead == 0.0) fail("The a[0] denominator coefficient cannot be zero");
    // The typed value, the typed a[0] and the quotient each round once, where they are not exact.
    int exponent = 0;
    bool typed = true;
    for (const std::vector<double>* list : {&filter.numerator, &filter.denominator}) {
        for (const double c : *list) typed = typed && typed_error(c) == 0.0;
    }
    const int roundings = (typed ? 0 : 1) + (typed_error(lead) == 0.0 ? 0 : 1) +
                          (std::fabs(std::frexp(lead, &exponent)) == 0.5 ? 0 : 1);
    filter.rounding = roundings * unit * (1.0 + 4.0 * unit);
    // The copies are taken before the division, so the typed lists keep the values as read.
    filter.typed_numerator = filter.numerator;
    filter.typed_denominator = filter.denominator;
    for (double& b : filter.numerator) {
        b /= lead;
        if (!within_magnitude(b)) fail("Normalizing by a[0] makes a numerator coefficient too large");
    }
    for (double& a : filter.denominator) {
        a /= lead;
        if (!within_magnitude(a)) fail("Normalizing by a[0] makes a denominator coefficient too large");
    }
    // Trimming comes after the division and keeps at least one entry, so an all-zero numerator
    // ends as [0]; the typed copies are then cut to the same lengths.
    for (std::vector<double>* list : {&filter.numerator, &filter.denominator}) {
        while (list->size() > 1 && list->back() == 0.0) list->pop_back();
    }
    filter.typed_numerator.resize(filter.numerator.size());
    filter.typed_denominator.resize(filter.denominator.size());
    filter.order = std::max(filter.numerator.size(), filter.denominator.size()) - 1;
    return filter;
}

// Each pass divides the last coefficient by the first to get k and stops on a degenerate leading
// value or a k out of range. Otherwise it forms (p[i] − k·p[m−1−i]) / (p[0](1 − k²)), which is one
// entry shorter and starts at 1 up to rounding. For a = [1, −0.5]: k = −0.5 and q = [0.75/0.75] =
// [1], so the result is strictly stable with one coefficient. A one-entry denominator skips the
// loop and is strictly stable with none.
Stability schur_stability(const std::vector<double>& denominator) {
    static constexpr long double degenerate = 1e-25L;
    static constexpr long double beyond = 1.0000000001L;
    static constexpr long double boundary = 0.9999999999L;
    std::vector<long double> p(denominator.begin(), denominator.end());
    std::vector<double> coefficients;
    while (p.size() >= 2) {
        const std::size_t m = p.size();
        const long double r = p[0];
        if (std::fabs(r) < degenerate) {
            return verdict("indeterminate", "Schur reduction is numerically degenerate; no stability certification is made.",
                           std::move(coefficients));
        }
        const long double k = p[m - 1] / r;
        coefficients.push_back(static_cast<double>(k));
        // The beyond test comes first, so only |k| between 1 − 1e-10 and 1 + 1e-10 is reported as
        // near the boundary.
        if (std::fabs(k) > beyond) {
            return verdict("not_strictly_stable",
                           "A Schur reflection coefficient exceeds unit magnitude; the supplied recurrence is not strictly "
                           "stable.",
                           std::move(coefficients));
        }
        if (std::fabs(k) >= boundary) {
            return verdict("boundary_or_ill_conditioned",
                           "A Schur coefficient is near the unit boundary. Unit-circle poles and ill-conditioned cases are "
                           "not certified stable.",
                           std::move(coefficients));
        }
        const long double divisor = r * (1.0L - k * k);
        std::vector<long double> q(m - 1);
        for (std::size_t i = 0; i + 1 < m; ++i) q[i] = (p[i] - k * p[m - 1 - i]) / divisor;
        p = std::move(q);
    }
    return verdict("strictly_stable",
                   "All Schur reflection magnitudes are below one within the stated tolerance; the denominator roots lie "
                   "inside the unit circle. This concerns the supplied recurrence, not possible exact pole-zero "
                   "cancellations.",
                   std::move(coefficients));
}

std::string reflection_text(const Stability& stability) {
    if (stability.reflection_coefficients.empty()) {
        return "none (the denominator is a[0] alone: an FIR filter has no feedback)";
    }
    return preview(stability.reflection_coefficients, 16);
}

// The members are written in ascending byte order of their names, as the chart document writes its
// members.
void write_stability(JsonWriter& w, const Stability& stability) {
    w.begin_object().member("reason", stability.reason).key("reflection_coefficients");
    write_values(w, stability.reflection_coefficients);
    w.member("status", stability.status).end_object();
}

}  // namespace vantrel::workbench::digital
