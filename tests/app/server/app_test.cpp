// The real vantrel-app over real sockets on 127.0.0.1: each test starts the program on a free
// port, talks to it with bounded time-outs, and stops it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/server/loopback_client.hpp"
#include "engine/core/catalog.hpp"
#include "engine/interpret/interpret.hpp"
#include "support/bundle_checks.hpp"
#include "workbench/toolkit/json.hpp"

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using workbench::Json;
using Clock = std::chrono::steady_clock;
using test_support::without_duration;
using namespace loopback_client;

const fs::path app = VANTREL_APP_PATH;
constexpr auto patience = std::chrono::seconds(10);

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch directory removed at the end of the test.
struct Scratch {
    fs::path path;
    Scratch() {
        path = fs::temp_directory_path() /
               ("vantrel-app-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
        path = fs::canonical(path);
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

// A program run through /bin/sh -c "exec ..." in `cwd`, with `overrides` ("NAME=value")
// placed over this process's environment; standard output and error are captured.
class Process {
public:
    Process(const std::string& command, const fs::path& cwd, const std::vector<std::string>& overrides = {}) {
        std::vector<std::string> environment = overrides;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& o : overrides) replaced = replaced || o.rfind(name, 0) == 0;
            if (!replaced) environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Process() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    pid_t pid() const { return pid_; }

    // The next line of standard output without its line feed, or "" when none comes in time.
    std::string line() {
        const auto deadline = Clock::now() + patience;
        while (out_buffer_.find('\n') == std::string::npos) {
            if (!read_some(out_, out_buffer_, deadline)) return "";
        }
        const std::size_t end = out_buffer_.find('\n');
        const std::string text = out_buffer_.substr(0, end);
        out_buffer_.erase(0, end + 1);
        return text;
    }

    // Waits for the exit and returns the status (or -1 after killing it when it outlives the
    // patience); collects what is left of both outputs.
    int wait() {
        const auto deadline = Clock::now() + patience;
        while (read_some(out_, out_buffer_, deadline)) {}
        while (read_some(err_, err_buffer_, deadline)) {}
        for (int status = 0; Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        return -1;
    }
    bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    const std::string& out() const { return out_buffer_; }
    const std::string& err() const { return err_buffer_; }

private:
    static bool read_some(int fd, std::string& buffer, Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string out_buffer_;
    std::string err_buffer_;
};

// vantrel-app started with `args`, its banner read.
struct Server {
    Process process;
    std::string url;
    std::string serving;
    std::uint16_t port = 0;

    Server(const std::string& command, const fs::path& cwd, const std::vector<std::string>& env = {})
        : process(command, cwd, env) {
        const std::string first = process.line();
        serving = process.line();
        const std::string third = process.line();
        EXPECT_EQ(first.rfind("Vantrel: http://127.0.0.1:", 0), 0u) << first << process.err();
        EXPECT_EQ(third, "Keep this window open. Close it or press Ctrl+C to stop the local app.");
        url = first.substr(std::string("Vantrel: ").size());
        if (first.size() > 26) port = static_cast<std::uint16_t>(std::stoi(first.substr(26)));
    }
};

std::string app_command(const std::string& args) { return "exec '" + app.string() + "' " + args; }

const std::string too_large =
    "Headers too large: the head is longer than the 16384 bytes allowed; send fewer or shorter header lines";

fs::path shipped_site() { return fs::canonical(fs::path(VANTREL_SOURCE_DIR) / "share/vantrel/www"); }

TEST(App, AnswersEveryRouteAndFindsItsSiteBesideItselfNotInTheWorkingDirectory) {
    // Someone has left a website in the working directory; started by name through PATH, or
    // through a link in that directory, the program still serves its own site.
    Scratch cwd;
    cwd.write("www/index.html", "planted");
    cwd.write("share/vantrel/www/index.html", "planted");
    fs::create_directories(cwd.path / "bin");
    fs::create_symlink(app, cwd.path / "bin/vantrel-app");
    const std::string path = "PATH=" + app.parent_path().string() + ":" + ::getenv("PATH");
    for (const std::string command : {"exec vantrel-app 0", "exec bin/vantrel-app 0"}) {
        Server server(command, cwd.path, {path});
        EXPECT_EQ(server.serving, "Serving \"" + shipped_site().string() + "\"") << command;
        const Reply page = ask(server.port, get("/", server.port));
        EXPECT_EQ(page.status, "200 OK");
        EXPECT_EQ(page.body, read_file(shipped_site() / "index.html"));
        EXPECT_EQ(page.headers.at("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(page.headers.at("Connection"), "close");
    }

    Server server("exec vantrel-app 0", cwd.path, {path});
    const std::uint16_t port = server.port;
    const Reply catalog = ask(port, get("/api/catalog", port));
    EXPECT_EQ(catalog.status, "200 OK");
    EXPECT_EQ(catalog.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(catalog.body, catalog_document());
    EXPECT_EQ(ask(port, get("/api/capabilities", port)).body, capabilities_document());

    const Reply solved = ask(port, post("/api/solve", port, R"({"input":"derivative of 3x^4-2x+7"})"));
    EXPECT_EQ(solved.status, "200 OK");
    EXPECT_EQ(Json::parse(solved.body, Json::byte_limit).at("answer").at("text").string(), "12x^3 - 2");

    const Reply identified = ask(port, post("/api/identify", port, R"({"input":"what is 2 plus 3"})"));
    EXPECT_EQ(identified.body, identify("what is 2 plus 3").to_json());

    const Reply workbench =
        ask(port, post("/api/workbench", port, R"({"topic":"kmap_solve","input":"vars=3; minterms=1,3,5,7"})"));
    EXPECT_EQ(workbench.status, "200 OK");
    EXPECT_EQ(workbench.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(workbench.body, Json::byte_limit).at("answer").at("text").string(), "C");
}

TEST(App, RefusesBadRequestsAndGoesOnWithTheNext) {
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"GARBAGE\r\n\r\n", "400 Bad Request|Malformed request line"},
        {"GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n",
         "403 Forbidden|Use the printed localhost address"},
        {"GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nOrigin: null\r\n\r\n",
         "403 Forbidden|Cross-origin solver access is disabled"},
        {"DELETE / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n",
         "405 Method Not Allowed|Use GET or a supported POST API"},
        {"GET /missing HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n", "404 Not Found|Not found"},
        // The file system refuses the name; the answer says why without naming the directory.
        {get("/" + std::string(8000, 'a'), port), "400 Bad Request|File name too long"},
        // Header lines HTTP/1.1 refuses; the first would otherwise hide the body's length.
        {"POST /api/solve HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
             "\r\nContent-Length : 15\r\n\r\n{\"input\":\"2+3\"}",
         "400 Bad Request|Malformed header: a space or TAB between the header name and the colon; write the colon "
         "right after the name"},
        {"GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nX: a\rb\r\n\r\n",
         "400 Bad Request|Malformed header: a CR not followed by LF; end every line with CR LF"},
        {"GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nX: a" + std::string(1, '\0') +
             "b\r\n\r\n",
         "400 Bad Request|Malformed header: a NUL byte in a header value"},
        {get("/", port), "200 OK|home"},
    };
    for (const auto& [request, expected] : rows) {
        const Reply reply = ask(port, request);
        EXPECT_EQ(reply.status + "|" + reply.body, expected) << request;
        if (reply.status != "200 OK") {
            EXPECT_EQ(reply.headers.at("Content-Type"), "text/plain");
        }
    }
}

TEST(App, ServesA150000ByteFile) {
    Scratch site;
    std::string bytes(150000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    site.write("big.bin", bytes);
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const Reply reply = ask(server.port, get("/big.bin", server.port));
    EXPECT_EQ(reply.status, "200 OK");
    EXPECT_EQ(reply.headers.at("Content-Length"), "150000");
    EXPECT_EQ(reply.headers.at("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(reply.body == bytes);
}

// A loopback port that was free a moment ago, for a server whose banner cannot be read.
std::uint16_t free_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

// True once something accepts connections on `port`, within five seconds.
bool accepting(std::uint16_t port) {
    for (int tries = 0; tries < 500; ++tries) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Started with standard input or error closed, the server answers every route as with all
// three open: no socket or file takes the closed stream's descriptor.
TEST(App, AnswersAlikeWithStandardInputOrErrorClosed) {
    Scratch site;
    site.write("index.html", "home");
    const std::string solve = R"({"input":"derivative of 3x^4-2x+7"})";
    const std::string workbench = R"({"topic":"kmap_solve","input":"vars=3; minterms=1,3,5,7"})";
    std::vector<std::string> expected;
    {
        Server server(app_command("0 '" + site.path.string() + "'"), site.path);
        expected = {ask(server.port, get("/", server.port)).body, ask(server.port, get("/api/catalog", server.port)).body,
                    without_duration(ask(server.port, post("/api/solve", server.port, solve)).body),
                    without_duration(ask(server.port, post("/api/workbench", server.port, workbench)).body)};
    }
    ASSERT_EQ(expected[0], "home");
    for (const int closed : {0, 2}) {
        const std::uint16_t port = free_port();
        Process process(app_command(std::to_string(port) + " '" + site.path.string() + "' " + std::to_string(closed) +
                                    ">&-"),
                        site.path);
        ASSERT_TRUE(accepting(port)) << "closed " << closed << ": " << process.err();
        const std::vector<std::string> answers = {
            ask(port, get("/", port)).body, ask(port, get("/api/catalog", port)).body,
            without_duration(ask(port, post("/api/solve", port, solve)).body),
            without_duration(ask(port, post("/api/workbench", port, workbench)).body)};
        EXPECT_EQ(answers, expected) << "closed " << closed;
        EXPECT_TRUE(process.running()) << "closed " << closed;
    }
}

TEST(App, EndsWithStatus1WhenItsBannerCannotBeWritten) {
    // Closed or full, standard output loses the address to open, and with port 0 the port too.
    Scratch site;
    site.write("index.html", "home");
    const std::string fixed = std::to_string(free_port());
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"0", "1>&-"},
        {"0", ">/dev/full"},
        {fixed, "1>&-"},
        {fixed, ">/dev/full"},
    };
    for (const auto& [port, redirection] : rows) {
        Process process(app_command(port + " '" + site.path.string() + "' " + redirection), site.path);
        EXPECT_EQ(process.wait(), 1) << port << " " << redirection;
        EXPECT_EQ(process.err(), "Could not write standard output\n") << port << " " << redirection;
        EXPECT_EQ(process.out(), "") << port << " " << redirection;
    }
    // Its port was let go: another server binds it.
    const Server again(app_command(fixed + " '" + site.path.string() + "'"), site.path);
    EXPECT_EQ(ask(again.port, get("/", again.port)).body, "home");
}

TEST(App, AHeadAtItsLimitIsReadHoweverItsPacketsAreCut) {
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    // A GET head of exactly `size` bytes before its terminator.
    const auto head = [port](std::size_t size) {
        std::string text = get("/", port);
        text.resize(text.size() - 2);
        text += "Pad: ";
        text.append(size - text.size(), 'a');
        return text;
    };
    for (const std::size_t size : {std::size_t{16383}, std::size_t{16384}, std::size_t{16385}}) {
        const std::string expected = size <= 16384 ? "200 OK|home" : "400 Bad Request|" + too_large;
        const Reply whole = ask(port, head(size) + "\r\n\r\n");
        EXPECT_EQ(whole.status + "|" + whole.body, expected) << size;
        // The final blank line in a later packet.
        const int socket = connect_to(port);
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ASSERT_TRUE(send_bytes(socket, head(size) + "\r\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send_bytes(socket, "\r\n");
        const Reply split = read_reply(receive_all(socket));
        ::close(socket);
        EXPECT_EQ(split.status + "|" + split.body, expected) << size;
    }
}

TEST(App, EveryPostRouteRefusesDataAfterTheDocument) {
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::string body = std::string(R"({"input":"2+3"})") + '\0' + R"({"garbage)";
    for (const std::string target : {"/api/solve", "/api/workbench"}) {
        const Reply reply = ask(port, post(target, port, body));
        EXPECT_EQ(reply.status, "200 OK") << target;
        const Json bundle = Json::parse(reply.body, Json::byte_limit);
        EXPECT_EQ(bundle.at("status").string(), "error") << target;
        EXPECT_EQ(bundle.at("answer").at("text").string(), "Unexpected data after request") << target;
    }
    const Reply identified = ask(port, post("/api/identify", port, body));
    EXPECT_EQ(identified.status + "|" + identified.body, "400 Bad Request|Unexpected data after request");
}

TEST(App, ASlowClientIsServedWithoutHoldingUpOthers) {
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::string request = post("/api/solve", port, R"({"input":"2+2"})");
    const int slow = connect_to(port);
    const int on = 1;
    ::setsockopt(slow, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (std::size_t i = 0; i < request.size(); ++i) {
        ASSERT_TRUE(send_bytes(slow, request.substr(i, 1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Half way through, another client is answered in full.
        if (i == request.size() / 2) {
            EXPECT_EQ(ask(port, get("/", port)).body, "home");
        }
    }
    const Reply reply = read_reply(receive_all(slow));
    ::close(slow);
    EXPECT_EQ(reply.status, "200 OK");
    EXPECT_EQ(Json::parse(reply.body, Json::byte_limit).at("answer").at("text").string(), "4");
}

TEST(App, AnIdleConnectionTimesOutWithoutHoldingUpOthers) {
    // Browsers open connections ahead of need and may leave them unused.
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const int idle = connect_to(server.port);
    const int half = connect_to(server.port);
    send_bytes(half, "GET / HTTP/1.1\r\n");
    EXPECT_EQ(ask(server.port, get("/", server.port)).body, "home");
    EXPECT_FALSE(readable(idle));
    EXPECT_FALSE(readable(half));
    const Reply idle_reply = read_reply(receive_all(idle));
    EXPECT_EQ(idle_reply.status + "|" + idle_reply.body,
              "400 Bad Request|Incomplete or timed-out request: nothing arrived for 3 seconds, after 0 bytes of the "
              "head; send the whole request without pausing");
    const Reply half_reply = read_reply(receive_all(half));
    EXPECT_EQ(half_reply.status + "|" + half_reply.body,
              "400 Bad Request|Incomplete or timed-out request: nothing arrived for 3 seconds, after 16 bytes of the "
              "head; send the whole request without pausing");
    ::close(idle);
    ::close(half);
}

TEST(App, ARefusalReachesAClientThatKeepsSending) {
    // The server refuses before it has read all that the client sends; the client goes on
    // sending after the answer has come, and neither its sends nor its reading of the answer
    // may be cut off by a reset.
    Scratch site;
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"GET / HTTP/1.1\r\n" + host + "Pad: " + std::string(40000, 'a'), too_large},
        {"POST /api/solve HTTP/1.1\r\n" + host + "Content-Length: 300000\r\n\r\n",
         "Body exceeds 32768 bytes: 300000 bytes, 267232 over the 32768 allowed; send a smaller request document "
         "(Content-Length is its size)"},
        {"POST /api/solve HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\n", "Chunked requests are unsupported"},
    };
    for (const auto& [request, message] : rows) {
        const int socket = connect_to(port);
        EXPECT_TRUE(send_bytes(socket, request)) << message;
        pollfd watched{socket, POLLIN, 0};
        EXPECT_EQ(::poll(&watched, 1, 10000), 1) << message;
        for (int piece = 0; piece < 16; ++piece) {
            EXPECT_TRUE(send_bytes(socket, std::string(16384, 'z'))) << message << " piece " << piece;
        }
        const Reply reply = read_reply(receive_all(socket));
        ::close(socket);
        EXPECT_EQ(reply.status + "|" + reply.body, "400 Bad Request|" + message);
    }
}

// The FFT of 4,096 samples as the website asks for it: a 26 KB request, a 766 KB answer.
std::string fft_request_body() {
    std::string samples;
    for (int i = 0; i < 4096; ++i) {
        if (i > 0) samples += ',';
        samples += Json(std::round(8.0 * std::sin(0.37 * i) + 2.0 * std::cos(1.91 * i)) / 4.0).dump();
    }
    const Json operation(Json::Object{
        {"operation", "fft"}, {"x", samples}, {"fs", 1000.0}, {"window", "rectangular"}, {"pad", false}});
    return Json(Json::Object{{"topic", "signals"}, {"input", operation.dump()}}).dump();
}

// The reply to `request` sent in one piece and then, `pause` later, `later` in another; the
// client reads nothing before it has sent both.
Reply ask_in_two_sends(std::uint16_t port, const std::string& request, std::chrono::milliseconds pause,
                       const std::string& later) {
    const int socket = connect_to(port);
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    send_bytes(socket, request);
    if (!later.empty()) {
        std::this_thread::sleep_for(pause);
        send_bytes(socket, later);
    }
    const Reply reply = read_reply(receive_all(socket));
    ::close(socket);
    return reply;
}

TEST(App, AnAnswerIsSentWholeWhateverFollowsTheRequest) {
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    struct Case {
        std::string name;
        std::string request;
        std::size_t least;  // the fewest body bytes the answer has
    };
    const std::vector<Case> cases = {
        {"small solve", post("/api/solve", port, R"({"input":"2+3"})"), 100},
        {"large workbench", post("/api/workbench", port, fft_request_body()), 700000},
        {"page", get("/", port), 4},
    };
    const std::vector<std::string> extras = {"\r\n", std::string(1, '\0'), get("/", port), std::string(300000, 'z')};
    for (const Case& c : cases) {
        const Reply reference = ask(port, c.request);
        ASSERT_EQ(reference.status, "200 OK") << c.name << ": " << reference.body.substr(0, 200);
        ASSERT_GE(reference.body.size(), c.least) << c.name;
        const std::string expected = without_duration(reference.body);
        for (const std::string& extra : extras) {
            const std::string label = c.name + " + " + std::to_string(extra.size()) + " bytes";
            for (const int pause : {0, 50}) {
                Reply reply = pause == 0 ? ask(port, c.request + extra)
                                         : ask_in_two_sends(port, c.request, std::chrono::milliseconds(pause), extra);
                EXPECT_EQ(reply.status, "200 OK") << label << " after " << pause << " ms: " << reply.body.substr(0, 80);
                ASSERT_EQ(std::to_string(reply.body.size()), reply.headers["Content-Length"]) << label << " after " << pause;
                EXPECT_EQ(without_duration(reply.body), expected)
                    << label << " after " << pause;
            }
        }
    }
}

TEST(App, InputSentDuringALargeAnswerIsDroppedWithoutLimit) {
    // The client sends 2 MiB after its request before it reads anything: the 0.76 MB answer is
    // on its way all that time, and arrives whole. It starts sending at once, while the answer
    // is being handed over, or once all of it waits in the server's socket, or only after the
    // second the server drops input for without looking whether the answer was taken.
    Scratch site;
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::string request = post("/api/workbench", port, fft_request_body());
    const Reply reference = ask(port, request);
    ASSERT_EQ(reference.status, "200 OK");
    ASSERT_GE(reference.body.size(), 700000u);
    const std::string extra(std::size_t{2} << 20, 'z');
    for (const int pause : {0, 50, 1500}) {
        const Reply reply = pause == 0 ? ask(port, request + extra)
                                       : ask_in_two_sends(port, request, std::chrono::milliseconds(pause), extra);
        EXPECT_EQ(reply.status, "200 OK") << pause;
        EXPECT_EQ(reply.headers.at("Content-Length"), std::to_string(reply.body.size())) << pause;
        EXPECT_EQ(without_duration(reply.body), without_duration(reference.body)) << pause;
    }
}

// Continues a stopped process when it goes out of scope, however the test ends.
struct Stopped {
    pid_t pid;
    explicit Stopped(pid_t stopped) : pid(stopped) { EXPECT_EQ(::kill(pid, SIGSTOP), 0); }
    ~Stopped() { ::kill(pid, SIGCONT); }
};

TEST(App, WholeRequestsThatArrivedWhileTheServerCouldNotRunAreAnswered) {
    // The server stopped for 11 seconds stands for one held up that long: every deadline of its
    // connections passes meanwhile. The requests that arrived whole in that time are answered.
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::string solve = post("/api/solve", port, R"({"input":"2+3"})");
    std::vector<int> accepted;
    for (int i = 0; i < 16; ++i) {
        accepted.push_back(connect_to(port));
        set_time_outs(accepted.back(), 30);
    }
    send_bytes(accepted[0], solve.substr(0, 20));
    // Connections are accepted in order, so once this one is answered the 16 are in the loop.
    ASSERT_EQ(ask(port, get("/", port)).body, "home");
    std::vector<int> queued;
    {
        const Stopped stopped(server.process.pid());
        send_bytes(accepted[0], solve.substr(20));
        for (std::size_t i = 1; i < accepted.size(); ++i) send_bytes(accepted[i], i % 2 == 0 ? solve : get("/", port));
        // Connections made meanwhile wait in the listen backlog with their requests.
        for (int i = 0; i < 4; ++i) {
            queued.push_back(connect_to(port));
            set_time_outs(queued.back(), 30);
            send_bytes(queued.back(), get("/", port));
        }
        std::this_thread::sleep_for(std::chrono::seconds(11));
    }
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const Reply reply = read_reply(receive_all(accepted[i]));
        ::close(accepted[i]);
        ASSERT_EQ(reply.status, "200 OK") << i << ": " << reply.body;
        if (i % 2 == 0) {
            EXPECT_EQ(Json::parse(reply.body, Json::byte_limit).at("answer").at("text").string(), "5") << i;
        } else {
            EXPECT_EQ(reply.body, "home") << i;
        }
    }
    for (const int socket : queued) {
        EXPECT_EQ(read_reply(receive_all(socket)).body, "home");
        ::close(socket);
    }
}

TEST(App, TricklingClientsAreCutOffTenSecondsAfterTheirAccept) {
    // Every serving place taken by a client that sends a byte of a head that never ends every
    // half second, never idle for the 3-second time-out: each is cut off 10 seconds after its
    // accept, and a request that came after them is answered then.
    Scratch site;
    site.write("index.html", "home");
    Server server(app_command("0 '" + site.path.string() + "'"), site.path);
    const std::uint16_t port = server.port;
    const std::string start = "GET / HTTP/1.1\r\nX-Pad: ";
    struct Trickler {
        int socket = -1;
        Clock::time_point connected;
        std::size_t sent = 0;
        std::string cut;
        Clock::duration cut_after = Clock::duration::max();
    };
    constexpr std::size_t count = 64;
    std::vector<Trickler> tricklers(count);
    std::atomic<std::size_t> connected{0};
    // Fed from the first connect on, since the later ones may wait in the backlog for seconds.
    std::thread trickle([&] {
        const auto give_up = Clock::now() + std::chrono::seconds(30);
        for (std::size_t cut = 0; cut < count && Clock::now() < give_up;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::size_t ready = connected;
            for (std::size_t i = 0; i < ready; ++i) {
                Trickler& t = tricklers[i];
                if (!t.cut.empty()) continue;
                if (readable(t.socket)) {
                    t.cut_after = Clock::now() - t.connected;
                    const Reply reply = read_reply(receive_all(t.socket));
                    t.cut = reply.status + "|" + reply.body;
                    ++cut;
                } else {
                    send_bytes(t.socket, t.sent < start.size() ? start.substr(t.sent, 1) : "a");
                    ++t.sent;
                }
            }
        }
    });
    for (Trickler& t : tricklers) {
        t.socket = connect_to(port);
        t.connected = Clock::now();
        ++connected;
    }
    const auto asked = Clock::now();
    const int late = connect_to(port);
    set_time_outs(late, 20);
    send_bytes(late, get("/", port));
    const Reply reply = read_reply(receive_all(late));
    const auto answered = Clock::now();
    ::close(late);
    trickle.join();
    for (const Trickler& t : tricklers) ::close(t.socket);
    EXPECT_EQ(reply.status + "|" + reply.body, "200 OK|home");
    // Not before the first trickler's ten seconds have passed, and not long after.
    EXPECT_GE(answered - tricklers.front().connected, std::chrono::seconds(10));
    EXPECT_LT(answered - asked, std::chrono::seconds(14));
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(tricklers[i].cut.rfind("400 Bad Request|Incomplete or timed-out request: not whole 10 seconds after "
                                         "the connection was accepted, with ", 0),
                  0u)
            << i << ": " << tricklers[i].cut;
        // Measured from its connect, which can come before its accept, half a second at a time.
        EXPECT_GE(tricklers[i].cut_after, std::chrono::seconds(10)) << i;
        EXPECT_LT(tricklers[i].cut_after, std::chrono::seconds(15)) << i;
    }
}

TEST(App, StartUpFailuresEndWithStatus1AndTheMessage) {
    Scratch cwd;
    const Server holder(app_command("0 '" + cwd.path.string() + "'"), cwd.path);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"65536", "Port must be 0–65535 (0 chooses an available port)\n"},
        {"80x", "Invalid unsigned number\n"},
        {"-1", "Invalid unsigned number\n"},
        {std::to_string(holder.port) + " '" + cwd.path.string() + "'", "Cannot bind localhost port\n"},
    };
    for (const auto& [args, message] : rows) {
        Process process(app_command(args), cwd.path);
        EXPECT_EQ(process.wait(), 1) << args;
        EXPECT_EQ(process.err(), message) << args;
        EXPECT_EQ(process.out(), "") << args;
    }
    Process missing(app_command("0 '" + (cwd.path / "missing").string() + "'"), cwd.path);
    EXPECT_EQ(missing.wait(), 1);
    EXPECT_NE(missing.err().find((cwd.path / "missing").string()), std::string::npos) << missing.err();
    EXPECT_EQ(missing.out(), "");
}

TEST(App, WithoutArgumentsItAsksForPort8080) {
    Scratch cwd;
    Process process(app_command(""), cwd.path);
    const std::string first = process.line();
    if (first.empty()) {
        // Something else holds the port on this machine.
        EXPECT_EQ(process.wait(), 1);
        EXPECT_EQ(process.err(), "Cannot bind localhost port\n");
    } else {
        EXPECT_EQ(first, "Vantrel: http://127.0.0.1:8080");
    }
}

// The signals a process ignores, from its status file.
unsigned long ignored_signals(const std::string& status) {
    const std::size_t at = status.find("SigIgn:");
    return at == std::string::npos ? ~0ul : std::stoul(status.substr(at + 7), nullptr, 16);
}

TEST(App, OpenStartsTheOpenerWithTheAddressAndDefaultSignals) {
    Scratch scratch;
    const fs::path record = scratch.path / "opened";
    const fs::path opener = scratch.write("bin/xdg-open", "#!/bin/sh\ncat /proc/$$/status > \"$OPENED.tmp\"\necho \"$# $1\" >> \"$OPENED.tmp\"\n"
                                                         "mv \"$OPENED.tmp\" \"$OPENED\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    Server server(app_command("--open '" + scratch.path.string() + "'"), scratch.path,
                  {"PATH=" + (scratch.path / "bin").string() + ":" + ::getenv("PATH"), "OPENED=" + record.string()});
    const auto deadline = Clock::now() + patience;
    while (!fs::exists(record) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string status = read_file(record);
    EXPECT_NE(status.find("\n1 " + server.url + "\n"), std::string::npos) << status;
    const unsigned long pipe_bit = 1ul << (SIGPIPE - 1);
    const unsigned long child_bit = 1ul << (SIGCHLD - 1);
    EXPECT_EQ(ignored_signals(status) & (pipe_bit | child_bit), 0ul) << status;
    // The server itself ignores both.
    const std::string own = read_file("/proc/" + std::to_string(server.process.pid()) + "/status");
    EXPECT_EQ(ignored_signals(own) & (pipe_bit | child_bit), pipe_bit | child_bit);
    EXPECT_EQ(ask(server.port, get("/missing", server.port)).status, "404 Not Found");
}

TEST(App, KeepsServingWhenItRunsOutOfDescriptors) {
    Scratch site;
    site.write("index.html", "home");
    Server server("ulimit -n 12 && " + app_command("0 '" + site.path.string() + "'"), site.path);
    // A refusal first, while descriptors are spare: the sanitizer build checks the type of the
    // first refusal it catches with the help of a pipe of its own.
    EXPECT_EQ(ask(server.port, "\r\n\r\n").body, "No request line");
    std::vector<int> idle;
    for (int i = 0; i < 14; ++i) idle.push_back(connect_to(server.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(server.process.running());
    for (const int socket : idle) ::close(socket);
    EXPECT_EQ(ask(server.port, get("/", server.port)).body, "home");
    EXPECT_TRUE(server.process.running());
}

}  // namespace
}  // namespace vantrel
