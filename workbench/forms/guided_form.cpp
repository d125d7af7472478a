/*
 * Chooses the guided form for a catalog topic by looking its name up in fixed tables. form tries
 * the kinds that take no fields first (matrix, kmap, circuit), then a table of all-number forms
 * whose field ids come from their positions, then a table of forms with named fields of mixed
 * types, and finally falls back to a single free-text expression field. The tables hold views into
 * static storage. add_field copies each entry into owning strings, so a returned Form stands
 * alone. topic resolves a request to its catalog row, and form_note supplies an optional
 * explanation kept in its own table.
 */
#include "workbench/forms/guided_form.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// One field of a number form, holding only its label and default text. The id is not stored here:
// form derives it from the field's position.
struct NumberField {
    std::string_view label;
    std::string_view value;
};

// A form of number fields only, with the ids "v0", "v1", ... in the order listed.
struct NumberForm {
    // Copied into Form::prefix. An empty prefix means nothing is written before the first value.
    std::string_view topic;
    std::string_view prefix;
    std::initializer_list<NumberField> fields;
};

// type is "number", "text" or "select". options is filled only for "select" rows and is empty
// otherwise.
struct NamedField {
    std::string_view id;
    std::string_view label;
    std::string_view value;
    std::string_view type;
    std::initializer_list<std::string_view> options;
};

// Like NumberForm, except that every field names its own id. The input templates and the limits
// and vectors branches look these ids up.
struct NamedForm {
    std::string_view topic;
    std::string_view prefix;
    std::initializer_list<NamedField> fields;
};

// An explanatory note, keyed by topic name.
struct Note {
    std::string_view topic;
    std::string_view text;
};

// Finds the number form of `topic` by a linear scan with byte-for-byte comparison and returns the
// first match, or nullptr when there is none. Rows may share a prefix: source_transformation is
// written with "thevenin ", the same prefix as the thevenin row.
const NumberForm* number_form(std::string_view topic) {
    static const NumberForm table[] = {
        {"voltage_divider", "", {{"Source voltage (V)", "12"}, {"Upper resistance (Ω)", "1000"}, {"Lower resistance (Ω)", "2000"}}},
        {"mesh_analysis", "mesh ", {{"Left source (V)", "12"}, {"Right source (V)", "6"}, {"Left resistance (Ω)", "1000"}, {"Right resistance (Ω)", "1000"}, {"Shared resistance (Ω)", "1000"}}},
        {"superposition", "superposition ", {{"Source 1 (V)", "10"}, {"Series R1 (Ω)", "1000"}, {"Source 2 (V)", "5"}, {"Series R2 (Ω)", "1000"}, {"Load resistance (Ω)", "1000"}}},
        {"rc_transient", "RC ", {{"Step voltage (V)", "10"}, {"Resistance (Ω)", "1000"}, {"Capacitance (F)", "0.000001"}, {"Time (s)", "0.001"}}},
        {"rl_transient", "RL ", {{"Step voltage (V)", "10"}, {"Resistance (Ω)", "1000"}, {"Inductance (H)", "0.001"}, {"Time (s)", "0.001"}}},
        {"thevenin", "thevenin ", {{"Equivalent voltage (V)", "12"}, {"Equivalent resistance (Ω)", "1000"}, {"Load resistance (Ω)", "2000"}}},
        {"norton", "norton ", {{"Equivalent current (A)", "0.012"}, {"Equivalent resistance (Ω)", "1000"}, {"Load resistance (Ω)", "2000"}}},
        {"maximum_power", "maximum_power ", {{"Thévenin voltage (V)", "12"}, {"Equivalent resistance (Ω)", "1000"}}},
        {"source_transformation", "thevenin ", {{"Thévenin voltage (V)", "12"}, {"Equivalent resistance (Ω)", "1000"}}},
        {"exact", "exact ", {{"Coefficient a in 2axy", "1"}, {"Coefficient b", "3"}, {"Coefficient c in 2cy", "2"}}},
        {"bernoulli", "bernoulli ", {{"p in y′ + py = qyⁿ", "2"}, {"q", "4"}, {"Exponent n", "2"}}},
        {"homogeneous", "homogeneous ", {{"k in y′ = ky/x", "3"}}},
        {"initial_value", "", {{"a in y′ = ay", "2"}, {"Initial y(0)", "3"}, {"Evaluate at x", "1"}}},
        {"euler", "", {{"a in y′ = ay", "1"}, {"Initial y(0)", "1"}, {"Step size h", "0.1"}, {"Number of steps", "10"}}},
        {"rk4", "", {{"a in y′ = ay", "1"}, {"Initial y(0)", "1"}, {"Step size h", "0.1"}, {"Number of steps", "10"}}},
        {"separable", "", {{"a in y′ = axy", "2"}}},
        {"first_order_linear", "", {{"a in y′ + ay = b", "2"}, {"Constant forcing b", "4"}}},
        {"second_order_constant_coefficient", "", {{"a in y″ + ay′ + by = 0", "3"}, {"Coefficient b", "2"}}},
        {"cpp_trace", "", {{"Initial x", "4"}, {"Add to x", "9"}}},
        {"branches", "", {{"Initial x", "4"}, {"Comparison threshold", "2"}, {"Add when true", "3"}, {"Add when false", "9"}}},
        {"loops", "", {{"Sum integers from 1 through N", "5"}}},
        {"functions", "", {{"Multiplier N in f(x) = xN", "3"}, {"Argument M", "4"}}},
        {"recursion", "", {{"Factorial argument (0–12)", "5"}}},
    };
    for (const NumberForm& row : table) {
        if (row.topic == topic) return &row;
    }
    return nullptr;
}

// The static option lists bases and bit are shared by several rows; only vectors lists its choices
// inline. Each select default is one of its own options (hex and decimal in bases, 1 and 0 in bit,
// dot among the vector operations), so an untouched form passes the choice check.
const NamedForm* named_form(std::string_view topic) {
    static const std::initializer_list<std::string_view> bases = {"binary", "octal", "decimal", "hex"};
    static const std::initializer_list<std::string_view> bit = {"0", "1"};
    static const NamedForm table[] = {
        {"tangent_line", "", {{"polynomial", "Polynomial", "3x^2", "text", {}}, {"at", "Evaluate tangent at x", "2", "number", {}}}},
        {"definite_integral", "", {{"polynomial", "Polynomial", "(x+1)^2", "text", {}}, {"lower", "Lower bound", "0", "number", {}}, {"upper", "Upper bound", "2", "number", {}}}},
        {"limits", "", {{"a", "Removable point a in (x²−a²)/(x−a)", "5", "number", {}}}},
        {"curve_analysis", "", {{"coefficient", "Coefficient a in axⁿ", "-2", "number", {}}, {"power", "Power n (integer ≥ 2)", "4", "number", {}}}},
        {"number_systems", "", {{"value", "Integer digits", "FF", "text", {}}, {"from", "Source base", "hex", "select", bases}, {"to", "Target base", "decimal", "select", bases}}},
        {"signed_arithmetic", "twos_add ", {{"bits", "Signed bit width", "4", "number", {}}, {"left", "Left binary word", "0111", "text", {}}, {"right", "Right binary word", "0001", "text", {}}}},
        {"unit_conversion", "", {{"value", "Value", "2.2", "number", {}}, {"from", "From unit (case-sensitive)", "kOhm", "text", {}}, {"to", "To unit (same dimension)", "Ohm", "text", {}}}},
        {"vectors", "", {{"operation", "Operation", "dot", "select", {"dot", "cross", "magnitude"}}, {"left", "Vector v (comma-separated)", "1,2,3", "text", {}}, {"right", "Vector w (ignored only for magnitude)", "4,5,6", "text", {}}}},
        {"arrays", "", {{"values", "Array elements", "1,2,3,4", "text", {}}}},
        {"combinational_logic", "full_adder ", {{"a", "Input A", "1", "select", bit}, {"b", "Input B", "1", "select", bit}, {"carry", "Carry in", "1", "select", bit}}},
        {"sequential_logic", "jkff ", {{"j", "J input", "1", "select", bit}, {"k", "K input", "1", "select", bit}, {"q", "Previous Q", "0", "select", bit}}},
    };
    for (const NamedForm& row : table) {
        if (row.topic == topic) return &row;
    }
    return nullptr;
}

// Copies the views and the option list into owning strings, so the Form keeps nothing that points
// into the static tables.
void add_field(Form& form, std::string_view id, std::string_view label, std::string_view value, std::string_view type,
               std::initializer_list<std::string_view> options) {
    FormField field{std::string(id), std::string(label), std::string(value), std::string(type), {}};
    for (const std::string_view option : options) field.options.emplace_back(option);
    form.fields.push_back(std::move(field));
}

}  // namespace

// The order of the checks matters. Every linear_algebra topic except vectors becomes a matrix form
// before any table is consulted, which lets vectors reach its row in the named table.
// kmap_minimization and dc_nodal_analysis get only a kind, with no fields. A topic in neither
// table falls through to the expression form.
Form form(const TopicInfo& info) {
    Form result;
    if (info.domain == "linear_algebra" && info.topic != "vectors") {
        result.kind = "matrix";
        return result;
    }
    if (info.topic == "kmap_minimization") {
        result.kind = "kmap";
        return result;
    }
    if (info.topic == "dc_nodal_analysis") {
        result.kind = "circuit";
        return result;
    }
    if (const NumberForm* numbers = number_form(info.topic)) {
        result.prefix = numbers->prefix;
        for (const NumberField& field : numbers->fields) {
            // Before each push, result.fields.size() equals the field's position, so the ids run
            // v0, v1, … in table order. For euler, for example, the number of steps becomes v3.
            std::string id = "v";
            id += std::to_string(result.fields.size());
            add_field(result, id, field.label, field.value, "number", {});
        }
        return result;
    }
    if (const NamedForm* named = named_form(info.topic)) {
        result.prefix = named->prefix;
        for (const NamedField& field : named->fields) {
            add_field(result, field.id, field.label, field.value, field.type, field.options);
        }
        return result;
    }
    // Fallback for any other topic: one text field, labelled with the topic title and defaulting
    // to its catalog example. The prefix stays empty.
    result.kind = "expression";
    add_field(result, "expression", info.title, info.example, "text", {});
    return result;
}

// Returns a view into static storage, or an empty view when the topic has no note. The schema
// answer leaves out "note" when the view is empty.
std::string_view form_note(std::string_view topic) {
    static constexpr Note notes[] = {
        {"combinational_logic", "This form is a full adder. The advanced input also supports the documented multiplexer, comparator and decoder cases."},
        {"sequential_logic", "This form is a JK flip-flop. Use advanced text for D/T flip-flops, or the state-machine lab for complete transition tables."},
        {"first_order_linear", "This form uses constant forcing. The advanced text input also supports the documented linear forcing family."},
        {"source_transformation", "This form starts with a Thévenin source. Use advanced text for a Norton source."},
    };
    for (const Note& note : notes) {
        if (note.topic == topic) return note.text;
    }
    return {};
}

// Both request texts must match a catalog row exactly, and the first matching row is returned.
const TopicInfo& topic(const Json& request) {
    const std::string& domain = request.at("domain").string();
    const std::string& name = request.at("topic").string();
    for (const TopicInfo& row : topic_catalog()) {
        if (row.domain == domain && row.topic == name) return row;
    }
    // Reached only after every catalog row has been compared without a match.
    fail("Unknown guided-input topic");
}

}  // namespace vantrel::workbench
