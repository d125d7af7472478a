// The quantities the laboratory prints, each computed from a bounded solution (refinement.hpp)
// with a bound of its own: node voltages, element currents, voltages across elements, complex
// powers and whatever a study forms from them. A bound grows by the bounds of the terms that
// form the quantity, so a current that is the difference of two equal node voltages comes out
// no larger than its bound.
#pragma once

#include <vector>

#include "engine/core/precision.hpp"
#include "engine/core/wide_complex.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/refinement.hpp"

namespace vantrel::workbench {

// An exact number and a number within a few units of the Wide's last place (a typed value, or
// one formed from typed values by a few operations).
BoundedComplex exact(std::complex<double> z);
Bounded typed(Wide value);

// A double value within `error` (a bound on each part's distance from the exact value).
BoundedComplex within(std::complex<double> z, double error);

// The network's unknowns as bounded numbers: each part of unknown i within bound[i].
std::vector<BoundedComplex> bounded(const BoundedSolution& solution);

// Unknown `unknown` of x, 0 for ground (-1).
BoundedComplex at(const std::vector<BoundedComplex>& x, int unknown);
BoundedComplex at(const BoundedSolution& solution, int unknown);

// The part's current from `a` to `b` by its own law, from the bounded unknowns x; `state` is a
// transient capacitor's previous voltage (as typed and carried, within its bound `state_bound`).
BoundedComplex bounded_current(const Network& network, const Part& part, const Terminals& ends,
                               const std::vector<BoundedComplex>& x, DoubleDouble state = {},
                               double state_bound = 0.0);

// The source's excitation as typed: its magnitude at its phase in AC, its value otherwise.
BoundedComplex bounded_excitation(const Network& network, const Part& part);

// The largest unknown of a solution, in magnitude: the scale the values it forms are zero on. The
// unknowns of a network's equations share one scale, as their rounding does: a node voltage
// that a source pins to zero while currents circulate is zero on the scale of those currents.
Wide solution_scale(const BoundedSolution& solution);

// The magnitude of a bounded complex number's value, from above.
Wide modulus_bound(const BoundedComplex& z);

}  // namespace vantrel::workbench
