/*
 * Checks the fixed topic catalog and the two JSON documents built from it: the row count,
 * uniqueness of topics, grouping and order of domains, and the exact catalog text rebuilt row by
 * row. It also checks that both documents are built once and then reused at the same address.
 */
#include "engine/core/catalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TopicCatalog, FiftyFiveUniqueRowsGroupedByDomain) {
    const auto& catalog = topic_catalog();
    ASSERT_EQ(catalog.size(), 55u);
    EXPECT_EQ(&catalog, &topic_catalog());
    EXPECT_EQ(catalog.front().topic, "numeric_evaluation");
    EXPECT_EQ(catalog.back().domain, "programming");
    EXPECT_EQ(catalog.back().topic, "recursion");
    std::set<std::string_view> topics;
    for (const auto& row : catalog) topics.insert(row.topic);
    EXPECT_EQ(topics.size(), 55u);
    // The group sizes add up to 55, so walking them in order checks that each domain's rows sit
    // together, in this order, with no row left over.
    const std::vector<std::pair<std::string_view, std::size_t>> groups{
        {"algebra", 7}, {"calculus", 6}, {"linear_algebra", 9}, {"differential_equations", 9},
        {"logic", 7},   {"circuit", 10}, {"engineering", 1},    {"programming", 6}};
    std::size_t at = 0;
    for (const auto& [domain, size] : groups) {
        for (std::size_t i = 0; i < size; ++i, ++at) EXPECT_EQ(catalog[at].domain, domain) << at;
    }
}

TEST(CatalogDocument, WrapsEveryRowInOrder) {
    const std::string doc = catalog_document();
    // rfind starting at 0 can match only at position 0, so this is a starts-with check.
    EXPECT_EQ(doc.rfind("{\"version\":\"0.5.0\",\"topics\":[{\"domain\":\"algebra\",\"topic\":\"numeric_evaluation\","
                        "\"title\":\"Scientific calculator\",",
                        0),
              0u);
    EXPECT_EQ(doc.substr(doc.size() - 3), "}]}");
    EXPECT_EQ(count(doc, "{\"domain\":"), 55u);
    EXPECT_EQ(count(doc, "\"scope\":"), 55u);
    EXPECT_NE(doc.find("\"example\":\"(x^2 - 1)/(x - 1)\""), std::string::npos);
    EXPECT_NE(doc.find("Thévenin equivalents"), std::string::npos);
    // No newline means the document is written compactly on one line.
    EXPECT_EQ(doc.find('\n'), std::string::npos);
}

TEST(CatalogDocument, HoldsEachRowAsItsSixQuotedTextsInOrder) {
    std::string expected = "{\"version\":\"0.5.0\",\"topics\":[";
    for (const TopicInfo& row : topic_catalog()) {
        // Rows are joined by commas: after the opening bracket the text ends in '[', and after any
        // row it ends in '}'.
        if (expected.back() == '}') expected += ',';
        expected += "{\"domain\":" + quote(row.domain) + ",\"topic\":" + quote(row.topic) + ",\"title\":" +
                    quote(row.title) + ",\"example\":" + quote(row.example) + ",\"syntax\":" + quote(row.syntax) +
                    ",\"scope\":" + quote(row.scope) + "}";
    }
    EXPECT_EQ(catalog_document(), expected + "]}");
}

TEST(CatalogDocuments, AreWrittenOnceForTheWholeRun) {
    // The same address on each call shows the text is kept, not rebuilt.
    EXPECT_EQ(&catalog_document(), &catalog_document());
    EXPECT_EQ(capabilities_document().data(), capabilities_document().data());
}

TEST(CapabilitiesDocument, FixedTextOf1300Bytes) {
    const std::string_view doc = capabilities_document();
    // The capabilities text is fixed, so its exact byte count pins any change to it.
    EXPECT_EQ(doc.size(), 1300u);
    EXPECT_EQ(doc.substr(0, 59), "{\"schema_version\":\"2.0\",\"offline\":true,\"domains\":[{\"id\":\"al");
    EXPECT_NE(doc.find("\"simplification\",\"factorisation\",\"linear_equations\",\"quadratic_equations\""),
              std::string::npos);
    EXPECT_NE(doc.find("\"limits\":{\"truth_table_variables\":6,\"kmap_variables\":6,\"matrix_dimensions\":\"bounded by "
                       "validated input budget\",\"programming_loop_iterations\":100000,\"recursion_factorial_n\":12}}"),
              std::string::npos);
}

}  // namespace
}  // namespace vantrel
