// The main program of the local web application: its command line, the website directory,
// the listening socket on the loopback address, the routes with their Host and Origin checks,
// and the one-thread loop that serves every connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/http/http.hpp"

namespace vantrel {

struct CommandLine {
    std::uint16_t port = 8080;
    bool open = false;                // "--open": port 8765, falling back to a free one
    std::optional<std::string> site;  // the website directory when given
};

// Reads the arguments after the program name; further arguments beyond two are ignored.
// Throws "Invalid unsigned number" and "Port must be 0–65535 (0 chooses an available port)".
CommandLine read_command_line(const std::vector<std::string>& args);

// The canonical website directory: `given` when present; otherwise share/vantrel/www beside
// the directory that holds the program's own directory (`program` is the program's resolved
// file), then `installed`. Never the working directory, where anyone could leave files to be
// served at the trusted address. Throws the file system's error when the chosen path does not
// exist.
std::filesystem::path website_directory(const std::optional<std::string>& given, const std::filesystem::path& program,
                                        const std::filesystem::path& installed);

// What the server answers on one port from one website directory.
struct Site {
    std::uint16_t port = 0;
    std::filesystem::path root;  // canonical
};

// "http://127.0.0.1:" + port.
std::string site_url(const Site& site);

// The start-up banner: the address, the directory served and how to stop.
std::string banner(const Site& site);

// The answer to one whole request after the Host and Origin checks and routing. Throws a
// std::exception for the refusals answered "400 Bad Request".
http::Response route(const http::Request& request, const Site& site);

// route() with every std::exception answered "400 Bad Request", text/plain, its message.
http::Response answer(const http::Request& request, const Site& site);

// The "400 Bad Request" answer carrying `message`.
http::Response bad_request(const std::string& message);

// What to do after accept() failed with `error`: try again at once, pause accepting briefly
// (out of descriptors or memory), or stop the server.
enum class AcceptFailure { retry, pause, fatal };
AcceptFailure classify_accept_failure(int error);

// An IPv4 stream socket listening on 127.0.0.1, close-on-exec and non-blocking, with the
// port it is bound to and the largest backlog of waiting connections the system allows. With `fall_back`, a port that cannot be bound is replaced by a free
// one. Throws "Cannot create socket", "Cannot bind localhost port" and "Cannot discover bound
// localhost port".
struct Listener {
    int socket = -1;
    std::uint16_t port = 0;
};
Listener listen_on_loopback(std::uint16_t port, bool fall_back);

// The answer to one whole request.
using Answerer = std::function<http::Response(const http::Request&)>;

// Serves connections on `listener` with `answerer` until accepting fails for good, then closes
// it and throws std::runtime_error. Runs on the calling thread alone, which also runs
// `answerer`. Connections are read as they become readable and answers sent as the peer takes
// them, so no connection holds up the others: a request has 3 seconds between receives and 10
// seconds from its accept to arrive whole, an answer 3 seconds between sends and 10 seconds in
// all to be taken. Those times leave out the time spent in `answerer`, and a deadline is judged
// only after the bytes that wait have been read (or sent), so a whole request that waited
// behind a long answer is answered. What the client sends after its request is dropped until it
// closes: without limit while the answer is sent, then for a second and up to 1 MiB after the
// whole answer is handed over, and beyond those until the client has acknowledged all of it, so
// that closing never resets the connection under an answer on its way.
[[noreturn]] void serve(int listener, const Answerer& answerer);

// serve() answering with the routes of `site`.
[[noreturn]] void serve(int listener, const Site& site);

// Starts the desktop opener with `url` and does not wait for it; prints a line on standard
// error when the process cannot be created.
void start_opener(const std::string& url);

// The whole program: start-up, banner and serving. Returns the exit status: 1 after a
// start-up failure (the banner not written to standard output among them: "Could not write
// standard output") or when accepting fails for good, with the message on standard error.
int run_app(const std::vector<std::string>& args);

}  // namespace vantrel
