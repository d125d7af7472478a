/*
 * Tests the server's start-up settings and socket handling: reading the command-line words into a
 * port, an open flag and a website path, choosing the website directory, the banner text, sorting
 * accept errors, and binding the loopback listener. The WebsiteDirectory fixture builds a
 * throwaway tree under the temporary directory and makes its cwd folder the working directory,
 * which holds websites of its own, so any lookup that consulted the working directory would find
 * one there and fail the checks.
 */
#include "app/server/server.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test_support::failure_message;

// The port is 8080 with no words and 8765 after "--open"; the next word names the website and any
// later word is ignored, as the "65535" row shows. Leading zeros are accepted, so "00080" gives
// 80.
TEST(CommandLine, PortOrOpenThenTheWebsiteDirectory) {
    struct Row {
        std::vector<std::string> args;
        std::uint16_t port;
        bool open;
        std::optional<std::string> site;
    };
    const std::vector<Row> rows = {
        {{}, 8080, false, std::nullopt},
        {{"--open"}, 8765, true, std::nullopt},
        {{"--open", "site"}, 8765, true, "site"},
        {{"0"}, 0, false, std::nullopt},
        {{"65535", "/w", "ignored"}, 65535, false, "/w"},
        {{"00080"}, 80, false, std::nullopt},
    };
    for (const Row& row : rows) {
        const CommandLine line = read_command_line(row.args);
        EXPECT_EQ(line.port, row.port);
        EXPECT_EQ(line.open, row.open);
        EXPECT_EQ(line.site, row.site);
    }
    // Values that fit 32 bits but exceed 65535 get the range message, while 4294967296, one past
    // the 32-bit maximum, fails as a number. "--OPEN" is matched case-sensitively, so it is read
    // as a port and refused.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"65536", "Port must be 0–65535 (0 chooses an available port)"},
        {"4294967295", "Port must be 0–65535 (0 chooses an available port)"},
        {"80x", "Invalid unsigned number"},
        {"-1", "Invalid unsigned number"},
        {"", "Invalid unsigned number"},
        {"--OPEN", "Invalid unsigned number"},
        {"4294967296", "Invalid unsigned number"},
    };
    for (const auto& [arg, message] : refused) {
        EXPECT_EQ(failure_message([&] { read_command_line({arg}); }), message) << arg;
    }
}

// An installed layout (prefix/bin/vantrel-app, prefix/share/vantrel/www), another installed
// place, and a working directory in which someone has left a website of their own.
class WebsiteDirectory : public testing::Test {
protected:
    // The process id keeps concurrent test programs apart, and the first remove_all clears any
    // tree left by an earlier run with the same id.
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("vantrel-www-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        for (const char* dir : {"prefix/bin", "prefix/share/vantrel/www", "installed/www", "cwd/www",
                                "cwd/share/vantrel/www", "cwd/bin"}) {
            fs::create_directories(base_ / dir);
        }
        // The temporary directory may itself be reached through a link; making base_ canonical
        // keeps the expected paths comparable with the canonical paths website_directory returns.
        base_ = fs::canonical(base_);
        previous_ = fs::current_path();
        fs::current_path(base_ / "cwd");
    }
    // The working directory is restored before the tree is removed, so later tests never run
    // inside a deleted directory.
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(base_);
    }

    fs::path base_;
    fs::path previous_;
};

TEST_F(WebsiteDirectory, BesideTheProgramThenTheInstalledPlaceNeverTheWorkingDirectory) {
    const fs::path program = base_ / "prefix/bin/vantrel-app";
    const fs::path installed = base_ / "installed/www";
    // From prefix/bin/vantrel-app the site is share/vantrel/www under prefix, the parent of the
    // program's bin directory.
    EXPECT_EQ(website_directory(std::nullopt, program, installed), base_ / "prefix/share/vantrel/www");
    // A program elsewhere falls back to the installed place.
    EXPECT_EQ(website_directory(std::nullopt, base_ / "installed/vantrel-app", installed), installed);
    // A relative program path would be read against the working directory: it is not used.
    EXPECT_EQ(website_directory(std::nullopt, "bin/vantrel-app", installed), installed);
    EXPECT_EQ(website_directory(std::nullopt, "vantrel-app", installed), installed);
    // A relative installed place would resolve to cwd/share/vantrel/www, which exists, yet the
    // site beside the program is still chosen.
    EXPECT_EQ(website_directory(std::nullopt, program, "share/vantrel/www"), base_ / "prefix/share/vantrel/www");
    // Nothing found: the file system's error, never the working directory's site.
    fs::remove_all(base_ / "prefix/share");
    EXPECT_THROW(website_directory(std::nullopt, program, base_ / "missing"), fs::filesystem_error);
    // Both paths are relative and cwd/www exists, yet the result is an error rather than that
    // directory.
    EXPECT_THROW(website_directory(std::nullopt, "bin/vantrel-app", "www"), fs::filesystem_error);
}

TEST_F(WebsiteDirectory, AGivenDirectoryIsMadeCanonical) {
    fs::create_directory_symlink(base_ / "installed/www", base_ / "cwd/link");
    // Links are resolved before "..": link/.. is the link target's parent.
    EXPECT_EQ(website_directory("link/../www", "/nowhere/bin/x", ""), base_ / "installed/www");
    // The leading "./" and the trailing separator disappear in the canonical form.
    EXPECT_EQ(website_directory("./www/", "/nowhere/bin/x", ""), base_ / "cwd/www");
    EXPECT_EQ(website_directory("link", "/nowhere/bin/x", ""), base_ / "installed/www");
    // A given directory that does not exist throws even though a site exists beside the program: a
    // given path has no fallback.
    EXPECT_THROW(website_directory("missing", base_ / "prefix/bin/vantrel-app", ""), fs::filesystem_error);
}

TEST(Banner, QuotesTheDirectory) {
    Site site;
    site.port = 8080;
    site.root = "/home/a \"b\"\\c";
    EXPECT_EQ(site_url(site), "http://127.0.0.1:8080");
    EXPECT_EQ(banner(site),
              "Vantrel: http://127.0.0.1:8080\nServing \"/home/a \\\"b\\\"\\\\c\"\n"
              "Keep this window open. Close it or press Ctrl+C to stop the local app.\n");
}

TEST(AcceptFailure, TransientFailuresKeepTheServerRunning) {
    // Interrupted, aborted and network-level errors are retried; running out of descriptors,
    // buffers or memory pauses; EBADF, EINVAL, ENOTSOCK and EFAULT, which concern the socket or
    // arguments themselves, are fatal.
    const std::vector<std::pair<int, AcceptFailure>> rows = {
        {EINTR, AcceptFailure::retry},     {ECONNABORTED, AcceptFailure::retry}, {EAGAIN, AcceptFailure::retry},
        {EPROTO, AcceptFailure::retry},    {ENETDOWN, AcceptFailure::retry},     {EHOSTUNREACH, AcceptFailure::retry},
        {EPERM, AcceptFailure::retry},     {EMFILE, AcceptFailure::pause},       {ENFILE, AcceptFailure::pause},
        {ENOBUFS, AcceptFailure::pause},   {ENOMEM, AcceptFailure::pause},       {EBADF, AcceptFailure::fatal},
        {EINVAL, AcceptFailure::fatal},    {ENOTSOCK, AcceptFailure::fatal},     {EFAULT, AcceptFailure::fatal},
    };
    for (const auto& [error, expected] : rows) EXPECT_EQ(classify_accept_failure(error), expected) << error;
}

TEST(Serve, EndsWithAMessageWhenAcceptingFailsForGood) {
    // A socket that is not listening: accepting on it can never succeed.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    Site site;
    // Accepting on a socket that never listened fails with EINVAL, which is classed as fatal, so
    // serve ends by throwing with the system's text for that error.
    EXPECT_EQ(failure_message([&] { serve(socket, site); }), "Cannot accept connections: Invalid argument");
    // The server closed it.
    EXPECT_EQ(::close(socket), -1);
}

TEST(Listener, BindsTheLoopbackAddressAndReportsThePort) {
    // Port 0 lets the system pick; the listener reports the port actually bound, which getsockname
    // confirms below along with the loopback address.
    const Listener first = listen_on_loopback(0, false);
    ASSERT_GE(first.socket, 0);
    EXPECT_NE(first.port, 0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(first.socket, reinterpret_cast<sockaddr*>(&address), &size), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), first.port);
    // The same port again is taken; with the fallback any free port is bound instead.
    EXPECT_EQ(failure_message([&] { listen_on_loopback(first.port, false); }), "Cannot bind localhost port");
    // With the fallback flag set, the busy port is replaced by another free one, still nonzero.
    const Listener second = listen_on_loopback(first.port, true);
    EXPECT_NE(second.port, first.port);
    EXPECT_NE(second.port, 0);
    ::close(first.socket);
    ::close(second.socket);
}

}  // namespace
}  // namespace vantrel
