// Reads arbitrary bytes as one typed number and as a list of typed samples, against a
// classic-locale stream reader: both must accept the same texts and read the same bits.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/toolkit/helpers.hpp"

namespace {

std::optional<double> stream_number(const std::string& text) {
    const std::string t = vantrel::workbench::trim(text);
    std::istringstream stream(t);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (t.empty() || stream.fail() || !stream.eof() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::vector<double>> stream_list(std::string text) {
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
    if (values.empty()) return std::nullopt;
    return values;
}

bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<double> read;
    try {
        read = vantrel::workbench::finite_number(text);
    } catch (const std::runtime_error&) {
    }
    const std::optional<double> expected = stream_number(text);
    if (read.has_value() != expected.has_value() || (read && !same(*read, *expected))) std::abort();

    std::optional<std::vector<double>> list;
    try {
        list = vantrel::workbench::numbers(text, 4096);
    } catch (const std::runtime_error&) {
    }
    const std::optional<std::vector<double>> listed = stream_list(text);
    const bool within_budget = !listed || listed->size() <= 4096;
    if (within_budget && list.has_value() != listed.has_value()) std::abort();
    if (list && listed) {
        if (list->size() != listed->size()) std::abort();
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!same((*list)[i], (*listed)[i])) std::abort();
        }
    }
    return 0;
}
