/*
 * Tests the "filter" operation, which runs a difference equation over input samples from given
 * coefficients and optional past inputs and outputs, then returns a bundle with an answer text,
 * steps, verification and a chart. Each test builds a JSON request through run and checks either
 * the bundle's texts or numbers read back from its chart, where "samples" holds every output and
 * "final_state" the direct-form-II-transposed state after the last sample. A long-double reference
 * recursion, direct, checks outputs and state on random designs. Further tests pin the order of
 * refusals, divergence, stream continuation, exactly scaled tiny inputs and the lower-level
 * digital::filter_samples.
 */
#include "workbench/signals/filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::list_text;
using testing::numbers_of;
using testing::request;
using testing::stated_residual;
using testing::uniform;
using testing::visual_of;

// Places the caller's members, which must be empty or begin with a comma, after the operation
// member inside one JSON object; request turns that text into the Json that difference_equation
// takes.
SolutionBundle run(const std::string& members) {
    return difference_equation(request(R"({"operation":"filter")" + members + "}"));
}

// Expected for a denominator whose Schur coefficient has unit magnitude; the accumulator test
// expects it both as the only warning and as the Schur step's explanation.
const std::string boundary_warning =
    "A Schur coefficient is near the unit boundary. Unit-circle poles and ill-conditioned cases are not certified "
    "stable.";

TEST(SignalsFilter, FirstOrderRecursionBundle) {
    // y[n] = x[n] + 0.5·y[n−1] driven by an impulse halves each output: 1, 0.5, 0.25, 0.125.
    const SolutionBundle b = run(R"(,"numerator":[1],"denominator":[1,-0.5],"x":[1,0,0,0])");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "difference_equation");
    EXPECT_EQ(b.answer, "Filtered 4 samples.\n1, 0.5, 0.25, 0.125\nRecurrence stability: strictly_stable.");
    // The five steps come in this order, and later tests rely on steps[4] being the Schur check.
    ASSERT_EQ(b.steps.size(), 5u);
    test_support::expect_steps(b.steps, {
        {"FILTER_COEFFICIENTS",
         "Interpret numerator and denominator lists in increasing powers of z⁻¹. Divide every coefficient by a[0] "
         "before evaluating the recurrence.",
         "a[0] y[n] = sum_k b[k]x[n−k] − sum_(k≥1) a[k]y[n−k]"},
        {"FILTER_INITIAL_HISTORY",
         "Use explicit past samples, most recent first; omitted histories are zero. Convert these histories into a "
         "direct-form-II-transposed state.",
         "past_input=[x[−1],x[−2],…]; past_output=[y[−1],y[−2],…]"},
        {"FILTER_LINEAR_WORK",
         "Apply the recurrence in O(samples × order) work and O(order) working state, without building a dense "
         "matrix or blocking the UI thread.",
         "order=1; samples=4"},
        {"FILTER_RECURRENCE_REPLAY",
         "For every output, independently evaluate the original difference equation using input/output histories "
         "and long-double accumulation.",
         "maximum normalized equation residual=0"},
        {"FILTER_SCHUR_CHECK",
         "All Schur reflection magnitudes are below one within the stated tolerance; the denominator roots lie "
         "inside the unit circle. This concerns the supplied recurrence, not possible exact pole-zero "
         "cancellations.",
         "Schur reflection coefficients: -0.5"},
    });
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Real coefficients; causal finite history. The sequence starts at n=0. Numerator order is at most 256, "
                  "denominator order at most 64, and input length at most 4096.",
                  "A finite successful output does not establish stability. The stability check applies to the "
                  "supplied denominator, without symbolic pole-zero cancellation or fixed-point quantization effects.",
                  "The curve uses seconds when a sample rate is supplied. Plot data is decimated for display; the "
                  "complete output remains in exported JSON.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "independent direct-form-I recurrence");
    // The outputs are exact binary fractions, so the replay has nothing to round and the residual
    // is exactly 0.
    EXPECT_EQ(b.verification.evidence, "4 output samples checked; normalized residual=0");

    // final_state 0.0625 is what y[4] is already owed, −a[1]·y[3] = 0.5·0.125; with no fs the
    // points' first coordinate is the sample index, though the label still says seconds.
    EXPECT_EQ(b.visual.json(),
              R"({"denominator":[1,-0.5],"final_state":[0.0625],"kind":"signal","label":"Filtered output versus seconds",)"
              R"("numerator":[1],"plot":{"caption":"Filtered output versus seconds","x":{"title":"Time","unit":"s"},)"
              R"("y":{"title":"Filtered output","unit":"signal units"}},)"
              R"("points":[[0,1],[1,0.5],[2,0.25],[3,0.125]],"samples":[1,0.5,0.25,0.125],)"
              R"("stability":{"reason":"All Schur reflection magnitudes are below one within the stated tolerance; )"
              R"(the denominator roots lie inside the unit circle. This concerns the supplied recurrence, not possible )"
              R"(exact pole-zero cancellations.","reflection_coefficients":[-0.5],"status":"strictly_stable"}})");
}

TEST(SignalsFilter, HistoriesAndSampleRateRows) {
    // Worked rows: in the first, y[0] = 0 + 0.5·2 = 1 and the state is 0.5·1 = 0.5; the third
    // reads the text "3" as x[−1], so y[0] = 1 + 3 = 4 and y[1] = 1 + 1 = 2; the last divides by
    // a[0] = 2, giving 1.5 and −1.5.
    const struct {
        std::string members;
        std::vector<double> outputs;
        std::vector<double> final_state;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1,-0.5],"x":[0],"past_output":[2])", {1}, {0.5}},
        {R"(,"numerator":[1,1],"denominator":[1],"x":[1,1])", {1, 2}, {1}},
        {R"(,"numerator":[1,1],"denominator":[1],"x":[1,1],"past_input":"3")", {4, 2}, {1}},
        // A blank text or an empty list is the whole history of a filter that needs none.
        {R"(,"numerator":[2],"denominator":[1],"x":"1 2","past_input":"  ","past_output":[])", {2, 4}, {}},
        // Trailing zeros are trimmed before the histories are counted.
        {R"(,"numerator":[0.5,0,0],"denominator":[1,0],"x":[2],"past_input":[])", {1}, {}},
        {R"(,"numerator":[3,0],"denominator":[2],"x":[1,-1])", {1.5, -1.5}, {}},
    };
    // Each failing expectation prints the row's members to identify the row.
    for (const auto& row : rows) {
        const Json chart = visual_of(run(row.members));
        EXPECT_EQ(numbers_of(chart.at("samples")), row.outputs) << row.members;
        EXPECT_EQ(numbers_of(chart.at("final_state")), row.final_state) << row.members;
    }
    // The time axis is n/fs; without fs it is the sample index.
    const Json timed = visual_of(run(R"(,"numerator":[1],"denominator":[1],"x":[1,2,3],"fs":4)"));
    // fs = 4 makes the time step 1/4, so the times are 0, 0.25 and 0.5.
    EXPECT_EQ(timed.at("points").dump(), "[[0,1],[0.25,2],[0.5,3]]");
}

// Each row carries later faults too, so the expected message proves which check runs first; the
// second row has a zero a[0] and a bad x, yet the missing numerator is reported.
TEST(SignalsFilter, RefusesInTheOrderOfItsChecks) {
    // 4097 ones, one over the 4096-sample limit.
    std::string long_list = "[";
    for (int i = 0; i < 4097; ++i) long_list += i ? ",1" : "1";
    long_list += "]";
    // A list gets "samples or coefficients" in the over-count message and a text gets "samples".
    // The past_input count is the trimmed numerator length minus one, and the past_output count is
    // the denominator length minus one. Omitting a history is accepted, but an explicit list of
    // the wrong length, even an empty one, is refused.
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1],"x":[1],"y":[1])", "Unknown field: y"},
        {R"(,"denominator":[0],"x":"bad")", "Missing field: numerator"},
        {R"(,"numerator":[1],"denominator":[0],"x":"bad")", "The a[0] denominator coefficient cannot be zero"},
        {R"(,"numerator":[1],"denominator":[1])", "Missing field: x"},
        {R"(,"numerator":[1],"denominator":[1],"x":" ")", "Enter at least one sample or coefficient"},
        {R"(,"numerator":[1],"denominator":[1],"x":)" + long_list, "Too many samples or coefficients for this operation; maximum 4096; 4097 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":[1,-0.5],"x":[1],"past_output":[1,2])",
         "Too many samples or coefficients for this operation; maximum 1; 2 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":[1,-0.5],"x":[1],"past_output":"1 2")", "Too many samples; maximum 1; 2 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":[1,-0.5],"x":[1],"past_output":[])",
         "past_output must contain exactly 1 values, most recent first (index −1, then −2, …)"},
        {R"(,"numerator":[1],"denominator":[1],"x":[1],"past_input":[1])",
         "Too many samples or coefficients for this operation; maximum 0; 1 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[0.5,0,0],"denominator":[1],"x":[1],"past_input":"1")", "Too many samples; maximum 0; 1 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1,2,3],"denominator":[1],"x":[1],"past_input":[1],"past_output":[5])",
         "past_input must contain exactly 2 values, most recent first (index −1, then −2, …)"},
        {R"(,"numerator":[1,2],"denominator":[1],"x":[1],"past_input":[3e12])",
         "Signal values must be finite and no larger than 1e12 in magnitude"},
        // The input history is read before the output history, and both before fs.
        {R"(,"numerator":[1,2],"denominator":[1,2],"x":[1],"past_input":[],"past_output":[],"fs":0)",
         "past_input must contain exactly 1 values, most recent first (index −1, then −2, …)"},
        {R"(,"numerator":[1],"denominator":[1],"x":[1],"fs":0)", "fs is outside the supported range [1e-12, 1e+12]"},
        {R"(,"numerator":[1],"denominator":[1],"x":[1],"fs":"1")", "Expected a finite number"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
}

// 4096 ones through y[n] = 1 + 2·y[n−1] grow like 2^n and pass the double range near n = 1024, so
// the run is refused and no stability verdict is returned.
TEST(SignalsFilter, DivergenceIsReportedBeforeAnyStabilityVerdict) {
    std::string ones = "\"";
    for (int i = 0; i < 4096; ++i) ones += "1 ";
    ones += "\"";
    EXPECT_EQ(failure_message([&] { run(R"(,"numerator":[1],"denominator":[1,-2],"x":)" + ones); }),
              "Filter output diverged or overflowed. Inspect its denominator, initial conditions and stability; use "
              "fewer samples.");
    // The same unstable recurrence over a few samples runs, and warns.
    const SolutionBundle few = run(R"(,"numerator":[1],"denominator":[1,-2],"x":[1,1,1])");
    // Three samples give 1, 3, 7, which are finite, so the bundle succeeds; the Schur coefficient
    // −2 exceeds unit magnitude and yields the warning.
    EXPECT_EQ(few.status, "success");
    EXPECT_EQ(few.answer, "Filtered 3 samples.\n1, 3, 7\nRecurrence stability: not_strictly_stable.");
    EXPECT_EQ(few.warnings, std::vector<std::string>{"A Schur reflection coefficient exceeds unit magnitude; the supplied "
                                                     "recurrence is not strictly stable."});
}

TEST(SignalsFilter, AnAccumulatorRunsAndWarnsAtTheBoundary) {
    // a = [1, −1] sums its input to 1, 2, 3; its one Schur coefficient −1 lies on the unit circle,
    // so it is reported as boundary rather than unstable.
    const SolutionBundle b = run(R"(,"numerator":[1],"denominator":[1,-1],"x":[1,1,1])");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.answer, "Filtered 3 samples.\n1, 2, 3\nRecurrence stability: boundary_or_ill_conditioned.");
    EXPECT_EQ(b.warnings, std::vector<std::string>{boundary_warning});
    // steps[4] is the Schur check, and its explanation becomes the same warning text.
    EXPECT_EQ(b.steps[4].explanation, boundary_warning);
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
}

TEST(SignalsFilter, PreviewShowsSixteenOutputsAndTheChartAll) {
    std::string x = "[";
    for (int i = 0; i < 600; ++i) x += i ? ",1" : "1";
    x += "]";
    // The answer previews the first 16 outputs followed by an ellipsis, while the chart keeps all
    // 600 samples and cuts the plotted points to 301.
    const SolutionBundle b = run(R"(,"numerator":[1],"denominator":[1],"x":)" + x);
    EXPECT_EQ(b.answer, "Filtered 600 samples.\n1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 … (all samples are "
                        "included in the result data)\nRecurrence stability: strictly_stable.");
    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("samples").array().size(), 600u);
    EXPECT_EQ(chart.at("points").array().size(), 301u);
}

// The difference equation run directly, y[n] = (Σ b[k]x[n−k] − Σ(k≥1) a[k]y[n−k]) / a[0], in
// long double, with x[−j] and y[−j] taken from the histories.
struct Direct {
    // Outputs y[0] to y[N−1].
    std::vector<long double> y;
    // One entry for each order, read in the same order as the chart's final_state.
    std::vector<long double> state;
};

// Preconditions: a[0] is nonzero, past_in has at least b.size()−1 values and past_out at least
// a.size()−1, both most recent first.
Direct direct(const std::vector<double>& b, const std::vector<double>& a, const std::vector<double>& x,
              const std::vector<double>& past_in, const std::vector<double>& past_out) {
    const auto n_total = static_cast<long>(x.size());
    // For n < 0 this reads past_in[−n−1], so x[−1] is past_in[0].
    const auto input = [&](long n) -> long double { return n >= 0 ? x[n] : past_in[-n - 1]; };
    Direct d;
    // Declared after d because it reads d.y; when called with n ≥ 0, that output has already been
    // pushed.
    const auto output = [&](long n) -> long double { return n >= 0 ? d.y[n] : past_out[-n - 1]; };
    for (long n = 0; n < n_total; ++n) {
        long double acc = 0.0L;
        for (std::size_t k = 0; k < b.size(); ++k) acc += static_cast<long double>(b[k]) * input(n - static_cast<long>(k));
        for (std::size_t k = 1; k < a.size(); ++k) acc -= static_cast<long double>(a[k]) * output(n - static_cast<long>(k));
        // All terms accumulate in long double before a single division by a[0].
        d.y.push_back(acc / a[0]);
    }
    // The state after the last sample holds, for each k, what the not-yet-seen part of the
    // equation for output N + k already owes: Σ(l>k) (b[l]x[N+k−l] − a[l]y[N+k−l]) / a[0].
    const std::size_t order = std::max(b.size(), a.size()) - 1;
    for (std::size_t k = 0; k < order; ++k) {
        long double owed = 0.0L;
        // Since l > k, N+k−l is at most N−1, so every term reads an output already computed or a
        // history value.
        for (std::size_t l = k + 1; l < b.size(); ++l) owed += static_cast<long double>(b[l]) * input(n_total + static_cast<long>(k) - static_cast<long>(l));
        for (std::size_t l = k + 1; l < a.size(); ++l) owed -= static_cast<long double>(a[l]) * output(n_total + static_cast<long>(k) - static_cast<long>(l));
        d.state.push_back(owed / a[0]);
    }
    return d;
}

TEST(SignalsFilter, OutputsAndFinalStateMatchTheDirectRecursion) {
    // The fixed seed makes all 40 designs the same on every run.
    std::mt19937_64 engine(4242);
    // The numerator has 1 to 24 taps, the denominator 1 to 9, and the input 1 to 300 samples.
    std::uniform_int_distribution<std::size_t> nb_pick(1, 24), na_pick(1, 9), length(1, 300);
    std::uniform_real_distribution<double> lead(0.5, 3.0);
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t nb = nb_pick(engine), na = na_pick(engine);
        const unsigned seed = static_cast<unsigned>(trial) * 7u;
        std::vector<double> b = uniform(nb, -2, 2, seed + 1);
        // Small feedback keeps the recursion bounded over the run.
        std::vector<double> a = uniform(na, -0.4 / static_cast<double>(na), 0.4 / static_cast<double>(na), seed + 2);
        // |a[0]| ≥ 0.5 and each other |a[k]| ≤ 0.4/na, so their sum stays under 0.4 < |a[0]|,
        // which keeps every pole inside the unit circle; the alternating sign covers a negative
        // leading coefficient.
        a[0] = trial % 2 == 0 ? lead(engine) : -lead(engine);
        // Nonzero last coefficients keep trimming from shortening either list, so nb−1 past inputs
        // and na−1 past outputs are exactly the counts the request demands.
        b.back() = b.back() == 0.0 ? 1.0 : b.back();
        if (na > 1 && a.back() == 0.0) a.back() = 0.01;
        const std::vector<double> x = uniform(length(engine), -5, 5, seed + 3);
        const std::vector<double> past_in = uniform(nb - 1, -1, 1, seed + 4);
        const std::vector<double> past_out = uniform(na - 1, -1, 1, seed + 5);
        const SolutionBundle bundle = run(",\"numerator\":" + list_text(b) + ",\"denominator\":" + list_text(a) +
                                          ",\"x\":" + list_text(x) + ",\"past_input\":" + list_text(past_in) +
                                          ",\"past_output\":" + list_text(past_out));
        ASSERT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << trial;
        const Json chart = visual_of(bundle);
        const std::vector<double> y = numbers_of(chart.at("samples"));
        const std::vector<double> state = numbers_of(chart.at("final_state"));
        const Direct expected = direct(b, a, x, past_in, past_out);
        ASSERT_EQ(y.size(), expected.y.size());
        for (std::size_t n = 0; n < y.size(); ++n) {
            // The tolerance is 1e-12 relative, with an absolute floor of 1e-12 near zero.
            EXPECT_NEAR(y[n], static_cast<double>(expected.y[n]), 1e-12 * (1 + std::fabs(static_cast<double>(expected.y[n]))))
                << trial << " n=" << n;
        }
        ASSERT_EQ(state.size(), expected.state.size()) << trial;
        for (std::size_t k = 0; k < state.size(); ++k) {
            EXPECT_NEAR(state[k], static_cast<double>(expected.state[k]), 1e-12 * (1 + std::fabs(static_cast<double>(expected.state[k]))))
                << trial << " k=" << k;
        }
    }
}

// Passing the final state's source, the last inputs and outputs, as the next block's histories
// continues the stream exactly where it stopped.
TEST(SignalsFilter, HistoriesContinueAStream) {
    // With 4 taps and 3 denominator terms, the second block needs 3 past inputs and 2 past
    // outputs.
    const std::vector<double> b{0.2, -0.3, 0.5, 0.1}, a{1, -0.6, 0.2};
    const std::vector<double> x = uniform(50, -1, 1, 11);
    const std::vector<double> head(x.begin(), x.begin() + 20), tail(x.begin() + 20, x.end());
    const std::string coefficients = ",\"numerator\":" + list_text(b) + ",\"denominator\":" + list_text(a);
    const std::vector<double> whole = numbers_of(visual_of(run(coefficients + ",\"x\":" + list_text(x))).at("samples"));
    const std::vector<double> first = numbers_of(visual_of(run(coefficients + ",\"x\":" + list_text(head))).at("samples"));
    // Most recent first: head[19] becomes x[−1] of the tail block and first[19] its y[−1].
    const std::vector<double> past_in{head[19], head[18], head[17]}, past_out{first[19], first[18]};
    const std::vector<double> second = numbers_of(visual_of(run(coefficients + ",\"x\":" + list_text(tail) +
                                                                ",\"past_input\":" + list_text(past_in) +
                                                                ",\"past_output\":" + list_text(past_out)))
                                                      .at("samples"));
    // Tail sample n is sample n+20 of the whole run.
    for (std::size_t n = 0; n < tail.size(); ++n) EXPECT_NEAR(second[n], whole[n + 20], 1e-14) << n;
}

TEST(SignalsFilter, ScaledDownDataIsReplayedAsStrictly) {
    const std::vector<double> b{0.3, -0.7, 0.2}, a{1, -0.45, 0.1};
    const std::vector<double> x = uniform(400, -1, 1, 5);
    const std::string coefficients = ",\"numerator\":" + list_text(b) + ",\"denominator\":" + list_text(a);
    const double original = stated_residual(run(coefficients + ",\"x\":" + list_text(x)));
    // A nonzero residual shows the replay sees real rounding, so the equality check below is not a
    // trivial 0 = 0.
    EXPECT_GT(original, 0.0);
    EXPECT_LT(original, 1e-15);
    // Scaling by a power of two is exact, so the measured residual must not change at all; a
    // replay that divided only by scales above 1 would report one 2^-300 times smaller.
    const auto scaled = [&](int exponent) {
        std::vector<double> tiny = x;
        for (double& v : tiny) v = std::ldexp(v, exponent);
        return run(coefficients + ",\"x\":" + list_text(tiny));
    };
    // Values of magnitude at most 1 times 2^−900 stay above the smallest normal double, 2^−1022,
    // so every product rounds exactly as before.
    for (const int exponent : {-300, -900}) EXPECT_EQ(stated_residual(scaled(exponent)), original) << exponent;
    // Among subnormal numbers the outputs' own rounding is all that remains, and it passes.
    const SolutionBundle subnormal = scaled(-1060);
    EXPECT_EQ(subnormal.verification.status, VerificationStatus::verified_numerical);
    EXPECT_LT(stated_residual(subnormal), 1e-12);
}

TEST(SignalsFilterSamples, RunsFromTheHistoriesItIsGiven) {
    digital::Filter filter{{1.0}, {1.0, -0.5}, 1, 0.0, {1.0}, {1.0, -0.5}};
    // With zero histories these coefficients give y[n] = x[n] + 0.5·y[n−1]: outputs 1, 2 + 0.5 =
    // 2.5 and 3 + 1.25 = 4.25, then state 0.5·4.25 = 2.125.
    const digital::FilterRun honest = digital::filter_samples(filter, {1, 2, 3}, {0}, {0});
    EXPECT_EQ(honest.outputs, (std::vector<double>{1, 2.5, 4.25}));
    EXPECT_EQ(honest.final_state, std::vector<double>{2.125});
    EXPECT_EQ(honest.max_replay_error, 0.0);
    // y[-1] = 4 alone sets the first output.
    const digital::FilterRun primed = digital::filter_samples(filter, {0}, {0}, {4});
    EXPECT_EQ(primed.outputs, std::vector<double>{2});
    EXPECT_EQ(primed.max_replay_error, 0.0);
}

}  // namespace
}  // namespace vantrel::workbench
