/*
 * Tests the digital frequency response operation from request text to finished bundle. run wraps
 * member text into a digital_response request and hands it to digital_frequency_response. Each
 * test then reads the returned SolutionBundle: its answer, steps, assumptions, warnings,
 * verification, and the chart JSON that visual_of pulls out. Checks cover the default grid of 128
 * points from 0 Hz to fs/2 with fs=1000, agreement with an independent long-double ratio, and
 * exact zeros and unit-circle poles. They also cover the order of refusals, the residual under
 * power-of-two scaling, the phase unwrapping of evaluate_response, and the plot's gain floor.
 */
#include "workbench/signals/digital_response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;
using testing::list_text;
using testing::request;
using testing::stated_residual;
using testing::uniform;
using testing::visual_of;

using Wide = std::complex<long double>;

// members must start with a comma, because it is spliced in right after the operation member; an
// empty string gives a request naming only the operation.
SolutionBundle run(const std::string& members) {
    return digital_frequency_response(request(R"({"operation":"digital_response")" + members + "}"));
}

// Only the real and imag members of a row's value object are read; magnitude and phase_deg are
// ignored here and checked elsewhere by rebuilding the whole object.
std::complex<double> value_of(const Json& row) {
    const Json& v = row.at("value");
    return {v.at("real").number(), v.at("imag").number()};
}

const std::string boundary_warning =
    "A Schur coefficient is near the unit boundary. Unit-circle poles and ill-conditioned cases are not certified "
    "stable.";

TEST(SignalsDigitalResponse, SmoothingFilterWithTheDefaults) {
    // A three-tap FIR filter with an all-one denominator and no fs, f_min, f_max or count, so
    // every default shows up in the answer and the chart.
    const SolutionBundle b = run(R"(,"numerator":[0.25,0.5,0.25],"denominator":[1])");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "digital_frequency_response");
    EXPECT_EQ(b.answer,
              "Evaluated H(exp(jω)) at 128 frequencies from 0 to 500 Hz; fs=1000 Hz.\nDenominator stability: "
              "strictly_stable.");
    ASSERT_EQ(b.steps.size(), 4u);
    test_support::expect_steps(b.steps, {
        {"DIGITAL_UNIT_CIRCLE",
         "For a uniformly sampled discrete-time system, substitute z=exp(jω). A unit delay contributes exp(−jω), "
         "not jω as in a continuous-time transfer function.",
         "ω = 2πf/fs; H(z)=sum b[k]z^(−k) / sum a[k]z^(−k)"},
        {"DIGITAL_HORNER",
         "Evaluate numerator and denominator delay polynomials by Horner's method, then divide the complex values.",
         "coefficients are b[0], b[1], … and a[0], a[1], …"},
        {"DIGITAL_DIRECT_CHECK",
         "Independently expand each polynomial into sine and cosine sums in long-double arithmetic at every "
         "requested frequency.",
         "128 frequency points cross-checked"},
        {"DIGITAL_STABILITY"},
    });
    // rfind with position 0 is a prefix test: the stability explanation must begin with the stable
    // reason, and whatever follows is not pinned.
    EXPECT_EQ(b.steps[3].explanation.rfind("All Schur reflection magnitudes are below one", 0), 0u);
    EXPECT_EQ(b.steps[3].expression, "reflection coefficients=none (the denominator is a[0] alone: an FIR filter has no feedback)");
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Real coefficient causal recurrence. The frequency axis is linear and restricted to 0…fs/2; the other "
                  "half is its conjugate mirror.",
                  "The frequency response of an unstable recurrence is a formal rational evaluation, not proof that a "
                  "bounded steady-state response exists.",
                  "Zero gain has −infinite dB; exported data uses null and its plot uses −600 dB. Phase near a response "
                  "zero is not physically well-conditioned.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "independent trigonometric-sum frequency evaluation");
    EXPECT_EQ(b.verification.evidence.rfind("Every requested frequency checked; normalized residual=", 0), 0u);
    // A residual below 1e-15 means the Horner result and the trigonometric sums agree to within a
    // few rounding steps for this short filter.
    EXPECT_LT(stated_residual(b), 1e-15);

    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("kind").string(), "signal");
    EXPECT_EQ(chart.at("label").string(), "Digital filter magnitude in dB versus frequency in Hz");
    EXPECT_EQ(chart.at("secondary_label").string(), "Unwrapped phase in degrees versus frequency in Hz");
    EXPECT_EQ(chart.at("stability").at("status").string(), "strictly_stable");
    EXPECT_TRUE(chart.at("stability").at("reflection_coefficients").array().empty());
    // Written as the writer of values writes it: members in byte order, compact.
    EXPECT_EQ(chart.dump(), b.visual.json());
    const Json::Array& rows = chart.at("response").array();
    ASSERT_EQ(rows.size(), 128u);
    // Each value object is rebuilt by complex_json from its real and imag parts alone, so
    // magnitude and phase_deg must follow from those two parts exactly as complex_json writes
    // them.
    for (const Json& row : rows) EXPECT_EQ(row.at("value").dump(), complex_json(value_of(row)).dump());
    EXPECT_EQ(chart.at("points").array().size(), 128u);
    EXPECT_EQ(chart.at("secondary_points").array().size(), 128u);
    EXPECT_EQ(rows[0].dump(),
              R"({"direct_sum_error":0,"frequency_hz":0,"gain_db":0,"unwrapped_phase_deg":0,)"
              R"("value":{"imag":0,"magnitude":1,"phase_deg":0,"real":1}})");
    // The grid is linear with count−1 equal steps, so 128 points give a step of 500/127 ≈ 3.937
    // Hz; both ends are compared exactly, not within a tolerance.
    EXPECT_EQ(rows[1].at("frequency_hz").number(), 500.0 / 127);
    EXPECT_EQ(rows[127].at("frequency_hz").number(), 500.0);
    // cos²(ω/2) with a delay of one sample: the gain falls to nothing at fs/2.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        // The loop stops one short of fs/2, where the response is an exact zero and gain_db holds
        // no finite number.
        const double omega = 2 * std::numbers::pi * rows[i].at("frequency_hz").number() / 1000;
        const double gain = std::pow(std::cos(omega / 2), 2);
        // The tolerance grows with |log10 gain|, so deep attenuation near fs/2 (tens of negative
        // dB) is held to the same relative accuracy as the passband.
        EXPECT_NEAR(rows[i].at("gain_db").number(), 20 * std::log10(gain), 1e-9 * (1 + std::fabs(std::log10(gain)))) << i;
        // H = exp(−jω)·cos²(ω/2) and the cosine factor stays non-negative below fs/2, so the phase
        // is exactly −ω; at 250 Hz ω = π/2 and the phase is −90°.
        EXPECT_NEAR(rows[i].at("unwrapped_phase_deg").number(), -omega * 180 / std::numbers::pi, 1e-9) << i;
    }
}

// Four filters, from one-pole to 257 numerator taps, with non-default fs, range and count, are
// compared point by point with a direct long-double sum of b[k]·exp(−jωk) over a[k]·exp(−jωk).
TEST(SignalsDigitalResponse, ValuesMatchTheRatioOnTheUnitCircle) {
    const struct {
        std::vector<double> b, a;
        double fs;
        std::string options;
    } rows[] = {
        {{1, -0.3, 0.2}, {1, -0.5}, 1000, ""},
        {{0.0675, 0.1349, 0.0675}, {1, -1.143, 0.4128}, 48000, R"(,"fs":48000,"count":512)"},
        {uniform(257, -1, 1, 3), uniform(65, -0.01, 0.01, 4), 8000, R"(,"fs":8000,"f_min":100,"f_max":3900,"count":200)"},
        {{2, 0, -2}, {4, 0, 1}, 2, R"(,"fs":2,"f_min":0.1,"count":7)"},
    };
    for (auto row : rows) {
        // row is a copy, so a[0] can be patched without touching the table; a zero leading
        // coefficient would be refused, and it is replaced by 1.
        row.a[0] = row.a[0] == 0.0 ? 1.0 : row.a[0];
        const std::string members = ",\"numerator\":" + list_text(row.b) + ",\"denominator\":" + list_text(row.a) + row.options;
        const SolutionBundle bundle = run(members);
        ASSERT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << members;
        const Json chart = visual_of(bundle);
        const double fs = row.fs;
        for (const Json& r : chart.at("response").array()) {
            const double f = r.at("frequency_hz").number();
            // ω = 2πf/fs is formed in long double so that the reference is more precise than the
            // double value under test.
            const long double omega = 2 * std::numbers::pi_v<long double> * f / fs;
            Wide n = 0.0L, d = 0.0L;
            // The reference adds each term through std::polar instead of nesting products as
            // Horner does, so it shares no evaluation order with the code under test.
            for (std::size_t k = 0; k < row.b.size(); ++k) n += static_cast<long double>(row.b[k]) * std::polar(1.0L, -omega * static_cast<long double>(k));
            for (std::size_t k = 0; k < row.a.size(); ++k) d += static_cast<long double>(row.a[k]) * std::polar(1.0L, -omega * static_cast<long double>(k));
            const Wide expected = n / d;
            const std::complex<double> got = value_of(r);
            const double error = static_cast<double>(std::abs(Wide(got.real(), got.imag()) - expected));
            // The bound is relative for large |H| and absolute near 1e-12 for small |H|, because
            // the 1 keeps near-zero responses from demanding impossible precision.
            EXPECT_LT(error, 1e-12 * (1 + static_cast<double>(std::abs(expected)))) << members << " f=" << f;
        }
    }
}

// The smoothing filter's exact zero at fs/2 is plotted at −600 dB in the data; what is drawn
// stops at a floor just below the lowest nonzero gain, and its phase there is a gap, not a
// jump to 0°.
TEST(SignalsDigitalResponse, ExactZeroIsDrawnAtTheFloorWithoutAPhase) {
    // Same smoothing filter as the defaults test, where H is exactly zero at 500 Hz.
    const Json chart = visual_of(run(R"(,"numerator":[0.25,0.5,0.25],"denominator":[1])"));
    const Json& plot = chart.at("plot");
    EXPECT_EQ(plot.at("caption").string(), "Digital filter magnitude in dB versus frequency in Hz");
    EXPECT_EQ(plot.at("x").dump(), R"({"title":"Frequency","unit":"Hz"})");
    EXPECT_EQ(plot.at("y").dump(), R"({"floor":-80,"title":"Digital filter magnitude","unit":"dB"})");
    EXPECT_EQ(plot.at("y2").dump(), R"({"title":"Unwrapped phase","unit":"°"})");
    // The plot carries no points member of its own, so the drawn gain curve is the chart's points
    // array unchanged.
    EXPECT_EQ(plot.find("points"), nullptr);
    const Json::Array& gains = chart.at("points").array();
    EXPECT_EQ(gains.back().array()[1].number(), -600);
    // |H| = cos²(πf/fs): the lowest nonzero gain, one step below fs/2, lies within 20 dB above the floor.
    const double step = 500.0 / 127.0;
    // At f = fs/2 − step, cos(πf/fs) = sin(π·step/fs), so 20·log10(sin²) = 40·log10(sin); here
    // π·3.937/1000 ≈ 0.01237, giving about −76.3 dB.
    const double lowest = 40.0 * std::log10(std::sin(std::numbers::pi * step / 1000.0));
    EXPECT_NEAR(gains[126].array()[1].number(), lowest, 1e-9);
    EXPECT_LE(-80, lowest);
    EXPECT_GT(-60, lowest);
    const Json::Array& drawn = plot.at("secondary_points").array();
    const Json::Array& phases = chart.at("secondary_points").array();
    ASSERT_EQ(drawn.size(), phases.size());
    // Every phase point but the last is drawn exactly as the data has it; only the fs/2 point is
    // changed.
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i) EXPECT_EQ(drawn[i], phases[i]) << i;
    // The phase at the exact zero is drawn as null, which leaves a gap instead of a false 0°.
    EXPECT_EQ(drawn.back().dump(), "[500,null]");

    // Without a zero the phase is drawn from the data itself.
    const Json pole = visual_of(run(R"(,"numerator":[1],"denominator":[1,-0.5])"));
    // With no exact zero, the plot has no secondary_points member, so the chart's own phase array
    // is what gets drawn.
    EXPECT_EQ(pole.at("plot").find("secondary_points"), nullptr);
}

TEST(SignalsDigitalResponse, SilenceDelayAndTheUnitCirclePole) {
    // An all-zero numerator over four points: every gain_db is null in the data, and every plotted
    // gain sits at −600.
    const SolutionBundle zero = run(R"(,"numerator":[0],"denominator":[1],"count":4)");
    const Json silent = visual_of(zero);
    EXPECT_EQ(silent.dump(), zero.visual.json());
    for (const Json& row : silent.at("response").array()) EXPECT_TRUE(row.at("gain_db").is_null());
    for (const Json& point : silent.at("points").array()) EXPECT_EQ(point.array()[1].number(), -600);

    // Three samples of delay: the phase falls steadily to −540° at fs/2 instead of wrapping.
    const Json delay = visual_of(run(R"(,"numerator":[0,0,0,1],"denominator":[1])"));
    const Json::Array& phases = delay.at("secondary_points").array();
    // H = z⁻³ has phase −3ω, so at ω = π it reaches −540°, far past the ±180° a wrapped phase
    // would allow.
    EXPECT_NEAR(phases.back().array()[1].number(), -540, 1e-9);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // The phase falls linearly with i: each of the 127 steps adds −540/127 ≈ −4.25°.
        EXPECT_NEAR(phases[i].array()[1].number(), -540.0 * static_cast<double>(i) / 127, 1e-9) << i;
    }

    const std::string pole_message =
        "The requested digital frequency response hits, or approaches, a denominator zero on the unit circle. Change "
        "the range or inspect the filter before taking a ratio.";
    // The denominator 1 − z⁻¹ is zero at ω = 0, and the default grid starts at 0 Hz, so the whole
    // request is refused with no partial result.
    EXPECT_EQ(failure_message([] { run(R"(,"numerator":[1],"denominator":[1,-1])"); }), pole_message);
    // Starting at 1 Hz keeps the grid off the pole, but the single reflection coefficient −1 sits
    // on the unit boundary, so the answer still reports boundary_or_ill_conditioned and raises the
    // warning.
    const SolutionBundle away = run(R"(,"numerator":[1],"denominator":[1,-1],"f_min":1)");
    EXPECT_EQ(away.status, "success");
    EXPECT_EQ(away.answer, "Evaluated H(exp(jω)) at 128 frequencies from 1 to 500 Hz; fs=1000 Hz.\nDenominator "
                           "stability: boundary_or_ill_conditioned.");
    EXPECT_EQ(away.warnings, std::vector<std::string>{boundary_warning});
    EXPECT_EQ(away.steps[3].expression, "reflection coefficients=-1");

    // Two samples span exactly 0 Hz and fs/2.
    const Json two = visual_of(run(R"(,"numerator":[1],"denominator":[1],"count":2)"));
    // With count 2 the grid is just its two ends, and H = 1 gives 0 dB at both.
    EXPECT_EQ(two.at("points").dump(), "[[0,0],[500,0]]");
}

// Each row breaks one rule, and some break two, so the message shows which check runs first. The
// a[0]=0 row with fs=0 gets the denominator message, so the filter is read before fs. The last row
// gets the count message despite f_min > f_max, so count is read before the frequency range.
TEST(SignalsDigitalResponse, RefusesInTheOrderOfItsChecks) {
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1],"x":[1])", "Unknown field: x"},
        {R"(,"numerator":[1],"denominator":[0],"fs":0)", "The a[0] denominator coefficient cannot be zero"},
        {R"(,"numerator":[1],"denominator":[1],"fs":0)", "fs is outside the supported range [1e-12, 1e+12]"},
        {R"(,"numerator":[1],"denominator":[1],"f_max":600)", "f_max is outside the supported range [0, 500]"},
        {R"(,"numerator":[1],"denominator":[1],"f_min":-1)", "f_min is outside the supported range [0, 500]"},
        {R"(,"numerator":[1],"denominator":[1],"count":1)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1],"count":2.5)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1],"count":513)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1],"f_min":100,"f_max":100)",
         "Digital response maximum frequency must exceed its minimum"},
        // The default f_max is fs/2, which f_min may reach but not pass.
        {R"(,"numerator":[1],"denominator":[1],"f_min":500)", "Digital response maximum frequency must exceed its minimum"},
        {R"(,"numerator":[1],"denominator":[1],"f_min":200,"f_max":100,"count":1)", "Integer must be between 2 and 512"},
    };
    for (const auto& row : rows) {
        // failure_message runs the call and returns the text of whatever it throws, which must
        // equal the row's message exactly.
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
}

TEST(SignalsDigitalResponse, ScaledDownCoefficientsAreCheckedAsStrictly) {
    // 40 pseudo-random numerator taps over a fixed fourth-order denominator give a residual that
    // is small but not zero.
    const std::vector<double> b = uniform(40, -1, 1, 21), a{1, -0.9, 0.5, -0.1};
    const double original = stated_residual(run(",\"numerator\":" + list_text(b) + ",\"denominator\":" + list_text(a)));
    // A residual of exactly zero would make the scaled comparisons below say nothing, so the
    // baseline must be positive.
    EXPECT_GT(original, 0.0);
    EXPECT_LT(original, 1e-14);
    for (const int exponent : {-300, -600}) {
        std::vector<double> tiny = b;
        // ldexp scales by an exact power of two, so each tiny coefficient is the original with
        // only its exponent changed.
        for (double& v : tiny) v = std::ldexp(v, exponent);
        // The stated residual must match the unscaled one exactly, not just closely: any fixed
        // floor or absolute term in the residual would show up at 2⁻³⁰⁰ and 2⁻⁶⁰⁰.
        EXPECT_EQ(stated_residual(run(",\"numerator\":" + list_text(tiny) + ",\"denominator\":" + list_text(a))), original)
            << exponent;
    }
}

TEST(SignalsEvaluateResponse, UnwrapsAgainstThePreviousPhase) {
    const std::vector<double> delay{0, 1}, one{1};
    // exp(−jπ·0.9): −162°, carried below −180° when the previous phase was −170°.
    const digital::FrequencySample free = digital::evaluate_response(delay, one, 0.0, 450, 1000, std::nullopt);
    EXPECT_NEAR(free.unwrapped_phase_deg, -162, 1e-9);
    // Given a previous phase of 170°, the result moves by a whole turn to 198°, the branch of
    // −162° nearest to 170°.
    EXPECT_NEAR(digital::evaluate_response(delay, one, 0.0, 450, 1000, 170.0).unwrapped_phase_deg, 198, 1e-9);
    // From −700° the nearest branch is −522° (178° away) rather than −882° (182° away), so the
    // unwrap can move down by more than one turn.
    EXPECT_NEAR(digital::evaluate_response(delay, one, 0.0, 450, 1000, -700.0).unwrapped_phase_deg, -522, 1e-9);
    // The denominator 1 + z⁻¹ is zero at ω = π, which is 500 Hz for fs=1000; evaluate_response
    // refuses the point itself, whatever the numerator.
    EXPECT_EQ(failure_message([&] { digital::evaluate_response({1e12}, {1, 1}, 0.0, 500, 1000, std::nullopt); }),
              "The requested digital frequency response hits, or approaches, a denominator zero on the unit circle. "
              "Change the range or inspect the filter before taking a ratio.");
}

// H = 1 + 1.0000001·z⁻²: |H| peaks near 6.02 dB and, on a grid through fs/4, dips to
// |1 − 1.0000001| = 1e-7 there (−140 dB). The chart's floor stays within 120 dB of the peak.
TEST(SignalsDigitalResponse, GainFloorStaysWithin120DecibelsOfThePeak) {
    // count 129 puts point 64 at exactly 500·64/128 = 250 Hz. There z⁻² = −1, so H = 1 − 1.0000001
    // = −1e-7, which is −140 dB. The peak at 0 Hz is 20·log10(2.0000001) ≈ 6.02 dB, and 6.02 − 120
    // = −113.98, whose first whole decibel above is −113.
    const Json chart = visual_of(run(R"(,"numerator":[1,0,1.0000001],"denominator":[1],"count":129)"));
    const Json::Array& points = chart.at("points").array();
    EXPECT_EQ(points[64].array()[0].number(), 250);
    EXPECT_NEAR(points[64].array()[1].number(), -140, 1e-6);
    EXPECT_NEAR(points[0].array()[1].number(), 20.0 * std::log10(2.0000001), 1e-12);
    // The first whole decibel within 120 dB of the 6.02 dB peak.
    EXPECT_EQ(chart.at("plot").at("y").at("floor").number(), -113);
}

}  // namespace
}  // namespace vantrel::workbench
