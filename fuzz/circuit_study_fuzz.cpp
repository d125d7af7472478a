// The "network_study" operation on arbitrary bytes: the study document (the text before the
// first NUL byte) and the netlist (the rest) go through the study and netlist readers and any of
// the four studies. Only runtime errors may come out; a returned bundle must carry a verified or
// verification_failed record, a status that agrees with it, and a chart that reads back as JSON.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/toolkit/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    if (split == std::string_view::npos) return 0;
    const vantrel::ProblemSpec spec{"workbench", "network_study", std::string(bytes.substr(split + 1)),
                                    std::string(bytes.substr(0, split)), "manual"};
    try {
        const vantrel::SolutionBundle bundle = vantrel::workbench::network_study(spec);
        const auto status = bundle.verification.status;
        if (bundle.answer.empty()) __builtin_trap();
        if (status == vantrel::VerificationStatus::verified_numerical) {
            if (bundle.status != "success") __builtin_trap();
        } else if (status != vantrel::VerificationStatus::verification_failed || bundle.status != "verification_failed") {
            __builtin_trap();
        }
        const vantrel::workbench::Json chart = vantrel::workbench::Json::parse(bundle.visual.json(), 1u << 24);
        const std::string& kind = chart.at("kind").string();
        if (kind != "network" && kind != "signal") __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
