// The K-map readers (JSON document and text form), the solver and the editor on arbitrary
// bytes; the bytes after the first NUL, when there is one, are the editor's edit action. Any
// input must end in a result or a runtime_error: a map that was read keeps its invariants and
// its text form reads back to the same cells, and a solved map reports a replayed cover.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "workbench/kmap/editor.hpp"
#include "workbench/kmap/kmap.hpp"
#include "workbench/kmap/minimiser.hpp"

namespace {

using namespace vantrel::workbench;

void check_map(const Map& map) {
    if (map.variables < 2 || map.variables > 6) __builtin_trap();
    if (map.cells.size() != (std::size_t{1} << map.variables)) __builtin_trap();
    if (map.cells.find_first_not_of("01X") != std::string::npos) __builtin_trap();
    std::string sorted = map.order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::string("ABCDEF").substr(0, static_cast<std::size_t>(map.variables))) __builtin_trap();
    if (map.groups.size() > 64) __builtin_trap();
    const Map back = from_text(canonical(map));
    if (back.cells != map.cells || back.variables != map.variables) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    const std::string input = bytes.substr(0, nul);
    const std::string payload = nul == std::string::npos ? "" : bytes.substr(nul + 1);
    try {
        check_map(read_input(input));
        const vantrel::SolutionBundle bundle = extended_kmap({"logic", "kmap_minimization", input, "", "manual"});
        if (bundle.answer.empty() || bundle.verification.status != vantrel::VerificationStatus::verified_exhaustive) {
            __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    try {
        const Json answer = kmap_editor({"", "kmap_editor", input, payload, ""});
        // The state the editor answers is always a readable input of its next request.
        check_map(read_map(answer.at("state")));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
