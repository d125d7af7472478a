/*
 * Generates the regression corpus. For each topic and each difficulty level, it builds count
 * problem inputs from a seeded template, solves each one with the engine, and writes the rows as
 * JSON lines to DIRECTORY/domain/topic/<difficulty>.jsonl. Rows collect in a reused scratch batch
 * and reach disk through OutputFile, which throws on the first failed write or close. SummaryFiles
 * opens manifest.json and uniqueness.json at the start and appends each file's and each topic's
 * entry as soon as it is done, closing both JSON objects only after the last file. Bad arguments
 * give status 2; any error thrown during generation gives status 1.
 */
#include "tools/corpus/corpus.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "tools/corpus/distinct.hpp"
#include "tools/corpus/templates.hpp"
#include "tools/corpus/text.hpp"

namespace vantrel::corpus {
namespace {

namespace fs = std::filesystem;

constexpr int default_count = 5000;
// golden_compare's read_manifest reads per_topic_per_difficulty with the bounds 1 and 20000, so
// this limit and that one must move together.
constexpr int max_count = 20000;

// Missing parents are created too, and an existing directory is not an error; a failure becomes an
// exception that generate_tests reports with status 1.
void make_directory(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        throw std::runtime_error("Could not create directory: " + quoted_path(directory.string()) + " (" +
                                 error.message() + ")");
    }
}

// An output file whose every write and whose close are checked, so that a full disk or a
// failing device stops the run instead of leaving a silently short corpus.
class OutputFile {
public:
    // The file is opened with truncation, so a rerun replaces an older file instead of appending
    // to it; a file that cannot be opened throws at once.
    explicit OutputFile(fs::path path)
        : path_(std::move(path)), stream_(path_, std::ios::binary | std::ios::trunc) {
        check();
    }

    void write(std::string_view text) {
        stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
        check();
    }

    // Closing flushes what the stream still buffers, so a full disk may show only here; callers
    // must call close, because the destructor reports nothing.
    void close() {
        stream_.close();
        check();
    }

private:
    void check() const {
        if (!stream_) throw std::runtime_error("Could not write file: " + quoted_path(path_.string()));
    }

    fs::path path_;
    std::ofstream stream_;
};

// The bytes of every row of one file around the row's own parts: its index, its input, its
// answer and its verification word. The names need no escaping.
struct RowFrame {
    std::string before_index;  // {"id":"domain.topic.difficulty.
    std::string before_input;  // ","domain":"... up to ,"input":"

    // Built once per file so each row only copies two fixed prefixes; for
    // algebra/linear_equations, the id of row 7 becomes "algebra.linear_equations.<difficulty>.7".
    RowFrame(const Topic& topic, std::string_view difficulty) {
        before_index.append("{\"id\":\"").append(topic.domain).append(1, '.').append(topic.topic);
        before_index.append(1, '.').append(difficulty).append(1, '.');
        before_input.append("\",\"domain\":\"").append(topic.domain).append("\",\"topic\":\"").append(topic.topic);
        before_input.append("\",\"difficulty\":\"").append(difficulty);
        before_input.append("\",\"source\":\"deterministic_regression_snapshot\",\"input\":\"");
    }

    // Appends one row and its line feed.
    void append(std::string& out, int index, std::string_view input, const SolutionBundle& bundle) const {
        out += before_index;
        // Any int needs at most 11 characters, so 16 always holds the decimal index.
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
        out += before_input;
        // Input and answer come from the templates and the solver and may hold quotes or
        // backslashes, so both are escaped; the verification word is appended as it is.
        append_json_escaped(out, input);
        out += "\",\"expected_answer\":\"";
        append_json_escaped(out, bundle.answer);
        out += "\",\"expected_verification\":\"";
        out += verification_name(bundle.verification.status);
        out += "\"}\n";
    }
};

// Rows are handed to the file in batches of about this many bytes.
constexpr std::size_t batch_bytes = std::size_t{1} << 16;

// The storage every corpus file uses in turn, kept from file to file.
struct FileScratch {
    // Cleared for each file; it counts the distinct input strings that file produced.
    DistinctTexts distinct;
    // Reused so that its reserved capacity survives from file to file.
    std::string batch;
};

// Writes one corpus file and returns its number of distinct inputs.
std::size_t write_corpus_file(const fs::path& directory, int topic_index, int difficulty, int count,
                              FileScratch& scratch) {
    const Topic& topic = topics()[static_cast<std::size_t>(topic_index)];
    const std::string_view difficulty_text = difficulties[static_cast<std::size_t>(difficulty)];
    OutputFile file(directory / (std::string(difficulty_text) + ".jsonl"));
    // Seeded afresh for each file from file_seed, so one file's draws do not carry over into the
    // next.
    std::mt19937_64 engine(file_seed(topic_index, difficulty));
    DistinctTexts& distinct = scratch.distinct;
    distinct.clear();
    const Engine solver;
    const SolveOptions options;
    // Only input changes from row to row; ProblemTemplate::write clears and refills it, keeping
    // its capacity.
    ProblemSpec spec{std::string(topic.domain), std::string(topic.topic), "", "", "manual"};
    const RowFrame frame(topic, difficulty_text);
    const ProblemTemplate problems(topic);
    std::string& batch = scratch.batch;
    batch.clear();
    for (int index = 0; index < count; ++index) {
        // Each call takes exactly two draws, so the row index and the engine position stay in
        // step.
        problems.write(spec.input, engine, difficulty, index);
        distinct.add(spec.input);
        const SolutionBundle bundle = solver.solve(spec, options);
        // An unsolved input stops the whole run, because a row only records a solve that
        // succeeded; golden_compare's mismatch text assumes an expected status of "success".
        if (bundle.status != "success") {
            file.write(batch);  // the rows solved before it stay in the file
            throw std::runtime_error("Fixture failed to solve: " + spec.domain + "/" + spec.topic +
                                     " input=" + spec.input + " error=" + bundle.answer);
        }
        frame.append(batch, index, spec.input, bundle);
        // Flushing at 64 KiB bounds memory use; the row that crosses the threshold goes out with
        // its batch, so a batch exceeds batch_bytes by at most one row.
        if (batch.size() >= batch_bytes) {
            file.write(batch);
            batch.clear();
        }
    }
    // Writes the remainder, possibly empty, then closes with a check so a failure in the final
    // flush is not lost.
    file.write(batch);
    file.close();
    // Counted over this file's count inputs; it equals count only when every generated input
    // differed.
    return distinct.size();
}

// manifest.json and uniqueness.json, each given its part as soon as the run knows it, so that
// a run that stops keeps what it has done so far.
class SummaryFiles {
public:
    // The member files are opened before these lines run, so the heads of both JSON objects reach
    // disk at once; the arrays left open here are extended by add_file and add_topic and closed by
    // finish.
    SummaryFiles(const fs::path& root, int count)
        : manifest_(root / "manifest.json"), uniqueness_(root / "uniqueness.json") {
        uniqueness_writer_.begin_object().member("meaning", uniqueness_meaning).key("files").begin_array();
        flush(uniqueness_writer_, uniqueness_, uniqueness_text_);
        manifest_writer_.begin_object_lines().member("schema_version", "2.0");
        manifest_writer_.key("per_topic_per_difficulty").integer(count).key("difficulty_levels").begin_array();
        for (const std::string_view difficulty : difficulties) manifest_writer_.string(difficulty);
        manifest_writer_.end_array().member("oracle", oracle).key("topics").begin_array_lines();
        flush(manifest_writer_, manifest_, manifest_text_);
    }

    // Adds one object per corpus file, in the order the files are written, with the row count and
    // the distinct figure from write_corpus_file.
    void add_file(std::string_view topic_key, std::string_view difficulty, int rows, std::size_t distinct) {
        uniqueness_writer_.begin_object().member("topic", topic_key).member("difficulty", difficulty);
        uniqueness_writer_.key("rows").integer(rows).key("unique_inputs").unsigned_integer(distinct).end_object();
        flush(uniqueness_writer_, uniqueness_, uniqueness_text_);
    }

    // Called only after all of a topic's difficulty files are written, so every topic the manifest
    // lists has all its files.
    void add_topic(const Topic& topic) {
        manifest_writer_.begin_object().member("domain", topic.domain).member("topic", topic.topic);
        manifest_writer_.member("solver_backed", true).end_object();
        flush(manifest_writer_, manifest_, manifest_text_);
    }

    // Only after this call are both files complete JSON. golden_compare requires total_cases to
    // equal per_topic_per_difficulty times the number of files that the topic and difficulty lists
    // make.
    void finish(std::uint64_t total) {
        manifest_writer_.end_array().key("total_cases").unsigned_integer(total);
        manifest_writer_.member("generator", "vantrel-generate-tests").end_object();
        manifest_text_ += '\n';
        uniqueness_writer_.end_array().end_object();
        uniqueness_text_ += '\n';
        flush(manifest_writer_, manifest_, manifest_text_);
        flush(uniqueness_writer_, uniqueness_, uniqueness_text_);
        manifest_.close();
        uniqueness_.close();
    }

private:
    static constexpr std::string_view uniqueness_meaning =
        "Distinct input strings, not independent correctness oracles. Some finite Boolean/factorial families "
        "necessarily repeat.";
    static constexpr std::string_view oracle =
        "same-engine regression snapshot; NOT an independent correctness oracle";

    // The writer gathers small pieces; what it has written so far goes to the file.
    static void flush(JsonWriter& writer, OutputFile& file, std::string& text) {
        // The text is emptied after each write, so each call sends only what was added since the
        // previous flush.
        writer.flush();
        file.write(text);
        text.clear();
    }

    OutputFile manifest_;
    OutputFile uniqueness_;
    // Declared before the writers, so each string already exists when the writer built on it is
    // initialised; members are initialised in declaration order.
    std::string manifest_text_;
    std::string uniqueness_text_;
    // The manifest uses the readable layout; uniqueness.json uses the writer's default one.
    JsonWriter manifest_writer_ = JsonWriter::readable(manifest_text_);
    JsonWriter uniqueness_writer_{uniqueness_text_};
};

int generate(const std::string& root_text, int count, std::ostream& out) {
    const fs::path root(root_text);
    make_directory(root);
    SummaryFiles summaries(root, count);
    // DistinctTexts is built from count, the number of inputs each file adds. The batch gets 4 KiB
    // beyond the flush threshold, so the row that crosses it usually fits without reallocating.
    FileScratch scratch{DistinctTexts(static_cast<std::size_t>(count)), std::string()};
    scratch.batch.reserve(batch_bytes + 4096);
    // Grows by count for each file: with the default 5000 and 55 topics, each difficulty level
    // adds 275000 rows.
    std::uint64_t total = 0;
    const std::span<const Topic> table = topics();
    // t is the topic's position in the table, passed on as topic_index for the file's seed.
    for (std::size_t t = 0; t < table.size(); ++t) {
        const Topic& topic = table[t];
        const std::string topic_key = std::string(topic.domain) + "/" + std::string(topic.topic);
        const fs::path directory = root / topic.domain / topic.topic;
        make_directory(directory);
        for (int d = 0; d < static_cast<int>(difficulties.size()); ++d) {
            const std::string difficulty(difficulties[static_cast<std::size_t>(d)]);
            const std::size_t distinct = write_corpus_file(directory, static_cast<int>(t), d, count, scratch);
            // The progress line follows the file's close, so every printed line names a complete
            // file.
            if (!print(out, topic_key + '/' + difficulty + ": " + std::to_string(distinct) + " distinct inputs / " +
                                std::to_string(count) + " rows\n")) {
                throw std::runtime_error("Could not write standard output");
            }
            total += static_cast<std::uint64_t>(count);
            // The uniqueness entry is appended only after the progress line is printed.
            summaries.add_file(topic_key, difficulty, count, distinct);
        }
        summaries.add_topic(topic);
    }
    summaries.finish(total);
    if (!print(out, "Generated " + std::to_string(total) + " solver-backed deterministic cases in " +
                        quoted_path(root_text) + " (" + std::to_string(count) + " per topic × difficulty).\n")) {
        throw std::runtime_error("Could not write standard output");
    }
    return 0;
}

}  // namespace

// Returns 2 for argument errors, 1 for any failure during generation, and otherwise generate's 0.
int generate_tests(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() > 2) {
        tell(err, "Unexpected argument " + quote(args[2]) + "; usage: vantrel-generate-tests [DIRECTORY [COUNT]]");
        return 2;
    }
    const std::string root = args.empty() ? "test-data" : args[0];
    int count = default_count;
    if (args.size() == 2) {
        const std::optional<std::uint64_t> read = whole_number(args[1]);
        // A count of 0 or 20001, or text that whole_number rejects, gives status 2 before anything
        // is created on disk.
        if (!read || *read < 1 || *read > max_count) {
            tell(err, "count must be 1–20000");
            return 2;
        }
        count = static_cast<int>(*read);
    }
    try {
        return generate(root, count, out);
    } catch (const std::exception& e) {
        tell(err, e.what());
        return 1;
    }
}

}  // namespace vantrel::corpus
