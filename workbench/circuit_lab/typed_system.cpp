#include "workbench/circuit_lab/typed_system.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <cmath>

#include "workbench/circuit_lab/element_stamps.hpp"
#include "workbench/circuit_lab/unit_phasor.hpp"

namespace vantrel::workbench {
namespace {

ExtendedComplex nearest_pairs(const WideComplex& z) { return {nearest_pair(z.re), nearest_pair(z.im)}; }

// The element laws' coefficients from the values as typed, computed in Wide (each within a few
// units of its last place) and kept as pairs, far finer than the residual they enter.
struct TypedLaws {
    bool ac = false;
    bool transient = false;
    Wide omega = 0;
    Wide h = 1;

    // Only the frequency or the step the analysis uses is read, each a decimal reading.
    explicit TypedLaws(const Network& network)
        : ac(network.analysis == "ac"),
          transient(network.analysis == "transient"),
          omega(ac ? 2 * wide_pi * typed_wide(network.frequency) : Wide(0)),
          h(transient ? typed_wide(network.step) : Wide(1)) {}

    static ExtendedComplex real(Wide value) { return {nearest_pair(value), {}}; }
    ExtendedComplex unit() const { return {{1.0, 0.0}, {}}; }
    ExtendedComplex conductance(const Part& part) const { return real(1 / exact_value(part)); }
    ExtendedComplex gain(const Part& part) const { return real(exact_value(part)); }
    ExtendedComplex capacitance(const Part& part) const {
        if (ac) return {{}, nearest_pair(omega * exact_value(part))};
        return real(exact_value(part) / h);
    }
    ExtendedComplex inductance(const Part& part) const {
        if (ac) return {{}, nearest_pair(-(omega * exact_value(part)))};
        return real(-(exact_value(part) / h));
    }
};

struct TypedCoefficient {
    std::uint32_t row;
    std::uint32_t column;
    ExtendedComplex value;
};

[[gnu::always_inline]] inline void add(std::vector<TypedCoefficient>& y, int row, int column, const ExtendedComplex& value) {
    if (row < 0 || column < 0) return;
    y.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), value});
}

// The excitation of a source as typed: its magnitude at its phase in AC, its value otherwise.
WideComplex typed_excitation(const Network& network, const Part& part) {
    const Wide value = exact_value(part);
    if (network.analysis != "ac") return {value, 0};
    const WideComplex unit = unit_phasor(exact_phase(part));
    return {value * unit.re, value * unit.im};
}

// s + c −= a·x for pairs a and x: the product's rounding kept exactly, the cross terms (a unit
// of 2^-53 below it) in plain doubles.
[[gnu::always_inline]] inline void subtract_product(double& s, double& c, DoubleDouble a, DoubleDouble x) {
    const DoubleDouble p = two_product(a.hi, x.hi);
    const DoubleDouble t = two_sum(s, -p.hi);
    s = t.hi;
    c += t.lo - p.lo - (a.hi * x.lo + a.lo * x.hi);
}

inline bool is_zero(DoubleDouble a) { return a.hi == 0.0 && a.lo == 0.0; }

}  // namespace

std::vector<ExtendedComplex> extended_vector(const ComplexVector& x) {
    std::vector<ExtendedComplex> extended_x;
    extended_x.reserve(x.size());
    for (const std::complex<double> z : x) extended_x.push_back(extended(z));
    return extended_x;
}

SparseMatrix TypedMatrix::nearest() const {
    SparseMatrix matrix;
    matrix.size = size;
    matrix.start.push_back(0);
    for (std::size_t i = 0; i < size; ++i) {
        for (std::uint32_t e = start[i]; e < start[i + 1]; ++e) {
            const std::complex<double> z = narrow(value[e]);
            if (z == 0.0) continue;
            matrix.column.push_back(column[e]);
            matrix.value.push_back(z);
        }
        matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
    }
    return matrix;
}

namespace {

// Orders coefficients by row, then by column, each position's in the order they were stamped: a
// count by rows places them, and a row's few entries are ordered in place.
template <class Coefficient>
void order_by_position(std::vector<Coefficient>& coefficients, std::size_t unknowns) {
    std::vector<std::uint32_t> start(unknowns + 1, 0);
    for (const Coefficient& c : coefficients) ++start[c.row + 1];
    for (std::size_t i = 0; i < unknowns; ++i) start[i + 1] += start[i];
    std::vector<Coefficient> by_row(coefficients.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const Coefficient& c : coefficients) by_row[next[c.row]++] = c;
    for (std::size_t i = 0; i < unknowns; ++i) {
        const auto first = by_row.begin() + start[i], last = by_row.begin() + start[i + 1];
        // Insertion, which keeps equal columns in their order.
        for (auto it = first; it != last; ++it) {
            for (auto back = it; back != first && (back - 1)->column > back->column; --back) std::iter_swap(back, back - 1);
        }
    }
    coefficients.swap(by_row);
}

// The ordered coefficients of one position, from `first` to `last`, summed in order, value(k)
// the value of the k-th, with the sum of their magnitudes.
struct EntrySum {
    ExtendedComplex sum;
    double magnitude = 0.0;
};

// Both parts of a pair +0, bit for bit.
inline bool positive_zero(DoubleDouble a) {
    return std::bit_cast<std::uint64_t>(a.hi) == 0 && std::bit_cast<std::uint64_t>(a.lo) == 0;
}

inline void add_term(ExtendedComplex& sum, double& magnitude, const ExtendedComplex& term) {
    // A real term leaves an imaginary part of +0 the +0 that quick_sum would form: +0 plus a
    // zero of either sign is +0 in each of its sums and differences.
    if (is_zero(term.im) && positive_zero(sum.im)) {
        sum.re = quick_sum(sum.re, term.re);
    } else {
        sum = {quick_sum(sum.re, term.re), quick_sum(sum.im, term.im)};
    }
    magnitude += std::fabs(term.re.hi) + std::fabs(term.im.hi);
}

template <class Value>
EntrySum sum_entry(std::size_t first, std::size_t last, Value&& value) {
    EntrySum entry;
    for (std::size_t k = first; k < last; ++k) add_term(entry.sum, entry.magnitude, value(k));
    return entry;
}

bool is_real(const ExtendedComplex& z) { return z.im.hi == 0.0 && z.im.lo == 0.0; }

// The matrix of ordered coefficients, value(k) the value of the k-th: each position's summed in
// order.
template <class Coefficient, class Value>
TypedMatrix summed(const std::vector<Coefficient>& coefficients, std::size_t unknowns, Value&& value) {
    TypedMatrix matrix;
    matrix.size = unknowns;
    matrix.start.reserve(matrix.size + 1);
    matrix.start.assign(1, 0);
    matrix.column.reserve(coefficients.size());
    matrix.value.reserve(coefficients.size());
    matrix.magnitude.reserve(coefficients.size());
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < matrix.size; ++i) {
        while (next < coefficients.size() && coefficients[next].row == i) {
            const std::uint32_t j = coefficients[next].column;
            ExtendedComplex sum;
            double magnitude = 0.0;
            for (; next < coefficients.size() && coefficients[next].row == i && coefficients[next].column == j; ++next) {
                add_term(sum, magnitude, value(next));
            }
            matrix.real = matrix.real && is_real(sum);
            matrix.column.push_back(j);
            matrix.value.push_back(sum);
            matrix.magnitude.push_back(magnitude);
        }
        matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
    }
    return matrix;
}

using Tagged = stamps::Tagged<ExtendedComplex>;

}  // namespace

struct TypedStamps::Stamped {
    std::uint32_t row;
    std::uint32_t column;
    Tagged value;

    // The sink of stamp_matrix, found by its argument.
    friend void add(std::vector<Stamped>& y, int row, int column, const Tagged& value) {
        if (row < 0 || column < 0) return;
        y.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), value});
    }
};

namespace {

// A sink of stamp_matrix that sums each position's coefficients as they are stamped, in that
// order from zero, as `summed` sums them once order_by_position has ordered them: a table of
// places by position finds each sum, read only where the row's set of columns marks one begun
// (so none of it is cleared), and the rows' sets give their entries in column order. For at
// most 128 unknowns.
class PositionSums {
public:
    static constexpr std::size_t most = 128;

    explicit PositionSums(std::size_t n)
        : n_(n), place_(std::make_unique_for_overwrite<std::uint16_t[]>(n * n)), columns_(n) {
        sums_.reserve(8 * n);
        magnitudes_.reserve(8 * n);
    }

    [[gnu::always_inline]] friend inline void add(PositionSums& y, int row, int column, const ExtendedComplex& value) {
        if (row < 0 || column < 0) return;
        const auto i = static_cast<std::size_t>(row), j = static_cast<std::size_t>(column);
        std::uint16_t& at = y.place_[i * y.n_ + j];
        std::uint64_t& word = y.columns_[i][j / 64];
        const std::uint64_t bit = std::uint64_t{1} << (j % 64);
        if ((word & bit) == 0) {
            word |= bit;
            at = static_cast<std::uint16_t>(y.sums_.size());
            y.sums_.emplace_back();
            y.magnitudes_.push_back(0.0);
        }
        add_term(y.sums_[at], y.magnitudes_[at], value);
    }

    TypedMatrix matrix() const {
        TypedMatrix matrix;
        matrix.size = n_;
        matrix.start.reserve(n_ + 1);
        matrix.start.push_back(0);
        matrix.column.reserve(sums_.size());
        matrix.value.reserve(sums_.size());
        matrix.magnitude.reserve(sums_.size());
        for (std::size_t i = 0; i < n_; ++i) {
            for (std::size_t w = 0; w < 2; ++w) {
                for (std::uint64_t bits = columns_[i][w]; bits != 0; bits &= bits - 1) {
                    const std::size_t j = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                    const std::uint16_t at = place_[i * n_ + j];
                    matrix.real = matrix.real && is_real(sums_[at]);
                    matrix.column.push_back(static_cast<std::uint32_t>(j));
                    matrix.value.push_back(sums_[at]);
                    matrix.magnitude.push_back(magnitudes_[at]);
                }
            }
            matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
        }
        return matrix;
    }

private:
    std::size_t n_;
    std::unique_ptr<std::uint16_t[]> place_;
    std::vector<std::array<std::uint64_t, 2>> columns_;
    std::vector<ExtendedComplex> sums_;
    std::vector<double> magnitudes_;
};

}  // namespace

TypedMatrix typed_matrix(const Network& network, const std::vector<Terminals>& ends,
                         const std::vector<TypedAdmittance>& extra) {
    if (network.unknowns <= PositionSums::most) {
        PositionSums sums(network.unknowns);
        stamps::stamp_matrix(network, ends, TypedLaws(network), sums);
        for (const TypedAdmittance& y : extra) stamps::admit(sums, y.a, y.b, nearest_pairs(y.value));
        return sums.matrix();
    }
    std::vector<TypedCoefficient> coefficients;
    coefficients.reserve(8 * network.parts.size() + 4 * extra.size());
    stamps::stamp_matrix(network, ends, TypedLaws(network), coefficients);
    for (const TypedAdmittance& y : extra) stamps::admit(coefficients, y.a, y.b, nearest_pairs(y.value));
    order_by_position(coefficients, network.unknowns);
    return summed(coefficients, network.unknowns, [&](std::size_t k) { return coefficients[k].value; });
}

TypedStamps::TypedStamps(const Network& network, const std::vector<Terminals>& ends) : network_(&network) {
    ordered_.reserve(8 * network.parts.size());
    stamps::stamp_matrix(network, ends, stamps::TaggedLaws<TypedLaws>{network, TypedLaws(network)}, ordered_);
    order_by_position(ordered_, network.unknowns);
    fixed_ = summed(ordered_, network.unknowns, [&](std::size_t k) { return ordered_[k].value.value; });
    // The entries a capacitance or an inductance enters are summed again for each matrix; the
    // others keep the sums formed here. The coefficients of entry e are its run of one position.
    fixed_real_ = true;
    std::size_t first = 0;
    for (std::size_t e = 0; e < fixed_.column.size(); ++e) {
        std::size_t last = first;
        bool varies = false;
        for (; last < ordered_.size() && ordered_[last].row == ordered_[first].row &&
               ordered_[last].column == ordered_[first].column;
             ++last) {
            varies = varies || ordered_[last].value.part >= 0;
        }
        if (varies) {
            varying_.push_back({first, last, e});
            varying_entries_.push_back(static_cast<std::uint32_t>(e));
        } else {
            fixed_real_ = fixed_real_ && is_real(fixed_.value[e]);
        }
        first = last;
    }
}

TypedStamps::~TypedStamps() = default;

TypedMatrix TypedStamps::matrix() const {
    TypedMatrix matrix;
    this->matrix(matrix);
    return matrix;
}

void TypedStamps::matrix(TypedMatrix& matrix) const {
    const Network& network = *network_;
    const TypedLaws laws(network);
    if (matrix.column.empty()) matrix = fixed_;
    matrix.real = fixed_real_;
    for (const Varying& v : varying_) {
        const EntrySum entry =
            sum_entry(v.first, v.last, [&](std::size_t k) { return stamps::at_frequency(network, laws, ordered_[k].value); });
        matrix.value[v.entry] = entry.sum;
        matrix.magnitude[v.entry] = entry.magnitude;
        matrix.real = matrix.real && is_real(entry.sum);
    }
}

TypedForcing::TypedForcing(const Network& network, const std::vector<Terminals>& ends) {
    const std::size_t n = network.unknowns;
    std::vector<WideComplex> sum(n);
    std::vector<bool> driven(n, false);  // the rows a source enters, the only ones to split into pairs
    sources_.magnitude.assign(n, 0.0);
    const auto add_source = [&](int row, const WideComplex& value) {
        if (row < 0) return;
        sum[static_cast<std::size_t>(row)] += value;
        driven[static_cast<std::size_t>(row)] = true;
        sources_.magnitude[static_cast<std::size_t>(row)] += size_of(value);
    };
    const bool transient = network.analysis == "transient";
    const Wide h = transient ? typed_wide(network.step) : Wide(1);
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        if (part.type == 'I') {
            const WideComplex source = typed_excitation(network, part);
            add_source(t.a, -source);
            add_source(t.b, source);
        } else if (part.type == 'V') {
            const WideComplex source = typed_excitation(network, part);
            sum[static_cast<std::size_t>(part.branch)] = source;
            driven[static_cast<std::size_t>(part.branch)] = true;
            sources_.magnitude[static_cast<std::size_t>(part.branch)] = size_of(source);
        } else if (transient && part.type == 'C') {
            companions_.push_back({p, t.a, t.b, nearest_pair(exact_value(part) / h), false});
        } else if (transient && part.type == 'L') {
            companions_.push_back({p, part.branch, -1, nearest_pair(-(exact_value(part) / h)), true});
        }
    }
    sources_.value.assign(n, ExtendedComplex{});
    for (std::size_t i = 0; i < n; ++i) {
        if (!driven[i]) continue;
        sources_.real = sources_.real && sum[i].im == 0;
        sources_.value[i] = nearest_pairs(sum[i]);
    }
}

TypedVector TypedForcing::steady() const& { return sources_; }

TypedVector TypedForcing::steady() && { return std::move(sources_); }

std::vector<std::uint8_t> TypedForcing::first_drivers() const {
    // A capacitor's rows are nodes, which several may drive (one whose terminals are one node
    // drives it twice); an inductor's branch row is its own.
    std::vector<bool> taken(sources_.value.size(), false);
    const auto first = [&taken](int row) {
        if (row < 0) return true;
        const bool untaken = !taken[static_cast<std::size_t>(row)];
        taken[static_cast<std::size_t>(row)] = true;
        return untaken;
    };
    std::vector<std::uint8_t> drivers;
    drivers.reserve(companions_.size());
    for (const Companion& c : companions_) {
        if (c.inductor) {
            drivers.push_back(1);
            continue;
        }
        const bool a = first(c.row_a);
        const bool b = first(c.row_b);
        // A first row of no source: its sources' pair and magnitude +0, bit for bit.
        const auto row = static_cast<std::size_t>(c.row_a);
        const bool unforced = a && c.row_a >= 0 && std::bit_cast<std::uint64_t>(sources_.value[row].re.hi) == 0 &&
                              std::bit_cast<std::uint64_t>(sources_.value[row].re.lo) == 0 &&
                              std::bit_cast<std::uint64_t>(sources_.magnitude[row]) == 0;
        drivers.push_back(static_cast<std::uint8_t>((a ? 1 : 0) | (b ? 2 : 0) | (unforced ? 4 : 0)));
    }
    return drivers;
}

// The kernels whose products' errors are formed by fma, as written and compiled for processors
// with fused multiply-add, where each is one instruction instead of a call: the bits are the same
// (fma rounds once either way, and nothing else is fused), so which one runs is the processor's
// alone. Their pair arithmetic is always inlined, so that a kernel's fma is compiled for the
// processor it runs on.
bool fused_multiply_add() {
    static const bool supported = __builtin_cpu_supports("fma");
    return supported;
}

namespace {

// The companions' sources added to the rows they drive: to what `rhs` holds there, the sources
// alone, or, `Again`, to the sources in a row's first companion, `rhs` holding the forcing of
// another state there (fill() formed it, and only the companions' rows change with the state).
// `first` the companions' first_drivers() where `Again`.
template <bool Again>
[[gnu::always_inline]] inline void add_companions(const TypedVector& sources,
                                                  const std::vector<TypedForcing::Companion>& companions,
                                                  const std::uint8_t* first, const std::vector<DoubleDouble>& state,
                                                  TypedVector& rhs) {
    for (std::size_t k = 0; k < companions.size(); ++k) {
        const TypedForcing::Companion& c = companions[k];
        const DoubleDouble injected = quick_product(c.coefficient, state[c.part]);
        const double size = std::fabs(injected.hi);
        if (c.inductor) {
            // The branch row of an inductor holds its companion alone.
            rhs.value[static_cast<std::size_t>(c.row_a)].re = injected;
            rhs.magnitude[static_cast<std::size_t>(c.row_a)] = size;
            continue;
        }
        const auto drive = [&](int row, std::uint8_t bit, DoubleDouble term) {
            if (row < 0) return;
            const auto i = static_cast<std::size_t>(row);
            ExtendedComplex& entry = rhs.value[i];
            const bool anew = Again && (first[k] & bit) != 0;
            entry.re = quick_sum(anew ? sources.value[i].re : entry.re, term);
            rhs.magnitude[i] = (anew ? sources.magnitude[i] : rhs.magnitude[i]) + size;
        };
        // The companion source (C/h)·v_prev driven into node a and out of node b. Into a first
        // row of no source, quick_sum({+0, +0}, t) is t with its zeros made +0 where t is finite
        // and t.hi = fl(t.hi + t.lo), as quick_product's two_sum leaves it: the high sum is
        // t.hi + 0 with error +0, the rest +0 + t.lo, and their two_sum is exact as they are.
        // Its magnitude is +0 + size = size.
        constexpr double kLargest = std::numeric_limits<double>::max();
        if (Again && (first[k] & 4) != 0 && std::fabs(injected.hi) <= kLargest && std::fabs(injected.lo) <= kLargest) {
            const auto i = static_cast<std::size_t>(c.row_a);
            rhs.value[i].re = {injected.hi + 0.0, injected.lo + 0.0};
            rhs.magnitude[i] = size;
        } else {
            drive(c.row_a, 1, injected);
        }
        drive(c.row_b, 2, -injected);
    }
}

[[gnu::target("fma")]] void add_companions_fused(const TypedVector& sources,
                                                 const std::vector<TypedForcing::Companion>& companions,
                                                 const std::vector<DoubleDouble>& state, TypedVector& rhs) {
    add_companions<false>(sources, companions, nullptr, state, rhs);
}

[[gnu::target("fma")]] void add_companions_again_fused(const TypedVector& sources,
                                                       const std::vector<TypedForcing::Companion>& companions,
                                                       const std::uint8_t* first, const std::vector<DoubleDouble>& state,
                                                       TypedVector& rhs) {
    add_companions<true>(sources, companions, first, state, rhs);
}

}  // namespace

void TypedForcing::fill(const std::vector<DoubleDouble>& state, TypedVector& rhs) const {
    rhs.real = sources_.real;
    rhs.value.assign(sources_.value.begin(), sources_.value.end());
    rhs.magnitude.assign(sources_.magnitude.begin(), sources_.magnitude.end());
    if (fused_multiply_add()) return add_companions_fused(sources_, companions_, state, rhs);
    add_companions<false>(sources_, companions_, nullptr, state, rhs);
}

void TypedForcing::refill(const std::vector<DoubleDouble>& state, const std::vector<std::uint8_t>& first,
                          TypedVector& rhs) const {
    if (fused_multiply_add()) return add_companions_again_fused(sources_, companions_, first.data(), state, rhs);
    add_companions<true>(sources_, companions_, first.data(), state, rhs);
}

// The residuals' kernels, as written and for processors with fused multiply-add (above).
namespace {

[[gnu::always_inline]] inline void complex_residual(const TypedMatrix& a, const TypedVector& b,
                                                    const std::vector<ExtendedComplex>& x, ComplexVector& r,
                                                    std::vector<double>& size) {
    const std::size_t n = a.size;
    r.resize(n);
    size.resize(n);
    const bool real = a.real && b.real;
    for (std::size_t i = 0; i < n; ++i) {
        double re = b.value[i].re.hi, re_low = b.value[i].re.lo;
        double im = b.value[i].im.hi, im_low = b.value[i].im.lo;
        double reach = b.magnitude[i];
        for (std::uint32_t e = a.start[i]; e < a.start[i + 1]; ++e) {
            const ExtendedComplex& entry = a.value[e];
            const ExtendedComplex& unknown = x[a.column[e]];
            reach += a.magnitude[e] * (std::fabs(unknown.re.hi) + std::fabs(unknown.im.hi));
            subtract_product(re, re_low, entry.re, unknown.re);
            if (real) continue;
            // A product with a zero part (the real coefficients of an AC network's resistors,
            // gains and branch laws) subtracts nothing but the sign of a zero sum.
            const bool imaginary = !is_zero(entry.im);
            if (imaginary) subtract_product(re, re_low, -entry.im, unknown.im);
            if (!is_zero(entry.re)) subtract_product(im, im_low, entry.re, unknown.im);
            if (imaginary) subtract_product(im, im_low, entry.im, unknown.re);
        }
        r[i] = {re + re_low, im + im_low};
        size[i] = reach;
    }
}

[[gnu::always_inline]] inline double real_residual(const TypedMatrix& a, const TypedVector& b,
                                                   const std::vector<ExtendedComplex>& x, std::vector<double>& r) {
    const std::size_t n = a.size;
    r.resize(n);
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double re = b.value[i].re.hi, re_low = b.value[i].re.lo;
        for (std::uint32_t e = a.start[i]; e < a.start[i + 1]; ++e) {
            subtract_product(re, re_low, a.value[e].re, x[a.column[e]].re);
        }
        r[i] = re + re_low;
        largest = std::max(largest, std::fabs(r[i]));
    }
    return largest;
}

[[gnu::target("fma")]] void complex_residual_fused(const TypedMatrix& a, const TypedVector& b,
                                                   const std::vector<ExtendedComplex>& x, ComplexVector& r,
                                                   std::vector<double>& size) {
    complex_residual(a, b, x, r, size);
}

[[gnu::target("fma")]] double real_residual_fused(const TypedMatrix& a, const TypedVector& b,
                                                  const std::vector<ExtendedComplex>& x, std::vector<double>& r) {
    return real_residual(a, b, x, r);
}

}  // namespace

void typed_residual(const TypedMatrix& a, const TypedVector& b, const std::vector<ExtendedComplex>& x, ComplexVector& r,
                    std::vector<double>& size) {
    if (fused_multiply_add()) return complex_residual_fused(a, b, x, r, size);
    complex_residual(a, b, x, r, size);
}

double typed_residual(const TypedMatrix& a, const TypedVector& b, const std::vector<ExtendedComplex>& x,
                      std::vector<double>& r) {
    return fused_multiply_add() ? real_residual_fused(a, b, x, r) : real_residual(a, b, x, r);
}

}  // namespace vantrel::workbench
