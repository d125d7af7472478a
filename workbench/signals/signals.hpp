// The signals and systems tools: the entry that routes one signals request document to its
// operation, and the thirteen operations behind it. Each operation takes the parsed request
// object (its "operation" member included), reads only the members it knows, and returns a
// bundle with domain "signals", its own topic, a verification record and, but for the Laplace
// transform, a "signal" chart written straight into the bundle's visual. Every refusal is a
// std::runtime_error with the user-facing message; a numerical check that misses its tolerance
// is no refusal: the bundle comes back whole with status "verification_failed" and a warning.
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
// 1 or 2, checked by transforming the answer forward at 12 points of its region of convergence
// and by comparing its samples within the fastest pole's time scale with the Taylor series of the
// differential equation that A and B stand for.
SolutionBundle inverse_laplace(const Json& request);

// "filter": a causal difference equation over up to 4096 samples from explicit past inputs and
// outputs, every output replayed from the equation; reports the Schur–Cohn verdict.
SolutionBundle difference_equation(const Json& request);

// "digital_response": H(exp(jω)) of a rational digital filter on a linear grid from 0 to fs/2,
// each value cross-checked by long-double trigonometric sums; reports the Schur–Cohn verdict.
SolutionBundle digital_frequency_response(const Json& request);

// "fir_design": an odd-length windowed-sinc FIR of one of four band kinds, normalised to unit
// gain at its passband reference and checked by symmetry, gain and 257 response points.
SolutionBundle fir_design(const Json& request);

// "z_transform": the bilateral Z transform of a finite indexed sequence, its region of
// convergence and its value at one point, checked by direct sums at eight points.
SolutionBundle finite_z_transform(const Json& request);

// "inverse_z": the causal inverse of b/a with a of degree 1 or 2, or of a finite numerator over
// 1, checked against the filtered unit impulse and by transforming back at 12 points.
SolutionBundle inverse_z_transform(const Json& request);

// The signals entry: reads `spec.input` as one JSON request document and calls the operation
// named by its "operation" text (compared exactly): "fft", "ifft", "convolution",
// "correlation", "generator", "frequency_response", "laplace", "inverse_laplace", "filter",
// "digital_response", "fir_design", "z_transform" or "inverse_z". Throws the JSON reader's
// messages, "Expected an object", "Missing field: operation", "Expected text", "Unknown
// signals operation", and whatever the operation throws.
SolutionBundle signals(const ProblemSpec& spec);

}  // namespace vantrel::workbench
