#include "app/server/server.hpp"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "app/api/api.hpp"
#include "app/site/site.hpp"
#include "engine/core/catalog.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/interpret.hpp"

namespace vantrel {
namespace {

// Measured in bytes of the input field of the read request document, not of the whole body.
constexpr std::size_t identify_input_limit = 4096;

http::Response json(std::string body) { return {"200 OK", "application/json", std::move(body)}; }

http::Response forbidden(std::string message) { return {"403 Forbidden", "text/plain", std::move(message)}; }

http::Response identify_answer(const std::string& body) {
    // The raw body is checked against the shared limit before it is parsed, so an oversized
    // document is refused without being read.
    if (body.size() > http::body_limit) {
        http::refuse_over_limit("Request exceeds 32768 bytes", body.size(), http::body_limit,
                                "send a smaller request document");
    }
    // The whole body by its length, as the other POST routes read it: a NUL outside a string
    // is malformed here too.
    const ProblemSpec request = RequestReader(body).read();
    if (request.input.size() > identify_input_limit) {
        http::refuse_over_limit("Identification input too long", request.input.size(), identify_input_limit,
                                "shorten the question");
    }
    return json(identify(request.input).to_json());
}

}  // namespace

http::Response bad_request(const std::string& message) { return {"400 Bad Request", "text/plain", message}; }

http::Response route(const http::Request& request, const Site& site) {
    const std::string port = std::to_string(site.port);
    const std::string hosts[] = {"127.0.0.1:" + port, "localhost:" + port};
    const auto host = request.headers.find("host");
    if (host == request.headers.end() || (host->second != hosts[0] && host->second != hosts[1])) {
        return forbidden("Use the printed localhost address");
    }
    const auto origin = request.headers.find("origin");
    if (origin != request.headers.end() && origin->second != "http://" + hosts[0] &&
        origin->second != "http://" + hosts[1]) {
        return forbidden("Cross-origin solver access is disabled");
    }
    // Methods are compared case-sensitively. A POST to an unknown target falls through to the 405
    // below, like any other method.
    if (request.method == "POST") {
        if (request.target == "/api/solve") return json(solve_request(request.body));
        if (request.target == "/api/workbench") return json(workbench_request(request.body));
        if (request.target == "/api/identify") return identify_answer(request.body);
    } else if (request.method == "GET") {
        if (request.target == "/api/catalog") return json(catalog_document());
        if (request.target == "/api/capabilities") return json(capabilities_document());
        // Every other GET target, query string included, is left to the static-file service.
        return static_file(request.target, site.root);
    }
    return {"405 Method Not Allowed", "text/plain", "Use GET or a supported POST API"};
}

http::Response answer(const http::Request& request, const Site& site) {
    try {
        return route(request, site);
    } catch (const std::filesystem::filesystem_error& e) {
        // The file system's own message names the paths it was given, the website directory
        // among them; an answer names no path of the machine, only what went wrong.
        return bad_request(e.code().message());
    } catch (const std::exception& e) {
        // Any other refusal, the API readers' and the static-file limits among them, is answered
        // with its own message.
        return bad_request(e.what());
    }
}

}  // namespace vantrel
