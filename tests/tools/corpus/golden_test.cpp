/*
 * Checks the golden corpus comparison tool from the outside: `compare` runs it on a directory, an
 * optional row maximum and an optional report path, and returns the exit status, standard output
 * and standard error. The status is 0 when every row matches, 1 when rows mismatch, 2 when the
 * corpus, its manifest or the arguments are unusable, and 3 when output cannot be written. A
 * `GoldenCompare` suite generates one corpus and gives each test its own copy to damage. The
 * `GoldenCompareCorpus` tests instead build small corpora by hand in their own scratch
 * directories.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "tools/corpus/corpus.hpp"
#include "tools/corpus/corpus_files.hpp"
#include "tools/corpus/text.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::corpus {
namespace {

using namespace std::string_literals;
using namespace test_files;
using workbench::Json;

// Builds the exact line written to standard output; mismatching is derived as checked minus
// matching, so summary(330, 329, 329, 330) reads "Compared 330 golden corpus cases: 329 matching,
// 1 mismatching; answers 329/330, verifications 330/330."
std::string summary(int checked, int matching, int answers, int verifications) {
    const std::string n = std::to_string(checked);
    return "Compared " + n + " golden corpus cases: " + std::to_string(matching) + " matching, " +
           std::to_string(checked - matching) + " mismatching; answers " + std::to_string(answers) + "/" + n +
           ", verifications " + std::to_string(verifications) + "/" + n + ".\n";
}

// One generated corpus of two rows per file (330 rows), copied afresh for every test that
// alters it.
class GoldenCompare : public testing::Test {
protected:
    // Generation runs once for the whole suite, with 2 rows per file; the manifest's own check
    // gives 55 topics × 3 difficulties × 2 rows = 330 rows.
    static void SetUpTestSuite() {
        pristine = new ScratchDir;
        ASSERT_EQ(generate({*pristine / "corpus", "2"}).status, 0);
    }
    // Runs after the last test of the suite, so every test has been able to copy from the pristine
    // corpus.
    static void TearDownTestSuite() {
        delete pristine;
        pristine = nullptr;
    }

    // The copy goes into this test's own scratch directory, so edits made by one test never reach
    // another. `corpus` is already set here because members are initialised before the constructor
    // body runs.
    GoldenCompare() { fs::copy(pristine->path / "corpus", corpus, fs::copy_options::recursive); }

    std::string path(const std::string& name) const { return corpus + "/" + name; }

    // Replaces the first occurrence of `from` in the file with `to`, or every one.
    void edit(const std::string& name, const std::string& from, const std::string& to, bool every = false) const {
        // With `every` false the loop below runs exactly once. When `every` is true, each search
        // restarts just past the inserted text, so a replacement that contains `from` is not
        // matched again. If `from` is absent, the ASSERT fails the test and returns before the
        // file is rewritten.
        std::string text = read_file(path(name));
        std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        for (; at != std::string::npos; at = every ? text.find(from, at + to.size()) : std::string::npos) {
            text.replace(at, from.size(), to);
        }
        write_file(path(name), text);
    }

    // Lives on the heap so that its creation and removal follow SetUpTestSuite and
    // TearDownTestSuite rather than static initialisation.
    static ScratchDir* pristine;
    ScratchDir scratch;
    // Depends on `scratch` being declared above it, since members are initialised in declaration
    // order.
    std::string corpus = scratch / "corpus";
};

ScratchDir* GoldenCompare::pristine = nullptr;

// The file the row-level tests damage. Its first row has the input "1*(5+6)", the expected answer
// "11" and the verification "verified_exact", as the edits below rely on.
const std::string numeric_easy = "algebra/numeric_evaluation/easy.jsonl";

// A clean run should give status 0, nothing on standard error, and a report with 55 topics and no
// mismatches.
TEST_F(GoldenCompare, AFreshCorpusMatchesEveryRow) {
    const ToolRun r = compare({corpus, "0", scratch / "report.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, summary(330, 330, 330, 330));
    const Json report = Json::parse(read_file(scratch / "report.json"));
    EXPECT_EQ(report.at("summary").at("overall_incorrect").number(), 0);
    EXPECT_EQ(report.at("topics").array().size(), 55u);
    double statuses = 0;
    // The counts per expected verification word must add up to the 330 rows, so no row is left out
    // of that section.
    for (const auto& [word, count] : report.at("expected_verification_statuses").object()) statuses += count.number();
    EXPECT_EQ(statuses, 330);
    // An empty array is written as "[  ]", with two spaces, and closes the document.
    EXPECT_NE(read_file(scratch / "report.json").find("\"mismatch_examples\": [  ]\n}\n"), std::string::npos);
}

TEST_F(GoldenCompare, AlteredRowsAreCountedListedAndSetTheStatus) {
    struct Case {
        std::string name;
        std::string from;
        std::string to;
        int status;
        std::string summary;
        std::string example;
        std::string err;
    };
    // `row0` keeps its trailing newline, so replacing it replaces the whole first line.
    const std::string row0 = read_file(path(numeric_easy)).substr(0, read_file(path(numeric_easy)).find('\n') + 1);
    const std::string first = path(numeric_easy) + ":1";
    // The expected "actual" answer for an unsolvable input is taken from the engine itself, so
    // this case does not depend on the wording of the engine's error.
    const std::string unsolvable =
        Engine{}.solve({"algebra", "numeric_evaluation", "1*(5+", "", "manual"}, SolveOptions{}).answer;
    const std::vector<Case> cases{
        {"answer", "\"expected_answer\":\"11\"", "\"expected_answer\":\"12\"", 1, summary(330, 329, 329, 330),
         first + " expected answer='12' actual='11'",
         "1 of 330 compared rows do not match the corpus; the first: " + first + " expected answer='12' actual='11'\n"},
        {"verification word", "\"verified_exact\"", "\"verified_numerical\"", 1, summary(330, 329, 330, 329),
         first + " expected verification='verified_numerical' actual='verified_exact'",
         "1 of 330 compared rows do not match the corpus; the first: " + first +
             " expected verification='verified_numerical' actual='verified_exact'\n"},
        {"answer and verification word", "\"expected_answer\":\"11\",\"expected_verification\":\"verified_exact\"",
         "\"expected_answer\":\"12\",\"expected_verification\":\"not_verified\"", 1, summary(330, 329, 329, 329),
         first + " expected answer='12' actual='11'; expected verification='not_verified' actual='verified_exact'",
         "1 of 330 compared rows do not match the corpus; the first: " + first +
             " expected answer='12' actual='11'; expected verification='not_verified' actual='verified_exact'\n"},
        {"input that no longer solves", "\"input\":\"1*(5+6)\"", "\"input\":\"1*(5+\"", 1, summary(330, 329, 329, 329),
         first + " expected status='success' actual='error'; expected answer='11' actual='" + unsolvable +
             "'; expected verification='verified_exact' actual='not_verified'",
         "1 of 330 compared rows do not match the corpus; the first: " + first +
             " expected status='success' actual='error'; expected answer='11' actual='" + unsolvable +
             "'; expected verification='verified_exact' actual='not_verified'\n"},
        // What the row quotes is shown whole in the report and on one line on standard error.
        {"answer with line breaks and an escape", "\"expected_answer\":\"11\"",
         "\"expected_answer\":\"1\\n1\\r\\u001b[2J\"", 1, summary(330, 329, 329, 330),
         first + " expected answer='1\n1\r\x1b[2J' actual='11'",
         "1 of 330 compared rows do not match the corpus; the first: " + first +
             " expected answer='1\\n1\\r\\u001b[2J' actual='11'\n"},
        {"broken line", row0, row0.substr(0, 150) + "\n", 2, summary(329, 329, 329, 329),
         first + " malformed corpus row", "Malformed corpus rows: 1; the first, " + first + ", ends before its closing '}'\n"},
        {"blank line", row0, row0 + "\n", 2, summary(330, 330, 330, 330), path(numeric_easy) + ":2 malformed corpus row",
         "Malformed corpus rows: 1; the first, " + path(numeric_easy) + ":2, is empty\n"},
        {"removed line", row0, "", 2, summary(329, 329, 329, 329),
         path(numeric_easy) + " has 1 rows, manifest.json states 2",
         "Corpus incomplete against manifest.json: 0 files missing, 1 files with fewer rows than stated\n"},
    };
    // Each case edits the unchanged file and restores it right after the run, before any
    // expectation is checked. An edit therefore never leaks into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = read_file(path(numeric_easy));
        edit(numeric_easy, c.from, c.to);
        const ToolRun r = compare({corpus, "0", scratch / "report.json"});
        write_file(path(numeric_easy), original);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.summary);
        EXPECT_EQ(r.err, c.err);
        // Every case leaves exactly one entry in `mismatch_examples`. In the line-break case that
        // entry keeps the raw bytes, while the standard error copy shows them escaped.
        const Json report = Json::parse(read_file(scratch / "report.json"));
        EXPECT_EQ(report.at("mismatch_examples").array(), Json::Array{c.example});
    }
}

TEST_F(GoldenCompare, AMissingFileMakesTheCorpusIncomplete) {
    fs::remove(path("circuit/mesh/hard.jsonl"));
    const ToolRun r = compare({corpus, "0", scratch / "report.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, summary(328, 328, 328, 328));
    EXPECT_EQ(r.err, "Corpus incomplete against manifest.json: 1 files missing, 0 files with fewer rows than stated\n");
    EXPECT_EQ(Json::parse(read_file(scratch / "report.json")).at("mismatch_examples").array(),
              Json::Array{path("circuit/mesh/hard.jsonl") + " missing (listed in manifest.json)"});
}

// A row the generator could not have written is malformed, whatever its answer: the run goes
// on, ends with status 2 and says why on standard error.
TEST_F(GoldenCompare, MalformedRowsSayWhyAndEndWithStatus2) {
    // `row0` is the first line with its newline, and `row1` is the rest of the file, which must
    // also end in a newline.
    const std::string original = read_file(path(numeric_easy));
    const std::string row0 = original.substr(0, original.find('\n') + 1);
    const std::string row1 = original.substr(row0.size());
    ASSERT_EQ(row1.back(), '\n');
    struct Case {
        std::string name;
        std::string file;
        int line;
        std::string why;
    };
    std::string not_utf8 = row0;
    // The bytes C3 28 form a UTF-8 lead byte followed by a byte that cannot continue it.
    not_utf8.insert(not_utf8.find("\"input\":\"") + 9, "\xC3\x28");
    // A control byte that the generator would have escaped, put raw at the start of the input.
    const std::size_t input_at = row0.find("\"input\":\"") + 9;
    // Byte positions in the messages count from 1. A byte inserted at offset `input_at` is
    // therefore reported as byte input_at + 1, and after a backslash as input_at + 2.
    const std::string at = std::to_string(input_at + 1);
    // Works on a copy of `row0`, so each case starts from the unchanged row.
    const auto raw_in_input = [&](const std::string& bytes) { return std::string(row0).insert(input_at, bytes); };
    // In every case exactly one of the two rows is malformed; the other row is still compared,
    // which is why the summary below is always 329.
    const std::vector<Case> cases{
        {"last line cut before its brace", row0 + row1.substr(0, row1.size() - 2), 2, "ends before its closing '}'"},
        {"an empty object", "{}\n" + row1, 1, "lacks the member \"domain\""},
        {"input not UTF-8", not_utf8 + row1, 1, "is not valid UTF-8"},
        {"bytes after the brace", row0.substr(0, row0.size() - 1) + " x\n" + row1, 1, "has bytes after its closing '}'"},
        {"a second row on the line", row0.substr(0, row0.size() - 1) + row0 + row1, 1, "has bytes after its closing '}'"},
        {"a carriage return", row0.substr(0, row0.size() - 1) + "\r\n" + row1, 1, "has bytes after its closing '}'"},
        {"a raw TAB in the input", raw_in_input("\t") + row1, 1, "has an unescaped control character (byte " + at + ")"},
        {"a raw 0x01 in the input", raw_in_input("\x01") + row1, 1,
         "has an unescaped control character (byte " + at + ")"},
        {"a raw NUL in the input", raw_in_input(std::string(1, '\0')) + row1, 1,
         "has an unescaped control character (byte " + at + ")"},
        {"a raw CR in the input", raw_in_input("\r") + row1, 1, "has an unescaped control character (byte " + at + ")"},
        {"a raw ESC after a backslash", raw_in_input("\\\x1b") + row1, 1,
         "has an unescaped control character (byte " + std::to_string(input_at + 2) + ")"},
    };
    // Only the directory is passed, so no report is written and only status, stdout and stderr are
    // checked.
    for (const Case& c : cases) {
        write_file(path(numeric_easy), c.file);
        const ToolRun r = compare({corpus});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, summary(329, 329, 329, 329)) << c.name;
        EXPECT_EQ(r.err, "Malformed corpus rows: 1; the first, " + path(numeric_easy) + ":" + std::to_string(c.line) +
                             ", " + c.why + "\n")
            << c.name;
    }
    // Restored once after all cases, because each case rewrites the whole file.
    write_file(path(numeric_easy), original);
}

// A manifest that contradicts itself vouches for nothing: the comparison stops before reading a
// row, with status 2 and the contradiction on standard error.
TEST_F(GoldenCompare, RefusesAManifestThatContradictsItself) {
    // The manifest text is kept so that every case below edits the original and not the previous
    // case's output.
    const std::string manifest = read_file(path("manifest.json"));
    const std::string refusal = "Corpus manifest is inconsistent: " + quoted_path(path("manifest.json")) + " (";
    const std::string simplification =
        "    {\"domain\": \"algebra\", \"topic\": \"simplification\", \"solver_backed\": true},\n";
    // The duplication case depends on this exact line, indentation included.
    ASSERT_NE(manifest.find(simplification), std::string::npos);
    // Replaces the first occurrence of `from` in a fresh copy of the manifest.
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = manifest;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The total is checked against topics × difficulties × rows, here 55 × 3 × 2 = 330. So 331 is
    // refused, and so is the string "330" even though it has the same digits. A repeated topic or
    // difficulty is refused as well.
    const std::vector<std::pair<std::string, std::string>> cases{
        {edited("\"total_cases\": 330", "\"total_cases\": 331"),
         "total_cases is 331, but its 55 topics × 3 difficulties × 2 rows make 330)"},
        {edited("\"total_cases\": 330", "\"total_cases\": \"330\""),
         "total_cases is \"330\", but its 55 topics × 3 difficulties × 2 rows make 330)"},
        {edited(simplification, simplification + simplification), "it lists the topic algebra/simplification twice)"},
        {edited("\"hard\"", "\"hard\", \"easy\""), "it lists the difficulty easy twice)"},
    };
    for (const auto& [text, why] : cases) {
        write_file(path("manifest.json"), text);
        const ToolRun r = compare({corpus, "0", scratch / "report.json"});
        EXPECT_EQ(r.status, 2) << why;
        EXPECT_EQ(r.out, "") << why;
        EXPECT_EQ(r.err, refusal + why + "\n");
        // The refusal comes before any report is written.
        EXPECT_FALSE(fs::exists(scratch / "report.json")) << why;
    }
    // Without its total the manifest is unreadable.
    write_file(path("manifest.json"), edited("\"total_cases\": 330,", ""));
    EXPECT_EQ(compare({corpus}).err, "Corpus manifest is unreadable: " + quoted_path(path("manifest.json")) +
                                         " (Missing field: total_cases)\n");
}

// A corpus cut at a row boundary compares cleanly row by row; only a manifest that lists every
// file the generator writes, with its row count, shows what is missing.
TEST_F(GoldenCompare, WithoutAManifestListingEveryTopicFileTheCorpusIsUnusable) {
    const std::string cut = read_file(path(numeric_easy));
    // The easy numeric file now holds only its first row. It still compares cleanly, so only the
    // manifest can reveal that it is short.
    write_file(path(numeric_easy), cut.substr(0, cut.find('\n') + 1));
    const std::string manifest = read_file(path("manifest.json"));

    // Without a manifest the rows are still compared and summed up (329), but the run ends with
    // status 2.
    fs::remove(path("manifest.json"));
    const ToolRun deleted = compare({corpus, "0", scratch / "report.json"});
    EXPECT_EQ(deleted.status, 2);
    EXPECT_EQ(deleted.out, summary(329, 329, 329, 329));
    EXPECT_EQ(deleted.err, "Corpus manifest is missing: " + quoted_path(path("manifest.json")) + "\n");

    // Each shorter list comes with the total it makes, so that the manifest agrees with itself.
    const auto with_total = [](std::string text, int total) {
        const std::string from = "\"total_cases\": 330";
        return text.replace(text.find(from), from.size(), "\"total_cases\": " + std::to_string(total));
    };
    // `open` points just past the 12 characters of "\"topics\": [\n", and `close` points at the
    // list's closing bracket. Joining the two halves empties the topic list.
    const std::size_t open = manifest.find("\"topics\": [\n") + 12;
    const std::size_t close = manifest.find("  ],\n  \"total_cases\"");
    // An empty list makes 0 rows, so the total is set to 0 and the manifest stays consistent. All
    // 55 × 3 = 165 files are then unlisted.
    write_file(path("manifest.json"), with_total(manifest.substr(0, open) + manifest.substr(close), 0));
    const ToolRun emptied = compare({corpus, "0", scratch / "report.json"});
    EXPECT_EQ(emptied.status, 2);
    EXPECT_EQ(emptied.out, summary(329, 329, 329, 329));
    EXPECT_EQ(emptied.err, "Corpus manifest does not list every topic file: 165 of 165 files unlisted\n");
    const Json examples = Json::parse(read_file(scratch / "report.json")).at("mismatch_examples");
    EXPECT_EQ(examples.array().at(0).string(), path(numeric_easy) + " not listed in manifest.json");

    // One topic or one difficulty left out of the lists.
    std::string one_topic = manifest;
    const std::string rk4 = "    {\"domain\": \"differential_equations\", \"topic\": \"rk4\", \"solver_backed\": true},\n";
    ASSERT_NE(one_topic.find(rk4), std::string::npos);
    // Dropping one topic leaves 54 × 3 × 2 = 324 rows and 3 unlisted files. The cut file is still
    // listed, so it is still reported short.
    one_topic.erase(one_topic.find(rk4), rk4.size());
    write_file(path("manifest.json"), with_total(one_topic, 324));
    EXPECT_EQ(compare({corpus}).err,
              "Corpus manifest does not list every topic file: 3 of 165 files unlisted\n"
              "Corpus incomplete against manifest.json: 0 files missing, 1 files with fewer rows than stated\n");
    std::string one_level = manifest;
    // Removes the 8 characters "\"easy\", " from the difficulty list, leaving 55 × 2 × 2 = 220
    // rows and all 55 easy files unlisted.
    one_level.replace(one_level.find("\"easy\", "), 8, "");
    write_file(path("manifest.json"), with_total(one_level, 220));
    // The cut file is an easy one, so it is no longer held to the stated row count.
    EXPECT_EQ(compare({corpus}).err, "Corpus manifest does not list every topic file: 55 of 165 files unlisted\n");

    // With the whole manifest, the cut file is found short.
    write_file(path("manifest.json"), manifest);
    const ToolRun whole = compare({corpus});
    EXPECT_EQ(whole.status, 2);
    EXPECT_EQ(whole.err, "Corpus incomplete against manifest.json: 0 files missing, 1 files with fewer rows than stated\n");
}

TEST_F(GoldenCompare, AFailedWriteOfTheSummaryIsAnError) {
    // Writes to /dev/full fail; the test is skipped where that device cannot be opened.
    std::ofstream full("/dev/full");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    std::ostringstream err;
    // Calls the tool's entry point directly with these streams, so the failed summary write can be
    // observed as status 3.
    EXPECT_EQ(golden_compare({corpus, "3"}, full, err), 3);
    EXPECT_EQ(err.str(), "Could not write standard output\n");
}

TEST_F(GoldenCompare, ListsTenExamplesAndCountsEveryMismatch) {
    // All rows of the three recursion files get wrong answers, and all rows of the three kmap
    // files get wrong verification words. That is 6 + 6 = 12 mismatching rows, leaving 318
    // matching, with 324 answers and 324 verifications correct.
    for (const std::string name : {"easy", "medium", "hard"}) {
        edit("programming/recursion/" + name + ".jsonl", "\"expected_answer\":\"fact", "\"expected_answer\":\"FACT", true);
        edit("logic/kmap/" + name + ".jsonl", "\"verified_", "\"not_", true);
    }
    const ToolRun r = compare({corpus, "0", scratch / "report.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summary(330, 318, 324, 324));
    const Json report = Json::parse(read_file(scratch / "report.json"));
    // The report keeps only ten examples while the counts cover all twelve mismatches.
    EXPECT_EQ(report.at("mismatch_examples").array().size(), 10u);
    EXPECT_EQ(r.err, "12 of 330 compared rows do not match the corpus; the first: " +
                         report.at("mismatch_examples").array().at(0).string() + "\n");
    EXPECT_EQ(report.at("summary").at("overall_incorrect").number(), 12);
    bool found = false;
    for (const Json& topic : report.at("topics").array()) {
        if (topic.at("topic").string() != "programming/recursion") continue;
        found = true;
        // Both recursion rows in each of the three files had their answers changed, so none of the
        // 6 are correct, but all 6 verifications still match.
        EXPECT_EQ(topic.at("answers_correct").number(), 0);
        EXPECT_EQ(topic.at("verification_correct").number(), 6);
    }
    EXPECT_TRUE(found);
}

TEST_F(GoldenCompare, AMaximumStopsAfterThatManyComparedRows) {
    // A leading zero is accepted, so "03" stops after three rows just as "3" does.
    for (const std::string maximum : {"3", "03"}) {
        const ToolRun r = compare({corpus, maximum});
        EXPECT_EQ(r.status, 0) << maximum;
        EXPECT_EQ(r.out, summary(3, 3, 3, 3)) << maximum;
    }
    // A maximum larger than the corpus simply compares every row.
    EXPECT_EQ(compare({corpus, "1000"}).out, summary(330, 330, 330, 330));
}

// A maximum is decimal digits alone: read from a prefix, "0x5" would compare every row and
// "5x" five.
TEST_F(GoldenCompare, RefusesAMaximumThatIsNotAWholeDecimalNumber) {
    // Whitespace, signs, other bases, exponents, trailing text and an embedded NUL are all
    // refused. 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value. The `s`
    // suffix keeps the NUL inside the last string.
    for (const std::string& maximum : std::vector<std::string>{"", "abc", "-1", "+-1", "18446744073709551616", "0x5", "5x", "1e3", "+5",
                                      " 5", "5 ", "\t5", "5.0", "3rows", " +3", "5\n", "5\0"s}) {
        const ToolRun r = compare({corpus, maximum});
        EXPECT_EQ(r.status, 2) << maximum;
        EXPECT_EQ(r.err, "maximum must be a whole number of rows in decimal digits (0 for no maximum)\n") << maximum;
        EXPECT_EQ(r.out, "") << maximum;
    }
    // 2^64 − 1 is still accepted as a maximum.
    EXPECT_EQ(compare({corpus, "18446744073709551615"}).status, 0);
}

// A word after REPORT is refused rather than ignored, before anything is read or written.
TEST_F(GoldenCompare, RefusesAnArgumentAfterTheReport) {
    const std::string usage = "; usage: vantrel-golden-compare [DIRECTORY [MAXIMUM [REPORT]]]\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{corpus, "0", scratch / "report.json", "extra"}, "Unexpected argument \"extra\"" + usage},
        {{corpus, "0x5", scratch / "report.json", ""}, "Unexpected argument \"\"" + usage},
        {{corpus, "0", scratch / "report.json", "a\nb\0\xC0"s, "more"}, "Unexpected argument \"a\\nb\\u0000\xEF\xBF\xBD\"" + usage},
    };
    for (const auto& [args, err] : cases) {
        const ToolRun r = compare(args);
        EXPECT_EQ(r.status, 2) << err;
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
        // Nothing is written when the arguments are refused.
        EXPECT_FALSE(fs::exists(scratch / "report.json"));
    }
}

TEST_F(GoldenCompare, AnUnreadableManifestMakesTheCorpusUnusable) {
    // A manifest cut off mid-object cannot be parsed.
    write_file(path("manifest.json"), "{\"per_topic_per_difficulty\": 2,");
    const ToolRun r = compare({corpus, "0", scratch / "report.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Only the prefix of the message is fixed, since the parser's own detail may vary; rfind at
    // position 0 tests for that prefix.
    EXPECT_EQ(r.err.rfind("Corpus manifest is unreadable: " + quoted_path(path("manifest.json")), 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(scratch / "report.json"));
}

TEST_F(GoldenCompare, AReportThatCannotBeWrittenStopsBeforeTheSummary) {
    write_file(scratch.path / "plain-file", "x");
    // A path under a regular file fails with the system's "Not a directory". The empty output
    // shows that the report is written before the summary.
    const ToolRun blocked = compare({corpus, "2", scratch / "plain-file/report.json"});
    EXPECT_EQ(blocked.status, 3);
    EXPECT_EQ(blocked.out, "");
    EXPECT_EQ(blocked.err, "Could not write report: " + scratch / "plain-file/report.json" + " (Not a directory)\n");

    // A folder that does not exist is not made: the path is more likely mistyped than new.
    const ToolRun missing = compare({corpus, "2", scratch / "new/dir/report.json"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Could not write report: " + scratch / "new/dir/report.json" + " (its folder does not exist)\n");
    EXPECT_FALSE(fs::exists(scratch / "new"));

    const std::string full = scratch / "full/report.json";
    // Continues only where the report path can be made to lead to /dev/full, so the write fails
    // for lack of space.
    if (!link_to_full_device(full)) GTEST_SKIP() << "no /dev/full here";
    const ToolRun r = compare({corpus, "2", full});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Could not write report: " + full + " (No space left on device)\n");
}

TEST(GoldenCompareCorpus, AMissingDirectoryIsRefused) {
    ScratchDir scratch;
    write_file(scratch.path / "file", "");
    // A path that does not exist and a path that is a regular file get the same refusal.
    for (const std::string& dir : {scratch / "absent", scratch / "file"}) {
        const ToolRun r = compare({dir, "0", scratch / "report.json"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Corpus directory not found: " + quoted_path(dir) + "\n");
    }
    EXPECT_FALSE(fs::exists(scratch / "report.json"));
}

// Every message quotes the paths it was given as they are, but on one line of valid UTF-8.
TEST(GoldenCompareCorpus, MessagesQuoteHostilePathsOnOneLine) {
    ScratchDir scratch;
    // Each name pairs raw bytes with how messages must show them. Line breaks and ESC are escaped
    // as in JSON. Invalid UTF-8 (an overlong form, an encoded surrogate, a truncated sequence) is
    // shown byte by byte in lowercase hex.
    const std::vector<std::pair<std::string, std::string>> names{
        {"line\nbreak", "line\\nbreak"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"escape\x1b[2J", "escape\\u001b[2J"},
        {"overlong\xC0\xAF", "overlong\\xc0\\xaf"},
        {"surrogate\xED\xA0\x80", "surrogate\\xed\\xa0\\x80"},
        {"cut\xE2\x82", "cut\\xe2\\x82"},
    };
    for (const auto& [name, shown] : names) {
        const ToolRun absent = compare({scratch / name});
        EXPECT_EQ(absent.status, 2) << shown;
        // `scratch / shown` builds the expected text with the escaped name in place of the real
        // one.
        EXPECT_EQ(absent.err, "Corpus directory not found: \"" + scratch / shown + "\"\n");

        // A directory of that name holding one malformed row and one that does not match.
        fs::create_directories(scratch.path / name);
        write_file(scratch.path / name / "rows.jsonl",
                   "{}\n"
                   R"({"domain":"algebra","topic":"numeric_evaluation","input":"1+1","expected_answer":"3\n3","expected_verification":"verified_exact"})"
                   "\n");
        const ToolRun compared = compare({scratch / name, "0", scratch / (name + "/report.json")});
        EXPECT_EQ(compared.status, 2) << shown;
        // Standard error carries three lines in order: the missing manifest, then the malformed
        // row, then the mismatches.
        EXPECT_EQ(compared.err, "Corpus manifest is missing: \"" + scratch / shown + "/manifest.json\"\n"
                                "Malformed corpus rows: 1; the first, " + scratch / shown +
                                    "/rows.jsonl:1, lacks the member \"domain\"\n"
                                "1 of 1 compared rows do not match the corpus; the first: " + scratch / shown +
                                    "/rows.jsonl:2 expected answer='3\\n3' actual='2'\n");
        // The report, a JSON document, keeps the texts whole.
        const Json report = Json::parse(read_file(scratch.path / name / "report.json"));
        // Entry 0 is the malformed row. In the report the answer keeps its raw newline, while the
        // path is only repaired into valid UTF-8.
        EXPECT_EQ(report.at("mismatch_examples").array().at(1).string(),
                  repair_utf8((scratch.path / name / "rows.jsonl").string()) + ":2 expected answer='3\n3' actual='2'");

        const ToolRun unwritable = compare({scratch / name, "0", scratch / (name + "/no/report.json")});
        EXPECT_EQ(unwritable.status, 3);
        // The message is taken from its last occurrence because earlier lines on standard error
        // come before it.
        EXPECT_EQ(unwritable.err.substr(unwritable.err.rfind("Could not write report: ")),
                  "Could not write report: " + scratch / shown + "/no/report.json (its folder does not exist)\n");
    }
}

TEST(GoldenCompareCorpus, AnEmptyDirectoryComparesNothingAndWritesEmptySections) {
    ScratchDir scratch;
    fs::create_directories(scratch.path / "empty");
    const ToolRun r = compare({scratch / "empty", "0", scratch / "report.json"});
    // Without a manifest nothing vouches for the corpus: it is unusable, but what was compared
    // is still summed up and reported.
    EXPECT_EQ(r.status, 2);
    // An empty directory gets both the missing-manifest message and a second line saying that
    // nothing was compared.
    EXPECT_EQ(r.err, "Corpus manifest is missing: " + quoted_path(scratch / "empty/manifest.json") +
                         "\nNo corpus row was compared under " + quoted_path(scratch / "empty") + "\n");
    EXPECT_EQ(r.out, summary(0, 0, 0, 0));
    // With no rows, each counter is 0 and every section is written empty.
    EXPECT_EQ(read_file(scratch / "report.json"),
              "{\n  \"schema_version\": \"1.0\",\n  \"kind\": \"golden_corpus_comparison\",\n  \"summary\": {\n"
              "    \"checked\": 0,\n    \"answers_correct\": 0,\n    \"answers_incorrect\": 0,\n"
              "    \"verification_correct\": 0,\n    \"verification_incorrect\": 0,\n    \"overall_correct\": 0,\n"
              "    \"overall_incorrect\": 0,\n    \"solver_errors\": 0\n  },\n"
              "  \"expected_verification_statuses\": {  },\n  \"topics\": [  ],\n  \"mismatch_examples\": [  ]\n}\n");
}

// A hand-made corpus without a manifest (so status 2 whatever the rows): only regular ".jsonl"
// files count, malformed lines are not compared, and the report lists its sections in key order.
TEST(GoldenCompareCorpus, HandMadeCorpusReportInFull) {
    ScratchDir scratch;
    const fs::path dir = scratch.path / "hand";
    fs::create_directories(dir / "sub");
    const std::string good_unit =
        R"({"domain":"engineering","topic":"unit_conversion","input":"2 kOhm Ohm","expected_answer":"2 kOhm = 2000 Ohm","expected_verification":"verified_numerical"})";
    const std::string wrong_sum =
        R"({"domain":"algebra","topic":"numeric_evaluation","input":"1+1","expected_answer":"3","expected_verification":"verified_exact"})";
    const std::string unknown =
        R"({"domain":"nowhere","topic":"x","input":"1","expected_answer":"?","expected_verification":"exotic"})";
    // Only sub/rows.jsonl is read: the upper-case extension, ".json" and ".jsonl.txt" are all
    // skipped. Its lines are one match, one non-JSON line, a wrong sum, and a row for an unknown
    // subject.
    write_file(dir / "sub/rows.jsonl", good_unit + "\nnot json at all\n" + wrong_sum + "\n" + unknown + "\n");
    write_file(dir / "IGNORED.JSONL", wrong_sum + "\n");
    write_file(dir / "ignored.json", wrong_sum + "\n");
    write_file(dir / "ignored.jsonl.txt", wrong_sum + "\n");
    const std::string report_path = scratch / "report.json";
    const ToolRun r = compare({dir.string(), "0", report_path});
    const std::string rows = (dir / "sub/rows.jsonl").string();
    EXPECT_EQ(r.status, 2);
    // Only the 3 lines that parse are compared, and 2 of them mismatch.
    EXPECT_EQ(r.err, "Corpus manifest is missing: " + quoted_path((dir / "manifest.json").string()) +
                         "\nMalformed corpus rows: 1; the first, " + rows +
                         ":2, does not begin with '{'\n2 of 3 compared rows do not match the corpus; the first: " + rows +
                         ":3 expected answer='3' actual='2'\n");
    // The wrong sum fails only on its answer, and the unknown row fails both. That gives 1
    // matching row, 1 correct answer and 2 correct verifications.
    EXPECT_EQ(r.out, summary(3, 1, 1, 2));
    // Statuses and topics are listed in key order. The unknown subject counts as one solver error.
    // Examples run in line order, with the malformed line included.
    EXPECT_EQ(read_file(report_path),
              "{\n  \"schema_version\": \"1.0\",\n  \"kind\": \"golden_corpus_comparison\",\n  \"summary\": {\n"
              "    \"checked\": 3,\n    \"answers_correct\": 1,\n    \"answers_incorrect\": 2,\n"
              "    \"verification_correct\": 2,\n    \"verification_incorrect\": 1,\n    \"overall_correct\": 1,\n"
              "    \"overall_incorrect\": 2,\n    \"solver_errors\": 1\n  },\n"
              "  \"expected_verification_statuses\": {\n    \"exotic\": 1,\n    \"verified_exact\": 1,\n    \"verified_numerical\": 1\n  },\n"
              "  \"topics\": [\n"
              "    {\"topic\": \"algebra/numeric_evaluation\", \"checked\": 1, \"answers_correct\": 0, "
              "\"verification_correct\": 1, \"overall_correct\": 0, \"solver_errors\": 0},\n"
              "    {\"topic\": \"engineering/unit_conversion\", \"checked\": 1, \"answers_correct\": 1, "
              "\"verification_correct\": 1, \"overall_correct\": 1, \"solver_errors\": 0},\n"
              "    {\"topic\": \"nowhere/x\", \"checked\": 1, \"answers_correct\": 0, \"verification_correct\": 0, "
              "\"overall_correct\": 0, \"solver_errors\": 1}\n  ],\n"
              "  \"mismatch_examples\": [\n    " +
                  quote(rows + ":2 malformed corpus row") + ",\n    " +
                  quote(rows + ":3 expected answer='3' actual='2'") + ",\n    " +
                  quote(rows + ":4 expected status='success' actual='error'; expected answer='?' actual='Unknown "
                               "subject; choose a supported topic from the catalog'; expected verification='exotic' "
                               "actual='not_verified'") +
                  "\n  ]\n}\n");

    // The malformed line is not counted toward the maximum: the two compared rows are the unit
    // conversion and the wrong sum.
    const ToolRun first_two = compare({dir.string(), "2"});
    EXPECT_EQ(first_two.out, summary(2, 1, 1, 2));
    EXPECT_EQ(first_two.status, 2);
}

TEST(GoldenCompareCorpus, FollowsLinksToFilesButNotToDirectories) {
    ScratchDir scratch;
    const fs::path dir = scratch.path / "linked";
    fs::create_directories(dir / "real");
    write_file(dir / "real/rows.jsonl",
               R"({"domain":"algebra","topic":"numeric_evaluation","input":"2*3","expected_answer":"6","expected_verification":"verified_exact"})"
               "\n");
    // The file link makes the same row count twice. The directory link is not entered, or the
    // count would be 3 instead of 2.
    fs::create_symlink(dir / "real/rows.jsonl", dir / "file-link.jsonl");
    fs::create_directory_symlink(dir / "real", dir / "directory-link");
    const ToolRun r = compare({dir.string()});
    EXPECT_EQ(r.status, 2) << r.err;  // no manifest
    EXPECT_EQ(r.out, summary(2, 2, 2, 2));
}

}  // namespace
}  // namespace vantrel::corpus
