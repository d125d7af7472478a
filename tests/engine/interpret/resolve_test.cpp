/*
 * Tests pin down how the question resolver behaves. They cover the command phrase table from
 * commands(), the exact catalog check known(), and resolve_input, which turns a caller's
 * ProblemSpec (selected domain and topic plus question text) into an InputResolution with status,
 * confidence, a rewritten spec, reason, variables and assumptions. Most tests go through the local
 * resolve helper and compare status, type, confidence and canonical input against tables of
 * expected rows. The size tests pad questions to exactly the byte limit, to check that long runs
 * neither change the reading nor stop an answer. The record tests serialize with to_json and parse
 * the text back to check member order, type_changed and escaping.
 */
#include "engine/interpret/resolve.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "engine/core/catalog.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel {
namespace {

using interpret::commands;
using interpret::known;

// Largest accepted question length in bytes; the size tests build questions of exactly this length
// and of one byte more.
constexpr std::size_t kLargestQuestion = 4096;
// Expected reason for an empty or over-long question; the en dash is part of the compared bytes,
// so this literal must match the resolver's text byte for byte.
constexpr const char* budget_reason = "Provide 1\u20134096 bytes of question text";
// Reason given for a resolved question when the caller's selection was kept or the caller selected
// auto.
constexpr const char* kept_reason = "The question was normalized while retaining the selected operation.";
// Reason for a resolved question whose type differs from a type the caller explicitly selected.
constexpr const char* corrected_reason =
    "The question's operation or structure identifies a different problem type. The selected type was corrected.";
// Reason for bare matrix data under auto, such as "1,2;3,4", where no operation can be chosen.
constexpr const char* matrix_reason =
    "Matrix data alone does not specify an operation. Ask for its determinant, inverse, rank, transpose or row "
    "reduction.";

// Fills ProblemSpec in field order domain, topic, input, payload, mode, with an empty payload and
// mode "auto". Every resolved spec in these tests then comes back with mode "manual".
InputResolution resolve(const std::string& question, const std::string& domain = "auto",
                        const std::string& topic = "auto") {
    return resolve_input({domain, topic, question, "", "auto"});
}

// Returns a phrase's index so the ordering test can compare positions. A missing phrase records a
// failure without stopping the test and returns list.size(), which lies past every real index, so
// the comparisons that use it still run.
std::size_t row_of(std::string_view phrase) {
    const auto& list = commands();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].phrase == phrase) return i;
    }
    ADD_FAILURE() << "no row " << phrase;
    return list.size();
}

// Checks the table's shape. There are exactly 90 rows, and each names a catalog topic accepted by
// known(). Phrases are unique, because set insert reports false on a duplicate. No phrase holds
// upper-case letters, since phrases are found in lowered text. The fixed first, last and index-41
// rows pin the order, and row 41 shows a phrase with a non-ASCII letter mapped to an ASCII topic
// name.
TEST(CommandTable, EveryRowNamesACatalogTopicWithALowerCasePhrase) {
    const auto& list = commands();
    ASSERT_EQ(list.size(), 90u);
    std::set<std::string_view> phrases;
    for (const interpret::Command& row : list) {
        EXPECT_TRUE(known({std::string(row.domain), std::string(row.topic), "", "", ""})) << row.phrase;
        EXPECT_TRUE(phrases.insert(row.phrase).second) << row.phrase;
        // Only ASCII A to Z count as upper case here; the UTF-8 bytes of a letter such as the é of
        // row 41 never fall in that range.
        for (const char c : row.phrase) EXPECT_FALSE(c >= 'A' && c <= 'Z') << row.phrase;
    }
    EXPECT_EQ(list.front().phrase, "karnaugh");
    EXPECT_EQ(list.back().phrase, "scientific calculator");
    EXPECT_EQ(list[41].phrase, "th\u00E9venin");
    EXPECT_EQ(list[41].topic, "thevenin");
}

// These checks encode the rule that a longer phrase beginning with a shorter one must sit earlier
// in the table, or the shorter phrase would claim its questions. The K-map phrases likewise come
// before the truth table, boolean and simplify rows, so "simplify this k-map" reaches the K-map
// builder.
TEST(CommandTable, LongerPhrasesAreTriedBeforeTheirPrefixes) {
    EXPECT_LT(row_of("tangent of"), row_of("tangent line"));
    EXPECT_LT(row_of("tangent line"), row_of("tangent"));
    EXPECT_LT(row_of("exact differential"), row_of("exact"));
    EXPECT_LT(row_of("vector magnitude"), row_of("magnitude"));
    EXPECT_LT(row_of("factorial"), row_of("fact"));
    EXPECT_LT(row_of("factorise"), row_of("factor"));
    for (const char* kmap : {"karnaugh", "k-map", "kmap", "minterms", "maxterms"}) {
        EXPECT_LT(row_of(kmap), row_of("truth table"));
        EXPECT_LT(row_of(kmap), row_of("boolean"));
        EXPECT_LT(row_of(kmap), row_of("simplify"));
    }
}

// known() compares domain and topic byte for byte, so a capital letter, a trailing blank or a
// near-synonym each fail, and auto/auto is not a catalog entry. Every topic_catalog() row must
// pass, so a catalog row that known() rejects fails here.
TEST(Known, ComparesDomainAndTopicExactly) {
    EXPECT_TRUE(known({"algebra", "simplify", "", "", ""}));
    EXPECT_TRUE(known({"circuit", "rl_transient", "", "", ""}));
    EXPECT_FALSE(known({"Algebra", "simplify", "", "", ""}));
    EXPECT_FALSE(known({"algebra", "simplification", "", "", ""}));
    EXPECT_FALSE(known({"algebra ", "simplify", "", "", ""}));
    EXPECT_FALSE(known({"auto", "auto", "", "", ""}));
    for (const TopicInfo& row : topic_catalog()) {
        EXPECT_TRUE(known({std::string(row.domain), std::string(row.topic), "", "", ""})) << row.topic;
    }
}

// One expected resolution: the caller's question and selection, then the status, type, confidence
// and input the resolver must return.
struct Case {
    std::string question;
    std::string domain;  // caller's selection
    std::string topic;
    std::string status;
    std::string resolved_domain;
    std::string resolved_topic;
    std::string confidence;
    // On a resolved row an empty value skips the input comparison.
    std::string input;  // the canonical input, or the reason when not resolved
};

// Table-driven check of type choice. In these rows "explicit" appears when a command phrase names
// the type, "structural" when the question's shape decides, and "selected" when the caller's
// selection is kept or nothing could be decided. Equations with unknowns become coefficient rows:
// "2x + 3y = 5; x - y = 1" gives "2,3,5;1,-1,1", one row per equation with the constant last, and
// "y = 3" becomes the one-unknown system "1,3".
TEST(ResolveInput, ChoosesTheProblemType) {
    // Worked rows. With r1 first, "r1=1000, vin=12, r2=2000" no longer fits the divider's shape,
    // so it becomes a system with unknowns ordered r1, r2, vin; "r1=1000" is the row "1,0,0,1000".
    // "F(A,B) = ΠM(0)" names maxterm 0, so of the 2^2 = 4 rows the minterms are 1,2,3. Numbers and
    // names are rewritten canonically: 0.000001 prints as 1e-06, and "rl" becomes "RL".
    const std::vector<Case> cases = {
        {"Please find the determinant of [[1,2],[3,4]]?", "auto", "auto", "resolved", "linear_algebra", "determinant",
         "explicit", "1,2;3,4"},
        {"x^2 - 4 = 0", "auto", "auto", "resolved", "algebra", "quadratic_equation", "structural", "x^2 - 4 = 0"},
        {"2x + 3y = 5; x - y = 1", "auto", "auto", "resolved", "linear_algebra", "linear_system", "structural",
         "2,3,5;1,-1,1"},
        {"y = 3", "auto", "auto", "resolved", "linear_algebra", "linear_system", "structural", "1,3"},
        {"3 + 4*5", "auto", "auto", "resolved", "algebra", "numeric_evaluation", "structural", "3 + 4*5"},
        {"x^2 + 2x", "auto", "auto", "resolved", "algebra", "simplify", "structural", "x^2 + 2x"},
        {"[[1,2],[3,4]]", "linear_algebra", "determinant", "resolved", "linear_algebra", "determinant", "selected",
         "1,2;3,4"},
        {"dy/dx = 2y", "auto", "auto", "resolved", "differential_equations", "separable", "structural", "dy/dx = 2y"},
        {"dy/dx + 2y = 4", "auto", "auto", "resolved", "differential_equations", "first_order_linear", "structural",
         "dy/dx + 2y = 4"},
        {"y'' + 3y' + 2y = 0", "auto", "auto", "resolved", "differential_equations",
         "second_order_constant_coefficient", "structural", "y'' + 3y' + 2y = 0"},
        {"dy/dx + y", "auto", "auto", "resolved", "differential_equations", "first_order_linear", "structural",
         "dy/dx + y"},
        {"convert 10 volts to millivolts", "auto", "auto", "resolved", "engineering", "unit_conversion", "explicit",
         "10 V mV"},
        {"convert 255 from decimal to hex", "auto", "auto", "resolved", "logic", "number_systems", "explicit",
         "255 decimal hex"},
        {"Convert five kilometers to meters", "auto", "auto", "resolved", "engineering", "unit_conversion", "explicit",
         "5 km m"},
        {"CONVERT 17 FROM OCT TO Bin", "auto", "auto", "resolved", "logic", "number_systems", "explicit",
         "17 oct bin"},
        {"convert 42 to binary", "auto", "auto", "resolved", "algebra", "numeric_evaluation", "structural",
         "convert 42 to binary"},
        {"norton in = 2 A, rn = 10 ohm", "circuit", "source_transformation", "resolved", "circuit",
         "source_transformation", "explicit", "norton 2 10"},
        {"detail the matrix", "auto", "auto", "resolved", "algebra", "simplify", "structural", "detail the matrix"},
        // Shape rules in their order.
        {"int x=4; x += 9;", "auto", "auto", "resolved", "programming", "cpp_trace", "structural", "int x=4; x += 9;"},
        {"int s=0; for (int i=1; i<=3; ++i) s += i;", "auto", "auto", "resolved", "programming", "loops",
         "structural", "int s=0; for (int i=1; i<=3; ++i) s += i;"},
        {"int x=1; if (x > 0) x += 1; else x += 2;", "auto", "auto", "resolved", "programming", "branches",
         "structural", "int x=1; if (x > 0) x += 1; else x += 2;"},
        {"int f(int x){ return x*2; } f(3)", "auto", "auto", "resolved", "programming", "functions", "structural",
         "int f(int x){ return x*2; } f(3)"},
        {"sum [1, 2]", "auto", "auto", "resolved", "programming", "arrays", "structural", "sum [1, 2]"},
        {"RC 10 1000 0.000001 0.001", "auto", "auto", "resolved", "circuit", "rc_transient", "structural",
         "RC 10 1000 1e-06 0.001"},
        {"rl 10 1000 0.001 0.001", "auto", "auto", "resolved", "circuit", "rl_transient", "structural",
         "RL 10 1000 0.001 0.001"},
        {"maximum_power 12 1000", "auto", "auto", "resolved", "circuit", "maximum_power", "structural",
         "maximum_power 12 1000"},
        {"V V1 a 0 5; R R1 a 0 10", "auto", "auto", "resolved", "circuit", "dc_nodal_analysis", "structural",
         "V V1 a 0 5; R R1 a 0 10"},
        {"vars=2; minterm 1,2", "auto", "auto", "resolved", "logic", "kmap_minimization", "structural",
         "vars=2; minterms=1,2"},
        {"F(A,B) = \u03A3m(3)", "auto", "auto", "resolved", "logic", "kmap_minimization", "structural",
         "vars=2; minterms=3"},
        {"F(A,B) = \u03A0M(0)", "auto", "auto", "resolved", "logic", "kmap_minimization", "structural",
         "vars=2; minterms=1,2,3"},
        {"2x+3=11", "auto", "auto", "resolved", "algebra", "linear_equation", "structural", "2x+3=11"},
        {"3 = 3", "auto", "auto", "resolved", "algebra", "linear_equation", "structural", "3 = 3"},
        {"2e3 = x", "auto", "auto", "resolved", "algebra", "linear_equation", "structural", "2e3 = x"},
        {"x + y = 3 and x - y = 1", "auto", "auto", "resolved", "linear_algebra", "linear_system", "structural",
         "1,1,3;1,-1,1"},
        // An equals sign does not move a question whose shape fits the caller's selection.
        {"vin=12, r1=1000, r2=2000", "circuit", "voltage_divider", "resolved", "circuit", "voltage_divider",
         "selected", "12 1000 2000"},
        {"a=2, y0=1, x=1", "differential_equations", "initial_value", "resolved", "differential_equations",
         "initial_value", "selected", "2 1 1"},
        {"3x^2;at=2", "calculus", "tangent_line", "resolved", "calculus", "tangent_line", "selected", "3x^2;at=2"},
        {"x + y = 3; x - y = 1", "linear_algebra", "linear_system", "resolved", "linear_algebra", "linear_system",
         "selected", "1,1,3;1,-1,1"},
        // Without a fitting shape the equals sign still decides.
        {"r1=1000, vin=12, r2=2000", "circuit", "voltage_divider", "resolved", "linear_algebra", "linear_system",
         "structural", "1,0,0,1000;0,0,1,12;0,1,0,2000"},
        {"3x^2", "calculus", "differentiation", "resolved", "calculus", "differentiation", "selected", "3x^2"},
        {"1,2;3,4", "linear_algebra", "rank", "resolved", "linear_algebra", "rank", "selected", "1,2;3,4"},
        {"1,2;3,4", "auto", "auto", "needs_clarification", "auto", "auto", "selected", matrix_reason},
        {"[[1,2],[3,4]]", "auto", "auto", "needs_clarification", "auto", "auto", "selected", matrix_reason},
        // Phrases: a refused hit keeps the phrase's type and the starting confidence.
        {"compute 5 factorial", "auto", "auto", "needs_clarification", "programming", "recursion", "selected",
         "I recognize factorial, but cannot safely ignore the preceding text. Start with the operation, then give "
         "its expression or named parameters."},
        {"simplify this k-map: minterms 1, 3", "auto", "auto", "needs_clarification", "logic", "kmap_minimization",
         "explicit",
         "Specify 2\u20136 K-map variables, for example F(A,B,C) or vars=3; do not infer missing high-order "
         "variables from the largest minterm"},
        {"simplify k-map: vars=2, minterms 1, 3", "auto", "auto", "resolved", "logic", "kmap_minimization",
         "explicit", "vars=2; minterms=1,3"},
        {"Th\u00E9venin vth = 10 V, rth = 50 ohm, rload = 50 ohm", "auto", "auto", "resolved", "circuit", "thevenin",
         "explicit", "thevenin 10 50 50"},
        {"tangent of 45 degrees", "auto", "auto", "resolved", "algebra", "trigonometry", "explicit",
         "tan((45)*pi/180)"},
        {"tangent line x^2 at x = 3", "auto", "auto", "resolved", "calculus", "tangent_line", "explicit", "x^2;at=3"},
        {"tangent x^2 at 3", "auto", "auto", "resolved", "calculus", "tangent_line", "explicit", "x^2;at=3"},
        {"exact differential 1 2 3", "auto", "auto", "resolved", "differential_equations", "exact", "explicit",
         "exact 1 2 3"},
        {"vector magnitude 3, 4", "auto", "auto", "resolved", "linear_algebra", "vectors", "explicit",
         "magnitude:3, 4"},
        {"Could you please calculate the derivative of f(x) = x^3 step by step?", "auto", "auto", "resolved",
         "calculus", "differentiation", "explicit", "x^3"},
        {"the boolean A and not B", "auto", "auto", "resolved", "logic", "truth_table", "explicit", "A & ! B"},
        {"dff 1 0", "auto", "auto", "resolved", "logic", "sequential_logic", "explicit", "dff 1 0"},
        {"d flip flop 1 0", "auto", "auto", "resolved", "logic", "sequential_logic", "explicit", "dff 1 0"},
        {"scientific calculator 2*(3+4)^2", "auto", "auto", "resolved", "algebra", "numeric_evaluation", "explicit",
         "2*(3+4)^2"},
        {"linear equation 2(x+3)=x+11", "auto", "auto", "resolved", "algebra", "linear_equation", "explicit",
         "2(x+3)=x+11"},
        {"quadratic equation 2x = 4", "auto", "auto", "resolved", "algebra", "linear_equation", "explicit",
         "2x = 4"},
    };
    // Each failure is streamed with the question so the broken row can be found, and status
    // failures also show the resolver's reason. Every row, resolved or not, expects mode "manual"
    // in the result.
    for (const Case& c : cases) {
        const InputResolution r = resolve(c.question, c.domain, c.topic);
        EXPECT_EQ(r.status, c.status) << c.question << " / " << r.reason;
        EXPECT_EQ(r.spec.domain, c.resolved_domain) << c.question;
        EXPECT_EQ(r.spec.topic, c.resolved_topic) << c.question;
        EXPECT_EQ(r.confidence, c.confidence) << c.question;
        EXPECT_EQ(r.spec.mode, "manual") << c.question;
        if (c.status == "resolved") {
            if (!c.input.empty()) {
                EXPECT_EQ(r.spec.input, c.input) << c.question;
            }
            // Only a type the caller selected can be corrected; "auto" selects nothing.
            const bool kept = (r.spec.domain == c.domain && r.spec.topic == c.topic) ||
                              (c.domain == std::string("auto") && c.topic == std::string("auto"));
            // kept is true when the resolved type equals the selection, or when the caller chose
            // auto for both. So the voltage_divider row that resolves to linear_system expects
            // corrected_reason. A question under auto always expects kept_reason, even though its
            // JSON record reports type_changed true.
            EXPECT_EQ(r.reason, kept ? kept_reason : corrected_reason) << c.question;
        } else {
            // For unresolved rows the input column holds the expected reason instead.
            EXPECT_EQ(r.reason, c.input) << c.question;
        }
    }
}

// With the embedded prefix ignored, each question falls through to the shape rules: "detail the
// matrix" becomes a structural simplify, and "inverted 2" and "rankings 3" become numeric
// evaluation.
TEST(ResolveInput, PhrasesMatchWholeWordsOnly) {
    // "det" inside "detail", "inv" inside "invert", "rank" inside "ranking": no hit.
    EXPECT_EQ(resolve("detail the matrix").confidence, "structural");
    EXPECT_EQ(resolve("inverted 2").spec.topic, "numeric_evaluation");
    EXPECT_EQ(resolve("rankings 3").spec.topic, "numeric_evaluation");
    // The phrase is found in the lowered text, so any case names it.
    EXPECT_EQ(resolve("DETERMINANT [[1,2],[3,4]]").spec.topic, "determinant");
    // Also shows a colon right after the phrase being accepted and the bracketed matrix rewritten
    // to the row form "1,2".
    EXPECT_EQ(resolve("Transpose: [[1,2]]").spec.input, "1,2");
}

// The caller's spec is copied before the call and compared afterwards, so the resolver must leave
// the caller's input and mode as they were. The payload is carried through unchanged, while "what
// is 2 plus 3" is rewritten to "2 + 3" and reports no variables.
TEST(ResolveInput, CallerSpecIsOnlyReadAndPayloadIsCarried) {
    const ProblemSpec caller{"auto", "auto", "what is 2 plus 3", "{\"x\":1}", "auto"};
    const ProblemSpec copy = caller;
    const InputResolution r = resolve_input(caller);
    EXPECT_EQ(caller.input, copy.input);
    EXPECT_EQ(caller.mode, copy.mode);
    EXPECT_EQ(r.spec.payload, "{\"x\":1}");
    EXPECT_EQ(r.spec.mode, "manual");
    EXPECT_EQ(r.spec.input, "2 + 3");
    EXPECT_TRUE(r.variables.empty());
}

// Builds "1" followed by 2047 copies of "+1", which is 4095 bytes.
TEST(ResolveInput, QuestionBudget) {
    // The largest question is read like any other.
    std::string sum = "1";
    while (sum.size() + 2 <= kLargestQuestion) sum += "+1";
    // Guards the loop arithmetic; the size must be one short of the limit.
    ASSERT_EQ(sum.size(), kLargestQuestion - 1);
    // The blank brings the size to exactly 4096 without changing the sum, and the input check
    // below expects it trimmed.
    sum += " ";
    const InputResolution largest = resolve(sum);
    EXPECT_EQ(largest.status, "resolved");
    EXPECT_EQ(largest.spec.topic, "numeric_evaluation");
    EXPECT_EQ(largest.spec.input, sum.substr(0, kLargestQuestion - 1));

    // Both the empty question and one of 4097 bytes are refused with the budget reason, selected
    // confidence, auto type and the original text echoed back. So the accepted range is 1 to 4096
    // bytes inclusive.
    for (const std::string& question : {std::string(), std::string(kLargestQuestion + 1, '1')}) {
        const InputResolution r = resolve(question);
        EXPECT_EQ(r.status, "needs_clarification");
        EXPECT_EQ(r.reason, budget_reason);
        EXPECT_EQ(r.confidence, "selected");
        EXPECT_EQ(r.spec.domain, "auto");
        EXPECT_EQ(r.spec.topic, "auto");
        EXPECT_EQ(r.spec.input, question);
    }
}

// Each question gets past type choice, but a builder rejects its parameters, and the builder's
// message becomes the reason verbatim. The last row shows spelled-out numbers are evaluated and
// capped: ten hundred million is 1000000000, one above 999999999.
TEST(ResolveInput, BuilderFailuresBecomeTheReason) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"x^3 = 1", "Equation solving supports real linear and quadratic polynomials, not higher-degree equations"},
        {"x = 1 = 2", "Provide exactly one equals sign"},
        {"multiply matrices [[1,2]]", "Supply two matrices separated by 'and' or |."},
        {"exact 1 2", "Expected exactly 3 finite numeric parameters"},
        {"voltage divider Vin = 12 V, R1 = 1 kilohm", "Missing parameter r2. Supply named values such as Vin=12V, "
                                                      "R1=1kOhm, R2=2kOhm."},
        {"ten hundred million plus one", "Spelled-out number exceeds 999999999"},
    };
    for (const auto& [question, reason] : rows) {
        const InputResolution r = resolve(question);
        EXPECT_EQ(r.status, "needs_clarification") << question;
        EXPECT_EQ(r.reason, reason) << question;
    }
}

// Every pattern that reads the question meets the largest question the engine accepts, with
// its long run where a backtracking matcher recurses deepest.
TEST(ResolvePatterns, HandleTheLargestQuestion) {
    // Used below for the expected lengths of the padded runs.
    const std::size_t n = kLargestQuestion;
    // Pads head and tail with a run of fill so the result is exactly the limit. Head and tail
    // together must not exceed the limit, because the run length is an unsigned difference.
    const auto sized = [](std::string head, char fill, const std::string& tail) {
        head += std::string(kLargestQuestion - head.size() - tail.size(), fill);
        return head + tail;
    };

    // The conversion form: a long quantity, long blanks, and long text that never completes it.
    InputResolution r = resolve(sized("convert ", '7', " km to m"));
    // "convert " and " km to m" are 8 bytes each, so the quantity is a run of 4096 - 16 sevens,
    // carried whole into the "quantity unit unit" form.
    EXPECT_EQ(r.spec.topic, "unit_conversion");
    EXPECT_EQ(r.spec.input, std::string(n - 16, '7') + " km m");
    // A long blank run between the quantity and the unit collapses to the single separator of "7
    // km m".
    r = resolve(sized("convert 7", ' ', "km to m"));
    EXPECT_EQ(r.spec.input, "7 km m");
    r = resolve(sized("convert 7 km to", ' ', "m"));
    EXPECT_EQ(r.spec.input, "7 km m");
    // "convert 7 " is 10 bytes and " to m" is 5, so the source unit is a run of n - 15 letters k.
    r = resolve(sized("convert 7 ", 'k', " to m"));
    EXPECT_EQ(r.spec.input, "7 " + std::string(n - 15, 'k') + " m");
    // Without " to " the conversion form cannot complete, and the run of x becomes a simplify
    // question.
    r = resolve(sized("convert ", 'x', ""));
    EXPECT_EQ(r.spec.topic, "simplify");
    // "from hex to" with no target base falls back to a shape rule, so confidence is structural.
    r = resolve(sized("convert 1 from ", ' ', "hex to"));
    EXPECT_EQ(r.confidence, "structural");

    // The leading f(x) = of a calculus question and the trailing "at" of a tangent.
    r = resolve(sized("derivative f(x", ' ', ") = x^2"));
    EXPECT_EQ(r.spec.input, "x^2");
    r = resolve(sized("derivative f(x) =", ' ', "x^2"));
    EXPECT_EQ(r.spec.input, "x^2");
    // "tangent line x^2 at " is 20 bytes, so the point is a run of n - 20 threes placed after
    // "at=".
    r = resolve(sized("tangent line x^2 at ", '3', ""));
    EXPECT_EQ(r.spec.input, "x^2;at=" + std::string(n - 20, '3'));
    r = resolve(sized("tangent line x^2", ' ', "at 3"));
    EXPECT_EQ(r.spec.input, "x^2;at=3");
    r = resolve(sized("tangent line x^2 at x", ' ', "= 3"));
    EXPECT_EQ(r.spec.input, "x^2;at=3");

    // The leading F(...) = of a Boolean expression and the apostrophe rewrite.
    r = resolve(sized("truth table F(", 'A', ") = A"));
    EXPECT_EQ(r.spec.input, "A");
    // With no closing parenthesis nothing is stripped; only "truth table " (12 bytes) is removed.
    // The expected value rebuilds the same text with the A run 12 bytes shorter.
    r = resolve(sized("truth table F(", 'A', ""));
    EXPECT_EQ(r.spec.input, sized("F(", 'A', "").substr(0, n - 12));
    // Repeats "A' " up to the limit. Each postfix apostrophe becomes a prefix "!", and
    // neighbouring terms are joined with "&", so "A' A'" reads "!A&!A".
    std::string primes = "truth table ";
    std::string negated;
    while (primes.size() + 3 <= n) {
        primes += "A' ";
        negated += negated.empty() ? "!A" : "&!A";
    }
    EXPECT_EQ(resolve(primes).spec.input, negated);

    // The equation, initial-value and product patterns of the differential equations.
    r = resolve(sized("euler dy/dx = ", '0', "2y, y(0) = 1, h = 0.5, steps = 2"));
    EXPECT_EQ(r.spec.input, "2 1 0.5 2");
    r = resolve(sized("euler dy/dx =", ' ', "3y, y(0) = 1, h = 0.5, steps = 2"));
    EXPECT_EQ(r.spec.input, "3 1 0.5 2");
    // rk4 parameters given in another order, with y(0) last and zero-padded, produce the same
    // canonical order.
    r = resolve(sized("rk4 dy/dx = 3y, h = 0.5, steps = 2, y(0) = ", '0', "1"));
    EXPECT_EQ(r.spec.input, "3 1 0.5 2");
    // Juxtaposed factors gain explicit products: "2 ... xy" becomes "2*x*y".
    r = resolve(sized("dy/dx = 2", ' ', "xy"));
    EXPECT_EQ(r.spec.input, "dy/dx = 2*x*y");
    // "dy/dx = " is 8 bytes and "xy" is 2, so there are n - 10 twos. The expected text keeps n -
    // 11 of them unchanged and then "2*x*y", because the last digit is joined to x by "*".
    r = resolve(sized("dy/dx = ", '2', "xy"));
    EXPECT_EQ(r.spec.input, "dy/dx = " + std::string(n - 10, '2').substr(0, n - 11) + "2*x*y");
}

// Long runs where a backtracking matcher would try every split (several blank runs in a row,
// a shortest quantity before blanks, blanks before a missing "at"), resolved to the same
// problem as a short question of the same shape.
TEST(ResolvePatterns, LongRunsBeforeAMissOrAMatchResolve) {
    // Same padding as above; head and tail must fit within the limit.
    const auto sized = [](const std::string& head, char fill, const std::string& tail) {
        return head + std::string(kLargestQuestion - head.size() - tail.size(), fill) + tail;
    };
    // Status, type and input are C strings so rows can be written as literals.
    struct Row {
        std::string question;
        const char* status;
        const char* domain;
        const char* topic;
        const char* input;  // checked when not empty
    };
    // Worked rows. "tangent line x^2 at" with only blanks after it keeps "x^2 at" as the function
    // text. "kmap vars = 2 dc ... 1 minterms 0" is reordered to vars, minterms, dc. A dash run
    // between "2" and "variables" still gives vars=2. The "A bbb =" name before a determinant's
    // matrix is dropped. Euler with the bare "z" is refused, yet it keeps the euler type.
    const Row rows[] = {
        {sized("convert 1", ' ', "!"), "resolved", "algebra", "numeric_evaluation", ""},
        {sized("convert 1", ' ', "m to cm"), "resolved", "engineering", "unit_conversion", "1 m cm"},
        // The quantity is one blank: the shortest that leaves white space before the source.
        {sized("convert", ' ', "m to cm"), "resolved", "engineering", "unit_conversion", "  m cm"},
        {sized("tangent x", ' ', "x"), "resolved", "calculus", "tangent_line", ""},
        {sized("tangent line x^2", ' ', "at x = 3"), "resolved", "calculus", "tangent_line", "x^2;at=3"},
        {sized("tangent line x^2 at", ' ', ""), "resolved", "calculus", "tangent_line", "x^2 at"},
        {sized("dy/dx = 2", ' ', "!"), "resolved", "differential_equations", "separable", ""},
        {sized("dy/dx = 2", ' ', "xy"), "resolved", "differential_equations", "separable", "dy/dx = 2*x*y"},
        {sized("euler dy/dx =", ' ', "z"), "needs_clarification", "differential_equations", "euler", ""},
        {sized("euler dy/dx =", ' ', "2y, y(0) = 1, h = 0.1, steps = 2"), "resolved", "differential_equations", "euler",
         "2 1 0.1 2"},
        {sized("equation of", ' ', "2x = 4"), "resolved", "algebra", "linear_equation", "2x = 4"},
        {sized("sin(30)", ' ', "deg"), "resolved", "algebra", "numeric_evaluation", "sin((30)*pi/180)"},
        {sized("kmap vars=3 minterms", ' ', "1"), "resolved", "logic", "kmap_minimization", "vars=3; minterms=1"},
        {sized("kmap vars = 2 dc", ' ', "1 minterms 0"), "resolved", "logic", "kmap_minimization",
         "vars=2; minterms=0; dc=1"},
        {sized("k-map 2", '-', "variables minterms 1"), "resolved", "logic", "kmap_minimization", "vars=2; minterms=1"},
        {sized("voltage divider vin", ' ', "= 5, r1 = 1, r2 = 1"), "resolved", "circuit", "voltage_divider", "5 1 1"},
        {sized("determinant A", 'b', "= [[1,2],[3,4]]"), "resolved", "linear_algebra", "determinant", "1,2;3,4"},
    };
    for (const Row& row : rows) {
        // Confirms the padding produced exactly the limit before the row is judged.
        ASSERT_EQ(row.question.size(), kLargestQuestion);
        const InputResolution r = resolve(row.question);
        // Failures print only the first 24 bytes, because the full question is 4096 bytes.
        const std::string context = row.question.substr(0, 24);
        EXPECT_EQ(r.status, row.status) << context;
        EXPECT_EQ(r.spec.domain, row.domain) << context;
        EXPECT_EQ(r.spec.topic, row.topic) << context;
        // An empty literal means the input is not checked.
        if (*row.input != '\0') {
            EXPECT_EQ(r.spec.input, row.input) << context;
        }
    }
}

// A question of any shape at the size limit answers: the resolver never throws and never
// crashes, whatever phrase or shape the padding meets.
TEST(ResolvePatterns, AnyShapeOfTheLargestQuestionIsAnswered) {
    // The fillers include the two-byte UTF-8 Σ and openers such as "(" and "[" that never close.
    // Each question is grown by whole fillers only, so it stays within 4096 bytes and a multibyte
    // filler is never cut. There are 90 phrase heads plus the 10 shape heads below, times 10
    // fillers, for 1000 questions.
    const std::vector<std::string> fillers = {" ", "1", "x", "A'", "(", "[", "=", "y'", "\u03A3m(", "-"};
    std::vector<std::string> heads;
    for (const interpret::Command& row : commands()) heads.emplace_back(std::string(row.phrase) + " ");
    for (const char* head : {"", "convert ", "int ", "sum [", "rc ", "v ", "dy/dx ", "vars=", "F(A,B) = ", "f(x) = "}) {
        heads.emplace_back(head);
    }
    for (const std::string& head : heads) {
        for (const std::string& fill : fillers) {
            std::string question = head;
            while (question.size() + fill.size() <= kLargestQuestion) question += fill;
            // Whatever the question, the result must carry one of the two statuses the resolver
            // reports in these tests.
            const InputResolution r = resolve(question);
            EXPECT_TRUE(r.status == "resolved" || r.status == "needs_clarification") << head;
            // The reason must be non-empty whether the question resolved or was refused.
            EXPECT_FALSE(r.reason.empty()) << head;
        }
    }
}

// to_json takes the caller's spec to fill original_input and the selected_ members, and writes the
// 11 members in a fixed order. type_changed is true because auto/auto differs from
// algebra/quadratic_equation, yet the reason is still kept_reason.
TEST(InterpretationRecord, ResolvedQuestion) {
    const ProblemSpec selected{"auto", "auto", "x^2 - 4 = 0", "", "auto"};
    EXPECT_EQ(resolve_input(selected).to_json(selected),
              "{\"status\":\"resolved\",\"confidence\":\"structural\",\"original_input\":\"x^2 - 4 = 0\","
              "\"normalized_input\":\"x^2 - 4 = 0\",\"selected_domain\":\"auto\",\"selected_topic\":\"auto\","
              "\"domain\":\"algebra\",\"topic\":\"quadratic_equation\",\"type_changed\":true,\"reason\":\"" +
                  std::string(kept_reason) + "\",\"variables\":[]}");
}

// A spoken function word read as taking the whole quotient gives the resolution a sentence that
// names both readings, for the topics whose input is written from the math text; the record
// keeps its members and bytes.
TEST(InterpretationRecord, SpokenReadingIsAnAssumptionOutsideTheRecord) {
    // "over" after a spoken function word is read as taking the whole quotient. The other reading
    // goes into assumptions, and the record has no assumptions member, so its text is the same as
    // it would be without one.
    const std::string read_root = "Read 'square root of 3 over 2' as sqrt(3 / 2); for sqrt(3) / 2 write sqrt(3) / 2.";
    const ProblemSpec spoken{"auto", "auto", "square root of 3 over 2", "", "auto"};
    const InputResolution r = resolve_input(spoken);
    EXPECT_EQ(r.spec.input, "sqrt(3 / 2)");
    EXPECT_EQ(r.assumptions, std::vector<std::string>{read_root});
    EXPECT_EQ(r.to_json(spoken),
              "{\"status\":\"resolved\",\"confidence\":\"structural\",\"original_input\":\"square root of 3 over 2\","
              "\"normalized_input\":\"sqrt(3 / 2)\",\"selected_domain\":\"auto\",\"selected_topic\":\"auto\","
              "\"domain\":\"algebra\",\"topic\":\"numeric_evaluation\",\"type_changed\":true,\"reason\":\"" +
                  std::string(kept_reason) + "\",\"variables\":[]}");

    // Each row gives the question, its expected input, and how many reading sentences it should
    // produce.
    const struct {
        const char* question;
        const char* input;
        std::size_t readings;
    } rows[] = {
        {"tangent of pi over 4", "tan(pi / 4)", 1},
        {"derivative of sine of x over 2", "sin(x / 2)", 1},
        {"integrate sine of x over 2", "integrate sin(x / 2) dx", 1},
        {"sqrt 3 / 2", "sqrt(3) / 2", 1},
        {"sqrt 3 + 2", "sqrt(3) + 2", 0},
        {"square root of 16", "sqrt(16)", 0},
        // The Boolean text is not the math text: what the math text read does not apply.
        {"truth table sine of A over B", "sine of A over B", 0},
    };
    // "sqrt 3 / 2" still gets one sentence although it reads as sqrt(3) / 2. "sqrt 3 + 2" and
    // "square root of 16" have no quotient and get none. The truth table text is left as written.
    for (const auto& row : rows) {
        const InputResolution resolved = resolve(row.question);
        EXPECT_EQ(resolved.status, "resolved") << row.question;
        EXPECT_EQ(resolved.spec.input, row.input) << row.question;
        EXPECT_EQ(resolved.assumptions.size(), row.readings) << row.question;
    }
}

// With the selection kept, type_changed is false and confidence is selected. The unknowns x and y
// are listed in variables, in the order of the coefficient columns of "1,1,3;1,-1,1".
TEST(InterpretationRecord, KeptSelectionAndVariables) {
    const ProblemSpec kept{"linear_algebra", "linear_system", "x + y = 3; x - y = 1", "", "auto"};
    const InputResolution r = resolve_input(kept);
    EXPECT_EQ(r.to_json(kept),
              "{\"status\":\"resolved\",\"confidence\":\"selected\",\"original_input\":\"x + y = 3; x - y = 1\","
              "\"normalized_input\":\"1,1,3;1,-1,1\",\"selected_domain\":\"linear_algebra\","
              "\"selected_topic\":\"linear_system\",\"domain\":\"linear_algebra\",\"topic\":\"linear_system\","
              "\"type_changed\":false,\"reason\":\"" +
                  std::string(kept_reason) + "\",\"variables\":[\"x\",\"y\"]}");
}

// An empty question echoes empty original and normalized inputs and keeps the auto type.
// type_changed is false because auto equals auto, and the reason is the budget message.
TEST(InterpretationRecord, UnresolvedQuestion) {
    const ProblemSpec empty{"auto", "auto", "", "", "auto"};
    EXPECT_EQ(resolve_input(empty).to_json(empty),
              "{\"status\":\"needs_clarification\",\"confidence\":\"selected\",\"original_input\":\"\","
              "\"normalized_input\":\"\",\"selected_domain\":\"auto\",\"selected_topic\":\"auto\",\"domain\":\"auto\","
              "\"topic\":\"auto\",\"type_changed\":false,\"reason\":\"" +
                  std::string(budget_reason) + "\",\"variables\":[]}");
}

// Every string of the record is escaped, the reason and the variable names included: no text
// of a question can end a string early or add a member.
TEST(InterpretationRecord, EscapesEveryString) {
    // Builds a resolution by hand, without resolve_input, so that every string holds a quote,
    // backslash, newline or control byte. The reason imitates text that would close its string and
    // add a type_changed member.
    InputResolution r;
    r.spec = {"d\"", "t\\", "in\nput", "", "manual"};
    r.status = "needs_clarification";
    r.reason = "bad \"x\",\"type_changed\":false,\"y\":\"\\";
    r.variables = {"a\"b", "c\\", "\x01"};
    // The selection differs from the resolution's type, so type_changed must come out true.
    const ProblemSpec selected{"s\"d", "s\\t", "q\"\\\n\u00E9", "", "auto"};
    const std::string text = r.to_json(selected);
    const workbench::Json record = workbench::Json::parse(text);
    // Exactly 11 members means the reason's text did not add any.
    ASSERT_EQ(record.object().size(), 11u);
    EXPECT_EQ(record.at("reason").string(), r.reason);
    EXPECT_EQ(record.at("original_input").string(), selected.input);
    EXPECT_EQ(record.at("normalized_input").string(), "in\nput");
    EXPECT_EQ(record.at("domain").string(), "d\"");
    EXPECT_EQ(record.at("topic").string(), "t\\");
    EXPECT_EQ(record.at("selected_domain").string(), "s\"d");
    EXPECT_EQ(record.at("selected_topic").string(), "s\\t");
    EXPECT_EQ(record.at("type_changed"), workbench::Json(true));
    const auto& variables = record.at("variables").array();
    ASSERT_EQ(variables.size(), 3u);
    EXPECT_EQ(variables[0].string(), "a\"b");
    EXPECT_EQ(variables[1].string(), "c\\");
    EXPECT_EQ(variables[2].string(), "\x01");
    EXPECT_NE(text.find("q\\\"\\\\\\n\u00E9"), std::string::npos);
}

TEST(InterpretationRecord, AQuestionWithQuotesGivesValidJson) {
    // The question carries quotes and a backslash after a K-map start with too few variables, so
    // the resolver refuses it.
    const ProblemSpec question{"auto", "auto", "vars=2; minterms 1 and \"x\\\",\"y", "", "auto"};
    const InputResolution r = resolve_input(question);
    // The record below is only meaningful for a refusal whose reason quotes the question.
    ASSERT_EQ(r.status, "needs_clarification");
    const workbench::Json record = workbench::Json::parse(r.to_json(question));
    EXPECT_EQ(record.object().size(), 11u);
    EXPECT_EQ(record.at("reason").string(), r.reason);
    EXPECT_EQ(record.at("original_input").string(), question.input);
    // The question's fragment appears unescaped in the reason itself; it is escaped only in the
    // JSON text.
    EXPECT_NE(r.reason.find("\"x\\\",\"y"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
