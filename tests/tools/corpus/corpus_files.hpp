// Scratch directories, file helpers and tool runs for the corpus tool tests. Everything a test
// writes goes below a directory made for it under the system's temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/corpus/corpus.hpp"

namespace vantrel::corpus::test_files {

namespace fs = std::filesystem;

struct ScratchDir {
    fs::path path;

    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vantrel-corpus-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

inline ToolRun generate(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = generate_tests(args, out, err);
    return {status, out.str(), err.str()};
}

inline ToolRun compare(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = golden_compare(args, out, err);
    return {status, out.str(), err.str()};
}

// Makes `path` (with its parents) a symbolic link to the always-full device; false when the
// system has none, so the caller can skip.
inline bool link_to_full_device(const fs::path& path) {
    if (!fs::exists("/dev/full")) return false;
    fs::create_directories(path.parent_path());
    fs::create_symlink("/dev/full", path);
    return true;
}

}  // namespace vantrel::corpus::test_files
