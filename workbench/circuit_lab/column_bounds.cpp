// Many vectors at once through the factors, the equations or the computed inverse: the bounds of
// |A⁻¹|·w of many w (FactorizedSystem::inverse_bounds), many solves and the computed inverse.
// Every kernel walks its matrix once and applies each entry to all vectors side by side, each
// vector taking the operations of the one-vector kernel in its order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/precision.hpp"
#include "engine/core/text.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/typed_system.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// Lanes columns c to c + Lanes − 1 of sweep(), carried together in registers.
template <std::size_t Lanes, bool kSubtract>
[[gnu::always_inline]] inline void sweep_lanes(double* sum, std::size_t k, std::size_t c, const double* block,
                                               const std::uint32_t* column, const double* factor, std::uint32_t from,
                                               std::uint32_t to) {
    double lane[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) lane[l] = sum[c + l];
    for (std::uint32_t e = from; e < to; ++e) {
        const double f = factor[e];
        const double* value = block + column[e] * k + c;
        for (std::size_t l = 0; l < Lanes; ++l) {
            if constexpr (kSubtract) {
                lane[l] -= f * value[l];
            } else {
                lane[l] += f * value[l];
            }
        }
    }
    for (std::size_t l = 0; l < Lanes; ++l) sum[c + l] = lane[l];
}

// For every column c < k of the block at `block` (entry j of column c at j·k + c), sum[c] ± the
// products factor[e]·block[column[e]·k + c] over e from `from` to `to`, each added (subtracted
// where kSubtract) in that order: what the loop over the same entries makes of one column. The
// columns go eight at a time, then what is left four, two and one at a time.
template <bool kSubtract>
[[gnu::always_inline]] inline void sweep_columns(double* sum, std::size_t k, const double* block,
                                                 const std::uint32_t* column, const double* factor, std::uint32_t from,
                                                 std::uint32_t to) {
    std::size_t c = 0;
    for (; c + 8 <= k; c += 8) sweep_lanes<8, kSubtract>(sum, k, c, block, column, factor, from, to);
    if (c + 4 <= k) {
        sweep_lanes<4, kSubtract>(sum, k, c, block, column, factor, from, to);
        c += 4;
    }
    if (c + 2 <= k) {
        sweep_lanes<2, kSubtract>(sum, k, c, block, column, factor, from, to);
        c += 2;
    }
    if (c < k) sweep_lanes<1, kSubtract>(sum, k, c, block, column, factor, from, to);
}

// sweep_columns compiled for the processor where it has the wider loops, and as built elsewhere:
// nothing is fused, so both form the same doubles.
void sweep_plain(bool subtract, double* sum, std::size_t k, const double* block, const std::uint32_t* column,
                 const double* factor, std::uint32_t from, std::uint32_t to) {
    if (subtract) {
        sweep_columns<true>(sum, k, block, column, factor, from, to);
    } else {
        sweep_columns<false>(sum, k, block, column, factor, from, to);
    }
}

[[gnu::target("fma")]] void sweep_wide(bool subtract, double* sum, std::size_t k, const double* block,
                                       const std::uint32_t* column, const double* factor, std::uint32_t from,
                                       std::uint32_t to) {
    if (subtract) {
        sweep_columns<true>(sum, k, block, column, factor, from, to);
    } else {
        sweep_columns<false>(sum, k, block, column, factor, from, to);
    }
}

template <bool kSubtract>
void sweep(double* sum, std::size_t k, const double* block, const std::uint32_t* column, const double* factor,
           std::uint32_t from, std::uint32_t to) {
    if (from == to) return;
    if (fused_multiply_add()) {
        sweep_wide(kSubtract, sum, k, block, column, factor, from, to);
    } else {
        sweep_plain(kSubtract, sum, k, block, column, factor, from, to);
    }
}

// M·v of every column v of the n×k block `v` for a row-major n×n M into the same layout at `out`:
// each entry's sum from 0, its products added in column order of M, as dense_product forms it.
// `order` holds 0, 1, ..., n − 1.
void dense_columns(const std::vector<double>& matrix, const std::vector<std::uint32_t>& order, std::size_t k,
                   const double* v, double* out) {
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
        double* sum = out + i * k;
        std::fill(sum, sum + k, 0.0);
        sweep<false>(sum, k, v, order.data(), matrix.data() + i * n, 0, static_cast<std::uint32_t>(n));
    }
}

}  // namespace

void FactorizedSystem::magnitude_bounds(const Columns& w, Columns& z) const {
    const std::size_t n = n_, k = w.width;
    z.resize(n, k);
    // Both substitutions in z, as magnitude_bound takes them.
    for (std::size_t i = 0; i < n; ++i) {
        double* sum = z.row(i);
        const double* first = w.row(permutation_[i]);
        std::copy(first, first + k, sum);
        sweep<false>(sum, k, z.value.data(), lower_.column.data(), lower_.magnitude.data(), lower_.start[i], lower_.start[i + 1]);
    }
    for (std::size_t i = n; i-- > 0;) {
        double* sum = z.row(i);
        sweep<false>(sum, k, z.value.data(), upper_.column.data(), upper_.magnitude.data(), upper_.start[i], upper_.start[i + 1]);
        const double pivot = pivot_magnitude_[i];
        for (std::size_t c = 0; c < k; ++c) sum[c] = sum[c] / pivot;
    }
}

void FactorizedSystem::distance_columns(const Columns& z, const std::vector<Cancellation>* distance, Columns& t) const {
    const std::size_t n = n_, k = z.width;
    t.resize(n, k);
    std::fill(t.value.begin(), t.value.end(), 0.0);
    const auto add = [&](const Cancellation& c, double factor) {
        double* sum = t.row(c.row);
        const double* value = z.row(c.column);
        for (std::size_t l = 0; l < k; ++l) sum[l] += factor * value[l];
    };
    if (distance != nullptr) {
        for (const Cancellation& c : *distance) add(c, c.stamped);
        return;
    }
    const double units = stamp_units_ * double_unit_roundoff;
    for (std::size_t i = 0; i < n; ++i) {
        double* sum = t.row(i);
        sweep<false>(sum, k, z.value.data(), given_.column.data(), given_.magnitude.data(), given_.start[i], given_.start[i + 1]);
        for (std::size_t c = 0; c < k; ++c) sum[c] = units * sum[c];
    }
    // units·stamped·z as distance_times groups it: (units·stamped)·z.
    for (const Cancellation& c : excess_) add(c, units * c.stamped);
}

void FactorizedSystem::contractions(const Columns& z, const std::vector<Cancellation>* distance, Columns& out) const {
    const std::size_t n = n_, k = z.width;
    // |L|·|U|·|z| by position, as combined_magnitudes forms it.
    Columns combined;
    combined.resize(n, k);
    for (std::size_t p = 0; p < n; ++p) {
        double* sum = combined.row(p);
        const double pivot = pivot_magnitude_[p];
        const double* own = z.row(p);
        for (std::size_t c = 0; c < k; ++c) sum[c] = pivot * own[c];
        sweep<false>(sum, k, z.value.data(), upper_.column.data(), upper_.magnitude.data(), upper_.start[p], upper_.start[p + 1]);
    }
    for (std::size_t p = n; p-- > 0;) {
        sweep<false>(combined.row(p), k, combined.value.data(), lower_.column.data(), lower_.magnitude.data(), lower_.start[p],
                     lower_.start[p + 1]);
    }
    Columns t;
    distance_columns(z, distance, t);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = position_[i];
        const double units = double_unit_roundoff * elimination_units(p);
        double* sum = t.row(i);
        const double* value = combined.row(p);
        for (std::size_t c = 0; c < k; ++c) sum[c] += units * value[c];
    }
    magnitude_bounds(t, out);
}

template <class Contraction>
FactorizedSystem::Columns FactorizedSystem::certified_columns(const Columns& f, Contraction&& g) const {
    const std::size_t n = n_, k = f.width;
    Columns z;
    z.resize(n, k);
    for (std::size_t e = 0; e < z.value.size(); ++e) z.value[e] = kCertificateStart * f.value[e];
    // The columns still sought, and theirs packed side by side for g.
    std::vector<std::size_t> open(k), still;
    for (std::size_t c = 0; c < k; ++c) open[c] = c;
    std::vector<bool> found(k, false);
    Columns packed, gz;
    for (int round = 0; round < 6 && !open.empty(); ++round) {
        still.clear();
        for (const std::size_t c : open) {
            bool finite = true;
            for (std::size_t i = 0; i < n && finite; ++i) finite = z.row(i)[c] <= kLargest;
            if (finite) still.push_back(c);
        }
        open.swap(still);
        if (open.empty()) break;
        packed.resize(n, open.size());
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t a = 0; a < open.size(); ++a) packed.row(i)[a] = z.row(i)[open[a]];
        }
        g(packed, gz);
        still.clear();
        for (std::size_t a = 0; a < open.size(); ++a) {
            const std::size_t c = open[a];
            bool holds = true;
            for (std::size_t i = 0; i < n && holds; ++i) {
                holds = (f.row(i)[c] + gz.row(i)[a]) * kCertificateMargin <= z.row(i)[c];
            }
            if (holds) {
                found[c] = true;
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) z.row(i)[c] = kCertificateStart * (f.row(i)[c] + gz.row(i)[a]);
            still.push_back(c);
        }
        open.swap(still);
    }
    for (std::size_t c = 0; c < k; ++c) {
        if (found[c]) continue;
        for (std::size_t i = 0; i < n; ++i) z.row(i)[c] = std::numeric_limits<double>::infinity();
    }
    return z;
}

template <class First>
void FactorizedSystem::substitute_block(std::size_t k, Columns& x, First&& first) const {
    const std::size_t n = n_;
    x.resize(n, k);
    // Both substitutions in x, as substitute() takes them.
    for (std::size_t i = 0; i < n; ++i) {
        double* sum = x.row(i);
        first(permutation_[i], sum);
        sweep<true>(sum, k, x.value.data(), lower_.column.data(), lower_.real.data(), lower_.start[i], lower_.start[i + 1]);
    }
    for (std::size_t i = n; i-- > 0;) {
        double* sum = x.row(i);
        sweep<true>(sum, k, x.value.data(), upper_.column.data(), upper_.real.data(), upper_.start[i], upper_.start[i + 1]);
        const double inverse = inverse_pivot_[i].real();
        for (std::size_t c = 0; c < k; ++c) sum[c] = sum[c] * inverse;
    }
}

void FactorizedSystem::substitute_columns(const Columns& b, Columns& x) const {
    if (!real_) throw std::logic_error("A complex network system has no real solution");
    const std::size_t k = b.width;
    if (b.value.size() != n_ * k) fail("Network right-hand side has the wrong size");
    substitute_block(k, x, [&](std::uint64_t row, double* sum) { std::copy_n(b.row(row), k, sum); });
}

void FactorizedSystem::inverse_columns(std::size_t first, std::size_t count, Columns& r) const {
    substitute_block(count, r, [&](std::uint64_t row, double* sum) {
        for (std::size_t c = 0; c < count; ++c) sum[c] = row == first + c ? 1.0 : 0.0;
    });
}

FactorizedSystem::Columns FactorizedSystem::dense_bounds(const Columns& w, const std::vector<Cancellation>* distance) const {
    const std::size_t n = n_;
    const DenseInverse& dense = dense_inverse();
    std::vector<std::uint32_t> order(n);
    for (std::size_t j = 0; j < n; ++j) order[j] = static_cast<std::uint32_t>(j);
    const auto times = [&](const std::vector<double>& matrix, const Columns& v, Columns& out) {
        out.resize(n, v.width);
        dense_columns(matrix, order, v.width, v.value.data(), out.value.data());
    };
    Columns f, moved, shifted;
    times(dense.magnitude, w, f);
    return certified_columns(f, [&](const Columns& z, Columns& gz) {
        times(dense.residual, z, gz);
        distance_columns(z, distance, moved);
        times(dense.magnitude, moved, shifted);
        for (std::size_t e = 0; e < gz.value.size(); ++e) gz.value[e] += shifted.value[e];
    });
}

std::vector<std::vector<double>> FactorizedSystem::inverse_bounds(const std::vector<std::vector<double>>& ws,
                                                                  const std::vector<Cancellation>* distance) const {
    const std::size_t n = n_, k = ws.size();
    Columns w;
    w.resize(n, k);
    for (std::size_t c = 0; c < k; ++c) {
        if (ws[c].size() != n) fail("Network right-hand side has the wrong size");
        for (std::size_t i = 0; i < n; ++i) w.row(i)[c] = ws[c][i];
    }
    const auto column = [n](const Columns& from, std::size_t c) {
        std::vector<double> out(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = from.row(i)[c];
        return out;
    };
    std::vector<std::vector<double>> bounds(k);
    if (n == 0 || k == 0) return bounds;
    Columns f;
    magnitude_bounds(w, f);
    const Columns z = certified_columns(f, [&](const Columns& v, Columns& gz) { contractions(v, distance, gz); });
    // As inverse_bound goes on from its certificate: the columns that want the computed inverse,
    // and whether theirs replaces the certificate's (none found) or closes it (overstated).
    std::vector<std::size_t> dense;
    std::vector<bool> replaced;
    for (std::size_t c = 0; c < k; ++c) {
        bounds[c] = column(z, c);
        const AfterCertificate after = after_certificate(ws[c], bounds[c], distance);
        if (after == AfterCertificate::replace || after == AfterCertificate::close) {
            dense.push_back(c);
            replaced.push_back(after == AfterCertificate::replace);
        }
    }
    if (dense.empty()) return bounds;
    Columns wanted;
    wanted.resize(n, dense.size());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t a = 0; a < dense.size(); ++a) wanted.row(i)[a] = w.row(i)[dense[a]];
    }
    const Columns closer = dense_bounds(wanted, distance);
    for (std::size_t a = 0; a < dense.size(); ++a) {
        std::vector<double>& bound = bounds[dense[a]];
        if (replaced[a]) {
            bound = column(closer, a);
        } else if (!std::isinf(closer.row(0)[a])) {
            for (std::size_t i = 0; i < n; ++i) bound[i] = std::min(bound[i], closer.row(i)[a]);
        }
    }
    return bounds;
}

}  // namespace vantrel::workbench
