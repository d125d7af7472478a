// The DC nodal netlist solver: ideal voltage sources and resistors in a semicolon-separated
// netlist, solved by modified nodal analysis, and the dense solver it shares with the mesh
// solver.
#pragma once

#include <vector>

#include "engine/core/model.hpp"

namespace vantrel {

// Reads the request's input as "V id plus minus volts; R id from to ohms; ..." (ground is "0" or
// any case of "gnd") and answers every node voltage in name order. At most 32 non-ground
// nodes, 16 sources and 128 elements. Throws the netlist's messages on any fault.
SolutionBundle solve_nodal_netlist(const ProblemSpec& spec);

// x with A·x = b by Gauss–Jordan elimination with partial pivoting. Throws "Invalid linear
// system" when A's row count differs from b's size and "Circuit matrix is singular or
// disconnected" when a pivot is below 1e-12. Requires a square A.
std::vector<double> solve_numeric_system(std::vector<std::vector<double>> a, std::vector<double> b);

}  // namespace vantrel
