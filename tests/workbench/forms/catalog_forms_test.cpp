// The catalog conformance walk for the guided forms: every catalog topic has a form of a known
// kind, and the form filled with the catalog example's values turns into an input that the
// engine solves. A topic added to the catalog without a decided form fails here.
#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"
#include "support/failure_message.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/kmap/kmap.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace vantrel::workbench {
namespace {

// The kind of every topic's form, decided topic by topic.
const std::map<std::string, std::string>& expected_kinds() {
    static const std::map<std::string, std::string> kinds{
        {"numeric_evaluation", "expression"}, {"simplify", "expression"}, {"factorisation", "expression"},
        {"linear_equation", "expression"}, {"quadratic_equation", "expression"}, {"trigonometry", "expression"},
        {"logarithms", "expression"}, {"differentiation", "expression"}, {"tangent_line", "fields"},
        {"integration", "expression"}, {"definite_integral", "fields"}, {"limits", "fields"},
        {"curve_analysis", "fields"}, {"rref", "matrix"}, {"determinant", "matrix"}, {"inverse", "matrix"},
        {"linear_system", "matrix"}, {"multiply", "matrix"}, {"transpose", "matrix"}, {"rank", "matrix"},
        {"eigenvalues", "matrix"}, {"vectors", "fields"}, {"separable", "fields"}, {"first_order_linear", "fields"},
        {"exact", "fields"}, {"bernoulli", "fields"}, {"homogeneous", "fields"},
        {"second_order_constant_coefficient", "fields"}, {"initial_value", "fields"}, {"euler", "fields"},
        {"rk4", "fields"}, {"number_systems", "fields"}, {"signed_arithmetic", "fields"},
        {"truth_table", "expression"}, {"canonical_pos", "expression"}, {"kmap_minimization", "kmap"},
        {"combinational_logic", "fields"}, {"sequential_logic", "fields"}, {"voltage_divider", "fields"},
        {"dc_nodal_analysis", "circuit"}, {"mesh_analysis", "fields"}, {"source_transformation", "fields"},
        {"superposition", "fields"}, {"thevenin", "fields"}, {"norton", "fields"}, {"maximum_power", "fields"},
        {"rc_transient", "fields"}, {"rl_transient", "fields"}, {"unit_conversion", "fields"},
        {"cpp_trace", "fields"}, {"branches", "fields"}, {"loops", "fields"}, {"arrays", "fields"},
        {"functions", "fields"}, {"recursion", "fields"},
    };
    return kinds;
}

// Where the defaults differ from the example only because numbers are rewritten with 17
// significant digits so that they read back exactly.
const std::map<std::string, std::string>& rewritten_examples() {
    static const std::map<std::string, std::string> inputs{
        {"unit_conversion", "2.2000000000000002 kOhm Ohm"},
        {"euler", "1 1 0.10000000000000001 10"},
        {"rk4", "1 1 0.10000000000000001 10"},
        {"rc_transient", "RC 10 1000 9.9999999999999995e-07 0.001"},
    };
    return inputs;
}

std::string topic_request(const TopicInfo& row) {
    return Json(Json::Object{{"domain", std::string(row.domain)}, {"topic", std::string(row.topic)}}).dump();
}

// The form as a client fills it: every field keeps its default, every matrix its example.
Json filled(const TopicInfo& row, const Json& form) {
    Json::Object request{{"domain", std::string(row.domain)}, {"topic", std::string(row.topic)}};
    if (form.at("kind").string() == "matrix") {
        request["matrices"] = form.at("matrices");
    } else {
        Json::Object values;
        for (const Json& field : form.at("fields").array()) values[field.at("id").string()] = field.at("value");
        request["values"] = Json(std::move(values));
    }
    return Json(std::move(request));
}

TEST(CatalogFormsWalk, EveryCatalogTopicHasAFormOfItsDecidedKind) {
    std::set<std::string> catalog_topics;
    for (const TopicInfo& row : topic_catalog()) {
        SCOPED_TRACE(std::string(row.topic));
        catalog_topics.emplace(row.topic);
        const auto kind = expected_kinds().find(std::string(row.topic));
        ASSERT_NE(kind, expected_kinds().end()) << "a catalog topic without a decided form";
        const Json form = schema({"", "", topic_request(row), "", ""});
        EXPECT_EQ(form.at("kind").string(), kind->second);
        EXPECT_EQ(form.at("title").string(), row.title);
        EXPECT_EQ(form.at("scope").string(), row.scope);
    }
    EXPECT_EQ(catalog_topics.size(), expected_kinds().size()) << "the table names a topic the catalog lacks";
}

TEST(CatalogFormsWalk, EveryFormFilledWithTheExampleSolvesThroughTheEngine) {
    for (const TopicInfo& row : topic_catalog()) {
        SCOPED_TRACE(std::string(row.topic));
        const Json form = schema({"", "", topic_request(row), "", ""});
        const std::string kind = form.at("kind").string();
        const ProblemSpec filled_form{"", "", filled(row, form).dump(), "", ""};
        std::string input;
        if (kind == "kmap" || kind == "circuit") {
            EXPECT_EQ(test_support::failure_message([&] { guided_input(filled_form); }),
                      "Use the corresponding visual editor");
            if (kind == "circuit") continue;
            // The K-map's visual editor reads the example and hands the engine its text form.
            input = kmap_editor({"", "", std::string(row.example), "", ""}).at("input").string();
        } else {
            const Json answer = guided_input(filled_form);
            EXPECT_EQ(answer.at("status").string(), "success");
            EXPECT_EQ(answer.at("mode").string(), "manual");
            EXPECT_EQ(answer.at("domain").string(), row.domain);
            EXPECT_EQ(answer.at("topic").string(), row.topic);
            input = answer.at("input").string();
            const auto rewritten = rewritten_examples().find(std::string(row.topic));
            EXPECT_EQ(input, rewritten == rewritten_examples().end() ? std::string(row.example) : rewritten->second);
        }
        const SolutionBundle bundle =
            Engine{}.solve({std::string(row.domain), std::string(row.topic), input, "", "manual"}, SolveOptions{});
        EXPECT_EQ(bundle.status, "success") << input << " -> " << bundle.answer;
    }
}

}  // namespace
}  // namespace vantrel::workbench
