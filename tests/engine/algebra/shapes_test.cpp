#include "engine/algebra/shapes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::algebra {
namespace {

// The shapes as regular expressions, an independent statement of what each scanner must
// decide and capture: compiled once, and only ever given short texts here, where their
// backtracking and recursion cost nothing.
const std::regex& cancellation_oracle() {
    static const std::regex pattern(R"(^\(([+-]?(?:[0-9]+(?:\.[0-9]+)?)?)x\^2([+-][0-9]+(?:\.[0-9]+)?)\)/\(x-1\)$)");
    return pattern;
}
const std::regex& quadratic_oracle() {
    static const std::regex pattern(
        R"(^([+-]?(?:[0-9]+(?:\.[0-9]+)?)?)x\^2([+-](?:[0-9]+(?:\.[0-9]+)?)?)x([+-](?:[0-9]+(?:\.[0-9]+)?)?)(?:=0)?$)");
    return pattern;
}
const std::regex& linear_oracle() {
    static const std::regex pattern(R"(^([+-]?(?:[0-9]+(?:\.[0-9]+)?)?)x([+-](?:[0-9]+(?:\.[0-9]+)?)?)?=(.+)$)");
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

std::optional<std::string> text_of(std::optional<std::string_view> part) {
    return part ? std::optional<std::string>(*part) : std::nullopt;
}

Groups scanned(const std::string& text, std::string_view shape) {
    if (shape == "cancellation") {
        const auto s = cancellation_shape(text);
        return s ? Groups({std::string(s->a), std::string(s->c)}) : std::nullopt;
    }
    if (shape == "quadratic") {
        const auto s = quadratic_shape(text);
        return s ? Groups({std::string(s->a), std::string(s->b), std::string(s->c)}) : std::nullopt;
    }
    const auto s = linear_shape(text);
    return s ? Groups({std::string(s->a), text_of(s->b), std::string(s->rhs)}) : std::nullopt;
}

const std::regex& oracle_of(std::string_view shape) {
    if (shape == "cancellation") return cancellation_oracle();
    if (shape == "quadratic") return quadratic_oracle();
    if (shape == "linear") return linear_oracle();
    throw std::logic_error("no shape " + std::string(shape));
}

void compare(std::string_view shape, const std::string& text) {
    EXPECT_EQ(scanned(text, shape), oracle(text, oracle_of(shape))) << shape << ": \"" << text << '"';
}

constexpr const char* shapes[] = {"cancellation", "quadratic", "linear"};

// The pieces that the shapes' texts, and their near misses, are made of.
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> list{"(",  ")", "x", "^",  "2",    "+",   "-",    ".",    "5",  "12", "/",
                                               "=",  "0", "y", "\n", "\r",   " ",   "x^2",  "x-1",  "=0", "1.5", ")/(x-1)"};
    return list;
}

struct Row {
    const char* shape;
    const char* text;
};

// The catalog's and the tests' texts, and near misses written out, above all where a
// backtracking match would settle on a shorter number or leave an optional part out.
const std::vector<Row>& near_misses() {
    static const std::vector<Row> rows{
        {"cancellation", "(2x^2-2)/(x-1)"},
        {"cancellation", "(x^2-1)/(x-1)"},
        {"cancellation", "(-1.5x^2+1.5)/(x-1)"},
        {"cancellation", "(+x^2-1.)/(x-1)"},
        {"cancellation", "(2.x^2-2)/(x-1)"},
        {"cancellation", "(x^2-)/(x-1)"},
        {"cancellation", "(x^2+-1)/(x-1)"},
        {"cancellation", "(x^2-1)/(x-1)\n"},
        {"cancellation", "2x^2-2/(x-1)"},
        {"cancellation", "(x^2-1)/(x+1)"},
        {"quadratic", "x^2-5x+6=0"},
        {"quadratic", "2x^2+3x-2"},
        {"quadratic", "-x^2-x-=0"},
        {"quadratic", "x^2+x+"},
        {"quadratic", "1.5x^2+.5x+1=0"},
        {"quadratic", "x^2+2.x+1"},
        {"quadratic", "x^2+2x+1=00"},
        {"quadratic", "x^2+2x+1=0\n"},
        {"quadratic", "x^2x+1"},
        {"quadratic", "x^2+2x"},
        {"quadratic", "--x^2+x+1"},
        {"linear", "2x+3=7"},
        {"linear", "x=5"},
        {"linear", "-x-=2*3"},
        {"linear", "3x+1.5=x"},
        {"linear", "x="},
        {"linear", "x=\n"},
        {"linear", "x=1\r2"},
        {"linear", "2.x=1"},
        {"linear", "x+-1=2"},
        {"linear", "x^2=4"},
        {"linear", "x==="},
    };
    return rows;
}

TEST(AlgebraShapes, NearMissesDecideAsThePatterns) {
    for (const Row& row : near_misses()) compare(row.shape, row.text);
}

// Each near miss with one to three random edits (a piece inserted, a byte removed or a byte
// replaced by a piece), judged as every shape.
TEST(AlgebraShapes, RandomEditsOfTheNearMissesDecideAsThePatterns) {
    std::mt19937 random(7);
    for (const Row& row : near_misses()) {
        for (int trial = 0; trial < 300; ++trial) {
            std::string text = row.text;
            const std::size_t edits = 1 + random() % 3;
            for (std::size_t e = 0; e < edits; ++e) {
                const std::size_t at = random() % (text.size() + 1);
                const std::string& piece = pieces()[random() % pieces().size()];
                const std::size_t kind = random() % 3;
                const std::string head = text.substr(0, at);
                const std::string tail = at < text.size() ? text.substr(kind == 0 ? at : at + 1) : std::string();
                text = kind == 1 ? head + tail : head + piece + tail;
            }
            for (const char* shape : shapes) compare(shape, text);
        }
    }
}

TEST(AlgebraShapes, RandomTextsDecideAsThePatterns) {
    std::mt19937 random(13);
    for (int trial = 0; trial < 6000; ++trial) {
        std::string text;
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) text += pieces()[random() % pieces().size()];
        for (const char* shape : shapes) compare(shape, text);
    }
}

// Texts of the largest size that reaches the solver (through the empty domain) with long runs
// of digits and right-hand sides, each answered in one pass. The expected results are written
// out by hand.
TEST(AlgebraShapes, LargestTextsAreReadInOnePass) {
    constexpr std::size_t n = 4096;
    const auto sized = [](const std::string& head, char fill, const std::string& tail) {
        return head + std::string(n - head.size() - tail.size(), fill) + tail;
    };

    const std::string cancellation_text = sized("(", '1', "x^2-1)/(x-1)");
    const auto c = cancellation_shape(cancellation_text);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->a.size(), n - 13);
    EXPECT_EQ(c->c, "-1");
    EXPECT_FALSE(cancellation_shape(sized("(x^2-", '1', ".)/(x-1)")));
    EXPECT_FALSE(cancellation_shape(sized("(x^2-1", '.', "")));

    const std::string quadratic_text = sized("x^2+x+", '9', "=0");
    const auto q = quadratic_shape(quadratic_text);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->c.size(), n - 7);
    EXPECT_FALSE(quadratic_shape(sized("x^2+x+", '9', "=")));
    EXPECT_FALSE(quadratic_shape(sized("", '1', "")));

    const std::string linear_text = sized("2x+3=", '(', "");
    const auto l = linear_shape(linear_text);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->a, "2");
    EXPECT_EQ(l->b, "+3");
    EXPECT_EQ(l->rhs.size(), n - 5);
    EXPECT_FALSE(linear_shape(sized("x=", '1', "\n")));
    EXPECT_FALSE(linear_shape(sized("", '=', "")));
    const std::string digits_text = sized("", '7', "x=1");
    const auto d = linear_shape(digits_text);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->a.size(), n - 3);
    EXPECT_FALSE(d->b);
}

}  // namespace
}  // namespace vantrel::algebra
