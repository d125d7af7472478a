/*
 * Tests the rewrite stage, which turns a resolved reading into the canonical input for its topic.
 * The `run` helper seeds an `InputResolution` and a `Reading` from clean text, calls `rewrite`,
 * and returns the resulting topic, input and variables for comparison. Table-driven cases cover
 * per-topic input forms, topic switches, named operations, variable filling and failure messages.
 * The helpers `boolean_input` and `ode_input` are also tested directly. One test checks that
 * primed Boolean text keeps its meaning by evaluating both forms over every assignment.
 */
#include "engine/interpret/rewrite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/interpret/normalise.hpp"
#include "engine/logic/boolean_expression.hpp"
#include "support/failure_message.hpp"

namespace vantrel::interpret {
namespace {

using test_support::expect_failure;

// Holds just the three outputs of `rewrite` that the tests compare: the topic after rewriting, the
// canonical input text and the variable list.
struct Rewritten {
    std::string topic;
    std::string input;
    std::vector<std::string> variables;
};

// Rewrites `clean` as the resolver would after choosing domain / topic: the question text is
// the clean text unless given, the math text is the normalised clean text.
Rewritten run(const std::string& domain, const std::string& topic, const std::string& clean,
              const std::string& matched = "", bool named = false, const std::string& question = "",
              const std::string& caller_topic = "auto") {
    // The spec starts with the domain and topic the resolver chose, so each test can check whether
    // `rewrite` keeps or replaces that topic.
    InputResolution result;
    result.spec = {domain, topic, "", "", "manual"};
    Reading reading;
    // When no question is given, the question is the clean text, so most cases feed `rewrite`
    // identical question and clean strings.
    reading.question = question.empty() ? clean : question;
    reading.clean = clean;
    reading.math = normalize_math_text(clean);
    reading.matched = matched;
    reading.named = named;
    // The second argument stands for the caller's request. Its second slot is `caller_topic`,
    // which defaults to "auto"; the source-transformation test overrides it.
    rewrite(result, {"auto", caller_topic, clean, "", "auto"}, reading);
    return {result.spec.topic, result.spec.input, result.variables};
}

// One table case: the resolved domain and topic, the clean text, and the expected topic and input
// after rewriting. `OdeInput` reuses it, leaving domain and topic_after empty.
struct Row {
    std::string domain;
    std::string topic;
    std::string clean;
    std::string topic_after;
    std::string input;
};

// Algebra topics follow the degree left after simplifying. "(x+1)^2 = x^2" labelled quadratic
// becomes linear because the squares cancel, and "x^3 = x^3 + x^2" becomes quadratic. An integral
// with "from 0 to 1" switches to definite_integral and drops "dx". Matrices become comma-separated
// rows joined by ';', with '|' between operands. A bare recursion argument is wrapped as fact(n),
// and an empty one gives "fact()". Divider units are scaled, so "1 kilohm" becomes 1000.
TEST(Rewrite, WritesEachTopicsCanonicalInput) {
    const std::vector<Row> rows = {
        {"algebra", "linear_equation", "x^2 - 4 = 0", "quadratic_equation", "x^2 - 4 = 0"},
        {"algebra", "quadratic_equation", "5 = 5", "linear_equation", "5 = 5"},
        {"algebra", "quadratic_equation", "(x+1)^2 = x^2", "linear_equation", "(x+1)^2 = x^2"},
        {"algebra", "linear_equation", "x^3 = x^3 + x^2", "quadratic_equation", "x^3 = x^3 + x^2"},
        {"algebra", "quadratic_equation", "x^2 - 1", "quadratic_equation", "x^2 - 1"},
        {"algebra", "simplify", "Two Times X", "simplify", "2 * x"},
        {"algebra", "simplify", "x = x = x", "simplify", "x = x = x"},
        {"linear_algebra", "multiply", "[[1,2],[3,4]] and [[5],[6]]", "multiply", "1,2;3,4|5;6"},
        {"linear_algebra", "multiply", "1,2;3,4 | 5;6", "multiply", "1,2;3,4|5;6"},
        {"linear_algebra", "determinant", "[[1,2],[3,4]]", "determinant", "1,2;3,4"},
        {"linear_algebra", "linear_system", "[[1,1,3],[2,-1,0]]", "linear_system", "1,1,3;2,-1,0"},
        {"linear_algebra", "vectors", "(1,2,3) and (4,5,6)", "vectors", "dot:1,2,3 | 4,5,6"},
        {"linear_algebra", "vectors", "[3, 4]", "vectors", "dot:3, 4"},
        {"linear_algebra", "vectors", "cross:1,0,0|0,1,0", "vectors", "cross:1,0,0|0,1,0"},
        {"calculus", "integration", "3x^2", "integration", "integrate 3x^2 dx"},
        {"calculus", "integration", "3x^2 dx", "integration", "integrate 3x^2 dx"},
        {"calculus", "integration", "integrate  x", "integration", "integrate x dx"},
        {"calculus", "integration", "x^2 dx from 0 to 1", "definite_integral", "integrate x^2 from 0 to 1"},
        {"calculus", "definite_integral", "x from 0 to 2", "definite_integral", "integrate x from 0 to 2"},
        {"calculus", "definite_integral", "x", "definite_integral", "integrate x"},
        {"calculus", "tangent_line", "x^2 at x = 3", "tangent_line", "x^2;at=3"},
        {"calculus", "tangent_line", "to f(x) = x^2 at 2", "tangent_line", "x^2;at=2"},
        {"calculus", "limits", "(x^2-1)/(x-1) as x -> 1", "limits", "limit (x^2-1)/(x-1) as x -> 1"},
        {"calculus", "limits", "limit x as x -> 1", "limits", "limit x as x -> 1"},
        {"calculus", "differentiation", "f(x) = x^3", "differentiation", "x^3"},
        {"calculus", "differentiation", "F ( X )=x", "differentiation", "x"},
        {"calculus", "curve_analysis", "x^3 at 2", "curve_analysis", "x^3 at 2"},
        {"logic", "truth_table", "F = A'B + C", "truth_table", "!A&B + C"},
        {"logic", "canonical_pos", "A and not B", "canonical_pos", "A & ! B"},
        {"logic", "number_systems", "FF hex decimal", "number_systems", "FF hex decimal"},
        {"logic", "signed_arithmetic", "4 0111 0001", "signed_arithmetic", "4 0111 0001"},
        {"programming", "recursion", "5", "recursion", "fact(5)"},
        {"programming", "recursion", "(7)", "recursion", "fact(7)"},
        {"programming", "recursion", "factorial(3)", "recursion", "factorial(3)"},
        {"programming", "recursion", "Fact(4)", "recursion", "Fact(4)"},
        {"programming", "recursion", "", "recursion", "fact()"},
        {"programming", "arrays", "[1, 2, 3]", "arrays", "sum [1, 2, 3]"},
        {"programming", "arrays", "sum [1]", "arrays", "sum [1]"},
        {"programming", "loops", "int s=0;", "loops", "int s=0;"},
        {"differential_equations", "homogeneous", "3", "homogeneous", "homogeneous 3"},
        {"differential_equations", "bernoulli", "bernoulli 2, 4, 2", "bernoulli", "bernoulli 2 4 2"},
        {"differential_equations", "separable", "y' = 2xy", "separable", "dy/dx = 2*x*y"},
        {"differential_equations", "second_order_constant_coefficient", "Y'' + 3Y' = 0",
         "second_order_constant_coefficient", "y'' + 3y' = 0"},
        {"circuit", "voltage_divider", "Vin = 12 V, R1 = 1 kilohm, R2 = 2 kilohm", "voltage_divider", "12 1000 2000"},
        {"circuit", "dc_nodal_analysis", "V1 1 0 10\nR1 1 0 5", "dc_nodal_analysis", "V1 1 0 10;R1 1 0 5"},
        {"engineering", "unit_conversion", "2.2 kOhm Ohm", "unit_conversion", "2.2 kOhm Ohm"},
        {"geometry", "area", "Two Sides", "area", "Two Sides"},
    };
    // Each row runs with no matched phrase and no named flag, so only the clean text drives the
    // result. The clean text is streamed so a failing row can be identified.
    for (const Row& row : rows) {
        const Rewritten r = run(row.domain, row.topic, row.clean);
        EXPECT_EQ(r.topic, row.topic_after) << row.clean;
        EXPECT_EQ(r.input, row.input) << row.clean;
    }
}

// With `named` set, the matched phrase maps to an operation token placed before the clean text;
// both "twos_add" and "two's complement" map to twos_add.
TEST(Rewrite, NamedOperationsLeadTheInput) {
    EXPECT_EQ(run("logic", "signed_arithmetic", "5 3 4", "twos_add", true).input, "twos_add 5 3 4");
    EXPECT_EQ(run("logic", "signed_arithmetic", "5 3 4", "two's complement", true).input, "twos_add 5 3 4");
    const std::vector<std::pair<std::string, std::string>> blocks = {
        {"jk flip-flop", "jkff"}, {"jk flip flop", "jkff"}, {"d flip flop", "dff"}, {"t flip flop", "tff"},
        {"full adder", "full_adder"}, {"mux4", "mux4"}, {"comparator", "comparator"}, {"tff", "tff"},
    };
    for (const auto& [phrase_text, block] : blocks) {
        // The topic comes from the block's suffix: jkff, dff and tff end in "ff" and go to
        // sequential_logic; full_adder, mux4 and comparator go to combinational_logic.
        const std::string topic = block.ends_with("ff") ? "sequential_logic" : "combinational_logic";
        EXPECT_EQ(run("logic", topic, "1 0 1", phrase_text, true).input, block + " 1 0 1") << phrase_text;
    }
    // Without a named operation the clean text is the input as it stands.
    EXPECT_EQ(run("logic", "sequential_logic", "jkff 1 0 1").input, "jkff 1 0 1");
}

// The vector operation is read from the question only when a named phrase matched. "magnitudes
// [3,4]" with `named` false falls back to the default dot form.
TEST(Rewrite, VectorOperationComesFromTheQuestion) {
    EXPECT_EQ(run("linear_algebra", "vectors", "(1,2,3) and (4,5,6)", "cross product", true,
                  "Cross Product of (1,2,3) and (4,5,6)")
                  .input,
              "cross:1,2,3 | 4,5,6");
    EXPECT_EQ(run("linear_algebra", "vectors", "[3,4]", "magnitude", true, "magnitude of [3,4]").input,
              "magnitude:3,4");
    EXPECT_EQ(run("linear_algebra", "vectors", "[3,4]", "", false, "magnitudes [3,4]").input, "dot:3,4");
}

// When the caller asked for source_transformation, a resolved thevenin or norton topic is turned
// back into source_transformation, and the input keeps the matched word in front.
TEST(Rewrite, SourceTransformationSelectionKeepsItsTopic) {
    for (const char* matched : {"thevenin", "norton"}) {
        const Rewritten r = run("circuit", matched, "10 50", matched, true, std::string(matched) + " 10 50",
                                "source_transformation");
        EXPECT_EQ(r.topic, "source_transformation");
        EXPECT_EQ(r.input, std::string(matched) + " 10 50");
    }
    // A caller topic of norton does not trigger this, so the resolved thevenin topic stays as it
    // is.
    EXPECT_EQ(run("circuit", "thevenin", "10 50 5", "thevenin", true, "thevenin 10 50 5", "norton").topic, "thevenin");
}

// Coefficient columns follow the variable order a, b, not order of appearance. "b + a = 3" gives
// row 1,1,3 and "a - b = 1" gives 1,-1,1.
TEST(Rewrite, LinearSystemFillsTheVariables) {
    const Rewritten r = run("linear_algebra", "linear_system", "b + a = 3; a - b = 1");
    EXPECT_EQ(r.input, "1,1,3;1,-1,1");
    EXPECT_EQ(r.variables, (std::vector<std::string>{"a", "b"}));
}

// The clean text is empty, yet the input is built from the question. F(P,Q,R) supplies three
// variables and the Σm list supplies the minterms.
TEST(Rewrite, KmapReadsTheWholeQuestion) {
    const Rewritten r = run("logic", "kmap_minimization", "", "minimize", true, "Minimize F(P,Q,R) = \u03A3m(1,3,5)");
    EXPECT_EQ(r.input, "vars=3; minterms=1,3,5");
    EXPECT_EQ(r.variables, (std::vector<std::string>{"P", "Q", "R"}));
}

// Each case passes a throwing callable, the expected message and a short label naming the case.
TEST(Rewrite, Failures) {
    expect_failure([] { run("algebra", "linear_equation", "x^3 = 1"); },
                   "Equation solving supports real linear and quadratic polynomials, not higher-degree equations",
                   "cubic");
    expect_failure([] { run("algebra", "linear_equation", "x = 1 = 2"); }, "Provide exactly one equals sign", "two =");
    expect_failure([] { run("algebra", "quadratic_equation", " = 2"); }, "Polynomial input must be 1\u2013512 bytes",
                   "empty side");
    expect_failure([] { run("linear_algebra", "multiply", "[[1,2],[3,4]]"); },
                   "Supply two matrices separated by 'and' or |.", "one matrix");
    expect_failure([] { run("differential_equations", "exact", "1 2"); },
                   "Expected exactly 3 finite numeric parameters", "short tuple");
    expect_failure([] { run("linear_algebra", "determinant", "[[1,2]"); }, "Unbalanced matrix brackets", "bracket");
}

// A prime becomes a prefix '!', and the words and, or, xor and not become operators. A leading "F
// =" or "f(...) =" is stripped. Letters are split with '&' where primes appear ("AB'CD"), but "AB
// + C" stays joined. Names mixing capital and small letters stay whole, and unbalanced "F(A = B"
// is left unchanged.
TEST(BooleanInput, RewritesOperatorsAndPrimes) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"F = A'B + C", "!A&B + C"},
        {"A and not B", "A & ! B"},
        {"f(A, B, C) = A XOR b OR c", "A ^ b | c"},
        {"AB'CD", "A&!B&C&D"},
        {"AB + C", "AB + C"},
        {"A' B'", "!A&!B"},
        {"(A + B)(C + D')", "(A + B)&(C + !D)"},
        {"A'(B + C)", "!A&(B + C)"},
        {"ab'c", "a&!b&c"},
        {"  F(x) =   A  ", "A"},
        {"F(A = B", "F(A = B"},
        {"ANDY or B", "ANDY | B"},
        // Names that mix capital and small letters are whole names.
        {"Cin'", "!Cin"},
        {"A Cin' + B'", "A&!Cin + !B"},
        {"ACin'", "A&!Cin"},
        {"Cin'Cout", "!Cin&Cout"},
        {"SelA' + Sel", "Sel&!A + Sel"},
        {"Cin", "Cin"},
    };
    // Each expected string is compared exactly, including spacing, with the input text streamed on
    // failure.
    for (const auto& [text, expected] : rows) EXPECT_EQ(boolean_input(text), expected) << text;
}

// The primed form reads as the same function as the operator form: both evaluated over every
// assignment of their variables.
TEST(BooleanInput, PrimedQuestionsKeepTheirMeaning) {
    // Each row pairs a primed question with an explicit operator form of the same function.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Cin' A + A B'", "(!CIN & A) | (A & !B)"},
        {"AB'C + A'BCin'", "(A & !B & C) | (!A & B & !CIN)"},
        {"X'Y' + Cout'", "(!X & !Y) | !COUT"},
    };
    for (const auto& [question, reference] : rows) {
        // Both sides go through the same tokenise-then-RPN path, so only `boolean_input` differs
        // between them.
        const std::vector<BoolToken> primed = bool_rpn(bool_tokens(boolean_input(question)));
        const std::vector<BoolToken> expected = bool_rpn(bool_tokens(reference));
        std::vector<std::string> names;
        for (const BoolToken& token : bool_tokens(reference)) {
            // Kind 0 marks variable tokens here. Duplicates are skipped, so each name owns exactly
            // one mask bit.
            if (token.kind == 0 && std::find(names.begin(), names.end(), token.text) == names.end()) {
                names.push_back(token.text);
            }
        }
        // The loop enumerates all 2^n assignments, with bit i of the mask giving names[i]. For the
        // first row, names are CIN, A, B, and mask 5 sets CIN=1, A=0, B=1.
        for (unsigned mask = 0; mask < (1u << names.size()); ++mask) {
            BoolAssignment values;
            for (std::size_t i = 0; i < names.size(); ++i) values[names[i]] = ((mask >> i) & 1u) != 0;
            EXPECT_EQ(bool_eval(primed, values), bool_eval(expected, values)) << question << " at " << mask;
        }
    }
}

// Euler and rk4 output "rate y0 h steps". Named values may come in any order ("steps=3, h=1" gives
// "1 0.5 1 3"). "-y" reads as rate -1, ".5" prints as 0.5 and 1e-2 as 0.01. Bare tuples pass
// through with spaces, exact gains its keyword, and y' becomes dy/dx.
TEST(OdeInput, NumericalTopicsReadNamedOrBareParameters) {
    const std::vector<Row> rows = {
        {"", "euler", "dy/dx = 2y, y(0) = 1, h = 0.1, steps = 10", "", "2 1 0.1 10"},
        {"", "rk4", "2 1 0.1 10", "", "2 1 0.1 10"},
        {"", "rk4", "y' = -y, y(0) = 2.5, h = 0.25, steps = 4", "", "-1 2.5 0.25 4"},
        {"", "rk4", "dy/dx = +y, y(0)=.5, steps=3, h=1", "", "1 0.5 1 3"},
        {"", "euler", "dy/dx = -3*y, y(0) = 1e-2, h = 0.1, steps = 2", "", "-3 0.01 0.1 2"},
        {"", "initial_value", "dy/dx = 0.5y, y(0) = 4, x = 2", "", "0.5 4 2"},
        {"", "initial_value", "a = 1, y0 = 2, x = 3, dx = 9", "", "1 2 3"},
        {"", "initial_value", "2, 3, 1", "", "2 3 1"},
        {"", "exact", "1 3 2", "", "exact 1 3 2"},
        {"", "exact", "exact 1, 3, 2", "", "exact 1 3 2"},
        {"", "homogeneous", "homogeneous 3", "", "homogeneous 3"},
        {"", "separable", "dy/dx = 3 x y", "", "dy/dx = 3*x*y"},
        {"", "first_order_linear", "y' + 2y = 4", "", "dy/dx + 2y = 4"},
        {"", "second_order_constant_coefficient", "y'' + 2y' + y = 0", "", "y'' + 2y' + y = 0"},
    };
    // Only the topic and clean text reach `ode_input`; the domain field is unused here.
    for (const Row& row : rows) EXPECT_EQ(ode_input(row.topic, row.clean), row.input) << row.clean;
}

// Failures cover a missing named parameter, an unexpected extra name, a bare tuple one short for
// rk4's four values, one too long for initial_value's three, and empty input where homogeneous
// needs one.
TEST(OdeInput, Failures) {
    expect_failure([] { ode_input("euler", "dy/dx = 2y, y(0) = 1, h = 0.1"); },
                   "Missing parameter steps. Supply named values such as Vin=12V, R1=1kOhm, R2=2kOhm.", "missing");
    expect_failure([] { ode_input("euler", "dy/dx = 2y, y(0) = 1, h = 0.1, steps = 10, k = 2"); },
                   "Unexpected parameter k; it must not be silently ignored", "extra");
    expect_failure([] { ode_input("rk4", "2 1 0.1"); }, "Expected exactly 4 finite numeric parameters", "short");
    expect_failure([] { ode_input("initial_value", "1 2 3 4"); }, "Unexpected trailing parameter or condition: 4",
                   "long");
    expect_failure([] { ode_input("homogeneous", ""); }, "Expected exactly 1 finite numeric parameters", "none");
}

}  // namespace
}  // namespace vantrel::interpret
