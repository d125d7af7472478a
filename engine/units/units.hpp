// SI unit conversion between units of one physical dimension (the "engineering" domain).
#pragma once

#include <string>

#include "engine/core/model.hpp"

namespace vantrel {

struct UnitScale {
    std::string dimension;
    double factor = 1.0;  // multiplier from the unit to its base symbol
};

// Looks up a base symbol, or a decimal prefix followed by one: a one-byte prefix, or micro
// written as the micro sign or the Greek mu (as well as 'u'). Throws
// "Unsupported unit. Use case-sensitive SI prefixes, such as mV or MOhm." otherwise.
UnitScale lookup_unit(std::string symbol);

// Reads "value from_unit to_unit"; ignores the topic. Verified by converting back.
SolutionBundle solve_conversion(const ProblemSpec& spec);

}  // namespace vantrel
