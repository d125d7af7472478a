// Numbers read back from answer and evidence texts, so that tests compare values with a
// tolerance instead of pinning every digit of a computed result.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vantrel::test_support {

// The numbers of a text in the order written, read with strtod: "[[1, 2]; [3, 4]]",
// "λ₁ = 3, λ₂ = 2" (subscripts are not ASCII digits) or "x1 = 1, x2 = 2" (the digits of a
// name x1, x2, ... are skipped with it). A leading minus belongs to the number.
inline std::vector<double> numbers_in(const std::string& text) {
    std::vector<double> values;
    const char* p = text.c_str();
    while (*p != '\0') {
        if (*p == 'x') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p && (*p == '-' || (*p >= '0' && *p <= '9'))) {
            values.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return values;
}

// The number that follows `label` in `text`.
inline double value_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label << " in " << text;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The i-th value of a sample for comparing number texts with printf's %g, drawn from
// `random`: any finite bit pattern (subnormals included), short decimals (where trailing zeros
// appear), exact ties at the last digits, and magnitudes from 2^-100 to 2^110. A drawn NaN or
// infinity gives 0.
inline double printf_sample(std::mt19937_64& random, int i) {
    std::uniform_real_distribution<double> uniform(-1000.0, 1000.0);
    switch (i % 4) {
        case 0: {
            const double value = std::bit_cast<double>(static_cast<std::uint64_t>(random()));
            return std::isfinite(value) ? value : 0.0;
        }
        case 1: return std::round(uniform(random) * 1000.0) / 1000.0;
        case 2: return std::ldexp(std::round(uniform(random) * 1e6), -static_cast<int>(random() % 8));
        default: return std::ldexp(uniform(random), static_cast<int>(random() % 200) - 100);
    }
}

}  // namespace vantrel::test_support
