/*
 * Holds the thirteen signals operation forms and the lookups over them. build constructs, for each
 * operation, its id, title, scope text and field list. operations keeps that result in a
 * function-local static, so every call after the first returns the same vector. operation finds
 * one entry by exact id, and describe turns an entry into the answer document. Each field gives,
 * in order, an id, a label, a default text, a type, a choice list and whether it may be left
 * blank.
 */
#include "workbench/forms/signal_forms.hpp"

#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench::signal_forms {
namespace {

// Each of the shared fields is copied into every form that uses it. x goes into fft, convolution,
// correlation, filter and z_transform. rate goes into fft, ifft, generator, filter,
// digital_response and fir_design. numerator and denominator go into filter and digital_response.
// plot_count goes into frequency_response, inverse_laplace and digital_response. Forms that reuse
// these ids with other meanings, such as inverse_z's numerator or count, build their own fields
// with their own labels and defaults.
std::vector<Operation> build() {
    // The fields that several forms share, described identically wherever they appear.
    const Field x{"x", "Samples x (comma-separated)", "1,0,-1,0,1,0,-1,0", "textarea", {}, false};
    // The default rate of 1000 Hz pairs with digital_response's default f_max of 500, which is the
    // fs/2 its label asks not to exceed.
    const Field rate{"fs", "Sample rate (Hz)", "1000", "number", {}, false};
    // The default delay coefficients 0.25, 0.5 and 0.25 sum to 1. With the default denominator of
    // 1, the response at z = 1 is therefore 1/1 = 1.
    const Field numerator{"numerator", "Numerator b[0], b[1], … (delay coefficients)", "0.25,0.5,0.25", "text", {}, false};
    // The default of a single coefficient, a[0] = 1, leaves no feedback terms, so the shared
    // default filter is a pure FIR.
    const Field denominator{"denominator", "Denominator a[0], a[1], … (delay coefficients)", "1", "text", {}, false};
    // The range 2–512 in the label is display text; this field carries only the default of 128.
    const Field plot_count{"count", "Plot samples (2–512)", "128", "number", {}, false};
    // Operations are kept in the order listed. Each of the four optional fields (the two imaginary
    // parts and the two past histories) has an empty default, and each select default is one of
    // its options. The default x has eight samples, a power of two, so fft's default pad of false
    // fits it, and fir_design's default of 31 taps is odd and within 3–255.
    return {
        {"fft",
         "FFT · time to frequency",
         "Raw two-sided radix-2 DFT. Non-power-of-two length requires explicit zero padding. Forward sign is negative; no 1/N forward normalization.",
         {x,
          Field{"imag", "Imaginary samples (blank = zero)", "", "textarea", {}, true},
          rate,
          Field{"window", "Time-domain window", "rectangular", "select", {"rectangular", "hann", "hamming"}, false},
          Field{"pad", "Zero pad non-power-of-two input?", "false", "boolean", {"false", "true"}, false}}},
        {"ifft",
         "Inverse FFT",
         "Inverse radix-2 transform with 1/N normalization. Supply full two-sided complex coefficients; arbitrary frequency spacing is not inferred.",
         {Field{"x", "Real frequency coefficients", "0,0,4,0,0,0,4,0", "textarea", {}, false},
          Field{"imag", "Imaginary frequency coefficients (blank = zero)", "", "textarea", {}, true},
          rate}},
        {"convolution",
         "Linear convolution",
         "Finite real sequences, zero outside the supplied range. Output length N+M−1; zero-padded FFT prevents circular wrap-around.",
         {x,
          Field{"h", "Second sequence h", "0.25,0.5,0.25", "textarea", {}, false}}},
        {"correlation",
         "Cross-correlation",
         "Unnormalized real cross-correlation r[l]=sum x[n]h[n−l]. Lags start at −(length(h)−1); this is not a circular or normalized correlation.",
         {x,
          Field{"h", "Second sequence h", "0.25,0.5,0.25", "textarea", {}, false}}},
        {"generator",
         "Generate a signal",
         "Uniformly sampled sine, cosine, square, triangle, impulse or step. Square and triangle harmonics are not automatically band-limited.",
         {Field{"waveform", "Waveform", "sine", "select", {"sine", "cosine", "square", "triangle", "impulse", "step"}, false},
          Field{"count", "Sample count (1–4096)", "128", "number", {}, false},
          rate,
          Field{"frequency", "Frequency (Hz)", "50", "number", {}, false},
          Field{"amplitude", "Amplitude", "1", "number", {}, false},
          Field{"phase", "Phase (degrees)", "0", "number", {}, false},
          Field{"offset", "DC offset", "0", "number", {}, false}}},
        {"frequency_response",
         "Analog transfer function / Bode",
         "Continuous-time real rational H(s), evaluated at s=j2πf. Coefficients are in descending powers of s, not increasing delay powers.",
         {Field{"numerator", "Numerator coefficients · descending powers of s", "1", "text", {}, false},
          Field{"denominator", "Denominator coefficients · descending powers of s", "0.001,1", "text", {}, false},
          Field{"f_min", "Minimum frequency (Hz)", "1", "number", {}, false},
          Field{"f_max", "Maximum frequency (Hz)", "100000", "number", {}, false},
          plot_count}},
        {"laplace",
         "Laplace · elementary causal terms",
         "Transforms A·exp(a(t−d))·g(t−d)·u(t−d). The advanced JSON editor accepts sums of up to 16 exponential-weighted power, sine or cosine terms.",
         {Field{"kind", "Causal kernel: power = tⁿ", "power", "select", {"power", "sine", "cosine"}, false},
          Field{"amplitude", "Amplitude A", "1", "number", {}, false},
          Field{"rate", "Exponential rate a (per second)", "0", "number", {}, false},
          Field{"omega", "Angular frequency ω (rad/s)", "2", "number", {}, false},
          Field{"power", "Power n (0–12)", "2", "number", {}, false},
          Field{"delay", "Delay d (s)", "0", "number", {}, false}}},
        {"inverse_laplace",
         "Inverse Laplace · degree 1–2",
         "Causal, strictly proper real rational functions with denominator degree 1 or 2. Coefficients are in descending powers of s.",
         {Field{"numerator", "Numerator coefficients · descending powers of s", "1", "text", {}, false},
          Field{"denominator", "Denominator coefficients · descending powers of s", "1,3,2", "text", {}, false},
          Field{"duration", "Plot duration (s)", "5", "number", {}, false},
          plot_count}},
        {"filter",
         "FIR / IIR difference equations",
         "Evaluate a causal difference equation with explicit past input/output histories. O(samples × order) work; every output is independently replayed.",
         {x,
          numerator,
          denominator,
          rate,
          Field{"past_input", "Past x[−1], x[−2], … (blank = zero history)", "", "text", {}, true},
          Field{"past_output", "Past y[−1], y[−2], … (blank = zero history)", "", "text", {}, true}}},
        {"digital_response",
         "Digital filter frequency response",
         "Evaluate H(z) on z=exp(jω), with a Schur denominator-stability check. Delay coefficients are b0,b1,… and a0,a1,… .",
         {numerator,
          denominator,
          rate,
          Field{"f_min", "Minimum frequency (Hz)", "0", "number", {}, false},
          Field{"f_max", "Maximum frequency (≤ fs/2)", "500", "number", {}, false},
          plot_count}},
        {"fir_design",
         "Design a windowed FIR filter",
         "Odd-length, linear-phase windowed-sinc design. Inspect the response; arbitrary ripple or stopband attenuation specifications are not guaranteed.",
         {Field{"kind", "Passband type", "lowpass", "select", {"lowpass", "highpass", "bandpass", "bandstop"}, false},
          Field{"taps", "Odd tap count (3–255)", "31", "number", {}, false},
          rate,
          Field{"cutoff", "Cutoff / lower band edge (Hz)", "100", "number", {}, false},
          Field{"cutoff_high", "Upper band edge (bandpass / bandstop only)", "200", "number", {}, false},
          Field{"window", "Window", "hamming", "select", {"rectangular", "hann", "hamming", "blackman"}, false}}},
        {"z_transform",
         "Finite bilateral Z-transform",
         "An explicitly indexed finite sequence; samples outside its range are zero. Reports the Laurent polynomial, ROC and a complex evaluation.",
         {x,
          Field{"origin", "Index of first sample (−1024…1024)", "0", "number", {}, false},
          Field{"z_real", "Evaluation point: real part of z", "1.2", "number", {}, false},
          Field{"z_imag", "Evaluation point: imaginary part of z", "0.1", "number", {}, false}}},
        {"inverse_z",
         "Causal inverse Z-transform",
         "Real rational denominator degree 1–2, or a finite FIR numerator. The causal ROC and closed-form tail are checked separately from the plot.",
         {Field{"numerator", "Numerator delay coefficients", "1", "text", {}, false},
          Field{"denominator", "Denominator delay coefficients", "1,-0.5", "text", {}, false},
          Field{"count", "Impulse-response samples (2–512)", "64", "number", {}, false}}},
    };
}

}  // namespace

// The registry is built on the first call and kept for the rest of the program. The returned
// reference stays valid, and every caller sees the order listed in build.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> registry = build();
    return registry;
}

// Compares `id` byte for byte, without trimming, against each registry row. The first match is
// returned as a reference into the registry.
const Operation& operation(std::string_view id) {
    for (const Operation& row : operations()) {
        if (row.id == id) return row;
    }
    // Reached only when no registry row matched `id`.
    fail("Unknown engineering form operation");
}

// Builds one operation's document. Each field becomes {id, label, optional, options, type, value},
// with options an empty array when the field has no choices.
Json describe(const Operation& operation) {
    Json::Array fields;
    for (const Field& field : operation.fields) {
        Json::Array options;
        // Options are copied one by one into JSON strings, keeping their display order.
        for (const std::string& option : field.options) options.emplace_back(option);
        fields.emplace_back(Json::Object{{"id", field.id},
                                         {"label", field.label},
                                         {"optional", field.optional},
                                         {"options", Json(std::move(options))},
                                         {"type", field.type},
                                         {"value", field.value}});
    }
    // Every operation gets the same five keys, and the field list keeps build's order.
    return Json(Json::Object{{"fields", Json(std::move(fields))},
                             {"operation", operation.id},
                             {"scope", operation.scope},
                             {"status", "success"},
                             {"title", operation.title}});
}

}  // namespace vantrel::workbench::signal_forms
