/*
 * Drives the AC frequency-sweep operation of the study runner on small netlists and checks the
 * bundle it returns: the topic, the verification status, the rule ids, the answer text and the
 * "signal" chart. Each sample in the chart's sweep rows is recomputed independently, either from
 * the closed-form RC divider or from the reference solver at that row's frequency. Further tests
 * cover a two-point sweep, phase unwrapping, input-validation messages and the work budget.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/reference.hpp"
#include "workbench/circuit_lab/study_support.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using namespace study_testing;
using C = std::complex<double>;

// One-volt source into a 1 kΩ / 100 nF low-pass, so RC = 1e-4 s and the corner is near 1.59 kHz;
// the tests below reuse 1e-4 as RC.
const char* const kRc = "V V1 a 0 1; R R1 a b 1k; C C1 b 0 100n";

TEST(SweepStudy, DefaultRcSweep) {
    // With no range or count given, the sweep yields 64 rows from 1000 Hz to 100000 Hz.
    const SolutionBundle bundle = run(kRc, R"({"operation":"sweep","analysis":"ac"})");
    EXPECT_EQ(bundle.topic, "ac_frequency_sweep");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << bundle.verification.evidence;
    EXPECT_EQ(bundle.verification.evidence.substr(0, 33), "64 frequency points checked; maxi");
    EXPECT_EQ(rule_ids(bundle), (std::vector<std::string>{"AC_LOG_SWEEP", "AC_DYNAMIC_STAMPS", "AC_SWEEP_REPLAY"}));
    // The response only falls with frequency, so the peak is the first sample:
    // 1/√(1+(2π·1000·1e-4)²) ≈ 0.847 V at 1000 Hz.
    EXPECT_EQ(bundle.answer, "V(b) swept at 64 frequencies.\nLargest sampled RMS magnitude = " +
                                 format(1 / std::sqrt(1 + std::pow(2 * M_PI * std::exp(std::log(1000.0)) * 1e-4, 2)), 12) +
                                 " V at 1000 Hz.");
    const Json document = chart(bundle);
    EXPECT_EQ(document.at("kind").string(), "signal");
    EXPECT_EQ(document.at("plot").dump(),
              R"x({"caption":"RMS node voltage versus log10(frequency in Hz)",)x"
              R"("x":{"scale":"log10","title":"Frequency","unit":"Hz"},"y":{"title":"RMS node voltage","unit":"V"},)"
              R"("y2":{"title":"Phase","unit":"°"}})");
    const auto& rows = document.at("sweep").array();
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(format(rows.front().at("frequency_hz").number(), 12), "1000");
    EXPECT_EQ(format(rows.back().at("frequency_hz").number(), 12), "100000");
    ASSERT_EQ(document.at("points").array().size(), 64u);
    // The chart's x axis is log10(Hz), so the first point sits at log10(1000) = 3.
    EXPECT_NEAR(document.at("points").array()[0].array()[0].number(), 3, 1e-12);
    // Each sample against the divider formula at its own frequency.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double f = rows[k].at("frequency_hz").number();
        // The divider 1/(1 + jωRC) with the 1 V source gives V(b) directly.
        const C expected = 1.0 / C(1, 2 * M_PI * f * 1e-4);
        EXPECT_LT(std::abs(complex_of(rows[k].at("voltage")) - expected), 1e-12);
        EXPECT_NEAR(rows[k].at("phase_deg").number(), std::arg(expected) * 180 / M_PI, 1e-9);
        // The second axis carries exactly the row's phase, hence the zero tolerance.
        EXPECT_NEAR(document.at("secondary_points").array()[k].array()[1].number(), rows[k].at("phase_deg").number(), 0);
    }
}

// A purely resistive divider gives a flat 1 V at every frequency; with count 2 the samples are
// exactly the two range ends, and on a tie the answer reports the first frequency.
TEST(SweepStudy, TwoSamplesAreTheEndsAndAFlatResponsePeaksFirst) {
    const SolutionBundle bundle =
        run("V V1 a 0 2; R R1 a b 1k; R R2 b 0 1k", R"({"operation":"sweep","analysis":"ac","frequency":10,)"
                                                     R"("frequency_high":1e12,"count":2})");
    const Json document = chart(bundle);
    const auto& rows = document.at("sweep").array();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].at("frequency_hz").number(), 10, 1e-12);
    // One hertz of slack at 1e12 Hz allows for rounding in the log spacing.
    EXPECT_NEAR(rows[1].at("frequency_hz").number(), 1e12, 1e0);
    EXPECT_EQ(bundle.answer, "V(b) swept at 2 frequencies.\nLargest sampled RMS magnitude = 1 V at 10 Hz.");
}

// A source at −170° through a low-pass runs below −180°: the phase stays continuous.
TEST(SweepStudy, PhaseIsUnwrapped) {
    // RC = 1e-3 s here; at 1 MHz atan(2π·1e3) is about 89.99°, so the final phase is near −260°.
    const SolutionBundle bundle = run("V V1 a 0 1@-170; R R1 a b 1k; C C1 b 0 1u",
                                      R"({"operation":"sweep","analysis":"ac","frequency":10,"frequency_high":1e6})");
    const Json document = chart(bundle);
    const auto& rows = document.at("sweep").array();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        // A wrapped phase would jump by about 360° between neighbours; each step must stay under
        // 180°.
        EXPECT_LT(std::fabs(rows[k].at("phase_deg").number() - rows[k - 1].at("phase_deg").number()), 180);
    }
    const double f = rows.back().at("frequency_hz").number();
    EXPECT_NEAR(rows.back().at("phase_deg").number(), -170 - std::atan(2 * M_PI * f * 1e-3) * 180 / M_PI, 1e-9);
    EXPECT_LT(rows.back().at("phase_deg").number(), -180);
}

TEST(SweepStudy, FailureRows) {
    const std::string range = "Sweep high frequency must exceed the starting frequency and be at most 1e12 Hz";
    const std::string budget = "Frequency-sweep work budget exceeded. Reduce sample count or circuit size.";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"operation":"sweep","analysis":"ac","count":2,"gain":1})", "Unknown field: gain"},
        {R"({"operation":"sweep"})", "A frequency sweep requires AC analysis"},
        {R"({"operation":"sweep","analysis":"ac","frequency_high":"x"})", "Expected a finite number"},
        {R"({"operation":"sweep","analysis":"ac","count":1})", "Integer must be between 2 and 256"},
        {R"({"operation":"sweep","analysis":"ac","count":257})", "Integer must be between 2 and 256"},
        {R"({"operation":"sweep","analysis":"ac","frequency":500,"frequency_high":500})", range},
        {R"({"operation":"sweep","analysis":"ac","frequency_high":2e12})", range},
        {R"({"operation":"sweep","analysis":"ac","observe":"zz"})", "Unknown node: zz. Use the labels shown on the schematic."},
    };
    // Each payload is run on the RC netlist and must fail with exactly its paired message.
    for (const auto& [payload, message] : rows) EXPECT_EQ(failure(kRc, payload), message) << payload;
    // 32 nodes and 19 branch unknowns (V1 and 18 inductors) exceed the budget at 64 samples.
    EXPECT_EQ(failure(chain(18), R"({"operation":"sweep","analysis":"ac","observe":"zz"})"), budget);
    // One fewer inductor fits the budget, so the check reaches node lookup; together with the case
    // above, this shows the budget is checked before the observed node is resolved.
    EXPECT_EQ(failure(chain(17), R"({"operation":"sweep","analysis":"ac","observe":"zz"})"),
              "Unknown node: zz. Use the labels shown on the schematic.");
    // Even an empty chain is over budget at 256 samples, so the cost grows with the sample count
    // as well as with circuit size.
    EXPECT_EQ(failure(chain(0), R"({"operation":"sweep","analysis":"ac","count":256,"observe":"zz"})"), budget);
}

// Every sample of random networks against the reference solver at that frequency.
TEST(SweepStudy, EverySampleMatchesADirectSolve) {
    std::mt19937_64 random(4242);
    int compared = 0;
    for (int trial = 0; trial < 12; ++trial) {
        // Between 2 and 15 nodes per trial.
        const int nodes = 2 + static_cast<int>(random() % 14);
        const auto circuit = circuit_testing::random_circuit(random, nodes, nodes + static_cast<int>(random() % 16), true);
        SolutionBundle bundle;
        try {
            bundle = run(circuit.netlist(), R"({"operation":"sweep","analysis":"ac","frequency":20,"count":24,"observe":"n1"})");
        } catch (const std::runtime_error& e) {
            // Circuits the study rejects are skipped; the count check at the end keeps the test
            // from passing vacuously.
            continue;
        }
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << circuit.netlist();
        const Json document = chart(bundle);
        for (const Json& row : document.at("sweep").array()) {
            const double f = row.at("frequency_hz").number();
            const auto reference = circuit_testing::reference_solution(circuit, true, f);
            ASSERT_TRUE(reference) << circuit.netlist() << " at " << f;
            // The tolerance is relative to the largest node-voltage magnitude; the tiny floor
            // keeps the bound positive when every voltage is zero.
            double scale = 1e-300;
            for (const auto& [name, v] : reference->voltages) scale = std::max(scale, std::abs(v));
            EXPECT_LT(std::abs(complex_of(row.at("voltage")) - reference->voltages.at("n1")), 1e-8 * scale)
                << circuit.netlist() << " at " << f;
            ++compared;
        }
    }
    // Twelve trials of 24 samples give at most 288 comparisons, so at least 9 trials must run to
    // exceed 200.
    EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace vantrel::workbench
