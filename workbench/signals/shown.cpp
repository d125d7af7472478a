/*
 * Turns computed estimates into what an answer prints and charts. The free functions decide
 * whether an estimate shows some reliable digits, reads as zero on its scale, or is refused, and
 * refined can tighten a bound from a more precise twin before that decision. Showing applies
 * decide to every printed value and settled to every charted value. As it goes, it remembers which
 * digit counts below shown_digits it printed and how many nonzero values it charted as 0. evidence
 * and warn read that state, so they belong after all of an answer's texts and settles.
 */
#include "workbench/signals/shown.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/precision.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// Thrown through fail by append when decide refuses an estimate.
constexpr const char* kRefused =
    "No digit of a result survives the rounding of its computation, and it is not zero on the scale of its "
    "data; rescale the data or shorten the sequence";

// Passed with each reduced digit count to fewer_digits_warning by warn.
constexpr const char* kFewerDigits = "Rounding on the scale of the data cancels into a printed value";

}  // namespace

double typed_error(double x) {
    const double magnitude = std::fabs(x);
    if (magnitude < 1e15 && x == std::nearbyint(x)) return 0.0;
    // A multiple of 1/16 below 1e8 is exact: 2.5 gives 16·2.5 = 40, an integer, so 0 is returned.
    // 0.1 gives 1.6, so it is charged one rounding, unit·0.1.
    if (magnitude < 1e8 && 16.0 * x == std::nearbyint(16.0 * x)) return 0.0;
    return unit * magnitude;
}

long double typed_offset(double x) {
    // An exact double has no offset, and typed_wide is not consulted.
    if (typed_error(x) == 0.0) return 0.0L;
    return static_cast<long double>(typed_wide(x) - static_cast<Wide>(x));
}

Decision decide(const Estimate& estimate) {
    // The precision core's rule (show_bounded's decision; the workbench writes its values in its
    // own form). Most values are decided in double first, with a margin far beyond the rounding
    // of these few operations, as the core would decide them: 12 digits where the bound is below
    // the 12th and every number within it rounds alike, 0 where value and bound lie far below the
    // scale's 12th digit.
    if (!std::isfinite(estimate.bound)) return {Decision::Kind::refused, 0};
    const double magnitude = std::fabs(estimate.value);
    constexpr double clear = 0.999 * zero_scale_digits;
    // First fast path: the bound is smaller than the value, and every number in value ± bound
    // rounds to the same shown_digits digits, so all of them are reliable.
    if (estimate.bound < magnitude && estimate.bound <= clear * magnitude &&
        rounds_alike(estimate.value - estimate.bound, estimate.value + estimate.bound, shown_digits)) {
        return {Decision::Kind::digits, shown_digits};
    }
    // Second fast path: the bound is at least the value, and value plus bound lie within the
    // margin of the larger of scale and magnitude, so the value is zero on its scale.
    if (estimate.bound >= magnitude && magnitude + estimate.bound <= clear * std::max(estimate.scale, magnitude)) {
        return {Decision::Kind::zero, 0};
    }
    // Cases between the two fast paths go to show_bounded. A digit count of 0 from it means
    // refused, and the text "0" means zero on the scale.
    const ShownNumber shown = show_bounded(estimate.value, estimate.bound, estimate.scale, estimate.value);
    if (shown.digits == 0) return {Decision::Kind::refused, 0};
    if (shown.text == "0") return {Decision::Kind::zero, 0};
    return {Decision::Kind::digits, shown.digits};
}

double settled(const Estimate& estimate) {
    // A computed zero keeps its sign, which the phase of a complex zero reads.
    if (estimate.value == 0.0) return estimate.value;
    // Clearly not 0, in double: a reliable digit, or a value or bound past the scale's 12th digit.
    const double magnitude = std::fabs(estimate.value);
    // Each test returns the value without calling decide. The second sits just past decide's zero
    // test on the other side of its margin, so only values that might settle to zero reach decide.
    if (estimate.bound <= 0.099 * magnitude ||
        magnitude + estimate.bound > 1.001 * zero_scale_digits * std::max(estimate.scale, magnitude)) {
        return estimate.value;
    }
    return decide(estimate).kind == Decision::Kind::zero ? 0.0 : estimate.value;
}

bool settled_by_bound(const Estimate& estimate) {
    // Fewer than shown_digits digits, or a refusal, counts as unsettled, which makes refined fall
    // back to the twin.
    const Decision decision = decide(estimate);
    return decision.kind == Decision::Kind::zero ||
           (decision.kind == Decision::Kind::digits && decision.digits == shown_digits);
}

Estimate refined(const Estimate& estimate, const Twin& twin) {
    if (!std::isfinite(twin.value) || !std::isfinite(twin.bound)) return estimate;
    const long double distance = std::fabs(static_cast<long double>(estimate.value) - twin.value);
    // Example: a value 2e-16 from its twin, with a twin bound of 1e-18, gives a bound of about
    // 2.01e-16, enlarged by four units to cover rounding the sum into double.
    const Estimate direct{estimate.value, static_cast<double>(distance + twin.bound) * (1.0 + 4.0 * unit), estimate.scale};
    if (settled_by_bound(direct)) return direct;
    // Fallback: the twin itself rounded to double, bounded by that rounding plus the twin's own
    // bound.
    const auto rounded = static_cast<double>(twin.value);
    const long double rounding = std::fabs(static_cast<long double>(rounded) - twin.value);
    return {rounded, static_cast<double>(rounding + twin.bound) * (1.0 + 4.0 * unit), estimate.scale};
}

std::string Showing::text(const Estimate& estimate) {
    std::string out;
    // text goes through append, so its digit counts are recorded for warn as well.
    append(out, estimate);
    return out;
}

void Showing::append(std::string& out, const Estimate& estimate) {
    const Decision decision = decide(estimate);
    switch (decision.kind) {
        case Decision::Kind::refused: fail(kRefused);
        case Decision::Kind::zero: out += '0'; return;
        case Decision::Kind::digits: break;
    }
    append_format(out, estimate.value, decision.digits);
    // Each digit count below shown_digits is recorded once, whatever order the texts arrive in.
    if (decision.digits < shown_digits && std::find(fewer_.begin(), fewer_.end(), decision.digits) == fewer_.end()) {
        fewer_.push_back(decision.digits);
    }
}

std::string Showing::preview(const std::vector<Estimate>& values, std::size_t limit) {
    std::string out;
    // With limit 0, a nonempty vector yields only the suffix; a vector exactly limit long gets no
    // suffix.
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i > 0) out += ", ";
        append(out, values[i]);
    }
    if (values.size() > limit) out += " … (all samples are included in the result data)";
    return out;
}

std::string Showing::complex_text(const Estimate& real, const Estimate& imag) {
    std::string out = text(real);
    // The sign follows the settled imaginary part, so one that settles to 0, or a computed −0.0,
    // is written with " + j". The magnitude is then appended with its bound and scale kept.
    const bool negative = settled(imag) < 0.0;
    out += negative ? " - j" : " + j";
    append(out, {std::fabs(imag.value), imag.bound, imag.scale});
    return out;
}

double Showing::settle(const Estimate& estimate) {
    const double value = settled(estimate);
    // A computed zero is not counted; only a nonzero value that settles to 0 adds to the evidence.
    if (value == 0.0 && estimate.value != 0.0) note_zero(estimate.bound);
    return value;
}

void Showing::note_zero(double bound) {
    ++zeros_;
    // Keeps the largest bound noted, which evidence reports.
    largest_zero_bound_ = std::max(largest_zero_bound_, bound);
}

std::vector<double> Showing::settle(const std::vector<Estimate>& estimates) {
    std::vector<double> values(estimates.size());
    for (std::size_t i = 0; i < estimates.size(); ++i) values[i] = settle(estimates[i]);
    return values;
}

std::string Showing::evidence() const {
    // With no zeros noted the result is empty, so the clause can be appended unconditionally.
    if (zeros_ == 0) return {};
    return "; " + std::to_string(zeros_) + (zeros_ == 1 ? " nonzero result" : " nonzero results") +
           " within the rounding bound of 0 shown as 0 on the scale of the data (largest bound " +
           format(largest_zero_bound_, 3) + ")";
}

void Showing::warn(SolutionBundle& bundle) const {
    // A sorted copy leaves fewer_ in insertion order; warnings come out fewest digits first, one
    // per distinct count.
    std::vector<int> counts = fewer_;
    std::sort(counts.begin(), counts.end());
    for (const int digits : counts) bundle.warnings.push_back(fewer_digits_warning(kFewerDigits, digits));
}

}  // namespace vantrel::workbench
