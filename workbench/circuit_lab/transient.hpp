// Fixed-step backward-Euler integration of a network from its initial capacitor voltages and
// inductor currents, with the sources switched on at t = 0. The companion matrix is factorised
// once per run; every step is solved and replayed against the element laws.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "workbench/circuit_lab/network.hpp"
#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// One recorded point of the observed node.
struct TimePoint {
    double time = 0.0;   // s
    double volts = 0.0;  // the node voltage as the double run computed it
    Bounded exact;       // the same from the run of the values as typed
};

// The product of two m×m matrices of centres and radii (row-major, c1 ± r1 times c2 ± r2) into
// c ± r, the rounding of the product carried in its radii. c and r are neither input.
void interval_product(const std::vector<double>& c1, const std::vector<double>& r1, const std::vector<double>& c2,
                      const std::vector<double>& r2, std::size_t m, std::vector<double>& c, std::vector<double>& r);

// A run computes every step twice: in doubles, whose solutions are checked against the element
// laws and recorded, and from the values as typed with its state carried in pairs of doubles,
// each step refined (refinement.hpp) from the double one. The bound of a step of the second run
// carries the rounding of every earlier step through the state, with the growth the companion
// coefficients and a certified bound of the inverse allow it.
struct Transient {
    ComplexVector x;                // solution of the last step
    Memory memory;                  // the memory the last step was computed with
    std::vector<TimePoint> points;  // recorded points
    // The largest solve residual of all steps, measured in a run that records; a run that does
    // not shows none, and keeps only its refusals (FactorizedSystem::admit).
    double max_residual = 0.0;
    double max_kcl = 0.0;           // largest replay KCL residual of all steps, in a run that records
    FactorizedSystem::Conditioning conditioning;  // of the companion matrix, when recording
    std::vector<double> rounding;                 // the bound of x's rounding (FactorizedSystem::rounding_bounds)
    BoundedSolution exact;                        // the last step of the run of the values as typed
    std::vector<DoubleDouble> exact_state;        // per part, the typed state that step was computed with
    // The largest unknown of any step and the largest initial state: the scale every value of the
    // run is formed from, and is zero on.
    double scale = 0.0;
};

// The memory at t = 0: 0 for every capacitor and inductor, then the options' "initial" object.
// Throws "Expected an object", "Initial conditions apply only to transient analysis" (a member
// in another analysis), "Initial condition must name a capacitor voltage or inductor current:
// <key>", "Expected a finite number" or "Initial condition is too large" (above 1e9).
Memory initial_memory(const Network& network, const Json& options);

// Runs `steps` steps of the network's step h (nothing for steps <= 0), each in real arithmetic
// with nothing allocated per step. Records (i·h, Re V(observe)) when `record`: every step below
// 400 steps, else the first, the last and every multiple of steps / 200. `observe` is "0" or a
// node of the network. Throws the solver's messages and "Transient branch-law replay failed;
// reduce scaling or review the circuit" for a step whose KCL or voltage laws miss 1e-7 beyond
// the allowance of the step's own rounding.
Transient integrate(const Network& network, const Json& options, int steps, std::string_view observe, bool record);

// The network's natural frequencies s, each as often as it is a root: the finite roots of
// det(G + s·E), G its equations as a DC analysis stamps them (an inductor a short, a capacitor
// open) and E its capacitances and inductances. However fast, a mode of the capacitor voltages
// and inductor currents is one; what the equations hold without dynamics is none (a capacitor
// across a source, an inductor whose current KCL fixes, parts that carry nothing). A remainder
// that rounding leaves of a zero is told apart by the magnitudes it was formed from, never by
// the step. Requires a transient network; throws the solver's messages for its companion
// matrix, whose acceptance makes the roots well defined.
ComplexVector natural_frequencies(const Network& network);

// How far the network's step h is from resolving its dynamics: the largest |h·s| over its
// natural frequencies s (1/|s| is a time constant, or the period over 2π of a ringing mode); 0
// for a network without any. Throws as natural_frequencies.
double step_resolution(const Network& network);

}  // namespace vantrel::workbench
