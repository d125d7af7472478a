// The engine's DC netlist reader and solver on arbitrary bytes: any input must end in a
// bundle or a runtime_error with a message, never in a crash or another exception.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/circuit/nodal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // the engine refuses longer inputs before any solver
    vantrel::ProblemSpec spec{"circuit", "dc_nodal_analysis", std::string(reinterpret_cast<const char*>(data), size), "",
                              "manual"};
    try {
        const vantrel::SolutionBundle bundle = vantrel::solve_nodal_netlist(spec);
        if (bundle.answer.empty()) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
