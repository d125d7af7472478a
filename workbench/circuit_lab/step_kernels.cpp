#include "workbench/circuit_lab/step_kernels.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "workbench/circuit_lab/typed_system.hpp"

namespace vantrel::workbench {
namespace {

// Four rows at once, each lane the same double operations as one row alone (the rows are
// independent), and a maximum over the rows taken lane by lane: the maximum of values that are
// not NaN does not depend on the order they are met in (std::max keeps the running value against
// a NaN, and so does each lane).
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = decltype(Lanes{} < Lanes{});

[[gnu::always_inline]] inline double row_quotient(const RowResidualTerms& rows, std::size_t i, double largest,
                                                  double correction) {
    const double size = rows.magnitude[i] + rows.doubled[i] * largest;
    const double pairs =
        size > 0.0 ? rows.units[i] * (0x1p-106 * size + std::numeric_limits<double>::denorm_min()) : 0.0;
    return (correction * rows.per_correction[i] * (1.0 + 0x1p-40) + 2.0 * pairs) / rows.sizes[i];
}

[[gnu::always_inline]] inline double largest_quotient(const RowResidualTerms& rows, double largest, double correction) {
    const Lanes zero{};
    const Lanes big{largest, largest, largest, largest};
    const Lanes scaled{correction, correction, correction, correction};
    const double unit = 0x1p-106, smallest = std::numeric_limits<double>::denorm_min(), margin = 1.0 + 0x1p-40;
    const Lanes units_of{unit, unit, unit, unit};
    const Lanes floor{smallest, smallest, smallest, smallest};
    const Lanes widened{margin, margin, margin, margin};
    const Lanes two{2.0, 2.0, 2.0, 2.0};
    // Lanes are handed by reference, and their bits cast as vectors: a vector passed by value
    // would take an ABI the processor the code is compiled for may lack.
    const auto load = [](Lanes& lanes, const double* values) { std::memcpy(&lanes, values, sizeof lanes); };
    Lanes residual = zero, magnitude, doubled, units, per_correction, sizes;
    std::size_t i = 0;
    for (; i + 4 <= rows.n; i += 4) {
        load(magnitude, rows.magnitude + i);
        load(doubled, rows.doubled + i);
        load(units, rows.units + i);
        load(per_correction, rows.per_correction + i);
        load(sizes, rows.sizes + i);
        const Lanes size = magnitude + doubled * big;
        // The pairs' rounding where the size is above 0, +0 where it is not (or NaN).
        const Lanes rounding = units * (units_of * size + floor);
        const LaneMask counted = (size > zero) & (LaneMask)rounding;
        const Lanes pairs = (Lanes)counted;
        const Lanes quotient = (scaled * per_correction * widened + two * pairs) / sizes;
        // std::max(residual, quotient) lane by lane: the quotient where it is above.
        const LaneMask above = residual < quotient;
        const LaneMask taken = (above & (LaneMask)quotient) | (~above & (LaneMask)residual);
        residual = (Lanes)taken;
    }
    double largest_residual = 0.0;
    for (int lane = 0; lane < 4; ++lane) largest_residual = std::max(largest_residual, residual[lane]);
    for (; i < rows.n; ++i) largest_residual = std::max(largest_residual, row_quotient(rows, i, largest, correction));
    return largest_residual;
}

[[gnu::always_inline]] inline void add_correction(const double* e, double scale, std::size_t n, ExtendedComplex* x,
                                                  double& step, double& size) {
    const Lanes zero{};
    const Lanes scaled{scale, scale, scale, scale};
    const auto magnitude_bits = static_cast<std::int64_t>(~(std::uint64_t{1} << 63));
    const LaneMask magnitude{magnitude_bits, magnitude_bits, magnitude_bits, magnitude_bits};
    Lanes steps = zero, sizes = zero, correction;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ExtendedComplex* const z = x + i;
        std::memcpy(&correction, e + i, sizeof correction);
        const Lanes term = correction * scaled;
        const Lanes hi{z[0].re.hi, z[1].re.hi, z[2].re.hi, z[3].re.hi};
        const Lanes lo{z[0].re.lo, z[1].re.lo, z[2].re.lo, z[3].re.lo};
        // quick_sum(x, {term, 0}): the high parts' two_sum, then the two_sum of its sum and the
        // rest, the low parts added to its error in that order.
        const Lanes high = hi + term;
        const Lanes high_b = high - hi;
        const Lanes high_a = high - high_b;
        const Lanes error = (hi - high_a) + (term - high_b);
        const Lanes rest = error + lo + zero;
        const Lanes sum = high + rest;
        const Lanes sum_b = sum - high;
        const Lanes sum_a = sum - sum_b;
        const Lanes sum_error = (high - sum_a) + (rest - sum_b);
        for (int k = 0; k < 4; ++k) z[k].re = {sum[k], sum_error[k]};
        // std::max of the running value and |term|, |sum| lane by lane: the new one where it is above.
        const Lanes term_size = (Lanes)((LaneMask)term & magnitude);
        const Lanes sum_size = (Lanes)((LaneMask)sum & magnitude);
        const LaneMask step_above = steps < term_size;
        const LaneMask size_above = sizes < sum_size;
        steps = (Lanes)((step_above & (LaneMask)term_size) | (~step_above & (LaneMask)steps));
        sizes = (Lanes)((size_above & (LaneMask)sum_size) | (~size_above & (LaneMask)sizes));
    }
    if (i > 0) {
        for (int k = 0; k < 4; ++k) {
            step = std::max(step, steps[k]);
            size = std::max(size, sizes[k]);
        }
    }
    for (; i < n; ++i) {
        const double term = e[i] * scale;
        x[i].re = quick_sum(x[i].re, DoubleDouble{term, 0.0});
        step = std::max(step, std::fabs(term));
        size = std::max(size, std::fabs(x[i].re.hi));
    }
}

void added_plain(const double* e, double scale, std::size_t n, ExtendedComplex* x, double& step, double& size) {
    add_correction(e, scale, n, x, step, size);
}

[[gnu::target("fma")]] void added_fused(const double* e, double scale, std::size_t n, ExtendedComplex* x, double& step,
                                        double& size) {
    add_correction(e, scale, n, x, step, size);
}

[[gnu::always_inline]] inline void carry(const double* x, const double* next, std::size_t n, ExtendedComplex* typed) {
    Lanes solved, started;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        ExtendedComplex* const z = typed + j;
        std::memcpy(&solved, x + j, sizeof solved);
        std::memcpy(&started, next + j, sizeof started);
        const Lanes hi{z[0].re.hi, z[1].re.hi, z[2].re.hi, z[3].re.hi};
        const Lanes lo{z[0].re.lo, z[1].re.lo, z[2].re.lo, z[3].re.lo};
        const Lanes drift = (hi - solved) + lo;
        // two_sum(next, drift).
        const Lanes sum = started + drift;
        const Lanes drift_part = sum - started;
        const Lanes next_part = sum - drift_part;
        const Lanes error = (started - next_part) + (drift - drift_part);
        for (int k = 0; k < 4; ++k) z[k].re = {sum[k], error[k]};
    }
    for (; j < n; ++j) typed[j].re = two_sum(next[j], (typed[j].re.hi - x[j]) + typed[j].re.lo);
}

void carried_plain(const double* x, const double* next, std::size_t n, ExtendedComplex* typed) {
    carry(x, next, n, typed);
}

[[gnu::target("fma")]] void carried_fused(const double* x, const double* next, std::size_t n, ExtendedComplex* typed) {
    carry(x, next, n, typed);
}

// The maximum of finite magnitudes does not depend on the order they are met in, and one value
// that is not finite decides the whole.
[[gnu::always_inline]] inline double extent(const double* v, std::size_t n) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    const auto magnitude_bits = static_cast<std::int64_t>(~(std::uint64_t{1} << 63));
    const LaneMask magnitude{magnitude_bits, magnitude_bits, magnitude_bits, magnitude_bits};
    const Lanes finite{kLargest, kLargest, kLargest, kLargest};
    Lanes largest{}, values;
    LaneMask outside{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(&values, v + i, sizeof values);
        const Lanes size = (Lanes)((LaneMask)values & magnitude);
        outside |= ~(size <= finite);
        const LaneMask above = largest < size;
        largest = (Lanes)((above & (LaneMask)size) | (~above & (LaneMask)largest));
    }
    double result = 0.0;
    for (int k = 0; k < 4 && i > 0; ++k) {
        if (outside[k] != 0) return std::numeric_limits<double>::infinity();
        result = std::max(result, largest[k]);
    }
    for (; i < n; ++i) {
        const double size = std::fabs(v[i]);
        if (!(size <= kLargest)) return std::numeric_limits<double>::infinity();
        result = std::max(result, size);
    }
    return result;
}

double extent_plain(const double* v, std::size_t n) { return extent(v, n); }

[[gnu::target("fma")]] double extent_fused(const double* v, std::size_t n) { return extent(v, n); }

double largest_plain(const RowResidualTerms& rows, double largest, double correction) {
    return largest_quotient(rows, largest, correction);
}

[[gnu::target("fma")]] double largest_fused(const RowResidualTerms& rows, double largest, double correction) {
    return largest_quotient(rows, largest, correction);
}

}  // namespace

double largest_row_residual(const RowResidualTerms& rows, double largest, double correction) {
    return fused_multiply_add() ? largest_fused(rows, largest, correction) : largest_plain(rows, largest, correction);
}

void add_real_correction(const double* e, double scale, std::size_t n, ExtendedComplex* x, double& step, double& size) {
    if (fused_multiply_add()) return added_fused(e, scale, n, x, step, size);
    added_plain(e, scale, n, x, step, size);
}

void carry_difference(const double* x, const double* next, std::size_t n, ExtendedComplex* typed) {
    if (fused_multiply_add()) return carried_fused(x, next, n, typed);
    carried_plain(x, next, n, typed);
}

double finite_extent(const double* v, std::size_t n) {
    return fused_multiply_add() ? extent_fused(v, n) : extent_plain(v, n);
}

}  // namespace vantrel::workbench
