// Feeds arbitrary bytes to the calculator: it must either throw std::runtime_error or return a
// finite value, with its nesting count back at zero. Where the double reading decides alone, its
// value is parse()'s and its bound holds the 113-bit reading's value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/maths/arithmetic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    vantrel::ArithmeticParser parser{text, 0, 0};
    double value = 0;
    try {
        value = parser.parse();
        if (!std::isfinite(value)) std::abort();
    } catch (const std::runtime_error&) {
        if (parser.depth != 0) std::abort();
        return 0;
    }
    if (parser.depth != 0) std::abort();
    try {
        vantrel::ArithmeticParser fast{text, 0, 0};
        const vantrel::Certified c = fast.certify();
        if (c.value != value) std::abort();
        vantrel::ArithmeticParser wide{text, 0, 0};
        const vantrel::ArithmeticParser::Measured w = wide.measure();
        const vantrel::Wide gap = vantrel::wide_abs(static_cast<vantrel::Wide>(c.value) - w.wide.value);
        if (w.wide.error - w.wide.error == 0 && gap > static_cast<vantrel::Wide>(c.error) + w.wide.error) std::abort();
    } catch (const vantrel::UndecidedInDouble&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
