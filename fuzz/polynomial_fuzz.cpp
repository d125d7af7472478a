// Feeds arbitrary bytes to the polynomial reader. A successful read must keep the value's
// invariants (1 to 33 finite coefficients, no zero top entry) and its text must read back to
// the same coefficients within the 12-digit rounding of the number text. The double twin of every
// coefficient is the double coefficient, with a bound that holds the 113-bit twin's value.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/maths/polynomial.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 600) return 0;
    vantrel::poly::Polynomial p;
    try {
        p = vantrel::poly::Parser(std::string(reinterpret_cast<const char*>(data), size)).read();
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto& c = p.coefficients;
    if (c.empty() || c.size() > 33) std::abort();
    if (c.size() > 1 && c.back() == 0.0) std::abort();
    for (const double v : c) {
        if (!std::isfinite(v)) std::abort();
    }
    const vantrel::poly::Polynomial q = vantrel::poly::Parser::for_written_text(p.text()).read();
    for (std::size_t i = 0; i < c.size(); ++i) {
        const double back = i < q.coefficients.size() ? q.coefficients[i] : 0.0;
        const double scale = std::fabs(c[i]) > 1e-290 ? std::fabs(c[i]) : 1e-290;
        if (std::fabs(back - c[i]) > 1e-11 * scale) std::abort();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Coefficients the double reading underflowed to 0 are terms of the 113-bit twin, which may
    // then refuse what the double accepted (a degree past 32).
    vantrel::poly::TypedPolynomial wide;
    try {
        wide = vantrel::poly::Parser(text).read_typed();
    } catch (const std::runtime_error&) {
        return 0;
    }
    // The twins may differ in length at the top: the 113-bit twin keeps terms whose products
    // underflowed in double, even where a later factor brings them back into range
    // ((1e-200x)^2*1e300 is 1e-100x^2, and 0 in double), and drops a top term the rule shows as 0
    // on its scale where the double kept its rounding. Where both hold a term, the bounds agree.
    // The double twin may leave a top coefficient's zero undecided, as its callers expect: the
    // 113-bit twin then decides alone.
    try {
        const auto fast = vantrel::poly::Parser(text).read_typed<vantrel::Certified>();
        if (fast.twin.size() != c.size()) std::abort();
        for (std::size_t i = 0; i < std::min(c.size(), wide.twin.size()); ++i) {
            if (fast.twin[i].value != c[i]) std::abort();
            const vantrel::Wide gap = vantrel::wide_abs(static_cast<vantrel::Wide>(c[i]) - wide.twin[i].value);
            const vantrel::Wide bound = static_cast<vantrel::Wide>(fast.twin[i].error) + wide.twin[i].error;
            if (bound - bound == 0 && gap > bound) std::abort();
        }
    } catch (const vantrel::UndecidedInDouble&) {
    }
    try {
        (void)p.derivative();
    } catch (const std::runtime_error&) {
        // Differentiating can leave the finite range (n·a with a near the largest double);
        // the refusal is the documented overflow message.
    }
    return 0;
}
