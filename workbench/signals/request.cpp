/*
 * Reads sample lists and bounded numbers from request documents for the analog signals operations.
 * It refuses oversized, empty, non-finite or out-of-range input, each with a message for the user.
 */
#include "workbench/signals/request.hpp"

#include <cmath>
#include <string>

#include "workbench/signals/budget.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench::analog {

std::vector<double> samples(const Json& value, std::size_t budget) {
    std::vector<double> values;
    if (value.is_string()) {
        const std::string& text = value.string();
        // The values are counted before the text is parsed, so an oversized text is refused
        // without its values being built.
        if (const std::size_t given = count_values(text); given > budget) {
            fail("Too many samples; " + over_budget(given, budget));
        }
        values = numbers(text, budget);
    } else {
        const Json::Array& list = value.array();
        if (list.size() > budget) fail("Sample count exceeds this operation's budget; " + over_budget(list.size(), budget));
        values.reserve(list.size());
        for (const Json& entry : list) values.push_back(entry.number());
    }
    if (values.empty()) fail("Enter at least one sample or coefficient");
    for (const double v : values) {
        // A magnitude of exactly 1e12 is accepted; only larger magnitudes are refused.
        if (!std::isfinite(v) || std::fabs(v) > 1e12) fail("Samples must be finite and at most 1e12 in magnitude");
    }
    return values;
}

double bounded(const Json& request, std::string_view key, double fallback, double min, double max) {
    const Json* member = request.find(key);
    const double value = member ? member->number() : fallback;
    // Both bounds are inclusive and apply to the fallback too. For example, a rate of 150 against
    // [−100, 100] throws "rate is outside its supported range".
    if (min > value || value > max) fail(std::string(key) + " is outside its supported range");
    return value;
}

}  // namespace vantrel::workbench::analog
