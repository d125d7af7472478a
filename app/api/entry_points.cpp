#include "app/api/api.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "app/http/http.hpp"
#include "engine/engine.hpp"
#include "workbench/dispatch/dispatch.hpp"

namespace vantrel {
namespace {

// Reads the request up to its first NUL, answers it with `answer(spec)`, and turns every
// std::exception into an error bundle with empty domain and topic. Anything else thrown
// gives null.
template <class Answer>
char* json_entry(const char* request, const char* missing, Answer&& answer) noexcept {
    try {
        try {
            if (request == nullptr) throw std::runtime_error(missing);
            const std::size_t length = std::strlen(request);
            if (length > http::body_limit) throw std::runtime_error("Request exceeds 32768 bytes");
            const ProblemSpec spec = RequestReader(std::string_view(request, length)).read();
            return own_string(answer(spec));
        } catch (const std::exception& e) {
            return own_string(error_result({"", "", "", "", "manual"}, e.what()).to_json());
        }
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

char* solve_request_json(const char* request) {
    return json_entry(request, "Missing request", [](const ProblemSpec& spec) {
        return Engine{}.solve(spec, SolveOptions{}).to_json();
    });
}

char* workbench_request_json(const char* request) {
    return json_entry(request, "Missing workbench request",
                      [](const ProblemSpec& spec) { return workbench::dispatch(spec); });
}

}  // namespace vantrel
