// The signals operations at the largest sizes their requests allow, and the FFT kernel alone.
// Requests are built as values, so those figures leave out the JSON reader; the signals entry is
// measured with it on the largest filter request the reader takes, and the website's requests
// through the dispatcher, reading and writing included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/dispatch/dispatch.hpp"
#include "workbench/signals/fft.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/json.hpp"

namespace {

using vantrel::workbench::Json;

// Two sines at unrelated rates give a repeatable signal without a pattern; scale multiplies only
// the sine term, so i = 0 always gives 0.25.
std::vector<double> wave(std::size_t n, double scale) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = scale * std::sin(0.37 * i) + 0.25 * std::cos(1.91 * i);
    return values;
}

// The values become a Json array of numbers in their original order.
Json list(const std::vector<double>& values) {
    Json::Array items;
    for (const double v : values) items.emplace_back(v);
    return Json(std::move(items));
}

// The same two waves fill the real and imaginary parts at every size.
void fft_kernel(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> re = wave(n, 1.0), im = wave(n, -0.5);
    std::vector<std::complex<double>> data(n);
    for (auto _ : state) {
        state.PauseTiming();
        // The buffer is refilled every iteration so that each transform starts from the same
        // input; the refill happens while timing is paused, so it is not counted.
        for (std::size_t i = 0; i < n; ++i) data[i] = {re[i], im[i]};
        state.ResumeTiming();
        vantrel::workbench::fft(data, false);
        benchmark::DoNotOptimize(data.data());
    }
}
// Both sizes are powers of two, 2^12 and 2^13.
BENCHMARK(fft_kernel)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

// One flag chooses both the operation name in the request and the inverse argument passed to
// transform; the bundle is then written with to_json.
void fft_operation(benchmark::State& state, bool inverse, const char* window) {
    const Json request(Json::Object{
        {"operation", inverse ? "ifft" : "fft"},
        {"x", list(wave(4096, 3.0))},
        {"imag", list(wave(4096, -1.0))},
        {"fs", 48000.0},
        {"window", window},
    });
    // Written: the chart is written with the bundle.
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::transform(request, inverse).to_json());
}
// A forward transform with a Hann window.
BENCHMARK_CAPTURE(fft_operation, fft_4096_hann, false, "hann")->Unit(benchmark::kMillisecond);
// An inverse transform with a rectangular window.
BENCHMARK_CAPTURE(fft_operation, ifft_4096, true, "rectangular")->Unit(benchmark::kMillisecond);

// Both inputs have 4096 samples, so a full linear convolution or correlation has 8191 outputs.
void convolution_operation(benchmark::State& state, bool correlation) {
    const Json request(Json::Object{
        {"operation", correlation ? "correlation" : "convolution"},
        {"x", list(wave(4096, 2.0))},
        {"h", list(wave(4096, 0.5))},
    });
    // The same request is passed whichever flag is set; the flag is also the second argument of
    // convolution.
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::convolution(request, correlation));
}
BENCHMARK_CAPTURE(convolution_operation, convolution_4096x4096, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convolution_operation, correlation_4096x4096, true)->Unit(benchmark::kMillisecond);

// A triangle wave of 4096 samples at 44.1 kHz and 440 Hz.
void generator_operation(benchmark::State& state) {
    const Json request(Json::Object{
        {"operation", "generator"}, {"waveform", "triangle"}, {"count", 4096}, {"fs", 44100.0}, {"frequency", 440.0},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::generator(request));
}
BENCHMARK(generator_operation)->Name("generator_4096")->Unit(benchmark::kMillisecond);

// The response is taken over nine decades, from 1e-3 to 1e6, at 512 points.
void response_operation(benchmark::State& state) {
    const Json request(Json::Object{
        {"operation", "frequency_response"},
        {"numerator", list(wave(17, 1.0))},
        {"denominator", list(wave(17, 2.0))},
        {"f_min", 1e-3},
        {"f_max", 1e6},
        {"count", 512},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::response(request));
}
BENCHMARK(response_operation)->Name("frequency_response_17_coefficients_512")->Unit(benchmark::kMillisecond);

// The kinds cycle through power, sine and cosine. The rate goes from −2 to 5.5 in steps of 0.5,
// the delay from 0 to 3.75, and the power runs 0 to 12 and then 0 to 2.
void laplace_operation(benchmark::State& state) {
    Json::Array terms;
    for (int i = 0; i < 16; ++i) {
        terms.emplace_back(Json::Object{
            {"kind", i % 3 == 0 ? "power" : (i % 3 == 1 ? "sine" : "cosine")},
            {"amplitude", 1.5 + i},
            {"rate", -2.0 + 0.5 * i},
            {"omega", 3.0 * i},
            {"delay", 0.25 * i},
            {"power", i % 13},
        });
    }
    // The sixteen terms are moved into the request.
    const Json request(Json::Object{{"operation", "laplace"}, {"terms", Json(std::move(terms))}});
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::laplace(request));
}
BENCHMARK(laplace_operation)->Name("laplace_16_terms")->Unit(benchmark::kMillisecond);

void inverse_laplace_operation(benchmark::State& state) {
    // Short numerator and denominator lists, evaluated over a duration of 20 at 512 points.
    const Json request(Json::Object{
        {"operation", "inverse_laplace"},
        {"numerator", list({1.0, 2.0})},
        {"denominator", list({1.0, 0.4, 9.0})},
        {"duration", 20.0},
        {"count", 512},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::inverse_laplace(request));
}
BENCHMARK(inverse_laplace_operation)->Name("inverse_laplace_512")->Unit(benchmark::kMillisecond);

// A feedback list whose magnitudes add up to less than one beyond a[0], so every pole lies inside
// the unit circle and the longest runs stay bounded.
std::vector<double> feedback(std::size_t n) {
    // Each entry is (0.6 / n)·sin(0.37i) + 0.25·cos(1.91i), and a[0] is then overwritten with 1.
    std::vector<double> a = wave(n, 0.6 / static_cast<double>(n));
    a[0] = 1.0;
    return a;
}

// 257 numerator and 65 denominator coefficients, with 256 past inputs and 64 past outputs, one
// fewer than each coefficient list.
void filter_operation(benchmark::State& state) {
    const Json request(Json::Object{
        {"operation", "filter"},
        {"numerator", list(wave(257, 0.1))},
        {"denominator", list(feedback(65))},
        {"x", list(wave(4096, 1.0))},
        {"past_input", list(wave(256, 0.5))},
        {"past_output", list(wave(64, 0.5))},
        {"fs", 48000.0},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::difference_equation(request));
}
BENCHMARK(filter_operation)->Name("filter_4096_samples_257_65_coefficients")->Unit(benchmark::kMillisecond);

// The same coefficient lists as the filter request, evaluated at 512 frequencies.
void digital_response_operation(benchmark::State& state) {
    const Json request(Json::Object{
        {"operation", "digital_response"},
        {"numerator", list(wave(257, 0.1))},
        {"denominator", list(feedback(65))},
        {"fs", 48000.0},
        {"count", 512},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::digital_frequency_response(request));
}
BENCHMARK(digital_response_operation)->Name("digital_response_257_65_coefficients_512")->Unit(benchmark::kMillisecond);

// A band-stop design with 255 taps between 3 kHz and 9 kHz, sampled at 48 kHz.
void fir_design_operation(benchmark::State& state) {
    const Json request(Json::Object{
        {"operation", "fir_design"}, {"kind", "bandstop"}, {"taps", 255}, {"window", "blackman"},
        {"fs", 48000.0},            {"cutoff", 3000.0},   {"cutoff_high", 9000.0},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::fir_design(request));
}
BENCHMARK(fir_design_operation)->Name("fir_design_255_taps")->Unit(benchmark::kMillisecond);

// Requests whose values are exact zeros the rounding leaves as noise, and whose listed values
// take their twins: every value's show decision, and the twins where the bounds leave them open.
void exact_zeros(benchmark::State& state, const char* operation) {
    // The captured operation name picks both the request's contents and the call timed in the
    // loop.
    const std::string name(operation);
    std::vector<double> alternating(4096), impulse(4096, 0.0), sine(4096);
    for (std::size_t i = 0; i < alternating.size(); ++i) {
        // With h = {1, 1}, every inner output is 0.3 + (−0.3) = 0 exactly; only the first output
        // (0.3) and the last (−0.3) are nonzero.
        alternating[i] = i % 2 == 0 ? 0.3 : -0.3;
        // The pattern 0, 0.7, 0, −0.7 is a sine at a quarter of the sampling rate, so in a
        // 4096-point transform only bins 1024 and 3072 are nonzero in exact arithmetic.
        sine[i] = i % 4 == 1 ? 0.7 : i % 4 == 3 ? -0.7 : 0.0;
    }
    // A unit impulse, so the filter's output is its impulse response.
    impulse[0] = 1.0;
    Json::Object members{{"operation", operation}};
    if (name == "fft") {
        members.emplace("x", list(sine));
    } else if (name == "convolution") {
        members.emplace("x", list(alternating));
        members.emplace("h", list({1.0, 1.0}));
    } else {
        // A resonator whose impulse response's listed samples take the 113-bit twin.
        members.emplace("numerator", list({1.0, -1.0}));
        members.emplace("denominator", list({1.0, -1.77272, 1.0201}));
        members.emplace("x", list(impulse));
    }
    // The members are moved into the request.
    const Json request{std::move(members)};
    // In each pass only the call that matches the name runs; the three captured names are "fft",
    // "convolution" and "filter".
    for (auto _ : state) {
        if (name == "fft") benchmark::DoNotOptimize(vantrel::workbench::transform(request, false).to_json());
        if (name == "convolution") benchmark::DoNotOptimize(vantrel::workbench::convolution(request, false));
        if (name == "filter") benchmark::DoNotOptimize(vantrel::workbench::difference_equation(request));
    }
}
BENCHMARK_CAPTURE(exact_zeros, fft_4096_quarter_rate_sine, "fft")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(exact_zeros, convolution_4096_alternating, "convolution")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(exact_zeros, filter_4096_resonator_impulse, "filter")->Unit(benchmark::kMillisecond);

// The sample list starts at index −1024.
void z_transform_operation(benchmark::State& state) {
    // The last index is 5119, the farthest power the direct sums form.
    const Json request(Json::Object{
        {"operation", "z_transform"}, {"x", list(wave(4096, 2.0))}, {"origin", 1024}, {"z_real", 0.9}, {"z_imag", 0.3},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::finite_z_transform(request));
}
BENCHMARK(z_transform_operation)->Name("z_transform_4096_samples")->Unit(benchmark::kMillisecond);

// The vectors are taken by value and copied into the request once, before timing starts.
void inverse_z_operation(benchmark::State& state, std::vector<double> numerator, std::vector<double> denominator) {
    const Json request(Json::Object{
        {"operation", "inverse_z"}, {"numerator", list(numerator)}, {"denominator", list(denominator)}, {"count", 512},
    });
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::inverse_z_transform(request));
}
// Three numerator and three denominator coefficients, with 512 output samples.
BENCHMARK_CAPTURE(inverse_z_operation, inverse_z_complex_poles_512, std::vector<double>{1.0, 0.5, -0.25},
                  std::vector<double>{1.0, -1.2, 0.81})
    ->Unit(benchmark::kMillisecond);
// The denominator {1.0} leaves only the 257 numerator terms.
BENCHMARK_CAPTURE(inverse_z_operation, inverse_z_finite_257_512, wave(257, 1.0), std::vector<double>{1.0})
    ->Unit(benchmark::kMillisecond);

void signals_entry(benchmark::State& state) {
    // 4096 samples and the coefficients written with few digits, to stay within the reader's
    // byte limit.
    const auto short_list = [](std::size_t n, double scale) {
        // Values are (i mod 7)·scale − scale/2; with scale 0.25 they run from −0.125 to 1.375 in
        // steps of 0.25, all short decimals.
        Json::Array items;
        for (std::size_t i = 0; i < n; ++i) items.emplace_back(scale * static_cast<double>(i % 7) - 0.5 * scale);
        return Json(std::move(items));
    };
    Json::Array denominator{Json(1.0)};
    // The 64 feedback terms after the leading 1 alternate between +0.005 and −0.005.
    for (int i = 1; i < 65; ++i) denominator.emplace_back(i % 2 ? 0.005 : -0.005);
    const std::string input = Json(Json::Object{
                                       {"operation", "filter"},
                                       {"numerator", short_list(257, 0.125)},
                                       {"denominator", Json(std::move(denominator))},
                                       {"x", short_list(4096, 0.25)},
                                   })
                                  .dump();
    // The request goes in as dumped text, so the timed call includes reading it with the JSON
    // reader.
    const vantrel::ProblemSpec spec{"signals", "signals", input, "", "manual"};
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::signals(spec));
}
BENCHMARK(signals_entry)->Name("signals_entry_filter_4096")->Unit(benchmark::kMillisecond);

// Samples with at most four characters each, so that 4,096 of them written as the form writes
// them (one comma-separated text) stay within the form's text budget.
std::vector<double> typed_wave(std::size_t n) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Rounding 8·sin + 2·cos and dividing by 4 gives quarter steps between −2.5 and 2.5.
        values[i] = std::round(8.0 * std::sin(0.37 * static_cast<double>(i)) + 2.0 * std::cos(1.91 * static_cast<double>(i))) / 4.0;
    }
    return values;
}

// The samples as the page sends them: the text the form writes, or a JSON list.
Json typed(const std::vector<double>& values, bool as_text) {
    // The list form is a Json array of numbers; the text form is a single string.
    if (!as_text) return list(values);
    std::string text;
    for (const double v : values) {
        if (!text.empty()) text += ',';
        // Each number is written by Json's own dump, comma-separated with no spaces.
        text += Json(v).dump();
    }
    return Json(std::move(text));
}

// One request of the website as the dispatcher answers it: the document read, the operation run
// and the bundle written, which is what a user waits for.
void website_request(benchmark::State& state, const Json& document) {
    // The domain and mode are empty and the topic is "signals"; the document is dumped once,
    // outside the loop, so the timed dispatch covers reading, running and writing.
    const vantrel::ProblemSpec request{"", "signals", document.dump(), "", ""};
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::workbench::dispatch(request));
}

// Rectangular window with padding turned off.
Json website_fft(bool as_text) {
    return Json(Json::Object{{"operation", "fft"}, {"x", typed(typed_wave(4096), as_text)}, {"fs", 1000.0},
                             {"window", "rectangular"}, {"pad", false}});
}

Json website_filter(bool as_text) {
    // The lambda captures as_text by reference; it is only called within this function.
    const auto coefficients = [&](std::vector<double> values) { return typed(values, as_text); };
    return Json(Json::Object{{"operation", "filter"},
                             {"x", typed(typed_wave(4096), as_text)},
                             {"numerator", coefficients({0.25, 0.5, 0.25})},
                             {"denominator", coefficients({1.0, -0.5})},
                             {"fs", 1000.0}});
}

// Each operation runs twice, once with the samples as comma-separated text and once as a JSON
// list.
BENCHMARK_CAPTURE(website_request, fft_4096_text, website_fft(true))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(website_request, fft_4096_list, website_fft(false))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(website_request, filter_4096_text, website_filter(true))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(website_request, filter_4096_list, website_filter(false))->Unit(benchmark::kMicrosecond);

}  // namespace
