#include "tools/corpus/corpus.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "tools/corpus/templates.hpp"
#include "tools/corpus/text.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::corpus {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_examples = 10;

// A corpus the comparison cannot use at all: the message goes to standard error, status 2.
struct Unusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Tally {
    std::uint64_t checked = 0;
    std::uint64_t answers_correct = 0;
    std::uint64_t verification_correct = 0;
    std::uint64_t overall_correct = 0;
    std::uint64_t solver_errors = 0;
};

struct Report {
    Tally all;
    std::map<std::string, Tally, std::less<>> topics;    // by "domain/topic"
    std::map<std::string, std::uint64_t, std::less<>> statuses;  // by expected verification word
    std::vector<std::string> examples;
    std::uint64_t malformed = 0;  // rows
    std::string first_malformed;  // where the first malformed row is, and what is wrong with it
    std::string first_mismatch;   // the example of the first row that did not match
    bool incomplete = false;

    void example(std::string text) {
        if (examples.size() < max_examples) examples.push_back(std::move(text));
    }
};

// The files manifest.json promises, each with the number of rows it states.
struct Manifest {
    std::uint64_t rows = 0;
    std::vector<fs::path> files;
};

// How much of one corpus file the walk read.
struct FileRead {
    std::uint64_t lines = 0;
    bool to_end = false;
};

// A manifest that contradicts itself would vouch for a corpus it does not describe: its total
// must be what its lists and count make, and no topic or difficulty may be listed twice.
void check_consistent(const workbench::Json& document, const Manifest& manifest, const std::string& refusal) {
    const auto inconsistent = [&](const std::string& why) { throw Unusable(refusal + " (" + why + ")"); };
    const auto once = [&](std::set<std::string>& seen, const std::string& what, const std::string& name) {
        if (!seen.insert(name).second) inconsistent("it lists the " + what + " " + name + " twice");
    };
    std::set<std::string> topics;
    for (const workbench::Json& topic : document.at("topics").array()) {
        once(topics, "topic", topic.at("domain").string() + "/" + topic.at("topic").string());
    }
    std::set<std::string> levels;
    for (const workbench::Json& difficulty : document.at("difficulty_levels").array()) {
        once(levels, "difficulty", difficulty.string());
    }
    const workbench::Json& total = document.at("total_cases");
    const std::uint64_t made = manifest.rows * manifest.files.size();
    if (!total.is_number() || total.number() != static_cast<double>(made)) {
        inconsistent("total_cases is " + total.dump() + ", but its " + std::to_string(topics.size()) + " topics × " +
                     std::to_string(levels.size()) + " difficulties × " + std::to_string(manifest.rows) +
                     " rows make " + std::to_string(made));
    }
}

// The manifest of the corpus under `root`, or nothing when the corpus has none. Throws
// Unusable when manifest.json exists but cannot be read, or contradicts itself.
std::optional<Manifest> read_manifest(const fs::path& root) {
    const fs::path path = root / "manifest.json";
    std::error_code error;
    if (!fs::exists(path, error) && !error) return std::nullopt;
    const std::string refusal = "Corpus manifest is unreadable: " + quoted_path(path.string());
    constexpr unsigned long limit = 1 << 20;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    if (!in || text.size() > limit) throw Unusable(refusal);
    try {
        const workbench::Json document = workbench::Json::parse(text, limit);
        Manifest manifest;
        manifest.rows = static_cast<std::uint64_t>(document.at("per_topic_per_difficulty").integer(1, 20000));
        for (const workbench::Json& topic : document.at("topics").array()) {
            const fs::path directory = root / topic.at("domain").string() / topic.at("topic").string();
            for (const workbench::Json& difficulty : document.at("difficulty_levels").array()) {
                manifest.files.push_back(directory / (difficulty.string() + ".jsonl"));
            }
        }
        check_consistent(document, manifest, "Corpus manifest is inconsistent: " + quoted_path(path.string()));
        return manifest;
    } catch (const Unusable&) {
        throw;
    } catch (const std::exception& e) {
        throw Unusable(refusal + " (" + e.what() + ")");
    }
}

// The members of a corpus row the comparison reads, in the order they are asked for.
constexpr std::string_view row_keys[] = {"domain", "topic", "input", "expected_answer", "expected_verification"};

// Where a row lies, "path:line", written only for the rows that need it in a message.
std::string row_place(const fs::path& path, std::uint64_t line) { return path.string() + ":" + std::to_string(line); }

// Compares one well-formed row with a fresh solve and counts it under `topic`, its
// "domain/topic" tally.
void compare_row(Report& report, Tally& topic, const fs::path& path, std::uint64_t line, const ProblemSpec& spec,
                 const std::string& expected_answer, const std::string& expected_verification) {
    const SolutionBundle bundle = Engine{}.solve(spec, SolveOptions{});
    const bool solved = bundle.status == "success";
    const bool answer_ok = solved && bundle.answer == expected_answer;
    const bool verification_ok = solved && verification_name(bundle.verification.status) == expected_verification;
    ++report.statuses[expected_verification];
    for (Tally* tally : {&report.all, &topic}) {
        ++tally->checked;
        tally->answers_correct += answer_ok ? 1 : 0;
        tally->verification_correct += verification_ok ? 1 : 0;
        tally->overall_correct += answer_ok && verification_ok ? 1 : 0;
        tally->solver_errors += solved ? 0 : 1;
    }
    if (!(answer_ok && verification_ok) && (report.examples.size() < max_examples || report.first_mismatch.empty())) {
        std::string example = row_place(path, line);
        std::string_view separator = " expected ";
        const auto differs = [&](std::string_view field, std::string_view expected, std::string_view actual) {
            if (expected == actual) return;
            example.append(separator).append(field).append("='").append(expected);
            example.append("' actual='").append(actual).append("'");
            separator = "; expected ";
        };
        // A row holds only what a solve that succeeded gave, so its status is "success".
        differs("status", "success", bundle.status);
        differs("answer", expected_answer, bundle.answer);
        differs("verification", expected_verification, verification_name(bundle.verification.status));
        if (report.first_mismatch.empty()) report.first_mismatch = example;
        report.example(std::move(example));
    }
}

// The tally of the row's "domain/topic", looked up again only when it differs from the last row's.
Tally& topic_tally(Report& report, const ProblemSpec& spec, std::string& last_key, Tally*& last) {
    const bool same = last != nullptr && last_key.size() == spec.domain.size() + 1 + spec.topic.size() &&
                      last_key.compare(0, spec.domain.size(), spec.domain) == 0 &&
                      last_key[spec.domain.size()] == '/' &&
                      last_key.compare(spec.domain.size() + 1, std::string::npos, spec.topic) == 0;
    if (!same) {
        last_key = spec.domain + "/" + spec.topic;
        last = &report.topics[last_key];
    }
    return *last;
}

// Reads and compares one corpus file; returns false once `maximum` rows have been compared.
bool compare_file(Report& report, const fs::path& path, std::uint64_t maximum, FileRead& read) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Unusable("Could not read corpus file: " + quoted_path(path.string()));
    std::string line;
    std::string last_key;
    Tally* last = nullptr;
    ProblemSpec spec{"", "", "", "", "manual"};
    std::string values[std::size(row_keys)];
    while (std::getline(in, line)) {
        ++read.lines;
        const std::string fault = read_row(line, row_keys, values);
        if (!fault.empty()) {
            if (report.malformed++ == 0) report.first_malformed = row_place(path, read.lines) + ", " + fault;
            report.example(row_place(path, read.lines) + " malformed corpus row");
            continue;
        }
        spec.domain.swap(values[0]);
        spec.topic.swap(values[1]);
        spec.input.swap(values[2]);
        compare_row(report, topic_tally(report, spec, last_key, last), path, read.lines, spec, values[3], values[4]);
        if (maximum != 0 && report.all.checked >= maximum) return false;
    }
    if (in.bad()) throw Unusable("Could not read corpus file: " + quoted_path(path.string()));
    read.to_end = true;
    return true;
}

// Walks the tree in listing order (links to directories not followed) and compares every
// regular ".jsonl" file; returns how much of each file was read.
std::map<fs::path, FileRead> walk(Report& report, const fs::path& root, std::uint64_t maximum) {
    std::map<fs::path, FileRead> reads;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code type_error;
        if (!it->is_regular_file(type_error) || it->path().extension() != ".jsonl") continue;
        if (!compare_file(report, it->path(), maximum, reads[it->path()])) break;
        if (maximum != 0 && report.all.checked >= maximum) break;
    }
    if (error) {
        throw Unusable("Could not read corpus directory: " + quoted_path(root.string()) + " (" + error.message() +
                       ")");
    }
    return reads;
}

// Every file the manifest lists must exist, and each one read to its end must hold at least
// the stated rows; a short corpus would otherwise compare cleanly.
void check_complete(Report& report, const Manifest& manifest, const std::map<fs::path, FileRead>& reads,
                    std::ostream& err) {
    std::uint64_t missing = 0;
    std::uint64_t short_files = 0;
    for (const fs::path& path : manifest.files) {
        const auto read = reads.find(path);
        std::error_code error;
        if (read == reads.end() && !fs::is_regular_file(path, error)) {
            ++missing;
            report.example(path.string() + " missing (listed in manifest.json)");
        } else if (read != reads.end() && read->second.to_end && read->second.lines < manifest.rows) {
            ++short_files;
            report.example(path.string() + " has " + std::to_string(read->second.lines) +
                           " rows, manifest.json states " + std::to_string(manifest.rows));
        }
    }
    if (missing + short_files == 0) return;
    report.incomplete = true;
    tell(err, "Corpus incomplete against manifest.json: " + std::to_string(missing) + " files missing, " +
                  std::to_string(short_files) + " files with fewer rows than stated");
}

// The manifest must list every file the generator writes: without it, a corpus whose manifest
// was deleted or whose topic list was emptied, cut at a row boundary, would compare cleanly.
void check_listing(Report& report, const fs::path& root, const std::optional<Manifest>& manifest,
                   std::ostream& err) {
    if (!manifest) {
        report.incomplete = true;
        tell(err, "Corpus manifest is missing: " + quoted_path((root / "manifest.json").string()));
        return;
    }
    std::uint64_t unlisted = 0;
    std::uint64_t expected = 0;
    for (const Topic& topic : topics()) {
        for (const std::string_view difficulty : difficulties) {
            ++expected;
            const fs::path path = root / topic.domain / topic.topic / (std::string(difficulty) + ".jsonl");
            if (std::find(manifest->files.begin(), manifest->files.end(), path) != manifest->files.end()) continue;
            ++unlisted;
            report.example(path.string() + " not listed in manifest.json");
        }
    }
    if (unlisted == 0) return;
    report.incomplete = true;
    tell(err, "Corpus manifest does not list every topic file: " + std::to_string(unlisted) + " of " +
                  std::to_string(expected) + " files unlisted");
}

void write_tally(JsonWriter& w, const Tally& t) {
    w.key("checked").unsigned_integer(t.checked);
    w.key("answers_correct").unsigned_integer(t.answers_correct);
    w.key("answers_incorrect").unsigned_integer(t.checked - t.answers_correct);
    w.key("verification_correct").unsigned_integer(t.verification_correct);
    w.key("verification_incorrect").unsigned_integer(t.checked - t.verification_correct);
    w.key("overall_correct").unsigned_integer(t.overall_correct);
    w.key("overall_incorrect").unsigned_integer(t.checked - t.overall_correct);
    w.key("solver_errors").unsigned_integer(t.solver_errors);
}

void write_topic(JsonWriter& w, std::string_view key, const Tally& t) {
    w.begin_object().member("topic", key).key("checked").unsigned_integer(t.checked);
    w.key("answers_correct").unsigned_integer(t.answers_correct);
    w.key("verification_correct").unsigned_integer(t.verification_correct);
    w.key("overall_correct").unsigned_integer(t.overall_correct);
    w.key("solver_errors").unsigned_integer(t.solver_errors).end_object();
}

std::string report_document(const Report& report) {
    std::string out;
    JsonWriter w = JsonWriter::readable(out);
    w.begin_object_lines().member("schema_version", "1.0").member("kind", "golden_corpus_comparison");
    w.key("summary").begin_object_lines();
    write_tally(w, report.all);
    w.end_object().key("expected_verification_statuses").begin_object_lines();
    for (const auto& [word, count] : report.statuses) w.key(word).unsigned_integer(count);
    w.end_object().key("topics").begin_array_lines();
    for (const auto& [key, t] : report.topics) write_topic(w, key, t);
    w.end_array().key("mismatch_examples").begin_array_lines();
    for (const std::string& example : report.examples) w.string(example);
    w.end_array().end_object();
    out += '\n';
    return out;
}

// Writes the whole report; returns "" or why it could not. A folder that does not exist is
// not made: a mistyped path would otherwise leave the report where nobody looks for it.
std::string write_report(const std::string& path_text, const std::string& document) {
    const fs::path path(path_text);
    std::error_code error;
    if (path.has_parent_path() && !fs::exists(path.parent_path(), error) && !error) return "its folder does not exist";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    int failure = 0;
    if (std::fwrite(document.data(), 1, document.size(), file) != document.size()) failure = errno;
    if (std::fclose(file) != 0 && failure == 0) failure = errno;
    return failure == 0 ? "" : std::strerror(failure);
}

// Says on `err` what about the rows makes the exit status other than 0.
void tell_rows(const Report& report, const fs::path& root, std::ostream& err) {
    if (report.malformed > 0) {
        tell(err, "Malformed corpus rows: " + std::to_string(report.malformed) + "; the first, " +
                      report.first_malformed);
    }
    const Tally& all = report.all;
    if (all.checked == 0) {
        tell(err, "No corpus row was compared under " + quoted_path(root.string()));
    } else if (all.overall_correct != all.checked) {
        tell(err, std::to_string(all.checked - all.overall_correct) + " of " + std::to_string(all.checked) +
                      " compared rows do not match the corpus; the first: " + report.first_mismatch);
    }
}

}  // namespace

int golden_compare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() > 3) {
        tell(err, "Unexpected argument " + quote(args[3]) +
                      "; usage: vantrel-golden-compare [DIRECTORY [MAXIMUM [REPORT]]]");
        return 2;
    }
    const fs::path root(args.empty() ? "test-data" : args[0]);
    std::uint64_t maximum = 0;
    if (args.size() >= 2) {
        const std::optional<std::uint64_t> read = whole_number(args[1]);
        if (!read) {
            tell(err, "maximum must be a whole number of rows in decimal digits (0 for no maximum)");
            return 2;
        }
        maximum = *read;
    }
    const std::string report_path = args.size() >= 3 ? args[2] : "";
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        tell(err, "Corpus directory not found: " + quoted_path(root.string()));
        return 2;
    }
    Report report;
    try {
        const std::optional<Manifest> manifest = read_manifest(root);
        const std::map<fs::path, FileRead> reads = walk(report, root, maximum);
        check_listing(report, root, manifest, err);
        if (manifest) check_complete(report, *manifest, reads, err);
    } catch (const Unusable& e) {
        tell(err, e.what());
        return 2;
    }
    tell_rows(report, root, err);
    if (!report_path.empty()) {
        const std::string failure = write_report(report_path, report_document(report));
        if (!failure.empty()) {
            tell(err, "Could not write report: " + report_path + " (" + failure + ")");
            return 3;
        }
    }
    const Tally& all = report.all;
    std::ostringstream line;
    line << "Compared " << all.checked << " golden corpus cases: " << all.overall_correct << " matching, "
        << all.checked - all.overall_correct << " mismatching; answers " << all.answers_correct << "/" << all.checked
        << ", verifications " << all.verification_correct << "/" << all.checked << ".\n";
    if (!print(out, line.str())) {
        tell(err, "Could not write standard output");
        return 3;
    }
    if (report.malformed > 0 || report.incomplete) return 2;
    if (all.checked == 0 || all.overall_correct != all.checked) return 1;
    return 0;
}

}  // namespace vantrel::corpus
