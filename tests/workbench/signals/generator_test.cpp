/*
 * Tests the signals generator by adding JSON members to a request whose operation is generator,
 * running it, and comparing the bundle with values worked out here. The answer text, steps,
 * warnings and verification record are compared word for word. The samples are read back from the
 * chart through the fixtures' strict reader and compared with each waveform's own formula. Further
 * tests cover the count limits and the chart's shorter point list, the Nyquist warning, sign and
 * phase identities, the refusal messages in the order members are read, and a residual measured
 * against the amplitude.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::numbers_of;
using testing::request;
using testing::visual_of;

// Compared as exact text, so any change to the warning's wording fails the Nyquist test.
constexpr const char* kNyquistWarning =
    "The requested fundamental is at or above Nyquist and aliases or degenerates at this sample rate.";

// Splices members, which must be empty or begin with a comma, into the request object:
// run(R"(,"count":4)") sends {"operation":"generator","count":4}.
SolutionBundle run(const std::string& members) {
    return generator(request(R"({"operation":"generator")" + members + "}"));
}

// Uses the chart's samples list, which holds every generated value, unlike points, which the count
// test shows can be shorter.
std::vector<double> samples_of(const SolutionBundle& b) { return numbers_of(visual_of(b).at("samples")); }

// With no members the defaults give 128 samples at fs 1000 and 50 Hz. The last sample therefore
// falls at 127/1000 = 0.127 s, and Nyquist is 1000/2 = 500 Hz, the figures the answer and the
// third step state.
TEST(SignalsGenerator, DefaultsGiveA50HzSine) {
    const SolutionBundle b = run("");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "generator");
    EXPECT_EQ(b.answer,
              "128 sine samples at 1000 samples/second. Duration between first and last sample: 0.127 s.");
    ASSERT_EQ(b.steps.size(), 3u);
    test_support::expect_steps(b.steps, {
        {"SAMPLE_CLOCK", "Evaluate the selected waveform on the uniform sample clock.", "t[n] = n / fs, n = 0..127"},
        {"SIGNAL_SCALE",
         "Scale by amplitude and add the DC offset. Phase is in degrees; step/impulse ignore frequency and "
         "phase.",
         "amplitude=1; offset=0"},
        {"NYQUIST",
         "The sampling theorem requires band-limited input. A sampled square/triangle wave contains aliased "
         "higher harmonics unless separately band-limited.",
         "Nyquist frequency=500 Hz"},
    });
    EXPECT_TRUE(b.assumptions.empty());
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::not_verified);
    EXPECT_EQ(b.verification.method, "range check only");
    EXPECT_EQ(b.verification.evidence,
              "Generated samples satisfy the requested amplitude bounds; no independent waveform oracle is claimed. "
              "Residual=0");

    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("kind").string(), "signal");
    EXPECT_EQ(chart.at("label").string(), "sine amplitude versus seconds");
    EXPECT_EQ(chart.at("fs").number(), 1000);
    const std::vector<double> s = numbers_of(chart.at("samples"));
    ASSERT_EQ(s.size(), 128u);
    // At 50 Hz and 1000 samples per second the wave repeats every 20 samples; for n = 5 the
    // argument is π/2 and the sample is 1.
    for (std::size_t n = 0; n < s.size(); ++n) EXPECT_NEAR(s[n], std::sin(2 * std::numbers::pi * 50 * n / 1000.0), 1e-12);
    const Json::Array& points = chart.at("points").array();
    ASSERT_EQ(points.size(), 128u);
    // Each point is a [time, value] pair, so the last point's time is 127/1000.
    EXPECT_DOUBLE_EQ(points[127].array()[0].number(), 0.127);
}

// Each waveform against a formula of its own: the triangle as a piecewise-linear ramp, the
// square by the half-cycle the phase lies in.
TEST(SignalsGenerator, WaveformsFollowTheirDefinitions) {
    const double a = 2.5, offset = 0.75, f = 30, fs = 1000, phase_deg = 40;
    // Fraction of a cycle reached at sample n, phase included. For n = 10 this is 30·10/1000 +
    // 40/360 = 0.4111, and floor removes any whole turns.
    const auto cycle = [&](std::size_t n) {
        const double turns = f * n / fs + phase_deg / 360.0;
        return turns - std::floor(turns);
    };
    // Unit triangle that starts at 0, peaks at 1 when u = 0.25, falls through 0 at 0.5 to -1 at
    // 0.75, and climbs back to 0 at u = 1.
    const auto triangle = [](double u) { return u < 0.25 ? 4 * u : (u < 0.75 ? 2 - 4 * u : 4 * u - 4); };
    for (const std::string name : {"sine", "cosine", "square", "triangle", "impulse", "step"}) {
        const SolutionBundle b = run(R"(,"waveform":")" + name +
                                     R"(","count":200,"fs":1000,"frequency":30,"amplitude":2.5,"phase":40,"offset":0.75)");
        const std::vector<double> s = samples_of(b);
        ASSERT_EQ(s.size(), 200u);
        for (std::size_t n = 0; n < s.size(); ++n) {
            const double u = cycle(n);
            double expected = 0;
            if (name == "sine") expected = a * std::sin(2 * std::numbers::pi * u);
            if (name == "cosine") expected = a * std::cos(2 * std::numbers::pi * u);
            // The square is high over the closed first half, u = 0.5 included, and low afterwards.
            if (name == "square") expected = u <= 0.5 ? a : -a;
            if (name == "triangle") expected = a * triangle(u);
            // Impulse and step do not use u: the impulse is a only at n = 0 and the step is a
            // everywhere, so the 30 Hz and 40° given play no part in them.
            if (name == "impulse") expected = n == 0 ? a : 0;
            if (name == "step") expected = a;
            // The square switches at whole and half cycles, where rounding may pick either side.
            if (name == "square" && std::fmin(std::fabs(u - 0.5), std::fmin(u, 1 - u)) < 1e-9) continue;
            EXPECT_NEAR(s[n], expected + offset, 1e-9) << name << " " << n;
        }
        EXPECT_EQ(visual_of(b).at("label").string(), name + " amplitude versus seconds");
        // For every waveform, the evidence must end with the ten characters Residual=0.
        EXPECT_EQ(b.verification.evidence.substr(b.verification.evidence.size() - 10), "Residual=0") << name;
    }
}

// A single sample covers n = 0..0 and lasts 0 s. At the 4096 maximum, samples keeps every value
// while the chart's points list holds 513.
TEST(SignalsGenerator, OneSampleAndTheCountLimits) {
    const SolutionBundle one = run(R"(,"count":1)");
    EXPECT_EQ(one.answer, "1 sine samples at 1000 samples/second. Duration between first and last sample: 0 s.");
    EXPECT_EQ(one.steps[0].expression, "t[n] = n / fs, n = 0..0");
    EXPECT_EQ(samples_of(one).size(), 1u);
    EXPECT_EQ(samples_of(run(R"(,"count":4096)")).size(), 4096u);
    EXPECT_EQ(visual_of(run(R"(,"count":4096)")).at("points").array().size(), 513u);
}

TEST(SignalsGenerator, NyquistWarningsAndTheAliasedConstant) {
    // With the frequency equal to fs, every sample lands on the same phase, so each one is
    // 2·sin(30°) = 1 and the sine collapses to a constant.
    const SolutionBundle at_fs = run(R"(,"frequency":1000,"phase":30,"amplitude":2)");
    EXPECT_EQ(at_fs.warnings, std::vector<std::string>{kNyquistWarning});
    for (const double v : samples_of(at_fs)) EXPECT_NEAR(v, 2 * std::sin(std::numbers::pi / 6), 1e-12);
    // The warning starts at exactly fs/2 = 500 Hz and is absent just below, at 499.9 Hz.
    EXPECT_EQ(run(R"(,"frequency":500)").warnings, std::vector<std::string>{kNyquistWarning});
    EXPECT_TRUE(run(R"(,"frequency":499.9)").warnings.empty());
    // Step and impulse ignore frequency, so even 1e12 Hz raises no warning for them.
    for (const char* name : {"step", "impulse"}) {
        EXPECT_TRUE(run(R"(,"frequency":1e12,"waveform":")" + std::string(name) + "\"").warnings.empty()) << name;
    }
}

TEST(SignalsGenerator, NegativeAmplitudeSquareAndPhasedSine) {
    // The default 50 Hz at fs 1000 advances 0.05 cycle per sample. With amplitude -2 the square is
    // -2 where that sine is non-negative and 2 elsewhere, checked exactly.
    const std::vector<double> square = samples_of(run(R"(,"waveform":"square","amplitude":-2,"count":40)"));
    for (std::size_t n = 0; n < square.size(); ++n) {
        EXPECT_EQ(square[n], std::sin(2 * std::numbers::pi * 0.05 * n) >= 0 ? -2 : 2) << n;
    }
    // A 90° phase turns the sine into the cosine at every default sample.
    const std::vector<double> sine = samples_of(run(R"(,"phase":90)"));
    const std::vector<double> cosine = samples_of(run(R"(,"waveform":"cosine")"));
    for (std::size_t n = 0; n < sine.size(); ++n) EXPECT_NEAR(sine[n], cosine[n], 1e-12) << n;
}

// Each row pairs members with the message of the first check they fail. Rows with two bad members
// show which is read first; for example, count 0 with fs 0 reports count. The order is unknown
// fields, count, fs, frequency, amplitude, phase, offset, then waveform.
TEST(SignalsGenerator, RefusesInTheOrderMembersAreRead) {
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"samples":[1])", "Unknown field: samples"},
        {R"(,"count":0)", "Integer must be between 1 and 4096"},
        {R"(,"count":4097)", "Integer must be between 1 and 4096"},
        {R"(,"count":2.5)", "Integer must be between 1 and 4096"},
        {R"(,"count":"8")", "Expected a finite number"},
        {R"(,"count":0,"fs":0)", "Integer must be between 1 and 4096"},
        {R"(,"fs":0,"frequency":-1)", "fs is outside its supported range"},
        {R"(,"fs":1e-10)", "fs is outside its supported range"},
        {R"(,"frequency":-1,"amplitude":2e9)", "frequency is outside its supported range"},
        {R"(,"amplitude":2e9,"phase":1e6)", "amplitude is outside its supported range"},
        {R"(,"phase":360001,"offset":2e9)", "phase is outside its supported range"},
        {R"(,"offset":-2e9,"waveform":"Sine")", "offset is outside its supported range"},
        {R"(,"waveform":"Sine")", "Choose sine, cosine, square, triangle, impulse or step"},
        {R"(,"waveform":7)", "Expected text"},
    };
    // The text from failure_message must equal the row's message exactly; on a mismatch the row's
    // members are printed.
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
    // Every bound itself is accepted.
    EXPECT_EQ(run(R"(,"count":1,"fs":1e-9,"frequency":0,"amplitude":-1e9,"phase":-360000,"offset":1e9)").status,
              "success");
    EXPECT_EQ(run(R"(,"count":4096,"fs":1e12,"frequency":1e12,"amplitude":1e9,"phase":360000,"offset":-1e9)").status,
              "success");
}

TEST(SignalsGenerator, ResidualIsMeasuredAgainstTheAmplitude) {
    // A micro-volt wave on a one-gigavolt offset: the offset's rounding (steps of about 1.2e-7)
    // lifts the peaks 2% past the amplitude, and the reported figure says so.
    const SolutionBundle b = run(R"(,"amplitude":1.05e-6,"offset":1e9)");
    const std::string& evidence = b.verification.evidence;
    // Takes the figure after the last '=' in the evidence, which is where the residual figure
    // sits.
    const double residual = std::stod(evidence.substr(evidence.rfind('=') + 1));
    // The expected 0.0218 is the excess over the amplitude as a fraction of 1.05e-6, allowed 0.001
    // either way.
    EXPECT_NEAR(residual, 0.0218, 0.001);
    // Even with this residual the bundle succeeds, and the status stays not_verified as it does
    // for the defaults.
    EXPECT_EQ(b.verification.status, VerificationStatus::not_verified);
    EXPECT_EQ(b.status, "success");
}

}  // namespace
}  // namespace vantrel::workbench
