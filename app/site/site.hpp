// The static-file service: answers a GET target from the website directory, read-only and
// strict about what a path may be.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/http/http.hpp"

namespace vantrel {

// Largest file served.
inline constexpr std::uintmax_t static_file_limit = 33554432;

// The answer for `target` from the canonical directory `root`: "200 OK" with the file, "403
// Forbidden" when the path leaves the directory (".." elements or symbolic links), "404 Not
// Found" for anything but a regular file. Throws std::runtime_error "Unsupported URL path"
// for a path that is empty, relative or holds "%", a backslash or NUL, "Static file is too
// large" (with the file's size) and "Cannot read static file"; the file system's own errors
// propagate as std::filesystem::filesystem_error, whose message names the paths involved.
http::Response static_file(std::string_view target, const std::filesystem::path& root);

// The content type for a file path by its extension, compared exactly.
std::string_view content_type(const std::filesystem::path& file);

}  // namespace vantrel
