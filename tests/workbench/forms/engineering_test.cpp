/*
 * Tests engineering_schema and engineering_input, which describe the 13 signal-processing forms
 * and turn a filled form into a signals request. Every filled value arrives as text and is
 * trimmed. Depending on the field, it becomes a number, a boolean or kept text, and blank optional
 * fields are dropped. Unknown names, bad choices, malformed numbers and overlong text are refused
 * with specific messages. The last test fills each registered form with its defaults and runs the
 * result through signals, so the form registry and the signals entry must stay in step.
 */
#include "support/failure_message.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/forms/signal_forms.hpp"
#include "workbench/signals/signals.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

// Parses the form text and returns the dumped request; any thrown failure passes through to
// expect_failure.
std::string filled(const std::string& form) { return engineering_input(Json::parse(form)).dump(); }

struct Row {
    std::string form;
    std::string expected;  // the answer, or the failure message
};

TEST(EngineeringSchema, EmptyInputDescribesAllThirteen) {
    const Json all = engineering_schema("");
    EXPECT_EQ(all.at("status").string(), "success");
    const Json::Array& operations = all.at("operations").array();
    ASSERT_EQ(operations.size(), 13u);
    for (const Json& description : operations) EXPECT_EQ(description.at("status").string(), "success");
    // The list order is fixed: the entry at index 10 is fir_design, and looking it up alone gives
    // the same description.
    EXPECT_EQ(operations[10].at("operation").string(), "fir_design");
    EXPECT_EQ(engineering_schema("fir_design"), operations[10]);
}

TEST(EngineeringSchema, TheIdIsTakenRaw) {
    // The id is not trimmed, case-folded or unquoted before lookup.
    for (const char* id : {" fft", "FFT", "fft\n", "\"fft\""}) {
        test_support::expect_failure([&] { engineering_schema(id); }, "Unknown engineering form operation", id);
    }
}

TEST(EngineeringInput, TurnsFormsIntoSignalsRequests) {
    // Numeric texts become JSON numbers, "true" and "false" become booleans, laplace wraps its
    // values into a one-term list, and sample lists stay as trimmed text.
    const std::vector<Row> rows{
        {R"({"operation":"generator","values":{"waveform":"square","count":"64","fs":"8000","frequency":"440","amplitude":"1","phase":"0","offset":"0"}})",
         R"({"input":{"amplitude":1,"count":64,"frequency":440,"fs":8000,"offset":0,"operation":"generator","phase":0,"waveform":"square"},"status":"success"})"},
        {R"({"operation":"laplace","values":{"kind":"sine","amplitude":"2","rate":"-1","omega":"3","power":"0","delay":"0"}})",
         R"({"input":{"operation":"laplace","terms":[{"amplitude":2,"delay":0,"kind":"sine","omega":3,"power":0,"rate":-1}]},"status":"success"})"},
        // Optional fields left out, blank or empty give no member at all.
        {R"({"operation":"fft","values":{"x":" 1,2 ","fs":" 50 ","window":"hann","pad":"true"}})",
         R"({"input":{"fs":50,"operation":"fft","pad":true,"window":"hann","x":"1,2"},"status":"success"})"},
        {R"({"operation":"fft","values":{"x":"1","imag":" \t","fs":"1","window":"hann","pad":"false"}})",
         R"({"input":{"fs":1,"operation":"fft","pad":false,"window":"hann","x":"1"},"status":"success"})"},
        {R"({"operation":"fft","values":{"x":"1","imag":"0.5","fs":"1","window":"hann","pad":"false"}})",
         R"({"input":{"fs":1,"imag":"0.5","operation":"fft","pad":false,"window":"hann","x":"1"},"status":"success"})"},
    };
    for (const Row& row : rows) EXPECT_EQ(filled(row.form), row.expected) << row.form;
}

TEST(EngineeringInput, RefusesFormsThatDoNotFit) {
    // Values must be JSON strings, booleans must be lowercase true or false, choices are
    // case-sensitive, and numbers may not carry units.
    const std::vector<Row> rows{
        {R"({"operation":"fft","values":{}})", "Enter a value for Samples x (comma-separated)"},
        {R"({"operation":"fft","values":{"x":"1","fs":1000,"window":"hann","pad":"false"}})", "Expected text"},
        {R"({"operation":"fft","values":{"x":"1","fs":"1000","window":"hann","pad":"True"}})",
         "Boolean form choices must be true or false"},
        {R"({"operation":"fft","values":{"x":"1","fs":"1000","window":"Hann","pad":"false"}})",
         "Invalid selection for Time-domain window"},
        {R"({"operation":"fft","values":{"x":"1","fs":"1 kHz","window":"hann","pad":"false"}})",
         "Invalid finite number: 1 kHz"},
        // Names are checked before any value, so a stray name wins over missing values.
        {R"({"operation":"fft","values":{"operation":"fft"}})", "Unknown form field: operation"},
        {R"({"operation":"fft","values":{"x":"1","zz":"1"}})", "Unknown form field: zz"},
        {R"({"operation":"FFT","values":{}})", "Unknown engineering form operation"},
        {R"({"operation":"fft","values":{},"extra":1})", "Unknown field: extra"},
        {R"({"values":{}})", "Missing field: operation"},
        {R"({"operation":3,"values":{}})", "Expected text"},
        {R"({"operation":"fft"})", "Missing field: values"},
        {R"({"operation":"fft","values":[]})", "Expected an object"},
        {R"([1])", "Expected an object"},
    };
    for (const Row& row : rows) {
        test_support::expect_failure([&] { filled(row.form); }, row.expected, row.form);
    }
}

TEST(EngineeringInput, TextFieldsAreBoundedAfterTrimming) {
    const auto convolution = [](const std::string& h) {
        return R"({"operation":"convolution","values":{"x":"1","h":")" + h + "\"}}";
    };
    // The limit is 24000 bytes after trimming, so two spaces on each side are accepted, and 24001
    // bytes is refused with the excess and the fitting value count spelled out.
    const std::string limit(24000, '1');
    EXPECT_EQ(engineering_input(Json::parse(convolution("  " + limit + "  "))).at("input").at("h").string(), limit);
    test_support::expect_failure([&] { filled(convolution(limit + "1")); },
                                 "Form text exceeds the interactive input budget: Second sequence h is 24001 bytes, 1 "
                                 "over the limit of 24000 bytes. At the digits given, the first 0 of its 1 values fit.");
}

// Every registered form, filled with its own default texts (a choice field with its first
// option), turns into a request that the signals entry runs to a successful bundle.
TEST(EngineeringInput, EveryRegisteredFormFilledWithItsDefaultsRunsItsOperation) {
    ASSERT_EQ(signal_forms::operations().size(), 13u);
    for (const signal_forms::Operation& operation : signal_forms::operations()) {
        SCOPED_TRACE(operation.id);
        Json::Object values;
        for (const signal_forms::Field& field : operation.fields) {
            std::string text = field.value;
            // A choice with an empty default takes its first option, an empty optional field is
            // left out, and any other field is sent as its default text even when empty.
            if (text.empty() && !field.options.empty()) text = field.options.front();
            if (text.empty() && field.optional) continue;
            values[field.id] = Json(text);
        }
        const Json request = engineering_input(Json(Json::Object{{"operation", Json(operation.id)}, {"values", Json(values)}}));
        // The request's input member is dumped back to text, because signals reads its input as a
        // string.
        const SolutionBundle bundle = signals({"signals", "signals", request.at("input").dump(), "", "manual"});
        EXPECT_EQ(bundle.status, "success") << bundle.answer;
    }
}

}  // namespace
}  // namespace vantrel::workbench
