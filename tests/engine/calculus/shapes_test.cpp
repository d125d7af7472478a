#include "engine/calculus/shapes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::calculus {
namespace {

// The shapes as regular expressions, an independent statement of what each scanner must
// decide and capture: compiled once, and only ever given short texts here, where their
// backtracking and recursion cost nothing.
const std::regex& limit_oracle() {
    static const std::regex pattern(
        R"(^\s*(?:limit\s*)?\(\s*x\^2\s*-\s*([0-9]+)\s*\)\s*/\s*\(\s*x\s*-\s*([0-9]+)\s*\)\s*(?:as\s+)?x\s*->\s*([0-9]+)\s*$)");
    return pattern;
}
const std::regex& monomial_oracle() {
    static const std::regex pattern(R"(^\s*([+-]?(?:[0-9]+(?:\.[0-9]+)?)?)\s*\*?\s*x(?:\^([0-9]+))?\s*$)");
    return pattern;
}

// A decision as a comparable value: nothing, or each group's text (nothing for a group that
// took no part).
using Groups = std::optional<std::vector<std::optional<std::string>>>;

Groups oracle(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    std::vector<std::optional<std::string>> groups;
    for (std::size_t i = 1; i < m.size(); ++i) groups.push_back(m[i].matched ? std::optional(m[i].str()) : std::nullopt);
    return groups;
}

void compare_limit(const std::string& text) {
    const auto s = limit_shape(text);
    const Groups scanned =
        s ? Groups({std::string(s->square), std::string(s->denominator), std::string(s->point)}) : std::nullopt;
    EXPECT_EQ(scanned, oracle(text, limit_oracle())) << '"' << text << '"';
}

void compare_monomial(const std::string& text) {
    const auto s = monomial_shape(text);
    Groups scanned;
    if (s) scanned = Groups({std::string(s->coefficient), s->degree ? std::optional<std::string>(*s->degree) : std::nullopt});
    EXPECT_EQ(scanned, oracle(text, monomial_oracle())) << '"' << text << '"';
}

void compare(const std::string& text) {
    compare_limit(text);
    compare_monomial(text);
}

// The pieces that the shapes' texts, and their near misses, are made of.
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> list{"limit", "(",  ")",  "x",  "^",  "2",  "x^2", "-",  "/",   "as", "a",
                                               "s",     " ",  "\t", "\n", "\v", "\f", "\r",  "->", ">",   "25", "5",
                                               "0",     "+",  ".",  "*",  "1.5", "y", "as ", "x^", "-x"};
    return list;
}

// The catalog's and the tests' texts, and near misses written out, above all where a
// backtracking match would settle on a shorter run or leave an optional part out.
const std::vector<std::string>& near_misses() {
    static const std::vector<std::string> rows{
        "limit (x^2-25)/(x-5) as x -> 5",
        "(x^2-4)/(x-2) x->2",
        " \tlimit\n( x^2 - 9 ) / ( x - 3 )\vas\fx -> 3\r",
        "limit(x^2-4)/(x-2)asx->2",
        "limit (x^2-4)/(x-2) as  x -> 2 ",
        "limit (x^2-4)/(x-2) ax -> 2",
        "limit (x^2-4)/(x-2) as x - > 2",
        "limit (x ^2-4)/(x-2) as x -> 2",
        "limit (x^2-)/(x-2) as x -> 2",
        "limit (x^2+4)/(x-2) as x -> 2",
        "limits (x^2-4)/(x-2) as x -> 2",
        "limit (x^2-4)/(x-2) as x -> 2.0",
        "-2x^4",
        "x",
        "  +3.5 * x^3  ",
        "-x^",
        "2.x^2",
        ".5x^2",
        "2*x^2*",
        "2 x ^2",
        "--x^2",
        "x^2\n",
        "3x^02",
        "*x",
    };
    return rows;
}

TEST(CalculusShapes, NearMissesDecideAsThePatterns) {
    for (const std::string& text : near_misses()) compare(text);
}

// Each near miss with one to three random edits: a piece inserted, a byte removed or a byte
// replaced by a piece.
TEST(CalculusShapes, RandomEditsOfTheNearMissesDecideAsThePatterns) {
    std::mt19937 random(17);
    for (const std::string& row : near_misses()) {
        for (int trial = 0; trial < 400; ++trial) {
            std::string text = row;
            const std::size_t edits = 1 + random() % 3;
            for (std::size_t e = 0; e < edits; ++e) {
                const std::size_t at = random() % (text.size() + 1);
                const std::string& piece = pieces()[random() % pieces().size()];
                const std::size_t kind = random() % 3;
                const std::string head = text.substr(0, at);
                const std::string tail = at < text.size() ? text.substr(kind == 0 ? at : at + 1) : std::string();
                text = kind == 1 ? head + tail : head + piece + tail;
            }
            compare(text);
        }
    }
}

TEST(CalculusShapes, RandomTextsDecideAsThePatterns) {
    std::mt19937 random(19);
    for (int trial = 0; trial < 6000; ++trial) {
        std::string text;
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) text += pieces()[random() % pieces().size()];
        compare(text);
    }
}

// Texts of the largest size that reaches the solver, with long runs of white space and digits,
// each answered in one pass. The expected results are written out by hand.
TEST(CalculusShapes, LargestTextsAreReadInOnePass) {
    constexpr std::size_t n = 512;
    const auto sized = [](const std::string& head, char fill, const std::string& tail) {
        return head + std::string(n - head.size() - tail.size(), fill) + tail;
    };

    const std::string spaced = sized("limit", ' ', "(x^2-4)/(x-2) as x -> 2");
    const auto l = limit_shape(spaced);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->square, "4");
    EXPECT_EQ(l->point, "2");
    const std::string long_point = sized("(x^2-4)/(x-2) x->", '7', "");
    const auto p = limit_shape(long_point);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->point.size(), n - 17);
    EXPECT_FALSE(limit_shape(sized("(x^2-4)/(x-2) as", ' ', "")));
    EXPECT_FALSE(limit_shape(sized("(x^2-", '4', "")));

    const std::string long_coefficient = sized("", '3', "x^2");
    const auto m = monomial_shape(long_coefficient);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->coefficient.size(), n - 3);
    EXPECT_EQ(m->degree, "2");
    const std::string blanks = sized("-", ' ', "x");
    const auto b = monomial_shape(blanks);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->coefficient, "-");
    EXPECT_FALSE(b->degree);
    EXPECT_FALSE(monomial_shape(sized("x^", '2', "y")));
    EXPECT_FALSE(monomial_shape(sized("", ' ', "")));
}

}  // namespace
}  // namespace vantrel::calculus
