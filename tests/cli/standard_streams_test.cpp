#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bundle_checks.hpp"
#include "support/spawn.hpp"

namespace vantrel {
namespace {

using test_support::run_program;
using test_support::without_duration;

// Started with standard input or error closed, the command answers as with all three open; the
// closed stream only loses what was meant for it. With standard output closed the answer is
// lost, and the command says so.
TEST(StandardStreams, TheCommandLineAnswersAlikeWithAnyStreamClosed) {
    const std::vector<std::vector<std::string>> commands = {
        {"capabilities"}, {"solve", "algebra", "numeric_evaluation", "2+3"}, {"auto", "what is 2 plus 3"}, {"bogus"}};
    for (const std::vector<std::string>& args : commands) {
        const auto reference = run_program(VANTREL_CLI_PATH, args);
        ASSERT_NE(reference.status, -1) << args[0];
        ASSERT_FALSE(reference.out.empty()) << args[0];
        for (const int closed : {0, 2}) {
            const auto run = run_program(VANTREL_CLI_PATH, args, closed);
            EXPECT_EQ(run.status, reference.status) << args[0] << " closed " << closed;
            EXPECT_EQ(without_duration(run.out), without_duration(reference.out)) << args[0] << " closed " << closed;
            EXPECT_EQ(run.err, closed == 2 ? "" : reference.err) << args[0] << " closed " << closed;
        }
        const auto without_output = run_program(VANTREL_CLI_PATH, args, 1);
        EXPECT_EQ(without_output.status, 1) << args[0];
        EXPECT_EQ(without_output.out, "") << args[0];
        EXPECT_EQ(without_output.err, "Could not write standard output\n") << args[0];
    }
}

}  // namespace
}  // namespace vantrel
