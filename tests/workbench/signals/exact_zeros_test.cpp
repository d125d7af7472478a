// Signals whose transforms, sums and recurrences have exact zeros: every such value shows 0, in
// the answer and in the chart alike, at every size and scale; the others keep their digits.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "workbench/signals/fixtures.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using testing::list_text;
using testing::numbers_of;
using testing::request;
using testing::visual_of;

using Complex = std::complex<double>;

const std::vector<double> kScales{1e-150, 1e-7, 1, 1e12};

// "index k, <re> ± j<|im|>" as the answer writes the largest coefficient.
std::string peak_text(std::size_t k, Complex exact) {
    return "index " + std::to_string(k) + ", " + complex_text(exact) + ".";
}

// A sequence of period 4 (n a multiple of 4) and its exact transform: all bins zero but n/4 and
// 3n/4, which hold n/2 times the pattern's own coefficients.
struct Periodic {
    const char* name;
    Complex pattern[4];
    Complex quarter, three_quarters;  // X[n/4] and X[3n/4] over n·scale
};

const std::vector<Periodic> kPeriodic{
    {"cosine", {1, 0, -1, 0}, 0.5, 0.5},
    {"sine", {0, 1, 0, -1}, Complex(0, -0.5), Complex(0, 0.5)},
    {"rotation", {1, Complex(0, 1), -1, Complex(0, -1)}, 1, 0},
};

TEST(SignalsExactZeros, ForwardTransformsOfPeriodicSignalsAtEverySizeAndScale) {
    for (const Periodic& p : kPeriodic) {
        for (std::size_t n = 4; n <= 4096; n *= 8) {
            for (const double scale : kScales) {
                std::vector<double> re(n), im(n);
                for (std::size_t i = 0; i < n; ++i) {
                    re[i] = p.pattern[i % 4].real() * scale;
                    im[i] = p.pattern[i % 4].imag() * scale;
                }
                const SolutionBundle b =
                    transform(request(R"({"operation":"fft","x":)" + list_text(re) + R"(,"imag":)" + list_text(im) + "}"), false);
                const std::string context = std::string(p.name) + " n=" + std::to_string(n) + " scale=" + format(scale, 3);
                const double half = static_cast<double>(n) * scale;
                EXPECT_NE(b.answer.find(peak_text(n / 4, p.quarter * half)), std::string::npos) << context << b.answer;
                EXPECT_TRUE(b.warnings.empty()) << context;
                const Json chart = visual_of(b);
                const Json::Array& bins = chart.at("bins").array();
                for (std::size_t k = 0; k < n; ++k) {
                    const Complex exact = k == n / 4 ? p.quarter * half : k == 3 * n / 4 ? p.three_quarters * half : 0.0;
                    const Json& value = bins[k].at("value");
                    // A part that is exactly zero is 0 in the chart; the others within their rounding.
                    for (const auto& [part, truth] : {std::pair{"real", exact.real()}, std::pair{"imag", exact.imag()}}) {
                        const double shown = value.at(part).number();
                        if (truth == 0.0) {
                            EXPECT_EQ(shown, 0.0) << context << " bin " << k << " " << part;
                        } else {
                            EXPECT_NEAR(shown, truth, 1e-13 * std::fabs(truth)) << context << " bin " << k;
                        }
                    }
                    EXPECT_EQ(value.at("magnitude").number(), std::abs(Complex(value.at("real").number(), value.at("imag").number())));
                }
            }
        }
    }
}

TEST(SignalsExactZeros, InverseTransformsAtEverySizeAndScale) {
    // X = [4, −2j, 0, 2j] is x = [1, 2, 1, 0].
    const SolutionBundle small = transform(request(R"({"operation":"ifft","x":[4,0,0,0],"imag":[0,-2,0,2]})"), true);
    EXPECT_NE(small.answer.find("index 1, 2 + j0."), std::string::npos) << small.answer;
    const Json small_chart = visual_of(small);
    const Json::Array& rows = small_chart.at("bins").array();
    const std::vector<double> expected{1, 2, 1, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[k].at("value").at("real").number(), expected[k]) << k;
        EXPECT_EQ(rows[k].at("value").at("imag").number(), 0.0) << k;
    }
    // One coefficient n·s at bin n/4 is s·j^k: every other part exactly zero.
    for (std::size_t n = 4; n <= 4096; n *= 4) {
        for (const double scale : kScales) {
            // The coefficient n·s must stay a sample the reader takes (at most 1e12).
            if (static_cast<double>(n) * scale > 1e12) continue;
            std::vector<double> re(n, 0.0);
            re[n / 4] = static_cast<double>(n) * scale;
            const SolutionBundle b = transform(request(R"({"operation":"ifft","x":)" + list_text(re) + "}"), true);
            const Json chart = visual_of(b);
            const Json::Array& bins = chart.at("bins").array();
            const Complex powers[4] = {1, Complex(0, 1), -1, Complex(0, -1)};
            for (std::size_t k = 0; k < n; ++k) {
                const Complex exact = powers[k % 4] * scale;
                EXPECT_NEAR(bins[k].at("value").at("real").number(), exact.real(), 1e-13 * scale) << n << " " << k;
                EXPECT_NEAR(bins[k].at("value").at("imag").number(), exact.imag(), 1e-13 * scale) << n << " " << k;
                if (exact.real() == 0.0) {
                    EXPECT_EQ(bins[k].at("value").at("real").number(), 0.0) << n << " " << k;
                }
                if (exact.imag() == 0.0) {
                    EXPECT_EQ(bins[k].at("value").at("imag").number(), 0.0) << n << " " << k;
                }
            }
            // The chart plots the real parts as shown.
            const Json::Array& points = chart.at("points").array();
            for (const Json& point : points) {
                const auto k = static_cast<std::size_t>(point.array()[0].number());
                EXPECT_EQ(point.array()[1].number(), bins[k].at("value").at("real").number()) << n << " " << k;
            }
        }
    }
}

TEST(SignalsExactZeros, ConvolutionsAndCorrelationsAtEverySizeAndScale) {
    struct Case {
        const char* operation;
        const char* body;
        const char* first_values;
    };
    const std::vector<Case> cases{
        {"correlation", R"("x":[1,2,3],"h":[0,1,0.5])", "First values: 0.5, 2, 3.5, 3, 0"},
        // 0.1 + 0.2 − 0.3 is 0 for the numbers as typed.
        {"convolution", R"("x":[0.1,0.2,-0.3],"h":[1,1,1])", "First values: 0.1, 0.3, 0, -0.1, -0.3"},
        {"convolution", R"("x":[1,-1],"h":[1,1,1,1])", "First values: 1, 0, 0, 0, -1"},
    };
    for (const Case& c : cases) {
        const SolutionBundle b = convolution(request(std::string(R"({"operation":")") + c.operation + R"(",)" + c.body + "}"),
                                             std::string(c.operation) == "correlation");
        EXPECT_NE(b.answer.find(c.first_values), std::string::npos) << b.answer;
        EXPECT_TRUE(b.warnings.empty()) << c.body;
    }
    // s·(1, −1, 1, …) with (1, 1) is s, 0, …, 0, ±s: the chart holds exact zeros between.
    for (std::size_t n = 2; n <= 4096; n *= 8) {
        for (const double scale : kScales) {
            std::vector<double> x(n);
            for (std::size_t i = 0; i < n; ++i) x[i] = i % 2 == 0 ? scale : -scale;
            const SolutionBundle b = convolution(request(R"({"operation":"convolution","x":)" + list_text(x) + R"(,"h":[1,1]})"), false);
            const std::vector<double> y = numbers_of(visual_of(b).at("samples"));
            ASSERT_EQ(y.size(), n + 1);
            for (std::size_t i = 1; i < n; ++i) EXPECT_EQ(y[i], 0.0) << n << " " << scale << " " << i;
            EXPECT_NEAR(y.front(), scale, 1e-13 * scale);
            EXPECT_NEAR(y.back(), -scale, 1e-13 * scale);
            EXPECT_NE(b.answer.find("First values: " + format(scale, 12) + ", 0"), std::string::npos) << b.answer;
        }
    }
}

// The digital operations: their answers and charts show the same 0.
TEST(SignalsExactZeros, FiltersTransformsAndResponsesOfTheTypedNumbers) {
    // 0.1 + 0.2 − 0.3 = 0 from the third sample on.
    const SolutionBundle fir = signals({"signals", "signals", R"({"operation":"filter","numerator":[0.1,0.2,-0.3],"denominator":[1],"x":[1,1,1,1,1]})", "", "auto"});
    EXPECT_NE(fir.answer.find("0.1, 0.3, 0, 0, 0\n"), std::string::npos) << fir.answer;
    EXPECT_EQ(numbers_of(visual_of(fir).at("samples")), (std::vector<double>{0.1, 0.30000000000000004, 0, 0, 0}));
    // Its state is 0.2 − 0.3 and −0.3: not zero.
    EXPECT_EQ(numbers_of(visual_of(fir).at("final_state")), (std::vector<double>{0.2 - 0.3, -0.3}));

    // Poles 0.9·e^(±jπ/3): h[n] = 0.9^n·(1, 1, 0, −1, −1, 0)[n mod 6], exactly 0 at every third
    // sample; the listed samples show it (later ones keep the recurrence's rounding in the chart).
    std::vector<double> impulse(48, 0.0);
    impulse[0] = 1;
    const SolutionBundle iir =
        signals({"signals", "signals", R"({"operation":"filter","numerator":[1],"denominator":[1,-0.9,0.81],"x":)" + list_text(impulse) + "}", "", "auto"});
    const std::vector<double> h = numbers_of(visual_of(iir).at("samples"));
    const double pattern[6] = {1, 1, 0, -1, -1, 0};
    std::string listed;
    for (std::size_t n = 0; n < h.size(); ++n) {
        const double exact = std::pow(0.9, static_cast<double>(n)) * pattern[n % 6];
        if (exact == 0.0 && n < 16) {
            EXPECT_EQ(h[n], 0.0) << n;
        } else {
            EXPECT_NEAR(h[n], exact, 1e-14) << n;
        }
        if (n < 16) listed += (n > 0 ? ", " : "") + format(exact, 12);
    }
    EXPECT_NE(iir.answer.find(listed + " …"), std::string::npos) << iir.answer << "\n" << listed;

    // b/a = −5 exactly: h[n] = 0 for n ≥ 1, the closed form's coefficient included.
    const SolutionBundle inverse =
        signals({"signals", "signals", R"({"operation":"inverse_z","numerator":[-5,-6],"denominator":[1,1.2],"count":16})", "", "auto"});
    EXPECT_EQ(inverse.answer.rfind("h[0]=-5; h[n]=0*(-1.2)^(n−1), n≥1\n", 0), 0u) << inverse.answer;
    EXPECT_NE(inverse.answer.find("First samples: -5, 0, 0, 0"), std::string::npos);
    const SolutionBundle decimals =
        signals({"signals", "signals", R"({"operation":"inverse_z","numerator":[0.1,0.01],"denominator":[1,0.1]})", "", "auto"});
    EXPECT_EQ(decimals.answer.rfind("h[0]=0.1; h[n]=0*(-0.1)^(n−1), n≥1\n", 0), 0u) << decimals.answer;
    const std::vector<double> samples = numbers_of(visual_of(decimals).at("samples"));
    for (std::size_t n = 1; n < samples.size(); ++n) EXPECT_EQ(samples[n], 0.0) << n;

    // 1 + z⁻² at z = j, and 1 + z⁻⁴ at the typed e^(jπ/4), are 0 on the scale of their terms.
    for (const char* body : {R"("x":[1,0,1],"z_real":0,"z_imag":1)",
                             R"("x":[1,0,0,0,1],"z_real":0.7071067811865476,"z_imag":0.7071067811865476)"}) {
        const SolutionBundle z = signals({"signals", "signals", std::string(R"({"operation":"z_transform",)") + body + "}", "", "auto"});
        EXPECT_NE(z.answer.find(") = 0 + j0"), std::string::npos) << z.answer;
        const Json evaluation = visual_of(z).at("evaluation");
        EXPECT_EQ(evaluation.at("real").number(), 0.0);
        EXPECT_EQ(evaluation.at("imag").number(), 0.0);
    }

    // 1 + z⁻¹ vanishes at Nyquist: no decibel value, the floor of the plot, no phase.
    const SolutionBundle response =
        signals({"signals", "signals", R"({"operation":"digital_response","numerator":[1,1],"denominator":[1],"count":3})", "", "auto"});
    const Json chart = visual_of(response);
    const Json& nyquist = chart.at("response").array().back();
    EXPECT_TRUE(nyquist.at("gain_db").is_null());
    EXPECT_EQ(nyquist.at("value").at("magnitude").number(), 0.0);
    EXPECT_EQ(chart.at("points").array().back().array()[1].number(), -600);
    EXPECT_TRUE(chart.at("plot").at("secondary_points").array().back().array()[1].is_null());
}

// A value that the typed numbers leave nonzero keeps the digits its bound grants, with the
// warning naming their count.
TEST(SignalsExactZeros, ACancellingNonzeroValueShowsItsReliableDigits) {
    // 0.3 − 0.29999999 = 1e-8 for the numbers as typed; the double difference is 1.00000000058e-8.
    const SolutionBundle b = convolution(request(R"({"operation":"convolution","x":[0.3,-0.29999999],"h":[1,1]})"), false);
    EXPECT_NE(b.answer.find("First values: 0.3, 1e-08, -0.29999999"), std::string::npos) << b.answer;
    EXPECT_EQ(b.warnings, (std::vector<std::string>{"Rounding on the scale of the data cancels into a printed value; "
                                                    "only the 10 significant digits that rounding leaves reliable are "
                                                    "shown."}));
    // The chart holds the value the answer shows, within its 10 digits.
    EXPECT_NEAR(numbers_of(visual_of(b).at("samples"))[1], 1e-8, 1e-18);
}

}  // namespace
}  // namespace vantrel::workbench
