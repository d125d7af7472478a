#include "workbench/circuit_lab/solver.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/core/precision.hpp"
#include "workbench/circuit_lab/element_stamps.hpp"
#include "workbench/circuit_lab/step_kernels.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kSmallestScaledPivot = 1e-13;
constexpr double kResidualTolerance = 1e-8;
constexpr double kWidePivotRatio = 1e-8;
constexpr double kLargeCondition = 1e8;
// The roundings, in units of 2^-53, by which a coefficient or forcing term of the double system
// may differ from its value as typed (a decimal read, a reciprocal, 2π·f, a phasor's cosine and
// their products); each term summed into an entry adds one more.
constexpr double kValueUnits = 6.0;
// The roundings, in units of 2^-53, of one multiply-and-subtract of the elimination and the
// substitutions: two in real arithmetic, and for complex numbers those of a complex product
// (below √5) and a subtraction.
constexpr double kRealOperationUnits = 2.0;
constexpr double kComplexOperationUnits = 3.5;
constexpr const char* kSingular =
    "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
    "constraints";
constexpr const char* kDisconnected = "Disconnected or underdetermined network; check ground and connections";

// |z| <= the largest finite double, without a square root for the usual sizes.
bool bounded(std::complex<double> z) {
    if (std::fabs(z.real()) <= 1e300 && std::fabs(z.imag()) <= 1e300) return true;
    return modulus(z) <= kLargest;
}

bool bounded(double value) { return std::fabs(value) <= kLargest; }

// z == 0 (either sign of zero in each part) by the bits: the scan of a whole dense matrix for
// its few nonzero entries is a large share of a sparse network's factorisation.
bool zero(const std::complex<double>& z) {
    const auto real = std::bit_cast<std::uint64_t>(z.real());
    const auto imag = std::bit_cast<std::uint64_t>(z.imag());
    return ((real | imag) << 1) == 0;
}


// A set of at most 128 row or column numbers.
struct Mask {
    std::array<std::uint64_t, 2> words{};

    void set(std::size_t i) { words[i / 64] |= std::uint64_t{1} << (i % 64); }
    bool test(std::size_t i) const { return (words[i / 64] >> (i % 64)) & 1u; }
    void merge(const Mask& other) {
        words[0] |= other.words[0];
        words[1] |= other.words[1];
    }
    // Swaps the membership of i and j.
    void exchange(std::size_t i, std::size_t j) {
        const bool has_i = test(i);
        const bool has_j = test(j);
        if (has_i == has_j) return;
        words[i / 64] ^= std::uint64_t{1} << (i % 64);
        words[j / 64] ^= std::uint64_t{1} << (j % 64);
    }
    // Calls visit(i) for every member i >= first in ascending order.
    template <class Visit>
    void each_from(std::size_t first, Visit&& visit) const {
        for (std::size_t w = first / 64; w < words.size(); ++w) {
            std::uint64_t bits = words[w];
            if (w == first / 64) bits &= ~std::uint64_t{0} << (first % 64);
            while (bits != 0) {
                visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                bits &= bits - 1;
            }
        }
    }
};

// The element laws' coefficients in double, as every solve stamps them.
struct DoubleLaws {
    bool ac = false;
    bool transient = false;
    double omega = 0.0;
    double h = 0.0;

    explicit DoubleLaws(const Network& network)
        : ac(network.analysis == "ac"),
          transient(network.analysis == "transient"),
          omega(2.0 * std::numbers::pi * network.frequency),
          h(network.step) {}

    std::complex<double> unit() const { return 1.0; }
    std::complex<double> conductance(const Part& part) const { return 1.0 / part.value; }
    std::complex<double> gain(const Part& part) const { return part.value; }
    std::complex<double> capacitance(const Part& part) const {
        if (ac) return {0.0, omega * part.value};
        return part.value / h;
    }
    std::complex<double> inductance(const Part& part) const {
        if (ac) return {0.0, -omega * part.value};
        return -part.value / h;
    }
};

// A dense matrix.
struct DenseMatrix {
    ComplexMatrix& sum;
};

void add(DenseMatrix& y, int row, int column, std::complex<double> value) {
    if (row < 0 || column < 0) return;
    y.sum[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] += value;
}

// The magnitudes of a coefficient's real and imaginary parts, which add up to the size that
// the rounding of the coefficients summed into an entry reaches.
std::complex<double> size_of(std::complex<double> value) { return {std::fabs(value.real()), std::fabs(value.imag())}; }

// A dense matrix, the sizes of the coefficients summed into each entry and how many they are.
struct SizedMatrix {
    ComplexMatrix& sum;
    ComplexMatrix& size;
    std::vector<std::uint32_t> terms;  // row-major
    std::uint32_t most_terms = 0;
};

void add(SizedMatrix& y, int row, int column, std::complex<double> value) {
    if (row < 0 || column < 0) return;
    const auto i = static_cast<std::size_t>(row), j = static_cast<std::size_t>(column);
    y.sum[i][j] += value;
    y.size[i][j] += size_of(value);
    y.most_terms = std::max(y.most_terms, ++y.terms[i * y.sum.size() + j]);
}

// The coefficients of a matrix in the order they are stamped, summed once all are in.
struct Coefficient {
    std::uint32_t row;
    std::uint32_t column;
    std::complex<double> value;
};

void add(std::vector<Coefficient>& y, int row, int column, std::complex<double> value) {
    if (row < 0 || column < 0) return;
    y.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), value});
}

template <class Matrix>
void stamp_matrix(const Network& network, const std::vector<Terminals>& ends, Matrix& y) {
    stamps::stamp_matrix(network, ends, DoubleLaws(network), y);
}

// The working matrix of an elimination: only the entries it holds, found through a table of
// slots by stored row and column; the rows are exchanged by their numbers. A network's matrix is
// sparse and fills in little, so the elimination's storage stays near the size of its entries
// rather than n² of them, and is returned to the system with the factorisation that made it.
class WorkMatrix {
public:
    // Empty, for an n-by-n matrix of about `entries` entries, keeping the storage it has.
    void reset(std::size_t n, std::size_t entries) {
        n_ = n;
        row_.resize(n);
        for (std::size_t i = 0; i < n; ++i) row_[i] = static_cast<std::uint32_t>(i);
        slot_.assign(n * n, 0);
        cells_.clear();
        cells_.reserve(entries + entries / 2 + n);
    }

    // The entry at (position, column), which the elimination stored.
    std::complex<double>& at(std::size_t position, std::size_t column) { return cells_[slots(position)[column] - 1u]; }
    // The slots of the row at `position`, by column; they stay in place while entries are added.
    const std::uint16_t* slots(std::size_t position) const { return slot_.data() + row_[position] * n_; }
    // The entry of a slot.
    std::complex<double>& cell(std::uint16_t slot) { return cells_[slot - 1u]; }
    // Stores a new entry at (position, column).
    void store(std::size_t position, std::size_t column, std::complex<double> z) {
        cells_.push_back(z);
        slot_[row_[position] * n_ + column] = static_cast<std::uint16_t>(cells_.size());
    }
    void exchange(std::size_t k, std::size_t p) { std::swap(row_[k], row_[p]); }
    std::size_t size() const { return n_; }

private:
    std::size_t n_ = 0;
    std::vector<std::uint32_t> row_;    // the stored row at each position
    std::vector<std::uint16_t> slot_;   // per stored row and column: 1 + the entry's index, 0 for none
    ComplexVector cells_;
};

// Row-scaled partial pivoting in place over the entries the masks mark (which grow with the
// fill-in); the first of equally good rows is kept. Returns the smallest over the largest scaled
// pivot; throws the singular-network message for a best scaled pivot below 1e-13. Only entries
// that the masks mark are read; a fill-in entry starts from zero.
double eliminate(WorkMatrix& lu, std::vector<std::uint64_t>& permutation, std::vector<double>& scale,
                 std::vector<Mask>& row_mask, std::vector<Mask>& column_mask, ComplexVector& inverse_pivot,
                 std::size_t& fill_in, std::vector<std::uint32_t>& pivot_columns, ComplexVector& pivot_entries) {
    const std::size_t n = lu.size();
    double largest = 0.0;
    double smallest = kLargest;
    pivot_columns.resize(n);
    pivot_entries.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        double best = 0.0;
        std::size_t p = k;
        column_mask[k].each_from(k, [&](std::size_t r) {
            const std::complex<double> z = lu.at(r, k);
            if (z == 0.0) return;
            const double scaled = modulus(z) / scale[r];
            if (scaled > best) {
                best = scaled;
                p = r;
            }
        });
        if (best < kSmallestScaledPivot) {
            fail(kSingular);
        }
        largest = std::max(largest, best);
        smallest = std::min(smallest, best);
        if (p != k) {
            lu.exchange(k, p);
            std::swap(permutation[k], permutation[p]);
            std::swap(scale[k], scale[p]);
            Mask both = row_mask[k];
            both.merge(row_mask[p]);
            both.each_from(0, [&](std::size_t j) { column_mask[j].exchange(k, p); });
            std::swap(row_mask[k], row_mask[p]);
        }

        const std::complex<double> inverse = 1.0 / lu.at(k, k);
        inverse_pivot[k] = inverse;
        // The pivot row's nonzero entries right of the pivot, gathered once for every row below.
        std::size_t count = 0;
        row_mask[k].each_from(k + 1, [&](std::size_t j) {
            const std::complex<double> z = lu.at(k, j);
            if (z == 0.0) return;
            pivot_columns[count] = static_cast<std::uint32_t>(j);
            pivot_entries[count] = z;
            ++count;
        });
        column_mask[k].each_from(k + 1, [&](std::size_t r) {
            const std::uint16_t* slots = lu.slots(r);
            std::complex<double>& multiplier = lu.cell(slots[k]);
            if (multiplier == 0.0) return;
            const std::complex<double> m = multiplier * inverse;
            multiplier = m;
            for (std::size_t e = 0; e < count; ++e) {
                const std::uint32_t j = pivot_columns[e];
                if (slots[j] == 0) {  // fill-in
                    ++fill_in;
                    lu.store(r, j, {});
                    row_mask[r].set(j);
                    column_mask[j].set(r);
                }
                lu.cell(slots[j]) -= m * pivot_entries[e];
            }
        });
    }
    return smallest / std::max(largest, 1e-30);
}

// The root of node i's group, halving the path on the way.
std::size_t group_of(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// A group of nodes that no element joins to ground has no defined potential: its KCL rows add
// up to zero whatever the values, so the network is refused by its topology, not by the size of
// a pivot, which would depend on the order of the node names. Controlling inputs draw no current
// and join nothing; nor do a current source and, in DC, a capacitor, which stamp no coefficient.
// A row without any coefficient is refused first, with the message the factorisation gives it.
bool grounded(const Network& network, const std::vector<Terminals>& ends) {
    const std::size_t n = network.nodes.size();
    const std::size_t ground = n;
    std::vector<std::size_t> parent(n + 1);
    for (std::size_t i = 0; i <= n; ++i) parent[i] = i;
    const auto slot = [ground](int node) { return node < 0 ? ground : static_cast<std::size_t>(node); };
    const bool dc = network.analysis == "dc";
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const char type = network.parts[p].type;
        if (type == 'I' || (type == 'C' && dc)) continue;
        parent[group_of(parent, slot(ends[p].a))] = group_of(parent, slot(ends[p].b));
    }
    const std::size_t root = group_of(parent, ground);
    for (std::size_t i = 0; i < n; ++i) {
        if (group_of(parent, i) != root) return false;
    }
    return true;
}

void require_grounded(const Network& network, const std::vector<Terminals>& ends, bool empty_row) {
    if (empty_row) fail(kDisconnected);
    if (!grounded(network, ends)) fail(kSingular);
}

bool has_empty_row(const ComplexMatrix& y) {
    return std::any_of(y.begin(), y.end(), [](const ComplexVector& row) {
        return std::all_of(row.begin(), row.end(), [](const std::complex<double>& z) { return zero(z); });
    });
}

// The coefficients summed by position, each in stamping order from zero as a dense matrix sums
// them, the zero sums left out. A table of slots by position finds each sum; the columns each row
// holds, kept as a set of bits, give the rows' entries in column order.
SparseMatrix summed(std::size_t n, const std::vector<Coefficient>& coefficients) {
    // 1 + the sum's number, read only where the row's columns mark a sum already begun (so
    // none of it is cleared first).
    const auto slot = std::make_unique_for_overwrite<std::uint16_t[]>(n * n);
    std::vector<Mask> columns(n);
    ComplexVector sums, sizes;
    std::vector<std::uint32_t> terms;
    sums.reserve(coefficients.size());
    sizes.reserve(coefficients.size());
    terms.reserve(coefficients.size());
    SparseMatrix matrix;
    for (const Coefficient& c : coefficients) {
        std::uint16_t& at = slot[c.row * n + c.column];
        if (!columns[c.row].test(c.column)) {
            sums.emplace_back();
            sizes.emplace_back();
            terms.push_back(0);
            at = static_cast<std::uint16_t>(sums.size());
            columns[c.row].set(c.column);
        }
        sums[at - 1u] += c.value;
        sizes[at - 1u] += size_of(c.value);
        matrix.most_terms = std::max(matrix.most_terms, ++terms[at - 1u]);
    }
    matrix.size = n;
    matrix.start.reserve(n + 1);
    matrix.column.reserve(sums.size());
    matrix.value.reserve(sums.size());
    matrix.start.push_back(0);
    for (std::size_t i = 0; i < n; ++i) {
        columns[i].each_from(0, [&](std::size_t j) {
            const std::complex<double> sum = sums[slot[i * n + j] - 1u];
            const double stamped = modulus(sizes[slot[i * n + j] - 1u]);
            if (stamped > modulus(sum)) {
                matrix.cancellations.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), stamped});
            }
            if (zero(sum)) return;
            matrix.column.push_back(static_cast<std::uint32_t>(j));
            matrix.value.push_back(sum);
        });
        matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
    }
    return matrix;
}

}  // namespace

void admittance(ComplexMatrix& y, int a, int b, std::complex<double> value) {
    DenseMatrix dense{y};
    stamps::admit(dense, a, b, value);
}

void admittance(StampedSystem& system, int a, int b, std::complex<double> value) {
    const std::size_t n = system.matrix.size();
    SizedMatrix y{system.matrix, system.stamped, std::vector<std::uint32_t>(n * n, 0), 0};
    stamps::admit(y, a, b, value);
    // One more term in entries that held as many as the most.
    if (system.most_terms > 0) system.most_terms += y.most_terms;
}

namespace {

// One term of the right-hand side: `constant`, or for a companion `rate`·state[part], negated
// where it leaves through a node; `assign` for a branch row's forcing, else added to the row.
template <class Number>
struct ForcingTerm {
    int row;
    bool assign;
    Number constant;
    bool companion = false;
    std::size_t part = 0;
    double rate = 0.0;
    bool negated = false;

    Number value(const std::vector<double>& state) const {
        if (!companion) return constant;
        const double injected = rate * state[part];
        return negated ? -injected : injected;
    }
};

// The right-hand side's terms in stamping order, each to `visit`: a current driven into a node,
// a branch row's forcing (a row of -1, ground, is the visitor's to skip). Number is the
// right-hand side's type.
template <class Number, class Visit>
void visit_forcing(const Network& network, const LawContext& context, const std::vector<Terminals>& ends,
                   Visit&& visit) {
    for (std::size_t i = 0; i < network.parts.size(); ++i) {
        const Part& part = network.parts[i];
        const Terminals& t = ends[i];
        if (part.type == 'I') {
            const Number source = source_value<Number>(context, part);
            visit(ForcingTerm<Number>{t.a, false, -source});
            visit(ForcingTerm<Number>{t.b, false, source});
        } else if (part.type == 'V' && part.branch >= 0) {
            visit(ForcingTerm<Number>{part.branch, true, source_value<Number>(context, part)});
        } else if (context.transient && part.type == 'C') {
            // The companion source (C/h)·v_prev driven into node a.
            const double rate = part.value / context.step;
            visit(ForcingTerm<Number>{t.a, false, Number(), true, i, rate, false});
            visit(ForcingTerm<Number>{t.b, false, Number(), true, i, rate, true});
        } else if (context.transient && part.type == 'L' && part.branch >= 0) {
            visit(ForcingTerm<Number>{part.branch, true, Number(), true, i, -(part.value / context.step), false});
        }
    }
}

// The right-hand side's terms in stamping order: `add(row, value)` for a current driven into a
// node, `assign(row, value)` for a branch row's forcing (a row of -1, ground, is the sink's to
// skip). Number is the right-hand side's type.
template <class Number, class Sink>
void stamp_forcing(const Network& network, const LawContext& context, const std::vector<Terminals>& ends,
                   const std::vector<double>& state, Sink& sink) {
    visit_forcing<Number>(network, context, ends, [&](const ForcingTerm<Number>& term) {
        if (term.assign) {
            sink.assign(term.row, term.value(state));
        } else {
            sink.add(term.row, term.value(state));
        }
    });
}

}  // namespace

template <class Number>
void stamp_rhs(const Network& network, const LawContext& context, const std::vector<Terminals>& ends,
               const std::vector<double>& state, std::vector<Number>& rhs) {
    rhs.assign(network.unknowns, Number());
    struct Sum {
        std::vector<Number>& rhs;
        void add(int row, Number value) {
            if (row >= 0) rhs[static_cast<std::size_t>(row)] += value;
        }
        void assign(int row, Number value) { rhs[static_cast<std::size_t>(row)] = value; }
    } sum{rhs};
    stamp_forcing<Number>(network, context, ends, state, sum);
}

RealForcing::RealForcing(const Network& network, const LawContext& context, const std::vector<Terminals>& ends)
    : size_(network.unknowns) {
    visit_forcing<double>(network, context, ends, [&](const ForcingTerm<double>& term) {
        if (term.row < 0) return;
        terms_.push_back({static_cast<std::size_t>(term.row), term.assign, term.companion, term.negated, term.part,
                          term.companion ? term.rate : term.constant});
    });
}

void RealForcing::operator()(const std::vector<double>& state, std::vector<double>& rhs) const {
    rhs.assign(size_, 0.0);
    for (const Term& term : terms_) {
        double value = term.value;
        if (term.companion) {
            const double injected = term.value * state[term.part];
            value = term.negated ? -injected : injected;
        }
        if (term.assign) {
            rhs[term.row] = value;
        } else {
            rhs[term.row] += value;
        }
    }
}

std::vector<double> forcing_sizes(const Network& network, const std::vector<Terminals>& ends,
                                  const std::vector<double>& state) {
    std::vector<double> sizes(network.unknowns, 0.0);
    struct Sizes {
        std::vector<double>& sizes;
        void add(int row, std::complex<double> value) {
            if (row >= 0) sizes[static_cast<std::size_t>(row)] += modulus(value);
        }
        void assign(int row, std::complex<double> value) { sizes[static_cast<std::size_t>(row)] = modulus(value); }
    } sink{sizes};
    stamp_forcing<std::complex<double>>(network, law_context(network), ends, state, sink);
    return sizes;
}

std::uint32_t forcing_terms(const Network& network, const std::vector<Terminals>& ends) {
    struct Terms {
        std::vector<std::uint32_t> count;
        std::uint32_t most = 0;
        void add(int row, std::complex<double>) {
            if (row >= 0) most = std::max(most, ++count[static_cast<std::size_t>(row)]);
        }
        void assign(int row, std::complex<double>) {
            count[static_cast<std::size_t>(row)] = 1;
            most = std::max(most, 1u);
        }
    } sink{std::vector<std::uint32_t>(network.unknowns, 0)};
    const std::vector<double> state(network.parts.size(), 0.0);
    stamp_forcing<std::complex<double>>(network, law_context(network), ends, state, sink);
    return sink.most;
}

template void stamp_rhs(const Network&, const LawContext&, const std::vector<Terminals>&, const std::vector<double>&,
                        ComplexVector&);
template void stamp_rhs(const Network&, const LawContext&, const std::vector<Terminals>&, const std::vector<double>&,
                        std::vector<double>&);

ComplexVector stamp_rhs(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& state) {
    ComplexVector rhs;
    stamp_rhs(network, law_context(network), ends, state, rhs);
    return rhs;
}

StampedSystem stamp(const Network& network, const Memory& memory) { return stamp(network, terminals(network), memory); }

StampedSystem stamp(const Network& network, const std::vector<Terminals>& ends, const Memory& memory) {
    StampedSystem system;
    const std::size_t n = network.unknowns;
    system.matrix.assign(n, ComplexVector(n));
    system.stamped.assign(n, ComplexVector(n));
    SizedMatrix sized{system.matrix, system.stamped, std::vector<std::uint32_t>(n * n, 0), 0};
    stamp_matrix(network, ends, sized);
    require_grounded(network, ends, has_empty_row(system.matrix));
    system.rhs = stamp_rhs(network, ends, part_state(network, memory));
    system.most_terms = std::max(sized.most_terms, forcing_terms(network, ends));
    return system;
}

SparseSystem stamp_sparse(const Network& network, const std::vector<Terminals>& ends, const Memory& memory,
                          const std::vector<Admittance>& extra) {
    std::vector<Coefficient> coefficients;
    coefficients.reserve(8 * network.parts.size() + 4 * extra.size());
    stamp_matrix(network, ends, coefficients);
    for (const Admittance& y : extra) stamps::admit(coefficients, y.a, y.b, y.value);
    SparseSystem system;
    system.matrix = summed(network.unknowns, coefficients);
    bool empty_row = false;
    for (std::size_t i = 0; i < network.unknowns; ++i) {
        empty_row = empty_row || system.matrix.start[i] == system.matrix.start[i + 1];
    }
    require_grounded(network, ends, empty_row);
    system.rhs = stamp_rhs(network, ends, part_state(network, memory));
    system.matrix.most_terms = std::max(system.matrix.most_terms, forcing_terms(network, ends));
    return system;
}

struct SparseStamps::Stamped : stamps::Tagged<std::complex<double>> {};

namespace {

using Tagged = stamps::Tagged<std::complex<double>>;

struct TaggedCoefficient {
    std::uint32_t row;
    std::uint32_t column;
    Tagged value;
};

void add(std::vector<TaggedCoefficient>& y, int row, int column, const Tagged& value) {
    if (row < 0 || column < 0) return;
    y.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), value});
}

}  // namespace

SparseStamps::SparseStamps(const Network& network, const std::vector<Terminals>& ends)
    : network_(&network), grounded_(grounded(network, ends)) {
    std::vector<TaggedCoefficient> coefficients;
    coefficients.reserve(8 * network.parts.size());
    stamps::stamp_matrix(network, ends, stamps::TaggedLaws<DoubleLaws>{network, DoubleLaws(network)}, coefficients);
    // Each entry's coefficients gathered in stamping order, the entries by row and column.
    const std::size_t n = network.unknowns;
    std::vector<std::vector<std::uint32_t>> at(n * n);
    for (std::uint32_t k = 0; k < coefficients.size(); ++k) at[coefficients[k].row * n + coefficients[k].column].push_back(k);
    stamped_.reserve(coefficients.size());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const std::vector<std::uint32_t>& list = at[i * n + j];
            if (list.empty()) continue;
            Entry entry{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j),
                        static_cast<std::uint32_t>(stamped_.size()), 0, false, {}, {}};
            for (const std::uint32_t k : list) {
                const Tagged& c = coefficients[k].value;
                stamped_.push_back({c});
                entry.varies = entry.varies || c.part >= 0;
                entry.sum += c.value;
                entry.size += size_of(c.value);
            }
            entry.last = static_cast<std::uint32_t>(stamped_.size());
            const double stamped = modulus(entry.size);
            if (!entry.varies && stamped > modulus(entry.sum)) entry.cancelled = stamped;
            most_terms_ = std::max(most_terms_, entry.last - entry.first);
            entries_.push_back(entry);
        }
    }
    most_terms_ = std::max(most_terms_, forcing_terms(network, ends));
}

SparseStamps::~SparseStamps() = default;

SparseMatrix SparseStamps::matrix() const {
    const DoubleLaws laws(*network_);
    SparseMatrix matrix;
    matrix.size = network_->unknowns;
    matrix.start.reserve(matrix.size + 1);
    matrix.column.reserve(entries_.size());
    matrix.value.reserve(entries_.size());
    matrix.start.push_back(0);
    bool empty_row = false;
    std::size_t row = 0;
    const auto close_rows = [&](std::size_t until) {
        for (; row < until; ++row) {
            empty_row = empty_row || matrix.start.back() == matrix.column.size();
            matrix.start.push_back(static_cast<std::uint32_t>(matrix.column.size()));
        }
    };
    for (const Entry& entry : entries_) {
        close_rows(entry.row);
        std::complex<double> sum = entry.sum;
        if (entry.varies) {
            std::complex<double> size;
            sum = {};
            for (std::uint32_t k = entry.first; k < entry.last; ++k) {
                const std::complex<double> value = stamps::at_frequency(*network_, laws, stamped_[k]);
                sum += value;
                size += size_of(value);
            }
            const double stamped = modulus(size);
            if (stamped > modulus(sum)) matrix.cancellations.push_back({entry.row, entry.column, stamped});
        } else if (entry.cancelled > 0.0) {
            matrix.cancellations.push_back({entry.row, entry.column, entry.cancelled});
        }
        if (zero(sum)) continue;
        matrix.column.push_back(entry.column);
        matrix.value.push_back(sum);
    }
    close_rows(matrix.size);
    if (empty_row) fail(kDisconnected);
    if (!grounded_) fail(kSingular);
    matrix.most_terms = most_terms_;
    return matrix;
}

// What an elimination works in, none of it read before it is set again.
struct FactorizedSystem::Workspace::Storage {
    std::vector<double> scale;
    WorkMatrix lu;
    std::vector<Mask> row_mask;
    std::vector<Mask> column_mask;
    std::vector<std::uint32_t> pivot_columns;
    ComplexVector pivot_entries;
};

FactorizedSystem::Workspace::Workspace() : storage_(std::make_unique<Storage>()) {}
FactorizedSystem::Workspace::~Workspace() = default;

template <class Number>
[[gnu::always_inline]] inline Number FactorizedSystem::less_products(Number sum, const Rows& rows, std::size_t i, const std::vector<Number>& v) {
    const std::uint32_t from = rows.start[i], to = rows.start[i + 1];
    if constexpr (std::is_same_v<Number, double>) {
        for (std::uint32_t e = from; e < to; ++e) sum -= rows.real[e] * v[rows.column[e]];
        return sum;
    } else {
        // Each product from its parts, as the complex product forms them (no contraction here)
        // without its test for a recovery of infinities, which the compiler would make by
        // forming the parts a second time. That recovery runs only for a product whose parts are
        // both NaN, which leaves both parts of the sum NaN from there on: where they are not, no
        // product took it, and the sum is the one the complex products give; where they are,
        // the row is summed again with the products themselves.
        double re = sum.real(), im = sum.imag();
        for (std::uint32_t e = from; e < to; ++e) {
            const std::complex<double> a = rows.value[e], b = v[rows.column[e]];
            re -= a.real() * b.real() - a.imag() * b.imag();
            im -= a.real() * b.imag() + a.imag() * b.real();
        }
        if (!(std::isnan(re) && std::isnan(im))) return {re, im};
        for (std::uint32_t e = from; e < to; ++e) sum -= rows.value[e] * v[rows.column[e]];
        return sum;
    }
}

void FactorizedSystem::Rows::reserve(std::size_t rows, std::size_t entries) {
    start.reserve(rows + 1);
    column.reserve(entries);
    value.reserve(entries);
    magnitude.reserve(entries);
}

template <class Number>
Number FactorizedSystem::Rows::at(std::uint32_t e) const {
    if constexpr (std::is_same_v<Number, double>) {
        return real[e];
    } else {
        return value[e];
    }
}

FactorizedSystem::FactorizedSystem(ComplexMatrix a) : n_(a.size()) {
    if (n_ < 1 || n_ > 96) fail("Linear network requires 1–96 unknowns");
    Workspace::Storage storage;
    std::vector<double>& scale = storage.scale;
    scale.assign(n_, 0.0);
    // A network's row holds a few entries; the lists grow past this only for a dense matrix.
    given_.reserve(n_, 8 * n_);
    given_.close_row();
    for (std::size_t i = 0; i < n_; ++i) {
        if (a[i].size() != n_) fail("Invalid network matrix shape");
        for (std::size_t j = 0; j < n_; ++j) {
            if (zero(a[i][j])) continue;
            take(i, static_cast<std::uint32_t>(j), a[i][j], scale);
        }
        given_.close_row();
        if (scale[i] == 0.0) fail(kDisconnected);
    }
    factorise(storage);
}

FactorizedSystem::FactorizedSystem(ComplexMatrix a, const ComplexMatrix& stamped, std::uint32_t most_terms)
    : FactorizedSystem(std::move(a)) {
    if (most_terms > 0) stamp_units_ = kValueUnits + most_terms;
    if (stamped.size() != n_) fail("Invalid network matrix shape");
    std::vector<Cancellation> cancellations;
    for (std::size_t i = 0; i < n_; ++i) {
        if (stamped[i].size() != n_) fail("Invalid network matrix shape");
        for (std::size_t j = 0; j < n_; ++j) {
            if (zero(stamped[i][j])) continue;
            cancellations.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), modulus(stamped[i][j])});
        }
    }
    keep_cancellations(cancellations);
}

FactorizedSystem::FactorizedSystem(const SparseMatrix& a) : n_(a.size) {
    Workspace::Storage storage;
    take_all(a, storage);
}

FactorizedSystem::FactorizedSystem(const SparseMatrix& a, Workspace& workspace) : n_(a.size) {
    take_all(a, *workspace.storage_);
}

namespace {

// Moves `from`, emptied, into `to`: its storage without its entries.
template <class Vector>
void take_emptied(Vector& to, Vector& from) {
    from.clear();
    to = std::move(from);
}

}  // namespace

void FactorizedSystem::Rows::take_storage(Rows& other) {
    take_emptied(start, other.start);
    take_emptied(column, other.column);
    take_emptied(value, other.value);
    take_emptied(real, other.real);
    take_emptied(magnitude, other.magnitude);
}

void FactorizedSystem::renew(const SparseMatrix& a, Workspace& workspace) {
    // Every member as a new system has it, but the storage of the lists, which the elimination
    // fills from empty as it would fresh ones.
    FactorizedSystem renewed;
    renewed.n_ = a.size;
    renewed.given_.take_storage(given_);
    renewed.lower_.take_storage(lower_);
    renewed.upper_.take_storage(upper_);
    take_emptied(renewed.permutation_, permutation_);
    take_emptied(renewed.pivot_, pivot_);
    take_emptied(renewed.inverse_pivot_, inverse_pivot_);
    take_emptied(renewed.pivot_magnitude_, pivot_magnitude_);
    take_emptied(renewed.position_, position_);
    take_emptied(renewed.excess_, excess_);
    renewed.scratch_ = std::move(scratch_);
    *this = FactorizedSystem();
    renewed.take_all(a, *workspace.storage_);
    *this = std::move(renewed);
}

void FactorizedSystem::take_all(const SparseMatrix& a, Workspace::Storage& storage) {
    if (n_ < 1 || n_ > 96) fail("Linear network requires 1–96 unknowns");
    std::vector<double>& scale = storage.scale;
    scale.assign(n_, 0.0);
    given_.reserve(n_, a.column.size());
    given_.close_row();
    for (std::size_t i = 0; i < n_; ++i) {
        for (std::uint32_t e = a.start[i]; e < a.start[i + 1]; ++e) {
            if (zero(a.value[e])) continue;
            take(i, a.column[e], a.value[e], scale);
        }
        given_.close_row();
        if (scale[i] == 0.0) fail(kDisconnected);
    }
    factorise(storage);
    keep_cancellations(a.cancellations);
    if (a.most_terms > 0) stamp_units_ = kValueUnits + a.most_terms;
}

void FactorizedSystem::keep_cancellations(const std::vector<Cancellation>& cancellations) {
    for (const Cancellation& c : cancellations) {
        double own = 0.0;
        for (std::uint32_t e = given_.start[c.row]; e < given_.start[c.row + 1]; ++e) {
            if (given_.column[e] == c.column) own = given_.magnitude[e];
        }
        if (c.stamped > own) excess_.push_back({c.row, c.column, c.stamped - own});
    }
}

// Inlined into the loops over the given entries, as Rows::add is.
[[gnu::always_inline]] inline void FactorizedSystem::take(std::size_t i, std::uint32_t j, std::complex<double> z,
                                                          std::vector<double>& scale) {
    const double size = modulus(z);
    if (!(size <= kLargest)) fail("Non-finite network coefficient");
    scale[i] = std::max(scale[i], size);
    given_.add(j, z, size);
    if (z.imag() != 0.0) real_ = false;
}

void FactorizedSystem::factorise(Workspace::Storage& storage) {
    const std::size_t n = n_;
    // The nonzero entries, and which entries may become nonzero, by row and by column: a
    // network's matrix is sparse, and walking these sets instead of whole rows and columns
    // skips the zeros.
    WorkMatrix& lu = storage.lu;
    lu.reset(n, given_.column.size());
    std::vector<Mask>& row_mask = storage.row_mask;
    std::vector<Mask>& column_mask = storage.column_mask;
    row_mask.assign(n, Mask{});
    column_mask.assign(n, Mask{});
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            lu.store(i, given_.column[e], given_.value[e]);
            row_mask[i].set(given_.column[e]);
            column_mask[given_.column[e]].set(i);
        }
    }
    permutation_.resize(n);
    for (std::size_t i = 0; i < n; ++i) permutation_[i] = i;
    // The pivots' inverses as the elimination divides by them: the same doubles.
    inverse_pivot_.resize(n);
    std::size_t entries = given_.column.size();
    pivot_ratio_ = eliminate(lu, permutation_, storage.scale, row_mask, column_mask, inverse_pivot_, entries,
                             storage.pivot_columns, storage.pivot_entries);

    lower_.reserve(n, entries);
    upper_.reserve(n, entries);
    lower_.close_row();
    upper_.close_row();
    pivot_.resize(n);
    pivot_magnitude_.resize(n);
    position_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        row_mask[k].each_from(0, [&](std::size_t j) {
            const std::complex<double> z = lu.at(k, j);
            if (j == k || z == 0.0) return;
            (j < k ? lower_ : upper_).add(static_cast<std::uint32_t>(j), z);
        });
        lower_.close_row();
        upper_.close_row();
        most_upper_ = std::max(most_upper_, upper_.start[k + 1] - upper_.start[k]);
        pivot_[k] = lu.at(k, k);
        pivot_magnitude_[k] = modulus(pivot_[k]);
        position_[permutation_[k]] = static_cast<std::uint32_t>(k);
    }
    // The real parts are read by the real solves alone, which a complex system has none of.
    if (real_) {
        for (Rows* rows : {&given_, &lower_, &upper_}) {
            rows->real.resize(rows->value.size());
            for (std::size_t e = 0; e < rows->value.size(); ++e) rows->real[e] = rows->value[e].real();
        }
    }
}

double FactorizedSystem::largest_row() const {
    if (largest_row_ > 0.0) return largest_row_;
    for (std::size_t i = 0; i < n_; ++i) {
        double row = 0.0;
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) row += given_.magnitude[e];
        largest_row_ = std::max(largest_row_, row);
    }
    return largest_row_;
}

double FactorizedSystem::solve_gain() const {
    if (solve_gain_ > 0.0) return solve_gain_;
    // A solve x of b leaves |b − A·x| within its rounding of |L|·|U|·|x| (elimination_units), so
    // each |b_i| is at most (|A|·1 + that rounding of |L|·|U|·1)_i times the largest |x|.
    const std::vector<double> rounding = solve_rounding(std::vector<double>(n_, 1.0));
    for (std::size_t i = 0; i < n_; ++i) {
        double row = 0.0;
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) row += given_.magnitude[e];
        solve_gain_ = std::max(solve_gain_, row + rounding[i]);
    }
    return solve_gain_;
}

ComplexMatrix FactorizedSystem::matrix() const {
    ComplexMatrix a(n_, ComplexVector(n_));
    for (std::size_t i = 0; i < n_; ++i) {
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) a[i][given_.column[e]] = given_.value[e];
    }
    return a;
}

ComplexMatrix FactorizedSystem::lu() const {
    ComplexMatrix a(n_, ComplexVector(n_));
    for (std::size_t i = 0; i < n_; ++i) {
        for (const Rows* part : {&lower_, &upper_}) {
            for (std::uint32_t e = part->start[i]; e < part->start[i + 1]; ++e) a[i][part->column[e]] = part->value[e];
        }
        a[i][i] = pivot_[i];
    }
    return a;
}

namespace {

template <class Number>
Number as_number(std::complex<double> z) {
    if constexpr (std::is_same_v<Number, double>) {
        return z.real();
    } else {
        return z;
    }
}

}  // namespace

template <class Number>
void FactorizedSystem::substitute(const std::vector<Number>& b, std::vector<Number>& y, std::vector<Number>& x,
                                  bool checked) const {
    if constexpr (std::is_same_v<Number, double>) {
        if (!real_) throw std::logic_error("A complex network system has no real solution");
    }
    const std::size_t n = n_;
    if (b.size() != n) fail("Network right-hand side has the wrong size");
    y.resize(n);
    x.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Number first = b[permutation_[i]];
        if (checked && !bounded(first)) fail("Non-finite network forcing");
        y[i] = less_products(first, lower_, i, y);
    }
    for (std::size_t i = n; i-- > 0;) {
        const Number sum = less_products(y[i], upper_, i, x);
        x[i] = sum * as_number<Number>(inverse_pivot_[i]);
        if (checked && !bounded(x[i])) fail("Network solution overflow");
    }
}

void FactorizedSystem::substitute_pair(const std::vector<double>& b, double scale, const std::vector<double>& c,
                                       std::vector<double>& y, std::vector<double>& w, std::vector<double>& x,
                                       std::vector<double>& z) const {
    if (!real_) throw std::logic_error("A complex network system has no real solution");
    const std::size_t n = n_;
    if (b.size() != n || c.size() != n) fail("Network right-hand side has the wrong size");
    y.resize(n);
    w.resize(n);
    x.resize(n);
    z.resize(n);
    // Each column's operations in the order substitute() takes them.
    for (std::size_t i = 0; i < n; ++i) {
        double first = b[permutation_[i]] / scale, second = c[permutation_[i]];
        for (std::uint32_t e = lower_.start[i]; e < lower_.start[i + 1]; ++e) {
            const double factor = lower_.real[e];
            const std::uint32_t j = lower_.column[e];
            first -= factor * y[j];
            second -= factor * w[j];
        }
        y[i] = first;
        w[i] = second;
    }
    for (std::size_t i = n; i-- > 0;) {
        double first = y[i], second = w[i];
        for (std::uint32_t e = upper_.start[i]; e < upper_.start[i + 1]; ++e) {
            const double factor = upper_.real[e];
            const std::uint32_t j = upper_.column[e];
            first -= factor * x[j];
            second -= factor * z[j];
        }
        const double inverse = inverse_pivot_[i].real();
        x[i] = first * inverse;
        z[i] = second * inverse;
    }
}

template void FactorizedSystem::substitute(const ComplexVector&, ComplexVector&, ComplexVector&, bool) const;
template void FactorizedSystem::substitute(const std::vector<double>&, std::vector<double>&, std::vector<double>&,
                                           bool) const;

LinearSolution FactorizedSystem::solve(const ComplexVector& b) const {
    LinearSolution solution;
    ComplexVector y;
    substitute(b, y, solution.x);
    solution.residual = residual(solution.x, b);
    if (!(solution.residual <= kResidualTolerance)) {
        fail("Network residual exceeds tolerance; no verified solution can be reported");
    }
    solution.pivot_ratio = pivot_ratio_;
    return solution;
}

double FactorizedSystem::solve(const std::vector<double>& b, std::vector<double>& x, RealScratch& scratch,
                               double floor) const {
    substitute(b, scratch.y, x, false);
    return accept(b, x, scratch, floor);
}

double FactorizedSystem::accept(const std::vector<double>& b, const std::vector<double>& x, RealScratch& scratch,
                                double floor) const {
    const double found = measure(x, b, scratch, floor);
    // What the checked substitution refuses: a forcing entry first, then an unknown. A non-finite
    // entry of either makes measure() NaN (|b_i| or a term of every row that reads x_j is not
    // finite, and every column of A enters some row), so only a NaN figure needs them looked for.
    if (std::isnan(found)) {
        if (!std::all_of(b.begin(), b.end(), [](double value) { return bounded(value); })) {
            fail("Non-finite network forcing");
        }
        if (!std::all_of(x.begin(), x.end(), [](double value) { return bounded(value); })) {
            fail("Network solution overflow");
        }
    }
    if (!(found <= kResidualTolerance)) fail("Network residual exceeds tolerance; no verified solution can be reported");
    return found;
}

namespace {

// The forcing and solution within which admit() leaves a residual unmeasured: |b| + |A|·|x| stays
// far from overflow where every row of |A| sums to at most 2^200 (admits_unmeasured).
constexpr double kUnmeasuredExtent = 0x1p600;

}  // namespace

void FactorizedSystem::admit(const std::vector<double>& b, const std::vector<double>& x, RealScratch& scratch) const {
    const double forcing = finite_extent(b.data(), b.size());
    if (!(forcing <= kLargest)) fail("Non-finite network forcing");
    const double solution = finite_extent(x.data(), x.size());
    if (!(solution <= kLargest)) fail("Network solution overflow");
    // A substitution x of b leaves |b − A·x| within u·elimination_units of |L|·|U|·|x| in its row
    // (the law rounding_bounds rests on), and measure() adds at most γ(n+1) of |b| + |A|·|x| of its
    // own, so the figure it divides by the larger of those sizes is at most 2^-40 (n ≤ 96 keeps
    // u·elimination_units below 2^-43). Nothing overflows: a substitution that ends finite did not,
    // and |b| + |A|·|x| ≤ 2^600 + 96·2^800. Nor does underflow reach it: with every entry of L and
    // U, every pivot and its inverse within 2^±200, the elimination's products are normal numbers
    // and a subnormal sum is exact, and the substitutions' and the residual's subnormal products
    // leave at most 2^-1075 each, which |L| and the pivots carry to below 2^-660, against the
    // divisor's floor of 1e-30. A figure of at most 2^-40 + 2^-560 never exceeds the tolerance,
    // whatever floor a caller keeps (at most the tolerance itself): accept() refuses no such x.
    if (forcing <= kUnmeasuredExtent && solution <= kUnmeasuredExtent && admits_unmeasured()) return;
    if (!(measure(x, b, scratch, 0.0) <= kResidualTolerance)) {
        fail("Network residual exceeds tolerance; no verified solution can be reported");
    }
}

bool FactorizedSystem::admits_unmeasured() const {
    if (admits_unmeasured_ < 0) {
        const auto inside = [](double magnitude) { return magnitude >= 0x1p-200 && magnitude <= 0x1p200; };
        bool admits = real_ && largest_row() <= 0x1p200;
        for (const Rows* part : {&lower_, &upper_}) {
            admits = admits && std::all_of(part->magnitude.begin(), part->magnitude.end(), inside);
        }
        for (std::size_t k = 0; k < n_ && admits; ++k) {
            admits = inside(pivot_magnitude_[k]) && inside(std::fabs(inverse_pivot_[k].real())) &&
                     double_unit_roundoff * elimination_units(k) <= 0x1p-43;
        }
        admits_unmeasured_ = admits ? 1 : 0;
    }
    return admits_unmeasured_ == 1;
}

double FactorizedSystem::residual(const ComplexVector& x, const ComplexVector& b) const {
    RealScratch& scratch = scratch_;
    // Where the system, the solution and the forcing are all real (DC), the real parts measured
    // in real arithmetic: the imaginary parts are zeros, and every magnitude is the same double.
    const auto is_real = [](const ComplexVector& v) {
        return std::all_of(v.begin(), v.end(), [](const std::complex<double>& z) { return z.imag() == 0.0; });
    };
    if (real_ && is_real(x) && is_real(b)) {
        std::vector<double> x_real(x.size()), b_real(b.size());
        for (std::size_t i = 0; i < x.size(); ++i) x_real[i] = x[i].real();
        for (std::size_t i = 0; i < b.size(); ++i) b_real[i] = b[i].real();
        return measure(x_real, b_real, scratch, 0.0);
    }
    return measure(x, b, scratch, 0.0);
}

template <class Number>
double FactorizedSystem::measure(const std::vector<Number>& x, const std::vector<Number>& b, RealScratch& scratch,
                                 double floor) const {
    const std::size_t n = n_;
    if (b.size() != n || x.size() != n) fail("Network right-hand side has the wrong size");
    std::vector<double>& size_of_x = scratch.size_of_x;
    const auto measure_x = [&] {
        size_of_x.resize(n);
        for (std::size_t j = 0; j < n; ++j) size_of_x[j] = modulus(x[j]);
    };
    // A real row's sizes are its terms' own; a complex row reads the moduli of x.
    if constexpr (!std::is_same_v<Number, double>) measure_x();
    // Each row's mismatch against |b| + |A|·|x| first: a row that this bound keeps at or below
    // the floor cannot raise the result, and when every row is such, the bound of the
    // elimination's rounding below is not needed at all.
    scratch.rows.resize(n);
    bool needed = false;
    for (std::size_t i = 0; i < n; ++i) {
        Number sum = -b[i];
        double size = modulus(b[i]);
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            const Number term = given_.at<Number>(e) * x[given_.column[e]];
            sum += term;
            if constexpr (std::is_same_v<Number, double>) {
                // |a·x| is |a|·|x|, rounded alike, and every entry of a real system is real.
                size += std::fabs(term);
            } else {
                size += given_.magnitude[e] * size_of_x[given_.column[e]];
            }
        }
        RealScratch::Row& row = scratch.rows[i];
        row.mismatch = modulus(sum);
        row.least = std::max(1e-30, size);
        const double bound = row.bound = row.mismatch / row.least;
        if (std::isnan(bound)) return bound;
        needed = needed || bound > floor;
    }
    if (!needed) return floor;
    if constexpr (std::is_same_v<Number, double>) measure_x();
    // The row of |L|·|U|·|x| (combined_magnitudes) of each row still above the floor alone, each
    // entry of |U|·|x| it reads formed once, when first read (-1 until then).
    std::vector<double>& upper_times_x = scratch.combined;
    upper_times_x.assign(n, -1.0);
    const auto upper_row = [&](std::size_t k) {
        double& held = upper_times_x[k];
        if (held < 0.0) {
            double sum = pivot_magnitude_[k] * size_of_x[k];
            for (std::uint32_t e = upper_.start[k]; e < upper_.start[k + 1]; ++e) {
                sum += upper_.magnitude[e] * size_of_x[upper_.column[e]];
            }
            held = sum;
        }
        return held;
    };
    // A row's figure is at most its bound above, so a row whose bound the worst figure so far
    // already reaches cannot raise it. Nor can one whose partial sum of |L|·|U|·|x| already keeps
    // it there: every term added is at least 0, so each rounded partial sum is at most the whole
    // (and the division is monotone), and the rows of |U|·|x| it has not read stay unformed. The
    // sums are never NaN: every column of A enters some row, so a non-finite x made a row's
    // bound NaN above, and the factors' magnitudes are finite.
    double worst = floor;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(scratch.rows[i].bound > worst)) continue;
        const double mismatch = scratch.rows[i].mismatch, least = scratch.rows[i].least;
        const auto settled = [&](double combined) { return !(mismatch / std::max(least, combined) > worst); };
        const std::size_t k = position_[i];
        // The first partial sum of all, the pivot's term of |U|·|x|, first.
        if (upper_times_x[k] < 0.0 && settled(pivot_magnitude_[k] * size_of_x[k])) continue;
        double combined = upper_row(k);
        bool raises = !settled(combined);
        for (std::uint32_t e = lower_.start[k]; raises && e < lower_.start[k + 1]; ++e) {
            combined += lower_.magnitude[e] * upper_row(lower_.column[e]);
            raises = !settled(combined);
        }
        if (!raises) continue;
        const double row = mismatch / std::max(least, combined);
        if (std::isnan(row)) return row;
        worst = std::max(worst, row);
    }
    return worst;
}

const std::vector<double>& FactorizedSystem::combined_magnitudes(RealScratch& scratch) const {
    const std::size_t n = n_;
    const std::vector<double>& size_of_x = scratch.size_of_x;
    std::vector<double>& combined = scratch.combined;
    // |L|·|U|·|x| by position: the magnitudes the elimination combined in each row.
    combined.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        double sum = pivot_magnitude_[k] * size_of_x[k];
        for (std::uint32_t e = upper_.start[k]; e < upper_.start[k + 1]; ++e) {
            sum += upper_.magnitude[e] * size_of_x[upper_.column[e]];
        }
        combined[k] = sum;
    }
    // Times |L| in place: walking up, the entries above row k still hold |U|·|x|.
    for (std::size_t k = n; k-- > 0;) {
        double sum = combined[k];
        for (std::uint32_t e = lower_.start[k]; e < lower_.start[k + 1]; ++e) {
            sum += lower_.magnitude[e] * combined[lower_.column[e]];
        }
        combined[k] = sum;
    }
    return combined;
}

namespace {

std::complex<double> conjugate(std::complex<double> z) { return std::conj(z); }
double conjugate(double value) { return value; }

}  // namespace

// Solves Aᴴ·y = z with the stored factors: A = Pᵀ·L·U, so Uᴴ·w = z forward, Lᴴ·v = w backward,
// then y[permutation[i]] = v[i]. z is overwritten.
template <class Number>
void FactorizedSystem::substitute_adjoint(std::vector<Number>& z, std::vector<Number>& y) const {
    const std::size_t n = n_;
    for (std::size_t j = 0; j < n; ++j) {
        z[j] *= conjugate(as_number<Number>(inverse_pivot_[j]));
        for (std::uint32_t e = upper_.start[j]; e < upper_.start[j + 1]; ++e) {
            z[upper_.column[e]] -= conjugate(upper_.at<Number>(e)) * z[j];
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::uint32_t e = lower_.start[i]; e < lower_.start[i + 1]; ++e) {
            z[lower_.column[e]] -= conjugate(lower_.at<Number>(e)) * z[i];
        }
    }
    y.resize(n);
    for (std::size_t i = 0; i < n; ++i) y[permutation_[i]] = z[i];
}

double FactorizedSystem::scaled_norm(std::vector<double>& row_scale) const {
    const std::size_t n = n_;
    row_scale = std::vector<double>(n, 0.0);
    std::vector<double> column_sum(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            row_scale[i] = std::max(row_scale[i], given_.magnitude[e]);
        }
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            column_sum[given_.column[e]] += given_.magnitude[e] / row_scale[i];
        }
    }
    for (const Cancellation& c : excess_) column_sum[c.column] += c.stamped / row_scale[c.row];
    return *std::max_element(column_sum.begin(), column_sum.end());
}

double FactorizedSystem::condition_estimate() const {
    // The rows scaled to a largest entry of 1, B = S⁻¹·A, as the pivot search sees them; then
    // ‖B‖₁ times the estimate of ‖B⁻¹‖₁ = ‖A⁻¹·S‖₁ by the 1-norm power method on B⁻¹ and B⁻ᴴ.
    std::vector<double> row_scale;
    const double norm = scaled_norm(row_scale);
    // A real system's estimate in real arithmetic: every imaginary part of the complex one is a
    // zero, so the magnitudes are the same doubles. Where a magnitude leaves the finite range
    // (a zero imaginary part times an infinity is NaN), the complex arithmetic decides.
    double estimate = 0.0;
    if (real_ && inverse_norm_estimate<double>(row_scale, estimate)) return norm * estimate;
    inverse_norm_estimate<std::complex<double>>(row_scale, estimate);
    return norm * estimate;
}

template <class Number>
bool FactorizedSystem::inverse_norm_estimate(const std::vector<double>& row_scale, double& estimate) const {
    constexpr bool real = std::is_same_v<Number, double>;
    const std::size_t n = n_;
    std::vector<Number> x(n, Number(1.0 / static_cast<double>(n))), y, z;
    estimate = 0.0;
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= row_scale[i];
        substitute(x, y, z, false);
        double size = 0.0;
        for (const Number value : z) size += modulus(value);
        if (!(size <= kLargest)) {
            if (real) return false;
            estimate = std::numeric_limits<double>::infinity();  // beyond any estimate
            return true;
        }
        if (round > 0 && size <= estimate) break;
        estimate = size;
        for (Number& value : z) value = value == 0.0 ? Number(1.0) : value / modulus(value);
        substitute_adjoint(z, y);
        for (std::size_t i = 0; i < n; ++i) y[i] *= row_scale[i];
        std::size_t j = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (real && !(modulus(y[i]) <= kLargest)) return false;
            if (modulus(y[i]) > modulus(y[j])) j = i;
        }
        if (real && !(modulus(y[0]) <= kLargest)) return false;
        if (round > 0 && modulus(y[j]) <= estimate) break;
        x.assign(n, Number(0.0));
        x[j] = 1.0;
    }
    return true;
}

std::vector<double> FactorizedSystem::magnitude_bound(const std::vector<double>& w) const {
    const std::size_t n = n_;
    if (w.size() != n) fail("Network right-hand side has the wrong size");
    // Both substitutions in one vector: the forward one reads only the entries before i, which
    // it has formed, and the backward one only entry i of its own and those after, which it has.
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = w[permutation_[i]];
        for (std::uint32_t e = lower_.start[i]; e < lower_.start[i + 1]; ++e) sum += lower_.magnitude[e] * z[lower_.column[e]];
        z[i] = sum;
    }
    for (std::size_t i = n; i-- > 0;) {
        double sum = z[i];
        for (std::uint32_t e = upper_.start[i]; e < upper_.start[i + 1]; ++e) sum += upper_.magnitude[e] * z[upper_.column[e]];
        z[i] = sum / pivot_magnitude_[i];
    }
    return z;
}

double FactorizedSystem::elimination_units(std::size_t k) const {
    // Row k is formed by its lower entries' updates, substituted forward by as many, and the
    // upper rows it combines are substituted back by at most most_upper_ updates and a division.
    const double updates = 2.0 * static_cast<double>(lower_.start[k + 1] - lower_.start[k]) + most_upper_ + 2.0;
    return (real_ ? kRealOperationUnits : kComplexOperationUnits) * updates;
}

std::vector<double> FactorizedSystem::distance_times(const std::vector<double>& z,
                                                     const std::vector<Cancellation>* distance) const {
    const std::size_t n = n_;
    std::vector<double> t(n, 0.0);
    if (distance != nullptr) {
        for (const Cancellation& c : *distance) t[c.row] += c.stamped * z[c.column];
        return t;
    }
    const double units = stamp_units_ * double_unit_roundoff;
    for (std::size_t i = 0; i < n; ++i) {
        double stamped = 0.0;
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            stamped += given_.magnitude[e] * z[given_.column[e]];
        }
        t[i] = units * stamped;
    }
    for (const Cancellation& c : excess_) t[c.row] += units * c.stamped * z[c.column];
    return t;
}

std::vector<double> FactorizedSystem::contraction(const std::vector<double>& z,
                                                   const std::vector<Cancellation>* distance) const {
    const std::size_t n = n_;
    RealScratch& scratch = scratch_;
    scratch.size_of_x = z;
    const std::vector<double>& combined = combined_magnitudes(scratch);
    // By given row: the elimination's rounding at its position, and how far the equations lie
    // from those factorised.
    std::vector<double> t = distance_times(z, distance);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] += double_unit_roundoff * elimination_units(position_[i]) * combined[position_[i]];
    }
    return magnitude_bound(t);
}

template <class Contraction>
std::vector<double> FactorizedSystem::certified(const std::vector<double>& f, Contraction&& g) const {
    const std::size_t n = n_;
    constexpr double kMargin = kCertificateMargin;
    constexpr double kStart = kCertificateStart;
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i) z[i] = kStart * f[i];
    for (int round = 0; round < 6; ++round) {
        if (!std::all_of(z.begin(), z.end(), [](double value) { return value <= kLargest; })) break;
        const std::vector<double> gz = g(z);
        bool holds = true;
        for (std::size_t i = 0; i < n && holds; ++i) holds = (f[i] + gz[i]) * kMargin <= z[i];
        if (holds) return z;
        for (std::size_t i = 0; i < n; ++i) z[i] = kStart * (f[i] + gz[i]);
    }
    return std::vector<double>(n, std::numeric_limits<double>::infinity());
}

const FactorizedSystem::DenseInverse& FactorizedSystem::dense_inverse() const {
    if (dense_) return *dense_;
    const std::size_t n = n_;
    auto dense = std::make_shared<DenseInverse>();
    // R by columns, each the solve of a unit vector with the factors.
    // A real system's in real arithmetic: the same doubles as the real parts, held in the place
    // of their magnitudes until each row's product with A is formed, so that no second matrix
    // is allocated; its columns a block at a time, one pass over the factors for each block.
    dense->magnitude.resize(n * n);
    ComplexVector inverse(real_ ? 0 : n * n), unit(n), y, column;
    if (real_) {
        constexpr std::size_t kBlock = 16;
        Columns block;
        for (std::size_t j = 0; j < n; j += kBlock) {
            inverse_columns(j, std::min(kBlock, n - j), block);
            for (std::size_t i = 0; i < n; ++i) std::copy_n(block.row(i), block.width, dense->magnitude.data() + i * n + j);
        }
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            unit.assign(n, {});
            unit[j] = 1.0;
            substitute(unit, y, column, false);
            for (std::size_t i = 0; i < n; ++i) inverse[i * n + j] = column[i];
        }
    }
    for (std::size_t e = 0; e < inverse.size(); ++e) dense->magnitude[e] = modulus(inverse[e]);
    // R·A and |R|·|A| by rows of R against the rows of A; each entry of the product sums at most
    // as many products as a column of A holds, every one rounding in its multiplication and sum.
    std::vector<std::uint32_t> column_terms(n, 0);
    for (const std::uint32_t j : given_.column) ++column_terms[j];
    const double terms = static_cast<double>(*std::max_element(column_terms.begin(), column_terms.end())) + 2.0;
    const double gamma = (real_ ? kRealOperationUnits : kComplexOperationUnits) * terms * double_unit_roundoff;
    dense->residual.assign(n * n, 0.0);
    // A real system's products in real arithmetic, the same moduli: as complex numbers, a real
    // times a real entry has the real product for its real part (but for the sign of a zero) and
    // for its imaginary part a zero, or a NaN only where the real part is infinite or NaN, so
    // each sum's modulus is that of its real part.
    if (real_) {
        real_residual(*dense, gamma);
        dense_ = std::move(dense);
        return *dense_;
    }
    ComplexVector product(n);
    std::vector<double> size(n);
    for (std::size_t i = 0; i < n; ++i) {
        product.assign(n, {});
        size.assign(n, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<double> r = inverse[i * n + k];
            const double magnitude = dense->magnitude[i * n + k];
            if (magnitude == 0.0) continue;
            for (std::uint32_t e = given_.start[k]; e < given_.start[k + 1]; ++e) {
                product[given_.column[e]] += r * given_.value[e];
                size[given_.column[e]] += magnitude * given_.magnitude[e];
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            const double identity = i == j ? 1.0 : 0.0;
            const double off = modulus(std::complex<double>(identity) - product[j]);
            dense->residual[i * n + j] = off * (1.0 + 2.0 * double_unit_roundoff) + gamma * size[j];
        }
    }
    dense_ = std::move(dense);
    return *dense_;
}

void FactorizedSystem::real_residual(DenseInverse& dense, double gamma) const {
    const std::size_t n = n_;
    // Rows of R a few at a time, side by side, each entry of A read once for them; each row's
    // sums take their terms in the order a row on its own takes them. A row's entry of R that is
    // zero adds zeros only (A's entries are finite), to sums from +0 that are never −0: the same
    // as not adding them, which a row on its own does.
    // Per column j of the product, the rows' sums of R·A, then of |R|·|A|, side by side.
    constexpr std::size_t kRows = 8;
    std::vector<double> sums(n * 2 * kRows);
    for (std::size_t first = 0; first < n; first += kRows) {
        const std::size_t rows = std::min(kRows, n - first);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            double r[kRows] = {}, held[kRows] = {};
            bool any = false;
            for (std::size_t l = 0; l < rows; ++l) {
                double& entry = dense.magnitude[(first + l) * n + k];
                r[l] = entry;
                held[l] = entry = std::fabs(r[l]);
                any = any || held[l] != 0.0;
            }
            if (!any) continue;
            for (std::uint32_t e = given_.start[k]; e < given_.start[k + 1]; ++e) {
                const double value = given_.value[e].real(), magnitude = given_.magnitude[e];
                double* sum = sums.data() + given_.column[e] * 2 * kRows;
                for (std::size_t l = 0; l < kRows; ++l) sum[l] += r[l] * value;
                for (std::size_t l = 0; l < kRows; ++l) sum[kRows + l] += held[l] * magnitude;
            }
        }
        for (std::size_t l = 0; l < rows; ++l) {
            const std::size_t i = first + l;
            for (std::size_t j = 0; j < n; ++j) {
                const double identity = i == j ? 1.0 : 0.0;
                const double off = std::fabs(identity - sums[j * 2 * kRows + l]);
                dense.residual[i * n + j] = off * (1.0 + 2.0 * double_unit_roundoff) + gamma * sums[j * 2 * kRows + kRows + l];
            }
        }
    }
}

void dense_product(const std::vector<double>& matrix, const std::vector<double>& v, std::vector<double>& out) {
    const std::size_t n = v.size();
    out.resize(n);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const double* row = matrix.data() + i * n;
        double first = 0.0, second = 0.0, third = 0.0, fourth = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double value = v[j];
            first += row[j] * value;
            second += row[n + j] * value;
            third += row[2 * n + j] * value;
            fourth += row[3 * n + j] * value;
        }
        out[i] = first;
        out[i + 1] = second;
        out[i + 2] = third;
        out[i + 3] = fourth;
    }
    for (; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) sum += matrix[i * n + j] * v[j];
        out[i] = sum;
    }
}

std::vector<double> FactorizedSystem::dense_bound(const std::vector<double>& w,
                                                  const std::vector<Cancellation>* distance) const {
    const std::size_t n = n_;
    const DenseInverse& dense = dense_inverse();
    const auto times = [](const std::vector<double>& matrix, const std::vector<double>& v) {
        std::vector<double> out;
        dense_product(matrix, v, out);
        return out;
    };
    const std::vector<double> f = times(dense.magnitude, w);
    return certified(f, [&](const std::vector<double>& z) {
        std::vector<double> gz = times(dense.residual, z);
        const std::vector<double> moved = times(dense.magnitude, distance_times(z, distance));
        for (std::size_t i = 0; i < n; ++i) gz[i] += moved[i];
        return gz;
    });
}

std::vector<double> FactorizedSystem::dominance_bound(const std::vector<double>& w,
                                                      const std::vector<Cancellation>* distance) const {
    const std::size_t n = n_;
    std::vector<double> diagonal(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            if (given_.column[e] == i) diagonal[i] = given_.magnitude[e];
        }
        if (!(diagonal[i] > 0.0)) return {};
    }
    // A row of w that is 0 still needs ⟨A⟩·z above 0: it asks for a trace of the largest.
    const double largest = *std::max_element(w.begin(), w.end());
    if (!(largest <= kLargest)) return {};
    if (largest == 0.0) return std::vector<double>(n, 0.0);
    std::vector<double> wanted(w);
    for (double& value : wanted) value = std::max(value, 0x1p-60 * largest);
    // The magnitudes of the solve of v with the factors.
    std::vector<double> y, solved;
    ComplexVector complex_y, complex_solved;
    const auto solve_magnitudes = [&](const std::vector<double>& v) {
        std::vector<double> out(n);
        if (real_) {
            substitute(v, y, solved, false);
            for (std::size_t i = 0; i < n; ++i) out[i] = std::fabs(solved[i]);
        } else {
            const ComplexVector complex_v(v.begin(), v.end());
            substitute(complex_v, complex_y, complex_solved, false);
            for (std::size_t i = 0; i < n; ++i) out[i] = modulus(complex_solved[i]);
        }
        return out;
    };
    // Per row, ⟨G⟩·z − D·z less the rounding of its sum, minus what is wanted.
    const auto slack = [&](const std::vector<double>& z) {
        const std::vector<double> moved = distance_times(z, distance);
        std::vector<double> out(n);
        for (std::size_t i = 0; i < n; ++i) {
            double off = 0.0;
            for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
                if (given_.column[e] != i) off += given_.magnitude[e] * z[given_.column[e]];
            }
            const double on = diagonal[i] * z[i];
            // Each term's product, modulus and sum round by a few units of the whole.
            const double terms = static_cast<double>(given_.start[i + 1] - given_.start[i]) + 6.0;
            const double rounding = 2.0 * terms * double_unit_roundoff * (on + off + moved[i]);
            out[i] = on - off - moved[i] - rounding - wanted[i];
        }
        return out;
    };
    std::vector<double> z = solve_magnitudes(wanted);
    for (int round = 0; round < 2; ++round) {
        if (!std::all_of(z.begin(), z.end(), [](double value) { return value > 0.0 && value <= kLargest; })) return {};
        const std::vector<double> left = slack(z);
        std::vector<double> shortfall(n);
        bool holds = true;
        for (std::size_t i = 0; i < n; ++i) {
            holds = holds && left[i] >= 0.0;
            shortfall[i] = 2.0 * std::max(0.0, -left[i]) + 0x1p-30 * wanted[i];
        }
        if (holds) return z;
        if (round == 1) break;
        const std::vector<double> raise = solve_magnitudes(shortfall);
        for (std::size_t i = 0; i < n; ++i) z[i] += raise[i];
    }
    return {};
}

bool FactorizedSystem::overstated(const std::vector<double>& w, const std::vector<double>& z) const {
    constexpr double kOverstated = 1e4;
    const std::size_t n = n_;
    const double widest = *std::max_element(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n));
    // The solve of w is at least max |w| over the solve gain: where that already keeps z within
    // bounds, the solve cannot find it overstated (a margin covers the rounding of these sums).
    // The gain is at least the largest row of |A|, which tells first where it cannot.
    const double most = *std::max_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n)) * kOverstated;
    if (widest <= most / largest_row() && std::isfinite(most) &&
        widest <= most / solve_gain() * (1.0 - 0x1p-30)) {
        return false;
    }
    double largest = 0.0;
    if (real_) {
        std::vector<double> y, solved;
        substitute(w, y, solved, false);
        for (const double value : solved) largest = std::max(largest, std::fabs(value));
    } else {
        const ComplexVector b(w.begin(), w.end());
        ComplexVector y, solved;
        substitute(b, y, solved, false);
        for (const std::complex<double>& value : solved) largest = std::max(largest, modulus(value));
    }
    return widest > kOverstated * largest;
}

FactorizedSystem::AfterCertificate FactorizedSystem::after_certificate(const std::vector<double>& w,
                                                                      std::vector<double>& z,
                                                                      const std::vector<Cancellation>* distance) const {
    if (std::isinf(z[0])) {
        std::vector<double> dominated = dominance_bound(w, distance);
        if (dominated.empty()) return AfterCertificate::replace;
        z = std::move(dominated);
        return AfterCertificate::dominated;
    }
    // Where the comparison matrices overstate the inverse by decades (the solve of w itself, a
    // fair measure of |A⁻¹|·w, is far below), the computed inverse bounds it closer.
    return overstated(w, z) ? AfterCertificate::close : AfterCertificate::certified;
}

std::vector<double> FactorizedSystem::inverse_bound(const std::vector<double>& w,
                                                    const std::vector<Cancellation>* distance,
                                                    const std::vector<double>* estimate) const {
    std::vector<double> z = certified(magnitude_bound(w), [&](const std::vector<double>& v) { return contraction(v, distance); });
    switch (after_certificate(w, z, distance)) {
    case AfterCertificate::dominated: return z;
    case AfterCertificate::replace: return dense_bound(w, distance);
    case AfterCertificate::close: {
        const std::vector<double> closer = dense_bound(w, distance);
        if (!std::isinf(closer[0])) {
            for (std::size_t i = 0; i < z.size(); ++i) z[i] = std::min(z[i], closer[i]);
            return z;
        }
        break;
    }
    case AfterCertificate::certified: break;
    }
    if (estimate != nullptr) {
        for (std::size_t i = 0; i < z.size(); ++i) z[i] = std::max(z[i], 2.0 * (*estimate)[i]);
    }
    return z;
}

template <class Number>
std::vector<double> FactorizedSystem::rounding_bounds(const std::vector<Number>& x, const std::vector<double>& forcing,
                                                      const std::vector<double>& uncertainty) const {
    const std::size_t n = n_;
    if (x.size() != n || forcing.size() != n) fail("Network right-hand side has the wrong size");
    RealScratch& scratch = scratch_;
    scratch.size_of_x.resize(n);
    for (std::size_t j = 0; j < n; ++j) scratch.size_of_x[j] = modulus(x[j]);
    const std::vector<double>& combined = combined_magnitudes(scratch);
    std::vector<double> sizes(forcing);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t e = given_.start[i]; e < given_.start[i + 1]; ++e) {
            sizes[i] += given_.magnitude[e] * scratch.size_of_x[given_.column[e]];
        }
    }
    for (const Cancellation& c : excess_) sizes[c.row] += c.stamped * scratch.size_of_x[c.column];
    std::vector<double> w(n), rounded(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = position_[i];
        const double units = elimination_units(k);
        // Below the normal range each operation rounds by up to the smallest subnormal instead;
        // a row whose terms are all zero rounds by nothing.
        const bool terms = sizes[i] > 0.0 || combined[k] > 0.0;
        const double extra = uncertainty.empty() ? 0.0 : uncertainty[i];
        w[i] = double_unit_roundoff * (stamp_units_ * sizes[i] + units * combined[k]) +
               (terms ? 4.0 * units * kSmallestSubnormal : 0.0) + extra;
        // The rounding of a few operations per entry of the row, twice over: what the bound
        // has always been where the rounding is as small as it usually is.
        const double depth = 2.0 * static_cast<double>(lower_.start[k + 1] - lower_.start[k]) + 4.0;
        rounded[i] = double_unit_roundoff * (16.0 * sizes[i] + depth * combined[k]) +
                     (terms ? 16.0 * depth * kSmallestSubnormal : 0.0) + extra;
    }
    const std::vector<double> estimate = magnitude_bound(rounded);
    return inverse_bound(w, nullptr, &estimate);
}

template std::vector<double> FactorizedSystem::rounding_bounds(const ComplexVector&, const std::vector<double>&,
                                                               const std::vector<double>&) const;
template std::vector<double> FactorizedSystem::rounding_bounds(const std::vector<double>&, const std::vector<double>&,
                                                               const std::vector<double>&) const;

std::vector<double> FactorizedSystem::solve_rounding(const std::vector<double>& z) const {
    RealScratch& scratch = scratch_;
    scratch.size_of_x = z;
    const std::vector<double>& combined = combined_magnitudes(scratch);
    std::vector<double> rounding(n_);
    for (std::size_t i = 0; i < n_; ++i) {
        rounding[i] = double_unit_roundoff * elimination_units(position_[i]) * combined[position_[i]];
    }
    return rounding;
}

bool FactorizedSystem::ill_conditioned() const {
    return pivot_ratio_ < kWidePivotRatio || condition_estimate() > kLargeCondition;
}

FactorizedSystem::Conditioning FactorizedSystem::conditioning() const {
    const double estimate = condition_estimate();
    return {pivot_ratio_ < kWidePivotRatio || estimate > kLargeCondition, estimate};
}

double FactorizedSystem::condition_bound() const {
    // The estimate is ‖B‖₁ times sums of |A⁻¹·S·x| over x of unit 1-norm, each solved with the
    // factors; the inverses of the triangles are bounded by those of their comparison matrices,
    // and the rounding of the solves by a few units of n per operation of them. So the largest
    // column of ⟨U⟩⁻¹·⟨L⟩⁻¹·P·S bounds it, doubled for every rounding: the sum of a column is a
    // solve of ones with the transposed comparison matrices.
    const std::size_t n = n_;
    std::vector<double> row_scale, w(n, 1.0);
    const double norm = scaled_norm(row_scale);
    for (std::size_t k = 0; k < n; ++k) {
        w[k] /= pivot_magnitude_[k];
        for (std::uint32_t e = upper_.start[k]; e < upper_.start[k + 1]; ++e) w[upper_.column[e]] += upper_.magnitude[e] * w[k];
    }
    for (std::size_t k = n; k-- > 0;) {
        for (std::uint32_t e = lower_.start[k]; e < lower_.start[k + 1]; ++e) w[lower_.column[e]] += lower_.magnitude[e] * w[k];
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, row_scale[permutation_[i]] * w[i]);
    return 2.0 * norm * largest;
}

FactorizedSystem::Conditioning FactorizedSystem::screened_conditioning() const {
    if (pivot_ratio_ >= kWidePivotRatio) {
        const double bound = condition_bound();
        if (bound <= kLargeCondition) return {false, bound};
    }
    return conditioning();
}

FactorizedSystem::Conditioning combined(FactorizedSystem::Conditioning a, FactorizedSystem::Conditioning b) {
    return {a.ill || b.ill, std::max(a.estimate, b.estimate)};
}

FactorizedSystem::Conditioning combined_conditioning(const std::vector<const FactorizedSystem*>& systems) {
    std::vector<FactorizedSystem::Conditioning> screened;
    FactorizedSystem::Conditioning result;
    for (const FactorizedSystem* system : systems) {
        screened.push_back(system->screened_conditioning());
        if (screened.back().ill) result = combined(result, screened.back());
    }
    for (std::size_t k = 0; k < systems.size(); ++k) {
        if (screened[k].ill) continue;
        if (!result.ill) {
            result.estimate = std::max(result.estimate, screened[k].estimate);
        } else if (screened[k].estimate > result.estimate) {
            // A bound at most the largest estimate leaves that the largest.
            result = combined(result, systems[k]->conditioning());
        }
    }
    return result;
}

LinearSolution solve_linear(ComplexMatrix a, const ComplexVector& b) { return FactorizedSystem(std::move(a)).solve(b); }

}  // namespace vantrel::workbench
