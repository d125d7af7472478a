// The circuit laboratory's "network" operation on arbitrary bytes: the analysis options (the
// text before the first NUL byte, when there is one) and the netlist (the rest) go through the
// options and netlist readers, the solver, the transient runs and the replay. Only runtime
// errors may come out; a returned bundle must carry an honest verification record (verified
// only when every stated residual is within 1e-7; not verified only for a transient whose step
// does not resolve the network, said in a warning) and a chart that reads back as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/toolkit/json.hpp"

namespace {

// Every "name=<number>" figure of the evidence text is at most `limit`.
bool figures_within(std::string_view evidence, double limit) {
    int figures = 0;
    for (std::size_t at = evidence.find('='); at != std::string_view::npos; at = evidence.find('=', at + 1)) {
        const std::string number(evidence.substr(at + 1, evidence.find_first_of("; ", at + 1) - at - 1));
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end == number.c_str() || !(value <= limit)) return false;
        ++figures;
    }
    return figures == 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    vantrel::ProblemSpec spec{"workbench", "network", "", "", "manual"};
    if (split == std::string_view::npos) {
        spec.input = std::string(bytes);
    } else {
        spec.payload = std::string(bytes.substr(0, split));
        spec.input = std::string(bytes.substr(split + 1));
    }
    try {
        const vantrel::SolutionBundle bundle = vantrel::workbench::circuit_analysis(spec);
        const auto status = bundle.verification.status;
        if (bundle.status != "success" || bundle.answer.empty()) __builtin_trap();
        if (status == vantrel::VerificationStatus::verified_numerical) {
            if (!figures_within(bundle.verification.evidence, 1e-7)) __builtin_trap();
        } else if (status == vantrel::VerificationStatus::not_verified) {
            const std::string& evidence = bundle.verification.evidence;
            bool warned = false;
            for (const std::string& warning : bundle.warnings) {
                warned = warned || warning.starts_with("The transient is not resolved");
            }
            const bool unresolved = warned && evidence.find("; step over fastest time scale |h*s|=") != std::string::npos;
            if (!unresolved || !figures_within(evidence.substr(0, evidence.find("; step over")), 1e-7)) {
                __builtin_trap();
            }
        } else if (status != vantrel::VerificationStatus::verification_failed) {
            __builtin_trap();
        }
        const vantrel::workbench::Json chart = vantrel::workbench::Json::parse(bundle.visual.json(), 1u << 24);
        if (chart.at("kind").string() != "network") __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
