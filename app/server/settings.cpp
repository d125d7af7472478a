/*
 * Reads the command line, chooses the canonical website directory, and builds the address and
 * banner printed at start-up.
 */
#include "app/server/server.hpp"

#include <stdexcept>
#include <vector>

#include "engine/core/text.hpp"

namespace vantrel {

CommandLine read_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    if (!args.empty()) {
        // "--open" counts only as the first argument and takes no number. Otherwise the first
        // argument must be a number no larger than 65535, and 0 is kept as given.
        if (args[0] == "--open") {
            line.open = true;
            line.port = 8765;
        } else {
            const std::uint32_t port = http::number(args[0]);
            if (port > 65535) fail("Port must be 0–65535 (0 chooses an available port)");
            line.port = static_cast<std::uint16_t>(port);
        }
    }
    // Not checked here: website_directory() canonicalises it and throws when it does not exist.
    if (args.size() > 1) line.site = args[1];
    return line;
}

std::filesystem::path website_directory(const std::optional<std::string>& given, const std::filesystem::path& program,
                                        const std::filesystem::path& installed) {
    namespace fs = std::filesystem;
    // A relative path given on the command line is resolved against the working directory by
    // canonical().
    if (given) return fs::canonical(fs::path(*given));
    // bin/vantrel-app finds share/vantrel/www beside bin/; in the build tree, app/vantrel-app
    // finds the share directory that the build links beside app/. Only absolute places count:
    // a relative one would be read against the working directory.
    std::vector<fs::path> candidates;
    if (program.is_absolute()) candidates.push_back(program.parent_path().parent_path() / "share" / "vantrel" / "www");
    if (installed.is_absolute()) candidates.push_back(installed);
    for (const fs::path& candidate : candidates) {
        // The error_code form, so a candidate that cannot be examined is skipped instead of
        // throwing.
        std::error_code error;
        if (fs::is_directory(candidate, error)) return fs::canonical(candidate);
    }
    // When no candidate is a directory, canonical() of the first one throws the error naming it.
    // With no absolute candidate it is given an empty path.
    return fs::canonical(candidates.empty() ? fs::path() : candidates.front());
}

std::string site_url(const Site& site) { return "http://127.0.0.1:" + std::to_string(site.port); }

std::string banner(const Site& site) {
    // A backslash goes before each quote and backslash: /srv/my "www" prints as "/srv/my \"www\"".
    std::string quoted = "\"";
    for (const char c : site.root.string()) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return "Vantrel: " + site_url(site) + "\nServing " + quoted +
           "\nKeep this window open. Close it or press Ctrl+C to stop the local app.\n";
}

}  // namespace vantrel
