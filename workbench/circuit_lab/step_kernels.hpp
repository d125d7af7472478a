// The loops a transient step runs over its rows, four rows at a time where the processor allows:
// each row the same double operations, in the same order, as one row alone.
#pragma once

#include <cstddef>

#include "workbench/circuit_lab/typed_system.hpp"

namespace vantrel::workbench {

// Per row i (n of them): the magnitude of its forcing, twice the sizes of its coefficients, its
// units of the pairs' rounding per term, its residual per unit of a correction's largest entry,
// and the sizes of its coefficients. The arrays are the caller's.
struct RowResidualTerms {
    const double* magnitude;
    const double* doubled;
    const double* units;
    const double* per_correction;
    const double* sizes;
    std::size_t n;
};

// The largest over the rows of (correction·per_correction_i·(1 + 2^-40) + 2·pairs_i) / sizes_i,
// pairs_i = units_i·(2^-106·size_i + the smallest subnormal) where the row's size
// size_i = magnitude_i + doubled_i·largest is above 0, and 0 where it is not: the largest of
// those quotients that are not NaN (0 where there are none), as std::max finds it from 0 up in
// any order. Each quotient is the doubles' operations in that order, lane by lane.
double largest_row_residual(const RowResidualTerms& rows, double largest, double correction);

// x_i.re += e_i·scale for the first n rows, as quick_sum adds the pair {e_i·scale, 0}, with the
// largest |e_i·scale| into `step` and the largest |x_i.re.hi| after into `size`, each as std::max
// finds it from the value it holds up (a NaN is passed over). The imaginary parts are untouched.
void add_real_correction(const double* e, double scale, std::size_t n, ExtendedComplex* x, double& step, double& size);

// typed_j.re = two_sum(next_j, (typed_j.re.hi − x_j) + typed_j.re.lo) for the first n rows: the
// next start of a run, the double solution `next` with the difference of the runs at the step
// whose double solution is x. The imaginary parts are untouched.
void carry_difference(const double* x, const double* next, std::size_t n, ExtendedComplex* typed);

// The largest |v_i| of the first n values, or infinity where one of them is not finite.
double finite_extent(const double* v, std::size_t n);

}  // namespace vantrel::workbench
