// The signals and systems operations that the signals entry routes a request document to. Each
// takes the parsed request object (its "operation" member included), reads only the members it
// knows, and returns a bundle with domain "signals", its own topic, a verification record and,
// but for the Laplace transform, a "signal" chart. Every refusal is a std::runtime_error with
// the user-facing message; a numerical check that misses its tolerance is no refusal: the bundle
// comes back whole with status "verification_failed" and a warning.
#pragma once

#include "engine/core/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// "fft" (inverse false) and "ifft": up to 4096 complex samples {"x", "imag", "fs", "pad",
// "window"}, windowed and zero-padded on request, checked by the opposite transform and by
// Parseval's identity.
SolutionBundle transform(const Json& request, bool inverse);

// "convolution" (correlation false) and "correlation" of {"x", "h"}, up to 4096 values each,
// computed through the FFT and checked by direct sums.
SolutionBundle convolution(const Json& request, bool correlation);

// "generator": samples one of six waveforms; its record only reports the amplitude range and
// stays not_verified.
SolutionBundle generator(const Json& request);

// "frequency_response": the Bode data of H(s) = B(s)/A(s) on a logarithmic grid, checked by
// substituting back into A(jw)H(jw) - B(jw).
SolutionBundle response(const Json& request);

// "laplace": the unilateral transform of 1 to 16 elementary causal terms, each kernel checked
// by quadrature of its defining integral. No chart.
SolutionBundle laplace(const Json& request);

// "inverse_laplace": the causal inverse of a strictly proper B(s)/A(s) with denominator degree
// 1 or 2, checked by transforming the answer forward at 12 points of its region of convergence.
SolutionBundle inverse_laplace(const Json& request);

}  // namespace vantrel::workbench
