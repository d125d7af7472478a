/*
 * Tests the guided form built for each catalog topic: its kind, prefix, field ids, labels, default
 * values, types and choice lists. Helpers find a topic in topic_catalog() by exact name, list a
 * form's field ids in order, and compare two forms field by field, so related topics can be shown
 * to share or differ in particular fields. Other tests walk the whole catalog for rules that hold
 * across it: a single-blank separator, an empty suffix, and exactly four topics with a note. The
 * last test checks that looking up a topic from a JSON request matches domain and topic exactly.
 */
#include "workbench/forms/guided_form.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

// Returns the first catalog entry whose topic equals the argument. A name not in the catalog
// throws logic_error, so a mistyped topic fails the test loudly instead of checking some other
// row.
const TopicInfo& row(std::string_view topic) {
    for (const TopicInfo& info : topic_catalog()) {
        if (info.topic == topic) return info;
    }
    throw std::logic_error("no catalog row " + std::string(topic));
}

// Field ids in form order, so a single vector comparison checks both the names and their order.
std::vector<std::string> ids(const Form& form) {
    std::vector<std::string> result;
    for (const FormField& field : form.fields) result.push_back(field.id);
    return result;
}

// Forms match when they have the same field count and each field in the same position agrees on
// id, label, value, type and options. Kind, prefix, separator and suffix are not compared, so
// callers check prefixes on their own.
bool same_fields(const Form& a, const Form& b) {
    if (a.fields.size() != b.fields.size()) return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const FormField& x = a.fields[i];
        const FormField& y = b.fields[i];
        if (x.id != y.id || x.label != y.label || x.value != y.value || x.type != y.type || x.options != y.options) {
            return false;
        }
    }
    return true;
}

// A number-only form: ids are v0, v1, v2 by position, the prefix is empty, every field is of type
// number with no options, and the defaults are 12, 1000 and 2000.
TEST(GuidedForm, NumberFormsCountTheirIdsFromZero) {
    const Form divider = form(row("voltage_divider"));
    EXPECT_EQ(divider.kind, "fields");
    EXPECT_EQ(divider.prefix, "");
    EXPECT_EQ(ids(divider), (std::vector<std::string>{"v0", "v1", "v2"}));
    ASSERT_EQ(divider.fields.size(), 3u);
    EXPECT_EQ(divider.fields[0].label, "Source voltage (V)");
    EXPECT_EQ(divider.fields[1].label, "Upper resistance (Ω)");
    for (const FormField& field : divider.fields) {
        EXPECT_EQ(field.type, "number");
        EXPECT_TRUE(field.options.empty());
    }
    EXPECT_EQ(divider.fields[0].value, "12");
    EXPECT_EQ(divider.fields[1].value, "1000");
    EXPECT_EQ(divider.fields[2].value, "2000");
}

// euler and rk4 share fields and prefix. norton differs from thevenin only in its first field and
// its prefix. maximum_power and source_transformation share fields, yet source_transformation
// writes the "thevenin " prefix.
TEST(GuidedForm, RelatedTopicsDifferOnlyWhereTheirSyntaxDiffers) {
    const Form euler = form(row("euler"));
    EXPECT_TRUE(same_fields(euler, form(row("rk4"))));
    EXPECT_EQ(euler.prefix, form(row("rk4")).prefix);

    const Form thevenin = form(row("thevenin"));
    const Form norton = form(row("norton"));
    EXPECT_EQ(thevenin.prefix, "thevenin ");
    EXPECT_EQ(norton.prefix, "norton ");
    EXPECT_EQ(thevenin.fields[0].label, "Equivalent voltage (V)");
    EXPECT_EQ(norton.fields[0].label, "Equivalent current (A)");
    EXPECT_EQ(norton.fields[0].value, "0.012");
    // Copying norton and putting thevenin's first field in its place makes same_fields true only
    // if every other field already matched.
    Form norton_as_thevenin = norton;
    norton_as_thevenin.fields[0] = thevenin.fields[0];
    EXPECT_TRUE(same_fields(norton_as_thevenin, thevenin));

    const Form power = form(row("maximum_power"));
    const Form transformation = form(row("source_transformation"));
    EXPECT_TRUE(same_fields(power, transformation));
    EXPECT_EQ(power.prefix, "maximum_power ");
    EXPECT_EQ(transformation.prefix, "thevenin ");
}

// Among linear_algebra topics only vectors is a fields form, opening with an operation select of
// dot, cross and magnitude in that order. Every other topic in the domain is a matrix form with no
// fields.
TEST(GuidedForm, OnlyVectorsOfTheLinearAlgebraTopicsHasFields) {
    for (const TopicInfo& info : topic_catalog()) {
        if (info.domain != "linear_algebra") continue;
        const Form f = form(info);
        // The trace names the topic in any failure reported below it in this iteration.
        SCOPED_TRACE(std::string(info.topic));
        if (info.topic == "vectors") {
            EXPECT_EQ(f.kind, "fields");
            EXPECT_EQ(ids(f), (std::vector<std::string>{"operation", "left", "right"}));
            EXPECT_EQ(f.fields[0].options, (std::vector<std::string>{"dot", "cross", "magnitude"}));
        } else {
            EXPECT_EQ(f.kind, "matrix");
            EXPECT_TRUE(f.fields.empty());
        }
    }
}

TEST(GuidedForm, VisualEditorTopicsHaveNoFields) {
    EXPECT_EQ(form(row("kmap_minimization")).kind, "kmap");
    EXPECT_TRUE(form(row("kmap_minimization")).fields.empty());
    EXPECT_EQ(form(row("dc_nodal_analysis")).kind, "circuit");
    EXPECT_TRUE(form(row("dc_nodal_analysis")).fields.empty());
}

// An expression form has one text field with id "expression", holding the label and sample
// expression shown here.
TEST(GuidedForm, AnExpressionFormRepeatsItsCatalogRow) {
    const Form simplify = form(row("simplify"));
    EXPECT_EQ(simplify.kind, "expression");
    ASSERT_EQ(simplify.fields.size(), 1u);
    EXPECT_EQ(simplify.fields[0].id, "expression");
    EXPECT_EQ(simplify.fields[0].label, "Simplify an expression");
    EXPECT_EQ(simplify.fields[0].value, "(x^2 - 1)/(x - 1)");
    EXPECT_EQ(simplify.fields[0].type, "text");
}

// Option lists compare in order, so both base selects must list binary, octal, decimal and hex in
// this sequence. Each full-adder input is a 0/1 select.
TEST(GuidedForm, SelectFieldsListTheirChoicesInDisplayOrder) {
    const Form bases = form(row("number_systems"));
    ASSERT_EQ(bases.fields.size(), 3u);
    const std::vector<std::string> choices{"binary", "octal", "decimal", "hex"};
    EXPECT_EQ(bases.fields[1].label, "Source base");
    EXPECT_EQ(bases.fields[1].options, choices);
    EXPECT_EQ(bases.fields[2].options, choices);
    const Form adder = form(row("combinational_logic"));
    EXPECT_EQ(adder.prefix, "full_adder ");
    EXPECT_EQ(ids(adder), (std::vector<std::string>{"a", "b", "carry"}));
    for (const FormField& field : adder.fields) EXPECT_EQ(field.options, (std::vector<std::string>{"0", "1"}));
}

TEST(GuidedForm, EveryFormJoinsWithOneBlankAndNoSuffix) {
    for (const TopicInfo& info : topic_catalog()) {
        const Form f = form(info);
        EXPECT_EQ(f.separator, " ") << info.topic;
        EXPECT_EQ(f.suffix, "") << info.topic;
    }
}

// Counts over the whole catalog: exactly four topics give a non-empty note, and a topic without
// one, such as thevenin, gives an empty string.
TEST(GuidedForm, FourTopicsCarryANote) {
    int with_note = 0;
    for (const TopicInfo& info : topic_catalog()) with_note += form_note(info.topic).empty() ? 0 : 1;
    EXPECT_EQ(with_note, 4);
    EXPECT_EQ(form_note("source_transformation"),
              "This form starts with a Thévenin source. Use advanced text for a Norton source.");
    EXPECT_EQ(form_note("thevenin"), "");
}

// Lookup is exact. A capitalised domain, a trailing space in the topic, an unknown topic, and a
// known topic under the wrong domain all give the same message. A missing domain and a non-text
// topic each fail with their own message.
TEST(GuidedForm, TopicLookupIsExact) {
    EXPECT_EQ(topic(Json::parse(R"({"domain":"circuit","topic":"voltage_divider"})")).title, "Voltage dividers");
    const std::vector<std::pair<std::string, std::string>> rows{
        {R"({"domain":"Circuit","topic":"voltage_divider"})", "Unknown guided-input topic"},
        {R"({"domain":"algebra","topic":"simplification"})", "Unknown guided-input topic"},
        {R"({"domain":"circuit","topic":"voltage_divider "})", "Unknown guided-input topic"},
        {R"({"domain":"algebra","topic":"voltage_divider"})", "Unknown guided-input topic"},
        {R"({"topic":"voltage_divider"})", "Missing field: domain"},
        {R"({"domain":"circuit","topic":7})", "Expected text"},
    };
    for (const auto& row : rows) {
        test_support::expect_failure([&] { topic(Json::parse(row.first)); }, row.second, row.first);
    }
}

}  // namespace
}  // namespace vantrel::workbench
