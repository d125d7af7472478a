// Closed-form circuits read from one-line keyword inputs: the voltage divider, source
// transformation, superposition of two sources and the network theorems.
#pragma once

#include "engine/core/model.hpp"

namespace vantrel {

// Reads "Vin R1 R2" (both resistances positive). The bundle's topic is the request's topic, or
// "voltage_divider" when that is empty.
SolutionBundle solve_voltage_divider(const ProblemSpec& spec);

// Reads "thevenin V R" or "norton I R", in any letter case, with R positive.
SolutionBundle solve_source_transformation(const ProblemSpec& spec);

// Reads "superposition V1 R1 V2 R2 Rload", in any letter case, with every resistance positive.
SolutionBundle solve_superposition(const ProblemSpec& spec);

// Reads "thevenin Vth Rth Rload", "norton In Rn Rload" or "maximum_power Vth Rth"; the keyword,
// not the topic, chooses the theorem.
SolutionBundle solve_network_theorems(const ProblemSpec& spec);

}  // namespace vantrel
