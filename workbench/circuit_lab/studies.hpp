// The four network studies of the laboratory, each on a DC or single-frequency AC network read
// by the "network_study" entry, which hands every study the whole study document. Each returns
// a bundle with its answer, steps, chart and verification record; a missed tolerance marks the
// bundle verification_failed instead of failing. The steps of the port, superposition and
// sensitivity studies end with the network's equations (append_equations) from the equations
// they solved; the entry appends the sweep's, whose solves are at other frequencies.
#pragma once

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/network.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

class Equations;

// Thévenin and Norton equivalents between "positive" and "negative" (default "0"), the
// maximum available power, and a probe load ("load_real", "load_imag") solved both on the full
// network and on the equivalent. Throws "The equivalent-circuit port needs two distinct nodes",
// "Could not allocate an internal test-source name", the probe-load messages and the solver's.
SolutionBundle port_equivalent(const Network& network, const Json& study);

// The contribution of every independent source (1–16 of them) to the node "observe", each
// solved with the one factorisation of the network and all summed back against the full
// solution. Throws "Superposition needs 1–16 independent sources" and the solver's messages.
SolutionBundle superposition_study(const Network& network, const Json& study);

// The observed node's phasor at "count" (2–256, default 64) logarithmically spaced frequencies
// from the network's frequency to "frequency_high" (default 100000 Hz), each a verified
// operating point. Throws "A frequency sweep requires AC analysis", the range and work-budget
// messages and the solver's.
SolutionBundle sweep_study(Network network, const Json& study);

// The derivative of the observed node's voltage with respect to every part's value, from the
// differentiated nodal equations, each checked against a four-point central difference of
// re-solved networks within the rounding measured in both, and the first-order change for a
// common "tolerance" (default 0.01).
// Throws "Component tolerance must be a fraction in (0, 0.5]", the work-budget message and the
// solver's.
SolutionBundle sensitivity_study(const Network& network, const Json& study);

// append_equations with the network's DC or AC equations as a study solved them (no extra
// admittances): their double coefficients from its factors and their typed ones formed once.
void append_equations(SolutionBundle& bundle, Equations& equations);

}  // namespace vantrel::workbench
