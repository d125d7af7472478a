// The difference-equation recurrence behind the "filter" operation, also used by the inverse Z
// transform to filter a unit impulse, and the reader of its initial histories.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "workbench/signals/digital.hpp"
#include "workbench/signals/shown.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::digital {

struct FilterRun {
    std::vector<double> outputs;      // y[0] … y[N−1]
    std::vector<double> final_state;  // the direct-form-II-transposed state after the last sample, `order` entries
    double max_replay_error = 0.0;    // the largest replay residual, relative to the size of its products
    // Each output with its bound, against the exact recurrence of the typed coefficients, inputs
    // and histories, and its scale: the sum of the magnitudes of the products it is made of, an
    // earlier output shown as 0 taken at its own scale.
    std::vector<Estimate> output_estimates;
};

// `n` past values from member `key`, most recent first; n zeros when the member is absent.
// Throws the messages of `read_vector` (budget n, empty allowed) and "<key> must contain
// exactly <n> values, most recent first (index −1, then −2, …)" for another count.
std::vector<double> history(const Json& request, std::string_view key, std::size_t n);

// Runs a[0]y[n] = Σ b[k]x[n−k] − Σ(k≥1) a[k]y[n−k] in direct form II transposed from the
// histories past_input = x[−1], x[−2], … and past_output = y[−1], y[−2], … (at least len(b) − 1
// and len(a) − 1 values), and replays every output from the equation itself in long double.
// Alongside, it bounds each output's distance from the exact recurrence of the typed numbers:
// the outputs satisfy the equation up to the residual the replay measures, the typed numbers
// differ from the doubles by their rounding, and earlier outputs' errors reach it through |a|.
// Throws "Filter output diverged or overflowed. Inspect its denominator, initial conditions and
// stability; use fewer samples." for an output beyond 1e100 or not finite, and "Internal filter
// state overflowed" for a state value that is not finite.
FilterRun filter_samples(const Filter& filter, const std::vector<double>& x, const std::vector<double>& past_input,
                         const std::vector<double>& past_output);

// The final state of `run` with its bounds and scales: each entry a sum of the products still to
// come, its rounding over at most `order` updates, the outputs' errors through |a| and the typed
// numbers' own.
std::vector<Estimate> final_state_estimates(const Filter& filter, const FilterRun& run, const std::vector<double>& x,
                                            const std::vector<double>& past_input,
                                            const std::vector<double>& past_output);

// The first `count` outputs of the same recurrence, recomputed in the 113-bit Wide from the typed
// coefficients (over the typed a[0]), inputs and histories, each with the same running bound at
// the Wide's rounding: the twins of the outputs that an answer lists.
std::vector<Twin> typed_outputs(const Filter& filter, const std::vector<double>& x, const std::vector<double>& past_input,
                                const std::vector<double>& past_output, std::size_t count);

// The estimates of the first `count` outputs (at most all of them) that their own bound leaves
// unsettled, refined by their twins.
void refine_outputs(FilterRun& run, const Filter& filter, const std::vector<double>& x,
                    const std::vector<double>& past_input, const std::vector<double>& past_output, std::size_t count);

}  // namespace vantrel::workbench::digital
