// Feeds arbitrary bytes to the calculator: it must either throw std::runtime_error or return a
// finite value, with its nesting count back at zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/maths/arithmetic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    vantrel::ArithmeticParser parser{std::string(reinterpret_cast<const char*>(data), size), 0, 0};
    try {
        const double value = parser.parse();
        if (!std::isfinite(value)) std::abort();
    } catch (const std::runtime_error&) {
    }
    if (parser.depth != 0) std::abort();
    return 0;
}
