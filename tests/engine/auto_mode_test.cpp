/*
 * Tests the engine's auto mode, where a free-text question is resolved to a domain and topic,
 * rewritten into the canonical input that topic's solver expects, and then solved. Each test
 * builds a ProblemSpec, either through question() or directly, and runs it through solve(). It
 * then checks the returned bundle's status, domain, topic, answer, assumptions, warnings and
 * steps, and the interpretation record that record_of() parses from JSON. The routes() table ties
 * one natural question to each reachable catalog topic, and that table is checked against
 * topic_catalog() and against a manual-mode solve of the same canonical input. Other tests cover
 * how function arguments are read, requests for polynomial roots, step budgets, request size
 * limits and the wording of the reading's reason.
 */
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/catalog.hpp"
#include "engine/interpret/interpret.hpp"
#include "engine/interpret/resolve.hpp"
#include "support/bundle_checks.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel {
namespace {

// Warning text the engine adds whenever it cuts the step list to SolveOptions::max_steps. The
// step-budget test counts its copies to tell how many separate cuts happened.
constexpr const char* truncated = "Step display truncated to the requested budget; the answer uses the full calculation.";
// Reason recorded only when the caller named a domain and topic and the resolver chose a different
// type. ReasonSaysCorrectedOnlyWhenASelectionChanged expects it in exactly those rows.
constexpr const char* corrected_reason =
    "The question's operation or structure identifies a different problem type. The selected type was corrected.";
// Reason recorded when no caller selection was overridden, including when domain and topic were
// "auto" or empty. It also ends the explanation of the INPUT_INTERPRETATION step.
constexpr const char* kept_reason = "The question was normalized while retaining the selected operation.";

// Builds an auto-mode request with domain and topic both "auto" and the question as the input. The
// last field is "auto" here, and tests put "manual" in that slot when they want a direct solve of
// a given domain and topic.
ProblemSpec question(std::string text) { return {"auto", "auto", std::move(text), "", "auto"}; }

// Each call constructs its own Engine. The options default to an empty SolveOptions, so only the
// step-budget test passes a max_steps.
SolutionBundle solve(const ProblemSpec& spec, const SolveOptions& options = {}) { return Engine{}.solve(spec, options); }

// Parses the bundle's interpretation text into the record whose fields the tests read:
// normalized_input, original_input, reason, status, type_changed and confidence.
workbench::Json record_of(const SolutionBundle& bundle) { return workbench::Json::parse(bundle.interpretation); }

// Counts exact matches, so duplicate warnings count separately. The step-budget test relies on
// this to see the truncation warning added twice.
std::size_t count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), item));
}

// One route row: the question posed in auto mode, the domain and topic it must resolve to, and the
// canonical input expected as normalized_input. The answer is compared character for character,
// including its Unicode subscripts and symbols.
struct Route {
    std::string question;
    std::string domain;
    std::string topic;
    std::string input;   // the canonical input the solver received
    std::string answer;  // the solved answer, checked by hand
};

// One natural question per catalog topic that the phrase table, the convert form or a shape
// rule routes to. The logarithm topic is reached by no route: a logarithm question resolves
// as numeric evaluation, and its row records that route.
const std::vector<Route>& routes() {
    // Function-local static, built on the first call and returned by reference, so both tests that
    // walk the table share one copy.
    static const std::vector<Route> list = {
        {"what is 2 plus 3", "algebra", "numeric_evaluation", "2 + 3", "5"},
        {"simplify (x^2 - 1)/(x - 1)", "algebra", "simplify", "(x^2 - 1)/(x - 1)", "x + 1, with x \u2260 1"},
        {"factor x^2-5x+6", "algebra", "factorisation", "x^2-5x+6", "(x - 3)(x - 2)"},
        {"solve 2x+3=11", "algebra", "linear_equation", "2x+3=11", "x = 4"},
        {"x^2-5x+6=0", "algebra", "quadratic_equation", "x^2-5x+6=0", "x\u2081 = 3, x\u2082 = 2"},
        {"tangent of 45 degrees", "algebra", "trigonometry", "tan((45)*pi/180)", "1"},
        {"log(1000)", "algebra", "numeric_evaluation", "log(1000)", "3"},
        {"derivative of 3x^4-2x+7", "calculus", "differentiation", "3x^4-2x+7", "12x^3 - 2"},
        {"tangent line of 3x^2 at x = 2", "calculus", "tangent_line", "3x^2;at=2", "y = 12x + -12"},
        {"integrate 3x^2-2x+7", "calculus", "integration", "integrate 3x^2-2x+7 dx", "x^3 - x^2 + 7x + C"},
        {"definite integral of (x+1)^2 from 0 to 2", "calculus", "definite_integral", "integrate (x+1)^2 from 0 to 2",
         "\u222B = 8.66666666667"},
        {"limit (x^2-25)/(x-5) as x -> 5", "calculus", "limits", "limit (x^2-25)/(x-5) as x -> 5", "10"},
        {"curve analysis of -2x^4", "calculus", "curve_analysis", "-2x^4",
         "critical point: (0, 0); local/global maximum"},
        {"row reduce [[1,2,5],[3,4,11]]", "linear_algebra", "rref", "1,2,5;3,4,11", "[[1, 0, 1]; [0, 1, 2]]"},
        {"determinant of [[1,2],[3,4]]", "linear_algebra", "determinant", "1,2;3,4", "det(A) = -2"},
        {"inverse of [[1,2],[3,4]]", "linear_algebra", "inverse", "1,2;3,4", "[[-2, 1]; [1.5, -0.5]]"},
        {"2x + 3y = 5; x - y = 1", "linear_algebra", "linear_system", "2,3,5;1,-1,1", "x1 = 1.6, x2 = 0.6"},
        {"multiply matrices [[1,2],[3,4]] and [[2,0],[1,2]]", "linear_algebra", "multiply", "1,2;3,4|2,0;1,2",
         "[[4, 4]; [10, 8]]"},
        {"transpose [[1,2,3],[4,5,6]]", "linear_algebra", "transpose", "1,2,3;4,5,6", "[[1, 4]; [2, 5]; [3, 6]]"},
        {"rank of [[1,2],[2,4]]", "linear_algebra", "rank", "1,2;2,4", "rank(A) = 1"},
        {"eigenvalues of [[2,0],[0,3]]", "linear_algebra", "eigenvalues", "2,0;0,3", "\u03BB\u2081 = 3, \u03BB\u2082 = 2"},
        {"cross product of (1,2,3) and (4,5,6)", "linear_algebra", "vectors", "cross:1,2,3 | 4,5,6",
         "v\u00D7w = (-3, 6, -3)"},
        {"dy/dx = 2xy", "differential_equations", "separable", "dy/dx = 2*x*y", "y = C\u00B7exp(x^2)"},
        {"dy/dx + 2y = 4", "differential_equations", "first_order_linear", "dy/dx + 2y = 4",
         "y = 2 + C\u00B7exp(-2x)"},
        {"exact differential 1 3 2", "differential_equations", "exact", "exact 1 3 2", "1x^2y + 3x + 2y^2 = C"},
        {"bernoulli 2 4 2", "differential_equations", "bernoulli", "bernoulli 2 4 2",
         "y = (2 + C\u00B7exp(2x))^(-1)"},
        {"homogeneous 3", "differential_equations", "homogeneous", "homogeneous 3", "y = C\u00B7x^3"},
        {"y'' + 3y' + 2y = 0", "differential_equations", "second_order_constant_coefficient", "y'' + 3y' + 2y = 0",
         "y = C1\u00B7exp(-x) + C2\u00B7exp(-2x)"},
        {"initial value dy/dx = 2y, y(0) = 3, x = 1", "differential_equations", "initial_value", "2 3 1",
         "y(1) = 22.1671682968"},
        {"euler dy/dx = y, y(0) = 1, h = 0.1, steps = 10", "differential_equations", "euler", "1 1 0.1 10",
         "y(1) \u2248 2.5937424601"},
        {"Runge-Kutta dy/dx = y, y(0) = 1, h = 0.1, steps = 10", "differential_equations", "rk4", "1 1 0.1 10",
         "y(1) \u2248 2.71827974414"},
        {"convert 255 from decimal to hex", "logic", "number_systems", "255 decimal hex",
         "255 (base 10) = FF (base 16)"},
        {"two's complement 4 0111 0001", "logic", "signed_arithmetic", "twos_add 4 0111 0001",
         "0111 (7) + 0001 (1) = 1000 (-8); overflow = 1"},
        {"truth table of A & !B | C", "logic", "truth_table", "A & !B | C", "F = \u03A3m(1, 3, 4, 5, 7)"},
        {"product of sums A & B", "logic", "canonical_pos", "A & B", "F = \u03A0M(0, 1, 2)"},
        {"minimize F(A,B,C) = \u03A3m(1,3,5,7)", "logic", "kmap_minimization", "vars=3; minterms=1,3,5,7", "F = C"},
        {"full adder 1 1 1", "logic", "combinational_logic", "full_adder 1 1 1", "Sum = 1; Cout = 1"},
        {"jk flip-flop 1 1 0", "logic", "sequential_logic", "jkff 1 1 0", "Qnext = 1"},
        {"voltage divider Vin = 12 V, R1 = 1 kilohm, R2 = 2 kilohm", "circuit", "voltage_divider", "12 1000 2000",
         "Vout = 8 V; I = 0.004 A"},
        {"nodal analysis V V1 vin 0 12; R R1 vin vout 1000; R R2 vout 0 2000", "circuit", "dc_nodal_analysis",
         "V V1 vin 0 12; R R1 vin vout 1000; R R2 vout 0 2000", "V(vin) = 12 V; V(vout) = 8 V"},
        {"mesh analysis 12 6 1000 1000 1000", "circuit", "mesh_analysis", "mesh 12 6 1000 1000 1000",
         "I1 = 0.01 A; I2 = 0.008 A"},
        {"source transformation thevenin 12 1000", "circuit", "source_transformation", "thevenin 12 1000",
         "In = 0.012 A; Rn = 1000 \u03A9"},
        {"superposition 10 1000 5 1000 1000", "circuit", "superposition", "superposition 10 1000 5 1000 1000",
         "Vload = 5 V (V1 contribution = 3.33333333333 V; V2 contribution = 1.66666666667 V)"},
        {"thevenin vth = 12 V, rth = 1000 ohm, rload = 2000 ohm", "circuit", "thevenin", "thevenin 12 1000 2000",
         "Vload = 8 V; Iload = 0.004 A"},
        {"norton in = 12 mA, rn = 1 kilohm, rload = 2 kilohm", "circuit", "norton", "norton 0.012 1000 2000",
         "Vload = 8 V; Iload = 0.004 A"},
        {"maximum power vth = 12 V, rth = 1 kilohm", "circuit", "maximum_power", "maximum_power 12 1000",
         "Rload = 1000 \u03A9; Pmax = 0.036 W"},
        {"rc transient vin = 10 V, r = 1 kilohm, c = 1 microfarads, t = 1 milliseconds", "circuit", "rc_transient",
         "RC 10 1000 1e-06 0.001", "Vc(0.001 s) = 6.32120558829 V"},
        {"rl transient 10 1000 0.001 0.001", "circuit", "rl_transient", "RL 10 1000 0.001 0.001",
         "IL(0.001 s) = 0.01 A"},
        {"convert 10 volts to millivolts", "engineering", "unit_conversion", "10 V mV", "10 V = 10000 mV"},
        {"trace int x=4; x += 9;", "programming", "cpp_trace", "int x=4; x += 9;", "x = 13"},
        {"int x=4; if (x > 2) x += 3; else x += 9;", "programming", "branches",
         "int x=4; if (x > 2) x += 3; else x += 9;", "x = 7"},
        {"int sum=0; for (int i=1; i<=5; ++i) sum += i;", "programming", "loops",
         "int sum=0; for (int i=1; i<=5; ++i) sum += i;", "sum = 15"},
        {"sum array [1,2,3,4]", "programming", "arrays", "sum [1,2,3,4]", "sum = 10"},
        {"int f(int x){ return x*3; } f(4)", "programming", "functions", "int f(int x){ return x*3; } f(4)",
         "f(4) = 12"},
        {"factorial of 5", "programming", "recursion", "fact(5)", "fact(5) = 120"},
    };
    return list;
}

// For each row, checks the routing and the answer, then that the first step is the reading step
// showing the canonical input. Finally it checks that a manual solve of that input gives the
// identical answer, which tells a routing fault apart from a solver fault.
TEST(AutoMode, EveryRoutedTopicIsSolvedFromANaturalQuestion) {
    for (const Route& route : routes()) {
        const SolutionBundle b = solve(question(route.question));
        // Streaming the answer into the failure message shows the solver's error text whenever the
        // status is not "success".
        EXPECT_EQ(b.status, "success") << route.question << ": " << b.answer;
        EXPECT_EQ(b.domain, route.domain) << route.question;
        EXPECT_EQ(b.topic, route.topic) << route.question;
        EXPECT_EQ(b.answer, route.answer) << route.question;
        // Every topic the resolver chooses is one its solver knows by name.
        for (const std::string& warning : b.warnings) EXPECT_FALSE(warning.starts_with("Unknown topic")) << route.question;
        // The record keeps both the rewritten input and the question exactly as typed.
        const workbench::Json record = record_of(b);
        EXPECT_EQ(record.at("normalized_input").string(), route.input) << route.question;
        EXPECT_EQ(record.at("original_input").string(), route.question) << route.question;
        ASSERT_FALSE(b.steps.empty()) << route.question;
        // The reading step must come first, and its expression must be the canonical input, the
        // same string as normalized_input.
        EXPECT_EQ(b.steps[0].rule_id, "INPUT_INTERPRETATION") << route.question;
        EXPECT_EQ(b.steps[0].expression, route.input) << route.question;
        // The same canonical input solved in manual mode gives the same answer.
        const SolutionBundle manual = solve({route.domain, route.topic, route.input, "", "manual"});
        EXPECT_EQ(manual.answer, b.answer) << route.question;
    }
}

// A spoken function word takes the whole product or quotient after it, a function name
// followed by a blank the operand after it; the answers are the values of those arguments
// (tan(pi/4) = 1, sin(pi/6) = cos(pi/3) = 1/2, sqrt(36) = 6, sin(pi/2) = 1, log(10) = 1), and
// the exact multiples of pi give zeros on their scale or an undefined tangent.
TEST(AutoMode, FunctionsTakeTheirArgumentAndMultiplesOfPiAreExact) {
    // Expected outcome for one question: status and answer text are both checked, so error rows
    // compare the error message itself.
    struct Row {
        std::string question;
        std::string input;
        std::string status;
        std::string answer;
    };
    // Both the radian form and the degree form of a tangent at an odd multiple of pi/2 must fail
    // with this exact message.
    const std::string undefined = "tan is undefined at odd multiples of pi/2";
    // Degree questions are rewritten to multiply by pi/180. For example, 180 degrees becomes
    // sin((180)*pi/180), which must print exactly 0 rather than a tiny residue.
    const std::vector<Row> rows = {
        {"what is the tangent of pi/4", "tan(pi/4)", "success", "1"},
        {"sine of pi/6", "sin(pi/6)", "success", "0.5"},
        {"cosine of pi/3", "cos(pi/3)", "success", "0.5"},
        {"square root of 144/4", "sqrt(144/4)", "success", "6"},
        {"what is sin pi/2", "sin(pi/2)", "success", "1"},
        {"cos pi/3", "cos(pi/3)", "success", "0.5"},
        {"sin pi/6", "sin(pi/6)", "success", "0.5"},
        {"tan pi/4", "tan(pi/4)", "success", "1"},
        {"sin 3pi/2", "sin(3pi/2)", "success", "-1"},
        {"cos 2pi/3", "cos(2pi/3)", "success", "-0.5"},
        {"cos 2*pi/3", "cos(2*pi/3)", "success", "-0.5"},
        {"sin pi / 6", "sin(pi / 6)", "success", "0.5"},
        {"ln 8 / ln 2", "ln(8) / ln(2)", "success", "3"},
        {"sqrt 2 / 2", "sqrt(2) / 2", "success", "0.707106781187"},
        {"what is the log of 100/10", "log(100/10)", "success", "1"},
        {"sine of pi/6 plus 1", "sin(pi/6) + 1", "success", "1.5"},
        {"\u221A2/2", "sqrt(2)/2", "success", "0.707106781187"},
        {"sin(pi)", "sin(pi)", "success", "0"},
        {"cos(pi/2)", "cos(pi/2)", "success", "0"},
        {"sine of 180 degrees", "sin((180)*pi/180)", "success", "0"},
        {"tan(pi/2)", "tan(pi/2)", "error", undefined},
        {"tangent of 90 degrees", "tan((90)*pi/180)", "error", undefined},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(question(row.question));
        // Status is checked first, with the answer in the message, so an unexpected error shows
        // its text.
        EXPECT_EQ(b.status, row.status) << row.question << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.question;
        EXPECT_EQ(record_of(b).at("normalized_input").string(), row.input) << row.question;
        // Only successful rows have verification and steps worth checking. Error rows stop after
        // status, answer and normalized input.
        if (row.status == "success") {
            // "Exact" is kept for values exact arithmetic proves (sqrt(36) = 6, log(10) = 1); the
            // values of pi's multiples and √2/2 are as good as their 113-bit bounds.
            const bool exact = row.input == "sqrt(144/4)" || row.input == "log(100/10)";
            EXPECT_EQ(b.verification.status,
                      exact ? VerificationStatus::verified_exact : VerificationStatus::verified_numerical)
                << row.question;
            ASSERT_FALSE(b.steps.empty()) << row.question;
            // The first step's expression equals the normalized input, so the reading step shows
            // the rewritten form.
            EXPECT_EQ(b.steps[0].expression, row.input) << row.question;
        }
    }
    // A sum after the argument stays outside it, for any solver the reading reaches.
    EXPECT_EQ(record_of(solve(question("sine of x plus 1"))).at("normalized_input").string(), "sin(x) + 1");
}

// A function name reads as on a calculator, the operand after it its argument; a spoken
// function word keeps the whole product or quotient. Where a product or quotient goes on after
// the operand, the answer's first assumption states the reading taken and names the other.
// Independent check: the value computed here from the reading.
TEST(AutoMode, FunctionArgumentsReadAsWrittenAndOtherReadingsAreStated) {
    // e to double precision, used as the independent expected value of exp(1)/2.
    const double e = 2.718281828459045;
    // Each row's value is computed from the expected reading, not taken from the engine, so a
    // wrong argument grouping shows up as a wrong number.
    const struct {
        const char* question;
        const char* input;
        double value;
        const char* reading;  // the first assumption, or empty when no other reading is near
    } rows[] = {
        {"sqrt 2 / 2", "sqrt(2) / 2", std::sqrt(2.0) / 2,
         "Read 'sqrt 2 / 2' as sqrt(2) / 2; for sqrt(2 / 2) write sqrt(2 / 2)."},
        {"sqrt 2 * 3", "sqrt(2) * 3", 3 * std::sqrt(2.0),
         "Read 'sqrt 2 * 3' as sqrt(2) * 3; for sqrt(2 * 3) write sqrt(2 * 3)."},
        {"sqrt of 8 minus 4", "sqrt(8) - 4", std::sqrt(8.0) - 4, ""},
        {"what is sin pi/6", "sin(pi/6)", 0.5, "Read 'sin pi/6' as sin(pi/6); for sin(pi)/6 write sin(pi)/6."},
        {"cos 2pi/3", "cos(2pi/3)", -0.5, "Read 'cos 2pi/3' as cos(2pi/3); for cos(2pi)/3 write cos(2pi)/3."},
        {"sqrt 2^3", "sqrt(2^3)", std::sqrt(8.0), ""},
        {"sqrt 2^3 / 2", "sqrt(2^3) / 2", std::sqrt(2.0),
         "Read 'sqrt 2^3 / 2' as sqrt(2^3) / 2; for sqrt(2^3 / 2) write sqrt(2^3 / 2)."},
        {"sqrt 16 + 9", "sqrt(16) + 9", 13, ""},
        {"sqrt (16 + 9)", "sqrt (16 + 9)", 5, ""},
        {"sqrt (2)^2", "sqrt (2)^2", 2, ""},
        {"sqrt sqrt 16 / 2", "sqrt(sqrt(16)) / 2", 1, ""},
        {"abs -3 * 2", "abs(-3) * 2", 6, "Read 'abs -3 * 2' as abs(-3) * 2; for abs(-3 * 2) write abs(-3 * 2)."},
        {"exp 1/2", "exp(1)/2", e / 2, "Read 'exp 1/2' as exp(1)/2; for exp(1/2) write exp(1/2)."},
        {"ln e^2", "ln(e^2)", 2, ""},
        {"\u221A2/2", "sqrt(2)/2", std::sqrt(2.0) / 2, "Read '\u221A2/2' as sqrt(2)/2; for sqrt(2/2) write sqrt(2/2)."},
        {"2\u221A3", "2sqrt(3)", 2 * std::sqrt(3.0), ""},
        {"what is the square root of nine", "sqrt(9)", 3, ""},
        {"square root of 3 over 2", "sqrt(3 / 2)", std::sqrt(1.5),
         "Read 'square root of 3 over 2' as sqrt(3 / 2); for sqrt(3) / 2 write sqrt(3) / 2."},
        {"sqrt of 2 over 2", "sqrt(2 / 2)", 1,
         "Read 'sqrt of 2 over 2' as sqrt(2 / 2); for sqrt(2) / 2 write sqrt(2) / 2."},
        {"sin of pi over 6", "sin(pi / 6)", 0.5,
         "Read 'sin of pi over 6' as sin(pi / 6); for sin(pi) / 6 write sin(pi) / 6."},
        {"What is the Cosine of two pi over 3?", "cos(2 pi / 3)", -0.5,
         "Read 'cosine of 2 pi over 3' as cos(2 pi / 3); for cos(2) pi / 3 write cos(2) pi / 3."},
        {"tangent of pi over 4", "tan(pi / 4)", 1,
         "Read 'tangent of pi over 4' as tan(pi / 4); for tan(pi) / 4 write tan(pi) / 4."},
    };
    // Each row must succeed. Its answer must match the independent value, and a "Read '"
    // assumption must appear first exactly when the row gives one.
    for (const auto& row : rows) {
        const SolutionBundle b = solve(question(row.question));
        ASSERT_EQ(b.status, "success") << row.question << ": " << b.answer;
        // Exact where exact arithmetic proves the value (13, sqrt(2 / 2) = 1), checked to its
        // bound otherwise (sqrt(2) / 2, and the values of pi, e and their functions).
        const std::set<std::string> proved = {"sqrt(16) + 9", "sqrt (16 + 9)", "sqrt(sqrt(16)) / 2", "abs(-3) * 2",
                                              "sqrt(9)", "sqrt(2 / 2)"};
        const bool exact = proved.count(row.input) > 0;
        EXPECT_EQ(b.verification.status,
                  exact ? VerificationStatus::verified_exact : VerificationStatus::verified_numerical)
            << row.question;
        EXPECT_EQ(record_of(b).at("normalized_input").string(), row.input) << row.question;
        // Relative tolerance: for 13 the bound is 1e-11 * 14 = 1.4e-10, and near zero it falls
        // back to 1e-11 absolute. stod reads the leading number of the answer text.
        EXPECT_NEAR(std::stod(b.answer), row.value, 1e-11 * (1 + std::fabs(row.value))) << row.question;
        const bool stated = !std::string(row.reading).empty();
        // Checks both directions: a reading sentence must appear exactly when the row expects one,
        // and it must be the first assumption.
        ASSERT_EQ(!b.assumptions.empty() && b.assumptions.front().starts_with("Read '"), stated) << row.question;
        if (!stated) continue;
        EXPECT_EQ(b.assumptions.front(), row.reading) << row.question;
        // The other reading the sentence names is itself read as it says.
        const std::string sentence = row.reading;
        // The text after " write " up to the final period is the alternative expression, and 7 is
        // the length of " write ". For "...; for sqrt(2 / 2) write sqrt(2 / 2)." the result is
        // "sqrt(2 / 2)", with the trailing period dropped by the -1.
        const std::size_t from = sentence.find(" write ") + 7;
        const std::string other = sentence.substr(from, sentence.size() - from - 1);
        // Posing that alternative as a question must keep it as the normalized input unchanged, so
        // the sentence's advice really gives the other reading.
        EXPECT_EQ(record_of(solve(question(other))).at("normalized_input").string(), other) << other;
    }
    // The record and the manual solve of the resolved input carry no reading of their own.
    const SolutionBundle spoken = solve(question("square root of 3 over 2"));
    // The reading sentence lives only in the bundle's assumptions, never in the interpretation
    // JSON.
    EXPECT_EQ(spoken.interpretation.find("Read '"), std::string::npos);
    const SolutionBundle manual = solve({"algebra", "numeric_evaluation", "sqrt(3 / 2)", "", "manual"});
    // Auto mode adds exactly one assumption, at the front. The remaining assumptions must equal,
    // in order, those of the manual solve of the resolved input.
    EXPECT_EQ(spoken.assumptions.size(), manual.assumptions.size() + 1);
    EXPECT_EQ(std::vector<std::string>(spoken.assumptions.begin() + 1, spoken.assumptions.end()), manual.assumptions);
    // A question whose solve fails states no reading.
    const SolutionBundle failed = solve(question("square root of -4 over 2"));
    EXPECT_EQ(failed.status, "error");
    EXPECT_TRUE(failed.assumptions.empty());
}

// A post-increment i++ loop must trace like the ++i loop in the route table: 1 + 2 + 3 + 4 + 5 =
// 15.
TEST(AutoMode, LoopCountingWithPostIncrementIsTraced) {
    const SolutionBundle b = solve(question("int sum=0; for (int i=1; i<=5; i++) sum += i;"));
    EXPECT_EQ(b.status, "success") << b.answer;
    EXPECT_EQ(b.topic, "loops");
    EXPECT_EQ(b.answer, "sum = 15");
}

// A catalog topic must be reached by some route exactly when it is not logarithms. A new catalog
// topic with no route row, or a route to logarithms, fails here.
TEST(AutoMode, RoutesCoverTheCatalogButLogarithms) {
    std::set<std::pair<std::string, std::string>> reached;
    for (const Route& route : routes()) reached.insert({route.domain, route.topic});
    for (const TopicInfo& row : topic_catalog()) {
        // Domain and topic are compared as a pair, with the catalog's fields converted to
        // std::string to match the set's key type.
        const bool covered = reached.contains({std::string(row.domain), std::string(row.topic)});
        EXPECT_EQ(covered, row.topic != "logarithms") << row.topic;
    }
}

// Exactly two steps: the reading step, with its full explanation and the canonical input, then the
// solver's single evaluation step.
TEST(AutoMode, InterpretationStepsLeadTheSolverSteps) {
    const SolutionBundle b = solve(question("what is 2 plus 3"));
    ASSERT_EQ(b.steps.size(), 2u);
    const std::string reading = std::string("Read the question as algebra / numeric_evaluation. ") + kept_reason;
    test_support::expect_steps(b.steps, {{"INPUT_INTERPRETATION", reading.c_str(), "2 + 3"}, {"ALG_EVALUATE"}});
    // The engine's record text must equal resolve_input's own JSON byte for byte, so both paths
    // serialize the same resolution.
    EXPECT_EQ(b.interpretation, resolve_input(question("what is 2 plus 3")).to_json(question("what is 2 plus 3")));
}

TEST(AutoMode, VariableOrderStepNamesTheSolversVariables) {
    const SolutionBundle system = solve(question("2b + 3a = 5; b - a = 1"));
    ASSERT_GE(system.steps.size(), 2u);
    // The second step maps the solver's fixed variable names onto the question's letters, in the
    // order shown in its expression.
    EXPECT_EQ(system.steps[1].rule_id, "INPUT_VARIABLE_ORDER");
    EXPECT_EQ(system.steps[1].explanation, "The solver uses this variable order.");
    EXPECT_EQ(system.steps[1].expression, "x1 represents a, x2 represents b");
    // x1 = a and x2 = b satisfy both equations: 2(1.6) + 3(0.6) = 5 and 1.6 - 0.6 = 1.
    EXPECT_EQ(system.answer, "x1 = 0.6, x2 = 1.6");

    // The letters P, Q and R are mapped onto A, B and C in the order F(...) lists them.
    const SolutionBundle kmap = solve(question("F(P,Q,R) = \u03A3m(0,7)"));
    ASSERT_GE(kmap.steps.size(), 2u);
    EXPECT_EQ(kmap.steps[1].rule_id, "INPUT_VARIABLE_ORDER");
    EXPECT_EQ(kmap.steps[1].expression, "A represents P, B represents Q, C represents R");

    const SolutionBundle plain = solve(question("convert 10 volts to millivolts"));
    // A unit conversion has no variables, so no step of the bundle may be a variable-order step.
    for (const Step& step : plain.steps) EXPECT_NE(step.rule_id, "INPUT_VARIABLE_ORDER");
}

// A selected topic in auto mode whose input arrives in bracket form: the input is rewritten, so
// the reading step still appears, while type_changed stays false and confidence is "selected".
TEST(AutoMode, KeptSelectionWithRewrittenInputStillShowsTheReading) {
    const SolutionBundle b = solve({"linear_algebra", "determinant", "[[1,2],[3,4]]", "", "auto"});
    EXPECT_EQ(b.status, "success");
    ASSERT_FALSE(b.steps.empty());
    EXPECT_EQ(b.steps[0].explanation, std::string("Read the question as linear_algebra / determinant. ") + kept_reason);
    const workbench::Json record = record_of(b);
    EXPECT_EQ(record.at("type_changed"), workbench::Json(false));
    EXPECT_EQ(record.at("confidence").string(), "selected");
}

// The input is already in the form the selected topic expects, so no step may start with INPUT_.
// The record still exists and carries the kept reason.
TEST(AutoMode, UnchangedQuestionGetsTheRecordButNoReadingSteps) {
    const SolutionBundle b = solve({"engineering", "unit_conversion", "2.2 kOhm Ohm", "", "auto"});
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.answer, "2.2 kOhm = 2200 Ohm");
    ASSERT_FALSE(b.steps.empty());
    // rfind with start position 0 tests only for a leading "INPUT_" prefix.
    for (const Step& step : b.steps) EXPECT_EQ(step.rule_id.rfind("INPUT_", 0), std::string::npos);
    EXPECT_EQ(record_of(b).at("reason").string(), kept_reason);
}

// Bare matrix data names no operation. The bundle keeps domain and topic "auto", has no steps, and
// repeats the clarification text as both answer and sole warning, while the record's status is
// needs_clarification.
TEST(AutoMode, UnresolvedQuestionIsAnErrorWithTheRequestsType) {
    const SolutionBundle b = solve(question("[[1,2],[3,4]]"));
    const std::string reason =
        "Matrix data alone does not specify an operation. Ask for its determinant, inverse, rank, transpose or row "
        "reduction.";
    EXPECT_EQ(b.status, "error");
    EXPECT_EQ(b.domain, "auto");
    EXPECT_EQ(b.topic, "auto");
    EXPECT_EQ(b.answer, reason);
    EXPECT_EQ(b.warnings, std::vector<std::string>{reason});
    EXPECT_TRUE(b.steps.empty());
    const workbench::Json record = record_of(b);
    EXPECT_EQ(record.at("status").string(), "needs_clarification");
    EXPECT_EQ(record.at("reason").string(), reason);
    // The bundle document embeds the record as an object.
    const workbench::Json document = workbench::Json::parse(b.to_json());
    EXPECT_EQ(document.at("interpretation"), record);
}

// Resolution succeeds, so the record status is "resolved", but the determinant solver rejects a
// 2x3 matrix. The bundle reports that error under the resolved domain and topic, with no steps at
// all, not even a reading step.
TEST(AutoMode, FailedNestedSolveKeepsItsErrorUnderTheResolvedType) {
    const SolutionBundle b = solve(question("determinant of [[1,2,3],[4,5,6]]"));
    EXPECT_EQ(b.status, "error");
    EXPECT_EQ(b.domain, "linear_algebra");
    EXPECT_EQ(b.topic, "determinant");
    EXPECT_EQ(b.answer, "Determinant requires a square matrix");
    EXPECT_EQ(b.warnings, std::vector<std::string>{"Determinant requires a square matrix"});
    EXPECT_TRUE(b.steps.empty());
    EXPECT_EQ(record_of(b).at("status").string(), "resolved");
}

// A K-map question with a condition the reader cannot take is offered back as written; the
// offer, once confirmed, is refused by the solver too rather than answered without that
// condition.
TEST(AutoMode, ConfirmedKmapQuestionKeepsEveryCondition) {
    // One unreadable K-map question, with the reason identify() must give and the refusal the
    // solver must then return.
    struct Row {
        const char* question;
        const char* reason;
        const char* refusal;
    };
    const Row rows[] = {
        {"K-map with vars=3; minterms=1,3; also minterm 5", "Supply one minterm or maxterm list, not conflicting lists",
         "Invalid or duplicate K-map field"},
        {"vars=3; minterms=1,3; dc=2; dc=5",
         "Unrecognized K-map condition: ; ; ; dc=5. Supply an exact term list; additional conditions cannot be ignored.",
         "Invalid or duplicate K-map field"},
        {"kmap vars=4; minterms=1,3; dontcare=2 and vars=3", "Conflicting K-map variable counts",
         "Unknown K-map field: dontcare"},
    };
    for (const Row& row : rows) {
        // Calls identify() directly rather than solve(), to inspect the offer before anything is
        // solved.
        const Identification offer = identify(row.question);
        EXPECT_EQ(offer.status, "needs_confirmation") << row.question;
        EXPECT_EQ(offer.reason, row.reason) << row.question;
        // Exactly one candidate, whose input is the question unchanged, so confirming it passes
        // every condition on to the solver.
        ASSERT_EQ(offer.candidates.size(), 1u) << row.question;
        const ProblemSpec& candidate = offer.candidates[0];
        EXPECT_EQ(candidate.topic, "kmap_minimization");
        EXPECT_EQ(candidate.input, row.question);
        // Solving the confirmed candidate must fail with the solver's own refusal instead of an
        // answer that drops a condition.
        const SolutionBundle b = solve(candidate);
        EXPECT_EQ(b.status, "error") << row.question;
        EXPECT_EQ(b.answer, row.refusal) << row.question;
    }
}

TEST(AutoMode, StepBudgetIsAppliedAgain) {
    // A budget of one step, smaller than the reading step plus any solver output.
    SolveOptions one;
    one.max_steps = 1;
    // The solver returns one step: the reading step pushes it out, and the warning appears once.
    const SolutionBundle single = solve(question("what is 2 plus 3"), one);
    ASSERT_EQ(single.steps.size(), 1u);
    EXPECT_EQ(single.steps[0].rule_id, "INPUT_INTERPRETATION");
    // Only the outer cut happens here, so the warning appears once while the answer stays the full
    // result.
    EXPECT_EQ(count(single.warnings, truncated), 1u);
    EXPECT_EQ(single.answer, "5");
    // The solver returns two steps: the nested call cuts once, the outer call again.
    const SolutionBundle pair = solve(question("full adder 1 1 1"), one);
    ASSERT_EQ(pair.steps.size(), 1u);
    // Two copies of the warning, one from each cut, since count() counts duplicates separately.
    EXPECT_EQ(count(pair.warnings, truncated), 2u);

    SolveOptions two;
    two.max_steps = 2;
    // With a budget of two, the reading step and the single solver step both fit, so no truncation
    // warning is added.
    const SolutionBundle fits = solve(question("what is 2 plus 3"), two);
    EXPECT_EQ(fits.steps.size(), 2u);
    EXPECT_EQ(count(fits.warnings, truncated), 0u);
}

// Size checks come before any resolution: a 65-byte topic name, a 4,097-byte question and an empty
// question all return the same budget message.
TEST(AutoMode, RequestBudgetsComeFirst) {
    const std::string budget = "Provide 1\u20134096 input bytes and domain/topic names of at most 64 bytes";
    // 65 bytes is one more than the 64-byte limit on domain and topic names.
    EXPECT_EQ(solve({"auto", std::string(65, 't'), "2 + 3", "", "auto"}).answer, budget);
    const SolutionBundle long_question = solve(question(std::string(4097, '1')));
    EXPECT_EQ(long_question.answer, budget);
    // A question rejected for size gets no interpretation record at all.
    EXPECT_TRUE(long_question.interpretation.empty());
    // An empty question fails the 1-byte minimum.
    EXPECT_EQ(solve(question("")).answer, budget);
}

// A question of any shape at the size limit is answered with a bundle: the resolver, the
// builders and every solver a route reaches hold at 4,096 bytes.
TEST(AutoMode, LargestQuestionOfAnyShapeIsAnswered) {
    // Each filler is repeated after a head until the question reaches the size limit.
    const std::vector<std::string> fillers = {" ", "1", "x", "A'", "(", "=", "1,", "y'"};
    std::vector<std::string> heads;
    // One head per command phrase from interpret::commands(), followed by a blank; the shape heads
    // below are added after them.
    for (const interpret::Command& row : interpret::commands()) heads.emplace_back(std::string(row.phrase) + " ");
    for (const char* head : {"", "convert 1 ", "int x=", "sum [", "V ", "dy/dx = ", "vars=3; minterm ", "F(A,B) = "}) {
        heads.emplace_back(head);
    }
    for (const std::string& head : heads) {
        for (const std::string& fill : fillers) {
            std::string text = head;
            while (text.size() + fill.size() <= 4096) text += fill;
            const SolutionBundle b = solve(question(text));
            // Only that a bundle comes back with a status and a record, and that its JSON parses;
            // the answer itself is not checked.
            EXPECT_FALSE(b.status.empty()) << head;
            EXPECT_FALSE(b.interpretation.empty()) << head;
            EXPECT_NO_THROW(workbench::Json::parse(b.to_json())) << head << " / " << fill;
        }
    }
}

// "solve P", "find the roots of P", "roots of P" and "zeros of P" without an equals sign ask
// for the roots of P = 0, at several scales of the coefficients. Independent check: each
// answered root, substituted into P, leaves nothing but rounding of P's own terms.
TEST(AutoMode, SolveAndRootsOfAPolynomialMeanItsEquation) {
    // A root request, the topic and equation it must become, and P's coefficients, used to check
    // each root independently.
    struct Row {
        const char* question;
        const char* topic;
        const char* input;
        std::vector<double> p;  // P's coefficients, constant first
    };
    const Row rows[] = {
        {"solve x^2 - 5x + 6", "quadratic_equation", "x^2 - 5x + 6 = 0", {6, -5, 1}},
        {"find the roots of x^2 - 5x + 6", "quadratic_equation", "x^2 - 5x + 6 = 0", {6, -5, 1}},
        {"roots of 2x - 8", "linear_equation", "2x - 8 = 0", {-8, 2}},
        {"find the zeros of x^2 - 4", "quadratic_equation", "x^2 - 4 = 0", {-4, 0, 1}},
        {"Please solve x^2 + 2x + 1?", "quadratic_equation", "x^2 + 2x + 1 = 0", {1, 2, 1}},
        {"solve for x: 3x - 9", "linear_equation", "3x - 9 = 0", {-9, 3}},
        {"solve 0.001x^2 - 0.005x + 0.006", "quadratic_equation", "0.001x^2 - 0.005x + 0.006 = 0", {0.006, -0.005, 0.001}},
        {"what are the roots of 1000000x^2 - 5000000x + 6000000", "quadratic_equation",
         "1000000x^2 - 5000000x + 6000000 = 0", {6e6, -5e6, 1e6}},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(question(row.question));
        ASSERT_EQ(b.status, "success") << row.question << ": " << b.answer;
        EXPECT_EQ(b.domain, "algebra") << row.question;
        EXPECT_EQ(b.topic, row.topic) << row.question;
        EXPECT_EQ(record_of(b).at("normalized_input").string(), row.input) << row.question;
        std::vector<double> roots;
        // Each "= " in the answer is followed by one root, which stod reads. For example, "x₁ = 3,
        // x₂ = 2" gives 3 and 2.
        for (std::size_t at = b.answer.find("= "); at != std::string::npos; at = b.answer.find("= ", at + 2)) {
            roots.push_back(std::stod(b.answer.substr(at + 2)));
        }
        ASSERT_FALSE(roots.empty()) << b.answer;
        for (const double x : roots) {
            double value = 0;
            double size = 0;
            // Horner evaluation from the highest coefficient down. size builds the same sum with
            // absolute values to bound P's rounding at x. For x = 3 and P = x^2 - 5x + 6, value is
            // 0 and size is 1, 8, then 30, so the bound is 3e-10.
            for (std::size_t k = row.p.size(); k-- > 0;) {
                value = value * x + row.p[k];
                size = size * std::fabs(x) + std::fabs(row.p[k]);
            }
            EXPECT_LE(std::fabs(value), 1e-11 * size) << row.question << " x=" << x;
        }
    }
    // Without a request to solve, or without a polynomial in x, the reading stays as it was.
    EXPECT_EQ(solve(question("x^2 - 5x + 6")).topic, "simplify");
    EXPECT_EQ(solve(question("simplify x^2 - 5x + 6")).answer, "x^2 - 5x + 6");
    // "solve" before an expression with no x just evaluates it.
    EXPECT_EQ(solve(question("solve 2 + 3")).answer, "5");
    // Writing "= 0" or leaving it out gives the same answer.
    EXPECT_EQ(solve(question("solve x^2 - 5x + 6 = 0")).answer, solve(question("solve x^2 - 5x + 6")).answer);
}

// Short function names before "of" read as the spoken names do, with "over" as division.
// Independent check: the value of the function computed here.
TEST(AutoMode, ShortFunctionNamesBeforeOf) {
    // pi to double precision, for the independent expected values.
    const double pi = 3.141592653589793;
    const struct {
        const char* question;
        const char* spoken;
        double value;
    } rows[] = {
        {"tan of pi over 4", "tangent of pi over 4", std::tan(pi / 4)},
        {"what is sin of pi", "what is sine of pi", 0},
        {"sqrt of 144/4", "square root of 144/4", 6},
        {"log of 100", "log of 100", 2},
        {"cos of pi over 2", "cosine of pi over 2", 0},
        {"ln of e", "natural log of e", 1},
        {"sin of pi over 6", "sine of pi over 6", 0.5},
        {"cos of 1 over 3", "cosine of 1 over 3", std::cos(1.0 / 3)},
        {"sqrt of 2", "square root of 2", std::sqrt(2.0)},
        {"sin of 1000", "sine of 1000", std::sin(1000.0)},
        {"3 over 4", "3 divided by 4", 0.75},
    };
    // Each short-name question must succeed near the value computed here, and must give exactly
    // the same answer text as its spoken form. For example, "log of 100" gives 2, so log is base
    // 10.
    for (const auto& row : rows) {
        const SolutionBundle b = solve(question(row.question));
        ASSERT_EQ(b.status, "success") << row.question << ": " << b.answer;
        EXPECT_NEAR(std::stod(b.answer), row.value, 1e-11 * (1 + std::fabs(row.value))) << row.question;
        const SolutionBundle spoken = solve(question(row.spoken));
        EXPECT_EQ(spoken.answer, b.answer) << row.spoken;
    }
}

// The reading only says that a selected type was corrected when the caller selected one.
TEST(AutoMode, ReasonSaysCorrectedOnlyWhenASelectionChanged) {
    // Empty domain and topic count as no selection, just as "auto" does. Only a named pair that
    // differs from the resolved type produces the corrected reason.
    const struct {
        const char* domain;
        const char* topic;
        const char* input;
        const char* reason;
    } rows[] = {
        {"auto", "auto", "x^2 - 4 = 0", kept_reason},
        {"", "", "what is 2 plus 3", kept_reason},
        {"auto", "", "dy/dx + 2y = 4", kept_reason},
        {"algebra", "simplify", "x^2 - 4 = 0", corrected_reason},
        {"calculus", "differentiation", "convert 10 volts to millivolts", corrected_reason},
        {"linear_algebra", "determinant", "[[1,2],[3,4]]", kept_reason},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = solve({row.domain, row.topic, row.input, "", "auto"});
        // None of these rows may fail, so the reason and the reading step are always present to
        // check.
        ASSERT_NE(b.status, "error") << row.input << ": " << b.answer;
        EXPECT_EQ(record_of(b).at("reason").string(), row.reason) << row.input;
        ASSERT_FALSE(b.steps.empty());
        EXPECT_EQ(b.steps.front().rule_id, "INPUT_INTERPRETATION") << row.input;
        // The explanation of the reading step must end with the same reason the record holds.
        EXPECT_TRUE(b.steps.front().explanation.ends_with(row.reason)) << b.steps.front().explanation;
    }
}

}  // namespace
}  // namespace vantrel
