/*
 * Tests the registry of signal-processing form operations: its order, exact lookup by id, the JSON
 * description of a form, and rules that hold across all forms. operations() must return the same
 * object on every call, and operation() a reference into it, so lookups share the registry's rows.
 * Whole-registry tests compare the description of each field that recurs under the same id and
 * label, and check which fields are optional and which carry options.
 */
#include "workbench/forms/signal_forms.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel::workbench::signal_forms {
namespace {

TEST(SignalForms, ThirteenOperationsInRegistryOrder) {
    std::vector<std::string> ids;
    for (const Operation& row : operations()) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"fft", "ifft", "convolution", "correlation", "generator",
                                             "frequency_response", "laplace", "inverse_laplace", "filter",
                                             "digital_response", "fir_design", "z_transform", "inverse_z"}));
    // The same address on both calls shows that one stored list is returned, not one rebuilt per
    // call.
    EXPECT_EQ(&operations(), &operations());
}

TEST(SignalForms, LookupIsExact) {
    EXPECT_EQ(&operation("fft"), &operations().front());
    EXPECT_EQ(operation("inverse_z").title, "Causal inverse Z-transform");
    // Upper case, a leading or trailing blank, an empty id and a domain name are all refused with
    // the same message.
    for (const char* id : {"FFT", " fft", "fft ", "", "signals"}) {
        test_support::expect_failure([&] { operation(id); }, "Unknown engineering form operation", id);
    }
}

// The whole dump is compared, with keys in alphabetical order and fields in form order, each with
// its optional flag.
TEST(SignalForms, DescribesTheFftForm) {
    EXPECT_EQ(describe(operation("fft")).dump(),
              R"j({"fields":[)j"
              R"j({"id":"x","label":"Samples x (comma-separated)","optional":false,"options":[],"type":"textarea","value":"1,0,-1,0,1,0,-1,0"},)j"
              R"j({"id":"imag","label":"Imaginary samples (blank = zero)","optional":true,"options":[],"type":"textarea","value":""},)j"
              R"j({"id":"fs","label":"Sample rate (Hz)","optional":false,"options":[],"type":"number","value":"1000"},)j"
              R"j({"id":"window","label":"Time-domain window","optional":false,"options":["rectangular","hann","hamming"],"type":"select","value":"rectangular"},)j"
              R"j({"id":"pad","label":"Zero pad non-power-of-two input?","optional":false,"options":["false","true"],"type":"boolean","value":"false"}],)j"
              R"j("operation":"fft","scope":"Raw two-sided radix-2 DFT. Non-power-of-two length requires explicit zero padding. )j"
              R"j(Forward sign is negative; no 1/N forward normalization.","status":"success","title":"FFT · time to frequency"})j");
}

TEST(SignalForms, InverseFftHasItsOwnCoefficientField) {
    const Operation& ifft = operation("ifft");
    ASSERT_EQ(ifft.fields.size(), 3u);
    EXPECT_EQ(ifft.fields[0].id, "x");
    EXPECT_EQ(ifft.fields[0].label, "Real frequency coefficients");
    EXPECT_EQ(ifft.fields[0].value, "0,0,4,0,0,0,4,0");
}

// Fields outside the shared map are skipped. Each shared field's first description is stored, and
// every later one must match it exactly.
TEST(SignalForms, SharedFieldsAreDescribedAlikeWhereverTheyAppear) {
    // The five fields that several forms share, by id and label, with the forms using them.
    const std::map<std::string, int> shared{
        {"fs|Sample rate (Hz)", 6},
        {"x|Samples x (comma-separated)", 5},
        {"count|Plot samples (2–512)", 3},
        {"numerator|Numerator b[0], b[1], … (delay coefficients)", 2},
        {"denominator|Denominator a[0], a[1], … (delay coefficients)", 2},
    };
    std::map<std::string, std::string> first_description;
    std::map<std::string, int> uses;
    for (const Operation& row : operations()) {
        const Json description = describe(row);
        for (const Json& field : description.at("fields").array()) {
            const std::string key = field.at("id").string() + "|" + field.at("label").string();
            if (!shared.contains(key)) continue;
            // fresh is false when the key was already stored, and only then is the later
            // description compared.
            const auto [it, fresh] = first_description.emplace(key, field.dump());
            if (!fresh) {
                EXPECT_EQ(it->second, field.dump()) << row.id;
            }
            ++uses[key];
        }
    }
    // Map equality checks both that each shared field is used the listed number of times and that
    // none is absent.
    EXPECT_EQ(uses, shared);
}

// Optional fields are gathered in registry order. A field has options exactly when its type is
// select or boolean.
TEST(SignalForms, OnlyFourFieldsAreOptionalAndOnlyChoicesHaveOptions) {
    std::vector<std::string> optional;
    for (const Operation& row : operations()) {
        for (const Field& field : row.fields) {
            if (field.optional) optional.push_back(row.id + "." + field.id);
            const bool choice = field.type == "select" || field.type == "boolean";
            EXPECT_EQ(field.options.empty(), !choice) << row.id << "." << field.id;
        }
    }
    EXPECT_EQ(optional, (std::vector<std::string>{"fft.imag", "ifft.imag", "filter.past_input", "filter.past_output"}));
}

}  // namespace
}  // namespace vantrel::workbench::signal_forms
