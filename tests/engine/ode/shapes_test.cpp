#include "engine/ode/shapes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ode {
namespace {

// The shapes as regular expressions, an independent statement of what each scanner must
// decide and capture: compiled once, and only ever given short texts here, where their
// backtracking and recursion cost nothing.
const std::regex& separable_oracle() {
    static const std::regex pattern(
        R"(^\s*dy/dx\s*=\s*(?:([+-]?[0-9]+(?:\.[0-9]+)?)\s*\*?|([+-]))?\s*x\s*\*?\s*y\s*$)");
    return pattern;
}
const std::regex& linear_affine_oracle() {
    static const std::regex pattern(
        R"(^\s*dy/dx\s*([+-])\s*(?:([+-]?[0-9]+(?:\.[0-9]+)?)\s*\*?\s*)?y\s*)"
        R"(=\s*(?:([+-]?[0-9]+(?:\.[0-9]+)?)\s*\*?|([+-]))?\s*x\s*$)");
    return pattern;
}
const std::regex& linear_constant_oracle() {
    static const std::regex pattern(
        R"(^\s*dy/dx\s*([+-])\s*(?:([+-]?[0-9]+(?:\.[0-9]+)?)\s*\*?\s*)?y\s*=\s*([+-]?[0-9]+(?:\.[0-9]+)?)\s*$)");
    return pattern;
}
const std::regex& second_order_oracle() {
    static const std::regex pattern(
        R"(^\s*y''\s*(?:([+-])\s*(?:([+-]?[0-9]+(?:\.[0-9]+)?)\s*\*?\s*)?y'\s*)?)"
        R"((?:([+-])\s*(?:([+-]?[0-9]+(?:\.[0-9]+)?)\s*\*?\s*)?y\s*)?=\s*0\s*$)");
    return pattern;
}

// A decision as a comparable value: nothing, or each group's text (nothing for a group that
// took no part).
using Part = std::optional<std::string>;
using Groups = std::optional<std::vector<Part>>;

Groups oracle(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    std::vector<Part> groups;
    for (std::size_t i = 1; i < m.size(); ++i) groups.push_back(m[i].matched ? Part(m[i].str()) : std::nullopt);
    return groups;
}

Part part(std::optional<std::string_view> text) { return text ? Part(*text) : std::nullopt; }

void add(std::vector<Part>& groups, const std::optional<Term>& term) {
    groups.push_back(term ? Part(term->op) : std::nullopt);
    groups.push_back(term ? part(term->number) : std::nullopt);
}

void add(std::vector<Part>& groups, const Leading& k) {
    groups.push_back(part(k.number));
    groups.push_back(part(k.sign));
}

void compare(const std::string& text) {
    Groups scanned;
    if (const auto s = separable_shape(text)) add(scanned.emplace(), *s);
    EXPECT_EQ(scanned, oracle(text, separable_oracle())) << "separable: \"" << text << '"';
    scanned.reset();
    if (const auto s = linear_affine_shape(text)) {
        add(scanned.emplace(), s->y);
        add(*scanned, s->x);
    }
    EXPECT_EQ(scanned, oracle(text, linear_affine_oracle())) << "linear affine: \"" << text << '"';
    scanned.reset();
    if (const auto s = linear_constant_shape(text)) {
        add(scanned.emplace(), s->y);
        scanned->push_back(std::string(s->constant));
    }
    EXPECT_EQ(scanned, oracle(text, linear_constant_oracle())) << "linear constant: \"" << text << '"';
    scanned.reset();
    if (const auto s = second_order_shape(text)) {
        add(scanned.emplace(), s->first);
        add(*scanned, s->zeroth);
    }
    EXPECT_EQ(scanned, oracle(text, second_order_oracle())) << "second order: \"" << text << '"';
}

// The pieces that the shapes' texts, and their near misses, are made of.
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> list{"dy/dx", "dy", "/", "dx", "=", "y",  "y'", "y''", "'",  "x",   "*",
                                               "+",     "-",  "2", "3.5", ".", "0", " ", "\t", "\n", "\v", "\f",
                                               "\r",    "=0", "-x", "+y"};
    return list;
}

// The catalog's and the tests' texts, and near misses written out, above all where a
// backtracking match would settle on a shorter number, a later alternative or leave an optional
// term out.
const std::vector<std::string>& near_misses() {
    static const std::vector<std::string> rows{
        "dy/dx = 2*x*y",
        "dy/dx = -x*y",
        "dy/dx = xy",
        "dy/dx = 2.5 * x y",
        "dy/dx = 2. x y",
        "dy/dx = - 2xy",
        "dy/dx = +-2xy",
        "dy/dx=x*y*",
        "dy/dx + 2*y = 4",
        "dy/dx - y = -3.5",
        "dy/dx + -2y = 4",
        "dy/dx + - 2y = 4",
        "dy/dx +2*y = 4.",
        "dy/dx + y = x",
        "dy/dx - 3y = -x",
        "dy/dx - 3y = 2 * x",
        "dy/dx - 3y = 2. x",
        "dy/dx = y",
        "y'' + 3*y' + 2*y = 0",
        "y'' - y = 0",
        "y''+y'=0",
        "y'' = 0",
        "y'' + -3y' - +2.5*y = 0",
        "y'' + 3y + 2y' = 0",
        "y'' + 3y' + 2y' = 0",
        "y''' = 0",
        "y'' + y = 00",
        "y'' + y = 0 \n",
        "y'' + * y = 0",
        " \t dy/dx\v=\f2x*y\r",
    };
    return rows;
}

TEST(OdeShapes, NearMissesDecideAsThePatterns) {
    for (const std::string& text : near_misses()) compare(text);
}

// Each near miss with one to three random edits: a piece inserted, a byte removed or a byte
// replaced by a piece.
TEST(OdeShapes, RandomEditsOfTheNearMissesDecideAsThePatterns) {
    std::mt19937 random(23);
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

TEST(OdeShapes, RandomTextsDecideAsThePatterns) {
    std::mt19937 random(29);
    for (int trial = 0; trial < 6000; ++trial) {
        std::string text;
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) text += pieces()[random() % pieces().size()];
        compare(text);
    }
}

// Texts of the largest size that reaches the solver, with long runs of white space and digits,
// each answered in one pass. The expected results are written out by hand.
TEST(OdeShapes, LargestTextsAreReadInOnePass) {
    constexpr std::size_t n = 512;
    const auto sized = [](const std::string& head, char fill, const std::string& tail) {
        return head + std::string(n - head.size() - tail.size(), fill) + tail;
    };

    const std::string separable_text = sized("dy/dx =", ' ', "x*y");
    const auto s = separable_shape(separable_text);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->number);
    EXPECT_FALSE(s->sign);
    const std::string digits_text = sized("dy/dx = ", '9', "xy");
    const auto d = separable_shape(digits_text);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->number->size(), n - 10);
    EXPECT_FALSE(separable_shape(sized("dy/dx = 2", ' ', "x*z")));

    const std::string affine_text = sized("dy/dx +", ' ', "y = -x");
    const auto a = linear_affine_shape(affine_text);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->y.op, "+");
    EXPECT_EQ(a->x.sign, "-");
    EXPECT_FALSE(linear_affine_shape(sized("dy/dx + 2", ' ', "")));

    const std::string constant_text = sized("dy/dx + 2y = ", '4', "");
    const auto c = linear_constant_shape(constant_text);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->constant.size(), n - 13);
    EXPECT_FALSE(linear_constant_shape(sized("dy/dx + 2y = 4", '.', "")));

    const std::string second_text = sized("y'' + 3y'", ' ', "+ 2y = 0");
    const auto o = second_order_shape(second_text);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->first->number, "3");
    EXPECT_EQ(o->zeroth->number, "2");
    EXPECT_FALSE(second_order_shape(sized("y'' + ", '3', "y")));
    EXPECT_FALSE(second_order_shape(sized("y''", '\'', "= 0")));
}

}  // namespace
}  // namespace vantrel::ode
