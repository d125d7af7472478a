/*
 * Counts the tokens of a number list and words the message for a list that goes over its limit.
 */
#include "workbench/signals/budget.hpp"

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

std::size_t count_values(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; !next_list_token(text, at).empty();) ++count;
    return count;
}

std::string over_budget(std::size_t given, std::size_t budget) {
    // Given 130 against a budget of 100, this reads "maximum 100; 130 given, 30 over: remove 30 of
    // them".
    const std::string over = std::to_string(given - budget);
    return "maximum " + std::to_string(budget) + "; " + std::to_string(given) + " given, " + over +
           " over: remove " + over + " of them";
}

}  // namespace vantrel::workbench
