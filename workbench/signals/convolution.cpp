#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/fft.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/shown.hpp"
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

// The outputs the answer lists.
constexpr std::size_t kListed = 16;

struct Convolution {
    bool correlation = false;
    std::size_t n_x = 0, n_h = 0, size = 0;  // the two lengths and the transform length
    std::vector<double> y;                   // the n_x + n_h − 1 outputs, as shown
    std::vector<Estimate> listed;            // the first outputs, as the answer lists them
    std::size_t checked = 0;                 // outputs compared with direct sums
    double residual = 0.0;
    double start = 0.0;  // the index (or lag) of y[0]
    Showing showing;
};

// Σ|v| and Σ of the values' distances from the typed values.
struct Sizes {
    double magnitude = 0.0;
    double error = 0.0;
};

Sizes sizes(const std::vector<double>& values) {
    Sizes s;
    for (const double v : values) {
        s.magnitude += std::fabs(v);
        s.error += typed_error(v);
    }
    return s;
}

// The bound of every output through the transforms, on the scale Σ|x|·Σ|h| they are computed
// at: each forward coefficient lies within 7·log2(P) roundings of Σ|x| (or Σ|h|) of its exact
// value (the transform's bound), their product within 3 more of |X|·|H|, and the inverse adds
// its own 7·log2(P) of the mean |X·H|, itself at most Σ|x|·Σ|h|; the typed values' own errors
// reach every output through the sums of the other sequence.
Estimate transform_rounding(const Sizes& x, const Sizes& h, std::size_t size) {
    const auto stages = static_cast<double>(std::countr_zero(size));
    const double scale = x.magnitude * h.magnitude;
    const double bound = ((21.0 * stages + 4.0) * unit * scale + x.error * h.magnitude + h.error * x.magnitude + x.error * h.error) * 1.01 +
                         underflow_in(scale, 8.0 * stages + 8.0);
    return {0.0, bound, scale};
}

// Output n of the sequences as typed, summed directly in long double, as the twin of the
// transforms' value: each typed value within one long-double rounding of its double, each
// product within one more, the sum within one rounding each of the total magnitude T of its
// terms.
Twin direct_output(const std::vector<double>& x, const std::vector<double>& h, std::size_t n, bool correlation) {
    const std::size_t n_h = h.size();
    const std::size_t first = n >= n_h ? n - (n_h - 1) : 0;
    const std::size_t last = std::min(n, x.size() - 1);
    long double sum = 0.0L, terms = 0.0L;
    for (std::size_t k = first; k <= last; ++k) {
        const double other = correlation ? h[k + n_h - 1 - n] : h[n - k];
        const long double term = (x[k] + typed_offset(x[k])) * (other + typed_offset(other));
        sum += term;
        terms += std::fabs(term);
    }
    const auto count = static_cast<long double>(last - first + 4);
    return {sum, count * wide_unit * terms * 1.01L + underflow_in(static_cast<double>(terms), 2.0)};
}

// y through the transforms: the product of the two spectra, transformed back. Returns the
// largest imaginary part the inverse leaves.
double through_transforms(Convolution& c, const std::vector<double>& x, const std::vector<double>& h) {
    std::vector<std::complex<double>> a(c.size), b(c.size);
    for (std::size_t i = 0; i < c.n_x; ++i) a[i] = x[i];
    for (std::size_t i = 0; i < c.n_h; ++i) b[i] = c.correlation ? h[c.n_h - 1 - i] : h[i];
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < c.size; ++i) a[i] *= b[i];
    fft(a, true);
    c.y.resize(c.n_x + c.n_h - 1);
    double leakage = 0.0;
    for (std::size_t n = 0; n < c.y.size(); ++n) {
        c.y[n] = a[n].real();
        leakage = larger(leakage, std::fabs(a[n].imag()));
    }
    return leakage;
}

// The outputs as shown, on the transforms' bound; the ones the answer lists take the direct sum
// as their twin where that bound leaves them fewer than 12 digits.
void show(Convolution& c, const std::vector<double>& x, const std::vector<double>& h) {
    const Estimate rounding = transform_rounding(sizes(x), sizes(h), c.size);
    for (std::size_t n = 0; n < c.y.size(); ++n) {
        Estimate e{c.y[n], rounding.bound, rounding.scale};
        if (n < kListed) {
            if (!settled_by_bound(e)) e = refined(e, direct_output(x, h, n, c.correlation));
            c.listed.push_back(e);
        }
        c.y[n] = c.showing.settle(e);
    }
}

Convolution solve(const Json& request, bool correlation) {
    request.only({"operation", "x", "h"});
    const std::vector<double> x = analog::samples(request.at("x"), 4096);
    const std::vector<double> h = analog::samples(request.at("h"), 4096);
    Convolution c;
    c.correlation = correlation;
    c.n_x = x.size();
    c.n_h = h.size();
    c.size = std::bit_ceil(c.n_x + c.n_h - 1);
    c.start = correlation ? -static_cast<double>(c.n_h - 1) : 0.0;
    const double leakage = through_transforms(c, x, h);

    // Every output is bounded by |x|·|h| (Cauchy–Schwarz), and the transforms' rounding is of
    // that size too, so both checks are measured against it, whatever the data's magnitude.
    const double scale = static_cast<double>(norm(x) * norm(h));
    c.residual = relative_error(leakage, scale);
    const std::vector<std::size_t> locations = check_locations(c.y.size(), c.n_h);
    for (const std::size_t n : locations) {
        const std::size_t first = n >= c.n_h ? n - (c.n_h - 1) : 0;
        const std::size_t last = std::min(n, c.n_x - 1);
        double direct = 0.0;
        for (std::size_t k = first; k <= last; ++k) direct += x[k] * (correlation ? h[k + c.n_h - 1 - n] : h[n - k]);
        c.residual = larger(c.residual, relative_error(std::fabs(c.y[n] - direct), scale));
    }
    c.checked = locations.size();
    show(c, x, h);
    return c;
}

Step theorem_step(bool correlation) {
    if (correlation) {
        return {"CONVOLUTION_THEOREM",
                "Reverse the second real sequence, then convolve. Lag l means r[l] = sum_n x[n] h[n-l]; no "
                "biased/unbiased normalization is applied.",
                "r_xh[l] = sum_n x[n] h[n-l]"};
    }
    return {"CONVOLUTION_THEOREM",
            "Multiply the two forward transforms pointwise, then apply the normalized inverse transform.",
            "y[n] = sum_k x[k] h[n-k]"};
}

SolutionBundle report(Convolution& c) {
    const std::size_t length = c.y.size();
    SolutionBundle bundle = signals_bundle(c.correlation ? "correlation" : "convolution");
    bundle.answer = std::to_string(length) + " output samples; indices " + format(c.start, 12) + " through " +
                    format(static_cast<double>(c.n_x + c.n_h - 2) + c.start, 12) + ".\nFirst values: ";
    for (std::size_t n = 0; n < c.listed.size(); ++n) {
        if (n > 0) bundle.answer += ", ";
        c.showing.append(bundle.answer, c.listed[n]);
    }
    if (length > 16) bundle.answer += " … (complete data in export)";
    const std::string count = std::to_string(c.checked);
    bundle.steps = {
        {"LINEAR_NOT_CIRCULAR",
         "Assume finite sequences are zero outside the supplied samples. Pad to at least N+M−1 so circular "
         "wrap-around cannot contaminate linear output.",
         "FFT length=" + std::to_string(c.size) + "; output length=" + std::to_string(length)},
        theorem_step(c.correlation),
        {"DIRECT_SUM_REPLAY", "Recompute independent finite sums at the indicated output locations.",
         count + " direct-sum comparisons"},
    };
    record_check(bundle, c.residual, "independent direct sums and imaginary leakage",
                 count + " of " + std::to_string(length) + " outputs directly checked" + c.showing.evidence(), 1e-7,
                 analog_check);
    c.showing.warn(bundle);
    if (length > 256) {
        bundle.warnings.emplace_back(
            "Long-sequence verification samples deterministic locations; it is not an exhaustive independent check "
            "of every output.");
    }
    JsonWriter w = bundle.visual.writer();
    w.begin_object();
    const char* label = c.correlation ? "Unnormalized cross-correlation versus lag" : "Linear convolution versus sample index";
    write_kind(w, label);
    write_plot(w, Plot(label, {c.correlation ? "Lag" : "Sample index", "samples"},
                       {c.correlation ? "Unnormalized cross-correlation" : "Linear convolution", "signal units"}));
    w.key("points");
    write_points(w, c.y, 1.0, c.start);
    w.key("samples");
    write_values(w, c.y);
    w.key("start_index");
    write_finite(w, c.start);
    w.end_object();
    return bundle;
}

}  // namespace

SolutionBundle convolution(const Json& request, bool correlation) {
    Convolution c = solve(request, correlation);
    return report(c);
}

}  // namespace vantrel::workbench
