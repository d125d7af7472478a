#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

constexpr const char* budget_message = "Provide 1–4096 input bytes and domain/topic names of at most 64 bytes";
constexpr const char* solver_budget_message = "Invalid solver budget (steps 1–512; positive time budget)";
constexpr const char* unknown_subject = "Unknown subject; choose a supported topic from the catalog";

SolutionBundle solve(const ProblemSpec& spec, const SolveOptions& options = {}) { return Engine{}.solve(spec, options); }

ProblemSpec units(std::string input) { return {"engineering", "unit_conversion", std::move(input), "", "manual"}; }

void expect_error(const SolutionBundle& b, const std::string& message) {
    EXPECT_EQ(b.status, "error");
    EXPECT_EQ(b.answer, message);
    ASSERT_EQ(b.warnings.size(), 1u);
    EXPECT_EQ(b.warnings[0], message);
    EXPECT_EQ(b.duration_ms, 0u);
}

TEST(EngineBudgets, InputTopicAndDomainLimits) {
    // A 4096-byte input passes the budget and reaches the unit solver, which refuses its shape.
    expect_error(solve(units(std::string(4096, '1'))), "Use: value from_unit to_unit, e.g. 2.2 kOhm Ohm");
    expect_error(solve(units(std::string(4097, '1'))), budget_message);
    expect_error(solve(units("")), budget_message);
    expect_error(solve({std::string(65, 'd'), "t", "1 V V", "", "manual"}), budget_message);
    expect_error(solve({"units", std::string(65, 't'), "1 V V", "", "manual"}), budget_message);
    expect_error(solve({"units", std::string(65, 't'), "1 V V", "", "auto"}), budget_message);
    EXPECT_EQ(solve({"units", std::string(64, 't'), "1 V V", "", "manual"}).status, "success");
}

TEST(EngineBudgets, SolverBudgetLimits) {
    SolveOptions options;
    options.max_steps = 0;
    expect_error(solve(units("1 V V"), options), solver_budget_message);
    options.max_steps = 513;
    expect_error(solve(units("1 V V"), options), solver_budget_message);
    options.max_steps = 512;
    options.time_budget_ms = 0;
    expect_error(solve(units("1 V V"), options), solver_budget_message);
    options.time_budget_ms = 1;
    EXPECT_EQ(solve(units("1 V V"), options).status, "success");
}

TEST(EngineDispatch, ModeIsCaseSensitive) {
    ProblemSpec spec = units("1 V V");
    spec.mode = "Auto";
    expect_error(solve(spec), "Mode must be auto or manual");
    spec.mode = "";
    expect_error(solve(spec), "Mode must be auto or manual");
}

TEST(EngineDispatch, DomainWordIsLowerCasedButErrorsKeepTheRequest) {
    EXPECT_EQ(solve({"Units", "x", "1 V V", "", "manual"}).status, "success");
    EXPECT_EQ(solve({"CONVERSION", "x", "1 V V", "", "manual"}).domain, "engineering");
    const SolutionBundle b = solve({"Geometry", "Area", "1", "", "manual"});
    expect_error(b, unknown_subject);
    EXPECT_EQ(b.domain, "Geometry");
    EXPECT_EQ(b.topic, "Area");
}

TEST(EngineDispatch, ExpressionDomainsRefuseMoreThan512Bytes) {
    for (const char* domain : {"ALGEBRA", "calculus", "programming", "differential_equations", "ode"}) {
        expect_error(solve({domain, "t", std::string(513, '1'), "", "manual"}),
                     "This expression module accepts at most 512 bytes");
    }
    // Synonyms of the same families and other domains have no such limit.
    for (const char* domain : {"", "linear algebra", "differential equations", "cpp", "units"}) {
        EXPECT_NE(solve({domain, "t", std::string(600, '1'), "", "manual"}).answer,
                  "This expression module accepts at most 512 bytes")
            << domain;
    }
}

TEST(EngineDispatch, UnbuiltOrUnknownDomainsGetTheUnknownSubjectBundle) {
    expect_error(solve({"geometry", "t", "1", "", "manual"}), unknown_subject);
    expect_error(solve({"unit", "t", "1 V V", "", "manual"}), unknown_subject);
}

SolutionBundle fake(std::size_t steps, VerificationStatus status) {
    SolutionBundle b;
    for (std::size_t i = 0; i < steps; ++i) b.steps.push_back({"FAKE_STEP", "x", std::to_string(i)});
    b.warnings.push_back("solver warning");
    b.verification.status = status;
    return b;
}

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

TEST(EnginePostProcessing, FailedVerificationSetsStatusWithoutUnverifiedWarning) {
    SolutionBundle b = fake(1, VerificationStatus::verification_failed);
    post_process(b, SolveOptions{}, 0);
    EXPECT_EQ(b.status, "verification_failed");
    EXPECT_EQ(b.warnings, std::vector<std::string>{"solver warning"});
}

TEST(EnginePostProcessing, UnverifiedWarningFollowsTheOption) {
    SolveOptions options;
    options.warn_unverified = false;
    SolutionBundle b = fake(1, VerificationStatus::not_verified);
    post_process(b, options, 0);
    EXPECT_EQ(b.warnings, std::vector<std::string>{"solver warning"});
}

}  // namespace
}  // namespace vantrel
