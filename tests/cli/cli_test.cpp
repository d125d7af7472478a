/*
 * Tests run_cli by calling it with string streams and checking its status, standard output and
 * standard error, and by starting the built program through /bin/sh with standard output full or
 * closed. Status 0 is an answer written, 1 a solve that did not succeed or output that could not
 * be written, and 2 a malformed command, which also prints the usage text. Every nonzero status
 * must come with a one-line reason on standard error that stays valid UTF-8 whatever bytes the
 * input held.
 */
#include "cli/cli.hpp"

#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "engine/interpret/interpret.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "support/bundle_checks.hpp"
#include "support/spawn.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel {
namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Collects everything run_cli writes into two string streams, so a test can compare whole outputs
// with the returned status.
CliRun run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_cli(args, out, err);
    return {status, out.str(), err.str()};
}

// Every usage text begins with these bytes; rfind(usage_start, 0) returns 0 only when the output
// starts with them.
const char* usage_start = "Vantrel — verified offline solver\n\nUsage:\n";

TEST(Cli, CapabilitiesPrintsTheDocumentAndALineFeed) {
    const CliRun r = run({"capabilities"});
    EXPECT_EQ(r.status, 0);
    // 1301 bytes including the final line feed; any word after the command makes it a usage error.
    EXPECT_EQ(r.out.size(), 1301u);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(run({"capabilities", "now"}).status, 2);
}

TEST(Cli, UsageTextAndStatuses) {
    const CliRun none = run({});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out,
              "Vantrel — verified offline solver\n\nUsage:\n  vantrel identify <question>\n  vantrel auto <natural "
              "question>\n  vantrel solve <domain> <topic> <input>\n  vantrel capabilities\n\nExamples:\n  vantrel solve "
              "algebra simplify '(x^2 - 1)/(x - 1)'\n  vantrel solve linear_algebra rref '1,2,5;3,4,11'\n  vantrel solve "
              "logic truth_table 'A & !B | C'\n  vantrel solve circuit voltage_divider '12 1000 2000'\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"help"}, {"solve", "units", "x"}, {"Solve", "units", "x", "1 V mV"}, {"Capabilities"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.rfind(usage_start, 0), 0u);
    }
}

TEST(Cli, SolveJoinsWordsAndReportsStatus) {
    // The words after the topic are joined with single spaces, so "2.2", "kOhm" and "Ohm" become
    // the input "2.2 kOhm Ohm".
    const CliRun ok = run({"solve", "engineering", "unit_conversion", "2.2", "kOhm", "Ohm"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("\"answer\":{\"text\":\"2.2 kOhm = 2200 Ohm\"}"), std::string::npos);
    EXPECT_EQ(ok.out.back(), '\n');

    const CliRun bad = run({"solve", "engineering", "unit_conversion", "5 V A"});
    // A solve that ends in error still writes its bundle to standard output; only the status
    // becomes 1.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("\"status\":\"error\""), std::string::npos);

    // An empty word keeps its separating spaces: "1  V" is still read as three tokens.
    EXPECT_EQ(run({"solve", "units", "t", "1", "", "V", "mV"}).status, 0);
    EXPECT_EQ(run({"solve", "geometry", "area", "1"}).status, 1);
}

TEST(Cli, IdentifyJoinsTheWordsAndAlwaysSucceeds) {
    const CliRun r = run({"identify", "what", "is", "2", "plus", "3"});
    EXPECT_EQ(r.status, 0);
    // The output is exactly the identification's JSON plus a line feed, and the question reads as
    // the input "2 + 3".
    EXPECT_EQ(r.out, identify("what is 2 plus 3").to_json() + "\n");
    EXPECT_NE(r.out.find("\"input\":\"2 + 3\""), std::string::npos);

    const CliRun refused = run({"identify", "[[1,2],[3,4]]"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.out.find("\"status\":\"needs_confirmation\""), std::string::npos);

    // Empty words keep their separating spaces; "auto" after the command is question text.
    EXPECT_EQ(run({"identify", "", "auto", ""}).out, identify(" auto ").to_json() + "\n");
    EXPECT_EQ(run({"identify", "capabilities"}).out, identify("capabilities").to_json() + "\n");
}

TEST(Cli, AutoSolvesTheQuestionAndReportsStatus) {
    const CliRun ok = run({"auto", "derivative", "of", "3x^4-2x+7"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("\"answer\":{\"text\":\"12x^3 - 2\"}"), std::string::npos);
    EXPECT_NE(ok.out.find("\"interpretation\":{\"status\":\"resolved\""), std::string::npos);
    EXPECT_EQ(ok.out.back(), '\n');

    const CliRun unresolved = run({"auto", "[[1,2],[3,4]]"});
    // A question that cannot be resolved still writes a bundle, with domain "auto", and exits with
    // status 1.
    EXPECT_EQ(unresolved.status, 1);
    EXPECT_NE(unresolved.out.find("\"domain\":\"auto\""), std::string::npos);

    const CliRun failed = run({"auto", "determinant", "of", "[[1,2,3],[4,5,6]]"});
    EXPECT_EQ(failed.status, 1);
    // The question resolves, but a 2 by 3 matrix has no determinant, and the engine's message
    // reaches the output.
    EXPECT_NE(failed.out.find("Determinant requires a square matrix"), std::string::npos);
}

TEST(Cli, IdentifyAndAutoNeedAQuestion) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"identify"}, {"auto"}, {"Identify", "x"}, {"AUTO", "x"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out.rfind(usage_start, 0), 0u) << args[0];
    }
}

// A stream that refuses every flush and, unless it `buffers`, every write: a full disk, met
// at once or only when the buffered answer is flushed.
class FullBuffer : public std::streambuf {
public:
    explicit FullBuffer(bool buffers) : buffers_(buffers) {}

protected:
    // No put area is ever set, so every character goes to overflow: without buffers each write
    // fails at once; with buffers the character is accepted and dropped, and the failure appears
    // only at the flush, where sync returns -1.
    int_type overflow(int_type c) override { return buffers_ ? traits_type::not_eof(c) : traits_type::eof(); }
    int sync() override { return -1; }

private:
    bool buffers_;
};

// One command of each kind, including the bare usage text and an unknown command, covering the
// usual statuses 0, 1 and 2.
const std::vector<std::vector<std::string>> every_command = {
    {"solve", "algebra", "numeric_evaluation", "2+3"}, {"solve", "geometry", "area", "1"},
    {"capabilities"}, {"auto", "what is 2 plus 3"}, {"identify", "what is 2 plus 3"}, {}, {"bogus"}};

TEST(Cli, EveryCommandReportsAnAnswerItCouldNotWrite) {
    for (const std::vector<std::string>& args : every_command) {
        const std::string name = args.empty() ? "(usage)" : args[0];
        for (const bool buffers : {false, true}) {
            FullBuffer full(buffers);
            std::ostream out(&full);
            std::ostringstream err;
            // Whatever the command's usual status, a failed write or flush turns it into 1 with a
            // fixed message on standard error.
            EXPECT_EQ(run_cli(args, out, err), 1) << name << " " << buffers;
            EXPECT_EQ(err.str(), "Could not write standard output\n") << name << " " << buffers;
        }
    }
}

// A standard output that is full or closed loses the answer, so every command fails and says so.
TEST(Cli, TheProgramFailsWhenItsOutputCannotBeWritten) {
    for (const std::string redirection : {"> /dev/full", ">&-"}) {
        for (std::vector<std::string> args : every_command) {
            const std::string name = args.empty() ? "(usage)" : args[0];
            // sh -c gets the program path as $0 and the words as $@; exec replaces the shell after
            // the redirection, so the status seen is the program's own. /dev/full makes every
            // write fail, and ">&-" starts the program with standard output closed.
            args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" " + redirection, VANTREL_CLI_PATH});
            const test_support::ProgramRun run = test_support::run_program("/bin/sh", args);
            EXPECT_EQ(run.status, 1) << name << " " << redirection;
            EXPECT_EQ(run.err, "Could not write standard output\n") << name << " " << redirection;
        }
    }
}

TEST(Cli, EveryStatusButZeroComesWithItsReason) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string unknown = "; the commands are identify, auto, solve and capabilities\n";
    // Successful runs, bare usage included, leave standard error empty; an unknown command is
    // quoted with its inner quote marks escaped.
    const std::vector<Row> rows = {
        {{}, 0, ""},
        {{"capabilities"}, 0, ""},
        {{"identify", "[[1,2],[3,4]]"}, 0, ""},
        {{"solve", "algebra", "numeric_evaluation", "2+3"}, 0, ""},
        {{"bogus"}, 2, "Unknown command \"bogus\"" + unknown},
        {{"Solve", "units", "x", "1 V mV"}, 2, "Unknown command \"Solve\"" + unknown},
        {{"say \"hi\""}, 2, "Unknown command \"say \\\"hi\\\"\"" + unknown},
        {{"capabilities", "now"}, 2, "Command \"capabilities\" takes no further words\n"},
        {{"identify"}, 2, "Command \"identify\" needs a question\n"},
        {{"auto"}, 2, "Command \"auto\" needs a question\n"},
        {{"solve"}, 2, "Command \"solve\" needs a domain, a topic and an input\n"},
        {{"solve", "units", "x"}, 2, "Command \"solve\" needs a domain, a topic and an input\n"},
        {{"solve", "geometry", "area", "1"}, 1,
         "Solve ended with status \"error\": Unknown subject; choose a supported topic from the catalog\n"},
        {{"auto", "determinant", "of", "[[1,2,3],[4,5,6]]"}, 1,
         "Solve ended with status \"error\": Determinant requires a square matrix\n"},
    };
    for (const Row& row : rows) {
        const std::string name = row.args.empty() ? "(usage)" : row.args[0];
        const CliRun r = run(row.args);
        EXPECT_EQ(r.status, row.status) << name;
        EXPECT_EQ(r.err, row.err) << name;
    }
    // A failed check names the evidence the bundle records.
    const CliRun failed = run({"solve", "differential_equations", "initial_value", "-1000 1e300 1"});
    ASSERT_EQ(failed.status, 1);
    const std::string evidence =
        workbench::Json::parse(failed.out, workbench::Json::byte_limit).at("verification").at("evidence").string();
    EXPECT_EQ(failed.err,
              "Solve ended with status \"verification_failed\": the answer failed its check: " + evidence + "\n");
}

// The reason quotes what the command was given, and the input may hold any bytes: whatever it
// holds, the reason stays one line of valid UTF-8 while the answer on standard output is the
// bundle as ever.
TEST(Cli, TheReasonIsOneLineOfValidUtf8WhateverTheInputHolds) {
    using namespace std::string_literals;
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string simplification = "Solve ended with status \"error\": Unexpected token near '!1";
    const std::string unknown = "; the commands are identify, auto, solve and capabilities\n";
    const std::vector<Row> rows = {
        {{"solve", "algebra", "simplification", "3!1 [e\xC0\xAF"}, 1, simplification + " [e\\xc0\\xaf'\n"},
        {{"solve", "algebra", "simplification", "3!1 [e\xE0\x80\xAF"}, 1, simplification + " [e\\xe0\\x80\\xaf'\n"},
        {{"solve", "algebra", "simplification", "3!1 [\xED\xA0\x80"}, 1, simplification + " [\\xed\\xa0\\x80'\n"},
        {{"solve", "algebra", "simplification", "3!1\n[e"}, 1, simplification + "\\n[e'\n"},
        {{"solve", "algebra", "simplification", "3!1\r\n[e"}, 1, simplification + "\\r\\n[e'\n"},
        {{"solve", "algebra", "simplification", "3!1\x1b[2J"}, 1, simplification + "\\u001b[2J'\n"},
        {{"solve", "algebra", "simplification", "3!1 [\xC3\xA9\xE2\x80\xA8"}, 1, simplification + " [\xC3\xA9\\u2028'\n"},
        {{"auto", "what is 2 \xFF plus"}, 1, "Solve ended with status \"error\": Unexpected token near '\\xff +'\n"},
        {{"bo\ngus"}, 2, "Unknown command \"bo\\ngus\"" + unknown},
        {{"bo\0gus"s}, 2, "Unknown command \"bo\\u0000gus\"" + unknown},
        {{"\xC0\xAF"}, 2, "Unknown command \"\xEF\xBF\xBD\xEF\xBF\xBD\"" + unknown},
    };
    for (const Row& row : rows) {
        const CliRun r = run(row.args);
        const std::string name = row.args.back();
        EXPECT_EQ(r.status, row.status) << name;
        EXPECT_EQ(r.err, row.err) << name;
        // The only line feed allowed is the one that ends the reason.
        EXPECT_TRUE(is_valid_utf8(r.err)) << name;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << name;
        if (row.status == 1) {
            SolveOptions options;
            const std::string input = row.args.back();
            // The bundle on standard output must equal what the engine gives for the same problem
            // run directly; durations are removed first since they differ between runs.
            const ProblemSpec spec = row.args[0] == "auto" ? ProblemSpec{"auto", "auto", input, "", "auto"}
                                                           : ProblemSpec{row.args[1], row.args[2], input, "", "manual"};
            EXPECT_EQ(test_support::without_duration(r.out), test_support::without_duration(Engine{}.solve(spec, options).to_json() + "\n")) << name;
        }
    }
    // The program itself writes the same line.
    const test_support::ProgramRun program =
        test_support::run_program(VANTREL_CLI_PATH, {"solve", "algebra", "simplification", "3!1 [e\xC0\xAF"});
    EXPECT_EQ(program.status, 1);
    EXPECT_EQ(program.err, rows[0].err);
}

}  // namespace
}  // namespace vantrel
