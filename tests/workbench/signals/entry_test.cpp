/*
 * Tests the signals entry point. Input text goes in as the third member of the request passed to
 * signals, and each operation name must reach its own handler and report its topic. Names that are
 * malformed or unknown are refused with the first message the parser or handler raises. A sweep
 * over the smallest and the feedback-free cases of every operation checks that no worked-step
 * expression leaves a value blank after "=" or ":".
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/failure_message.hpp"
#include "workbench/signals/signals.hpp"

namespace vantrel::workbench {
namespace {

using test_support::failure_message;

// Every call uses the same other members; only the input text varies.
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
    // Some topics differ from the operation name: filter reports difference_equation, z_transform
    // reports finite_z_transform, and inverse_z reports inverse_z_transform.
    for (const auto& row : rows) {
        const SolutionBundle b = entry(row.input);
        EXPECT_EQ(b.domain, "signals") << row.input;
        EXPECT_EQ(b.topic, row.topic) << row.input;
        EXPECT_EQ(b.status, "success") << row.input;
        EXPECT_NE(b.verification.status, VerificationStatus::verification_failed) << row.input;
        // laplace is the only operation here that returns no visual; every other bundle must carry
        // one.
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
        // Operation names match exactly: a different case, a leading space or the domain name
        // itself all count as unknown. The 32769-space input goes past the byte limit before any
        // parsing. Only the first 60 characters go into the failure note, to keep it short.
        EXPECT_EQ(failure_message([&] { entry(row.input); }), row.message) << row.input.substr(0, 60);
    }
}


// A worked step never stops at its "=" or ": " with nothing after it (nor before a "; " that
// starts the next part): the smallest and the feedback-free cases of every operation, where a
// list of coefficients or samples can come out empty.
TEST(SignalsEntry, NoWorkedStepLeavesAValueOut) {
    const auto empty_after = [](std::string_view text) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            // Only "=" and ":" count as the start of a value; other punctuation is skipped.
            if (text[at] != '=' && text[at] != ':') continue;
            std::size_t next = at + 1;
            while (next < text.size() && text[next] == ' ') ++next;
            // After the spaces following the sign, the value counts as missing if the text ends or
            // the next character is ";" or ",".
            if (next == text.size() || text[next] == ';' || text[next] == ',') return true;
        }
        return false;
    };
    // These four cases pin the detector's behaviour before it is used on real output, so a pass
    // below cannot come from a detector that never fires.
    ASSERT_TRUE(empty_after("reflection coefficients="));
    ASSERT_TRUE(empty_after("Schur reflection coefficients: "));
    ASSERT_TRUE(empty_after("a=; b=1"));
    ASSERT_FALSE(empty_after("order=1; samples=4"));
    const std::string requests[] = {
        R"({"operation":"fft","x":[3]})",
        R"({"operation":"fft","x":[0,0],"window":"hann"})",
        R"({"operation":"ifft","x":[0]})",
        R"({"operation":"convolution","x":[1],"h":[0]})",
        R"({"operation":"correlation","x":[0],"h":[1]})",
        R"({"operation":"generator","count":1})",
        R"({"operation":"generator","waveform":"impulse","count":1,"amplitude":0})",
        R"({"operation":"frequency_response","numerator":[0],"denominator":[1]})",
        R"({"operation":"frequency_response","numerator":[2],"denominator":[1],"count":2})",
        R"({"operation":"laplace","terms":[{"kind":"power","power":0,"amplitude":0}]})",
        R"({"operation":"inverse_laplace","numerator":[0],"denominator":[1,1]})",
        R"({"operation":"inverse_laplace","numerator":[1],"denominator":[1,0,0]})",
        R"({"operation":"filter","numerator":[1],"denominator":[1],"x":[1]})",
        R"({"operation":"filter","numerator":[0],"denominator":[2],"x":[0]})",
        R"({"operation":"digital_response","numerator":[1,0,1],"denominator":[1]})",
        R"({"operation":"digital_response","numerator":[0],"denominator":[1],"count":2})",
        R"({"operation":"fir_design","taps":3})",
        R"({"operation":"fir_design","kind":"bandstop","taps":3,"window":"rectangular"})",
        R"({"operation":"z_transform","x":[0]})",
        R"({"operation":"z_transform","x":[5],"origin":-3})",
        R"({"operation":"inverse_z","numerator":[1,2,3],"denominator":[1]})",
        R"({"operation":"inverse_z","numerator":[0],"denominator":[1]})",
        R"({"operation":"inverse_z","numerator":[1],"denominator":[1,-0.5]})",
    };
    for (const std::string& input : requests) {
        const SolutionBundle b = entry(input);
        // An error bundle would have no real steps to check, so the loop stops there and prints
        // the bundle's answer.
        ASSERT_NE(b.status, "error") << input << ": " << b.answer;
        ASSERT_FALSE(b.steps.empty()) << input;
        for (const auto& step : b.steps) {
            // Only expressions are scanned; explanations may end in a colon without failing.
            EXPECT_FALSE(empty_after(step.expression)) << input << "\n" << step.rule_id << ": " << step.expression;
        }
    }
}

}  // namespace
}  // namespace vantrel::workbench
