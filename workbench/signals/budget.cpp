#include "workbench/signals/budget.hpp"

#include "engine/core/chars.hpp"

namespace vantrel::workbench {

std::size_t count_values(std::string_view text) {
    const auto separates = [](char c) { return is_space(c) || c == ',' || c == ';' || c == '[' || c == ']'; };
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (separates(text[at])) {
            ++at;
            continue;
        }
        ++count;
        while (at < text.size() && !separates(text[at])) ++at;
    }
    return count;
}

std::string over_budget(std::size_t given, std::size_t budget) {
    const std::string over = std::to_string(given - budget);
    return "maximum " + std::to_string(budget) + "; " + std::to_string(given) + " given, " + over +
           " over: remove " + over + " of them";
}

}  // namespace vantrel::workbench
