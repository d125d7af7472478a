/*
 * Checks the corpus templates. bounded_draw is compared against a 128-bit reference over long runs
 * and against scripted engine outputs that reach its rejection branch. Then come the exact problem
 * texts per topic and difficulty, the number of draws each problem_for call makes, the fallback
 * template, and that the corpus covers the engine's topic catalog. row_input replays the
 * generator's engine from file_seed through every earlier row, so a row's text depends on all the
 * draws before it. reference_draw also advances a second engine by the draws a template is
 * expected to consume.
 */
#include "tools/corpus/templates.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"

namespace vantrel::corpus {
namespace {

// unsigned __int128 is a GCC/Clang extension; __extension__ keeps pedantic builds from warning
// about it.
__extension__ using Wide = unsigned __int128;

// Multiply-and-reject written with a 128-bit product, to check the split multiplication.
std::uint32_t reference_draw(std::mt19937_64& engine, std::uint32_t bound) {
    // The high 64 bits of engine() * bound lie in [0, bound - 1] and are the result; the low 64
    // bits decide rejection.
    Wide product = Wide{engine()} * bound;
    // The threshold is always below bound, so a low half at or above bound can never be rejected
    // and the modulo is skipped on that common path.
    if (static_cast<std::uint64_t>(product) < bound) {
        // 0 - bound wraps to 2^64 - bound in 64-bit arithmetic. For bound 10 the threshold is 6,
        // for bound 20 it is 16.
        const std::uint64_t threshold = (0 - std::uint64_t{bound}) % bound;
        while (static_cast<std::uint64_t>(product) < threshold) product = Wide{engine()} * bound;
    }
    // The result is shifted to 1..bound. Example: bound 10 and output 1 give product 10, whose low
    // half 10 is not below 6, so it is kept, and the high half 0 returns 1.
    return static_cast<std::uint32_t>(product >> 64) + 1;
}

// Searches linearly by name and throws for an unknown one, so a misspelt topic in an expected
// table fails loudly instead of matching nothing.
const Topic& topic_named(std::string_view name) {
    for (const Topic& t : topics()) {
        if (t.topic == name) return t;
    }
    throw std::logic_error("no corpus topic " + std::string(name));
}

// The pointer difference into topics().data() is the topic's position, which is what file_seed is
// keyed on.
int topic_index(std::string_view name) { return static_cast<int>(&topic_named(name) - topics().data()); }

// Row `index` of the topic's file at `difficulty`, drawn as the generator draws it.
std::string row_input(std::string_view name, int difficulty, int index) {
    // Seeded per (topic index, difficulty), so each file's rows come from their own stream.
    std::mt19937_64 engine(file_seed(topic_index(name), difficulty));
    std::string text;
    // Every earlier row must be drawn too, because each call consumes engine output; row 6 needs
    // seven calls.
    for (int i = 0; i <= index; ++i) text = problem_for(topic_named(name), engine, difficulty, i);
    return text;
}

// Both engines start from the same seed and must agree on every one of 20000 draws.
TEST(BoundedDraw, AgreesWithAWideProductOverLongRuns) {
    for (const std::uint32_t bound : {1u, 2u, 10u, 20u, 30u, 1000003u}) {
        std::mt19937_64 engine(bound);
        std::mt19937_64 reference(bound);
        std::set<std::uint32_t> seen;
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t value = bounded_draw(engine, bound);
            ASSERT_EQ(value, reference_draw(reference, bound)) << bound << " draw " << i;
            ASSERT_GE(value, 1u);
            ASSERT_LE(value, bound);
            seen.insert(value);
        }
        // Only small bounds are expected to show every value within 20000 draws; 1000003 cannot.
        if (bound <= 30) {
            EXPECT_EQ(seen.size(), bound);
        }
    }
}

// Hands out fixed outputs, to reach the rejection branch that a real engine almost never takes.
struct Scripted {
    // at() throws if bounded_draw asks for more outputs than the case scripts.
    std::vector<std::uint64_t> outputs;
    // Counts the outputs taken, so each case also pins how many redraws happened.
    std::size_t taken = 0;
    std::uint64_t operator()() { return outputs.at(taken++); }
};

TEST(BoundedDraw, RejectsLowProductsBelowTheThreshold) {
    // top is 2^64 - 1. Times 10 its low half is 2^64 - 10, above the threshold, and its high half
    // 9 gives 10.
    constexpr std::uint64_t top = ~std::uint64_t{0};
    struct Case {
        std::uint32_t bound;
        std::vector<std::uint64_t> outputs;
        std::uint32_t value;
        std::size_t taken;
    };
    // The threshold (2^64 - bound) mod bound is 6 for bound 10 and 16 for bound 20.
    const std::vector<Case> cases{
        {10, {0, 1}, 1, 2},                                           // low half 0: redrawn
        {10, {7378697629483820647u}, 5, 1},                           // low half 6: kept
        {20, {2767011611056432743u, 3689348814741910324u}, 5, 2},     // low 12 redrawn, low 16 kept
        {10, {0, 0, 0, top}, 10, 4},                                  // redrawn until the largest output
        {30, {top / 30 * 7 + 1}, 7, 1},                               // an ordinary draw
        {1, {0}, 1, 1},                                               // bound 1: nothing is rejected
    };
    // Each case checks both the value returned and the number of outputs consumed.
    for (const Case& c : cases) {
        Scripted engine{c.outputs};
        EXPECT_EQ(bounded_draw(engine, c.bound), c.value) << c.bound << " " << c.outputs.front();
        EXPECT_EQ(engine.taken, c.taken) << c.bound << " " << c.outputs.front();
    }
}

// Row 6 at difficulty 1 for every topic. In the expectations the leading number tracks the row
// index plus one (7 here), while the others vary by topic.
TEST(CorpusTemplates, EveryTopicAtMediumRowSix) {
    const std::map<std::string, std::string> expected{
        {"numeric_evaluation", "7*(2+5)"},
        {"simplification", "(7x^2-7)/(x-1)"},
        {"factorisation", "factor x^2-47x+540"},
        {"linear_equations", "7x + 2 = 18"},
        {"quadratic_equations", "x^2 - 44x + 459 = 0"},
        {"trigonometry", "cos(7/1000)"},
        {"logarithms", "ln(7)"},
        {"differentiation", "7x^3"},
        {"tangent_line", "7x^2;at=10"},
        {"integration", "integrate 7x^2 dx"},
        {"definite_integral", "integrate 7x^2 from 0 to 3"},
        {"limits", "limit (x^2-64)/(x-8) as x -> 8"},
        {"curve_analysis", "7x^3"},
        {"rref", "7,9,16;9,13,22"},
        {"determinant", "7,14;2,7"},
        {"inverse", "7,1;-1,19"},
        {"linear_system", "1,1,10;1,-1,4"},
        {"multiply", "7,2;3,17|2,0;1,11"},
        {"transpose", "7,10;16,7"},
        {"rank", "7,15;14,30"},
        {"eigenvalues", "7,0;0,19"},
        {"vectors", "dot:7,5,7|7,7,5"},
        {"separable", "dy/dx = 7*x*y"},
        {"first_order_linear", "dy/dx + 7*y = 13*x"},
        {"exact", "exact 7 5 17"},
        {"bernoulli", "bernoulli 7 12 2"},
        {"homogeneous", "homogeneous 7"},
        {"second_order_constant_coefficient", "y'' + 33*y' + 162*y = 0"},
        {"initial_value", "0.007000 10 2"},
        {"euler", "0.007000 19 0.1 3"},
        {"rk4", "0.007000 9 0.1 3"},
        {"number_systems", "463 decimal binary"},
        {"signed_arithmetic", "twos_add 12 000011011110 000000000000"},
        {"truth_table", "(!A & !B & !C) | (!A & !B & C) | (!A & B & C) | (A & !B & C) | (A & B & C)"},
        {"canonical_pos", "(!A & !B & !C) | (!A & !B & C) | (!A & B & C) | (A & !B & C) | (A & B & C)"},
        {"kmap", "vars=3; minterms=2,4; dc=0,3,6"},
        {"combinational", "full_adder 1 1 1"},
        {"sequential", "jkff 1 0 1"},
        {"voltage_divider", "12 700 900"},
        {"dc_nodal", "V V1 vin 0 12; R R1 vin vout 200; R R2 vout 0 1500"},
        {"mesh", "mesh 12 23 2000 1500 300"},
        {"source_transform", "thevenin 12 400"},
        {"superposition", "superposition 12 800 5 700 1000"},
        {"thevenin", "thevenin 12 800 1600"},
        {"norton", "norton 0.007000 1300 1600"},
        {"maximum_power", "maximum_power 12 2000"},
        {"rc_transient", "RC 12 1600 0.000001 0.001"},
        {"rl_transient", "RL 12 800 0.001 0.001"},
        {"cpp_trace", "int x=7; x += 1;"},
        {"branches", "int x=7; if (x > 3) x += 19; else x += -19;"},
        {"loops", "int sum=0; for (int i=1; i<=8; ++i) sum += i;"},
        {"arrays", "sum [7,4,5]"},
        {"functions", "int f(int x){ return x*7; } f(17)"},
        {"recursion", "fact(7)"},
        {"unit_conversion", "7 kOhm Ohm"},
    };
    // With unique map keys, equal sizes plus at() succeeding for each topic means the table and
    // topics() match one to one.
    ASSERT_EQ(expected.size(), topics().size());
    for (const Topic& t : topics()) EXPECT_EQ(row_input(t.topic, 1, 6), expected.at(std::string(t.topic))) << t.topic;
}

// The same topic at difficulties 0, 1 and 2 yields different templates (sin/cos/tan) and wider
// ranges. The recursion rows show the index wrapping: row 11 gives fact(12) and row 12 gives
// fact(0).
TEST(CorpusTemplates, DifficultyChangesRangesAndTemplates) {
    struct Case {
        std::string topic;
        int difficulty;
        int index;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"numeric_evaluation", 0, 0, "1*(5+6)"},
        {"numeric_evaluation", 0, 1, "2*(3+3)"},
        {"numeric_evaluation", 0, 2, "3*(9+3)"},
        {"numeric_evaluation", 1, 0, "1*(19+2)"},
        {"numeric_evaluation", 2, 6, "7*(27+20)"},
        {"trigonometry", 0, 6, "sin(7/1000)"},
        {"trigonometry", 2, 6, "tan(7/1000)"},
        {"logarithms", 0, 6, "log(7)"},
        {"logarithms", 2, 6, "ln(7/1000)"},
        {"differentiation", 0, 6, "7x^2"},
        {"differentiation", 2, 6, "7x^4"},
        {"integration", 0, 6, "integrate 7x^1 dx"},
        {"definite_integral", 2, 6, "integrate 7x^2 from 0 to 4"},
        {"limits", 0, 6, "limit (x^2-49)/(x-7) as x -> 7"},
        {"curve_analysis", 2, 6, "7x^4"},
        {"linear_system", 0, 6, "1,1,17;1,-1,-3"},
        {"initial_value", 0, 0, "0.001000 8 1"},
        {"initial_value", 2, 6, "0.007000 21 3"},
        {"euler", 0, 6, "0.007000 8 0.1 2"},
        {"rk4", 2, 6, "0.007000 20 0.1 4"},
        {"norton", 0, 19999, "norton 20.000000 1000 400"},
        {"signed_arithmetic", 0, 0, "twos_add 8 00000000 00000000"},
        {"signed_arithmetic", 0, 300, "twos_add 8 01011100 00000001"},
        {"signed_arithmetic", 2, 5, "twos_add 16 0000000010111001 0000000000000000"},
        {"truth_table", 0, 0, "(!A & !B)"},
        {"truth_table", 0, 1, "0"},
        {"truth_table", 0, 6, "(!A & !B) | (!A & B) | (A & B)"},
        {"truth_table", 2, 6,
         "(!A & !B & !C & !D) | (!A & !B & !C & D) | (!A & !B & C & D) | (!A & B & !C & D) | (!A & B & C & D) | "
         "(A & !B & !C & !D) | (A & !B & C & D) | (A & B & !C & !D) | (A & B & !C & D) | (A & B & C & D)"},
        {"kmap", 0, 0, "vars=2; minterms=2; dc=0,1"},
        {"kmap", 1, 1, "vars=3; minterms=0,4,6; dc=1,2,3,5"},
        {"kmap", 2, 6, "vars=4; minterms=2,4,8; dc=0,3,6,9"},
        {"branches", 0, 0, "int x=1; if (x > 2) x += 3; else x += -3;"},
        {"recursion", 0, 11, "fact(12)"},
        {"recursion", 0, 12, "fact(0)"},
        {"recursion", 0, 13, "fact(1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_input(c.topic, c.difficulty, c.index), c.expected) << c.topic << " " << c.difficulty << " " << c.index;
    }
}

// Whatever the topic, each call must use exactly two bounded draws with bound 10, 20 or 30 for
// difficulty 0, 1 or 2.
TEST(CorpusTemplates, EveryCallMakesExactlyTwoDraws) {
    for (const Topic& t : topics()) {
        for (int d = 0; d < 3; ++d) {
            std::mt19937_64 engine(file_seed(topic_index(t.topic), d));
            // A copy of the engine state, advanced only by reference_draw.
            std::mt19937_64 reference = engine;
            for (int i = 0; i < 50; ++i) {
                problem_for(t, engine, d, i);
                reference_draw(reference, 10u * static_cast<std::uint32_t>(d + 1));
                reference_draw(reference, 10u * static_cast<std::uint32_t>(d + 1));
            }
            // mt19937_64 equality compares full state, so this proves the same count of raw
            // outputs, rejections included, was consumed.
            EXPECT_EQ(engine, reference) << t.topic << " " << d;
        }
    }
}

TEST(CorpusTemplates, AnUnknownTopicGetsTheUnitConversionTemplate) {
    std::mt19937_64 engine(1);
    // A topic name absent from the table falls back to unit conversion; row 41 leads with 42.
    EXPECT_EQ(problem_for({"engineering", "anything_else"}, engine, 2, 41), "42 kOhm Ohm");
}

// What a solve shows of how the solver read its topic.
std::string reading(const TopicInfo& row, std::string_view topic, const std::string& input) {
    // Solves the input under the given topic name with default options.
    const SolutionBundle b =
        Engine{}.solve({std::string(row.domain), std::string(topic), input, "", "manual"}, SolveOptions{});
    // Status, answer, verification and every step's rule and expression are joined, so two
    // readings match only if the solver treated both names identically.
    std::string text = b.status + " | " + b.answer + " | " + b.verification.method + " | " + b.verification.evidence;
    for (const Step& step : b.steps) text += " | " + step.rule_id + " " + step.expression;
    return text;
}

// The corpus covers the catalog: every catalog topic has exactly one corpus topic in its
// domain, under its own name or under a name its solver reads as the same topic, and both
// the catalog's example and the corpus's input solve alike under either name.
TEST(CorpusTopics, CoverEveryCatalogTopicOnce) {
    // Catalog topic names whose corpus topic is spelt differently; any other catalog name must be
    // used unchanged.
    const std::map<std::string_view, std::string_view> corpus_name{
        {"simplify", "simplification"},
        {"linear_equation", "linear_equations"},
        {"quadratic_equation", "quadratic_equations"},
        {"kmap_minimization", "kmap"},
        {"combinational_logic", "combinational"},
        {"sequential_logic", "sequential"},
        {"dc_nodal_analysis", "dc_nodal"},
        {"mesh_analysis", "mesh"},
        {"source_transformation", "source_transform"},
    };
    // Equal sizes together with the uniqueness check below make the mapping a bijection.
    ASSERT_EQ(topics().size(), topic_catalog().size());
    std::set<std::string_view> covered;
    for (const TopicInfo& row : topic_catalog()) {
        SCOPED_TRACE(std::string(row.domain) + " / " + std::string(row.topic));
        const auto alias = corpus_name.find(row.topic);
        const std::string_view name = alias == corpus_name.end() ? row.topic : alias->second;
        const Topic* found = nullptr;
        // Needs a match on both domain and name, so a same-named topic in another domain does not
        // count.
        for (const Topic& t : topics()) {
            if (t.domain == row.domain && t.topic == name) found = &t;
        }
        ASSERT_NE(found, nullptr) << "no corpus template for " << name;
        // insert returns false for a repeat, catching two catalog rows that map onto one corpus
        // topic.
        EXPECT_TRUE(covered.insert(found->topic).second);
        // The catalog's own example must read the same under the corpus name and the catalog name.
        EXPECT_EQ(reading(row, name, std::string(row.example)), reading(row, row.topic, std::string(row.example)));
        // Row 0 at difficulty 1 is also solved under both names.
        const std::string input = row_input(name, 1, 0);
        EXPECT_EQ(reading(row, name, input), reading(row, row.topic, input)) << input;
    }
}

}  // namespace
}  // namespace vantrel::corpus
