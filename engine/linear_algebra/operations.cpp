#include "engine/linear_algebra/operations.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/precision.hpp"
#include "engine/core/text.hpp"
#include "engine/linear_algebra/typed_elimination.hpp"
#include "engine/maths/polynomial.hpp"

namespace vantrel {
namespace {

// Relative tolerance of the replays below: each recomputes a handful of roundings at most.
constexpr double replay_tolerance = 1e-12;

void one_step(SolutionBundle& bundle, const char* rule_id, const char* explanation) {
    bundle.steps.push_back({rule_id, explanation, bundle.answer});
}

// `difference` measured against `scale`; an overflow (NaN or infinite difference) counts as
// infinitely far, and two exact zeros as equal.
double relative(double difference, double scale) {
    if (difference == 0.0) return 0.0;
    const double r = difference / scale;
    return std::isfinite(r) ? r : HUGE_VAL;
}


// --- the numbers recomputed from the typed entries ---

// The sum of term(i) for i below n (at least 1), from the first term or from the last.
template <class Term>
auto total(std::size_t n, bool from_last, Term term) {
    auto sum = term(from_last ? n - 1 : 0);
    for (std::size_t k = 1; k < n; ++k) sum = sum + term(from_last ? n - 1 - k : k);
    return sum;
}

// Σ a_i·b_i, summed from the first term or from the last.
template <class Number>
Number dot(const std::vector<Number>& a, const std::vector<Number>& b, bool from_last) {
    return total(a.size(), from_last, [&](std::size_t i) { return a[i] * b[i]; });
}

// The digits on which two 113-bit computations of the same values agree. A value shown as 0 is
// confirmed by a value within both bounds of it: checks compare values with their bounds.
template <class Number>
int agreement(const std::vector<Number>& a, const std::vector<Number>& b) {
    int digits = shown_digits;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool a_zero = entry_text(a[i], shown_digits) == "0";
        const bool b_zero = entry_text(b[i], shown_digits) == "0";
        if (a_zero || b_zero) {
            if (a_zero != b_zero && !(wide_abs(wide_value(a[i]) - wide_value(b[i])) <= wide_bound(a[i]) + wide_bound(b[i]))) {
                return 0;
            }
            continue;
        }
        const Wide gap = wide_abs(wide_value(a[i]) - wide_value(b[i])) / wide_abs(wide_value(a[i]));
        digits = std::min(digits, reliable_digits(static_cast<double>(gap)));
    }
    return digits;
}

// An answer's values computed in double and again from the typed entries. Where pretty() writes
// every double as the recomputed value shows it, `texts` is empty and the answer stays the double
// one; else `texts` holds the 113-bit values with the fewest reliable digits that any of them has
// (refused when that is none), and the warning is added when it is fewer than 12.
struct Recomputed {
    std::vector<std::string> texts;
    int digits = shown_digits;
    int agreed = shown_digits;  // digits on which the doubles agree with the wide values
    ZeroStatement zeros;        // the values shown as 0 on their scale
};

// On pairs: requires every double to be written as the exact value within its pair's bound shows
// it (the 113-bit recomputation would then leave the answer the double one), and throws
// UndecidedInDouble otherwise. An overflowing double keeps pretty()'s refusal first.
Recomputed recompute(const std::vector<double>& computed, const std::vector<CertifiedPair>& exact, SolutionBundle&) {
    for (const double c : computed) static_cast<void>(finite_result(c));
    for (std::size_t i = 0; i < computed.size(); ++i) {
        if (!double_agrees(computed[i], exact[i])) throw UndecidedInDouble();
    }
    return {};
}

Recomputed recompute(const std::vector<double>& computed, const std::vector<Bounded>& wide, SolutionBundle& bundle) {
    // An overflowing double keeps pretty()'s refusal.
    for (const double c : computed) static_cast<void>(finite_result(c));
    Recomputed r;
    bool agree = true;
    for (std::size_t i = 0; i < computed.size(); ++i) {
        agree = agree && double_agrees(computed[i], wide[i]);
        r.digits = std::min(r.digits, entry_digits(wide[i]));
        r.agreed = std::min(r.agreed, std::isfinite(computed[i]) ? agreed_digits(computed[i], wide[i].value) : 0);
        r.zeros.note(wide[i]);
    }
    if (agree) return r;
    if (r.digits < 1) {
        throw std::runtime_error(
            "No digit of the result is reliable: the terms cancel below the rounding of the entries computed with "
            "functions or constants");
    }
    for (const Bounded& v : wide) r.texts.push_back(entry_text(v, r.digits));
    if (r.digits < shown_digits) {
        bundle.warnings.push_back(fewer_digits_warning("The terms cancel against the rounding of the entries computed with "
                                                       "functions or constants",
                                                       r.digits));
    }
    return r;
}

// The values that exact fractions of the typed numbers prove 0 (`exact`, in the same order) are
// exact zeros: their 0 is no decision of the rule. The pairs leave every other zero open.
template <class Number>
void settle_exact_zeros(std::vector<Number>& values, const std::vector<ExactNumber>& exact) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (proved_zero(exact[i])) values[i] = Number{};
    }
}

// The record of an answer taken from the wide values: `replay` is a second wide computation
// of them in another order, which must confirm the digits shown.
template <class Number>
Verification recomputed_record(const std::string& method, const std::string& evidence, const Recomputed& r,
                               const std::vector<Number>& wide, const std::vector<Number>& replay,
                               const char* replay_name = "the sum in the other order") {
    const int confirmed = agreement(wide, replay);
    const std::string text = evidence + "; recomputed from the typed entries in 113-bit arithmetic, the double result agrees on " +
                             std::to_string(r.agreed) + " significant digits; " + replay_name + " agrees on " +
                             std::to_string(confirmed) + " significant digits";
    return {confirmed >= r.digits ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed,
            method, text};
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

// The rows of `values` (each `width` long) as matrix_text() writes a matrix.
std::string matrix_of_texts(const std::vector<std::string>& values, std::size_t width) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); i += width) {
        if (i > 0) out += "; ";
        out += '[' + joined(std::vector<std::string>(values.begin() + static_cast<std::ptrdiff_t>(i),
                                                      values.begin() + static_cast<std::ptrdiff_t>(i + width)),
                            ", ") +
               ']';
    }
    return out + "]";
}

double largest_magnitude(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// The magnitude in double, its answer, step and hypot replay; returns it.
double double_magnitude(const std::vector<double>& v, SolutionBundle& bundle) {
    // The squares are summed with the components scaled by a power of two near the largest
    // one, so that they neither overflow nor underflow where the norm itself is finite and
    // non-zero; a power of two changes no rounding, so ordinary vectors sum as they are.
    int exponent = 0;
    const double largest = largest_magnitude(v);
    if (largest > 0.0) std::frexp(largest, &exponent);
    double sum = 0.0;
    for (double x : v) {
        const double scaled = std::ldexp(x, -exponent);
        sum += scaled * scaled;
    }
    const double m = std::ldexp(std::sqrt(sum), exponent);
    bundle.answer = "|v| = " + pretty(m);
    one_step(bundle, "VECTOR_MAGNITUDE", "Sum the squared components and take the square root.");

    // Recompute by another route: hypot, one component at a time.
    double check = 0.0;
    for (double x : v) check = std::hypot(check, x);
    bundle.verification = check_record("norm recomputation", "sum of squares checked",
                                       relative(std::fabs(m - check), check) <= replay_tolerance,
                                       "sum of squares check failed; hypot recomputation gives " + check_figure(check));
    return m;
}

// Each operation below fills the bundle and returns the values it shows as 0 on their scale, for
// its record to state.
template <class Number>
ZeroStatement magnitude(const std::vector<double>& v, const std::string& text, SolutionBundle& bundle) {
    const double m = double_magnitude(v, bundle);
    const std::vector<Number> t = vector_numbers<Number>(text, v);
    std::vector<Number> recomputed{bounded_sqrt(dot(t, t, false))};
    if constexpr (!confirms_only<Number>) {
        const std::vector<ExactNumber> e = vector_numbers<ExactNumber>(text, v);
        settle_exact_zeros(recomputed, {dot(e, e, false)});
    }
    const Recomputed r = recompute({m}, recomputed, bundle);
    if (r.texts.empty()) return r.zeros;
    bundle.answer = "|v| = " + r.texts[0];
    bundle.steps.back().expression = bundle.answer;
    bundle.verification = recomputed_record<Number>("norm recomputation", "sum of squares checked", r, recomputed,
                                                    {bounded_sqrt(dot(t, t, true))});
    return r.zeros;
}

double double_dot(const std::vector<double>& v, const std::vector<double>& w) {
    double s = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) s += v[i] * w[i];
    return s;
}

Verification commuted_dot() {
    return {VerificationStatus::verified_exact, "commutative dot-product check", "v·w = w·v"};
}

template <class Number>
ZeroStatement dot(const std::vector<double>& v, const std::vector<double>& w, const std::string& first,
                  const std::string& second, SolutionBundle& bundle) {
    const double s = double_dot(v, w);
    const std::vector<Number> tv = vector_numbers<Number>(first, v), tw = vector_numbers<Number>(second, w);
    std::vector<Number> recomputed{dot(tv, tw, false)};
    if constexpr (!confirms_only<Number>) {
        settle_exact_zeros(recomputed, {dot(vector_numbers<ExactNumber>(first, v), vector_numbers<ExactNumber>(second, w), false)});
    }
    const Recomputed r = recompute({s}, recomputed, bundle);
    bundle.answer = "v·w = " + (r.texts.empty() ? pretty(s) : r.texts[0]);
    one_step(bundle, "VECTOR_DOT", "Multiply matching components and sum them.");
    bundle.verification = r.texts.empty() ? commuted_dot()
                                          : recomputed_record<Number>("commutative dot-product check", "v·w = w·v", r,
                                                                      recomputed, {dot(tw, tv, true)});
    return r.zeros;
}

// The cross product's components, each difference of two products formed in the order given.
template <class Number>
std::vector<Number> cross(const std::vector<Number>& v, const std::vector<Number>& w, bool from_last) {
    std::vector<Number> c;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t j = (i + 1) % 3, k = (i + 2) % 3;
        c.push_back(dot<Number>({v[j], -v[k]}, {w[k], w[j]}, from_last));
    }
    return c;
}

void double_cross_answer(const std::vector<double>& v, const std::vector<double>& w, const std::vector<double>& c,
                         SolutionBundle& bundle);

template <class Number>
ZeroStatement cross(const std::vector<double>& v, const std::vector<double>& w, const std::string& first,
                    const std::string& second, SolutionBundle& bundle) {
    const std::vector<double> c{v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
    const std::vector<Number> tv = vector_numbers<Number>(first, v), tw = vector_numbers<Number>(second, w);
    std::vector<Number> recomputed = cross(tv, tw, false);
    if constexpr (!confirms_only<Number>) {
        settle_exact_zeros(recomputed, cross(vector_numbers<ExactNumber>(first, v), vector_numbers<ExactNumber>(second, w), false));
    }
    const Recomputed r = recompute(c, recomputed, bundle);
    if (r.texts.empty()) {
        double_cross_answer(v, w, c, bundle);
        return r.zeros;
    }
    bundle.answer = "v×w = (" + joined(r.texts, ", ") + ")";
    one_step(bundle, "VECTOR_CROSS", "Compute the 3D determinant components.");
    bundle.verification = recomputed_record("orthogonality check", "dot(cross,v)=dot(cross,w)=0", r, recomputed,
                                            cross(tv, tw, true));
    return r.zeros;
}

// The double components as the answer, with the orthogonality check.
void double_cross_answer(const std::vector<double>& v, const std::vector<double>& w, const std::vector<double>& c,
                         SolutionBundle& bundle) {
    bundle.answer = "v×w = (" + pretty(c[0]) + ", " + pretty(c[1]) + ", " + pretty(c[2]) + ")";
    one_step(bundle, "VECTOR_CROSS", "Compute the 3D determinant components.");

    // dot(c, v) is a sum of terms of size |v|²|w| that cancel exactly; measure what is left
    // against that size, scaling first so that nothing overflows.
    const double mv = largest_magnitude(v);
    const double mw = largest_magnitude(w);
    double residual = 0.0;
    if (mv > 0.0 && mw > 0.0) {
        double with_v = 0.0;
        double with_w = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double ci = c[i] / mv / mw;
            with_v += ci * (v[i] / mv);
            with_w += ci * (w[i] / mw);
        }
        residual = std::max(relative(std::fabs(with_v), 1.0), relative(std::fabs(with_w), 1.0));
    }
    bundle.verification =
        check_record("orthogonality check", "dot(cross,v)=dot(cross,w)=0", residual <= replay_tolerance,
                     "orthogonality check failed; relative residual = " + check_figure(residual) + "; tolerance = 1e-12");
}

bool same_shape(const Matrix& a, const Matrix& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
    }
    return true;
}

// Recovers A from C = A ± B entry by entry; returns the largest difference relative to
// |a| + |b|.
double replay_sum(const Matrix& a, const Matrix& b, const Matrix& c, bool subtract) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < a[i].size(); ++j) {
            const double recovered = subtract ? c[i][j] + b[i][j] : c[i][j] - b[i][j];
            const double scale = std::fabs(a[i][j]) + std::fabs(b[i][j]);
            worst = std::max(worst, relative(std::fabs(recovered - a[i][j]), scale));
        }
    }
    return worst;
}

// Recomputes every entry of C = A·B summing in the opposite order; returns the largest
// difference relative to the sum of the magnitudes of the terms.
double replay_product(const Matrix& a, const Matrix& b, const Matrix& c) {
    double worst = 0.0;
    const std::size_t inner = b.size();
    for (std::size_t i = 0; i < c.size(); ++i) {
        for (std::size_t j = 0; j < c[i].size(); ++j) {
            double sum = 0.0;
            double scale = 0.0;
            for (std::size_t k = inner; k-- > 0;) {
                sum += a[i][k] * b[k][j];
                scale += std::fabs(a[i][k] * b[k][j]);
            }
            worst = std::max(worst, relative(std::fabs(sum - c[i][j]), scale));
        }
    }
    return worst;
}

// Each eigenvalue is checked on its own, whatever produced it: λ is an eigenvalue of a matrix
// near A exactly when A − λI is nearly singular, and for a 2 × 2 matrix the distance to the
// nearest singular matrix is about |det(A − λI)| / ‖A − λI‖. That distance relative to ‖A‖
// (Frobenius norms, extended precision) is the backward error of λ.
Verification eigenvalue_check(const Matrix& a, std::initializer_list<double> values) {
    using Real = long double;
    Real size = 0;
    for (const auto& row : a) {
        for (const double v : row) size += static_cast<Real>(v) * v;
    }
    size = std::sqrt(size);
    Real worst = 0;
    for (const double lambda : values) {
        const Real p = static_cast<Real>(a[0][0]) - lambda;
        const Real s = static_cast<Real>(a[1][1]) - lambda;
        const Real q = a[0][1];
        const Real r = a[1][0];
        const Real det = p * s - q * r;
        if (det == 0) continue;
        const Real shifted = std::sqrt(p * p + q * q + r * r + s * s);
        const Real error = std::fabs(det) / (shifted * size);
        worst = std::isfinite(static_cast<double>(error)) ? std::max(worst, error) : HUGE_VALL;
    }
    const std::string evidence = "max |det(A − λI)| / (‖A − λI‖·‖A‖) = " + check_figure(static_cast<double>(worst)) +
                                 "; tolerance = 1e-12";
    return check_record("characteristic determinant residual", evidence, worst <= replay_tolerance, evidence);
}

}  // namespace

Matrix multiply_matrix(const Matrix& a, const Matrix& b) {
    if (a.front().size() != b.size()) throw std::runtime_error("Matrix multiplication requires columns(A) = rows(B)");
    const std::size_t width = b.front().size();
    Matrix c(a.size(), std::vector<double>(width, 0.0));
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < width; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < b.size(); ++k) sum += a[i][k] * b[k][j];
            c[i][j] = sum;
        }
    }
    return c;
}

void solve_vector_operation(const std::string& topic, const std::string& input, SolutionBundle& bundle) {
    const std::size_t bar = input.find('|');
    const std::size_t colon = input.find(':');
    std::string word;
    std::string first;
    if (colon != std::string::npos) {
        word = input.substr(0, colon);
        const std::size_t end = bar != std::string::npos && bar > colon ? bar : input.size();
        first = input.substr(colon + 1, end - colon - 1);
    } else {
        word = input.substr(0, bar);
        first = word;
    }
    word = lower(trim(word));
    const std::vector<double> v = parse_vector(first);
    std::vector<double> w;
    if (bar != std::string::npos) w = parse_vector(input.substr(bar + 1));
    // The numbers as typed, for the recomputations.
    const std::string second = bar != std::string::npos ? input.substr(bar + 1) : std::string();

    if (word == "magnitude" || topic == "vector_magnitude") {
        return decide_with_twins(bundle, [&](auto number, SolutionBundle& b) {
            magnitude<decltype(number)>(v, first, b).state(b.verification);
        });
    }
    if (v.size() != w.size()) throw std::runtime_error("Both vectors must have the same dimension");
    if (word == "dot" || topic == "vector_dot") {
        return decide_with_twins(bundle,
                                 [&](auto number, SolutionBundle& b) {
                                     dot<decltype(number)>(v, w, first, second, b).state(b.verification);
                                 });
    }
    if ((word == "cross" || topic == "vector_cross") && v.size() == 3) {
        return decide_with_twins(bundle,
                                 [&](auto number, SolutionBundle& b) {
                                     cross<decltype(number)>(v, w, first, second, b).state(b.verification);
                                 });
    }
    throw std::runtime_error("Vector input: dot:1,2,3|4,5,6; cross:...; magnitude:1,2,3");
}

namespace {

// The double answer of a sum, difference or product, with its replay record.
void double_two_matrix_answer(const std::string& topic, const Matrix& a, const Matrix& b, const Matrix& c, bool shaped,
                              const char* rule_id, const char* explanation, SolutionBundle& bundle) {
    bundle.answer = matrix_text(c);
    one_step(bundle, rule_id, explanation);
    const std::string method = "independent entrywise/multiplication replay";
    if (!shaped) {
        bundle.verification = check_record(method, "", false, "dimension check failed");
        return;
    }
    const double difference = topic == "multiply" ? replay_product(a, b, c) : replay_sum(a, b, c, topic == "subtract");
    bundle.verification =
        check_record(method, "dimension and result check passed", difference <= replay_tolerance,
                     "result check failed; relative difference = " + check_figure(difference) + "; tolerance = 1e-12");
}

}  // namespace

void solve_two_matrix_operation(const std::string& topic, const std::string& input, SolutionBundle& bundle) {
    const std::size_t bar = input.find('|');
    if (bar == std::string::npos) throw std::runtime_error("Binary matrix input: A|B, e.g. 1,2;3,4|5,6;7,8");
    const std::string first = input.substr(0, bar);
    const std::string second = input.substr(bar + 1);
    const Matrix a = parse_matrix(first);
    const Matrix b = parse_matrix(second);

    Matrix c;
    bool shaped = false;
    const bool multiply = topic == "multiply";
    const bool subtract = topic == "subtract";
    const char* rule_id = "MATRIX_MULTIPLY";
    const char* explanation = "Take the dot product of each row of A with each column of B.";
    if (multiply) {
        c = multiply_matrix(a, b);
        shaped = c.size() == a.size() &&
                 std::all_of(c.begin(), c.end(), [&b](const auto& row) { return row.size() == b.front().size(); });
    } else {
        if (!same_shape(a, b)) throw std::runtime_error("Matrix addition/subtraction requires matching dimensions");
        c = a;
        for (std::size_t i = 0; i < c.size(); ++i) {
            for (std::size_t j = 0; j < c[i].size(); ++j) c[i][j] += subtract ? -b[i][j] : b[i][j];
        }
        rule_id = subtract ? "MATRIX_SUBTRACT" : "MATRIX_ADD";
        explanation = "Combine matching matrix entries.";
        shaped = same_shape(c, a);
    }
    std::vector<double> computed;
    for (const auto& row : c) computed.insert(computed.end(), row.begin(), row.end());

    decide_with_twins(bundle, [&](auto number, SolutionBundle& out) {
        using Number = decltype(number);
        if (!shaped) {
            double_two_matrix_answer(topic, a, b, c, shaped, rule_id, explanation, out);
            return;
        }
        const auto ta = matrix_numbers<Number>(first, a), tb = matrix_numbers<Number>(second, b);
        // Entry (i, j) of C from the entries of A and B, summed from the first term or from the last.
        const auto entries_of = [&](const auto& x, const auto& y, bool from_last) {
            std::vector<std::decay_t<decltype(x[0][0])>> result;
            for (std::size_t i = 0; i < c.size(); ++i) {
                for (std::size_t j = 0; j < c[i].size(); ++j) {
                    if (multiply) {
                        result.push_back(total(b.size(), from_last, [&](std::size_t k) { return x[i][k] * y[k][j]; }));
                    } else {
                        const auto second_term = subtract ? -y[i][j] : y[i][j];
                        result.push_back(from_last ? second_term + x[i][j] : x[i][j] + second_term);
                    }
                }
            }
            return result;
        };
        const auto entries = [&](bool from_last) { return entries_of(ta, tb, from_last); };
        std::vector<Number> recomputed = entries(false);
        if constexpr (!confirms_only<Number>) {
            settle_exact_zeros(recomputed, entries_of(matrix_numbers<ExactNumber>(first, a), matrix_numbers<ExactNumber>(second, b), false));
        }
        const Recomputed r = recompute(computed, recomputed, out);
        if (r.texts.empty()) {
            double_two_matrix_answer(topic, a, b, c, shaped, rule_id, explanation, out);
        } else {
            out.answer = matrix_of_texts(r.texts, c.front().size());
            one_step(out, rule_id, explanation);
            out.verification = recomputed_record("independent entrywise/multiplication replay",
                                                 "dimension and result check passed", r, recomputed, entries(true));
        }
        r.zeros.state(out.verification);
    });
}

void solve_transpose(const Matrix& a, SolutionBundle& bundle) {
    bundle.answer = matrix_text(transposed(a));
    one_step(bundle, "MATRIX_TRANSPOSE", "Swap every row index with its column index.");
    bundle.verification = {VerificationStatus::verified_exact, "double-transpose check", "(Aᵀ)ᵀ = A"};
}

void solve_trace(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    if (a.size() != a.front().size()) throw std::runtime_error("Trace requires a square matrix");
    double trace = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) trace += a[i][i];
    const auto answer = [&trace](SolutionBundle& b, const Recomputed& r) {
        b.answer = "tr(A) = " + (r.texts.empty() ? pretty(trace) : r.texts[0]);
        one_step(b, "MATRIX_TRACE", "Sum the main diagonal entries.");
        if (r.texts.empty()) {
            b.verification = {VerificationStatus::verified_exact, "diagonal replay", "all diagonal entries summed once"};
        }
    };
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) {
        using Number = decltype(number);
        const auto t = matrix_numbers<Number>(text, a);
        const auto diagonal = [&](std::size_t i) { return t[i][i]; };
        std::vector<Number> recomputed{total(a.size(), false, diagonal)};
        if constexpr (!confirms_only<Number>) {
            const auto e = matrix_numbers<ExactNumber>(text, a);
            settle_exact_zeros(recomputed, {total(a.size(), false, [&](std::size_t i) { return e[i][i]; })});
        }
        const Recomputed r = recompute({trace}, recomputed, b);
        answer(b, r);
        if (!r.texts.empty()) {
            b.verification = recomputed_record<Number>("diagonal replay", "all diagonal entries summed once", r, recomputed,
                                                       {total(a.size(), true, diagonal)});
        }
        r.zeros.state(b.verification);
    });
}

namespace {

// The eigenvalues of a 2 × 2 matrix of numbers, the larger first: (p + s)/2 ± √((p − s)² + 4qr)/2
// directly, or (`by_product`) the one of larger magnitude that way and the other from their
// product, the determinant. `same_diagonal` says that p and s were typed alike, so that p − s is
// 0 whatever their rounding. Empty when the discriminant is negative; refuses when the typed
// numbers cannot decide its sign.
template <class Number>
std::optional<std::vector<Number>> eigenvalues(const std::vector<std::vector<Number>>& t, bool same_diagonal,
                                               bool by_product) {
    const Number &p = t[0][0], &q = t[0][1], &r = t[1][0], &s = t[1][1];
    const Number difference = same_diagonal ? Number{} : p - s;
    Number disc = difference * difference + exactly<Number>(4) * q * r;
    if (within_bound(disc)) {
        if (entry_digits(disc) == 0) {
            refuse<Number>(
                "The entries as typed cannot decide whether the eigenvalues are real and distinct, repeated or complex: "
                "the discriminant lies within the rounding error of the entries computed with functions or constants");
        }
        if constexpr (!confirms_only<Number>) disc = {0, disc.error, disc.scale};
    }
    if (wide_value(disc) < 0) return std::nullopt;
    const Number half = exactly<Number>(0.5);
    const Number half_sum = (p + s) * half;
    const Number half_root = bounded_sqrt(disc) * half;
    const Number plus = half_sum + half_root;
    const Number minus = half_sum - half_root;
    if (!by_product) return std::vector<Number>{plus, minus};
    const bool plus_larger = wide_value(half_sum) >= 0;
    const Number larger = plus_larger ? plus : minus;
    const Number det = p * s - q * r;
    const Number other = wide_value(larger) == 0 ? Number{} : det / larger;
    return plus_larger ? std::vector<Number>{larger, other} : std::vector<Number>{other, larger};
}

// The eigenvalues in double, the larger first.
std::vector<double> double_eigenvalues(const Matrix& a) {
    // Eigenvalues scale with the matrix. Working on a copy scaled by a power of two near its
    // largest entry keeps the products from overflowing or underflowing to zero (which would
    // lose the smaller eigenvalue); scaling by a power of two changes no rounding.
    double largest = 0.0;
    for (const auto& row : a) largest = std::max(largest, largest_magnitude(row));
    int exponent = 0;
    if (largest > 0.0) std::frexp(largest, &exponent);
    const auto entry = [&](std::size_t i, std::size_t j) { return std::ldexp(a[i][j], -exponent); };
    const double p = entry(0, 0), q = entry(0, 1), r = entry(1, 0), s = entry(1, 1);
    // λ = (p + s)/2 ± √((p − s)² + 4qr)/2. Formed this way the discriminant keeps the
    // difference of the diagonal entries that tr² − 4·det would cancel away; it is read with
    // the shared rule that takes a rounding residue of its two terms for an exact 0.
    // (Negative only by rounding where the wide discriminant is not: taken as 0, and the wide
    // eigenvalues replace these.)
    const double disc = std::max(0.0, poly::discriminant(1.0, p - s, -(q * r)));
    // The root of larger magnitude comes without cancellation; the other one follows from
    // their product, the determinant p·s − q·r, which stays within a few roundings even where
    // its terms nearly cancel: the first fma takes the rounded q·r off the exact p·s before
    // rounding, and product_error gives that rounding's exact error, taken off after.
    const double half_sum = 0.5 * (p + s);
    const double larger = half_sum + std::copysign(0.5 * std::sqrt(disc), half_sum);
    const double qr = q * r;
    const double det = std::fma(p, s, -qr) - product_error(q, r, qr);
    const double other = larger == 0.0 ? 0.0 : det / larger;
    const double l1 = std::ldexp(std::max(larger, other), exponent);
    const double l2 = std::ldexp(std::min(larger, other), exponent);
    return {l1, l2};
}

void eigenvalue_answer(const Matrix& a, const std::vector<double>& values, SolutionBundle& bundle) {
    bundle.answer = "λ₁ = " + pretty(values[0]) + ", λ₂ = " + pretty(values[1]);
    one_step(bundle, "MATRIX_CHARACTERISTIC", "Solve λ² − tr(A)λ + det(A) = 0.");
    bundle.verification = eigenvalue_check(a, {values[0], values[1]});
}

// The eigenvalues in double as the answer, or the recomputed ones where they differ.
template <class Number>
ZeroStatement eigenvalues(const Matrix& a, const std::string& text, bool same_diagonal, SolutionBundle& bundle) {
    const auto t = matrix_numbers<Number>(text, a);
    std::optional<std::vector<Number>> recomputed = eigenvalues(t, same_diagonal, false);
    if (!recomputed) throw std::runtime_error("Complex eigenvalues are not enabled in this real-valued build");
    if constexpr (!confirms_only<Number>) {
        // λ₁λ₂ = det(A) and λ₁ + λ₂ = tr(A): where the exact fractions of the entries make the
        // determinant 0, the eigenvalue of smaller magnitude is exactly 0 (both, with the trace).
        const auto e = matrix_numbers<ExactNumber>(text, a);
        if (proved_zero(e[0][0] * e[1][1] - e[0][1] * e[1][0])) {
            std::vector<Number>& l = *recomputed;
            const bool first = wide_abs(l[0].value) <= wide_abs(l[1].value);
            l[first ? 0 : 1] = {};
            if (proved_zero(e[0][0] + e[1][1])) l[first ? 1 : 0] = {};
        }
    }
    const std::vector<double> values = double_eigenvalues(a);
    const Recomputed r = recompute(values, *recomputed, bundle);
    if (r.texts.empty()) {
        eigenvalue_answer(a, values, bundle);
        return r.zeros;
    }
    bundle.answer = "λ₁ = " + r.texts[0] + ", λ₂ = " + r.texts[1];
    one_step(bundle, "MATRIX_CHARACTERISTIC", "Solve λ² − tr(A)λ + det(A) = 0.");
    // The other route to the smaller eigenvalue, through the determinant, must confirm them.
    bundle.verification = recomputed_record(eigenvalue_check(a, {values[0], values[1]}).method,
                                            "λ₁ + λ₂ = tr(A), λ₁λ₂ = det(A)", r, *recomputed,
                                            *eigenvalues(t, same_diagonal, true), "the route through the determinant");
    return r.zeros;
}

}  // namespace

void solve_eigenvalues(const Matrix& a, const std::string& text, SolutionBundle& bundle) {
    if (a.size() != 2 || a.front().size() != 2) {
        throw std::runtime_error("This native eigen solver currently supports 2×2 matrices");
    }
    const std::vector<std::vector<std::string>> entries = matrix_entry_texts(text);
    const bool same_diagonal = entries[0][0] == entries[1][1];
    decide_with_twins(bundle, [&](auto number, SolutionBundle& b) {
        eigenvalues<decltype(number)>(a, text, same_diagonal, b).state(b.verification);
    });
}

}  // namespace vantrel
