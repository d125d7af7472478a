// Named quantities with units ("Vin = 12 V, R1 = 1 kilohm") and bare number lists turned into
// the circuit and differential-equation solvers' inputs: plain numbers in SI base units, in a
// fixed order, sometimes after a keyword.
#pragma once

#include "engine/core/model.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::interpret {

// A lower-case parameter name and the symbol of its base unit ("V", "Ohm", "A", "F", "H",
// "s"; "" for a dimensionless value).
using Wanted = std::vector<std::pair<std::string, std::string>>;

// One value text ("4.7 kOhm", "1 microfarads", "12") in `unit`: a number followed by nothing,
// the unit itself or the unit behind one SI prefix letter (p n u m k M G).
// Throws "Expected a finite numeric quantity" and
// "Quantity <text> must have units compatible with <unit>".
double quantity(std::string text, const std::string& unit);

// The values of the `wanted` names taken from `fields`, converted to their base units and
// written with 15 significant digits, separated by single blanks.
// Throws "Missing parameter <name>. ..." for the first wanted name absent from `fields`, then
// "Unexpected parameter <key>; ..." for the first (in ascending order) name not wanted.
std::string named_values(const std::map<std::string, std::string>& fields, const Wanted& wanted);

// The canonical input of the circuit topic `spec.topic` built from the clean question text
// `text` (named values, or bare numbers with an optional leading keyword); a nodal netlist is
// kept as it is, its lines joined by ';'. `question` is read only for the word "norton".
std::string circuit_input(const ProblemSpec& spec, const std::string& question, std::string text);

}  // namespace vantrel::interpret
