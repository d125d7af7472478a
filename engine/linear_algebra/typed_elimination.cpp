#include "engine/linear_algebra/typed_elimination.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/decimal.hpp"
#include "engine/core/double_double.hpp"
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

}  // namespace

namespace {

// The Wide value of an exact fraction where the Wide holds it exactly (a whole number, a decimal
// whose digits and power of ten multiply without rounding); nothing otherwise.
std::optional<Wide> held_exactly(const Fraction& f) {
    if (f.denominator != 1 || f.exponent < 0 || f.exponent > 48) return std::nullopt;
    const auto n = static_cast<Wide>(f.numerator);
    if (static_cast<FractionInteger>(n) != f.numerator) return std::nullopt;
    if (f.exponent == 0) return n;
    Wide power = 1;
    for (long k = 0; k < f.exponent; ++k) power *= 10;  // exact: 5^48 < 2^113
    const Wide value = n * power;
    if (product_error(n, power, value) != 0) return std::nullopt;
    return value;
}

}  // namespace

Bounded typed_entry(std::string_view text) {
    // A plain decimal (most entries) is read by the core's reading of typed numbers, as the
    // calculator reads one, without the calculator.
    if (const std::optional<Fraction> plain = decimal_fraction(text)) {
        if (const std::optional<Wide> value = held_exactly(*plain)) return {*value, 0, 0};
        const Bounded read = read_bounded(text, std::strtod(std::string(text).c_str(), nullptr));
        if (read.value - read.value == 0) return read;
    }
    ArithmeticParser parser{std::string(text), 0, 0};
    const ArithmeticParser::Measured m = parser.measure();
    // A value that the exact fraction of the typed numbers proves and the Wide holds (0.3 − 0.1 −
    // 0.2 is 0, 1e-30/(1 + 1e-30 − 1) is 1) has no bound.
    if (m.exact) {
        if (const std::optional<Wide> value = held_exactly(*m.exact)) return {*value, 0, 0};
    }
    return m.wide;
}

std::optional<Fraction> exact_fraction(std::string_view text) {
    // A plain decimal (most entries) is its own fraction, without the calculator.
    if (const std::optional<Fraction> plain = decimal_fraction(text)) return plain;
    ArithmeticParser parser{std::string(text), 0, 0};
    return parser.measure().exact;
}

std::optional<std::vector<std::vector<Fraction>>> typed_fractions(const std::string& text) {
    std::vector<std::vector<Fraction>> fractions;
    for (const auto& row : matrix_entry_texts(text)) {
        fractions.emplace_back();
        for (const std::string& entry : row) {
            const std::optional<Fraction> exact = exact_fraction(entry);
            if (!exact) return std::nullopt;
            fractions.back().push_back(*exact);
        }
    }
    return fractions;
}

ExactNumber operator+(const ExactNumber& x, const ExactNumber& y) {
    if (!x.fraction || !y.fraction) return {};
    return {sum(*x.fraction, *y.fraction)};
}

ExactNumber operator-(const ExactNumber& x) {
    if (!x.fraction) return {};
    return {negated(*x.fraction)};
}

ExactNumber operator-(const ExactNumber& x, const ExactNumber& y) { return x + -y; }

ExactNumber operator*(const ExactNumber& x, const ExactNumber& y) {
    if (!x.fraction || !y.fraction) return {};
    return {product(*x.fraction, *y.fraction)};
}

bool names_values(std::string_view text) {
    ArithmeticParser parser{std::string(text), 0, 0};
    static_cast<void>(parser.measure());
    return parser.named_values;
}

TypedMatrix typed_matrix(const std::string& text, const Matrix& values) {
    const std::vector<std::vector<std::string>> entries = matrix_entry_texts(text);
    TypedMatrix typed(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < values[i].size(); ++j) {
            const bool known = i < entries.size() && j < entries[i].size();
            typed[i].push_back(known ? typed_entry(entries[i][j]) : exactly<Bounded>(values[i][j]));
        }
    }
    return typed;
}

std::vector<Bounded> typed_vector(const std::string& text, const std::vector<double>& values) {
    const std::vector<std::string> entries = vector_entry_texts(text);
    std::vector<Bounded> typed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        typed.push_back(i < entries.size() ? typed_entry(entries[i]) : exactly<Bounded>(values[i]));
    }
    return typed;
}

int entry_digits(const Bounded& v) { return reliable_digits(v); }

int entry_digits(const Certified& v) {
    if (v.value == 0 && v.error == 0) return shown_digits;
    if (!(std::fabs(v.value) > v.error)) throw UndecidedInDouble();
    return reliable_digits(v.error / std::fabs(v.value));
}

int entry_digits(const CertifiedPair& v) { return entry_digits(v.certified()); }

std::string entry_text(const Bounded& v, int digits) {
    if (indistinguishable_from_zero(v)) return "0";
    return format_wide(v.value, digits);
}

std::string entry_text(const CertifiedPair& v, int digits) {
    const Certified c = v.certified();
    if (digits != shown_digits) throw UndecidedInDouble();
    return show_number(c.value, c).text;
}

bool double_agrees(double shown, const Bounded& v, int digits) {
    // A double 0 (an elimination that lost the value) shows a value with digits, or one the rule
    // refuses, by no text of the rule's; the decision need not write it to say so.
    if (shown == 0 && !indistinguishable_from_zero(v)) return false;
    if (digits == shown_digits) {
        const ShownNumber s = show_number(shown, v);
        return s.digits == shown_digits && !s.from_twin;
    }
    return std::isfinite(shown) && reliable_digits(v) >= digits && pretty(shown) == entry_text(v, digits);
}

bool double_agrees(double shown, const CertifiedPair& v, int digits) { return double_agrees(shown, v.certified(), digits); }

void ZeroStatement::note(const Bounded& v) {
    if (!indistinguishable_from_zero(v) || (v.value == 0 && v.error == 0)) return;
    const Wide d = wide_abs(v.value) + v.error;
    if (d <= distance) return;
    distance = d;
    scale = scale_of(v);
}

void ZeroStatement::state(Verification& record) const {
    if (distance == 0) return;
    if (record.status == VerificationStatus::verified_exact) record.status = VerificationStatus::verified_numerical;
    record.evidence += "; " + zero_on_scale_evidence("a value shown as 0", distance, scale);
}

TypedMatrix exact_typed(const Matrix& values) {
    TypedMatrix typed(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (const double v : values[i]) typed[i].push_back(exactly<Bounded>(v));
    }
    return typed;
}

TypedMatrix with_identity(const TypedMatrix& m) { return with_identity(m, exactly<Bounded>(1), exactly<Bounded>(0)); }

std::size_t WideReduction::pivots_before(std::size_t columns) const {
    std::size_t count = 0;
    for (const std::size_t c : pivot_columns) count += c < columns ? 1 : 0;
    return count;
}

Bounded WideReduction::entry(std::size_t i, std::size_t j) const {
    return {values[i][j], static_cast<Wide>(bounds[i][j]), static_cast<Wide>(scales[i][j])};
}

Bounded WideReduction::determinant(std::size_t n) const {
    if (pivots_before(n) < n) return exactly<Bounded>(0);
    return {pivot_product, static_cast<Wide>(magnitude(pivot_product) * pivot_product_error),
            static_cast<Wide>(pivot_product_scale)};
}

void WideReduction::widen_solution_bounds(const TypedMatrix& typed, std::size_t unknowns, std::size_t solutions,
                                          std::size_t transform) {
    const std::size_t n = unknowns, m = typed.size();
    if (pivots_before(n) < n) return;
    // What the elimination took each typed entry to be off by (at least the backward margin),
    // and its size, for the n + solutions columns of A and B.
    const std::size_t width = n + solutions;
    std::vector<long double> off(m * width, 0), size_of_entry(m * width, 0);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t l = 0; l < width && l < typed[k].size(); ++l) {
            const Bounded& e = typed[k][l];
            size_of_entry[k * width + l] = magnitude(e.value);
            off[k * width + l] = std::max(static_cast<long double>(e.error), backward_margin * size_of_entry[k * width + l]);
        }
    }
    // |E|·D and |E|·|[A|B]| first, then (|E|·D_A)·|X| + |E|·D_B, in extended precision; beside it
    // the same with the entries' sizes, the terms X = E·(B − A·X) + X is formed from, which are the
    // scale of each entry.
    std::vector<long double> left(n * width, 0), left_size(n * width, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < m; ++k) {
            if (values[i][transform + k] == 0) continue;
            const long double x = magnitude(values[i][transform + k]);
            for (std::size_t l = 0; l < width; ++l) {
                left[i * width + l] += x * off[k * width + l];
                left_size[i * width + l] += x * size_of_entry[k * width + l];
            }
        }
    }
    std::vector<long double> solution(n * solutions);
    for (std::size_t l = 0; l < n; ++l) {
        for (std::size_t j = 0; j < solutions; ++j) solution[l * solutions + j] = magnitude(values[l][n + j]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < solutions; ++j) {
            long double sum = left[i * width + n + j], size = left_size[i * width + n + j];
            for (std::size_t l = 0; l < n; ++l) {
                sum += left[i * width + l] * solution[l * solutions + j];
                size += left_size[i * width + l] * solution[l * solutions + j];
            }
            bounds[i][n + j] = std::max(bounds[i][n + j], sum);
            scales[i][n + j] = std::max(scales[i][n + j], size);
        }
    }
}

void WideReduction::widen_inverse_bounds(const TypedMatrix& typed) {
    widen_solution_bounds(typed, typed.size(), typed.size(), typed.size());
}

WideReduction reduce_typed(const TypedMatrix& m, std::size_t pivot_limit) {
    WideReduction w;
    const std::size_t rows = m.size();
    const std::size_t columns = rows == 0 ? 0 : m.front().size();
    w.values.assign(rows, std::vector<Wide>(columns));
    w.scales.assign(rows, std::vector<long double>(columns));
    // Two parts of each bound. `data`: the calculator's bounds of entries it does not know closely,
    // carried through every operation to first order. `residue`: the wide
    // reading and the rounding of every operation, gathered as the perturbation of the typed
    // numbers that they amount to (the sizes of the terms each entry was computed from, times the
    // unit roundoff) and not carried forward as errors of the multipliers, which would compound it
    // far past the rounding actually left. The entry's bound is data + 4 · residue. Its scale is
    // the largest of the terms it was computed from, as the core's bounded arithmetic carries it.
    std::vector<std::vector<long double>> data(rows, std::vector<long double>(columns));
    std::vector<std::vector<long double>> residue(rows, std::vector<long double>(columns));
    auto& v = w.values;
    auto& scale = w.scales;
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j) {
            const Bounded& e = m[i][j];
            v[i][j] = e.value;
            scale[i][j] = static_cast<long double>(scale_of(e));
            const auto bound = static_cast<long double>(e.error);
            if (known_closely(e)) {
                residue[i][j] = std::max(bound, backward_margin * magnitude(e.value));
            } else {
                data[i][j] = bound;
            }
        }
    }
    const auto bound = [&](std::size_t i, std::size_t j) { return data[i][j] + 4 * residue[i][j]; };
    // The columns past `pivot_limit` are carried along for their values (the row operations'
    // product, where they start as the identity); their bounds serve nothing.
    const std::size_t carried = std::min(columns, pivot_limit);
    std::size_t r = 0;
    for (std::size_t c = 0; c < carried && r < rows; ++c) {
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
            // No candidate has a reliable digit: each is zero on its scale, or the typed numbers
            // leave the column open.
            for (std::size_t i = r; i < rows; ++i) {
                if (v[i][c] != 0 || bound(i, c) > 0) {
                    if (!zero_on_scale(v[i][c], static_cast<Wide>(bound(i, c)), static_cast<Wide>(scale[i][c]))) {
                        w.decided = false;
                    }
                    w.zero_bound = std::max(w.zero_bound, bound(i, c));
                }
                v[i][c] = 0;
                data[i][c] = 0;
                residue[i][c] = 0;
                scale[i][c] = 0;
            }
            continue;
        }
        if (p != r) {
            std::swap(v[p], v[r]);
            std::swap(data[p], data[r]);
            std::swap(residue[p], residue[r]);
            std::swap(scale[p], scale[r]);
            w.pivot_product = -w.pivot_product;
        }
        const Wide pivot = v[r][c];
        const long double pivot_size = best;
        const long double pivot_data = data[r][c];
        w.pivot_product *= pivot;
        w.pivot_product_error += bound(r, c) / pivot_size + wide_u;
        w.pivot_product_scale *= scale[r][c];
        for (std::size_t j = 0; j < columns; ++j) {
            if (j == c) continue;
            if (j >= carried && v[r][j] == 0) continue;
            v[r][j] /= pivot;
            const long double size = magnitude(v[r][j]);
            data[r][j] = (data[r][j] + size * pivot_data) / pivot_size;
            residue[r][j] = residue[r][j] / pivot_size + wide_u * size;
            scale[r][j] /= pivot_size;
        }
        v[r][c] = 1;
        data[r][c] = 0;
        residue[r][c] = 0;
        scale[r][c] = 1;
        // The pivot row's magnitudes, read once for every row it is subtracted from.
        std::vector<long double> pivot_row(columns);
        for (std::size_t j = 0; j < columns; ++j) pivot_row[j] = magnitude(v[r][j]);
        for (std::size_t k = 0; k < rows; ++k) {
            if (k == r) continue;
            const Wide h = v[k][c];
            const long double h_data = data[k][c];
            if (h == 0 && h_data == 0) {
                // Nothing to subtract: the entry is the column's 0 below or above its pivot, as
                // every eliminated one is, its rounding no more carried forward than theirs.
                residue[k][c] = 0;
                scale[k][c] = 0;
                continue;
            }
            const long double h_size = magnitude(h);
            const long double h_scale = scale[k][c];
            for (std::size_t j = 0; j < columns; ++j) {
                if (j == c) continue;
                // A column carried along keeps its values only; a zero of the pivot row leaves it
                // as it is.
                if (j >= carried) {
                    if (v[r][j] != 0) v[k][j] -= h * v[r][j];
                    continue;
                }
                const long double before = magnitude(v[k][j]);
                v[k][j] -= h * v[r][j];
                data[k][j] += h_size * data[r][j] + h_data * pivot_row[j];
                residue[k][j] += h_size * residue[r][j] + 2 * wide_u * (before + h_size * pivot_row[j]);
                scale[k][j] = std::max(scale[k][j], h_scale * scale[r][j]);
            }
            v[k][c] = 0;
            data[k][c] = 0;
            residue[k][c] = 0;
            scale[k][c] = 0;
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

// --- the elimination on certified pairs ---

namespace {

// A bound rounded up past the few roundings that formed it.
double up(double x) { return x * (1 + 0x1p-50); }

double size(const CertifiedPair& x) { return std::fabs(x.hi) + std::fabs(x.lo); }

// The plain decimal `text` ([+-]digits[.digits][(e|E)[+-]digits], the core's scanner's
// decimal): its denominator's powers of 2 and 5, 10^(fraction digits − exponent) when that is
// positive, and, for at most 19 significant digits and a power of ten within ±22, its pair
// m·10^k (both factors held exactly by doubles). Empty for any other text.
std::optional<CertifiedEntry> decimal_entry(std::string_view text) {
    const std::optional<DecimalParts> parts = scan_decimal(text);
    if (!parts || parts->end != text.size()) return std::nullopt;
    CertifiedEntry e;
    e.rational = true;
    e.twos = e.fives = static_cast<int>(std::max(0L, parts->fraction - parts->exponent));
    e.value.error = HUGE_VAL;  // no pair unless it is read below
    const long power = parts->power;
    if (parts->significant <= 19 && power >= -22 && power <= 22) {
        // m as the double nearest to it and the (exactly held) rest.
        const auto m = static_cast<unsigned long long>(parts->significand);
        const double high = static_cast<double>(m);
        const auto back = static_cast<unsigned long long>(high);
        const double low = back > m ? -static_cast<double>(back - m) : static_cast<double>(m - back);
        const CertifiedPair digits{high, low, 0};
        const CertifiedPair ten{power_of_ten(static_cast<int>(power < 0 ? -power : power)), 0, 0};
        e.value = power < 0 ? digits / ten : digits * ten;
        if (parts->negative) e.value = -e.value;
    }
    return e;
}

// 2^twos·5^fives, infinite past double's range.
double scale_of(int twos, int fives) { return std::ldexp(std::pow(5.0, fives), twos); }

}  // namespace

CertifiedEntry certified_entry(std::string_view text, bool named) {
    // A plain decimal (most entries) is read exactly here, without the calculator.
    if (std::optional<CertifiedEntry> plain = decimal_entry(text); plain && std::isfinite(plain->value.error)) return *plain;
    ArithmeticParser parser{std::string(text), 0, 0};
    const Certified value = parser.certify();
    if (parser.named_values && !named) throw UndecidedInDouble();
    CertifiedEntry entry = decimal_entry(text).value_or(CertifiedEntry{});
    if (!std::isfinite(entry.value.error) || !entry.rational) entry.value = {value.value, 0, value.error};
    if (!entry.rational && value.error == 0 && std::isfinite(value.value)) {
        // A double with no bound is m·2^k: 2^-k makes it whole.
        int exponent = 0;
        const double fraction = std::frexp(value.value, &exponent);
        const int bits = fraction == 0 ? 0 : 53 - exponent;
        if (bits <= 64) {
            entry.rational = true;
            entry.twos = std::max(0, bits);
        }
    }
    return entry;
}

CertifiedMatrix certified_matrix(const std::string& text, bool named) {
    CertifiedMatrix m;
    for (const auto& row : matrix_entry_texts(text)) {
        m.emplace_back();
        for (const std::string& entry : row) m.back().push_back(certified_entry(entry, named));
    }
    return m;
}

std::vector<CertifiedEntry> certified_vector(const std::string& text, bool named) {
    std::vector<CertifiedEntry> v;
    for (const std::string& entry : vector_entry_texts(text)) v.push_back(certified_entry(entry, named));
    return v;
}

CertifiedMatrix with_identity(const CertifiedMatrix& m) {
    return with_identity(m, CertifiedEntry{{1, 0, 0}, true, 0, 0}, CertifiedEntry{{0, 0, 0}, true, 0, 0});
}

std::size_t CertifiedReduction::pivots_before(std::size_t columns) const {
    std::size_t count = 0;
    for (const std::size_t c : pivot_columns) count += c < columns ? 1 : 0;
    return count;
}

CertifiedPair CertifiedReduction::determinant(std::size_t n) const { return pivots_before(n) < n ? CertifiedPair{} : pivot_product; }

CertifiedReduction reduce_typed(const CertifiedMatrix& m) {
    const std::size_t rows = m.size();
    const std::size_t columns = rows == 0 ? 0 : m.front().size();
    // Each row's scale (the least common multiple of its denominators, whole numbers times it)
    // and the length of the row of whole numbers it makes, for the smallest nonzero value.
    bool rational = true;
    std::vector<double> length(rows, 0);
    double largest_scale = 1;
    std::vector<std::vector<CertifiedPair>> v(rows, std::vector<CertifiedPair>(columns));
    for (std::size_t i = 0; i < rows; ++i) {
        int twos = 0, fives = 0;
        for (std::size_t j = 0; j < columns; ++j) {
            const CertifiedEntry& e = m[i][j];
            v[i][j] = e.value;
            rational = rational && e.rational;
            twos = std::max(twos, e.twos);
            fives = std::max(fives, e.fives);
        }
        const double scale = scale_of(twos, fives);
        // The length taken relative to the row's largest entry: the squares of entries as small
        // as 1e-200 would vanish below double's range, and those of 1e200 pass above it.
        const auto entry_size = [&](std::size_t j) { return size(m[i][j].value) + m[i][j].value.error; };
        double largest = 0;
        for (std::size_t j = 0; j < columns; ++j) largest = std::max(largest, entry_size(j));
        double sum = 0;
        for (std::size_t j = 0; j < columns && largest > 0; ++j) {
            const double relative = up(entry_size(j) / largest);
            sum += relative * relative;
        }
        length[i] = up(up(std::sqrt(up(sum))) * up(largest * scale));
        largest_scale = std::max(largest_scale, scale);
    }
    // The smallest nonzero magnitude an entry can have is 1/denominator, with the pivot rows so far.
    double denominator = rational ? largest_scale : HUGE_VAL;
    const auto below_smallest = [&denominator](const CertifiedPair& x) {
        return up(size(x) + x.error) * denominator < 1;
    };
    const auto zero = [&below_smallest](const CertifiedPair& x) {
        if (exact_zero(x)) return true;
        if (std::fabs(x.hi) - std::fabs(x.lo) > 2 * x.error) return false;
        if (below_smallest(x)) return true;
        throw UndecidedInDouble();
    };
    std::vector<std::size_t> origin(rows);
    for (std::size_t i = 0; i < rows; ++i) origin[i] = i;
    CertifiedReduction w;
    CertifiedPair determinant{1, 0, 0};
    std::size_t r = 0;
    for (std::size_t c = 0; c < columns && r < rows; ++c) {
        std::size_t p = rows;
        double best = 0;
        for (std::size_t i = r; i < rows; ++i) {
            if (zero(v[i][c])) {
                v[i][c] = {};
            } else if (std::fabs(v[i][c].hi) > best) {
                p = i;
                best = std::fabs(v[i][c].hi);
            }
        }
        if (p == rows) continue;
        if (p != r) {
            std::swap(v[p], v[r]);
            std::swap(origin[p], origin[r]);
            determinant = -determinant;
        }
        const CertifiedPair pivot = v[r][c];
        determinant = determinant * pivot;
        for (std::size_t j = 0; j < columns; ++j) {
            if (j != c) v[r][j] = v[r][j] / pivot;
        }
        v[r][c] = {1, 0, 0};
        for (std::size_t k = 0; k < rows; ++k) {
            if (k == r) continue;
            const CertifiedPair h = v[k][c];
            if (exact_zero(h)) continue;
            for (std::size_t j = 0; j < columns; ++j) {
                if (j != c && !exact_zero(v[r][j])) v[k][j] = v[k][j] - h * v[r][j];
            }
            v[k][c] = {};
        }
        denominator = up(denominator * length[origin[r]]);
        w.pivot_columns.push_back(c);
        ++r;
    }
    // The rows below the pivots are exact zeros already; an entry of a pivot row is zero where
    // its bound says so, and left for its reader to find open otherwise.
    for (auto& row : v) {
        for (CertifiedPair& x : row) {
            if (!exact_zero(x) && std::fabs(x.hi) <= 2 * (std::fabs(x.lo) + x.error) && below_smallest(x)) x = {};
        }
    }
    w.words = std::move(v);
    w.pivot_product = determinant;
    return w;
}

bool double_agrees(double shown, const Certified& v, int digits) {
    if (digits == shown_digits) {
        // The double shows the exact value's text where the decision grants the double's own
        // text; where it does not, the double shows another text if the twin's own is known (the
        // decision on the twin's value throws where its bound leaves it open).
        try {
            require_own_digits(shown, v);
            return true;
        } catch (const UndecidedInDouble&) {
            require_own_digits(v.value, v);
            return false;
        }
    }
    if (v.value == 0 && v.error == 0) return shown == 0;
    if (!std::isfinite(shown) || !std::isfinite(v.error) || shown == 0) throw UndecidedInDouble();
    // The exact value's text is known when its whole interval rounds alike; the double shows it
    // when it rounds alike with that interval, and shows another text otherwise, as it does where
    // pretty() writes it in another notation than the text of fewer digits (a decimal exponent
    // from `digits` to 11).
    if (!rounds_alike(v.value - v.error, v.value + v.error, digits)) throw UndecidedInDouble();
    if (!rounds_alike(std::min(shown, v.value - v.error), std::max(shown, v.value + v.error), digits)) return false;
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(shown))));
    return exponent < digits || exponent >= shown_digits;
}

}  // namespace vantrel
