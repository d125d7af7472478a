#include "engine/linear_algebra/typed_elimination.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/maths/arithmetic.hpp"

namespace vantrel {
namespace {

constexpr long double wide_u = wide_unit_roundoff;

long double magnitude(Wide x) { return std::fabs(static_cast<long double>(x)); }

// The perturbation of every entry that the backward bound of the elimination starts from: its
// per-operation terms follow the rounding at first order, and this margin of 64 units covers
// what that order leaves out over a full elimination, whatever the entry's own reading bound.
constexpr long double backward_margin = 64 * wide_u;

Bounded bounded(const TypedEntry& a) { return {a.value, static_cast<Wide>(a.bound)}; }

TypedEntry typed(const Bounded& b, bool exact, bool named) {
    return {b.value, static_cast<long double>(b.error), exact, named};
}

}  // namespace

TypedEntry typed_entry(std::string_view text) {
    ArithmeticParser parser{std::string(text), 0, 0};
    const ArithmeticParser::Measured m = parser.measure();
    // An exact zero of the calculator (sin(0), 0.1-0.1) is exact whatever it was formed from.
    const bool exact = (m.wide.value == 0 && m.wide.error == 0) ||
                       (m.wide.error <= static_cast<Wide>(fine_bound) * static_cast<Wide>(m.scale) &&
                        m.wide.error <= static_cast<Wide>(m.resolution / 256));
    return typed(m.wide, exact, parser.named_values);
}

TypedMatrix typed_matrix(const std::string& text, const Matrix& values) {
    const std::vector<std::vector<std::string>> entries = matrix_entry_texts(text);
    TypedMatrix typed(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values[i].size(); ++j) {
            const bool known = i < entries.size() && j < entries[i].size();
            typed[i].push_back(known ? typed_entry(entries[i][j]) : TypedEntry{values[i][j], 0, true, false});
        }
    }
    return typed;
}

std::vector<TypedEntry> typed_vector(const std::string& text, const std::vector<double>& values) {
    const std::vector<std::string> entries = vector_entry_texts(text);
    std::vector<TypedEntry> typed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        typed.push_back(i < entries.size() ? typed_entry(entries[i]) : TypedEntry{values[i], 0, true, false});
    }
    return typed;
}

TypedEntry typed_sum(const TypedEntry& a, const TypedEntry& b) {
    return typed(bounded(a) + bounded(b), a.exact && b.exact, a.named || b.named);
}

TypedEntry typed_negative(TypedEntry a) {
    a.value = -a.value;
    return a;
}

TypedEntry typed_product(const TypedEntry& a, const TypedEntry& b) {
    return typed(bounded(a) * bounded(b), a.exact && b.exact, a.named || b.named);
}

TypedEntry typed_quotient(const TypedEntry& a, const TypedEntry& b) {
    const Bounded q = bounded(a) / bounded(b);
    if (!(q.error < static_cast<Wide>(HUGE_VAL))) return {0, HUGE_VALL, false, a.named || b.named};
    return typed(q, a.exact && b.exact, a.named || b.named);
}

TypedEntry typed_sqrt(const TypedEntry& a) { return typed(bounded_sqrt(bounded(a)), a.exact, a.named); }

int typed_digits(const TypedEntry& v) {
    const long double size = magnitude(v.value);
    if (size <= v.bound) return !v.exact && size + v.bound > 0 ? 0 : shown_digits;
    return reliable_digits(static_cast<double>(v.bound / size));
}

std::string typed_text(const TypedEntry& v, int digits) {
    if (magnitude(v.value) <= v.bound) return "0";
    return format_wide(v.value, digits);
}

bool double_agrees(double shown, const TypedEntry& v, int digits) {
    if (!std::isfinite(shown) || typed_digits(v) < digits) return false;
    // A whole number of at most 12 digits is written exactly, in the middle of the values that
    // round to it: a wide value within a small fraction of its last digit is written alike.
    // (Most answers are such, and this spares formatting both.)
    if (digits == shown_digits && shown == std::trunc(shown) && std::fabs(shown) < 1e12) {
        if (shown == 0) return magnitude(v.value) <= v.bound;
        return std::fabs(static_cast<long double>(v.value) - shown) <= 1e-14L * std::fabs(shown);
    }
    return pretty(shown) == typed_text(v, digits);
}

TypedMatrix exact_typed(const Matrix& values) {
    TypedMatrix typed(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (const double v : values[i]) typed[i].push_back({v, 0, true, false});
    }
    return typed;
}

TypedMatrix transposed(const TypedMatrix& m) {
    TypedMatrix t(m.front().size(), std::vector<TypedEntry>(m.size()));
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = 0; j < m[i].size(); ++j) t[j][i] = m[i][j];
    }
    return t;
}

TypedMatrix with_identity(const TypedMatrix& m) {
    TypedMatrix augmented = m;
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = 0; j < m.size(); ++j) augmented[i].push_back({i == j ? Wide(1) : Wide(0), 0, true, false});
    }
    return augmented;
}

std::size_t WideReduction::pivots_before(std::size_t columns) const {
    std::size_t count = 0;
    for (const std::size_t c : pivot_columns) count += c < columns ? 1 : 0;
    return count;
}

TypedEntry WideReduction::entry(std::size_t i, std::size_t j) const {
    return {values[i][j], bounds[i][j], !inexact[i][j], false};
}

void WideReduction::widen_inverse_bounds(const TypedMatrix& typed) {
    const std::size_t n = typed.size();
    if (pivot_columns.size() < n) return;
    // |X|·D first, then (|X|·D)·|X|, in extended precision.
    std::vector<std::vector<long double>> left(n, std::vector<long double>(n, 0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            const long double x = magnitude(values[i][n + k]);
            if (x == 0) continue;
            for (std::size_t l = 0; l < n; ++l) {
                const TypedEntry& e = typed[k][l];
                left[i][l] += x * std::max(e.bound, backward_margin * magnitude(e.value));
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            long double sum = 0;
            for (std::size_t l = 0; l < n; ++l) sum += left[i][l] * magnitude(values[l][n + j]);
            bounds[i][n + j] = std::max(bounds[i][n + j], sum);
        }
    }
}

int WideReduction::digits(std::size_t i, std::size_t j) const { return typed_digits(entry(i, j)); }

std::string WideReduction::text(std::size_t i, std::size_t j, int shown) const { return typed_text(entry(i, j), shown); }

WideReduction reduce_typed(const TypedMatrix& m) {
    WideReduction w;
    const std::size_t rows = m.size();
    const std::size_t columns = rows == 0 ? 0 : m.front().size();
    w.values.assign(rows, std::vector<Wide>(columns));
    w.inexact.assign(rows, std::vector<bool>(columns));
    // Two parts of each bound. `data`: the calculator's rounding of inexact entries, carried
    // through every operation to first order. `residue`: the wide reading and the rounding of
    // every operation, gathered as the perturbation of the typed numbers that they amount to
    // (the sizes of the terms each entry was computed from, times the unit roundoff) and not
    // carried forward as errors of the multipliers, which would compound it far past the
    // rounding actually left. The entry's bound is data + 4 · residue.
    std::vector<std::vector<long double>> data(rows, std::vector<long double>(columns));
    std::vector<std::vector<long double>> residue(rows, std::vector<long double>(columns));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j) {
            w.values[i][j] = m[i][j].value;
            w.inexact[i][j] = !m[i][j].exact;
            if (m[i][j].exact) residue[i][j] = std::max(m[i][j].bound, backward_margin * magnitude(m[i][j].value));
            else data[i][j] = m[i][j].bound;
        }
    }
    auto& v = w.values;
    auto& inexact = w.inexact;
    const auto bound = [&](std::size_t i, std::size_t j) { return data[i][j] + 4 * residue[i][j]; };
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        // The largest candidate that its bound does not leave open to be zero; ties keep the
        // upper row.
        std::size_t p = rows;
        long double best = 0;
        for (std::size_t i = r; i < rows; ++i) {
            const long double size = magnitude(v[i][c]);
            if (size > bound(i, c) && (p == rows || size > best)) {
                p = i;
                best = size;
            }
        }
        if (p == rows) {
            for (std::size_t i = r; i < rows; ++i) {
                if (v[i][c] != 0 || bound(i, c) > 0) {
                    if (inexact[i][c]) w.decided = false;
                    w.zero_bound = std::max(w.zero_bound, bound(i, c));
                }
                v[i][c] = 0;
                data[i][c] = 0;
                residue[i][c] = 0;
            }
            continue;
        }
        if (p != r) {
            std::swap(v[p], v[r]);
            std::swap(data[p], data[r]);
            std::swap(residue[p], residue[r]);
            std::swap(inexact[p], inexact[r]);
            w.pivot_product = -w.pivot_product;
        }
        const Wide pivot = v[r][c];
        const long double pivot_size = best;
        const long double pivot_data = data[r][c];
        const bool pivot_inexact = inexact[r][c];
        w.pivot_product *= pivot;
        w.pivot_product_error += bound(r, c) / pivot_size + wide_u;
        for (std::size_t j = 0; j < columns; ++j) {
            if (j == c) continue;
            v[r][j] /= pivot;
            const long double size = magnitude(v[r][j]);
            data[r][j] = (data[r][j] + size * pivot_data) / pivot_size;
            residue[r][j] = residue[r][j] / pivot_size + wide_u * size;
            inexact[r][j] = inexact[r][j] || pivot_inexact;
        }
        v[r][c] = 1;
        data[r][c] = 0;
        residue[r][c] = 0;
        // The pivot row's magnitudes, read once for every row it is subtracted from.
        std::vector<long double> pivot_row(columns);
        for (std::size_t j = 0; j < columns; ++j) pivot_row[j] = magnitude(v[r][j]);
        for (std::size_t k = 0; k < rows; ++k) {
            if (k == r) continue;
            const Wide h = v[k][c];
            const long double h_data = data[k][c];
            if (h == 0 && h_data == 0) continue;
            const long double h_size = magnitude(h);
            const bool h_inexact = inexact[k][c];
            for (std::size_t j = 0; j < columns; ++j) {
                if (j == c) continue;
                const long double before = magnitude(v[k][j]);
                v[k][j] -= h * v[r][j];
                data[k][j] += h_size * data[r][j] + h_data * pivot_row[j];
                residue[k][j] += h_size * residue[r][j] + 2 * wide_u * (before + h_size * pivot_row[j]);
                inexact[k][j] = inexact[k][j] || h_inexact || inexact[r][j];
            }
            v[k][c] = 0;
            data[k][c] = 0;
            residue[k][c] = 0;
        }
        w.pivot_columns.push_back(c);
        ++r;
    }
    w.bounds.assign(rows, std::vector<long double>(columns));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j) w.bounds[i][j] = bound(i, j);
    }
    return w;
}

}  // namespace vantrel
