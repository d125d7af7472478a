#include "workbench/signals/z_transform.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "workbench/signals/chart.hpp"
#include "workbench/signals/digital.hpp"
#include "workbench/signals/measure.hpp"
#include "workbench/signals/shown.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace digital {
namespace {

using Complex = std::complex<double>;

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

// X at the typed point `z` term by term in long double, as the twin of the Horner value, each
// part with its bound, and the sum of the terms' moduli, the scale the value is computed at:
// each power z^−n within 3|n| + 32 long-double roundings (its two table entries by repeated
// squaring, inversion and their product), each term within 2 more, the sum of M terms within
// M − 1 roundings of the scale. From the samples as typed (`typed`: each double plus its offset
// from the typed decimal), or from the doubles, each then within its typed error.
struct TypedValue {
    std::complex<long double> value;
    long double bound = 0.0L;
    long double scale = 0.0L;
};

TypedValue typed_value(const std::vector<double>& x, int origin, std::complex<double> z, bool typed) {
    const Wide point(z.real() + typed_offset(z.real()), z.imag() + typed_offset(z.imag()));
    const Powers rising(point, false), falling(point, true);
    TypedValue t;
    long double count = 0.0L, reach = 0.0L, represented = 0.0L;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] == 0.0) continue;
        const int n = origin + static_cast<int>(k);
        const Wide power = n > 0 ? falling(static_cast<unsigned>(n)) : rising(static_cast<unsigned>(-n));
        const Wide term = (x[k] + (typed ? typed_offset(x[k]) : 0.0L)) * power;
        t.value += term;
        const long double size = std::sqrt(std::norm(term));
        t.scale += size;
        if (!typed) represented += typed_error(x[k]) * (size / std::fabs(static_cast<long double>(x[k])));
        count += 1.0L;
        reach = std::max(reach, static_cast<long double>(std::abs(n)));
    }
    t.bound = (3.0L * reach + 34.0L + count) * wide_unit * t.scale * 1.01L + represented * 1.01L;
    return t;
}

}  // namespace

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

namespace {

using digital::Wide;

// The Laurent polynomial's text (at most 32 terms shown) and its region of convergence.
struct Laurent {
    std::string polynomial;
    std::string roc;
};

Laurent describe(const std::vector<double>& x, int origin) {
    std::string text;
    std::size_t terms = 0;
    bool positive_time = false, negative_time = false;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] == 0.0) continue;
        const int n = origin + static_cast<int>(k);
        positive_time = positive_time || n > 0;
        negative_time = negative_time || n < 0;
        if (terms < 32) {
            if (terms > 0) text += " + ";
            text += '(';
            append_format(text, x[k], 12);
            text += ")*z^(" + std::to_string(-n) + ")";
        }
        ++terms;
    }
    if (terms > 32) text += " + … (all indexed coefficients in the result data)";
    const char* roc = positive_time && negative_time ? "0 < |z| < infinity"
                      : positive_time                ? "0 < |z| (all finite nonzero z)"
                      : negative_time                ? "all finite z (including zero)"
                                                     : "entire z-plane; no finite poles";
    return {terms == 0 ? std::string(1, '0') : std::move(text), roc};
}

struct CrossCheck {
    std::complex<double> point, value;
    double error = 0.0;
};

// The Horner value against the direct sum at points just inside and just outside the unit
// circle, where a finite sequence of any length keeps its terms within a few orders of each other.
std::vector<CrossCheck> cross_checks(const std::vector<double>& x, int origin) {
    std::vector<CrossCheck> checks(8);
    for (int i = 0; i < 8; ++i) {
        const double radius = i % 2 == 0 ? 0.9995 : 1.0005;
        const double angle = 0.13 * (i + 1);
        const double cosine = i == 0 ? 0.9915618937147881 : std::cos(angle);
        const double sine = i == 0 ? 0.12963414261969486 : std::sin(angle);
        CrossCheck& check = checks[static_cast<std::size_t>(i)];
        check.point = {radius * cosine, radius * sine};
        check.value = digital::finite_z_value(x, origin, check.point);
        const digital::DirectSum direct = digital::direct_sum(x, origin, check.point);
        // Against the size of the terms, so that a sequence of any scale is checked as strictly.
        const Wide difference = direct.value - Wide(check.value.real(), check.value.imag());
        check.error = relative_error(static_cast<double>(std::abs(difference)), static_cast<double>(direct.size));
    }
    return checks;
}

struct ZTransform {
    std::vector<double> x;
    int origin = 0;
    std::complex<double> z, value;  // the value as shown: a part zero on its scale is 0
    Estimate re, im;                // the value's parts as the answer shows them
    Laurent laurent;
    std::vector<CrossCheck> checks;
    double residual = 0.0;
    Showing showing;
};

// The value's parts with their bounds: exact at z = 0, where X is the sample at index 0 as
// typed; elsewhere from the typed twin.
void show(ZTransform& t) {
    if (t.z == 0.0) {
        const double v = t.value.real();
        t.re = {v, typed_error(v), std::fabs(v)};
        t.im = {t.value.imag(), 0.0, std::fabs(v)};
    } else {
        // The twin from the doubles settles most values; the one from the typed decimals the rest.
        const double unknown = std::numeric_limits<double>::infinity();
        for (const bool typed : {false, true}) {
            const digital::TypedValue twin = digital::typed_value(t.x, t.origin, t.z, typed);
            const auto scale = static_cast<double>(twin.scale);
            t.re = refined({t.value.real(), unknown, scale}, {twin.value.real(), twin.bound});
            t.im = refined({t.value.imag(), unknown, scale}, {twin.value.imag(), twin.bound});
            if (settled_by_bound(t.re) && settled_by_bound(t.im)) break;
        }
    }
    t.value = {t.showing.settle(t.re), t.showing.settle(t.im)};
}

ZTransform solve(const Json& request) {
    request.only({"operation", "x", "origin", "z_real", "z_imag"});
    ZTransform t;
    t.x = digital::read_vector(request.at("x"), 4096, false);
    const Json* origin_member = request.find("origin");
    t.origin = origin_member ? origin_member->integer(-1024, 1024) : 0;
    const double z_real = digital::bounded(request, "z_real", 1.2, -10.0, 10.0);
    const double z_imag = digital::bounded(request, "z_imag", 0.1, -10.0, 10.0);
    t.z = {z_real, z_imag};
    t.value = digital::finite_z_value(t.x, t.origin, t.z);
    t.laurent = describe(t.x, t.origin);
    t.checks = cross_checks(t.x, t.origin);
    for (const CrossCheck& check : t.checks) t.residual = larger(t.residual, check.error);
    show(t);
    return t;
}

void write_chart(JsonWriter& w, const ZTransform& t) {
    w.begin_object().key("cross_checks").begin_array();
    for (const CrossCheck& check : t.checks) {
        w.begin_object().key("normalized_error");
        write_finite(w, check.error);
        w.key("value");
        write_complex(w, check.value);
        w.key("z");
        write_complex(w, check.point);
        w.end_object();
    }
    w.end_array().key("evaluation");
    write_complex(w, t.value);
    w.key("evaluation_point");
    write_complex(w, t.z);
    w.key("indexed_coefficients").begin_array();
    for (std::size_t k = 0; k < t.x.size(); ++k) {
        w.begin_object().key("index").integer(t.origin + static_cast<long>(k)).key("value");
        write_finite(w, t.x[k]);
        w.end_object();
    }
    w.end_array();
    write_kind(w, "Finite sequence versus integer index");
    write_plot(w, Plot("Finite sequence versus integer index", {"Sample index", "samples"},
                       {"Finite sequence", "signal units"}));
    w.key("points");
    write_points(w, t.x, 1.0, t.origin);
    w.member("roc", t.laurent.roc).key("samples");
    write_values(w, t.x);
    w.key("start_index").integer(t.origin).end_object();
}

SolutionBundle report(ZTransform& t) {
    SolutionBundle bundle = signals_bundle("finite_z_transform");
    bundle.answer = "X(z) = " + t.laurent.polynomial + "\nROC: " + t.laurent.roc + ".\nX(" + complex_text(t.z) +
                    ") = " + t.showing.complex_text(t.re, t.im);
    bundle.steps = {
        {"BILATERAL_Z_DEFINITION",
         "Associate each sample with its explicitly supplied integer index; the first sample is x[origin]. Treat all "
         "unspecified samples as zero.",
         "X(z) = sum_n x[n] z^(−n), n=" + std::to_string(t.origin) + "…" +
             std::to_string(t.origin + static_cast<long>(t.x.size()) - 1)},
        {"FINITE_Z_POLYNOMIAL",
         "Collect the finite Laurent polynomial. Positive-time terms have negative powers of z; negative-time terms have "
         "positive powers.",
         t.laurent.polynomial},
        {"FINITE_Z_ROC",
         "A finite sequence has no nonzero finite poles. Exclude z=0 only if a nonzero positive-time sample introduces a "
         "negative power; negative-time samples prevent convergence at the point at infinity.",
         t.laurent.roc},
        {"Z_HORNER_REPLAY",
         "Compare shifted Horner evaluation against independent direct powers at eight complex points near, but not "
         "exactly on, the unit circle.",
         "maximum normalized difference=" + format(t.residual, 12)},
    };
    bundle.assumptions = {
        "Finite, explicitly indexed sequence; no infinite continuation is inferred. This is a bilateral Z-transform, not a "
        "DTFT or Laplace transform.",
        "The displayed polynomial preview is capped at 32 nonzero terms. Every sample/index pair and all numerical "
        "cross-checks are retained in JSON.",
    };
    record_check(bundle, t.residual, "independent direct Laurent-polynomial sums",
                 "Eight complex evaluation points checked" + t.showing.evidence(), 1e-7, digital_check);
    t.showing.warn(bundle);
    JsonWriter w = bundle.visual.writer();
    write_chart(w, t);
    return bundle;
}

}  // namespace

SolutionBundle finite_z_transform(const Json& request) {
    ZTransform t = solve(request);
    return report(t);
}

}  // namespace vantrel::workbench
