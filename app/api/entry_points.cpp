#include "app/api/api.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/http/http.hpp"
#include "engine/engine.hpp"
#include "workbench/dispatch/dispatch.hpp"

namespace vantrel {
namespace {

// Reads the whole request document, answers it with `answer(spec)`, and turns every
// std::exception into an error bundle with empty domain and topic.
template <class Answer>
std::string json_answer(std::string_view request, Answer&& answer) {
    try {
        if (request.size() > http::body_limit) {
            http::refuse_over_limit("Request exceeds 32768 bytes", request.size(), http::body_limit,
                                    "send a smaller request document");
        }
        return answer(RequestReader(request).read());
    } catch (const std::exception& e) {
        return error_result({"", "", "", "", "manual"}, e.what()).to_json();
    }
}

// The C face of an answer: the request up to its first NUL, the answer as a malloc'd copy.
// Anything thrown, even while the error bundle is written, gives null.
template <class Answer>
char* c_entry(const char* request, const char* missing, Answer&& answer) noexcept {
    try {
        if (request == nullptr) {
            return own_string(error_result({"", "", "", "", "manual"}, missing).to_json());
        }
        return own_string(answer(std::string_view(request, std::strlen(request))));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

char* own_string(std::string_view text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

std::string solve_request(std::string_view request) {
    return json_answer(request, [](const ProblemSpec& spec) { return Engine{}.solve(spec, SolveOptions{}).to_json(); });
}

std::string workbench_request(std::string_view request) {
    return json_answer(request, [](const ProblemSpec& spec) { return workbench::dispatch(spec); });
}

char* solve_request_json(const char* request) { return c_entry(request, "Missing request", solve_request); }

char* workbench_request_json(const char* request) {
    return c_entry(request, "Missing workbench request", workbench_request);
}

}  // namespace vantrel
