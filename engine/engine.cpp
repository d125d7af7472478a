/*
 * Solves one problem per Engine::solve call: the input and budget limits are checked first, then
 * the mode picks a path. Manual mode maps the lower-cased domain word to a solver function and
 * post-processes that solver's bundle. Auto mode resolves the question into a new spec, solves it
 * with a nested Engine::solve call, and adds the reading steps and assumptions in front. Every
 * exception raised on either path is caught at the top and returned as an error bundle, so callers
 * only ever receive a bundle.
 */
#include "engine/engine.hpp"

#include <initializer_list>
#include <chrono>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/algebra/algebra.hpp"
#include "engine/calculus/calculus.hpp"
#include "engine/circuit/circuit.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/interpret.hpp"
#include "engine/logic/logic.hpp"
#include "engine/linear_algebra/linear_algebra.hpp"
#include "engine/ode/ode.hpp"
#include "engine/programming/programming.hpp"
#include "engine/units/units.hpp"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;
using Solver = SolutionBundle (*)(const ProblemSpec&);

// Domain words in the order they are tested. A family not yet part of the build has no
// solver, and its words get the unknown-subject answer like any other word.
Solver find_solver(std::string_view d) {
    if (is_one_of(d, {"matrix", "linear_algebra", "linear algebra"})) return &solve_matrix;
    if (is_one_of(d, {"logic", "digital_logic", "digital logic"})) return &solve_logic;
    if (is_one_of(d, {"circuit", "circuits"})) return &solve_circuit;
    if (is_one_of(d, {"engineering", "conversion", "units"})) return &solve_conversion;
    if (is_one_of(d, {"calculus"})) return &solve_calculus;
    if (is_one_of(d, {"differential_equations", "differential equations", "ode"})) return &solve_ode;
    if (is_one_of(d, {"programming", "cpp"})) return &solve_programming;
    // An empty domain word matches here, so a spec without a domain is solved as algebra.
    if (is_one_of(d, {"algebra", ""})) return &solve_algebra;
    return nullptr;
}

// Compared against the already lower-cased word, so only these exact spellings get the 512-byte
// cap; for example, "cpp" reaches the programming solver without it.
bool has_expression_limit(std::string_view domain) {
    return domain == "algebra" || domain == "calculus" || domain == "programming" ||
           domain == "differential_equations" || domain == "ode";
}

std::uint64_t elapsed_ms(Clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    // Integer division truncates, so 1,999,999 ns reports as 1 ms.
    return static_cast<std::uint64_t>(ns) / 1'000'000u;
}

void check_budgets(const ProblemSpec& spec, const SolveOptions& options) {
    // All limits count bytes, not characters, so a multi-byte character uses more than one of the
    // 4096.
    if (spec.input.empty() || spec.input.size() > 4096 || spec.domain.size() > 64 || spec.topic.size() > 64) {
        throw std::runtime_error("Provide 1–4096 input bytes and domain/topic names of at most 64 bytes");
    }
    // A zero time budget is rejected, and the step count must lie in 1–512, so the later
    // truncation never resizes to zero.
    if (options.max_steps < 1 || options.max_steps > 512 || options.time_budget_ms == 0) {
        throw std::runtime_error("Invalid solver budget (steps 1–512; positive time budget)");
    }
}

SolutionBundle solve_manual(const ProblemSpec& spec, const SolveOptions& options, Clock::time_point start) {
    // Lower-casing first lets "Matrix" and "MATRIX" find the same solver as "matrix".
    const std::string domain = lower(spec.domain);
    if (has_expression_limit(domain) && spec.input.size() > 512) {
        throw std::runtime_error("This expression module accepts at most 512 bytes");
    }
    const Solver solver = find_solver(domain);
    if (solver == nullptr) {
        throw std::runtime_error("Unknown subject; choose a supported topic from the catalog");
    }
    // A throwing solver unwinds to the catch in Engine::solve and becomes an error bundle.
    SolutionBundle bundle = solver(spec);
    post_process(bundle, options, elapsed_ms(start));
    return bundle;
}

// Resolves the question and solves the resolved problem with one nested manual-mode call.
SolutionBundle solve_auto(const ProblemSpec& spec, const SolveOptions& options, Clock::time_point start) {
    const InputResolution r = resolve_input(spec);
    const bool resolved = r.status == "resolved";
    // The nested solve starts its own clock and runs its own checks and post-processing; any
    // failure in it comes back as an error bundle, not an exception.
    SolutionBundle bundle = resolved ? Engine{}.solve(r.spec, options) : error_result(spec, r.reason);
    bundle.interpretation = r.to_json(spec);
    if (resolved) {
        bundle.domain = r.spec.domain;
        bundle.topic = r.spec.topic;
        const bool changed = spec.input != r.spec.input || spec.domain != r.spec.domain || spec.topic != r.spec.topic;
        // Reading steps are shown only when resolution actually rewrote the input, domain or
        // topic, and never on an error bundle.
        if (bundle.status != "error" && changed) {
            const std::vector<Step> reading = reading_steps(r);
            bundle.steps.insert(bundle.steps.begin(), reading.begin(), reading.end());
            bundle.assumptions.insert(bundle.assumptions.begin(), r.assumptions.begin(), r.assumptions.end());
        }
    }
    // The budget is applied again because the prepended steps can exceed it: with max_steps 10,
    // ten solver steps plus two reading steps give 12, cut back to 10.
    apply_step_budget(bundle, options.max_steps);
    // The inner duration is overwritten so the reported time also covers the resolution work.
    bundle.duration_ms = elapsed_ms(start);
    return bundle;
}

}  // namespace

bool apply_step_budget(SolutionBundle& bundle, std::uint32_t max_steps) {
    if (bundle.steps.size() <= max_steps) return false;
    bundle.steps.resize(max_steps);
    bundle.warnings.emplace_back("Step display truncated to the requested budget; the answer uses the full calculation.");
    return true;
}

void post_process(SolutionBundle& bundle, const SolveOptions& options, std::uint64_t elapsed) {
    bundle.duration_ms = elapsed;
    apply_step_budget(bundle, options.max_steps);
    // The time budget is soft: exceeding it adds a warning but keeps the result.
    if (bundle.duration_ms > options.time_budget_ms) {
        bundle.warnings.emplace_back("Calculation exceeded the requested soft time budget.");
    }
    if (options.language != "en") {
        bundle.warnings.emplace_back("Only English explanations are currently available.");
    }
    // A failed verification overrides whatever status the solver set.
    if (bundle.verification.status == VerificationStatus::verification_failed) {
        bundle.status = "verification_failed";
    }
    if (options.warn_unverified && bundle.verification.status == VerificationStatus::not_verified) {
        bundle.warnings.emplace_back("This result has not been independently verified.");
    }
}

SolutionBundle Engine::solve(const ProblemSpec& spec, const SolveOptions& options) const {
    const Clock::time_point start = Clock::now();
    try {
        check_budgets(spec, options);
        // Mode names are matched exactly and case-sensitively; "Auto" falls through to the error
        // below.
        if (spec.mode == "auto") return solve_auto(spec, options, start);
        if (spec.mode == "manual") return solve_manual(spec, options, start);
        throw std::runtime_error("Mode must be auto or manual");
    } catch (const std::exception& e) {
        return error_result(spec, e.what());
    }
}

}  // namespace vantrel
