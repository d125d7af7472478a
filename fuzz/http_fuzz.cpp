// The server's readers on arbitrary bytes. The first byte picks the reader and, for the HTTP
// request reader, the size of every receive; the rest is the input. Whatever the bytes, each
// reader must either succeed with a consistent result or refuse with one of its own messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/api/api.hpp"
#include "app/http/http.hpp"
#include "app/site/site.hpp"

namespace {

const std::set<std::string, std::less<>> http_messages = {
    "Incomplete or timed-out request", "Headers too large", "No request line", "Malformed request line",
    "Malformed header", "Duplicate header", "Chunked requests are unsupported", "Invalid unsigned number",
    "Body exceeds 32768 bytes", "Incomplete request body"};

const std::set<std::string, std::less<>> request_messages = {
    "Malformed JSON request", "Unknown request field", "Duplicate request field", "Unexpected data after request",
    "Request requires a string input field", "Mode must be auto or manual", "Unterminated JSON string",
    "Unescaped control character in JSON string", "Unfinished escape", "Invalid JSON escape",
    "Incomplete Unicode escape", "Invalid Unicode escape", "Missing low surrogate", "Invalid low surrogate",
    "Unpaired low surrogate", "NUL is not allowed in request fields"};

// One of `messages`, alone or followed by ": " and the figures of a limit.
bool known(const std::set<std::string, std::less<>>& messages, std::string_view message) {
    return messages.contains(message.substr(0, message.find(": ")));
}

// A token of HTTP/1.1, with `upper` telling whether capital letters count.
bool token(std::string_view text, bool upper) {
    constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (upper && c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               marks.find(c) != std::string_view::npos;
    });
}

bool control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

void check_request(const vantrel::http::Request& request) {
    const auto length = request.headers.find("content-length");
    const std::size_t expected = length == request.headers.end() ? 0 : vantrel::http::number(length->second);
    if (request.body.size() != expected || request.body.size() > vantrel::http::body_limit) __builtin_trap();
    if (request.headers.contains("transfer-encoding")) __builtin_trap();
    if (!token(request.method, true) || request.target.empty()) __builtin_trap();
    if (std::any_of(request.target.begin(), request.target.end(),
                    [](char c) { return control(c) || c == ' ' || static_cast<unsigned char>(c) > 0x7e; })) {
        __builtin_trap();
    }
    for (const auto& [name, value] : request.headers) {
        // Names lower-cased tokens; values without control bytes but TAB, and no blank at either end.
        if (!token(name, false)) __builtin_trap();
        if (std::any_of(value.begin(), value.end(), [](char c) { return control(c) && c != '\t'; })) __builtin_trap();
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        if (!value.empty() && (blank(value.front()) || blank(value.back()))) __builtin_trap();
    }
}

// The request read with receives of `step` bytes at most.
void read_http(std::string_view bytes, std::size_t step) {
    vantrel::http::RequestParser parser;
    try {
        while (!parser.complete()) {
            if (bytes.empty()) parser.receive_failed();
            const std::size_t size = std::min({parser.wanted(), bytes.size(), step});
            parser.receive(bytes.substr(0, size));
            bytes.remove_prefix(size);
        }
    } catch (const std::runtime_error& e) {
        if (!known(http_messages, e.what())) __builtin_trap();
        return;
    }
    check_request(parser.take());
}

void read_json_request(std::string_view bytes) {
    try {
        const vantrel::ProblemSpec spec = vantrel::RequestReader(bytes).read();
        if (spec.mode != "auto" && spec.mode != "manual") __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (!request_messages.contains(e.what())) __builtin_trap();
    }
}

// Targets against a directory that does not exist: the path rules run, no file is read.
// The file system's own errors (a name too long, say) are answered as they come.
void serve_target(std::string_view target) {
    try {
        const vantrel::http::Response answer = vantrel::static_file(target, "/nonexistent-vantrel-site");
        if (answer.status != "403 Forbidden" && answer.status != "404 Not Found") __builtin_trap();
    } catch (const std::filesystem::filesystem_error&) {
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Unsupported URL path") __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: read_http(rest, vantrel::http::receive_chunk); break;
    case 1: read_http(rest, 1 + data[0] / 4); break;
    case 2: read_json_request(rest); break;
    default: serve_target(rest); break;
    }
    return 0;
}
