/*
 * Tests static_file, which maps a request target to a file under a canonical website root and
 * answers with a status, content type and body. Each test gets its own tree holding a secret
 * beside the website, links leading out of and back into the root, a subdirectory and a FIFO, so
 * the tests can check how links and dot segments resolve, that only regular files inside the root
 * are served, that unusual targets throw, and how size and read errors are reported.
 */
#include "app/site/site.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test_support::failure_message;

// Binary mode writes the bytes unchanged; the stream is flushed and closed when it leaves scope,
// before any caller reads the file back.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// A website directory beside a secret file, with links in and out, a subdirectory, a FIFO and
// files of each content type.
class StaticFile : public testing::Test {
protected:
    void SetUp() override {
        // The test name is part of the path, so each test of the fixture works in a tree of its
        // own.
        base_ = fs::temp_directory_path() / ("vantrel-site-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "www" / "sub");
        write(base_ / "secret.txt", "secret");
        write(base_ / "www" / "index.html", "<p>home</p>");
        write(base_ / "www" / "sub" / "page.css", "p{}");
        for (const char* name : {"a.js", "a.wasm", "a.webmanifest", "a.json", "a.png", "a.webp", "app.JS", ".hidden",
                                 "plain", "a.txt", "a.tar.gz"}) {
            write(base_ / "www" / name, name);
        }
        // out.txt leads to a file outside the root, up leads to the directory containing the root,
        // and in.css leads to a file inside it.
        fs::create_symlink(base_ / "secret.txt", base_ / "www" / "out.txt");
        fs::create_symlink(base_, base_ / "www" / "up");
        fs::create_symlink(base_ / "www" / "sub" / "page.css", base_ / "www" / "in.css");
        ASSERT_EQ(::mkfifo((base_ / "www" / "pipe").c_str(), 0600), 0);
        root_ = fs::canonical(base_ / "www");
        // A target naming the secret by its absolute path after the leading slash.
        absolute_secret_ = fs::path("/").string();
        absolute_secret_ += (base_ / "secret.txt").string();
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
    fs::path root_;
    std::string absolute_secret_;
};

TEST_F(StaticFile, ServesFilesWithTheirContentTypes) {
    struct Row {
        std::string target;
        std::string type;
        std::string body;
    };
    // The query after "?" is dropped, "/" serves index.html, and ".", ".." and doubled slashes are
    // resolved. Types follow the last extension, matched case-sensitively, so "app.JS",
    // "a.tar.gz", "a.txt" and names without an extension get application/octet-stream.
    const std::vector<Row> rows = {
        {"/", "text/html; charset=utf-8", "<p>home</p>"},
        {"/index.html?v=3", "text/html; charset=utf-8", "<p>home</p>"},
        {"/?v=3", "text/html; charset=utf-8", "<p>home</p>"},
        {"/sub/../index.html", "text/html; charset=utf-8", "<p>home</p>"},
        {"/./sub//page.css", "text/css; charset=utf-8", "p{}"},
        {"/in.css", "text/css; charset=utf-8", "p{}"},
        {"/a.js", "application/javascript; charset=utf-8", "a.js"},
        {"/a.wasm", "application/wasm", "a.wasm"},
        {"/a.webmanifest", "application/manifest+json", "a.webmanifest"},
        {"/a.json", "application/json", "a.json"},
        {"/a.png", "image/png", "a.png"},
        {"/a.webp", "image/webp", "a.webp"},
        {"/app.JS", "application/octet-stream", "app.JS"},
        {"/.hidden", "application/octet-stream", ".hidden"},
        {"/plain", "application/octet-stream", "plain"},
        {"/a.txt", "application/octet-stream", "a.txt"},
        {"/a.tar.gz", "application/octet-stream", "a.tar.gz"},
    };
    for (const Row& row : rows) {
        const http::Response answer = static_file(row.target, root_);
        EXPECT_EQ(answer.status, "200 OK") << row.target;
        EXPECT_EQ(answer.content_type, row.type) << row.target;
        EXPECT_EQ(answer.body, row.body) << row.target;
    }
}

TEST_F(StaticFile, RefusesPathsOutsideTheDirectoryAndAnythingButRegularFiles) {
    const char* outside = "Path is outside the website directory";
    const char* home = "<p>home</p>";
    // "/up/www/index.html" leaves through a link and comes back in, and is served, so the check
    // applies to where the target finally resolves; "/missing/../index.html" is served too, so
    // ".." is applied before the missing directory is looked up. Directories, a slash after a file
    // name and the FIFO get 404, not 403.
    const std::vector<std::vector<std::string>> rows = {
        {"/../secret.txt", "403 Forbidden", outside},
        {"/sub/../../secret.txt", "403 Forbidden", outside},
        {"/..", "403 Forbidden", outside},
        {"//etc/passwd", "403 Forbidden", outside},
        {absolute_secret_, "403 Forbidden", outside},
        {"/out.txt", "403 Forbidden", outside},
        {"/up/secret.txt", "403 Forbidden", outside},
        {"/up/www/index.html", "200 OK", home},
        {"/missing/../index.html", "200 OK", home},
        {"/sub", "404 Not Found", "Not found"},
        {"/sub/", "404 Not Found", "Not found"},
        {"/.", "404 Not Found", "Not found"},
        {"/missing.html", "404 Not Found", "Not found"},
        {"/index.html/", "404 Not Found", "Not found"},
        {"/pipe", "404 Not Found", "Not found"},
    };
    for (const std::vector<std::string>& row : rows) {
        const http::Response answer = static_file(row[0], root_);
        EXPECT_EQ(answer.status, row[1]) << row[0];
        EXPECT_EQ(answer.body, row[2]) << row[0];
        // Every refusal is plain text, and every row that succeeds is index.html, hence the single
        // HTML type.
        EXPECT_EQ(answer.content_type, row[1] == "200 OK" ? "text/html; charset=utf-8" : "text/plain") << row[0];
    }
}

TEST_F(StaticFile, RefusesEncodedAndUnusualPaths) {
    // A target must start with "/" and its path may hold no percent sign, backslash or NUL byte;
    // an empty target, "*" and relative names are refused the same way. The last string is built
    // with an explicit length so its embedded NUL is kept.
    for (const std::string& target : std::vector<std::string>{"", "*", "index.html", "?/index.html", "/%2e%2e/secret.txt", "/index%2Ehtml",
                                     "/a%20b", "/%", "/..\\secret.txt", "/sub\\page.css", std::string("/index.html\0", 12)}) {
        EXPECT_EQ(failure_message([&] { static_file(target, root_); }), "Unsupported URL path") << target;
    }
    // The file system's own refusals come through as they are.
    EXPECT_THROW(static_file("/" + std::string(300, 'a'), root_), fs::filesystem_error);
    // Only the path is checked: the query may hold anything.
    EXPECT_EQ(static_file("/index.html?q=%20\\", root_).status, "200 OK");
}

TEST_F(StaticFile, ServesAFileOfExactly32MiBAndRefusesOneByteMore) {
    const fs::path file = root_ / "big.png";
    // resize_file grows the empty file to exactly static_file_limit, 33554432 bytes or 32 MiB; one
    // byte more is over by 1, and the message gives size, excess and limit.
    write(file, "");
    fs::resize_file(file, static_file_limit);
    const http::Response answer = static_file("/big.png", root_);
    EXPECT_EQ(answer.status, "200 OK");
    EXPECT_EQ(answer.body.size(), 33554432u);
    fs::resize_file(file, static_file_limit + 1);
    EXPECT_EQ(failure_message([&] { static_file("/big.png", root_); }),
              "Static file is too large: 33554433 bytes, 1 over the 33554432 allowed; keep each file of the website "
              "directory within 32 MiB");
}

TEST_F(StaticFile, ReportsAFileItCannotOpen) {
    // Mode none stops an ordinary user from opening the file, but the superuser can still read it,
    // so the check cannot fail there.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads files whatever their mode";
    fs::permissions(root_ / "a.json", fs::perms::none);
    EXPECT_EQ(failure_message([&] { static_file("/a.json", root_); }), "Cannot read static file");
}

TEST_F(StaticFile, ReadsEachRequestAfresh) {
    // The second answer shows the new content, so nothing is kept between calls.
    EXPECT_EQ(static_file("/a.json", root_).body, "a.json");
    write(root_ / "a.json", "{\"v\":2}");
    EXPECT_EQ(static_file("/a.json", root_).body, "{\"v\":2}");
}

}  // namespace
}  // namespace vantrel
