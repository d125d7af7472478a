/*
 * Turns a refined solution into bounded complex numbers and recomputes quantities from the values
 * as typed, with each result carrying a bound. Unknowns come from a BoundedSolution, where one
 * bound per unknown covers both its real and imaginary parts. BoundedLaws gives laws::current
 * bounded resistor, capacitor, gain and source terms, so a current's bound grows with each
 * operation that forms it. solution_scale and modulus_bound reduce values to plain magnitudes.
 */
#include "workbench/circuit_lab/quantities.hpp"

#include <algorithm>
#include <cmath>

#include "workbench/circuit_lab/element_laws.hpp"
#include "workbench/circuit_lab/unit_phasor.hpp"

namespace vantrel::workbench {
namespace {

// A value formed from typed numbers by a few Wide operations is within this many units of the
// Wide's last place.
constexpr Wide kTypedUnits = 8 * static_cast<Wide>(wide_unit_roundoff);

// The imaginary part is a default Bounded, so the result is purely real.
BoundedComplex real_part(const Bounded& x) { return {x, {}}; }

}  // namespace

BoundedComplex exact(std::complex<double> z) {
    // Both parts get a bound of 0: the double is taken as the exact value.
    return {{static_cast<Wide>(z.real()), 0}, {static_cast<Wide>(z.imag()), 0}};
}

BoundedComplex within(std::complex<double> z, double error) {
    const auto e = static_cast<Wide>(error);
    return {{static_cast<Wide>(z.real()), e}, {static_cast<Wide>(z.imag()), e}};
}

// The bound is relative to the magnitude, so a typed 0 is exact; for example, value 2 gets the
// bound 16·wide_unit_roundoff.
Bounded typed(Wide value) { return {value, kTypedUnits * wide_abs(value)}; }

namespace {

BoundedComplex unknown_of(const BoundedSolution& solution, std::size_t i) {
    const auto bound = static_cast<Wide>(solution.bound[i]);
    // One bound per unknown serves both its real and imaginary parts.
    return {{wide(solution.x[i].re), bound}, {wide(solution.x[i].im), bound}};
}

}  // namespace

std::vector<BoundedComplex> bounded(const BoundedSolution& solution) {
    std::vector<BoundedComplex> x;
    x.reserve(solution.x.size());
    for (std::size_t i = 0; i < solution.x.size(); ++i) x.push_back(unknown_of(solution, i));
    return x;
}

BoundedComplex at(const std::vector<BoundedComplex>& x, int unknown) {
    // A negative unknown stands for ground, whose voltage is a default BoundedComplex.
    return unknown < 0 ? BoundedComplex{} : x[static_cast<std::size_t>(unknown)];
}

BoundedComplex at(const BoundedSolution& solution, int unknown) {
    return unknown < 0 ? BoundedComplex{} : unknown_of(solution, static_cast<std::size_t>(unknown));
}

BoundedComplex bounded_excitation(const Network& network, const Part& part) {
    const Bounded value = typed(exact_value(part));
    // Outside AC the phase is ignored and the excitation is real.
    if (network.analysis != "ac") return real_part(value);
    const WideComplex unit = unit_phasor(exact_phase(part));
    // Each part of the unit phasor is treated as typed, so its relative bound enters the product.
    return {value * typed(unit.re), value * typed(unit.im)};
}

namespace {

// The element laws from the values as typed, each coefficient within its bound; `state` is a
// transient capacitor's previous voltage within `state_bound`.
struct BoundedLaws {
    const Network& network;
    const std::vector<BoundedComplex>& x;
    DoubleDouble state;
    double state_bound = 0.0;

    BoundedComplex at(int unknown) const { return workbench::at(x, unknown); }
    BoundedComplex resistor(const Part& part, const BoundedComplex& across) const {
        const Bounded value = typed(exact_value(part));
        return {across.re / value, across.im / value};
    }
    BoundedComplex capacitor(const Part& part, const BoundedComplex& across, double) const {
        const Bounded value = typed(exact_value(part));
        if (network.analysis == "ac") {
            // The susceptance is 2πfC; multiplying it by j·across gives the AC current.
            const Bounded susceptance = typed(2 * wide_pi * typed_wide(network.frequency)) * value;
            return BoundedComplex{{}, susceptance} * across;
        }
        if (network.analysis == "transient") {
            // The transient step's conductance is C/h, applied to the voltage across minus the
            // previous voltage, which carries its own bound.
            const Bounded conductance = value / typed(typed_wide(network.step));
            return real_part(conductance) *
                   (across - BoundedComplex{{wide(state), static_cast<Wide>(state_bound)}, {}});
        }
        // In DC a capacitor draws no current.
        return {};
    }
    BoundedComplex gain(const Part& part, const BoundedComplex& input) const {
        return real_part(typed(exact_value(part))) * input;
    }
    BoundedComplex source(const Part& part) const { return bounded_excitation(network, part); }
};

}  // namespace

BoundedComplex bounded_current(const Network& network, const Part& part, const Terminals& ends,
                               const std::vector<BoundedComplex>& x, DoubleDouble state, double state_bound) {
    return laws::current(BoundedLaws{network, x, state, state_bound}, part, ends, 0.0);
}

// |re|+|im| is never below the modulus, so it bounds it from above; for example, 3+4i gives 7, not
// 5.
Wide modulus_bound(const BoundedComplex& z) { return wide_abs(z.re.value) + wide_abs(z.im.value); }

Wide solution_scale(const BoundedSolution& solution) {
    // A scale needs no more than a few digits: the pairs' high parts.
    double largest = 0.0;
    // Only the high parts are summed; for example, an unknown of 3+4i counts as 7.
    for (const ExtendedComplex& z : solution.x) largest = std::max(largest, std::fabs(z.re.hi) + std::fabs(z.im.hi));
    return largest;
}

}  // namespace vantrel::workbench
