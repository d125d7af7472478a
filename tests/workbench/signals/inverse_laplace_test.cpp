/*
 * Tests inverse_laplace, which takes numerator and denominator coefficients in descending powers
 * of s. It returns the causal time function, its region bound, steps and a forward-transform
 * verification. Each test adds members to a request whose operation is inverse_laplace and reads
 * the chart samples back through the fixtures' strict reader. Answer and step texts are compared
 * exactly for each pole case. Samples are compared with closed forms and series computed here,
 * often in long double, for nearly cancelling, close, repeated and widely scaled poles. A Simpson
 * quadrature transforms samples forward again, and a refusal test fixes the order of the input
 * checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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
using testing::stated_residual;
using testing::visual_of;

// Same splicing as the generator tests: members must be empty or begin with a comma.
SolutionBundle run(const std::string& members) {
    return inverse_laplace(request(R"({"operation":"inverse_laplace")" + members + "}"));
}

// 1/(s + 2) has its one pole at -2, which gives e^(-2t) and the bound Re(s) > -2.
TEST(SignalsInverseLaplace, SinglePoleBundle) {
    const SolutionBundle b = run(R"(,"numerator":[1],"denominator":[1,2])");
    EXPECT_EQ(b.status, "success");
    EXPECT_EQ(b.domain, "signals");
    EXPECT_EQ(b.topic, "inverse_laplace");
    EXPECT_EQ(b.answer,
              "f(t) = 1*exp(-2*t), t ≥ 0; zero for t < 0.\nCausal ROC: Re(s) > -2 (sufficient if poles cancel).");
    ASSERT_EQ(b.steps.size(), 3u);
    test_support::expect_steps(b.steps, {
        {"NORMALIZE_RATIONAL",
         "Divide numerator and denominator by the leading denominator coefficient. Require a strictly proper "
         "rational function.",
         "denominator degree=1"},
        {"PARTIAL_FRACTIONS",
         "Resolve a single pole, two distinct real poles, a repeated real pole, or a complex-conjugate pair.",
         "1*exp(-2*t)"},
        {"FORWARD_RECONSTRUCTION",
         "Apply the forward transform to the returned time-domain terms and compare against the original "
         "rational function at 12 complex points in the ROC."},
    });
    // rfind from position 0 can only match at the start, so this checks a prefix and leaves the
    // measured difference after it free.
    EXPECT_EQ(b.steps[2].expression.rfind("maximum normalized difference=", 0), 0u);
    EXPECT_EQ(b.assumptions,
              (std::vector<std::string>{
                  "Real coefficients in descending powers of s; internal zeros must be retained. Only strictly proper "
                  "denominator degree 1–2 is supported.",
                  "Near-repeated poles use a scale-relative 1e−12 discriminant tolerance; verification is numerical, "
                  "not an exact symbolic proof.",
              }));
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
    EXPECT_EQ(b.verification.method, "forward-transform reconstruction");
    // Only the fixed opening of the evidence is pinned; the residual figure after it is not
    // checked here.
    EXPECT_EQ(b.verification.evidence.rfind("12 complex evaluation points checked; normalized residual=", 0), 0u);

    const Json chart = visual_of(b);
    EXPECT_EQ(chart.at("kind").string(), "signal");
    EXPECT_EQ(chart.at("label").string(), "Causal inverse Laplace amplitude versus seconds");
    const std::vector<double> samples = numbers_of(chart.at("samples"));
    ASSERT_EQ(samples.size(), 128u);
    // The default chart spans 5 s in 128 samples, so sample i lies at t = 5i/127 and the last one,
    // at 5 s, is e^(-10).
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i], std::exp(-2 * 5.0 * i / 127), 1e-15) << i;
    EXPECT_DOUBLE_EQ(chart.at("points").array().back().array()[0].number(), 5);
}

// Each row gives the expected term text, region bound and degree. For [2,-1] over [2,2,5],
// normalizing gives (s - 0.5)/(s² + s + 2.5), with poles -0.5 ± 1.5i. Writing s - 0.5 as (s + 0.5)
// - 1 gives cos(1.5t) - sin(1.5t)/1.5, hence -0.666666666667 to 12 significant digits.
TEST(SignalsInverseLaplace, PoleCasesWriteTheirTexts) {
    // [3,4] over [1,0,0] is 3/s + 4/s², written in the repeated-pole form as (3 + 4t)·e^(0t). For
    // [1] over [1,0,-1e-13] the poles are ±sqrt(1e-13) = ±3.162e-7, and each residue is
    // 1/(2·3.162e-7) ≈ 1.58e6.
    const struct {
        std::string members;
        std::string text;
        std::string bound;
        std::string degree;
    } rows[] = {
        {R"(,"numerator":[2],"denominator":[2,4])", "1*exp(-2*t)", "-2", "1"},
        {R"(,"numerator":[1],"denominator":[1,3,2])", "1*exp(-1*t)+-1*exp(-2*t)", "-1", "2"},
        {R"(,"numerator":[1],"denominator":[1,2,1])", "(0+1*t)*exp(-1*t)", "-1", "2"},
        {R"(,"numerator":[1,0],"denominator":[1,0,4])", "exp(0*t)*(1*cos(2*t)+0*sin(2*t))", "0", "2"},
        {R"(,"numerator":[2,-1],"denominator":[2,2,5])", "exp(-0.5*t)*(1*cos(1.5*t)+-0.666666666667*sin(1.5*t))", "-0.5", "2"},
        // A discriminant 1e-13 of the coefficients' size counts as a repeated pole.
        {R"(,"numerator":[1],"denominator":[1,2,0.999999999999975])", "(0+1*t)*exp(-1*t)", "-1", "2"},
        // Every coefficient zero but the leading one: a double pole at the origin.
        {R"(,"numerator":[3,4],"denominator":[1,0,0])", "(3+4*t)*exp(0*t)", "0", "2"},
        // The stable root form: the small pole of s² + 1e8 s + 1 is -1e-8 to full precision.
        {R"(,"numerator":[1],"denominator":[1,1e8,1])", "1e-08*exp(-1e-08*t)+-1e-08*exp(-100000000*t)", "-1e-08", "2"},
        // Poles ±3.16e-7 stay two distinct poles, and the region lies right of the positive one.
        {R"(,"numerator":[1],"denominator":[1,0,-1e-13])",
         "1581138.83008*exp(3.16227766017e-07*t)+-1581138.83008*exp(-3.16227766017e-07*t)", "3.16227766017e-07", "2"},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = run(row.members);
        EXPECT_EQ(b.answer, "f(t) = " + row.text + ", t ≥ 0; zero for t < 0.\nCausal ROC: Re(s) > " + row.bound +
                                " (sufficient if poles cancel).")
            << row.members;
        EXPECT_EQ(b.steps[0].expression, "denominator degree=" + row.degree) << row.members;
        // The second step's expression repeats the term text that the answer carries.
        EXPECT_EQ(b.steps[1].expression, row.text) << row.members;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.members;
    }
}

// The time function of the answer at t = 10^6 s, where a misplaced small pole shows: e^(pt)
// with the exact pole against the pole the cancelling root formula gives, and sinh against the
// ramp that a double pole at the origin would give.
TEST(SignalsInverseLaplace, NearlyCancellingPolesKeepTheirValues) {
    // At t = 1e6 the small pole gives p·t = -0.01. The other term, with its pole near -1e8, has
    // vanished, so the sample is e^(pt) divided by a pole gap of about 1e8.
    const double t = 1e6;
    const std::vector<double> separated =
        numbers_of(visual_of(run(R"(,"numerator":[1],"denominator":[1,1e8,1],"duration":1e6,"count":2)")).at("samples"));
    const double p = -1e-8;
    // The tolerance 1e-9·1e-8 is relative to the sample's size of about 1e-8.
    EXPECT_NEAR(separated[1], std::exp(p * t) / (1e8 - 1e-8), 1e-9 * 1e-8);
    const std::vector<double> split =
        numbers_of(visual_of(run(R"(,"numerator":[1],"denominator":[1,0,-1e-13],"duration":1e6,"count":2)")).at("samples"));
    // 1/(s² - q²) with q = sqrt(1e-13) is sinh(qt)/q. At qt ≈ 0.316 that is about 1.017e6, against
    // the 1e6 a ramp t would give.
    const double q = std::sqrt(1e-13);
    EXPECT_NEAR(split[1], std::sinh(q * t) / q, 1e-9 * split[1]);
    EXPECT_EQ(split[0], 0.0);
}

// Two real poles -λ ± d/2 a hair apart, where the two exponentials of the partial fractions
// cancel, against the same function summed in long double as the series
// f(t) = (b1·p1 + b0)·e^(p2 t)·t·Σ (d t)^k/(k + 1)! + b1·e^(p2 t), whose terms are all positive.
// λ is a power of two, so the discriminant 4λ²δ of the denominator [1, 2λ, λ²(1 − δ)] is exact.
TEST(SignalsInverseLaplace, ClosePolesKeepTheirValuesAtEveryScaleOfTimeAndSeparation) {
    // Sweeps λ over 2^-10, 1 and 2^10, together with the relative gap δ, the span λ·duration and
    // both numerators. For λ = 2^10, spans 1e-9 and 1e-6 fall below the 1e-9 s shortest duration
    // and are skipped.
    for (const double lambda : {std::ldexp(1.0, -10), 1.0, std::ldexp(1.0, 10)}) {
        for (const double delta : {1.5e-12, 1e-9, 1e-6, 1e-3}) {
            for (const double span : {1e-9, 1e-6, 1e-3, 1.0, 20.0}) {
                for (const bool ramp : {true, false}) {
                    const double a1 = 2 * lambda, a2 = lambda * lambda * (1 - delta);
                    // With ramp, the numerator is the constant 1 (b1 = 0) and the function is
                    // t·e^(p2 t)·Σ alone. Otherwise the numerator is s + 3λ, and b1·p1 + b0 ≈ 2λ
                    // keeps every term positive.
                    const double b1 = ramp ? 0.0 : 1.0, b0 = ramp ? 1.0 : 3 * lambda;
                    const double duration = span / lambda;
                    if (duration < 1e-9 || duration > 1e6) continue;  // beyond the accepted durations
                    const std::string numerator = ramp ? testing::list_text({b0}) : testing::list_text({b1, b0});
                    const std::string members = R"(,"numerator":)" + numerator + R"(,"denominator":)" +
                                                testing::list_text({1, a1, a2}) + R"(,"duration":)" +
                                                Json(duration).dump() + R"(,"count":5)";
                    const SolutionBundle b = run(members);
                    ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << members;
                    const std::vector<double> f = numbers_of(visual_of(b).at("samples"));
                    // The exact discriminant is 4λ²δ, so d = 2λ·sqrt(δ) and the poles are -λ ±
                    // d/2.
                    const long double d = std::sqrt(static_cast<long double>(a1) * a1 - 4.0L * a2);
                    const long double p1 = -static_cast<long double>(lambda) + d / 2, p2 = p1 - d;
                    for (std::size_t i = 0; i < f.size(); ++i) {
                        const long double t = static_cast<long double>(i) * duration / 4;
                        // The k-th addition is (dt)^(k-1)/k!, so sum = Σ (dt)^j/(j + 1)! for j =
                        // 0..58. Here d ≤ 0.064λ and t ≤ 20/λ, so dt stays under about 1.3 and the
                        // omitted terms lie far below long double precision.
                        long double sum = 0.0L, term = 1.0L;
                        for (int k = 1; k < 60; ++k) {
                            sum += term;
                            term *= d * t / (k + 1);
                        }
                        const long double expected = (b1 * p1 + b0) * std::exp(p2 * t) * t * sum + b1 * std::exp(p2 * t);
                        // The bound is 1e-13 relative to a positive expected value, so a sample
                        // that loses digits to the two exponentials cancelling fails.
                        EXPECT_NEAR(f[i], static_cast<double>(expected), 1e-13 * static_cast<double>(expected))
                            << members << " t=" << static_cast<double>(t);
                    }
                }
            }
        }
    }
}

// Poles 2·10⁻⁶ apart, whose two exponentials would cancel to a 7 % error at t = 5·10⁻¹⁰: the
// chart holds the ramp t·e^(−t) that the function is there.
TEST(SignalsInverseLaplace, NearlyRepeatedPolesStartAsTheirRamp) {
    // The discriminant 4 - 4·0.99999999999899 = 4.04e-12 puts the poles about 2.01e-6 apart around
    // -1. With duration 1e-9 and three samples, the times are 0, 5e-10 and 1e-9.
    const std::vector<double> f = numbers_of(
        visual_of(run(R"(,"numerator":[1],"denominator":[1,2,0.99999999999899],"duration":1e-9,"count":3)")).at("samples"));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], 0.0);
    for (const std::size_t i : {1u, 2u}) {
        const double t = 5e-10 * static_cast<double>(i);
        // The tolerance is 1e-14 relative to t, since t·e^(-t) ≈ t at these times.
        EXPECT_NEAR(f[i], t * std::exp(-t), 1e-14 * t) << i;
    }
}

// The returned samples transformed forward by Simpson quadrature over [0, 40 s], at real points
// right of the region bound, against B(s)/A(s) evaluated directly.
TEST(SignalsInverseLaplace, SamplesTransformBackToTheRationalFunction) {
    const struct {
        std::vector<double> num, den;
    } rows[] = {
        {{1}, {1, 2}},          {{3, 1}, {1, 3, 2}},     {{1, 0.5}, {1, 2, 1}}, {{1, 0}, {1, 0, 4}},
        {{2, -1}, {2, 2, 5}},   {{1, 2}, {3, 1, 0}},     {{-4}, {0.5, 1.5}},    {{0.25, 3}, {1, 0.2, 0.01}},
    };
    for (const auto& row : rows) {
        // Duration 40 s with 511 samples gives 510 intervals, the even count Simpson's rule needs,
        // each h = 40/510 long.
        const std::string members = R"(,"numerator":)" + testing::list_text(row.num) + R"(,"denominator":)" +
                                    testing::list_text(row.den) + R"(,"duration":40,"count":511)";
        const SolutionBundle b = run(members);
        ASSERT_EQ(b.verification.status, VerificationStatus::verified_numerical) << members;
        const std::vector<double> f = numbers_of(visual_of(b).at("samples"));
        const std::string& answer = b.answer;
        // The region bound is read from the answer text after the eight characters "Re(s) > ".
        const double sigma = std::stod(answer.substr(answer.find("Re(s) > ") + 8));
        const double h = 40.0 / 510;
        // Each s lies 1 to 2.5 to the right of the bound, so e^(-st)·f(t) shrinks by roughly
        // e^(-40) or more by the 40 s end, and cutting the integral there costs little.
        for (const double shift : {1.0, 1.5, 2.5}) {
            const double s = sigma + shift;
            double integral = 0.0;
            for (std::size_t i = 0; i < f.size(); ++i) {
                // Simpson weights run 1, 4, 2, 4, ..., 4, 1: odd indices weigh 4, inner even ones
                // 2, and both ends 1.
                const double weight = i == 0 || i + 1 == f.size() ? 1 : (i % 2 == 1 ? 4 : 2);
                integral += weight * f[i] * std::exp(-s * h * static_cast<double>(i));
            }
            integral *= h / 3;
            double b_s = 0, a_s = 0;
            // Horner's rule evaluates B(s) and A(s) from the descending coefficients.
            for (const double c : row.num) b_s = b_s * s + c;
            for (const double c : row.den) a_s = a_s * s + c;
            // Allows 1e-4 relative plus 1e-5 absolute, covering quadrature error and values near
            // zero.
            EXPECT_NEAR(integral, b_s / a_s, 1e-4 * std::fabs(b_s / a_s) + 1e-5) << members << " s=" << s;
        }
    }
}

// Every pole case from pole magnitudes of 1e-3 to 1e6, a repeated pole whose discriminant is a
// rounding of its coefficients among them: the samples agree with the time function computed
// here, and the forward check, placed on the scale of the poles, verifies them.
TEST(SignalsInverseLaplace, VerifiesExactSamplesAtEveryPoleScale) {
    using Time = long double;
    // Each case pairs a denominator in terms of c with its time function. Multiplying a
    // second-order denominator and the numerator 1/c by c gives, for repeated, 1/(s + c)², so f =
    // t·e^(-ct); distinct becomes 1/((s + c)(s + 2c)).
    const struct {
        const char* name;
        // Builds the coefficient list for scale c; f returns the expected value at time t in long
        // double.
        std::vector<double> (*denominator)(double c);
        Time (*f)(Time t, Time c);
    } cases[] = {
        // Second-order denominators written over c, so that no coefficient exceeds 1e12; the
        // numerator is then 1/c.
        {"single", [](double c) { return std::vector<double>{1, c}; },
         [](Time t, Time c) { return std::exp(-c * t); }},
        {"repeated", [](double c) { return std::vector<double>{1 / c, 2, c}; },
         [](Time t, Time c) { return t * std::exp(-c * t); }},
        // Poles -c ± c·sqrt(5e-13): within the repeated-pole tolerance, and t·e^(-ct) to 1e-13.
        {"near repeated", [](double c) { return std::vector<double>{1 / c, 2, c * (1 - 5e-13)}; },
         [](Time t, Time c) { return t * std::exp(-c * t); }},
        {"distinct", [](double c) { return std::vector<double>{1 / c, 3, 2 * c}; },
         [](Time t, Time c) { return (std::exp(-c * t) - std::exp(-2 * c * t)) / c; }},
        {"complex pair", [](double c) { return std::vector<double>{1 / c, 1, c}; },
         [](Time t, Time c) {
             // s² + cs + c² has poles -c/2 ± iβ with β = c·sqrt(3)/2, and its reciprocal
             // transforms to e^(-ct/2)·sin(βt)/β.
             const Time beta = c * std::sqrt(3.0L) / 2;
             return std::exp(-c * t / 2) * std::sin(beta * t) / beta;
         }},
    };
    // Scales run from 1e-3 to 1e6, including two irregular values. A duration of 8/c covers the
    // same eight time constants at every scale.
    for (const double c : {1e-3, 0.37, 1.0, 1e3, 98765.4321, 1e6}) {
        for (const auto& row : cases) {
            const double duration = 8.0 / c;
            const std::vector<double> denominator = row.denominator(c);
            // The numerator is 1 for the first-order case and 1/c for the second-order ones,
            // matching the c-scaled denominators.
            const std::string numerator = Json(Json::Array{Json(denominator.size() == 2 ? 1 : 1 / c)}).dump();
            const std::string members = R"(,"numerator":)" + numerator + R"(,"denominator":)" + testing::list_text(denominator) +
                                         R"(,"duration":)" + Json(duration).dump() + R"(,"count":64)";
            const SolutionBundle b = run(members);
            EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.name << " " << members;
            // Besides the status, the residual stated in the evidence must be at most 1e-9.
            EXPECT_LE(stated_residual(b), 1e-9) << row.name << " " << members;
            const std::vector<double> f = numbers_of(visual_of(b).at("samples"));
            ASSERT_EQ(f.size(), 64u);
            double peak = 0.0;
            std::vector<double> expected(f.size());
            for (std::size_t i = 0; i < f.size(); ++i) {
                // Sixty-four samples over the duration put sample i at i·duration/63.
                const Time t = static_cast<Time>(i) * static_cast<Time>(duration) / 63;
                expected[i] = static_cast<double>(row.f(t, static_cast<Time>(c)));
                peak = std::max(peak, std::fabs(expected[i]));
            }
            for (std::size_t i = 0; i < f.size(); ++i) {
                // The tolerance is 1e-11 of the largest expected magnitude, so samples near zero
                // are judged against the function's peak.
                EXPECT_NEAR(f[i], expected[i], 1e-11 * peak) << row.name << " " << members << " sample " << i;
            }
        }
    }
    // Two poles 1.4e-3 apart at -1000, taken as one repeated pole: the samples are exact to the
    // last digits the request shows.
    const SolutionBundle close = run(R"(,"numerator":[1],"denominator":[1,2000,999999.9999995],"duration":0.01,"count":5)");
    EXPECT_EQ(close.verification.status, VerificationStatus::verified_numerical);
    EXPECT_TRUE(close.warnings.empty());
}

TEST(SignalsInverseLaplace, TwoSamplesSpanTheDuration) {
    const Json chart = visual_of(run(R"(,"numerator":[1],"denominator":[1,1],"count":2,"duration":3)"));
    // The two samples sit at the two ends, 0 and 3 s. e^(-3) is written through Json's dump, so
    // both sides share one number format.
    EXPECT_EQ(chart.at("points").dump(), "[[0,1],[3," + Json(std::exp(-3.0)).dump() + "]]");
}

// Rows follow the order of the checks: unknown fields, missing members, list lengths, degree and
// properness, duration, count, then overflow. An earlier check wins, so [1,2] over [1,3] with
// duration 0 reports the degree rule and not the duration.
TEST(SignalsInverseLaplace, RefusesInTheOrderOfItsChecks) {
    // The numerator holds at most 2 coefficients and the denominator 3. This holds whether a list
    // is given as a JSON array or as a text of numbers, and the two forms word the excess
    // differently.
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"(,"numerator":[1],"denominator":[1,2],"start":0)", "Unknown field: start"},
        {R"(,"denominator":[1,2])", "Missing field: numerator"},
        {R"(,"numerator":[1])", "Missing field: denominator"},
        {R"(,"numerator":[1,2,3],"denominator":[1])", "Sample count exceeds this operation's budget; maximum 2; 3 given, 1 over: remove 1 of them"},
        {R"(,"numerator":"1 2 3","denominator":[1])", "Too many samples; maximum 2; 3 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":[1,2,3,4])", "Sample count exceeds this operation's budget; maximum 3; 4 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1],"denominator":"1 2 3 4")", "Too many samples; maximum 3; 4 given, 1 over: remove 1 of them"},
        {R"(,"numerator":[1,2],"denominator":[1,3],"duration":0)",
         "Inverse Laplace supports strictly proper real rational functions with denominator degree 1 or 2; omit "
         "leading zeros"},
        {R"(,"numerator":[1],"denominator":[0,1,2])",
         "Inverse Laplace supports strictly proper real rational functions with denominator degree 1 or 2; omit "
         "leading zeros"},
        {R"(,"numerator":[1],"denominator":[5])",
         "Inverse Laplace supports strictly proper real rational functions with denominator degree 1 or 2; omit "
         "leading zeros"},
        {R"(,"numerator":[1],"denominator":[1,2],"duration":0,"count":1)", "duration is outside its supported range"},
        {R"(,"numerator":[1],"denominator":[1,2],"duration":2e6)", "duration is outside its supported range"},
        {R"(,"numerator":[1],"denominator":[1,2],"count":1)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1,2],"count":513)", "Integer must be between 2 and 512"},
        {R"(,"numerator":[1],"denominator":[1,-100])", "Time-domain result overflows; reduce the plotted duration"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { run(row.members); }), row.message) << row.members;
    }
    // Over the default 5 s the pole at +100 overflows, since e^500 is beyond double range. Over 1
    // s the last sample is e^100, about 2.7e43.
    const SolutionBundle growing = run(R"(,"numerator":[1],"denominator":[1,-100],"duration":1)");
    EXPECT_EQ(growing.status, "success");
    EXPECT_NEAR(numbers_of(visual_of(growing).at("samples")).back(), std::exp(100.0), 1e-12 * std::exp(100.0));
}

// For three denominators, scaling the numerator by 2^-500, an exact power-of-two scaling, must
// give exactly the stated residual of the unscaled problem.
TEST(SignalsInverseLaplace, ScaledDownProblemsAreCheckedAsStrictly) {
    for (const std::string den : {"[1,3,2]", "[1,2,1]", "[1,1,4]"}) {
        const double original = stated_residual(run(R"(,"numerator":[0.3,1.7],"denominator":)" + den));
        const double scaled = stated_residual(run(R"(,"numerator":[)" + Json(std::ldexp(0.3, -500)).dump() + "," +
                                                  Json(std::ldexp(1.7, -500)).dump() + R"(],"denominator":)" + den));
        EXPECT_EQ(scaled, original) << den;
    }
}

}  // namespace
}  // namespace vantrel::workbench
