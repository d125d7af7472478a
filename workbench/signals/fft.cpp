#include "workbench/signals/fft.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/model.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/request.hpp"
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
    double a0;  // weight a0 - a1 cos(2 pi n / (N - 1))
    double a1;
};

constexpr std::array<Window, 3> kWindows{{
    {"rectangular", 1.0, 0.0},
    {"hann", 0.5, 0.5},
    {"hamming", 0.54, 0.46},
}};

constexpr const char* kPowerOfTwo = "Use a power-of-two sample count or explicitly enable zero padding for a forward FFT";

// Appends one bin {"frequency_hz", "index", "value": complex_json(x)} exactly as Json::dump
// writes it. The bins are written straight into text because a 4096-point transform would
// otherwise build and free some 30,000 tree nodes only to print them.
void append_bin(std::string& out, double frequency, std::size_t index, std::complex<double> x, double magnitude) {
    const double phase = x == 0.0 ? 0.0 : std::atan2(x.imag(), x.real()) * 180.0 / std::numbers::pi;
    out += R"({"frequency_hz":)";
    append_format(out, frequency, 17);
    out += R"(,"index":)";
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
    out += R"(,"value":{"imag":)";
    append_format(out, x.imag(), 17);
    out += R"(,"magnitude":)";
    append_format(out, magnitude, 17);
    out += R"(,"phase_deg":)";
    append_format(out, phase, 17);
    out += R"(,"real":)";
    append_format(out, x.real(), 17);
    out += "}}";
}

}  // namespace

SolutionBundle transform(const Json& request, bool inverse) {
    request.only({"operation", "x", "imag", "fs", "pad", "window"});
    const std::vector<double> re = analog::samples(request.at("x"), 4096);
    std::vector<double> im(re.size(), 0.0);
    if (const Json* imag = request.find("imag")) im = analog::samples(*imag, 4096);
    if (im.size() != re.size()) fail("Real and imaginary arrays must have the same length");

    const std::string name = request.text("window", "rectangular");
    const Window* window = nullptr;
    for (const Window& w : kWindows) {
        if (w.name == name) window = &w;
    }
    if (window == nullptr) fail("Window must be rectangular, hann or hamming");
    if (inverse && window->a1 != 0.0) fail("A time-domain window cannot be applied to inverse-FFT coefficients");

    const std::size_t n = re.size();
    std::vector<std::complex<double>> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = {re[i], im[i]};
    double gain = 1.0;
    if (n >= 2 && window->a1 != 0.0) {
        double sum = 0.0;
        const double span = static_cast<double>(n - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const double w = window->a0 - window->a1 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / span);
            data[i] *= w;
            sum += w;
        }
        gain = sum / static_cast<double>(n);
    }

    std::size_t m = n;
    if (!std::has_single_bit(n)) {
        const Json* pad = request.find("pad");
        if (pad == nullptr || !pad->boolean() || inverse) fail(kPowerOfTwo);
        m = std::bit_ceil(n);
        data.resize(m);
    }
    const double fs = analog::bounded(request, "fs", 1.0, 1e-12, 1e12);

    const std::vector<std::complex<double>> input = data;
    fft(data, inverse);
    std::vector<std::complex<double>> replay = data;
    fft(replay, !inverse);

    // Both checks are measured against the data's own size: the round trip against the input's
    // norm, Parseval's identity against the expected energy. Energies are summed in extended
    // precision, whose range holds the square of any double.
    long double input_energy = 0.0L;
    long double output_energy = 0.0L;
    double reconstruction = 0.0;
    double largest = -1.0;
    std::size_t peak = 0;
    std::vector<double> plotted(m);
    std::string bins = R"({"bins":[)";
    bins.reserve(m * 224 + 24 * 1024);
    const double md = static_cast<double>(m);
    for (std::size_t i = 0; i < m; ++i) {
        const std::complex<double> x = data[i];
        const auto difference = static_cast<std::complex<long double>>(input[i] - replay[i]);
        reconstruction = larger(reconstruction, static_cast<double>(std::sqrt(std::norm(difference))));
        input_energy += std::norm(static_cast<std::complex<long double>>(input[i]));
        output_energy += std::norm(static_cast<std::complex<long double>>(x));
        const double magnitude = std::abs(x);
        if (magnitude > largest) {
            largest = magnitude;
            peak = i;
        }
        plotted[i] = inverse ? x.real() : magnitude;
        const double index = static_cast<double>(i);
        const double frequency = i > m / 2 ? (index - md) * fs / md : index * fs / md;
        if (i > 0) bins += ',';
        append_bin(bins, frequency, i, x, magnitude);
    }
    const long double expected = inverse ? input_energy / static_cast<long double>(m) : input_energy * static_cast<long double>(m);
    // Energies are squares, so their floor lies below the square of any nonzero double.
    const long double floor = std::numeric_limits<long double>::min();
    const double parseval = static_cast<double>(std::fabs(output_energy - expected) / std::fmax(expected, floor));
    const double round_trip = relative_error(reconstruction, static_cast<double>(std::sqrt(input_energy)));
    const double residual = larger(parseval, round_trip);

    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = inverse ? "ifft" : "fft";
    bundle.answer = std::string(inverse ? "Inverse transform: " : "Forward transform: ") + std::to_string(m) +
                    " complex samples.\nLargest coefficient: index " + std::to_string(peak) + ", " +
                    complex_text(data[peak]) + ".\nAll coefficients are included in the result data.";
    bundle.steps = {
        {"FFT_CONVENTION",
         "Use a negative complex-exponential sign for the forward transform and divide by N only in the inverse "
         "transform.",
         "X[k] = sum x[n] exp(-j 2 pi k n / N); x[n] = (1/N) sum X[k] exp(j 2 pi k n / N)"},
        {"FFT_WINDOW",
         "Apply the selected time-domain window before a forward transform. Zero padding changes bin spacing, not "
         "the information or true frequency resolution.",
         name + "; original samples=" + std::to_string(n) + "; coherent gain=" + format(gain, 12)},
        {"FFT_BUTTERFLY",
         "Bit-reverse the sample indices, then combine even and odd transforms in radix-2 butterfly stages.",
         std::to_string(std::countr_zero(m)) + " stages; O(N log N) work"},
        {"FFT_REPLAY",
         "Apply the opposite transform and compare every sample. Also check Parseval's energy identity with the "
         "stated normalization.",
         "input energy=" + format(static_cast<double>(input_energy), 12) +
             "; transformed energy=" + format(static_cast<double>(output_energy), 12)},
    };
    bundle.assumptions = {
        "Samples are uniformly spaced. Frequencies above Nyquist alias; the solver cannot recover missing sampling "
        "information.",
        "The forward output is a raw two-sided DFT, not an amplitude-normalized one-sided spectrum. The Nyquist bin "
        "is labeled +fs/2; bins above it are negative frequencies.",
        "Plots show at most 513 decimated points; exported coefficient data retains every bin.",
    };
    if (gain == 0.0) {
        bundle.warnings.emplace_back(
            "This very short Hann window is entirely zero; use more samples or a different window.");
    }
    analog::verify(bundle, residual, "inverse reconstruction and Parseval identity",
                   "all " + std::to_string(m) + " samples checked", 1e-8);

    Json::Object chart = signal_chart(inverse ? "Reconstructed real component versus sample index"
                                              : "Raw DFT magnitude versus bin index (negative frequencies occupy "
                                                "upper bins)",
                                      plot_points(plotted, 1.0, 0.0));
    chart["coherent_gain"] = Json(gain);
    chart["original_samples"] = Json(n);
    // "bins" sorts before every other member, so the written list opens the document.
    bins += "],";
    bins += std::string_view(Json(std::move(chart)).dump()).substr(1);
    bundle.visual = Visual::from_json(std::move(bins));
    return bundle;
}

}  // namespace vantrel::workbench
