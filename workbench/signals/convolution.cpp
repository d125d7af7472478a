#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/fft.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// The Euclidean norm, summed in extended precision so that neither tiny nor large samples leave
// the range of the squares.
long double norm(const std::vector<double>& values) {
    long double sum = 0.0L;
    for (const double v : values) sum += static_cast<long double>(v) * static_cast<long double>(v);
    return std::sqrt(sum);
}

// Output locations compared with direct sums: all of a short output; otherwise 65 evenly spread
// ones and the location M - 1, where the sequences overlap completely.
std::vector<std::size_t> check_locations(std::size_t length, std::size_t m) {
    std::vector<std::size_t> locations;
    if (length <= 256) {
        for (std::size_t n = 0; n < length; ++n) locations.push_back(n);
        return locations;
    }
    std::size_t accumulator = 0;
    for (int k = 0; k <= 64; ++k) {
        locations.push_back(accumulator >> 6);
        accumulator += length - 1;
    }
    locations.push_back(m - 1);
    return locations;
}

}  // namespace

SolutionBundle convolution(const Json& request, bool correlation) {
    request.only({"operation", "x", "h"});
    const std::vector<double> x = analog::samples(request.at("x"), 4096);
    const std::vector<double> h = analog::samples(request.at("h"), 4096);
    const std::size_t n_x = x.size();
    const std::size_t n_h = h.size();
    const std::size_t length = n_x + n_h - 1;
    const std::size_t size = std::bit_ceil(length);

    std::vector<std::complex<double>> a(size), b(size);
    for (std::size_t i = 0; i < n_x; ++i) a[i] = x[i];
    for (std::size_t i = 0; i < n_h; ++i) b[i] = correlation ? h[n_h - 1 - i] : h[i];
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < size; ++i) a[i] *= b[i];
    fft(a, true);

    // Every output is bounded by |x|·|h| (Cauchy–Schwarz), and the transforms' rounding is of
    // that size too, so both checks are measured against it, whatever the data's magnitude.
    const double scale = static_cast<double>(norm(x) * norm(h));
    std::vector<double> y(length);
    double leakage = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        y[n] = a[n].real();
        leakage = larger(leakage, std::fabs(a[n].imag()));
    }
    double residual = relative_error(leakage, scale);

    const std::vector<std::size_t> locations = check_locations(length, n_h);
    for (const std::size_t n : locations) {
        const std::size_t first = n >= n_h ? n - (n_h - 1) : 0;
        const std::size_t last = std::min(n, n_x - 1);
        double direct = 0.0;
        for (std::size_t k = first; k <= last; ++k) direct += x[k] * (correlation ? h[k + n_h - 1 - n] : h[n - k]);
        residual = larger(residual, relative_error(std::fabs(y[n] - direct), scale));
    }

    const double start = correlation ? -static_cast<double>(n_h - 1) : 0.0;
    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = correlation ? "correlation" : "convolution";
    bundle.answer = std::to_string(length) + " output samples; indices " + format(start, 12) + " through " +
                    format(static_cast<double>(n_x + n_h - 2) + start, 12) + ".\nFirst values: ";
    for (std::size_t n = 0; n < length && n < 16; ++n) {
        if (n > 0) bundle.answer += ", ";
        append_format(bundle.answer, y[n], 12);
    }
    if (length > 16) bundle.answer += " … (complete data in export)";

    const std::string count = std::to_string(locations.size());
    bundle.steps = {
        {"LINEAR_NOT_CIRCULAR",
         "Assume finite sequences are zero outside the supplied samples. Pad to at least N+M−1 so circular "
         "wrap-around cannot contaminate linear output.",
         "FFT length=" + std::to_string(size) + "; output length=" + std::to_string(length)},
        correlation ? Step{"CONVOLUTION_THEOREM",
                           "Reverse the second real sequence, then convolve. Lag l means r[l] = sum_n x[n] h[n-l]; no "
                           "biased/unbiased normalization is applied.",
                           "r_xh[l] = sum_n x[n] h[n-l]"}
                    : Step{"CONVOLUTION_THEOREM",
                           "Multiply the two forward transforms pointwise, then apply the normalized inverse transform.",
                           "y[n] = sum_k x[k] h[n-k]"},
        {"DIRECT_SUM_REPLAY", "Recompute independent finite sums at the indicated output locations.",
         count + " direct-sum comparisons"},
    };
    analog::verify(bundle, residual, "independent direct sums and imaginary leakage",
                   count + " of " + std::to_string(length) + " outputs directly checked", 1e-7);
    if (length > 256) {
        bundle.warnings.emplace_back(
            "Long-sequence verification samples deterministic locations; it is not an exhaustive independent check "
            "of every output.");
    }

    Json::Object chart = signal_chart(
        correlation ? "Unnormalized cross-correlation versus lag" : "Linear convolution versus sample index",
        plot_points(y, 1.0, start));
    chart["samples"] = array_json(y);
    chart["start_index"] = Json(start);
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
