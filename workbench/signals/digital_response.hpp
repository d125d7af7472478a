// The evaluation of a digital filter's frequency response at one frequency, with its
// independent cross-check, and the response chart; shared by the digital response and the FIR
// design.
#pragma once

#include <complex>
#include <optional>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/shown.hpp"

namespace vantrel::workbench::digital {

struct FrequencySample {
    double frequency_hz = 0.0;
    std::complex<double> value;      // H(exp(jω)), ω = 2πf/fs, as shown: a part zero on its scale is 0
    double unwrapped_phase_deg = 0.0;  // of the value as shown
    double direct_sum_error = 0.0;   // against long-double sine and cosine sums, relative to the response's size
    std::vector<double> zero_bounds;  // the bound of each computed nonzero part shown as 0
};

// H at frequency `f` for sample rate `fs`, b and a in increasing powers of z⁻¹, by Horner's
// method in double, bounded through the long-double sums that check it, on the scale Σ|b|/|A|,
// each coefficient within `rounding`, relative to it, of the exact one;
// its phase is unwrapped against `previous` (the preceding grid point's).
// Throws "The requested digital frequency response hits, or approaches, a denominator zero on
// the unit circle. Change the range or inspect the filter before taking a ratio." when the
// denominator's modulus is below 1e-14, and "Digital frequency response overflowed" for a
// ratio that is not finite.
FrequencySample evaluate_response(const std::vector<double>& numerator, const std::vector<double>& denominator,
                                  double rounding, double f, double fs, std::optional<double> previous);

// Counts the response values `showing` shows as 0 on their scale, for its evidence.
void count_zeros(Showing& showing, const std::vector<FrequencySample>& samples);

// The members "kind" to "secondary_points" of the "signal" chart of a response, written into
// the open chart object: gain in dB (−600 where the gain is exactly zero, whose "gain_db" row
// entry is null) and unwrapped phase against frequency, every sample plotted, with one
// "response" row per sample. The caller writes the chart's other members around them.
void write_response(JsonWriter& w, const std::vector<FrequencySample>& samples);

}  // namespace vantrel::workbench::digital
