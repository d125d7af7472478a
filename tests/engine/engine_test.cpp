/*
 * Drives the engine end to end through Engine::solve and post_process and checks the bundles they
 * return. Each case builds a ProblemSpec of domain, topic, input, an empty fourth field and mode,
 * then compares the status, answer, domain, topic or warnings against hand-written values.
 * Requests over the input, name or solver budgets, or with a bad mode, are refused before any
 * solver runs, and such refusals carry a zero duration. Other cases cover case rules for domain
 * words, the byte limit of expression domains, the warning for an unknown topic, and the order in
 * which post_process appends its warnings. The last test reads values that are zero only after
 * rounding through several solver families and expects the same answer from each.
 */
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/catalog.hpp"
#include "support/bundle_checks.hpp"

namespace vantrel {
namespace {

// The exact refusal texts: each is compared as a whole string, so any rewording of a message fails
// these tests.
constexpr const char* budget_message = "Provide 1–4096 input bytes and domain/topic names of at most 64 bytes";
constexpr const char* solver_budget_message = "Invalid solver budget (steps 1–512; positive time budget)";
constexpr const char* unknown_subject = "Unknown subject; choose a supported topic from the catalog";

// Builds a new default Engine for every call and uses default SolveOptions unless a case passes
// its own.
SolutionBundle solve(const ProblemSpec& spec, const SolveOptions& options = {}) { return Engine{}.solve(spec, options); }

// A manual unit_conversion request in the engineering domain, used wherever a case only needs an
// input that some solver accepts.
ProblemSpec units(std::string input) { return {"engineering", "unit_conversion", std::move(input), "", "manual"}; }

// The entry point's own error bundles are not timed.
void expect_error(const SolutionBundle& b, const std::string& message) {
    test_support::expect_error(b, message);
    EXPECT_EQ(b.duration_ms, 0u);
}

// The limits are inclusive: 4096 input bytes and a 64-byte topic pass, while 4097 bytes, an empty
// input and a 65-byte domain or topic are refused. The 65-byte topic is refused in auto mode as
// well as in manual mode.
TEST(EngineBudgets, InputTopicAndDomainLimits) {
    // A 4096-byte input passes the budget and reaches the unit solver, which refuses its shape.
    expect_error(solve(units(std::string(4096, '1'))), "Use: value from_unit to_unit, e.g. 2.2 kOhm Ohm");
    expect_error(solve(units(std::string(4097, '1'))), budget_message);
    expect_error(solve(units("")), budget_message);
    expect_error(solve({std::string(65, 'd'), "t", "1 V V", "", "manual"}), budget_message);
    expect_error(solve({"units", std::string(65, 't'), "1 V V", "", "manual"}), budget_message);
    expect_error(solve({"units", std::string(65, 't'), "1 V V", "", "auto"}), budget_message);
    // At exactly 64 bytes the topic gets past the budget and the request succeeds.
    EXPECT_EQ(solve({"units", std::string(64, 't'), "1 V V", "", "manual"}).status, "success");
}

// Steps must lie in 1–512 and the time budget must be above 0. Each bound is probed on both sides
// with a trivial conversion, so only the budget decides the outcome.
TEST(EngineBudgets, SolverBudgetLimits) {
    SolveOptions options;
    options.max_steps = 0;
    expect_error(solve(units("1 V V"), options), solver_budget_message);
    options.max_steps = 513;
    expect_error(solve(units("1 V V"), options), solver_budget_message);
    options.max_steps = 512;
    options.time_budget_ms = 0;
    expect_error(solve(units("1 V V"), options), solver_budget_message);
    // A 1 ms budget is valid, and the status stays success.
    options.time_budget_ms = 1;
    EXPECT_EQ(solve(units("1 V V"), options).status, "success");
}

// Only the lower-case words auto and manual are accepted; "Auto" and the empty string get the same
// refusal.
TEST(EngineDispatch, ModeIsCaseSensitive) {
    ProblemSpec spec = units("1 V V");
    spec.mode = "Auto";
    expect_error(solve(spec), "Mode must be auto or manual");
    spec.mode = "";
    expect_error(solve(spec), "Mode must be auto or manual");
}

// Domain words match without regard to case, and the bundle reports the resolved domain
// (CONVERSION gives engineering). A refused request still echoes the domain and topic exactly as
// they were written.
TEST(EngineDispatch, DomainWordIsLowerCasedButErrorsKeepTheRequest) {
    EXPECT_EQ(solve({"Units", "x", "1 V V", "", "manual"}).status, "success");
    EXPECT_EQ(solve({"CONVERSION", "x", "1 V V", "", "manual"}).domain, "engineering");
    const SolutionBundle b = solve({"Geometry", "Area", "1", "", "manual"});
    expect_error(b, unknown_subject);
    EXPECT_EQ(b.domain, "Geometry");
    EXPECT_EQ(b.topic, "Area");
}

// Upper-case spellings such as ALGEBRA also hit the limit, and 513 bytes is the first length that
// is refused.
TEST(EngineDispatch, ExpressionDomainsRefuseMoreThan512Bytes) {
    for (const char* domain : {"ALGEBRA", "calculus", "programming", "differential_equations", "ode"}) {
        expect_error(solve({domain, "t", std::string(513, '1'), "", "manual"}),
                     "This expression module accepts at most 512 bytes");
    }
    // Synonyms of the same families and other domains have no such limit.
    for (const char* domain : {"", "linear algebra", "differential equations", "cpp", "units"}) {
        // 600 bytes is over the expression limit but under the 4096-byte input budget, so any
        // other answer shows that these names do not reach the limited path. The domain is
        // streamed so that a failing row can be identified.
        EXPECT_NE(solve({domain, "t", std::string(600, '1'), "", "manual"}).answer,
                  "This expression module accepts at most 512 bytes")
            << domain;
    }
}

// "geometry" has no solver, and "unit" is not taken as "units", so neither request reaches a
// fallback solver.
TEST(EngineDispatch, UnbuiltOrUnknownDomainsGetTheUnknownSubjectBundle) {
    expect_error(solve({"geometry", "t", "1", "", "manual"}), unknown_subject);
    expect_error(solve({"unit", "t", "1 V V", "", "manual"}), unknown_subject);
}

// True when any warning begins with "Unknown topic", whatever text follows.
bool warns_unknown_topic(const SolutionBundle& b) {
    for (const std::string& w : b.warnings) {
        if (w.starts_with("Unknown topic")) return true;
    }
    return false;
}

// Each solver keeps its fallback for a topic word it does not know, but says what the input
// was solved as, so that a typo does not pass as the problem that was asked.
TEST(EngineDispatch, MisspeltTopicIsSolvedByTheFallbackWithAWarning) {
    // solved_as is the topic name the warning reports after the fallback has run.
    struct Row {
        std::string domain;
        std::string topic;
        std::string input;
        std::string answer;
        std::string solved_as;
    };
    // Each row pairs an unmatched topic with the answer its domain's fallback produces. " rref"
    // with a leading blank and kmap_minimisation are both unmatched. The blank domain row checks 9
    // − 12 + 3 = 0 and 1 − 4 + 3 = 0 for its two roots.
    const std::vector<Row> rows = {
        {"linear_algebra", "determinent", "1,2;3,4", "[[1, 0]; [0, 1]]", "rref"},
        {"matrix", "Determinent", "1,2;3,4", "[[1, 0]; [0, 1]]", "rref"},
        {"linear_algebra", " rref", "1,2;3,4", "[[1, 0]; [0, 1]]", "rref"},  // topic words are not trimmed
        {"logic", "truth_tabel", "A & B", "F = \u03A3m(3)", "truth_table"},
        {"logic", "kmap_minimisation", "A | B", "F = \u03A3m(1, 2, 3)", "truth_table"},
        {"circuit", "nodel", "V V1 a 0 12; R R1 a 0 1000", "V(a) = 12 V", "dc_nodal_analysis"},
        {"circuits", "voltage_devider", "12 1000 2000", "Vout = 8 V; I = 0.004 A", "voltage_divider"},
        {"programming", "loop_", "int x=1; x += 1;", "x = 2", "cpp_trace"},
        {"cpp", "array", "int x=1; x += 2;", "x = 3", "cpp_trace"},
        {"differential_equations", "seperable", "dy/dx = 2*x*y", "y = C\u00B7exp(x^2)", "separable"},
        {"ode", "lineer", "dy/dx + 2*y = 4", "y = 2 + C\u00B7exp(-2x)", "first_order_linear"},
        {"algebra", "factorisaton", "x^2-5x+6", "x\u2081 = 3, x\u2082 = 2", "quadratic_equation"},
        {"algebra", "evaluate", "2+3", "5", "numeric_evaluation"},
        {"algebra", "simplfy", "(x^2-1)/(x-1)", "x + 1, with x \u2260 1", "simplify"},
        {"algebra", "trig", "sin(x)^2+cos(x)^2", "1", "trigonometry"},
        {"algebra", "eqation", "x=5", "x = 5", "linear_equation"},
        {"algebra", "eqation", "2x+3=x+1", "x = -2", "linear_equation"},
        {"", "quadratic", "x^2=4x-3", "x\u2081 = 3, x\u2082 = 1", "quadratic_equation"},  // 9 - 12 + 3 = 0, 1 - 4 + 3 = 0
        {"engineering", "convert", "2.2 kOhm Ohm", "2.2 kOhm = 2200 Ohm", "unit_conversion"},
    };
    // Each row must succeed, match the hand-worked answer, and carry exactly one warning.
    for (const Row& row : rows) {
        const SolutionBundle b = solve({row.domain, row.topic, row.input, "", "manual"});
        const std::string context = row.domain + "/" + row.topic;
        EXPECT_EQ(b.status, "success") << context << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << context;
        // The warning quotes the topic byte for byte, so the blank in " rref" appears inside the
        // quotes.
        EXPECT_EQ(b.warnings, std::vector<std::string>{"Unknown topic \"" + row.topic + "\"; solved as " + row.solved_as})
            << context;
    }
    // The calculus solver has no fallback: a word it does not know is refused, not solved.
    const SolutionBundle refused = solve({"calculus", "derivation", "x^2", "", "manual"});
    // An error status with no unknown-topic warning shows that the word was refused rather than
    // passed to a fallback.
    EXPECT_EQ(refused.status, "error");
    EXPECT_FALSE(warns_unknown_topic(refused));
}

// The catalog's topics, the other words the solvers accept by name and the empty topic (which
// names each solver's default) are no misspelling.
TEST(EngineDispatch, KnownAndEmptyTopicsGetNoUnknownTopicWarning) {
    // Solves each catalog row's own example under its own domain and topic. Only the absence of
    // the misspelling warning is asserted here, not success.
    for (const TopicInfo& row : topic_catalog()) {
        const SolutionBundle b =
            solve({std::string(row.domain), std::string(row.topic), std::string(row.example), "", "manual"});
        EXPECT_FALSE(warns_unknown_topic(b)) << row.topic;
    }
    struct Row {
        std::string domain;
        std::string topic;
        std::string input;
    };
    // Topics accepted by name in any case, words outside the catalog such as POS and IVP, and
    // empty topics, including one with an empty domain. Pairs such as voltage_divider with a
    // netlist, or first_order_linear with a separable equation, still count as known words.
    const std::vector<Row> rows = {
        {"linear_algebra", "", "1,2;3,4"},
        {"linear_algebra", "RREF", "1,2;3,4"},
        {"logic", "", "A & B"},
        {"logic", "POS", "A & B"},
        {"logic", "sop_pos", "A & B"},
        {"circuit", "", "12 1000 2000"},
        {"circuit", "", "V V1 a 0 12; R R1 a 0 1000"},
        {"circuit", "voltage_divider", "V V1 a 0 12; R R1 a 0 1000"},
        {"programming", "", "int x=1; x += 1;"},
        {"programming", "CPP_TRACE", "int x=1; x += 1;"},
        {"ode", "", "dy/dx = 2*x*y"},
        {"ode", "first_order_linear", "dy/dx = 2*x*y"},
        {"ode", "IVP", "2 3 1"},
        {"algebra", "", "2+3"},
        {"algebra", "Factorization", "x^2-5x+6"},
        {"algebra", "simplification", "x^2+x^2"},
        {"algebra", "Numeric_Evaluation", "x=5"},
        {"", "", "2x+3=x+1"},
        {"units", "", "1 V mV"},
        {"units", "Unit_Conversion", "1 V mV"},
    };
    // Unlike the catalog loop, these rows must also succeed.
    for (const Row& row : rows) {
        const SolutionBundle b = solve({row.domain, row.topic, row.input, "", "manual"});
        EXPECT_EQ(b.status, "success") << row.domain << "/" << row.topic << ": " << b.answer;
        EXPECT_FALSE(warns_unknown_topic(b)) << row.domain << "/" << row.topic;
    }
}

// Builds a bundle by hand so post_process can be tested without a solver. The step expressions are
// numbered 0 to steps − 1, one solver warning comes first, and the given verification status is
// set.
SolutionBundle fake(std::size_t steps, VerificationStatus status) {
    SolutionBundle b;
    for (std::size_t i = 0; i < steps; ++i) b.steps.push_back({"FAKE_STEP", "x", std::to_string(i)});
    b.warnings.push_back("solver warning");
    b.verification.status = status;
    return b;
}

// With default options, 600 steps are cut to 512, and the last kept step is "511", so the first
// steps are kept. The third argument becomes duration_ms. The truncation notice follows the
// solver's warning and comes before the unverified notice.
TEST(EnginePostProcessing, CutsStepsThenWarnsUnverified) {
    SolutionBundle b = fake(600, VerificationStatus::not_verified);
    post_process(b, SolveOptions{}, 3);
    EXPECT_EQ(b.duration_ms, 3u);
    EXPECT_EQ(b.steps.size(), 512u);
    EXPECT_EQ(b.steps.back().expression, "511");
    EXPECT_EQ(b.warnings, (std::vector<std::string>{
                              "solver warning",
                              "Step display truncated to the requested budget; the answer uses the full calculation.",
                              "This result has not been independently verified."}));
    EXPECT_EQ(b.status, "success");
}

// The warnings are appended in this order: time overrun, language, unverified. Taking 11 ms
// against a 10 ms budget triggers the overrun, while exactly 10 ms does not. A verified_exact
// result adds no unverified notice, so only two warnings remain.
TEST(EnginePostProcessing, WarningsInOrderTimeLanguageUnverified) {
    SolveOptions options;
    options.language = "fr";
    options.time_budget_ms = 10;
    SolutionBundle b = fake(2, VerificationStatus::not_verified);
    post_process(b, options, 11);
    EXPECT_EQ(b.warnings, (std::vector<std::string>{"solver warning", "Calculation exceeded the requested soft time budget.",
                                                    "Only English explanations are currently available.",
                                                    "This result has not been independently verified."}));
    SolutionBundle at_budget = fake(2, VerificationStatus::verified_exact);
    post_process(at_budget, options, 10);
    EXPECT_EQ(at_budget.warnings.size(), 2u);  // solver warning and language only
}

// A failed verification turns the status into verification_failed and appends no warning of its
// own.
TEST(EnginePostProcessing, FailedVerificationSetsStatusWithoutUnverifiedWarning) {
    SolutionBundle b = fake(1, VerificationStatus::verification_failed);
    post_process(b, SolveOptions{}, 0);
    EXPECT_EQ(b.status, "verification_failed");
    EXPECT_EQ(b.warnings, std::vector<std::string>{"solver warning"});
}

// With warn_unverified turned off, a not_verified result keeps only the solver's warning.
TEST(EnginePostProcessing, UnverifiedWarningFollowsTheOption) {
    SolveOptions options;
    options.warn_unverified = false;
    SolutionBundle b = fake(1, VerificationStatus::not_verified);
    post_process(b, options, 0);
    EXPECT_EQ(b.warnings, std::vector<std::string>{"solver warning"});
}

// One value zero on its scale in context, read by every family that takes the expression: the
// calculator's answer, a matrix entry through the calculator's entry reading, and, where the
// polynomial language can write it, a coefficient collected, integrated and solved for. Each
// family shows it as 0 (or the 1 and 5 it makes), never refuses it. The values are worked by hand.
TEST(EngineZeroRule, AZeroOnItsScaleIsTheSameZeroInEveryFamily) {
    // Each expression is 0, or 1 or 5 built from 0, only once its terms cancel. In binary floating
    // point, 0.1 + 0.2 − 0.3 leaves a residue near 5.6e-17, yet every family must print the exact
    // value. Rows using sin, ln, exp or cos are flagged as outside the polynomial language.
    const struct {
        const char* expression;
        const char* value;
        bool in_polynomial_language;
    } rows[] = {
        {"(0.1+0.2-0.3)*10", "0", true},     {"(1/3-1/3)*3", "0", true},
        {"(0.1+0.2-0.3)/7", "0", true},      {"(0.1+0.2-0.3)^2", "0", true},
        {"2*(sin(pi/6)-0.5)", "0", false},   {"(sin(pi/6)-0.5)/7", "0", false},
        {"(sin(pi))^3", "0", false},         {"10*(ln(e)-1)", "0", false},
        {"exp(2*(sin(pi/6)-0.5))", "1", false}, {"cos(10*(ln(e)-1))", "1", false},
        {"5+2*(sin(pi/6)-0.5)", "5", false},
    };
    // Records a failure with the topic and input when a request does not succeed, and returns the
    // answer anyway so the comparisons below still run.
    const auto answer_of = [](const char* domain, const char* topic, const std::string& input) {
        const SolutionBundle b = solve({domain, topic, input, "", "manual"});
        EXPECT_EQ(b.status, "success") << topic << ": " << input << ": " << b.answer;
        return b.answer;
    };
    for (const auto& row : rows) {
        const std::string e = row.expression;
        EXPECT_EQ(answer_of("algebra", "numeric_evaluation", e), row.value) << e;
        // Appending ",1;0,1" makes the 2×2 matrix [[e, 1]; [0, 1]], whose transpose is [[e, 0];
        // [1, 1]].
        EXPECT_EQ(answer_of("linear_algebra", "transpose", e + ",1;0,1"), "[[" + std::string(row.value) + ", 0]; [1, 1]]") << e;
        if (!row.in_polynomial_language) continue;
        // With the x² coefficient at zero, (e)x² + x simplifies to x.
        EXPECT_EQ(answer_of("algebra", "simplify", "(" + e + ")x^2 + x"), "x") << e;
        // The integral of 0·x² + 1 from 0 to 3 is 3.
        EXPECT_EQ(answer_of("calculus", "definite_integral", "integrate (" + e + ")x^2 + 1 from 0 to 3"), "∫ = 3") << e;
        // A zero x² coefficient leaves the equation x = 2, which is linear rather than quadratic.
        EXPECT_EQ(answer_of("algebra", "linear_equation", "(" + e + ")x^2 + x = 2"), "x = 2") << e;
    }
}

}  // namespace
}  // namespace vantrel
