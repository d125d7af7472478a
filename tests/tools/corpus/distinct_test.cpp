#include "tools/corpus/distinct.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantrel::corpus {
namespace {

// The count of distinct texts, the table's growth and its probing checked against an ordered
// set of copies at several sizes, with repeats near and far apart.
TEST(DistinctTexts, CountsWhatAnOrderedSetOfCopiesCounts) {
    for (const std::size_t rows : {0u, 1u, 7u, 16u, 17u, 1000u, 20000u}) {
        for (const std::size_t expected : {std::size_t{0}, rows}) {
            DistinctTexts distinct(expected);
            std::set<std::string> reference;
            for (std::size_t i = 0; i < rows; ++i) {
                // A period of 613 repeats texts far apart; i % 3 == 0 repeats the previous text.
                const std::size_t key = i % 3 == 0 && i > 0 ? (i - 1) % 613 : i % 613;
                const std::string text = key % 5 == 0 ? std::string(key % 40, 'x') : "row " + std::to_string(key);
                distinct.add(text);
                reference.insert(text);
            }
            EXPECT_EQ(distinct.size(), reference.size()) << rows << " rows, room for " << expected;
        }
    }
}

TEST(DistinctTexts, TellsApartTextsThatDifferOnlyInLengthOrLastByte) {
    DistinctTexts distinct;
    const std::vector<std::string> texts{"", "a", "ab", "ab", "", std::string("a\0", 2), "ac", "a"};
    for (const std::string& text : texts) distinct.add(text);
    EXPECT_EQ(distinct.size(), 5u);
}

// A cleared count, its table grown by the earlier texts, starts again from nothing.
TEST(DistinctTexts, ClearedCountForgetsEveryText) {
    DistinctTexts distinct;
    for (int i = 0; i < 3000; ++i) distinct.add("first " + std::to_string(i % 1000));
    EXPECT_EQ(distinct.size(), 1000u);
    distinct.clear();
    EXPECT_EQ(distinct.size(), 0u);
    for (int i = 0; i < 40; ++i) distinct.add("first " + std::to_string(i % 25));
    distinct.add("second");
    EXPECT_EQ(distinct.size(), 26u);
}

}  // namespace
}  // namespace vantrel::corpus
