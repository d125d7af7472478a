// The JSON API behind the server's POST routes: the strict reader of the flat request
// document and the JSON-in, JSON-out entry points of the solve and workbench routes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"

namespace vantrel {

// Reads exactly one request document: a flat object of string members "domain", "topic",
// "input", "payload" and "mode", each at most once, nothing else. It reads a view of the text
// and never copies the whole of it.
class RequestReader {
public:
    explicit RequestReader(std::string_view text) : text_(text) {}

    // The whole text as one request document; absent members take their defaults ("auto",
    // "auto", required, "", "auto"). Throws std::runtime_error with the reader's message.
    ProblemSpec read();
    // One JSON string after optional white space, decoded; leaves the position after its
    // closing quote. Throws std::runtime_error with the reader's message.
    std::string string();
    [[noreturn]] void fail(const std::string& message) const;

private:
    void skip_space();

    std::string_view text_;
    std::size_t position_ = 0;
};

// The answer of POST /api/solve to the whole request document `request`, read by its length:
// the engine's bundle JSON for the problem it states, with the default options. Every
// std::exception, a reading error (data after the document, a NUL byte included) and a request
// over 32,768 bytes ("Request exceeds 32768 bytes", with its size) among them, becomes an
// error bundle with empty domain and topic.
std::string solve_request(std::string_view request);

// The same contract for POST /api/workbench: the answer is workbench::dispatch's text.
std::string workbench_request(std::string_view request);

// For C callers: solves the NUL-terminated request `request` (up to its first NUL) with the default options
// and returns the bundle JSON as a new NUL-terminated text from malloc, which the caller
// releases with free. Every std::exception, a reading error included, becomes an error bundle
// with empty domain and topic. Returns null only when no answer could be made.
char* solve_request_json(const char* request);

// For C callers: the same contract for a workbench request (workbench_request).
char* workbench_request_json(const char* request);

// A malloc'd NUL-terminated copy of `text`, or null when the allocation fails.
char* own_string(std::string_view text);

}  // namespace vantrel
