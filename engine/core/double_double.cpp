#include "engine/core/double_double.hpp"

namespace vantrel {
namespace {

// 2^-16000: well above the Wide's smallest normal number (about 2^-16382) even after a split.
constexpr Wide lowest_exact_product = [] {
    Wide t = 1;
    for (int i = 0; i < 16; ++i) t *= static_cast<Wide>(0x1p-1000);
    return t;
}();

}  // namespace

Wide product_error(Wide a, Wide b, Wide p) {
    if (p != 0 && wide_abs(p) < lowest_exact_product) return wide_abs(p);
    // Multiplying by 2^57 + 1 and taking the product back off leaves the high 56 bits of x; the
    // rest fits in 57, so that each product of halves fits in the Wide's 113 bits.
    const Wide splitter = static_cast<Wide>(0x1p57) + 1;
    const auto split = [&splitter](Wide x, Wide& high, Wide& low) {
        const Wide c = splitter * x;
        high = c - (c - x);
        low = x - high;
    };
    Wide a_high = 0, a_low = 0, b_high = 0, b_low = 0;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    return (((a_high * b_high - p) + a_high * b_low) + a_low * b_high) + a_low * b_low;
}

}  // namespace vantrel
