/*
 * Checks answer() directly on raw request bytes, with no sockets involved. Each request is parsed
 * by http::parse_request and answered against the Routes fixture's Site, whose root is a fresh
 * temporary directory holding one index.html and whose port is 8080. The tests cover the Host and
 * Origin checks, method and exact-target matching, and the API routes, which are compared with
 * catalog_document, capabilities_document, workbench::dispatch and identify. They also cover how
 * request bodies with trailing data or too-long input are refused, and static-file failures that
 * must not reveal the site's directory.
 */
#include "app/server/server.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/catalog.hpp"
#include "engine/interpret/interpret.hpp"
#include "workbench/dispatch/dispatch.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using workbench::Json;

// A website directory with one page, served on port 8080.
class Routes : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test binaries running at the same time from sharing a
        // directory; tests within one process reuse the same name, which works because TearDown
        // removes it after each test.
        dir_ = fs::temp_directory_path() / ("vantrel-routes-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "index.html") << "<p>home</p>";
        site_.port = 8080;
        // canonical gives the absolute path with links resolved; the static-failure test checks
        // that neither this path nor dir_ appears in any error body.
        site_.root = fs::canonical(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The answer to raw request bytes, read as the server reads them.
    http::Response ask(const std::string& bytes) const { return answer(http::parse_request(bytes), site_); }

    fs::path dir_;
    Site site_;
};

// Each header passed in must end in "\r\n"; the extra "\r\n" closes the head, so get("") sends a
// request with no Host header at all.
std::string get(const std::string& headers) { return "GET / HTTP/1.1\r\n" + headers + "\r\n"; }

std::string post(const std::string& target, const std::string& body) {
    // Sends Host but no Origin, and Content-Length counts every byte of the body, NUL bytes
    // included.
    return "POST " + target + " HTTP/1.1\r\nHost: localhost:8080\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST_F(Routes, HostAndOriginChecksGuardEveryRoute) {
    struct Row {
        std::string request;
        std::string status;
        std::string body;
    };
    const std::string wrong_host = "Use the printed localhost address";
    const std::string cross_origin = "Cross-origin solver access is disabled";
    const std::vector<Row> rows = {
        {get("Host: 127.0.0.1:8080\r\n"), "200 OK", "<p>home</p>"},
        {get("Host: localhost:8080\r\n"), "200 OK", "<p>home</p>"},
        {get("host:\t127.0.0.1:8080  \r\n"), "200 OK", "<p>home</p>"},
        {get(""), "403 Forbidden", wrong_host},
        {get("Host:\r\n"), "403 Forbidden", wrong_host},
        {get("Host: localhost\r\n"), "403 Forbidden", wrong_host},
        {get("Host: LOCALHOST:8080\r\n"), "403 Forbidden", wrong_host},
        {get("Host: 127.0.0.1:8081\r\n"), "403 Forbidden", wrong_host},
        {get("Host: 127.0.0.1:08080\r\n"), "403 Forbidden", wrong_host},
        {get("Host: [::1]:8080\r\n"), "403 Forbidden", wrong_host},
        {get("Host: attacker.example:8080\r\n"), "403 Forbidden", wrong_host},
        {get("Host: localhost.attacker.example:8080\r\n"), "403 Forbidden", wrong_host},
        {get("Origin: null\r\n"), "403 Forbidden", wrong_host},
        {get("Host: localhost:8080\r\nOrigin: http://localhost:8080\r\n"), "200 OK", "<p>home</p>"},
        {get("Host: localhost:8080\r\nOrigin: http://127.0.0.1:8080\r\n"), "200 OK", "<p>home</p>"},
        {get("Host: localhost:8080\r\nOrigin: null\r\n"), "403 Forbidden", cross_origin},
        {get("Host: localhost:8080\r\nOrigin:\r\n"), "403 Forbidden", cross_origin},
        {get("Host: localhost:8080\r\nOrigin: https://localhost:8080\r\n"), "403 Forbidden", cross_origin},
        {get("Host: localhost:8080\r\nOrigin: http://localhost:8081\r\n"), "403 Forbidden", cross_origin},
        {get("Host: localhost:8080\r\nOrigin: http://localhost:8080/\r\n"), "403 Forbidden", cross_origin},
        {get("Host: localhost:8080\r\nOrigin: http://attacker.example:8080\r\n"), "403 Forbidden", cross_origin},
        {get("Host: localhost:8080\r\nOrigin: HTTP://localhost:8080\r\n"), "403 Forbidden", cross_origin},
        {"POST /api/solve HTTP/1.1\r\nHost: localhost:8080\r\nOrigin: null\r\nContent-Length: 2\r\n\r\n{}", "403 Forbidden",
         cross_origin},
        {"POST /api/solve HTTP/1.1\r\nHost: evil:8080\r\nContent-Length: 2\r\n\r\n{}", "403 Forbidden", wrong_host},
    };
    for (const Row& row : rows) {
        const http::Response answer = ask(row.request);
        EXPECT_EQ(answer.status, row.status) << row.request;
        EXPECT_EQ(answer.body, row.body) << row.request;
    }
}

TEST_F(Routes, MethodsAndExactTargets) {
    const std::string refused = "Use GET or a supported POST API";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"POST /api/solve?x=1", "405 Method Not Allowed"},
        {"POST /api/solve/", "405 Method Not Allowed"},
        {"POST /api/Solve", "405 Method Not Allowed"},
        {"POST /", "405 Method Not Allowed"},
        {"POST /api/catalog", "405 Method Not Allowed"},
        {"PUT /api/solve", "405 Method Not Allowed"},
        {"DELETE /", "405 Method Not Allowed"},
        {"HEAD /", "405 Method Not Allowed"},
        {"OPTIONS *", "405 Method Not Allowed"},
        {"get /", "405 Method Not Allowed"},
        {"post /api/solve", "405 Method Not Allowed"},
        {"GET /api/solve", "404 Not Found"},
        {"GET /api/catalog?x=1", "404 Not Found"},
        {"GET /index.html", "200 OK"},
        {"GET /api/%2e%2e", "400 Bad Request"},
    };
    for (const auto& [line, status] : rows) {
        // Every line gets the same valid Host and a two-byte body, so only the method and target
        // decide the status. Methods are matched case-sensitively, and POST targets are matched
        // exactly, including the query string and trailing slash.
        const http::Response answer = ask(line + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Length: 2\r\n\r\n{}");
        EXPECT_EQ(answer.status, status) << line;
        // Every refused method gets the same plain-text message, whatever the method or target.
        if (status == "405 Method Not Allowed") {
            EXPECT_EQ(answer.content_type, "text/plain");
            EXPECT_EQ(answer.body, refused);
        }
    }
}

TEST_F(Routes, ApiRoutesAnswerTheirDocuments) {
    const http::Response catalog = ask("GET /api/catalog HTTP/1.1\r\nHost: localhost:8080\r\n\r\n");
    EXPECT_EQ(catalog.status, "200 OK");
    EXPECT_EQ(catalog.content_type, "application/json");
    EXPECT_EQ(catalog.body, catalog_document());
    const http::Response capabilities = ask("GET /api/capabilities HTTP/1.0\r\nHost: localhost:8080\r\n\r\n");
    EXPECT_EQ(capabilities.body, capabilities_document());
    // The exact length is pinned, so any edit to the capabilities text must update this number.
    EXPECT_EQ(capabilities.body.size(), 1300u);

    const http::Response solved = ask(post("/api/solve", R"({"input":"what is 2 plus 3"})"));
    EXPECT_EQ(solved.status, "200 OK");
    EXPECT_EQ(solved.content_type, "application/json");
    // "what is 2 plus 3" comes back as a JSON bundle whose answer text is "5".
    EXPECT_EQ(Json::parse(solved.body, Json::byte_limit).at("answer").at("text").string(), "5");

    const std::string workbench = R"({"topic":"no_such_operation","input":"{}"})";
    // The route answers with exactly what dispatch returns for this topic and input, with the
    // other arguments as shown.
    EXPECT_EQ(ask(post("/api/workbench", workbench)).body,
              workbench::dispatch({"auto", "no_such_operation", "{}", "", "auto"}));

    const http::Response identified = ask(post("/api/identify", R"({"input":"derivative of 3x^4-2x+7","mode":"manual"})"));
    EXPECT_EQ(identified.status, "200 OK");
    // The expected value is identify on the input alone, so the "manual" mode in the body does not
    // change this answer.
    EXPECT_EQ(identified.body, identify("derivative of 3x^4-2x+7").to_json());
}

TEST_F(Routes, IdentifyRefusesWhatSolveAnswersAsAnErrorBundle) {
    // Four bodies cover an input that is not a string, an empty body, a missing input, and text
    // after the object. In each case identify answers 400 with plain text, while solve answers 200
    // with an error bundle whose answer text is that same message.
    for (const std::string body : {"{\"input\":1}", "", "{}", "{\"input\":\"a\"} x"}) {
        const http::Response identified = ask(post("/api/identify", body));
        EXPECT_EQ(identified.status, "400 Bad Request") << body;
        EXPECT_EQ(identified.content_type, "text/plain");
        const http::Response solved = ask(post("/api/solve", body));
        EXPECT_EQ(solved.status, "200 OK") << body;
        const Json bundle = Json::parse(solved.body, Json::byte_limit);
        EXPECT_EQ(bundle.at("status").string(), "error");
        EXPECT_EQ(bundle.at("answer").at("text").string(), identified.body) << body;
    }
}

TEST_F(Routes, EveryPostRouteReadsTheWholeBodyIncludingNulBytes) {
    // The body is taken whole by Content-Length, not cut at the first NUL, so the bytes after the
    // complete object are seen and refused.
    const std::string bodies[] = {std::string("{\"input\":\"a\"}") + '\0' + "x",
                                  std::string("{\"input\":\"2+3\"}") + '\0' + "{\"garbage"};
    for (const std::string& body : bodies) {
        const http::Response identified = ask(post("/api/identify", body));
        EXPECT_EQ(identified.status, "400 Bad Request");
        EXPECT_EQ(identified.body, "Unexpected data after request");
        // The solve and workbench routes refuse the same bytes with an error bundle.
        for (const std::string target : {"/api/solve", "/api/workbench"}) {
            const http::Response answered = ask(post(target, body));
            EXPECT_EQ(answered.status, "200 OK") << target;
            const Json bundle = Json::parse(answered.body, Json::byte_limit);
            EXPECT_EQ(bundle.at("status").string(), "error") << target;
            // A refused body yields a bundle with an empty domain.
            EXPECT_EQ(bundle.at("domain").string(), "") << target;
            EXPECT_EQ(bundle.at("answer").at("text").string(), "Unexpected data after request") << target;
        }
    }
    // A NUL inside a string is the reader's own refusal, on every route alike.
    const std::string inner = std::string("{\"input\":\"2") + '\0' + "3\"}";
    EXPECT_EQ(ask(post("/api/identify", inner)).body, "Unescaped control character in JSON string");
    EXPECT_EQ(Json::parse(ask(post("/api/solve", inner)).body, Json::byte_limit).at("answer").at("text").string(),
              "Unescaped control character in JSON string");
}

TEST_F(Routes, IdentifyInputUpTo4096Bytes) {
    // 4096 'a' characters sit exactly on the limit; one more gives 4097, which is 1 over.
    const std::string at_limit(4096, 'a');
    const http::Response passed = ask(post("/api/identify", "{\"input\":\"" + at_limit + "\"}"));
    EXPECT_EQ(passed.status, "200 OK");
    EXPECT_EQ(passed.body, identify(at_limit).to_json());
    const http::Response refused = ask(post("/api/identify", "{\"input\":\"" + at_limit + "a\"}"));
    EXPECT_EQ(refused.status, "400 Bad Request");
    EXPECT_EQ(refused.body, "Identification input too long: 4097 bytes, 1 over the 4096 allowed; shorten the question");
    // The limit counts decoded bytes: 2,049 escapes of a two-byte letter are 4,098 bytes.
    std::string escaped;
    // Each escape takes six bytes of raw body, 12,294 in all, so counting raw bytes would report a
    // different number from 4,098.
    for (int i = 0; i < 2049; ++i) escaped += "\\u00e9";
    EXPECT_EQ(ask(post("/api/identify", "{\"input\":\"" + escaped + "\"}")).body,
              "Identification input too long: 4098 bytes, 2 over the 4096 allowed; shorten the question");
}

TEST_F(Routes, StaticFailuresAreBadRequestsThatNameNoPath) {
    // Links that point at each other: resolving a path through them fails in the file system.
    fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
    fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
    // "%20" is refused by the path check before any file lookup, while the other two rows carry
    // the system's error texts for a name that is too long and for a link loop.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/a%20b", "Unsupported URL path"},
        {"/" + std::string(8000, 'a'), "File name too long"},
        {"/loop-a/index.html", "Too many levels of symbolic links"},
    };
    for (const auto& [target, message] : rows) {
        const http::Response answer = ask("GET " + target + " HTTP/1.1\r\nHost: localhost:8080\r\n\r\n");
        EXPECT_EQ(answer.status, "400 Bad Request") << target.substr(0, 40);
        EXPECT_EQ(answer.content_type, "text/plain");
        EXPECT_EQ(answer.body, message) << target.substr(0, 40);
        // No error body may reveal where the site lives on disk, whether as the temp path or as
        // the canonical root.
        EXPECT_EQ(answer.body.find(dir_.string()), std::string::npos);
        EXPECT_EQ(answer.body.find(site_.root.string()), std::string::npos);
    }
    // bad_request builds its 400 status independently of the route that calls it.
    EXPECT_EQ(bad_request("x").status, "400 Bad Request");
}

}  // namespace
}  // namespace vantrel
