// A network's equations from its values as typed, to about 106 bits: what a refinement measures
// the residual of a double solution against, so that the laboratory answers for the network the
// student typed and not for its values rounded to doubles. The same element table stamps them
// as the double system (element_stamps.hpp); a value that a study has set is taken as its double.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/double_double.hpp"
#include "engine/core/wide_complex.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/solver.hpp"

namespace vantrel::workbench {

struct ExtendedComplex {
    DoubleDouble re;
    DoubleDouble im;
};

inline ExtendedComplex operator-(const ExtendedComplex& z) { return {-z.re, -z.im}; }
inline ExtendedComplex extended(std::complex<double> z) { return {{z.real(), 0.0}, {z.imag(), 0.0}}; }
inline WideComplex wide(const ExtendedComplex& z) { return {wide(z.re), wide(z.im)}; }
inline std::complex<double> narrow(const ExtendedComplex& z) { return {z.re.hi + z.re.lo, z.im.hi + z.im.lo}; }
std::vector<ExtendedComplex> extended_vector(const ComplexVector& x);

// The matrix by its entries in rows of ascending columns: each the sum of the coefficients
// stamped into it, and `magnitude`, the sum of their moduli, which the rounding of the typed
// values reaches even where they cancel. `real` when no entry has an imaginary part.
struct TypedMatrix {
    std::size_t size = 0;
    bool real = true;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> column;
    std::vector<ExtendedComplex> value;
    std::vector<double> magnitude;

    // The nearest doubles of the nonzero entries, for a factorisation of the equations as typed.
    SparseMatrix nearest() const;
};

// A right-hand side: per row its value and the sum of the moduli of the terms it was formed from.
struct TypedVector {
    bool real = true;
    std::vector<ExtendedComplex> value;
    std::vector<double> magnitude;
};

// An admittance between two unknowns (-1 for ground) that is no element of the network: a
// study's load.
struct TypedAdmittance {
    int a = -1;
    int b = -1;
    WideComplex value;
};

// The equations' matrix of the network's analysis ("dc", "ac" or a transient step), with the
// `extra` admittances.
TypedMatrix typed_matrix(const Network& network, const std::vector<Terminals>& ends,
                         const std::vector<TypedAdmittance>& extra = {});

// typed_matrix of a DC or AC network for a run of analyses that change nothing but its frequency
// (a sweep): its coefficients stamped and ordered once, those of the frequency (the capacitors'
// and inductors') formed again for each matrix. Keeps the network by reference and reads its
// frequency when a matrix is formed; for one thread.
class TypedStamps {
public:
    TypedStamps(const Network& network, const std::vector<Terminals>& ends);
    ~TypedStamps();
    TypedStamps(const TypedStamps&) = delete;
    TypedStamps& operator=(const TypedStamps&) = delete;

    // typed_matrix(network, ends) at the network's frequency now.
    TypedMatrix matrix() const;
    // The same into `into`, which is empty or holds a matrix of these stamps at any frequency:
    // the entries of no capacitance or inductance, the same at every frequency, are copied only
    // into an empty one.
    void matrix(TypedMatrix& into) const;
    // The entries (indexes into a matrix's lists) that matrix(into) sums again, ascending: those a
    // capacitance or an inductance enters.
    const std::vector<std::uint32_t>& varying_entries() const { return varying_entries_; }

    struct Stamped;

private:
    // The coefficients from `first` to `last` of ordered_, summed into entry `entry`, one of them
    // at least of the frequency.
    struct Varying {
        std::size_t first;
        std::size_t last;
        std::size_t entry;
    };

    const Network* network_;
    std::vector<Stamped> ordered_;  // by row, then column, then the order they were stamped in
    TypedMatrix fixed_;             // the sums at the frequency of construction
    bool fixed_real_ = true;        // whether the entries of no capacitance or inductance are real
    std::vector<Varying> varying_;
    std::vector<std::uint32_t> varying_entries_;
};

// The forcing of a network as typed: its sources, and in a transient the companion sources of
// its capacitors and inductors, which depend on the state of the step before. Built once per
// network; fill() and refill() allocate nothing once `rhs` has its size.
class TypedForcing {
public:
    TypedForcing(const Network& network, const std::vector<Terminals>& ends);

    // The right-hand side with each capacitor's previous voltage and each inductor's previous
    // current in `state` (per part; read only for a transient's capacitors and inductors).
    void fill(const std::vector<DoubleDouble>& state, TypedVector& rhs) const;
    // Per companion, which of its rows no companion before it drives (bit 1 row_a, bit 2 row_b),
    // in the order fill() adds them: the rows refill() forms from the sources again; bit 4 where
    // row_a is such a row and holds no source (its sources' pair and magnitude are +0).
    std::vector<std::uint8_t> first_drivers() const;
    // fill() into an `rhs` that a fill() of this forcing formed before, with any state and
    // `first` its first_drivers(): only the rows the companions drive are formed again, the
    // others holding the sources already.
    void refill(const std::vector<DoubleDouble>& state, const std::vector<std::uint8_t>& first, TypedVector& rhs) const;
    // The right-hand side of a DC or AC analysis.
    TypedVector steady() const&;
    // The same from a forcing formed for it alone, which gives its storage up.
    TypedVector steady() &&;
    // A capacitor's or inductor's state carried into the forcing: (C/h)·v_prev driven into node a
    // and out of node b, or −(L/h)·i_prev on the inductor's branch row.
    struct Companion {
        std::size_t part;
        int row_a;  // a capacitor's terminals, or an inductor's branch row in row_a
        int row_b;
        DoubleDouble coefficient;  // C/h, or -L/h
        bool inductor;
    };
    const std::vector<Companion>& companions() const { return companions_; }

private:
    TypedVector sources_;
    std::vector<Companion> companions_;
};

// Whether the processor has fused multiply-add. The loops of a step are compiled for it as well
// as for any processor, the same operations in the same order: the same bits either way (nothing
// is fused that the source does not fuse), in the fewer instructions its three-operand forms take.
bool fused_multiply_add();

// b − A·x and, per row, |b| + Σ|A|·|x| (by the entries' magnitudes), for x given to about 106
// bits: compensated sums whose error stays within a few units of 2^-106 of that size. `r` and
// `size` keep their storage.
void typed_residual(const TypedMatrix& a, const TypedVector& b, const std::vector<ExtendedComplex>& x, ComplexVector& r,
                    std::vector<double>& size);

// The same for real equations, forcing and x: the real parts of b − A·x alone, without sizes.
// Returns the largest |r_i| as std::max finds it from 0 up (a NaN is passed over).
double typed_residual(const TypedMatrix& a, const TypedVector& b, const std::vector<ExtendedComplex>& x,
                      std::vector<double>& r);

}  // namespace vantrel::workbench
