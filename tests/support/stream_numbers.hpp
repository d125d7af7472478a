// A classic-locale stream per number: the oracle of what the fast number reader accepts and of
// the values it reads, for its tests and its fuzz target.
#pragma once

#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::test_support {

// The trimmed text read by a stream as one whole finite number.
inline std::optional<double> stream_number(const std::string& text) {
    const std::string t = workbench::trim(text);
    std::istringstream stream(t);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (t.empty() || stream.fail() || !stream.eof() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The blank-separated tokens, after ',', ';', '[' and ']' became blanks, each read by
// stream_number; no value for a text with a token that is not a number. An empty list for a
// text without tokens.
inline std::optional<std::vector<double>> stream_list(std::string text) {
    for (char& c : text) {
        if (c == ',' || c == ';' || c == '[' || c == ']') c = ' ';
    }
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    std::vector<double> values;
    std::string token;
    while (stream >> token) {
        const std::optional<double> value = stream_number(token);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

}  // namespace vantrel::test_support
