/*
 * Tests the Laplace operation, which turns a list of elementary causal terms into a transform text
 * with a common region of convergence and then checks each kernel by numerical integration. The
 * tests compare the exact answer, steps, assumptions and verification prefixes for the default
 * term and a table of kinds. They also call laplace_expression directly, require small residuals
 * for kernels at the edges of their ranges, and require small kernels to be judged relative to
 * their own size. Refusals are matched by message, including which of several bad terms is
 * reported first.
 */
#include "workbench/signals/laplace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::request;
using testing::stated_residual;

// The terms text is spliced in unparsed, so non-list inputs such as "{}" or a bare string reach
// the operation's own type checks.
SolutionBundle run(const std::string& terms) {
    return laplace(request(R"({"operation":"laplace","terms":)" + terms + "}"));
}

TEST(SignalsLaplace, DefaultTermIsTheUnitStep) {
    // An empty term takes its defaults, giving amplitude 1, delay 0, rate 0 and power 0, which is
    // the unit step with transform 1/s and region Re(s) > 0.
    const SolutionBundle b = run("[{}]");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "laplace");
    EXPECT_EQ(b.answer, "(1)*exp(-s*0)*(1/(s-(0))^1)\nSufficient common region of convergence: Re(s) > 0.");
    ASSERT_EQ(b.steps.size(), 2u);
    test_support::expect_steps(b.steps, {
        {"LAPLACE_TABLE",
         "Transform the causal elementary term, shift s by the exponential rate, then multiply by exp(−s·delay) "
         "for a delayed copy.",
         "(1)*exp(-s*0)*(1/(s-(0))^1)"},
        {"LAPLACE_INTEGRAL_CHECK",
         "Numerically integrate each unscaled, undelayed kernel at a real point in its ROC using composite "
         "Simpson quadrature; exponential damping bounds the neglected tail."},
    });
    // One table step per term plus one integral check; a single term gives two steps, and two
    // terms give three.
    EXPECT_EQ(b.steps[1].expression.rfind("4096 subintervals per term; maximum kernel relative difference=", 0), 0u);
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Unilateral causal transform. Each delayed term is A·exp(rate·(t−delay))·g(t−delay)·u(t−delay). "
                  "Delay shifts the entire term.",
                  "The stated common ROC is sufficient, not necessarily maximal after exact cancellation. No "
                  "distributions, arbitrary symbolic functions or noncausal signals are inferred.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "defining-integral numerical cross-check");
    EXPECT_EQ(b.verification.evidence.rfind("elementary kernels individually checked; normalized residual=", 0), 0u);
    // This operation produces no chart data.
    EXPECT_TRUE(b.visual.json().empty());
    testing::expect_bundle_reads_back(b);
}

TEST(SignalsLaplace, TermTextsAndRegions) {
    // The region is set by the largest rate among terms with nonzero amplitude: rates 3 and −5
    // give 3, zeroing the rate-3 term gives −5, and when every amplitude is zero it falls back to
    // Re(s) > 0. A power p gives p!/(s − rate)^(p+1), so power 12 gives 479001600 over (s − 0)¹³
    // and power 3 with rate 0.5 gives 6 over (s − 0.5)⁴.
    const struct {
        std::string terms;
        std::string answer;
    } rows[] = {
        {R"([{"kind":"sine","omega":2,"rate":-1}])",
         "(1)*exp(-s*0)*(2/((s-(-1))^2+4))\nSufficient common region of convergence: Re(s) > -1."},
        {R"([{"kind":"cosine","omega":0.5,"amplitude":-3}])",
         "(-3)*exp(-s*0)*((s-(0))/((s-(0))^2+0.25))\nSufficient common region of convergence: Re(s) > 0."},
        {R"([{"rate":3},{"rate":-5,"amplitude":2}])",
         "(1)*exp(-s*0)*(1/(s-(3))^1) + (2)*exp(-s*0)*(1/(s-(-5))^1)\nSufficient common region of convergence: "
         "Re(s) > 3."},
        {R"([{"rate":3,"amplitude":0},{"rate":-5,"amplitude":2}])",
         "(0)*exp(-s*0)*(1/(s-(3))^1) + (2)*exp(-s*0)*(1/(s-(-5))^1)\nSufficient common region of convergence: "
         "Re(s) > -5."},
        {R"([{"rate":7,"amplitude":0},{"rate":-5,"amplitude":0}])",
         "(0)*exp(-s*0)*(1/(s-(7))^1) + (0)*exp(-s*0)*(1/(s-(-5))^1)\nSufficient common region of convergence: "
         "Re(s) > 0."},
        {R"([{"power":12}])", "(1)*exp(-s*0)*(479001600/(s-(0))^13)\nSufficient common region of convergence: Re(s) > 0."},
        {R"([{"power":3,"delay":2.5,"rate":0.5}])",
         "(1)*exp(-s*2.5)*(6/(s-(0.5))^4)\nSufficient common region of convergence: Re(s) > 0.5."},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = run(row.terms);
        EXPECT_EQ(b.answer, row.answer) << row.terms;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.terms;
    }
    const SolutionBundle two = run(R"([{"rate":3},{"rate":-5,"amplitude":2}])");
    ASSERT_EQ(two.steps.size(), 3u);
    // Table steps come in term order, so steps[1] holds the second term.
    EXPECT_EQ(two.steps[1].expression, "(2)*exp(-s*0)*(1/(s-(-5))^1)");
}

TEST(SignalsLaplace, LaplaceExpressionWritesEachKind) {
    // Fields set directly on a LaplaceTerm bypass request parsing; kind "ramp" is refused with the
    // same message as any unsupported kind.
    LaplaceTerm term;
    term.kind = "sine";
    term.amplitude = 1.5;
    term.omega = 3;
    term.delay = 0.25;
    EXPECT_EQ(laplace_expression(term), "(1.5)*exp(-s*0.25)*(3/((s-(0))^2+9))");
    term.kind = "power";
    term.power = 2;
    EXPECT_EQ(laplace_expression(term), "(1.5)*exp(-s*0.25)*(2/(s-(0))^3)");
    term.kind = "ramp";
    EXPECT_EQ(failure_message([&] { laplace_expression(term); }),
              "Laplace terms support exponential-weighted powers, sine and cosine, with causal delay");
}

TEST(SignalsLaplace, EveryKernelAtTheEdgesOfItsRangePassesItsCheck) {
    // Three kinds times six field sets make 18 runs; every kind accepts omega and power, and each
    // run must verify with a residual below 1e−7.
    for (const std::string kind : {"power", "sine", "cosine"}) {
        for (const std::string extra : {R"("omega":0)", R"("omega":1000)", R"("omega":1e-300)", R"("power":12)",
                                        R"("power":12,"omega":1000,"rate":-100)", R"("rate":100,"delay":100)"}) {
            const SolutionBundle b = run(R"([{"kind":")" + kind + "\"," + extra + "}]");
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << kind << " " << extra;
            EXPECT_LT(stated_residual(b), 1e-7) << kind << " " << extra;
        }
    }
}

TEST(SignalsLaplace, SmallKernelsAreCheckedRelativeToTheirOwnSize) {
    // With omega 1000 the check point is s = 500, where 12!/s^13 is about 4e-27. The quadrature
    // is the same in the scaled variable d·t, so its relative error must stay of the same order
    // as at s = 4, not shrink to nothing against a fixed floor.
    const double wide = stated_residual(run(R"([{"power":12,"omega":1000}])"));
    const double narrow = stated_residual(run(R"([{"power":12}])"));
    EXPECT_GT(narrow, 0.0);
    EXPECT_GT(wide, narrow / 100);
    // The two residuals must agree within a factor of 100 either way.
    EXPECT_LT(wide, narrow * 100);
}

TEST(SignalsLaplace, RefusesTheFirstFailingTermInOrder) {
    std::string seventeen = "[{}";
    for (int i = 0; i < 16; ++i) seventeen += ",{}";
    seventeen += "]";
    std::string sixteen = "[{}";
    for (int i = 0; i < 15; ++i) sixteen += ",{}";
    sixteen += "]";
    // Sixteen terms, the most allowed, give 17 steps: one per term plus the check; the
    // seventeen-term list is refused below.
    EXPECT_EQ(run(sixteen).steps.size(), 17u);
    const struct {
        std::string terms;
        std::string message;
    } rows[] = {
        {"[]", "Use 1–16 elementary Laplace terms"},
        {seventeen, "Use 1–16 elementary Laplace terms"},
        {"{}", "Expected a list"},
        {R"("power")", "Expected a list"},
        {"[5]", "Expected an object"},
        {R"([{"kind":"sine","freq":1}])", "Unknown field: freq"},
        {R"([{"kind":3}])", "Expected text"},
        {R"([{"kind":"exponential","amplitude":2e6}])", "amplitude is outside its supported range"},
        {R"([{"rate":101}])", "rate is outside its supported range"},
        {R"([{"omega":-1}])", "omega is outside its supported range"},
        {R"([{"delay":-0.5}])", "delay is outside its supported range"},
        {R"([{"power":13}])", "Integer must be between 0 and 12"},
        {R"([{"power":1.5}])", "Integer must be between 0 and 12"},
        {R"([{"kind":"exponential"}])",
         "Laplace terms support exponential-weighted powers, sine and cosine, with causal delay"},
        {R"([{"kind":"Sine"}])", "Laplace terms support exponential-weighted powers, sine and cosine, with causal delay"},
        {R"([{}, {"rate":-200}, {"kind":"bad"}])", "rate is outside its supported range"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.terms); }), row.message) << row.terms;
    }
    // Unknown or missing top-level members are refused just as unknown term fields are.
    EXPECT_EQ(failure_message([] { laplace(request(R"({"operation":"laplace","terms":[{}],"x":1})")); }),
              "Unknown field: x");
    EXPECT_EQ(failure_message([] { laplace(request(R"({"operation":"laplace"})")); }), "Missing field: terms");
}

}  // namespace
}  // namespace vantrel::workbench
