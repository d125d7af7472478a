// What the analog and time-domain signals operations (FFT, convolution, generator, frequency
// response, Laplace pair) share for reading their request documents. The digital operations
// read with their own wording, so these live in a namespace of their own.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::analog {

// The sample list held by `value`: a text of numbers (separated as `numbers` separates them) or
// a JSON list of numbers. A text or list of more than `budget` values throws "Too many samples; "
// or "Sample count exceeds this operation's budget; " followed by `over_budget` (before any
// value is read). Throws the messages of `numbers` for a text, "Expected a list" for anything
// else but a list, "Expected a finite number" for a non-number entry, "Enter at least one
// sample or coefficient" for an empty list, and "Samples must be finite and at most 1e12 in
// magnitude" for the first value beyond that bound.
std::vector<double> samples(const Json& value, std::size_t budget);

// The number in member `key` of `request`, or `fallback` when absent. Throws "Expected a
// finite number" for a non-number and "<key> is outside its supported range" when the value
// (the fallback included) lies outside [min, max].
double bounded(const Json& request, std::string_view key, double fallback, double min, double max);

}  // namespace vantrel::workbench::analog
