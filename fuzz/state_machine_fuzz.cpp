// Feeds arbitrary bytes to the state-machine operation: the JSON reader, the machine reader and,
// for every machine they accept, the reduction with its replay check, the tables, the diagram
// and the flip-flop equations. Only the documented runtime errors may come out, and an accepted
// machine must always pass its own replay.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/model.hpp"
#include "workbench/state_machine/operation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vantrel::ProblemSpec spec{"", "", std::string(reinterpret_cast<const char*>(data), size), "", ""};
    try {
        const vantrel::SolutionBundle bundle = vantrel::workbench::state_machine(spec);
        if (bundle.status != "success" || bundle.visual.json().empty()) __builtin_trap();
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        if (message == "Moore output equivalence check failed" ||
            message == "State reduction transition/output check failed") {
            __builtin_trap();
        }
    }
    return 0;
}
