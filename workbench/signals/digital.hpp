// What the digital signals operations (filter, digital response, FIR design, Z transforms)
// share: their readers of coefficient and sample lists and of bounded options, the normalised
// rational filter and the Schur–Cohn stability test of a denominator. They keep wording of
// their own, apart from the analog operations' readers.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::digital {

// The list held by `value`: a text of numbers (separated as `numbers` separates them; a blank
// text is an empty list) or a JSON list of numbers. A text or list of more than `budget` values
// throws "Too many samples; " or "Too many samples or coefficients for this operation; "
// followed by `over_budget` (before any value is read). Throws the messages of `numbers` for a
// text, "Expected a list" for anything else but a list, "Expected a finite number" for a
// non-number entry, "Enter at least one sample or coefficient" for an empty result unless
// `allow_empty`, and "Signal values must be finite and no larger than 1e12 in magnitude" for
// the first value beyond that bound.
std::vector<double> read_vector(const Json& value, std::size_t budget, bool allow_empty);

// The number in member `key` of `request`, or `fallback` when absent. Throws "Expected a
// finite number" for a non-number and "<key> is outside the supported range [<lo>, <hi>]"
// when the value (the fallback included) lies outside [lo, hi].
double bounded(const Json& request, std::string_view key, double fallback, double lo, double hi);

// A causal rational filter H = b(z⁻¹)/a(z⁻¹), coefficients in increasing powers of z⁻¹.
struct Filter {
    std::vector<double> numerator;    // b, divided by the a[0] that was read
    std::vector<double> denominator;  // a, divided by its a[0], so that it starts with exactly 1
    std::size_t order = 0;            // max(len(b), len(a)) − 1
    // A bound, relative to each coefficient, on its distance from the typed coefficient over the
    // typed a[0]: 0 where every typed coefficient is read exactly and a[0] is a power of two.
    double rounding = 0.0;
    // The coefficients as read, before the division by a[0], as long as the lists above.
    std::vector<double> typed_numerator, typed_denominator;
};

// The filter of the members "numerator" (up to 257 coefficients) and "denominator" (up to
// 65), normalised by a[0], with trailing exact zeros removed from each list while it has more
// than one entry. Throws the messages of `read_vector` and `Json::at`, "The a[0] denominator
// coefficient cannot be zero", and "Normalizing by a[0] makes a numerator coefficient too
// large" (then the same for a denominator coefficient) for a quotient beyond 1e12.
Filter read_filter(const Json& request);

// The verdict of the Schur–Cohn test on a denominator.
struct Stability {
    std::string status;  // "strictly_stable", "not_strictly_stable", "boundary_or_ill_conditioned" or "indeterminate"
    std::string reason;  // the sentence that belongs to the status
    std::vector<double> reflection_coefficients;  // in the order computed, the one that ended the test included
};

// Whether every root of a[0]zⁿ + a[1]zⁿ⁻¹ + … + a[n] lies strictly inside the unit circle, by
// the Schur–Cohn step-down in long double: a reflection magnitude above 1 + 1e-10 is not
// stable, one within 1e-10 of 1 is not certified, a leading coefficient below 1e-25 in
// magnitude makes the test indeterminate.
Stability schur_stability(const std::vector<double>& denominator);

// The reflection coefficients as the worked steps write them: the first 16 as `preview` lists
// them, or, when the test computed none (a denominator of a[0] alone), a sentence saying so in
// place of an empty list.
std::string reflection_text(const Stability& stability);

// {"reason", "reflection_coefficients", "status"}.
void write_stability(JsonWriter& w, const Stability& stability);

// z to the power n by repeated squaring, in the precision of T.
template <class T>
std::complex<T> integer_power(std::complex<T> z, unsigned n) {
    std::complex<T> result = 1;
    while (n > 0) {
        if (n & 1u) result *= z;
        n >>= 1;
        if (n > 0) z *= z;
    }
    return result;
}

}  // namespace vantrel::workbench::digital
