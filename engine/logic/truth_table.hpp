// Truth tables of Boolean expressions of up to six variables, answered as a sum of
// minterms, a product of maxterms, or both.
#pragma once

#include <string_view>

#include "engine/core/model.hpp"

namespace vantrel {

// Tabulates the expression in the request's input over every assignment of its variables
// (ascending names, the first one the most significant bit of a row number). The lower-cased
// topic "canonical_pos" or "pos" answers with maxterms, "sop_pos" with both lists, any other
// with minterms. Throws the expression language's messages, or "Offline truth-table
// verification supports up to six variables".
SolutionBundle solve_truth_table(const ProblemSpec& spec, std::string_view topic);

}  // namespace vantrel
