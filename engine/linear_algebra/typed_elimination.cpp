#include "engine/linear_algebra/typed_elimination.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"

namespace vantrel {
namespace {

constexpr long double wide_u = wide_unit_roundoff;
// read_wide is within a few units of the last place (its power of ten carries up to about 2·log2
// of the exponent more): this covers both with room to spare.
constexpr long double read_error = 64 * wide_u;
// An entry the calculator computed with functions, constants or powers: a few roundings of
// double each, with room for the functions' own error.
constexpr long double calculator_error = 64 * static_cast<long double>(double_unit_roundoff);
constexpr int max_depth = 64;

long double magnitude(Wide x) { return std::fabs(static_cast<long double>(x)); }

// A value with a bound on its distance from the exact value of the text it was read from, and
// the size of the terms it was computed from (which the calculator's double rounding follows).
struct DecimalValue {
    Wide value = 0;
    long double bound = 0;
    long double scale = 0;
};

// Sums, differences, products and quotients of decimals with signs and parentheses: the part of
// the calculator's language whose value the wide arithmetic can follow. Anything else (a name,
// a power, an implicit product) makes the reading fail, and the entry keeps the calculator's
// double value.
class DecimalExpression {
public:
    explicit DecimalExpression(std::string_view text) : text_(text) {}

    std::optional<DecimalValue> read() {
        std::optional<DecimalValue> v = sum();
        if (!v || pos_ != text_.size()) return std::nullopt;
        return v;
    }

private:
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    std::optional<DecimalValue> sum() {
        std::optional<DecimalValue> left = product();
        while (left && (peek() == '+' || peek() == '-')) {
            const bool minus = text_[pos_++] == '-';
            const std::optional<DecimalValue> right = product();
            if (!right) return std::nullopt;
            const Wide value = minus ? left->value - right->value : left->value + right->value;
            left = DecimalValue{value, left->bound + right->bound + wide_u * magnitude(value), left->scale + right->scale};
        }
        return left;
    }

    std::optional<DecimalValue> product() {
        std::optional<DecimalValue> left = unary();
        while (left && (peek() == '*' || peek() == '/')) {
            const bool divide = text_[pos_++] == '/';
            const std::optional<DecimalValue> right = unary();
            if (!right) return std::nullopt;
            const long double a = magnitude(left->value);
            const long double b = magnitude(right->value);
            if (divide) {
                if (!(b > right->bound)) return std::nullopt;
                const Wide value = left->value / right->value;
                const long double q = magnitude(value);
                left = DecimalValue{value, (left->bound + q * right->bound) / (b - right->bound) + wide_u * q,
                               left->scale / b + q};
            } else {
                const Wide value = left->value * right->value;
                left = DecimalValue{value,
                               a * right->bound + b * left->bound + left->bound * right->bound + wide_u * magnitude(value),
                               left->scale * right->scale};
            }
        }
        return left;
    }

    std::optional<DecimalValue> unary() {
        if (++depth_ > max_depth) return std::nullopt;
        std::optional<DecimalValue> v;
        if (peek() == '+' || peek() == '-') {
            const bool minus = text_[pos_++] == '-';
            v = unary();
            if (v && minus) v->value = -v->value;
        } else if (peek() == '(') {
            ++pos_;
            v = sum();
            if (peek() != ')') return std::nullopt;
            ++pos_;
        } else {
            v = number();
        }
        --depth_;
        return v;
    }

    std::optional<DecimalValue> number() {
        const std::size_t start = pos_;
        while (is_digit(peek()) || peek() == '.') ++pos_;
        if ((peek() == 'e' || peek() == 'E') && pos_ > start) {
            std::size_t end = pos_ + 1;
            if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
            if (end < text_.size() && is_digit(text_[end])) {
                pos_ = end;
                while (is_digit(peek())) ++pos_;
            }
        }
        const std::optional<Wide> value = read_wide(text_.substr(start, pos_ - start));
        if (!value) return std::nullopt;
        return DecimalValue{*value, read_error * magnitude(*value), magnitude(*value)};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// A reading that the calculator's own value confirms: the two differ by no more than the
// calculator's rounding of terms of that size could make (both tiny where the double
// underflowed).
bool confirmed(const DecimalValue& read, double calculated) {
    const long double w = static_cast<long double>(read.value);
    const long double gap = std::fabs(w - calculated);
    return gap <= 1e-9L * std::fabs(w) + 1e-12L * read.scale || (std::fabs(w) < 1e-290L && std::fabs(calculated) < 1e-290);
}

}  // namespace

TypedEntry typed_entry(std::string_view text, double calculated) {
    const std::optional<DecimalValue> read = DecimalExpression(text).read();
    if (read && confirmed(*read, calculated)) return {read->value, read->bound, true};
    return {calculated, calculator_error * std::fabs(calculated), false};
}

TypedMatrix typed_matrix(const std::string& text, const Matrix& values) {
    const std::vector<std::vector<std::string>> entries = matrix_entry_texts(text);
    TypedMatrix typed(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values[i].size(); ++j) {
            const bool known = i < entries.size() && j < entries[i].size();
            typed[i].push_back(typed_entry(known ? std::string_view(entries[i][j]) : std::string_view(), values[i][j]));
        }
    }
    return typed;
}

std::vector<TypedEntry> typed_vector(const std::string& text, const std::vector<double>& values) {
    const std::vector<std::string> entries = vector_entry_texts(text);
    std::vector<TypedEntry> typed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        typed.push_back(typed_entry(i < entries.size() ? std::string_view(entries[i]) : std::string_view(), values[i]));
    }
    return typed;
}

TypedEntry typed_sum(const TypedEntry& a, const TypedEntry& b) {
    const Wide value = a.value + b.value;
    return {value, a.bound + b.bound + wide_u * magnitude(value), a.exact && b.exact};
}

TypedEntry typed_negative(TypedEntry a) {
    a.value = -a.value;
    return a;
}

TypedEntry typed_product(const TypedEntry& a, const TypedEntry& b) {
    const Wide value = a.value * b.value;
    return {value,
            magnitude(a.value) * b.bound + magnitude(b.value) * a.bound + a.bound * b.bound + wide_u * magnitude(value),
            a.exact && b.exact};
}

TypedEntry typed_quotient(const TypedEntry& a, const TypedEntry& b) {
    const long double divisor = magnitude(b.value);
    if (!(divisor > b.bound)) return {0, HUGE_VALL, false};
    const Wide value = a.value / b.value;
    const long double size = magnitude(value);
    return {value, (a.bound + size * b.bound) / (divisor - b.bound) + wide_u * size, a.exact && b.exact};
}

TypedEntry typed_sqrt(const TypedEntry& a) {
    const Wide root = wide_sqrt(a.value < 0 ? Wide(0) : a.value);
    const long double size = magnitude(root);
    const long double through_derivative = size > 0 ? a.bound / size : std::sqrt(a.bound);
    return {root, std::min(through_derivative, std::sqrt(a.bound) + 0.0L) + wide_u * size, a.exact};
}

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
        for (const double v : values[i]) typed[i].push_back({v, 0, true});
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
        for (std::size_t j = 0; j < m.size(); ++j) augmented[i].push_back({i == j ? Wide(1) : Wide(0), 0, true});
    }
    return augmented;
}

std::size_t WideReduction::pivots_before(std::size_t columns) const {
    std::size_t count = 0;
    for (const std::size_t c : pivot_columns) count += c < columns ? 1 : 0;
    return count;
}

TypedEntry WideReduction::entry(std::size_t i, std::size_t j) const { return {values[i][j], bounds[i][j], !inexact[i][j]}; }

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
            (m[i][j].exact ? residue : data)[i][j] = m[i][j].bound;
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
                if (inexact[i][c] && (v[i][c] != 0 || bound(i, c) > 0)) w.decided = false;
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
