/*
 * Tests the corpus generator end to end through the in-process `generate` runner: the argument
 * checks that refuse before any file exists, the layout and bytes of the topic files, manifest and
 * uniqueness report, and the error paths when a file, directory or standard output cannot be
 * written. Each test works under its own ScratchDir, and most read the written files back with
 * `read_file` and `lines_of`. The expected files are walked in `topics()` order, and within each
 * topic in `difficulties` order, the same order the generator's progress lines and uniqueness
 * entries follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "engine/engine.hpp"
#include "tools/corpus/corpus.hpp"
#include "tools/corpus/templates.hpp"
#include "tools/corpus/text.hpp"
#include "tools/corpus/corpus_files.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::corpus {
namespace {

using namespace std::string_literals;
using namespace test_files;
using workbench::Json;

// The total is 165 cases per unit of count, one per topic and difficulty file; a count of 1 reads
// "Generated 165 ...", and a count of 3 reads "Generated 495 ...".
std::string summary(const std::string& dir, int count) {
    return "Generated " + std::to_string(165 * count) + " solver-backed deterministic cases in " + quoted_path(dir) +
           " (" + std::to_string(count) + " per topic × difficulty).\n";
}

// The path of one topic's file relative to the corpus root, as "domain/topic/difficulty.jsonl";
// the tests use it both to open the file and to label failures.
std::string file_name(const Topic& t, std::string_view difficulty) {
    return std::string(t.domain) + "/" + std::string(t.topic) + "/" + std::string(difficulty) + ".jsonl";
}

// FNV-1a over the file's bytes.
std::uint64_t hash_of(const std::string& bytes) {
    // The standard 64-bit FNV offset basis; each byte is xored in and then multiplied by the FNV
    // prime, with wraparound modulo 2^64.
    std::uint64_t h = 14695981039346656037u;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h;
}

// Keys are paths relative to `root`, so two corpora written under different roots compare equal
// when their files match; the ordered map makes the comparison independent of directory iteration
// order.
std::map<std::string, std::uint64_t> hashes(const fs::path& root) {
    std::map<std::string, std::uint64_t> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) found[entry.path().lexically_relative(root).string()] = hash_of(read_file(entry));
    }
    return found;
}

// A count is decimal digits alone: a number read from a prefix, with a sign, a blank, an
// exponent or another base, would make a corpus of a size nobody asked for.
TEST(GenerateTests, RefusesACountThatIsNotAWholeDecimalNumberFrom1To20000BeforeWritingAnything) {
    // Every case uses the same missing directory, and each must leave it uncreated. "5\0" carries
    // an embedded NUL, so a reader that stops at the first NUL would wrongly accept it.
    ScratchDir scratch;
    for (const std::string& count : std::vector<std::string>{"0", "00", "20001", "abc", "", " ", "-5", "-0", "+-3", "x12", "99999999999999999999",
                                    "1e3", "5x", "+5", "+1", " 5", "5 ", "\t5", "0x5", "5.0", "5\n", "5\0"s, "\xD9\xA5"}) {
        const ToolRun r = generate({scratch / "corpus", count});
        EXPECT_EQ(r.status, 2) << count;
        EXPECT_EQ(r.err, "count must be 1–20000\n") << count;
        EXPECT_EQ(r.out, "") << count;
        EXPECT_FALSE(fs::exists(scratch / "corpus")) << count;
    }
}

TEST(GenerateTests, ReadsTheCountAsAWholeDecimalNumber) {
    ScratchDir scratch;
    // Leading zeros are accepted; each run rewrites the same directory, and the manifest must
    // record the value 1.
    for (const std::string count : {"1", "01", "0001"}) {
        const ToolRun r = generate({scratch / "c", count});
        EXPECT_EQ(r.status, 0) << count << r.err;
        EXPECT_EQ(Json::parse(read_file(scratch / "c/manifest.json")).at("per_topic_per_difficulty").number(), 1)
            << count;
    }
}

// A word after the count is refused rather than ignored, and the refusal quotes it on one line.
TEST(GenerateTests, RefusesAnArgumentAfterTheCountBeforeWritingAnything) {
    ScratchDir scratch;
    const std::string usage = "; usage: vantrel-generate-tests [DIRECTORY [COUNT]]\n";
    // The last case checks the escaping of the quoted word: newline, carriage return and NUL
    // appear as JSON-style escapes, and each of the two invalid UTF-8 bytes becomes the same
    // three-byte sequence. The "0" case shows the extra argument is reported rather than the bad
    // count.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{scratch / "corpus", "1", "ignored"}, "Unexpected argument \"ignored\"" + usage},
        {{scratch / "corpus", "1", "", "more"}, "Unexpected argument \"\"" + usage},
        {{scratch / "corpus", "0", "extra"}, "Unexpected argument \"extra\"" + usage},
        {{scratch / "corpus", "1", "a\nb\r\0c\xC0\xAF"s}, "Unexpected argument \"a\\nb\\r\\u0000c\xEF\xBF\xBD\xEF\xBF\xBD\"" + usage},
    };
    for (const auto& [args, err] : cases) {
        const ToolRun r = generate(args);
        // args[2] is the count, which labels the case.
        EXPECT_EQ(r.status, 2) << args[2];
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(scratch / "corpus"));
    }
}

TEST(GenerateTests, CountOfOneWritesEveryFileTheManifestAndTheSummary) {
    ScratchDir scratch;
    const std::string dir = scratch / "out";
    const ToolRun r = generate({dir, "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The expected standard output is rebuilt here in generation order: one progress line per
    // file, with 1 distinct input out of 1 row.
    std::string progress;
    std::string manifest_topics;
    std::size_t files = 0;
    for (const Topic& t : topics()) {
        for (const std::string_view d : difficulties) {
            progress += std::string(t.domain) + "/" + std::string(t.topic) + "/" + std::string(d) +
                        ": 1 distinct inputs / 1 rows\n";
            const std::vector<std::string> rows = lines_of(read_file(dir + "/" + file_name(t, d)));
            ASSERT_EQ(rows.size(), 1u) << file_name(t, d);
            // rfind with a start of 0 is a prefix test: the row must open with these fields in
            // this order. The input and answer that follow vary by topic.
            EXPECT_EQ(rows[0].rfind("{\"id\":\"" + std::string(t.domain) + "." + std::string(t.topic) + "." +
                                        std::string(d) + ".0\",\"domain\":\"" + std::string(t.domain) +
                                        "\",\"topic\":\"" + std::string(t.topic) + "\",\"difficulty\":\"" +
                                        std::string(d) + "\",\"source\":\"deterministic_regression_snapshot\",\"input\":\"",
                                    0),
                      0u)
                << rows[0];
            ++files;
        }
        manifest_topics += std::string(manifest_topics.empty() ? "" : ",\n") + "    {\"domain\": \"" +
                           std::string(t.domain) + "\", \"topic\": \"" + std::string(t.topic) +
                           "\", \"solver_backed\": true}";
    }
    // One file per topic and difficulty pair.
    EXPECT_EQ(files, 165u);
    EXPECT_EQ(r.out, progress + summary(dir, 1));
    // One row is pinned in full, so that the answer and verification fields are checked byte for
    // byte at least once.
    EXPECT_EQ(read_file(dir + "/algebra/numeric_evaluation/easy.jsonl"),
              "{\"id\":\"algebra.numeric_evaluation.easy.0\",\"domain\":\"algebra\",\"topic\":\"numeric_evaluation\","
              "\"difficulty\":\"easy\",\"source\":\"deterministic_regression_snapshot\",\"input\":\"1*(5+6)\","
              "\"expected_answer\":\"11\",\"expected_verification\":\"verified_exact\"}\n");
    EXPECT_EQ(read_file(dir + "/manifest.json"),
              "{\n  \"schema_version\": \"2.0\",\n  \"per_topic_per_difficulty\": 1,\n  \"difficulty_levels\": "
              "[\"easy\", \"medium\", \"hard\"],\n  \"oracle\": \"same-engine regression snapshot; NOT an independent "
              "correctness oracle\",\n  \"topics\": [\n" +
                  manifest_topics +
                  "\n  ],\n  \"total_cases\": 165,\n  \"generator\": \"vantrel-generate-tests\"\n}\n");
    // Six header lines, one line per topic, and four closing lines; with 165 files over three
    // difficulties that is 55 topics, giving 6 + 55 + 4 = 65.
    EXPECT_EQ(lines_of(read_file(dir + "/manifest.json")).size(), 65u);
}

// Every row is the document the generic writer makes of a fresh solve of its input, so the
// bytes the generator frames by hand (names, escaping, order) are the ones it always wrote.
TEST(GenerateTests, EveryRowIsTheWrittenDocumentOfAFreshSolve) {
    ScratchDir scratch;
    const std::string dir = scratch / "rows";
    ASSERT_EQ(generate({dir, "3"}).status, 0);
    for (const Topic& t : topics()) {
        for (const std::string_view d : difficulties) {
            const std::vector<std::string> rows = lines_of(read_file(dir + "/" + file_name(t, d)));
            ASSERT_EQ(rows.size(), 3u) << file_name(t, d);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // value() throws if a row lacks an "input" field, which fails the test with an
                // exception.
                const std::string input = field(rows[i], "input").value();
                const SolutionBundle bundle =
                    Engine{}.solve({std::string(t.domain), std::string(t.topic), input, "", "manual"}, SolveOptions{});
                std::string expected;
                // The writer appends into `expected`, so the finished string holds exactly one
                // compact object, with no trailing newline; lines_of already removed the newline
                // from each row.
                JsonWriter w(expected);
                w.begin_object().member("id", std::string(t.domain) + "." + std::string(t.topic) + "." +
                                                  std::string(d) + "." + std::to_string(i));
                w.member("domain", t.domain).member("topic", t.topic).member("difficulty", d);
                w.member("source", "deterministic_regression_snapshot").member("input", input);
                w.member("expected_answer", bundle.answer);
                w.member("expected_verification", verification_name(bundle.verification.status)).end_object();
                EXPECT_EQ(rows[i], expected);
            }
        }
    }
}

TEST(GenerateTests, TwoRunsWithTheSameArgumentsGiveByteIdenticalFiles) {
    ScratchDir scratch;
    ASSERT_EQ(generate({scratch / "a", "3"}).status, 0);
    ASSERT_EQ(generate({scratch / "b", "3"}).status, 0);
    const std::map<std::string, std::uint64_t> a = hashes(scratch.path / "a");
    // 165 topic files plus manifest.json and uniqueness.json.
    EXPECT_EQ(a.size(), 167u);
    EXPECT_EQ(a, hashes(scratch.path / "b"));
    // A rerun over an existing corpus replaces its files rather than appending to them.
    ASSERT_EQ(generate({scratch / "a", "3"}).status, 0);
    EXPECT_EQ(a, hashes(scratch.path / "a"));
}

TEST(GenerateTests, UniquenessCountsTheDistinctInputsOfEachFile) {
    ScratchDir scratch;
    const std::string dir = scratch / "u";
    ASSERT_EQ(generate({dir, "14"}).status, 0);
    const std::string text = read_file(dir + "/uniqueness.json");
    // The report opens with its meaning text and the first file's entry; the unique count is left
    // open because it depends on the generated inputs.
    EXPECT_EQ(text.rfind("{\"meaning\":\"Distinct input strings, not independent correctness oracles. Some finite "
                         "Boolean/factorial families necessarily repeat.\",\"files\":[{\"topic\":\"algebra/"
                         "numeric_evaluation\",\"difficulty\":\"easy\",\"rows\":14,\"unique_inputs\":",
                         0),
              0u);
    // With 14 rows, this family has only 13 distinct inputs, so one repeat is expected here.
    EXPECT_NE(text.find("{\"topic\":\"programming/recursion\",\"difficulty\":\"easy\",\"rows\":14,\"unique_inputs\":13}"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 3), "]}\n");
    // No blank follows the "files" key anywhere, so the list is written compact, unlike the
    // indented manifest.
    EXPECT_EQ(text.find(' ', text.find("\"files\"")), std::string::npos);

    const Json document = Json::parse(text);
    const Json::Array& entries = document.at("files").array();
    ASSERT_EQ(entries.size(), 165u);
    std::size_t at = 0;
    for (const Topic& t : topics()) {
        for (const std::string_view d : difficulties) {
            const Json& entry = entries[at++];
            EXPECT_EQ(entry.at("topic").string(), std::string(t.domain) + "/" + std::string(t.topic));
            EXPECT_EQ(entry.at("difficulty").string(), d);
            EXPECT_EQ(entry.at("rows").number(), 14);
            std::set<std::string> inputs;
            for (const std::string& row : lines_of(read_file(dir + "/" + file_name(t, d)))) {
                inputs.insert(field(row, "input").value());
            }
            // The reported count must equal the number of distinct input strings actually present
            // in that file.
            EXPECT_EQ(entry.at("unique_inputs").number(), static_cast<double>(inputs.size())) << file_name(t, d);
        }
    }
}

TEST(GenerateTests, AFullDeviceEndsTheRunWithTheFileNamedAndNoSummary) {
    struct Case {
        std::string file;
        int count;
        std::optional<std::string> last_progress;  // the last progress line, when the buffer size does not decide it
    };
    // Each case turns one output path into a link to /dev/full, so that the write to that one file
    // fails. `count` 200 makes the first file large enough to fail while rows are still being
    // written, rather than on closing.
    const std::vector<Case> cases{
        {"manifest.json", 1, "engineering/unit_conversion/hard: 1 distinct inputs / 1 rows\n"},
        {"uniqueness.json", 1, std::nullopt},  // fails once its buffer first fills
        {"algebra/numeric_evaluation/easy.jsonl", 1, ""},    // fails on closing
        {"algebra/numeric_evaluation/easy.jsonl", 200, ""},  // fails on a write of a later row
        {"engineering/unit_conversion/hard.jsonl", 1, "engineering/unit_conversion/medium: 1 distinct inputs / 1 rows\n"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const std::string dir = scratch / "full";
        // GTEST_SKIP returns from the whole test, so on a system without /dev/full no later case
        // runs either.
        if (!link_to_full_device(dir + "/" + c.file)) GTEST_SKIP() << "no /dev/full here";
        const ToolRun r = generate({dir, std::to_string(c.count)});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, "Could not write file: " + quoted_path(dir + "/" + c.file) + "\n") << c.file;
        // No summary line may appear once any write has failed.
        EXPECT_EQ(r.out.find("Generated"), std::string::npos) << c.file;
        if (c.last_progress) {
            // The start of size() - 2 skips the final newline, so this finds the break before the
            // last line. On empty output the start wraps around, rfind returns npos, and substr(0)
            // gives "", which the cases that fail on the first file expect.
            const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
            EXPECT_EQ(r.out.substr(last == std::string::npos ? 0 : last + 1), *c.last_progress) << c.file;
        }
    }
}

TEST(GenerateTests, AFailedWriteOfStandardOutputEndsTheRun) {
    // The stream opens, but its buffered writes fail when they are flushed, so the failure shows
    // at the first progress line.
    std::ofstream full("/dev/full");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    ScratchDir scratch;
    std::ostringstream err;
    // The generator is called directly here, so standard output can be this failing stream.
    EXPECT_EQ(generate_tests({scratch / "corpus", "1"}, full, err), 1);
    EXPECT_EQ(err.str(), "Could not write standard output\n");
    // The first progress line already failed: the run stopped after the first file.
    EXPECT_TRUE(fs::exists(scratch / "corpus/algebra/numeric_evaluation/easy.jsonl"));
    EXPECT_FALSE(fs::exists(scratch / "corpus/algebra/numeric_evaluation/medium.jsonl"));
}

TEST(GenerateTests, ADirectoryThatCannotBeCreatedEndsTheRun) {
    ScratchDir scratch;
    write_file(scratch.path / "plain-file", "x");
    // A parent that is a regular file blocks the root directory itself, so nothing is generated
    // and no progress line is printed.
    const ToolRun blocked_root = generate({scratch / "plain-file/corpus", "1"});
    EXPECT_EQ(blocked_root.status, 1);
    // Only the prefix is fixed; the reason after " (" is the system's message.
    EXPECT_EQ(blocked_root.err.rfind("Could not create directory: " + quoted_path(scratch / "plain-file/corpus") + " (", 0),
              0u)
        << blocked_root.err;
    EXPECT_EQ(blocked_root.out, "");

    const std::string dir = scratch / "corpus";
    fs::create_directories(dir);
    // A regular file named "circuit" blocks only the circuit domain, so earlier topics are written
    // and reported before the run stops.
    write_file(dir + "/circuit", "not a directory");
    const ToolRun blocked_topic = generate({dir, "1"});
    EXPECT_EQ(blocked_topic.status, 1);
    EXPECT_EQ(blocked_topic.err.rfind("Could not create directory: " + quoted_path(dir + "/circuit/voltage_divider"), 0),
              0u)
        << blocked_topic.err;
    // Progress lines for topics generated before the blocked one must still have been printed.
    EXPECT_NE(blocked_topic.out.find("logic/sequential/hard: 1 distinct inputs / 1 rows\n"), std::string::npos);
    EXPECT_EQ(blocked_topic.out.find("Generated"), std::string::npos);
}

// The path is quoted as given, but the message stays one line of valid UTF-8 whatever it holds.
TEST(GenerateTests, AMessageQuotesAHostilePathOnOneLine) {
    ScratchDir scratch;
    write_file(scratch.path / "plain-file", "x");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"line\nbreak", "line\\nbreak"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"bell\x07", "bell\\u0007"},
        {"overlong\xC0\xAF", "overlong\\xc0\\xaf"},
        {"cut\xE2\x82", "cut\\xe2\\x82"},
        {"quote\"back\\slash", "quote\\\"back\\\\slash"},
    };
    for (const auto& [name, shown] : cases) {
        // Each hostile name sits under the plain file, so directory creation fails and the error
        // message has to quote the name.
        const ToolRun r = generate({scratch / ("plain-file/" + name), "1"});
        EXPECT_EQ(r.status, 1) << shown;
        // The message must escape the name as `shown` and still end in the system's reason, all on
        // a single line.
        EXPECT_EQ(r.err, "Could not create directory: \"" + scratch / "plain-file/" + shown + "\" (Not a directory)\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace vantrel::corpus
