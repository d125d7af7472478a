// Reads arbitrary bytes as one typed number and as a list of typed samples, against a
// classic-locale stream reader: both must accept the same texts and read the same bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/stream_numbers.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace {

using vantrel::test_support::stream_list;
using vantrel::test_support::stream_number;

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
    std::optional<std::vector<double>> listed = stream_list(text);
    if (listed && listed->empty()) listed.reset();  // a text without tokens is refused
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
