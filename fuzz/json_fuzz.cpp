// Reads arbitrary bytes as a JSON document. Refusals must be runtime errors; an accepted
// document, written and read again, must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "workbench/toolkit/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantrel::workbench::Json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string written;
    try {
        written = Json::parse(text).dump();
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Written text may be longer than the input (17-digit numbers, repaired UTF-8), so it is
    // read back without the byte limit's bound.
    const std::string again = Json::parse(written, 1UL << 24).dump();
    if (again != written) std::abort();
    return 0;
}
