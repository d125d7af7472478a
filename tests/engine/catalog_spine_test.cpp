// Every catalog row is a promise that the topic exists end to end: its example solves through
// the engine's entry point, and the question interpreter knows the topic. A table that must
// cover every topic joins this walk, so a topic added in one place and forgotten in another
// fails here.
#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"
#include "engine/interpret/resolve.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vantrel
