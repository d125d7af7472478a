// The engine's entry point: every solve, manual or automatic, goes through Engine::solve,
// which checks budgets, dispatches on the domain word and post-processes the result.
#pragma once

#include <cstdint>

#include "engine/core/model.hpp"

namespace vantrel {

class Engine {
public:
    // Never throws a std::exception: every failure becomes an error bundle.
    SolutionBundle solve(const ProblemSpec& spec, const SolveOptions& options) const;
};

// Manual-mode post-processing of a solver's bundle: stores the elapsed time, cuts the steps to
// the budget, and appends the time-budget, language and unverified warnings and the final
// status, in that order.
void post_process(SolutionBundle& bundle, const SolveOptions& options, std::uint64_t elapsed_ms);

// Drops steps beyond the budget with the truncation warning; returns whether it cut.
bool apply_step_budget(SolutionBundle& bundle, std::uint32_t max_steps);

}  // namespace vantrel
