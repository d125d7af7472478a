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

// The powers z^m, 0 ≤ m < 64·80 (beyond every index's magnitude, 1024 + 4095), or their
// inverses, in long double: each entry of two small tables is formed by repeated squaring of z
// (and inverted by complex division), and z^m is the product of the two entries that m's high
// and low six bits select, so that a run of thousands of samples forms each power in one step.
class Powers {
public:
    Powers(Wide z, bool inverted) {
        for (unsigned r = 0; r < 64; ++r) low_[r] = entry(z, r, inverted);
        for (unsigned q = 0; q < 80; ++q) high_[q] = entry(z, 64 * q, inverted);
    }
    Wide operator()(unsigned m) const { return high_[m >> 6] * low_[m & 63u]; }

private:
    static Wide entry(Wide z, unsigned m, bool inverted) {
        const Wide power = digital::integer_power(z, m);
        return inverted ? 1.0L / power : power;
    }
    std::array<Wide, 64> low_;
    std::array<Wide, 80> high_;
};

// X at a point checked the long way: every nonzero sample times its own power of z, in long
// double, with the sum of the terms' moduli.
struct DirectSum {
    Wide value;
    long double size = 0.0L;
};

DirectSum direct_sum(const std::vector<double>& x, int origin, Complex z) {
    const Wide point(z.real(), z.imag());
    const Powers rising(point, false), falling(point, true);
    DirectSum sum;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] == 0.0) continue;
        const int n = origin + static_cast<int>(k);
        const Wide power = n > 0 ? falling(static_cast<unsigned>(n)) : rising(static_cast<unsigned>(-n));
        const Wide term = static_cast<long double>(x[k]) * power;
        sum.value += term;
        sum.size += std::fabs(static_cast<long double>(x[k])) * std::sqrt(std::norm(power));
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

    // The sample/index pairs are written straight into text: thousands of two-member objects
    // cost far more to build as values than to write.
    std::string indexed;
    indexed.reserve(x.size() * 48 + 32);
    std::string polynomial;
    std::size_t terms = 0;
    bool positive_time = false, negative_time = false;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const int n = origin + static_cast<int>(k);
        indexed += k == 0 ? R"({"index":)" : R"(,{"index":)";
        append_format(indexed, n, 17);
        indexed += R"(,"value":)";
        append_format(indexed, x[k], 17);
        indexed += '}';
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
    chart["evaluation_point"] = complex_json(z);
    chart["evaluation"] = complex_json(value);
    chart["cross_checks"] = Json(std::move(checks));
    chart["roc"] = Json(roc);
    bundle.visual = Visual::from_json(with_written_member(std::move(chart), "indexed_coefficients", "[" + indexed + "]"));
    return bundle;
}

}  // namespace vantrel::workbench
