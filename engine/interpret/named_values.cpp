/*
 * Turns a circuit question's clean text into its solver input. A fixed table of forms gives each
 * topic its keyword, its bare-number count and its named parameters with their base units.
 * circuit_input picks a form and reads the text either as named fields, which named_values checks
 * and orders through quantity, or as a bare number tuple. The result starts with the form's
 * keyword when it has one. Nodal netlists skip the table.
 */
#include "engine/interpret/named_values.hpp"

#include "engine/core/text.hpp"
#include "engine/interpret/builders.hpp"
#include "engine/interpret/normalise.hpp"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string_view>

namespace vantrel::interpret {
namespace {

// One topic's input shape; `wanted` also fixes the order of the output numbers.
struct CircuitForm {
    std::string_view topic;
    std::string_view keyword;  // written before the numbers; empty for none
    std::size_t count;         // numbers expected when the question names none
    Wanted wanted;
};

const CircuitForm& circuit_form(const std::string& topic, bool norton) {
    static const std::vector<CircuitForm> forms{
        {"voltage_divider", "", 3, {{"vin", "V"}, {"r1", "Ohm"}, {"r2", "Ohm"}}},
        {"mesh_analysis", "mesh", 5, {{"vleft", "V"}, {"vright", "V"}, {"rleft", "Ohm"}, {"rright", "Ohm"}, {"rshared", "Ohm"}}},
        {"source_transformation", "thevenin", 2, {{"vth", "V"}, {"rth", "Ohm"}}},
        {"source_transformation", "norton", 2, {{"in", "A"}, {"rn", "Ohm"}}},
        {"maximum_power", "maximum_power", 2, {{"vth", "V"}, {"rth", "Ohm"}}},
        {"rc_transient", "RC", 4, {{"vin", "V"}, {"r", "Ohm"}, {"c", "F"}, {"t", "s"}}},
        {"rl_transient", "RL", 4, {{"vin", "V"}, {"r", "Ohm"}, {"l", "H"}, {"t", "s"}}},
        {"superposition", "superposition", 5, {{"v1", "V"}, {"r1", "Ohm"}, {"v2", "V"}, {"r2", "Ohm"}, {"rload", "Ohm"}}},
        {"thevenin", "thevenin", 3, {{"vth", "V"}, {"rth", "Ohm"}, {"rload", "Ohm"}}},
        {"norton", "norton", 3, {{"in", "A"}, {"rn", "Ohm"}, {"rload", "Ohm"}}},
    };
    // Fallback for an unlisted topic: no keyword, two bare numbers, and no names, so named_values
    // rejects every named field as unexpected.
    static const CircuitForm other{"", "", 2, {}};
    for (const CircuitForm& form : forms) {
        if (form.topic != topic) continue;
        // Only source_transformation has two rows, chosen by `norton`; every other topic takes its
        // first row whatever the flag says.
        if (topic == "source_transformation" && (form.keyword == "norton") != norton) continue;
        return form;
    }
    return other;
}

}  // namespace

double quantity(std::string text, const std::string& unit) {
    static const std::map<char, double> prefixes{
        {'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {'m', 0.001}, {'k', 1000.0}, {'M', 1e6}, {'G', 1e9},
    };
    text = trim(std::move(text));
    const char* start = text.c_str();
    char* stop = nullptr;
    const double value = std::strtod(start, &stop);
    if (stop == start || !std::isfinite(value)) fail("Expected a finite numeric quantity");
    // The text after the number, canonicalised: " kOhm" becomes "kOhm" and "microfarads" becomes
    // "uF".
    const std::string u = canonical_unit(text.substr(static_cast<std::size_t>(stop - start)));
    if (u.empty() || u == unit) return value;
    // A unit one prefix letter longer than `unit`: "4.7 kOhm" for "Ohm" gives u = "kOhm", prefix
    // 'k', so 4.7 * 1000 = 4700.
    if (u.size() > 1 && u.compare(1, std::string::npos, unit) == 0) {
        if (const auto prefix = prefixes.find(u.front()); prefix != prefixes.end()) return value * prefix->second;
    }
    fail("Quantity " + text + " must have units compatible with " + unit);
}

std::string named_values(const std::map<std::string, std::string>& fields, const Wanted& wanted) {
    std::set<std::string> requested;
    std::string out;
    // The output follows `wanted`'s order, not the map's: voltage_divider with Vin=12V, R1=1kOhm,
    // R2=2kOhm gives "12 1000 2000".
    for (const auto& [name, unit] : wanted) {
        requested.insert(name);
        const auto hit = fields.find(name);
        if (hit == fields.end()) {
            fail("Missing parameter " + name + ". Supply named values such as Vin=12V, R1=1kOhm, R2=2kOhm.");
        }
        if (!out.empty()) out += ' ';
        out += number(quantity(hit->second, unit));
    }
    // The extra-name check runs only after every wanted name was found, so a missing name is
    // reported first.
    for (const auto& entry : fields) {
        if (!requested.contains(entry.first)) {
            fail("Unexpected parameter " + entry.first + "; it must not be silently ignored");
        }
    }
    return out;
}

std::string circuit_input(const ProblemSpec& spec, const std::string& question, std::string text) {
    if (spec.topic == "dc_nodal_analysis") {
        // A netlist with element letters keeps one statement per ';'-separated piece.
        if (text.find_first_of("RrVv") != std::string::npos) replace(text, "\n", ";");
        return text;
    }
    const bool norton = phrase(lower(question), "norton") != std::string::npos;
    const CircuitForm& form = circuit_form(spec.topic, norton);
    const std::string keyword(form.keyword);

    const auto map = fields(text);
    std::string values;
    if (!map.empty()) {
        values = named_values(map, form.wanted);
    } else {
        if (!keyword.empty() && lower(text).starts_with(lower(keyword) + " ")) {
            text = trim(text.substr(keyword.size()));
        }
        values = numeric_tuple(text, form.count);
    }
    return keyword.empty() ? values : keyword + " " + values;
}

}  // namespace vantrel::interpret
