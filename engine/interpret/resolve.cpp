/*
 * Turns free question text into a domain and topic for the solvers. resolve_input copies the
 * caller's spec, forces mode "manual" and runs resolve, which maps Unicode to ASCII and strips
 * courtesy phrasing. It then scans the command table for the first row whose phrase occurs as a
 * whole word, and keeps the text after it. Without a command, the text is tried as a root request,
 * then as a conversion, then against shape rules. rewrite follows, then the reason, and to_json
 * reports the outcome against the caller's selection.
 */
#include "engine/interpret/resolve.hpp"

#include "engine/core/catalog.hpp"
#include "engine/core/chars.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/forms.hpp"
#include "engine/interpret/normalise.hpp"
#include "engine/interpret/rewrite.hpp"
#include "engine/maths/polynomial.hpp"

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vantrel::interpret {
namespace {

// Upper bound in bytes on the caller's input, checked by resolve before any parsing; it agrees
// with the "1–4096 bytes" message.
constexpr std::size_t kLargestQuestion = 4096;



// Case-sensitive prefix test, so callers pass lowered text; an empty prefix list gives false.
bool starts_with_any(const std::string& text, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        if (text.starts_with(prefix)) return true;
    }
    return false;
}

// Exact, case-sensitive match against the eight base words, so read_conversion lowers both sides
// first.
bool is_base_name(const std::string& word) {
    static constexpr std::array<std::string_view, 8> bases{
        "binary", "bin", "octal", "oct", "decimal", "dec", "hexadecimal", "hex",
    };
    for (const std::string_view base : bases) {
        if (base == word) return true;
    }
    return false;
}

// The "convert QUANTITY [from] SOURCE to TARGET" form: the clean text becomes the quantity
// (number words as digits), the source word and the target word. Returns false when the
// whole text is not of that form.
bool read_conversion(InputResolution& result, std::string& clean) {
    // Nothing is changed when the text does not match; clean is overwritten only on success.
    const std::optional<Conversion> match = conversion(clean);
    if (!match) return false;
    const std::string from = lower(std::string(match->source));
    const std::string to = lower(std::string(match->target));
    std::string source;
    std::string target;
    // One base word on either side is enough for number_systems, and both words are then kept
    // lowered as written. Otherwise both sides go through canonical_unit from their original case.
    if (is_base_name(from) || is_base_name(to)) {
        result.spec.domain = "logic";
        result.spec.topic = "number_systems";
        source = from;
        target = to;
    } else {
        result.spec.domain = "engineering";
        result.spec.topic = "unit_conversion";
        source = canonical_unit(std::string(match->source));
        target = canonical_unit(std::string(match->target));
    }
    // The clean text becomes three space-separated fields, e.g. "convert two thousand four hundred
    // kvolts to Volts" gives "2400 kV V". number_words throws above 999999999.
    clean = number_words(std::string(match->quantity)) + " " + source + " " + target;
    return true;
}

// "solve P", "find the roots of P", "roots of P" and "zeros of P" for a polynomial P in x
// written without an equals sign ask for the roots of the equation P = 0, which the clean text
// then states; any other text comes back unchanged.
std::string root_equation(const std::string& clean, bool asked_to_solve) {
    // Prefixes are tested in order against the lowered text; "roots of x" does not start with
    // "root of ", so the order does not decide between those two.
    static constexpr std::array<std::string_view, 4> askings{"roots of ", "zeros of ", "zeroes of ", "root of "};
    std::string polynomial = clean;
    for (const std::string_view asking : askings) {
        if (lower(clean).starts_with(asking)) {
            // The offset found in the lowered copy is applied to clean, and fillers then drops
            // leading words such as "of the following".
            polynomial = fillers(clean.substr(asking.size()));
            // asked_to_solve is a by-value copy, so setting it here affects only this call.
            asked_to_solve = true;
            break;
        }
    }
    // Text that already has an equals sign or a ";" separator is left for the equation and system
    // rules.
    if (!asked_to_solve || polynomial.empty() || contains(polynomial, "=") || contains(polynomial, ";")) return clean;
    try {
        // The text must parse as a polynomial with at least two coefficients, or it stays
        // unchanged. For example, "solve x^2 - 1" reaches here as "x^2 - 1" and becomes "x^2 - 1 =
        // 0".
        if (poly::Parser(normalize_math_text(polynomial)).read().coefficients.size() < 2) return clean;
    } catch (const std::exception&) {
        return clean;
    }
    return polynomial + " = 0";
}

// True when the caller's own selection is a catalog row whose input this text already has
// the shape of, so that an equals sign does not send it elsewhere.
bool selection_fits(const ProblemSpec& spec, const std::string& lowered) {
    // A selection that is not a catalog row never fits.
    if (!known(spec)) return false;
    if (spec.domain == "circuit") return starts_with_any(lowered, {"vin", "vth", "vleft", "v1=", "in="});
    if (spec.domain == "differential_equations") return starts_with_any(lowered, {"a=", "y0="});
    if (spec.domain == "calculus") return contains(lowered, ";at=");
    // A linear_system selection always fits; any other linear-algebra topic fits only when the
    // text has a bracket.
    if (spec.domain == "linear_algebra") return spec.topic == "linear_system" || contains(lowered, "[");
    return false;
}

// One equation in x (or in no letter but exponent e's) is a linear equation; text with
// several lines, "and" or another letter is a system.
std::pair<std::string_view, std::string_view> equation_type(const std::string& math) {
    // A ";" or a line break always means several equations.
    if (contains(math, ";") || contains(math, "\n")) return {"linear_algebra", "linear_system"};
    bool other_letter = false;
    // Every lower-case letter except 'e' counts, 'x' included. So "3x = 6" and "2e3 = 2000" are
    // linear equations, while "2y = 4" is a system.
    for (const char c : math) other_letter = other_letter || (c >= 'a' && c <= 'z' && c != 'e');
    if (phrase(math, "and") == std::string::npos && (contains(math, "x") || !other_letter)) {
        return {"algebra", "linear_equation"};
    }
    return {"linear_algebra", "linear_system"};
}

std::string_view program_topic(const std::string& lowered) {
    // Checks run in this order, so a text with both "for (" and "if (" counts as loops.
    if (contains(lowered, "for (")) return "loops";
    if (contains(lowered, "if (")) return "branches";
    if (contains(lowered, "return ")) return "functions";
    return "cpp_trace";
}

std::string_view ode_topic(const std::string& lowered_question) {
    if (contains(lowered_question, "y''")) return "second_order_constant_coefficient";
    // When there is no '=', find gives npos and the whole text is the left side. "y' + 2y = x" is
    // first_order_linear; "dy/dx = x*y" is separable.
    const std::string left = lowered_question.substr(0, lowered_question.find('='));
    return contains(left, "+") ? "first_order_linear" : "separable";
}

// The cascade of shape rules for a question that names no operation. Sets the type and
// confidence "structural", keeps a fitting or known selection, or fails on bare matrix data.
void apply_shape_rules(InputResolution& result, const Reading& reading, const std::string& lowered) {
    // Rules are tried in order and the first that applies wins. `lowered` is the clean text before
    // root_equation, while reading.math carries any "= 0" it added, so a root request still
    // reaches the equation rule.
    ProblemSpec& spec = result.spec;
    const std::string lowered_question = lower(reading.question);
    const bool fits = selection_fits(spec, lowered);
    // Only a chosen rule sets the confidence; a kept selection leaves it as it was.
    const auto choose = [&](std::string_view domain, std::string_view topic) {
        spec.domain = domain;
        spec.topic = topic;
        result.confidence = "structural";
    };
    if (lowered.starts_with("int ")) {
        choose("programming", program_topic(lowered));
    } else if (lowered.starts_with("sum [")) {
        choose("programming", "arrays");
    } else if (lowered.starts_with("rc ")) {
        choose("circuit", "rc_transient");
    } else if (lowered.starts_with("rl ")) {
        choose("circuit", "rl_transient");
    } else if (lowered.starts_with("maximum_power ")) {
        choose("circuit", "maximum_power");
    } else if (starts_with_any(lowered, {"v ", "r "})) {
        choose("circuit", "dc_nodal_analysis");
    } else if (contains(lowered_question, "dy/dx") || contains(lowered_question, "y'")) {
        choose("differential_equations", ode_topic(lowered_question));
    } else if (reading.clean.starts_with("vars=") || contains(reading.question, "\u03A3m") ||
               contains(reading.question, "\u03A0M")) {
        choose("logic", "kmap_minimization");
    } else if (contains(reading.math, "=") && !fits) {
        const auto [domain, topic] = equation_type(reading.math);
        choose(domain, topic);
    } else if (known(spec)) {
        // The caller's own selection stands.
    } else if (!contains(reading.clean, ";") && !contains(reading.clean, "[")) {
        // With no ';' or '[', e.g. "2 + 3", the text is a numeric evaluation, or a simplification
        // when it contains 'x'.
        choose("algebra", contains(reading.math, "x") ? "simplify" : "numeric_evaluation");
    } else {
        fail("Matrix data alone does not specify an operation. Ask for its determinant, inverse, rank, transpose or "
             "row reduction.");
    }
}

void resolve(InputResolution& result, const ProblemSpec& caller) {
    // Empty or oversized input is rejected before any rewriting.
    if (caller.input.empty() || caller.input.size() > kLargestQuestion) {
        fail("Provide 1\u20134096 bytes of question text");
    }
    Reading reading;
    reading.question = unicode(caller.input);
    bool asked_to_solve = false;
    reading.clean = polite(reading.question, asked_to_solve);
    // This lowered copy is taken once. The command search and the shape rules use it even after
    // clean is later shortened or rewritten.
    const std::string lowered = lower(reading.clean);

    // Rows are tried in table order, not in order of position in the text. In "simplify the
    // derivative of x^2", "derivative" is an earlier row than "simplify", so it matches first at
    // offset 18 and the call fails.
    for (const Command& row : commands()) {
        const std::size_t at = phrase(lowered, std::string(row.phrase));
        if (at == std::string::npos) continue;
        result.spec.domain = row.domain;
        result.spec.topic = row.topic;
        reading.matched = row.phrase;
        // Karnaugh-map phrases may sit anywhere, e.g. after a function name. Any other command
        // must start the text. The domain and topic are already set when this fails.
        if (at > 0 && row.topic != "kmap_minimization") {
            fail("I recognize " + reading.matched +
                 ", but cannot safely ignore the preceding text. Start with the operation, then give its expression or "
                 "named parameters.");
        }
        // Offsets found in the lowered copy are applied to clean, so the text after the command
        // phrase is kept in its original case.
        reading.clean = fillers(reading.clean.substr(at + row.phrase.size()));
        reading.named = true;
        result.confidence = "explicit";
        break;
    }

    // Root requests are only considered when no command phrase was found.
    if (!reading.named) reading.clean = root_equation(reading.clean, asked_to_solve);
    // The "tangent of" phrase was cut from the clean text, so it is put back here for the math
    // reading to see the spoken function.
    MathText math = read_math_text(reading.matched == "tangent of" ? "tangent of " + reading.clean : reading.clean);
    reading.math = std::move(math.text);
    reading.math_readings = std::move(math.readings);

    // A conversion counts as an explicit request, just like a command phrase.
    if (!reading.named && read_conversion(result, reading.clean)) {
        result.confidence = "explicit";
        reading.named = true;
    } else if (!reading.named) {
        apply_shape_rules(result, reading, lowered);
    }

    // rewrite runs on every path that has not thrown, whether a command, a conversion or the shape
    // rules chose the type.
    rewrite(result, caller, reading);

    // A caller who selected nothing had no type to correct.
    const auto unselected = [](const std::string& word) { return word.empty() || word == "auto"; };
    // Empty or "auto" in both domain and topic means the caller chose nothing.
    const bool nothing_selected = unselected(caller.domain) && unselected(caller.topic);
    const bool kept = result.spec.domain == caller.domain && result.spec.topic == caller.topic;
    // For example, a caller who selected algebra/simplify and sent "determinant [[1,2],[3,4]]"
    // gets the corrected message.
    result.reason = kept || nothing_selected
                        ? "The question was normalized while retaining the selected operation."
                        : "The question's operation or structure identifies a different problem type. The selected "
                          "type was corrected.";
}

}  // namespace

// The table is built once as a function-local static, so its initialisation is thread-safe. Row
// order is match priority: "tangent of" precedes "tangent line" and "tangent", and "exact
// differential" precedes "exact". Whole-word search keeps "det" from matching inside
// "determinant".
const std::vector<Command>& commands() {
    static const std::vector<Command> list{
        {"karnaugh", "logic", "kmap_minimization"},
        {"k-map", "logic", "kmap_minimization"},
        {"kmap", "logic", "kmap_minimization"},
        {"minterms", "logic", "kmap_minimization"},
        {"maxterms", "logic", "kmap_minimization"},
        {"truth table", "logic", "truth_table"},
        {"canonical pos", "logic", "canonical_pos"},
        {"product of sums", "logic", "canonical_pos"},
        {"boolean", "logic", "truth_table"},
        {"two's complement", "logic", "signed_arithmetic"},
        {"twos_add", "logic", "signed_arithmetic"},
        {"full adder", "logic", "combinational_logic"},
        {"full_adder", "logic", "combinational_logic"},
        {"mux4", "logic", "combinational_logic"},
        {"decoder2", "logic", "combinational_logic"},
        {"comparator", "logic", "combinational_logic"},
        {"jk flip flop", "logic", "sequential_logic"},
        {"jk flip-flop", "logic", "sequential_logic"},
        {"d flip flop", "logic", "sequential_logic"},
        {"t flip flop", "logic", "sequential_logic"},
        {"jkff", "logic", "sequential_logic"},
        {"dff", "logic", "sequential_logic"},
        {"tff", "logic", "sequential_logic"},
        {"runge-kutta", "differential_equations", "rk4"},
        {"runge kutta", "differential_equations", "rk4"},
        {"rk4", "differential_equations", "rk4"},
        {"euler", "differential_equations", "euler"},
        {"bernoulli", "differential_equations", "bernoulli"},
        {"homogeneous", "differential_equations", "homogeneous"},
        {"exact differential", "differential_equations", "exact"},
        {"exact", "differential_equations", "exact"},
        {"initial value", "differential_equations", "initial_value"},
        {"voltage divider", "circuit", "voltage_divider"},
        {"nodal analysis", "circuit", "dc_nodal_analysis"},
        {"kcl", "circuit", "dc_nodal_analysis"},
        {"mesh analysis", "circuit", "mesh_analysis"},
        {"mesh", "circuit", "mesh_analysis"},
        {"source transformation", "circuit", "source_transformation"},
        {"superposition", "circuit", "superposition"},
        {"maximum power", "circuit", "maximum_power"},
        {"thevenin", "circuit", "thevenin"},
        {"th\u00E9venin", "circuit", "thevenin"},
        {"norton", "circuit", "norton"},
        {"rc transient", "circuit", "rc_transient"},
        {"rl transient", "circuit", "rl_transient"},
        {"dot product", "linear_algebra", "vectors"},
        {"cross product", "linear_algebra", "vectors"},
        {"vector magnitude", "linear_algebra", "vectors"},
        {"magnitude", "linear_algebra", "vectors"},
        {"determinant", "linear_algebra", "determinant"},
        {"det", "linear_algebra", "determinant"},
        {"inverse", "linear_algebra", "inverse"},
        {"inv", "linear_algebra", "inverse"},
        {"eigenvalues", "linear_algebra", "eigenvalues"},
        {"transpose", "linear_algebra", "transpose"},
        {"rank", "linear_algebra", "rank"},
        {"rref", "linear_algebra", "rref"},
        {"row reduce", "linear_algebra", "rref"},
        {"row reduction", "linear_algebra", "rref"},
        {"multiply matrices", "linear_algebra", "multiply"},
        {"matrix multiplication", "linear_algebra", "multiply"},
        {"linear system", "linear_algebra", "linear_system"},
        {"system of equations", "linear_algebra", "linear_system"},
        {"simultaneous equations", "linear_algebra", "linear_system"},
        {"tangent of", "algebra", "trigonometry"},
        {"tangent line", "calculus", "tangent_line"},
        {"tangent", "calculus", "tangent_line"},
        {"curve analysis", "calculus", "curve_analysis"},
        {"definite integral", "calculus", "definite_integral"},
        {"area under", "calculus", "definite_integral"},
        {"differentiate", "calculus", "differentiation"},
        {"derivative", "calculus", "differentiation"},
        {"d/dx", "calculus", "differentiation"},
        {"integrate", "calculus", "integration"},
        {"integral", "calculus", "integration"},
        {"limit", "calculus", "limits"},
        {"factorial", "programming", "recursion"},
        {"fact", "programming", "recursion"},
        {"for loop", "programming", "loops"},
        {"sum array", "programming", "arrays"},
        {"sum the array", "programming", "arrays"},
        {"trace", "programming", "cpp_trace"},
        {"factorise", "algebra", "factorisation"},
        {"factorize", "algebra", "factorisation"},
        {"factor", "algebra", "factorisation"},
        {"simplify", "algebra", "simplify"},
        {"expand", "algebra", "simplify"},
        {"quadratic equation", "algebra", "quadratic_equation"},
        {"linear equation", "algebra", "linear_equation"},
        {"scientific calculator", "algebra", "numeric_evaluation"},
    };
    return list;
}

bool known(const ProblemSpec& spec) {
    // Linear scan for the exact domain and topic pair.
    for (const TopicInfo& row : topic_catalog()) {
        if (row.domain == spec.domain && row.topic == spec.topic) return true;
    }
    return false;
}

}  // namespace vantrel::interpret

namespace vantrel {

std::string InputResolution::to_json(const ProblemSpec& selected) const {
    // The caller's selection is compared with the resolved type by both domain and topic.
    const bool type_changed = !(selected.domain == spec.domain && selected.topic == spec.topic);
    std::string out;
    JsonWriter w(out);
    w.begin_object().member("status", status).member("confidence", confidence);
    w.member("original_input", selected.input).member("normalized_input", spec.input);
    w.member("selected_domain", selected.domain).member("selected_topic", selected.topic);
    w.member("domain", spec.domain).member("topic", spec.topic).member("type_changed", type_changed);
    // The variables array is always written and is empty when there are none.
    w.member("reason", reason).key("variables").begin_array();
    for (const std::string& name : variables) w.string(name);
    w.end_array().end_object();
    return out;
}

InputResolution resolve_input(const ProblemSpec& spec) {
    InputResolution result;
    // The result starts as a copy of the caller's spec, so fields that resolve does not set keep
    // the caller's values.
    result.spec = spec;
    result.spec.mode = "manual";
    try {
        interpret::resolve(result, spec);
    } catch (const std::exception& error) {
        result.status = "needs_clarification";
        result.reason = error.what();
    }
    return result;
}

}  // namespace vantrel
