/*
 * Serves a GET target as a file under the canonical root. It cuts off the query, refuses paths
 * with "%", a backslash or NUL, and maps "/" to index.html. It then resolves the joined path and
 * answers 403 when the result lies outside root and 404 for anything but a regular file. The file
 * is read up to static_file_limit, with a content type chosen by extension.
 */
#include "app/site/site.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

// Searched in order with exact, case-sensitive comparison, so ".HTML" gets
// application/octet-stream.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> content_types = {{
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "application/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".webp", "image/webp"},
}};

[[noreturn]] void file_too_large(std::uintmax_t size, bool at_least) {
    // at_least is true when `size` counts only the bytes read so far, which the file may exceed.
    http::refuse_over_limit("Static file is too large", size, static_file_limit,
                            "keep each file of the website directory within 32 MiB", at_least);
}

// Reads at most one byte past the limit, so a file that grew since its size was taken is
// still refused rather than read without bound.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("Cannot read static file");
    std::string bytes;
    std::array<char, 65536> chunk{};
    // The read that reaches the end sets failbit but still reports the partial chunk in gcount, so
    // that chunk is appended before the loop stops. The limit is checked after each chunk.
    while (in) {
        in.read(chunk.data(), chunk.size());
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > static_file_limit) file_too_large(bytes.size(), true);
    }
    // Only badbit marks a failed read; failbit and eofbit are the normal end of the file.
    if (in.bad()) fail("Cannot read static file");
    return bytes;
}

}  // namespace

std::string_view content_type(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    for (const auto& [suffix, type] : content_types) {
        if (extension == suffix) return type;
    }
    return "application/octet-stream";
}

http::Response static_file(std::string_view target, const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    // Only the query is cut: "/a.css?v=2" becomes "/a.css".
    std::string_view path = target.substr(0, target.find('?'));
    // The length 3 keeps the NUL in the set. Refusing "%" means no percent-decoding is ever
    // needed.
    if (path.empty() || path.front() != '/' || path.find_first_of(std::string_view("%\\\0", 3)) != std::string_view::npos) {
        fail("Unsupported URL path");
    }
    if (path == "/") path = "/index.html";
    // A second leading slash makes the rest absolute, so the join leaves the directory and
    // the check below refuses it.
    const fs::path candidate = fs::weakly_canonical(root / fs::path(path.substr(1)));
    const fs::path inside = candidate.lexically_relative(root);
    // Empty when the two paths share no base. A first element ".." means the candidate lies above
    // root.
    if (inside.empty() || *inside.begin() == "..") {
        return {"403 Forbidden", "text/plain", "Path is outside the website directory"};
    }
    // Directories, root itself among them, and missing files get 404.
    if (!fs::is_regular_file(candidate)) return {"404 Not Found", "text/plain", "Not found"};
    // Checked before reading so that a large file is refused without being opened. read_file()
    // checks again as it reads.
    const std::uintmax_t size = fs::file_size(candidate);
    if (size > static_file_limit) file_too_large(size, false);
    return {"200 OK", std::string(content_type(candidate)), read_file(candidate)};
}

}  // namespace vantrel
