#include "engine/interpret/interpret.hpp"

#include <cstddef>

namespace vantrel {
namespace {

// "A represents P, B represents Q": each resolver variable under the solver's generated name,
// capital letters for logic and x1, x2, ... elsewhere.
std::string variable_order(const std::string& domain, const std::vector<std::string>& variables) {
    std::string text;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (i > 0) text += ", ";
        if (domain == "logic") {
            text += static_cast<char>('A' + i);
        } else {
            text += 'x';
            text += std::to_string(i + 1);
        }
        text += " represents ";
        text += variables[i];
    }
    return text;
}

}  // namespace

std::vector<Step> reading_steps(const InputResolution& r) {
    std::vector<Step> steps{{"INPUT_INTERPRETATION",
                             "Read the question as " + r.spec.domain + " / " + r.spec.topic + ". " + r.reason,
                             r.spec.input}};
    if (!r.variables.empty()) {
        steps.push_back({"INPUT_VARIABLE_ORDER", "The solver uses this variable order.",
                         variable_order(r.spec.domain, r.variables)});
    }
    return steps;
}

}  // namespace vantrel
