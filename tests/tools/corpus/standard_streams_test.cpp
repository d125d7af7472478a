#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/spawn.hpp"
#include "tools/corpus/corpus_files.hpp"

namespace vantrel::corpus {
namespace {

using namespace test_files;
using test_support::run_program;

// Every regular file below `root` by its path relative to `root`, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
    }
    return files;
}

// Each tool runs in a directory of its own with the same relative arguments, once with every
// standard stream open and once with standard input or error closed: its files are byte for
// byte the same, and its messages are the same on the streams left open. With standard output
// closed its lines are lost, and it fails as it does on a full disk.
TEST(StandardStreams, TheCorpusToolsWriteTheSameFilesWithAnyStreamClosed) {
    ScratchDir scratch;
    const auto run_in = [&](const std::string& name, const std::string& program, const std::vector<std::string>& args,
                            int closed) {
        fs::create_directories(scratch.path / name);
        return run_program(program, args, closed, scratch / name);
    };
    const auto generated = run_in("open", VANTREL_GENERATE_PATH, {"corpus", "1"}, -1);
    ASSERT_EQ(generated.status, 0) << generated.err;
    const auto compared = run_in("open", VANTREL_COMPARE_PATH, {"corpus", "0", "report.json"}, -1);
    ASSERT_EQ(compared.status, 0) << compared.err;
    const std::map<std::string, std::string> expected = tree(scratch.path / "open");
    ASSERT_EQ(expected.size(), 168u);  // 165 corpus files, the manifest, the uniqueness file, the report
    ASSERT_NE(expected.at("corpus/manifest.json").find("\"generator\""), std::string::npos);

    for (const int closed : {0, 2}) {
        const std::string name = "closed-" + std::to_string(closed);
        const auto generate = run_in(name, VANTREL_GENERATE_PATH, {"corpus", "1"}, closed);
        EXPECT_EQ(generate.status, 0) << closed;
        EXPECT_EQ(generate.out, generated.out) << closed;
        EXPECT_EQ(generate.err, "") << closed;
        const auto compare = run_in(name, VANTREL_COMPARE_PATH, {"corpus", "0", "report.json"}, closed);
        EXPECT_EQ(compare.status, 0) << closed;
        EXPECT_EQ(compare.out, compared.out) << closed;
        EXPECT_EQ(compare.err, "") << closed;
        const std::map<std::string, std::string> written = tree(scratch.path / name);
        EXPECT_EQ(written.size(), expected.size()) << closed;
        for (const auto& [file, bytes] : expected) {
            const auto found = written.find(file);
            ASSERT_NE(found, written.end()) << file << " closed " << closed;
            EXPECT_TRUE(found->second == bytes) << file << " differs with descriptor " << closed << " closed";
        }
    }
}

TEST(StandardStreams, TheCorpusToolsFailWhenTheirStandardOutputIsClosed) {
    ScratchDir scratch;
    const auto generate = run_program(VANTREL_GENERATE_PATH, {scratch / "corpus", "1"}, 1);
    EXPECT_EQ(generate.status, 1);
    EXPECT_EQ(generate.err, "Could not write standard output\n");
    ASSERT_EQ(run_program(VANTREL_GENERATE_PATH, {scratch / "corpus", "1"}).status, 0);
    const auto compare = run_program(VANTREL_COMPARE_PATH, {scratch / "corpus", "0", scratch / "report.json"}, 1);
    EXPECT_EQ(compare.status, 3);
    EXPECT_EQ(compare.err, "Could not write standard output\n");
    // The report comes before the summary line and is whole.
    EXPECT_NE(read_file(scratch / "report.json").find("\"overall_correct\": 165"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::corpus
