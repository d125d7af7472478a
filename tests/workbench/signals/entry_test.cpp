#include <gtest/gtest.h>

#include <string>

#include "support/failure_message.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;

SolutionBundle entry(const std::string& input) { return signals({"signals", "signals", input, "", "manual"}); }

TEST(SignalsEntry, ReachesEveryOperation) {
    const struct {
        std::string input;
        std::string topic;
    } rows[] = {
        {R"({"operation":"fft","x":[1,2,3,4]})", "fft"},
        {R"({"operation":"ifft","x":[1,0,0,0]})", "ifft"},
        {R"({"operation":"convolution","x":[1,2],"h":[1,1]})", "convolution"},
        {R"({"operation":"correlation","x":[1,2],"h":[1,1]})", "correlation"},
        {R"({"operation":"generator"})", "generator"},
        {R"({"operation":"frequency_response","numerator":[1],"denominator":[1,1]})", "frequency_response"},
        {R"({"operation":"laplace","terms":[{"kind":"power"}]})", "laplace"},
        {R"({"operation":"inverse_laplace","numerator":[1],"denominator":[1,2]})", "inverse_laplace"},
        {R"({"operation":"filter","numerator":[1],"denominator":[1,-0.5],"x":[1,0,0,0]})", "difference_equation"},
        {R"({"operation":"digital_response","numerator":[0.25,0.5,0.25],"denominator":[1]})", "digital_frequency_response"},
        {R"({"operation":"fir_design"})", "fir_design"},
        {R"({"operation":"z_transform","x":[1,2,3]})", "finite_z_transform"},
        {R"({"operation":"inverse_z","numerator":[1],"denominator":[1,-0.5]})", "inverse_z_transform"},
    };
    for (const auto& row : rows) {
        const SolutionBundle b = entry(row.input);
        EXPECT_EQ(b.domain, "signals") << row.input;
        EXPECT_EQ(b.topic, row.topic) << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_NE(b.verification.status, VerificationStatus::verification_failed) << row.input;
        EXPECT_EQ(b.visual.json().empty(), row.topic == "laplace") << row.input;
    }
}

TEST(SignalsEntry, RefusesWhatNamesNoOperation) {
    const struct {
        std::string input;
        std::string message;
    } rows[] = {
        {R"({"operation":"FFT","x":[1]})", "Unknown signals operation"},
        {R"({"operation":""})", "Unknown signals operation"},
        {R"({"operation":" fft","x":[1]})", "Unknown signals operation"},
        {R"({"operation":"signals"})", "Unknown signals operation"},
        {R"({"x":[1]})", "Missing field: operation"},
        {R"({"operation":5})", "Expected text"},
        {R"([{"operation":"fft"}])", "Expected an object"},
        {"", "Missing JSON value"},
        {R"({"operation":"fft"} x)", "Unexpected data after JSON"},
        {R"({"operation":"fft","x":[1e999]})", "Invalid finite number: 1e999"},
        {std::string(32769, ' '), "Structured JSON exceeds its bounded byte limit"},
        // Each operation's first refusal comes through unchanged.
        {R"({"operation":"z_transform","x":[1],"extra":1})", "Unknown field: extra"},
        {R"({"operation":"inverse_z","numerator":[1],"denominator":[1,0.5,0.2,0.1]})",
         "Causal rational inverse Z supports denominator degree 1–2 with numerator degree no larger, or a finite FIR "
         "numerator with denominator 1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure_message([&] { entry(row.input); }), row.message) << row.input.substr(0, 60);
    }
}

}  // namespace
}  // namespace vantrel::workbench
