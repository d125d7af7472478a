// Checks shared by the engine's test files: a bundle's text without its duration, a manual solve
// with the default options, the
// error-bundle check that every table of failure rows uses, the table of topic words and what
// each solves as, a bundle's rule ids, and a bundle's steps checked against a table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace vantrel::test_support {

// A bundle's JSON text without the digits of its measured duration, the one part that differs
// from run to run; read as text, so that it serves answers too large to parse as well.
inline std::string without_duration(std::string text) {
    const std::string key = "\"duration_ms\":";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return text;
    std::size_t end = at + key.size();
    while (end < text.size() && text[end] != ',' && text[end] != '}') ++end;
    return text.erase(at + key.size(), end - at - key.size());
}

inline SolutionBundle solve_manual(const std::string& domain, const std::string& topic, const std::string& input) {
    return Engine{}.solve({domain, topic, input, "", "manual"}, SolveOptions{});
}

// An error bundle carries the message as its answer and as its only warning.
inline void expect_error(const SolutionBundle& b, const std::string& message, const std::string& context = {}) {
    EXPECT_EQ(b.status, "error") << context;
    EXPECT_EQ(b.answer, message) << context;
    EXPECT_EQ(b.warnings, std::vector<std::string>{message}) << context;
}

// A solve whose topic word chooses what is solved and what the bundle is called.
struct TopicRow {
    const char* topic;
    const char* input;
    const char* answer;
    const char* bundle_topic;
};

// Solves every row with solve(topic, input) and expects status "success", the row's answer and
// bundle topic, and `domain`. Returns the bundles in row order for any further checks.
template <class Solve>
std::vector<SolutionBundle> expect_topic_rows(const std::vector<TopicRow>& rows, const std::string& domain, Solve solve) {
    std::vector<SolutionBundle> bundles;
    for (const TopicRow& row : rows) {
        const SolutionBundle b = solve(row.topic, row.input);
        const std::string context = std::string(row.topic) + ": " + row.input;
        EXPECT_EQ(b.status, "success") << context << " -> " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << context;
        EXPECT_EQ(b.topic, row.bundle_topic) << context;
        EXPECT_EQ(b.domain, domain) << context;
        bundles.push_back(b);
    }
    return bundles;
}

inline std::vector<std::string> rule_ids(const SolutionBundle& b) {
    std::vector<std::string> ids;
    for (const Step& s : b.steps) ids.push_back(s.rule_id);
    return ids;
}

// One expected step. A null field is not compared, so a row can pin only what matters.
struct StepRow {
    const char* rule_id;
    const char* explanation = nullptr;
    const char* expression = nullptr;
};

// Expects `steps` to begin with `rows`, field by field, in order; `context` names the case in
// failure messages. Steps after the table are not compared.
inline void expect_steps(const std::vector<Step>& steps, const std::vector<StepRow>& rows,
                         const std::string& context = {}) {
    ASSERT_GE(steps.size(), rows.size()) << context;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string where = context + " step " + std::to_string(i);
        if (rows[i].rule_id) {
            EXPECT_EQ(steps[i].rule_id, rows[i].rule_id) << where;
        }
        if (rows[i].explanation) {
            EXPECT_EQ(steps[i].explanation, rows[i].explanation) << where;
        }
        if (rows[i].expression) {
            EXPECT_EQ(steps[i].expression, rows[i].expression) << where;
        }
    }
}

}  // namespace vantrel::test_support
