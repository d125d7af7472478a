#include "workbench/signals/z_transform.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>

#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace digital {
namespace {

using Complex = std::complex<double>;
using Wide = std::complex<long double>;

[[noreturn]] void overflowed() {
    fail("Z-transform evaluation overflowed. Choose a point nearer the unit circle or a shorter/less extreme sequence.");
}

// X at a point checked the long way: every nonzero sample times its own power of z in long
// double, each power the product of the repeated squares of z that its index's bits select.
struct DirectSum {
    Wide value;
    long double size = 0.0L;  // Σ of the terms' moduli
};

DirectSum direct_sum(const std::vector<double>& x, int origin, Complex z) {
    // Indices lie within ±(1024 + 4095), below 2^13.
    std::array<Wide, 14> squares;
    squares[0] = Wide(z.real(), z.imag());
    for (std::size_t j = 1; j < squares.size(); ++j) squares[j] = squares[j - 1] * squares[j - 1];
    DirectSum sum;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] == 0.0) continue;
        const int n = origin + static_cast<int>(k);
        Wide power = 1.0L;
        unsigned bits = static_cast<unsigned>(std::abs(n));
        for (std::size_t j = 0; bits > 0; ++j, bits >>= 1) {
            if (bits & 1u) power *= squares[j];
        }
        if (n > 0) power = 1.0L / power;
        const Wide term = static_cast<long double>(x[k]) * power;
        sum.value += term;
        sum.size += std::abs(term);
    }
    return sum;
}

}  // namespace

Complex finite_z_value(const std::vector<double>& x, int origin, Complex z) {
    if (z.real() == 0.0 && z.imag() == 0.0) {
        double value = 0.0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            const long n = origin + static_cast<long>(k);
            if (x[k] != 0.0 && n > 0) fail("The finite sequence has a pole at z=0; choose a nonzero evaluation point");
            if (n == 0) value = x[k];
        }
        return value;
    }
    std::size_t first = 0;
    while (first < x.size() && x[first] == 0.0) ++first;
    if (first == x.size()) return 0.0;
    std::size_t last = x.size() - 1;
    while (x[last] == 0.0) --last;

    const Complex w = 1.0 / z;
    Complex acc = x[last];
    for (std::size_t k = last; k-- > first;) acc = acc * w + x[k];
    const long e = origin + static_cast<long>(first);
    const Complex shift = integer_power(z, static_cast<unsigned>(std::labs(e)));
    if (e > 0 && shift == 0.0) overflowed();
    const Complex value = e > 0 ? acc * (1.0 / shift) : acc * shift;
    if (!std::isfinite(std::abs(value))) overflowed();
    return value;
}

}  // namespace digital

SolutionBundle finite_z_transform(const Json& request) {
    using namespace digital;
    request.only({"operation", "x", "origin", "z_real", "z_imag"});
    const std::vector<double> x = read_vector(request.at("x"), 4096, false);
    const Json* origin_member = request.find("origin");
    const int origin = origin_member ? origin_member->integer(-1024, 1024) : 0;
    const double z_real = bounded(request, "z_real", 1.2, -10.0, 10.0);
    const double z_imag = bounded(request, "z_imag", 0.1, -10.0, 10.0);
    const Complex z(z_real, z_imag);
    const Complex value = finite_z_value(x, origin, z);

    Json::Array indexed;
    indexed.reserve(x.size());
    std::string polynomial;
    std::size_t terms = 0;
    bool positive_time = false, negative_time = false;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const int n = origin + static_cast<int>(k);
        indexed.emplace_back(Json::Object{{"index", Json(n)}, {"value", Json(x[k])}});
        if (x[k] == 0.0) continue;
        positive_time = positive_time || n > 0;
        negative_time = negative_time || n < 0;
        if (terms < 32) {
            if (terms > 0) polynomial += " + ";
            polynomial += "(" + format(x[k], 12) + ")*z^(" + std::to_string(-n) + ")";
        }
        ++terms;
    }
    if (terms == 0) polynomial = "0";
    if (terms > 32) polynomial += " + … (all indexed coefficients in the result data)";
    const std::string roc = positive_time && negative_time ? "0 < |z| < infinity"
                            : positive_time                ? "0 < |z| (all finite nonzero z)"
                            : negative_time                ? "all finite z (including zero)"
                                                           : "entire z-plane; no finite poles";

    // Points just inside and just outside the unit circle, where a finite sequence of any
    // length keeps its terms within a few orders of each other.
    Json::Array checks;
    double residual = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double radius = i % 2 == 0 ? 0.9995 : 1.0005;
        const double angle = 0.13 * (i + 1);
        const double cosine = i == 0 ? 0.9915618937147881 : std::cos(angle);
        const double sine = i == 0 ? 0.12963414261969486 : std::sin(angle);
        const Complex point(radius * cosine, radius * sine);
        const Complex h = finite_z_value(x, origin, point);
        const DirectSum direct = direct_sum(x, origin, point);
        // Against the size of the terms, so that a sequence of any scale is checked as strictly.
        const double error = relative_error(static_cast<double>(std::abs(direct.value - Wide(h.real(), h.imag()))),
                                            static_cast<double>(direct.size));
        residual = larger(residual, error);
        checks.emplace_back(Json::Object{
            {"normalized_error", Json(error)},
            {"value", complex_json(h)},
            {"z", complex_json(point)},
        });
    }

    SolutionBundle bundle;
    bundle.domain = "signals";
    bundle.topic = "finite_z_transform";
    bundle.answer = "X(z) = " + polynomial + "\nROC: " + roc + ".\nX(" + complex_text(z) + ") = " + complex_text(value);
    bundle.steps = {
        {"BILATERAL_Z_DEFINITION",
         "Associate each sample with its explicitly supplied integer index; the first sample is x[origin]. Treat all "
         "unspecified samples as zero.",
         "X(z) = sum_n x[n] z^(−n), n=" + std::to_string(origin) + "…" +
             std::to_string(origin + static_cast<long>(x.size()) - 1)},
        {"FINITE_Z_POLYNOMIAL",
         "Collect the finite Laurent polynomial. Positive-time terms have negative powers of z; negative-time terms have "
         "positive powers.",
         polynomial},
        {"FINITE_Z_ROC",
         "A finite sequence has no nonzero finite poles. Exclude z=0 only if a nonzero positive-time sample introduces a "
         "negative power; negative-time samples prevent convergence at the point at infinity.",
         roc},
        {"Z_HORNER_REPLAY",
         "Compare shifted Horner evaluation against independent direct powers at eight complex points near, but not "
         "exactly on, the unit circle.",
         "maximum normalized difference=" + format(residual, 12)},
    };
    bundle.assumptions = {
        "Finite, explicitly indexed sequence; no infinite continuation is inferred. This is a bilateral Z-transform, not a "
        "DTFT or Laplace transform.",
        "The displayed polynomial preview is capped at 32 nonzero terms. Every sample/index pair and all numerical "
        "cross-checks are retained in JSON.",
    };
    checked(bundle, residual, "independent direct Laurent-polynomial sums", "Eight complex evaluation points checked",
            1e-7);

    Json::Object chart = signal_chart("Finite sequence versus integer index", plot_points(x, 1.0, origin));
    chart["samples"] = array_json(x);
    chart["start_index"] = Json(origin);
    chart["indexed_coefficients"] = Json(std::move(indexed));
    chart["evaluation_point"] = complex_json(z);
    chart["evaluation"] = complex_json(value);
    chart["cross_checks"] = Json(std::move(checks));
    chart["roc"] = Json(roc);
    bundle.visual = Json(std::move(chart)).dump();
    return bundle;
}

}  // namespace vantrel::workbench
