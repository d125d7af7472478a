// The message of the std::runtime_error an action throws, for tables of failure rows.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vantrel::test_support {

// Returns "(no failure)" when the action completes, so a missing refusal reads plainly in
// the test's output.
template <class Action>
std::string failure_message(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no failure)";
}

// Expects the action to throw exactly `message`.
template <class Action>
void expect_failure(Action&& action, const std::string& message, const std::string& context = {}) {
    EXPECT_EQ(failure_message(action), message) << context;
}

}  // namespace vantrel::test_support
