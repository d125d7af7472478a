// Maps shared by the K-map tests.
#pragma once

#include <bit>
#include <string>

namespace vantrel::test_maps {

// A six-variable map whose cell i holds by_weight[popcount(i)]: symmetric functions are the
// hardest covers for the search, since every cube of one weight band is as good as another.
inline std::string symmetric_map(const std::string& by_weight) {
    std::string cells(64, '0');
    for (int i = 0; i < 64; ++i) cells[static_cast<std::size_t>(i)] = by_weight[std::popcount(static_cast<unsigned>(i))];
    return cells;
}

}  // namespace vantrel::test_maps
