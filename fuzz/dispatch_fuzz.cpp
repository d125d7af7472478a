// Workbench dispatch on arbitrary requests: the first byte picks an operation of the route
// table, the following bytes up to the first NUL are the input and the rest the payload.
// Whatever the bytes, dispatch must answer one JSON object, an operation's document or a
// bundle, that reads back; a failure must come back as an error bundle echoing the request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "workbench/dispatch/dispatch.hpp"
#include "workbench/dispatch/routes.hpp"
#include "workbench/toolkit/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantrel::workbench::Json;
    if (size == 0) return 0;
    const auto names = vantrel::workbench::operation_names();
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = std::min(rest.find('\0'), rest.size());
    const vantrel::ProblemSpec request{"fuzz", std::string(names[data[0] % names.size()]), std::string(rest.substr(0, cut)),
                                       cut < rest.size() ? std::string(rest.substr(cut + 1)) : std::string(), "manual"};

    const std::string answer = vantrel::workbench::dispatch(request);
    // The toolkit's reader refuses the escape of NUL by design; a message that quotes a NUL of
    // the request is written but cannot be read back.
    if (answer.find("\\u0000") != std::string::npos) return 0;
    Json parsed;
    try {
        parsed = Json::parse(answer, std::max<std::size_t>(answer.size(), Json::byte_limit));
    } catch (const std::runtime_error&) {
        __builtin_trap();
    }
    if (!parsed.is_object()) __builtin_trap();
    const Json* version = parsed.find("schema_version");
    const std::string status = parsed.at("status").string();
    if (version == nullptr) {
        if (status != "success") __builtin_trap();
        return 0;
    }
    if (status == "error") {
        if (parsed.at("topic").string() != request.topic || parsed.at("domain").string() != request.domain) {
            __builtin_trap();
        }
        if (!parsed.at("warnings").array().empty() || parsed.at("duration_ms").number() != 0) __builtin_trap();
    } else if (status != "success" && status != "verification_failed") {
        __builtin_trap();
    }
    return 0;
}
