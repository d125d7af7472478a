// Checks shared by the engine's test files: a manual solve with the default options, the
// error-bundle check that every table of failure rows uses, and a bundle's rule ids.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace vantrel::test_support {

inline SolutionBundle solve_manual(const std::string& domain, const std::string& topic, const std::string& input) {
    return Engine{}.solve({domain, topic, input, "", "manual"}, SolveOptions{});
}

// An error bundle carries the message as its answer and as its only warning.
inline void expect_error(const SolutionBundle& b, const std::string& message, const std::string& context = {}) {
    EXPECT_EQ(b.status, "error") << context;
    EXPECT_EQ(b.answer, message) << context;
    EXPECT_EQ(b.warnings, std::vector<std::string>{message}) << context;
}

inline std::vector<std::string> rule_ids(const SolutionBundle& b) {
    std::vector<std::string> ids;
    for (const Step& s : b.steps) ids.push_back(s.rule_id);
    return ids;
}

}  // namespace vantrel::test_support
