// The circuit editor on arbitrary bytes: the state document (the text before the first NUL
// byte) and the edit action (the rest). Only runtime errors may come out, and an answered state
// must read back as a request state that gives the same answer.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/toolkit/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2 * vantrel::workbench::Json::byte_limit) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    vantrel::ProblemSpec spec{"workbench", "circuit_editor", "", "", "manual"};
    if (split == std::string_view::npos) {
        spec.input = std::string(bytes);
    } else {
        spec.input = std::string(bytes.substr(0, split));
        spec.payload = std::string(bytes.substr(split + 1));
    }
    vantrel::workbench::Json answer;
    try {
        answer = vantrel::workbench::circuit_editor(spec);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const vantrel::ProblemSpec again{"workbench", "circuit_editor", answer.at("state").dump(), "", "manual"};
    try {
        if (vantrel::workbench::circuit_editor(again) != answer) __builtin_trap();
    } catch (const std::runtime_error&) {
        __builtin_trap();
    }
    return 0;
}
