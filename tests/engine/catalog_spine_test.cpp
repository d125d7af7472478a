// Every catalog row is a promise that the topic exists end to end: its example solves through
// the engine's entry point, and the question interpreter knows the topic. A table that must
// cover every topic joins this walk, so a topic added in one place and forgotten in another
// fails here.
#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"
#include "engine/interpret/resolve.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// The circuit solver answers a family of catalog topics under one bundle topic.
std::string_view bundle_topic(std::string_view topic) {
    if (topic == "thevenin" || topic == "norton" || topic == "maximum_power") return "network_theorems";
    if (topic == "rc_transient" || topic == "rl_transient") return "first_order_transient";
    return topic;
}

ProblemSpec manual(const TopicInfo& row, std::string_view input) {
    return {std::string(row.domain), std::string(row.topic), std::string(input), "", "manual"};
}

TEST(CatalogSpine, EveryExampleSolvesUnderItsOwnDomainAndTopic) {
    for (const TopicInfo& row : topic_catalog()) {
        SCOPED_TRACE(std::string(row.domain) + " / " + std::string(row.topic));
        const SolutionBundle bundle = Engine{}.solve(manual(row, row.example), SolveOptions{});
        EXPECT_EQ(bundle.status, "success") << bundle.answer;
        EXPECT_EQ(bundle.domain, row.domain);
        EXPECT_EQ(bundle.topic, bundle_topic(row.topic));
    }
}

TEST(CatalogSpine, TheInterpreterKnowsEveryTopicAndKeepsASelectedOne) {
    for (const TopicInfo& row : topic_catalog()) {
        SCOPED_TRACE(std::string(row.domain) + " / " + std::string(row.topic));
        EXPECT_TRUE(interpret::known(manual(row, row.example)));
        const InputResolution r = resolve_input({std::string(row.domain), std::string(row.topic),
                                                 std::string(row.example), "", "auto"});
        EXPECT_EQ(r.status, "resolved") << r.reason;
        EXPECT_EQ(r.spec.domain, row.domain);
        EXPECT_EQ(r.spec.topic, row.topic);
    }
}

// The topic ids of the capabilities document, domain by domain, read back from its text.
std::vector<std::pair<std::string, std::string>> capability_topics() {
    const std::string doc(capabilities_document());
    std::vector<std::pair<std::string, std::string>> ids;
    std::size_t at = 0;
    while ((at = doc.find("{\"id\":\"", at)) != std::string::npos) {
        at += 7;
        const std::string domain = doc.substr(at, doc.find('"', at) - at);
        const std::size_t open = doc.find('[', at);
        const std::size_t close = doc.find(']', open);
        for (std::size_t q = doc.find('"', open); q < close; q = doc.find('"', doc.find('"', q + 1) + 1)) {
            ids.emplace_back(domain, doc.substr(q + 1, doc.find('"', q + 1) - q - 1));
        }
        at = close;
    }
    return ids;
}

// Every topic id the capabilities document lists is accepted as a topic: solved without the
// unknown-topic warning, as the catalog topic of that name (or of its singular) is.
TEST(CatalogSpine, EveryCapabilityTopicIsAcceptedWithoutWarning) {
    const auto ids = capability_topics();
    EXPECT_EQ(ids.size(), 55u);
    for (const auto& [domain, topic] : ids) {
        SCOPED_TRACE(domain + " / " + topic);
        const TopicInfo* same = nullptr;
        const TopicInfo* first = nullptr;
        for (const TopicInfo& row : topic_catalog()) {
            if (row.domain != domain) continue;
            if (first == nullptr) first = &row;
            const std::string name(row.topic);
            if (name == topic || name + "s" == topic) same = &row;
        }
        ASSERT_NE(first, nullptr);
        const TopicInfo& row = same != nullptr ? *same : *first;
        const SolutionBundle bundle = Engine{}.solve({domain, topic, std::string(row.example), "", "manual"}, SolveOptions{});
        EXPECT_EQ(bundle.status, "success") << bundle.answer;
        for (const std::string& warning : bundle.warnings) EXPECT_EQ(warning.find("Unknown topic"), std::string::npos) << warning;
        if (same != nullptr) {
            const SolutionBundle own = Engine{}.solve(manual(*same, same->example), SolveOptions{});
            EXPECT_EQ(bundle.answer, own.answer);
            EXPECT_EQ(bundle.topic, own.topic);
        }
    }
}

}  // namespace
}  // namespace vantrel
