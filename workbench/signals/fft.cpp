#include "workbench/signals/fft.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "engine/core/model.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/request.hpp"
#include "workbench/signals/shown.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::size_t kLargest = 8192;

// The forward twiddles exp(-j pi k / h) of every stage with half-length h, k = 0 .. h-1, stored
// at [h, 2h) so that each stage reads its roots contiguously. Each root comes from one
// extended-precision sine and cosine, so every twiddle is accurate to the last bit or so; roots
// built by repeated multiplication drift by the stage length times the rounding unit.
struct Twiddles {
    std::array<double, kLargest> re{};
    std::array<double, kLargest> im{};
};

const Twiddles& twiddles() {
    static const Twiddles table = [] {
        Twiddles t;
        const long double pi = std::numbers::pi_v<long double>;
        for (std::size_t half = 1; half < kLargest; half <<= 1) {
            for (std::size_t k = 0; k < half; ++k) {
                const long double angle = pi * static_cast<long double>(k) / static_cast<long double>(half);
                t.re[half + k] = static_cast<double>(std::cos(angle));
                t.im[half + k] = static_cast<double>(-std::sin(angle));
            }
        }
        return t;
    }();
    return table;
}

// Swaps every entry with the one at its bit-reversed index, keeping the reversed counter j by
// the reverse-carry increment.
void bit_reverse(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t h = n >> 1;
        while (j & h) {
            j &= ~h;
            h >>= 1;
        }
        j |= h;
        if (i < j) std::swap(data[i], data[j]);
    }
}

}  // namespace

void fft(std::vector<std::complex<double>>& data, bool inverse) {
    const std::size_t n = data.size();
    if (n == 0 || n > kLargest || !std::has_single_bit(n)) {
        fail("FFT length must be a power of two, at most 8192 internally");
    }
    if (n == 1) return;
    bit_reverse(data);
    // Complex values are laid out as (real, imaginary) pairs; working on the doubles directly
    // keeps the butterflies free of the library's NaN-recovering complex product.
    double* d = reinterpret_cast<double*>(data.data());
    for (std::size_t b = 0; b < 2 * n; b += 4) {
        const double ar = d[b], ai = d[b + 1], cr = d[b + 2], ci = d[b + 3];
        d[b] = ar + cr;
        d[b + 1] = ai + ci;
        d[b + 2] = ar - cr;
        d[b + 3] = ai - ci;
    }
    const Twiddles& table = twiddles();
    const double sign = inverse ? -1.0 : 1.0;
    for (std::size_t half = 2; half < n; half <<= 1) {
        const double* wr = table.re.data() + half;
        const double* wi = table.im.data() + half;
        for (std::size_t block = 0; block < n; block += 2 * half) {
            double* a = d + 2 * block;
            double* c = a + 2 * half;
            for (std::size_t k = 0; k < half; ++k) {
                const double xr = wr[k], xi = sign * wi[k];
                const double cr = c[2 * k], ci = c[2 * k + 1];
                const double vr = cr * xr - ci * xi, vi = cr * xi + ci * xr;
                const double ur = a[2 * k], ui = a[2 * k + 1];
                a[2 * k] = ur + vr;
                a[2 * k + 1] = ui + vi;
                c[2 * k] = ur - vr;
                c[2 * k + 1] = ui - vi;
            }
        }
    }
    if (inverse) {
        // 1/n is exact for a power of two, so this equals dividing by n.
        const double scale = 1.0 / static_cast<double>(n);
        for (std::size_t i = 0; i < 2 * n; ++i) d[i] *= scale;
    }
}

namespace {

struct Window {
    std::string_view name;
    long double a0;  // weight a0 - a1 cos(2 pi n / (N - 1)), the constants as written
    long double a1;
};

constexpr std::array<Window, 3> kWindows{{
    {"rectangular", 1.0, 0.0},
    {"hann", 0.5L, 0.5L},
    {"hamming", 0.54L, 0.46L},
}};

constexpr const char* kPowerOfTwo = "Use a power-of-two sample count or explicitly enable zero padding for a forward FFT";

// The complex samples of "x" and "imag" and the window named by "window".
struct Signal {
    std::vector<std::complex<double>> data;
    const Window* window = nullptr;
    std::vector<std::complex<double>> typed;  // the samples as read, before the window
    double typed_magnitude = 0.0;             // Σ of their moduli
    double input_error = 0.0;                 // Σ of the samples' distances from the exact ones
};

Signal read_signal(const Json& request, bool inverse) {
    request.only({"operation", "x", "imag", "fs", "pad", "window"});
    const std::vector<double> re = analog::samples(request.at("x"), 4096);
    std::vector<double> im(re.size(), 0.0);
    if (const Json* imag = request.find("imag")) im = analog::samples(*imag, 4096);
    if (im.size() != re.size()) fail("Real and imaginary arrays must have the same length");

    Signal signal;
    const std::string name = request.text("window", "rectangular");
    for (const Window& w : kWindows) {
        if (w.name == name) signal.window = &w;
    }
    if (signal.window == nullptr) fail("Window must be rectangular, hann or hamming");
    if (inverse && signal.window->a1 != 0.0L) fail("A time-domain window cannot be applied to inverse-FFT coefficients");
    signal.data.resize(re.size());
    for (std::size_t i = 0; i < re.size(); ++i) {
        signal.data[i] = {re[i], im[i]};
        signal.input_error += typed_error(re[i]) + typed_error(im[i]);
        signal.typed_magnitude += std::abs(signal.data[i]);
    }
    signal.typed = signal.data;
    return signal;
}

// A window weight a0 − a1·cos(2πi/(N − 1)) lies within 16 roundings of the weight of the
// typed constants: its angle within 3 roundings of at most 2π, the cosine within one more unit
// in its last place, then the product, the difference and the constants themselves.
constexpr double kWindowWeight = 16.0 * unit;

// Weights the samples of `signal` by its window and returns the coherent gain: the mean weight,
// 1 for one sample, which no window changes. The samples' error grows by the weights' and the
// products' rounding.
double apply_window(Signal& signal) {
    std::vector<std::complex<double>>& data = signal.data;
    const Window& window = *signal.window;
    const std::size_t n = data.size();
    if (n < 2 || window.a1 == 0.0L) return 1.0;
    double sum = 0.0;
    const double span = static_cast<double>(n - 1);
    const auto a0 = static_cast<double>(window.a0), a1 = static_cast<double>(window.a1);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = a0 - a1 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / span);
        data[i] *= w;
        sum += w;
    }
    signal.input_error += (kWindowWeight + 2.0 * unit) * signal.typed_magnitude * std::numbers::sqrt2;
    return sum / static_cast<double>(n);
}

// What the rounding of the transform leaves in every coefficient: `bound`, absolute, and the
// scale of the data it is computed from, Σ|x| (divided by M for the inverse).
struct Rounding {
    double bound = 0.0;
    double scale = 0.0;
};

// Each radix-2 stage moves a coefficient by at most 6 roundings of the sum of the magnitudes of
// the samples it is made of: a twiddle within 2 of its root, the complex product within 2√2 of
// its factors, the sum within one of its operands; those samples partition the input, so over
// log2 M stages the error of every coefficient is within 6·log2(M) roundings of Σ|x| (7 covers
// the second-order terms), plus the samples' own errors, each reaching a coefficient through a
// root of modulus one. Every operation may add the underflow unit besides.
Rounding rounding_of(const Signal& signal, bool inverse) {
    Rounding r;
    double magnitude = 0.0;
    for (const std::complex<double>& x : signal.data) magnitude += std::abs(x);
    const auto stages = static_cast<double>(std::countr_zero(signal.data.size()));
    r.bound = 7.0 * stages * unit * magnitude * (1.0 + 4.0 * unit) + signal.input_error +
              underflow_in(magnitude, 4.0 * (stages + 1.0));
    // The samples as typed: the window only makes them smaller.
    r.scale = signal.typed_magnitude;
    if (inverse) {
        const auto m = static_cast<double>(signal.data.size());
        r.bound = r.bound / m + underflow_in(magnitude, 1.0);
        r.scale /= m;
    }
    return r;
}

// Σ of the values by halves: each sum of two partial sums rounds once, so that the total lies
// within ⌈log2 N⌉ roundings of the sum of the magnitudes.
long double sum_by_halves(std::vector<long double>& values) {
    for (std::size_t width = values.size(); width > 1;) {
        const std::size_t half = (width + 1) / 2;
        for (std::size_t i = 0; i + half < width; ++i) values[i] += values[i + half];
        width = half;
    }
    return values.empty() ? 0.0L : values[0];
}

// X[k] of the samples as typed, windowed and transformed term by term in long double, and the
// bound of each part: each typed sample within one long-double rounding, each weight within 24
// of its exact value, each root exact at a multiple of a quarter turn and else within 17 per part
// (its angle within 2 of at most 2π, the cosine or sine within 2 units in its last place), each
// product and its sum within 2 more; the sum by halves within ⌈log2 M⌉ of the terms' magnitudes.
struct ComplexTwin {
    std::complex<long double> value;
    long double real_bound = 0.0L, imag_bound = 0.0L;
};

ComplexTwin direct_bin(const Signal& signal, std::size_t k, bool inverse) {
    const std::size_t m = signal.data.size(), n = signal.typed.size();
    const long double pi = std::numbers::pi_v<long double>;
    const Window& window = *signal.window;
    const bool weighted = n >= 2 && window.a1 != 0.0L;
    const long double sign = inverse ? 1.0L : -1.0L;
    const long double levels = static_cast<long double>(std::bit_width(n));
    const long double per_term = ((weighted ? 24.0L : 0.0L) + 4.0L + levels) * wide_unit;
    std::vector<long double> re(n), im(n);
    long double real_bound = 0.0L, imag_bound = 0.0L;
    for (std::size_t i = 0; i < n; ++i) {
        const long double w =
            weighted ? window.a0 - window.a1 * std::cos(2.0L * pi * static_cast<long double>(i) / static_cast<long double>(n - 1))
                     : 1.0L;
        const double typed_re = signal.typed[i].real(), typed_im = signal.typed[i].imag();
        const long double xr = (typed_re + typed_offset(typed_re)) * w, xi = (typed_im + typed_offset(typed_im)) * w;
        const std::size_t turn = (k * i) % m;
        long double c = 0.0L, s = 0.0L, root_error = 0.0L;
        if ((4 * turn) % m == 0) {
            constexpr long double quarter_cos[4] = {1.0L, 0.0L, -1.0L, 0.0L};
            constexpr long double quarter_sin[4] = {0.0L, 1.0L, 0.0L, -1.0L};
            c = quarter_cos[4 * turn / m];
            s = sign * quarter_sin[4 * turn / m];
        } else {
            const long double angle = sign * 2.0L * pi * static_cast<long double>(turn) / static_cast<long double>(m);
            c = std::cos(angle);
            s = std::sin(angle);
            root_error = 17.0L * wide_unit;
        }
        re[i] = xr * c - xi * s;
        im[i] = xr * s + xi * c;
        const long double ar = std::fabs(xr), ai = std::fabs(xi);
        real_bound += (ar * std::fabs(c) + ai * std::fabs(s)) * per_term + (ar + ai) * root_error;
        imag_bound += (ar * std::fabs(s) + ai * std::fabs(c)) * per_term + (ar + ai) * root_error;
    }
    const double floor = underflow_in(signal.typed_magnitude, 2.0);
    ComplexTwin twin{{sum_by_halves(re), sum_by_halves(im)}, real_bound * 1.01L + floor, imag_bound * 1.01L + floor};
    if (inverse) {
        const auto count = static_cast<long double>(m);
        twin.value /= count;
        twin.real_bound = twin.real_bound / count + floor;
        twin.imag_bound = twin.imag_bound / count + floor;
    }
    return twin;
}

struct Transform {
    bool inverse = false;
    std::string_view window;
    std::size_t original = 0;  // samples as read, before any zero padding
    double gain = 1.0;
    double fs = 1.0;
    bool fs_given = false;  // the request named fs, so the chart is drawn in hertz
    std::vector<std::complex<double>> bins;  // as shown: a part zero on its scale is 0
    std::vector<double> magnitudes;          // of the bins as shown
    std::size_t peak = 0;                    // the first bin of the largest magnitude
    std::string peak_text;
    long double input_energy = 0.0L, output_energy = 0.0L;
    double residual = 0.0;
    Showing showing;
};

// Transforms `input` back and measures both checks against the data's own size: the round trip
// against the input's norm, Parseval's identity against the expected energy. Energies are summed
// in extended precision, whose range holds the square of any double.
void check(Transform& t, const std::vector<std::complex<double>>& input) {
    std::vector<std::complex<double>> replay = t.bins;
    fft(replay, !t.inverse);
    double reconstruction = 0.0;
    for (std::size_t i = 0; i < t.bins.size(); ++i) {
        const auto difference = static_cast<std::complex<long double>>(input[i] - replay[i]);
        reconstruction = larger(reconstruction, static_cast<double>(std::sqrt(std::norm(difference))));
        t.input_energy += std::norm(static_cast<std::complex<long double>>(input[i]));
        t.output_energy += std::norm(static_cast<std::complex<long double>>(t.bins[i]));
    }
    const auto m = static_cast<long double>(t.bins.size());
    const long double expected = t.inverse ? t.input_energy / m : t.input_energy * m;
    // Energies are squares, so their floor lies below the square of any nonzero double.
    const long double floor = std::numeric_limits<long double>::min();
    const double parseval = static_cast<double>(std::fabs(t.output_energy - expected) / std::fmax(expected, floor));
    t.residual = larger(parseval, relative_error(reconstruction, static_cast<double>(std::sqrt(t.input_energy))));
}

// The bins as shown, each part 0 where it is zero on the scale of the data, their magnitudes and
// the peak; then the peak's text, its parts taken from the direct sum where the transform's
// bound leaves them fewer than 12 digits, and its bin shown as its text is.
void show(Transform& t, const Signal& signal) {
    const Rounding r = rounding_of(signal, t.inverse);
    const std::size_t m = t.bins.size();
    t.magnitudes.resize(m);
    double largest = -1.0;
    for (std::size_t i = 0; i < m; ++i) {
        std::complex<double>& bin = t.bins[i];
        bin = {t.showing.settle({bin.real(), r.bound, r.scale}), t.showing.settle({bin.imag(), r.bound, r.scale})};
        t.magnitudes[i] = std::abs(bin);
        if (t.magnitudes[i] > largest) {
            largest = t.magnitudes[i];
            t.peak = i;
        }
    }
    std::complex<double>& peak = t.bins[t.peak];
    Estimate re{peak.real(), r.bound, r.scale}, im{peak.imag(), r.bound, r.scale};
    if (!settled_by_bound(re) || !settled_by_bound(im)) {
        const ComplexTwin twin = direct_bin(signal, t.peak, t.inverse);
        if (!settled_by_bound(re)) re = refined(re, {twin.value.real(), twin.real_bound});
        if (!settled_by_bound(im)) im = refined(im, {twin.value.imag(), twin.imag_bound});
        peak = {settled(re), settled(im)};
        t.magnitudes[t.peak] = std::abs(peak);
    }
    t.peak_text = t.showing.complex_text(re, im);
}

Transform solve(const Json& request, bool inverse) {
    Signal signal = read_signal(request, inverse);
    Transform t;
    t.inverse = inverse;
    t.window = signal.window->name;
    t.original = signal.data.size();
    t.gain = apply_window(signal);
    if (!std::has_single_bit(t.original)) {
        const Json* pad = request.find("pad");
        if (pad == nullptr || !pad->boolean() || inverse) fail(kPowerOfTwo);
        signal.data.resize(std::bit_ceil(t.original));
    }
    t.fs = analog::bounded(request, "fs", 1.0, 1e-12, 1e12);
    t.fs_given = request.find("fs") != nullptr;
    t.bins = signal.data;
    fft(t.bins, inverse);
    check(t, signal.data);
    show(t, signal);
    return t;
}

// Bin i of M lies at i·fs/M up to M/2 (the Nyquist bin counts as +fs/2), at (i − M)·fs/M above.
double bin_frequency(std::size_t i, std::size_t m, double fs) {
    const double index = static_cast<double>(i), md = static_cast<double>(m);
    return i > m / 2 ? (index - md) * fs / md : index * fs / md;
}

// The spectrum as drawn: the bins in frequency order (from the most negative frequency up to
// +fs/2) when fs was given, else in index order, in at most 512 runs of consecutive bins, each
// drawn at its largest magnitude, so that no peak falls between the drawn points; the first and
// the last bin of that order are drawn too, so that the line spans the whole axis.
std::vector<DrawnPoint> drawn_spectrum(const Transform& t) {
    const std::size_t m = t.bins.size();
    const std::size_t stride = m <= 512 ? 1 : (m + 511) / 512;
    const auto bin = [&t, m](std::size_t k) { return t.fs_given ? (k + m / 2 + 1) % m : k; };
    const auto point = [&t, m](std::size_t i) {
        return DrawnPoint{t.fs_given ? bin_frequency(i, m, t.fs) : static_cast<double>(i), t.magnitudes[i]};
    };
    std::vector<DrawnPoint> drawn;
    drawn.reserve(m / stride + 2);
    std::size_t best_of_last = 0;
    for (std::size_t start = 0; start < m; start += stride) {
        std::size_t best = bin(start);
        for (std::size_t k = start + 1; k < start + stride && k < m; ++k) {
            if (t.magnitudes[bin(k)] > t.magnitudes[best]) best = bin(k);
        }
        best_of_last = best;
        if (start == 0 && best != bin(0)) drawn.push_back(point(bin(0)));
        drawn.push_back(point(best));
    }
    if (best_of_last != bin(m - 1)) drawn.push_back(point(bin(m - 1)));
    return drawn;
}

Plot plot_of(const Transform& t) {
    if (t.inverse) {
        return Plot("Reconstructed real component versus sample index", {"Sample index", "samples"},
                    {"Reconstructed real component", "signal units"});
    }
    if (t.fs_given) {
        Plot plot("Raw DFT magnitude versus frequency at fs = " + format(t.fs, 12) + " Hz", {"Frequency", "Hz"},
                  {"Raw DFT magnitude", "signal units"});
        plot.points = drawn_spectrum(t);
        return plot;
    }
    Plot plot("Raw DFT magnitude versus bin index (negative frequencies occupy upper bins)", {"Bin index", "bins"},
              {"Raw DFT magnitude", "signal units"});
    plot.points = drawn_spectrum(t);
    return plot;
}

void write_chart(JsonWriter& w, const Transform& t) {
    const std::size_t m = t.bins.size();
    w.begin_object().key("bins").begin_array();
    w.elements(m, [&t, m](JsonWriter& part, std::size_t i) {
        part.begin_object().key("frequency_hz");
        write_finite(part, bin_frequency(i, m, t.fs));
        part.key("index").integer(static_cast<std::int64_t>(i)).key("value");
        write_complex(part, t.bins[i], t.magnitudes[i]);
        part.end_object();
    });
    w.end_array().key("coherent_gain");
    write_finite(w, t.gain);
    write_kind(w, t.inverse ? "Reconstructed real component versus sample index"
                            : "Raw DFT magnitude versus bin index (negative frequencies occupy upper bins)");
    w.key("original_samples").integer(static_cast<std::int64_t>(t.original));
    write_plot(w, plot_of(t));
    w.key("points");
    if (t.inverse) {
        std::vector<double> real(m);
        for (std::size_t i = 0; i < m; ++i) real[i] = t.bins[i].real();
        write_points(w, real, 1.0, 0.0);
    } else {
        write_points(w, t.magnitudes, 1.0, 0.0);
    }
    w.end_object();
}

// Throws as the chart's writer would, before the chart is left to be written with the bundle:
// every number it writes is finite when the bins, their magnitudes and the gain are.
void check_chart_numbers(const Transform& t) {
    bool finite = std::isfinite(t.gain);
    for (std::size_t i = 0; i < t.bins.size(); ++i) {
        finite = finite && std::isfinite(t.bins[i].real()) && std::isfinite(t.bins[i].imag()) &&
                 std::isfinite(t.magnitudes[i]);
    }
    if (!finite) fail("Non-finite number in structured result");
}

SolutionBundle report(Transform t) {
    const std::string m = std::to_string(t.bins.size());
    SolutionBundle bundle = signals_bundle(t.inverse ? "ifft" : "fft");
    bundle.answer = std::string(t.inverse ? "Inverse transform: " : "Forward transform: ") + m +
                    " complex samples.\nLargest coefficient: index " + std::to_string(t.peak) + ", " +
                    t.peak_text + ".\nAll coefficients are included in the result data.";
    bundle.steps = {
        {"FFT_CONVENTION",
         "Use a negative complex-exponential sign for the forward transform and divide by N only in the inverse "
         "transform.",
         "X[k] = sum x[n] exp(-j 2 pi k n / N); x[n] = (1/N) sum X[k] exp(j 2 pi k n / N)"},
        {"FFT_WINDOW",
         "Apply the selected time-domain window before a forward transform. Zero padding changes bin spacing, not "
         "the information or true frequency resolution.",
         std::string(t.window) + "; original samples=" + std::to_string(t.original) + "; coherent gain=" + format(t.gain, 12)},
        {"FFT_BUTTERFLY",
         "Bit-reverse the sample indices, then combine even and odd transforms in radix-2 butterfly stages.",
         std::to_string(std::countr_zero(t.bins.size())) + " stages; O(N log N) work"},
        {"FFT_REPLAY",
         "Apply the opposite transform and compare every sample. Also check Parseval's energy identity with the "
         "stated normalization.",
         "input energy=" + format(static_cast<double>(t.input_energy), 12) +
             "; transformed energy=" + format(static_cast<double>(t.output_energy), 12)},
    };
    bundle.assumptions = {
        "Samples are uniformly spaced. Frequencies above Nyquist alias; the solver cannot recover missing sampling "
        "information.",
        "The forward output is a raw two-sided DFT, not an amplitude-normalized one-sided spectrum. The Nyquist bin "
        "is labeled +fs/2; bins above it are negative frequencies.",
        "Plots show at most 513 decimated points; exported coefficient data retains every bin.",
    };
    if (t.gain == 0.0) {
        bundle.warnings.emplace_back("This very short Hann window is entirely zero; use more samples or a different window.");
    }
    record_check(bundle, t.residual, "inverse reconstruction and Parseval identity",
                 "all " + m + " samples checked" + t.showing.evidence(), 1e-8, analog_check);
    t.showing.warn(bundle);
    check_chart_numbers(t);
    // About 190 escaped bytes a bin: the chart is a quarter of a megabyte per thousand bins.
    const std::size_t size_hint = 256 + t.bins.size() * 192;
    bundle.visual = Visual::deferred([chart = std::make_shared<const Transform>(std::move(t))](
                                         JsonWriter& w) { write_chart(w, *chart); },
                                     size_hint);
    return bundle;
}

}  // namespace

SolutionBundle transform(const Json& request, bool inverse) { return report(solve(request, inverse)); }

}  // namespace vantrel::workbench
