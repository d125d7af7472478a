/*
 * Tests the truth-table solver, which lists every combination of input values, then gives the
 * function as a list of row indices chosen by topic. table passes the input together with the
 * lower-cased topic as the answer selector, and message_of gives the text of any failure. The
 * tests pin one whole bundle's JSON, the ordering and case folding of variable names, expressions
 * with no variables, the selector forms, the six-variable limit and the error messages. A random
 * expression tree defined here is printed as text and evaluated on its own, then compared against
 * the solver's minterm list over 300 trials.
 */
#include "engine/logic/truth_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/core/text.hpp"
#include "support/bundle_checks.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

SolutionBundle table(const std::string& input, const std::string& topic = "truth_table") {
    // The second argument selects the form of the answer, and lower-casing it is why "Truth_Table"
    // and "POS" behave like "truth_table" and "pos".
    return solve_truth_table({"logic", topic, input, "", "manual"}, lower(topic));
}

std::string message_of(const std::string& input) {
    return test_support::failure_message([&] { table(input); });
}

TEST(TruthTable, CatalogExampleBundleByteForByte) {
    // The rows number the variables with A as the most significant bit. For example, row 4 is A=1,
    // B=0, C=0, where A & !B is true, so 4 appears among the listed rows 1, 3, 4, 5 and 7.
    SolutionBundle b = Engine{}.solve({"logic", "truth_table", "A & !B | C", "", "manual"}, SolveOptions{});
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"logic\",\"topic\":\"truth_table\","
              "\"answer\":{\"text\":\"F = \xCE\xA3m(1, 3, 4, 5, 7)\"},\"steps\":[{\"rule_id\":\"LOGIC_TRUTH_TABLE\","
              "\"explanation\":\"Evaluate every input combination before presenting a result.\",\"expression\":"
              "\"| A | B | C | F |\\n|---|---|---|---|\\n| 0 | 0 | 0 | 0 |\\n| 0 | 0 | 1 | 1 |\\n| 0 | 1 | 0 | 0 |\\n"
              "| 0 | 1 | 1 | 1 |\\n| 1 | 0 | 0 | 1 |\\n| 1 | 0 | 1 | 1 |\\n| 1 | 1 | 0 | 0 |\\n| 1 | 1 | 1 | 1 |\\n\"}],"
              "\"assumptions\":[],\"warnings\":[],\"verification\":{\"status\":\"verified_exhaustive\",\"method\":"
              "\"exhaustive_truth_table\",\"evidence\":\"8 rows checked\"},\"visual\":\"{\\\"kind\\\":\\\"truth_table\\\","
              "\\\"variables\\\":\\\"3\\\"}\",\"duration_ms\":0}");
}

TEST(TruthTable, VariablesAreOrderedByName) {
    // The variables are sorted to A and B whatever their order in the text, and only row 3 (A=1,
    // B=1) makes b & a true.
    const SolutionBundle b = table("b & a");
    EXPECT_EQ(b.answer, "F = \xCE\xA3m(3)");
    EXPECT_EQ(b.steps.at(0).expression, "| A | B | F |\n|---|---|---|\n| 0 | 0 | 0 |\n| 0 | 1 | 0 |\n| 1 | 0 | 0 |\n| 1 | 1 | 1 |\n");
    // The header shows upper-cased names in sorted order, and zeta and ZETA fold to one column.
    EXPECT_EQ(table("ZETA | ALPHA & zeta").steps.at(0).expression.substr(0, 17), "| ALPHA | ZETA | ");
    // a and A are one variable.
    EXPECT_EQ(table("a ^ A").visual.json(), "{\"kind\":\"truth_table\",\"variables\":\"1\"}");
}

TEST(TruthTable, ExpressionWithoutVariables) {
    // With no variables the table has one row, index 0. The constant 1 lists that row, and "0"
    // gives an empty list.
    const SolutionBundle b = table("1");
    EXPECT_EQ(b.steps.at(0).expression, "| F |\n|---|\n| 1 |\n");
    EXPECT_EQ(b.answer, "F = \xCE\xA3m(0)");
    EXPECT_EQ(b.verification.evidence, "1 rows checked");
    EXPECT_EQ(b.visual.json(), "{\"kind\":\"truth_table\",\"variables\":\"0\"}");
    EXPECT_EQ(table("0").answer, "F = \xCE\xA3m()");
}

TEST(TruthTable, AnswerSelectorsByLowerCasedTopic) {
    // Each row gives the topic passed in, the input, the expected answer and the expected bundle
    // topic. An unknown topic such as "xyz" falls back to the minterm form, and an empty topic
    // becomes "truth_table". A contradiction lists no minterms, and a tautology lists no maxterms.
    const std::vector<test_support::TopicRow> rows = {
        {"truth_table", "A & B", "F = \xCE\xA3m(3)", "truth_table"},
        {"canonical_pos", "A & B", "F = \xCE\xA0M(0, 1, 2)", "canonical_pos"},
        {"pos", "A & B", "F = \xCE\xA0M(0, 1, 2)", "pos"},
        {"POS", "A & B", "F = \xCE\xA0M(0, 1, 2)", "POS"},
        {"sop_pos", "A & B", "F = \xCE\xA3m(3) = \xCE\xA0M(0, 1, 2)", "sop_pos"},
        {"Truth_Table", "A & B", "F = \xCE\xA3m(3)", "Truth_Table"},
        {"xyz", "A | B", "F = \xCE\xA3m(1, 2, 3)", "xyz"},
        {"", "A | B", "F = \xCE\xA3m(1, 2, 3)", "truth_table"},
        {"truth_table", "A & !A", "F = \xCE\xA3m()", "truth_table"},
        {"pos", "A & !A", "F = \xCE\xA0M(0, 1)", "pos"},
        {"pos", "A | !A", "F = \xCE\xA0M()", "pos"},
    };
    const auto solve_row = [](const char* topic, const char* input) { return table(input, topic); };
    for (const SolutionBundle& b : test_support::expect_topic_rows(rows, "logic", solve_row)) {
        // No selector adds assumptions or warnings.
        EXPECT_TRUE(b.assumptions.empty()) << b.topic;
        EXPECT_TRUE(b.warnings.empty()) << b.topic;
    }
}

TEST(TruthTable, SixVariablesSucceedSevenFail) {
    // Six variables give 2^6 = 64 rows, and only row 63, where every input is 1, is true.
    const SolutionBundle b = table("A & B & C & D & E & G");
    EXPECT_EQ(b.answer, "F = \xCE\xA3m(63)");
    EXPECT_EQ(b.verification.evidence, "64 rows checked");
    EXPECT_EQ(b.visual.json(), "{\"kind\":\"truth_table\",\"variables\":\"6\"}");
    // The step holds the head, the separator and 64 rows.
    const std::string& text = b.steps.at(0).expression;
    // Each line of the table ends in a newline, so the head, the separator and 64 rows make 66
    // newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 66);
    // Seven names fail before any evaluation, even though the expression is malformed too.
    EXPECT_EQ(message_of("A & B & C & D & E & G & H"), "Offline truth-table verification supports up to six variables");
    // Seven names with no operators still get the limit message, so the names are counted before
    // the expression is parsed.
    EXPECT_EQ(message_of("A B C D E G H"), "Offline truth-table verification supports up to six variables");
}

TEST(TruthTable, FailureMessages) {
    struct Row {
        const char* input;
        const char* message;
    };
    // The digit 2 counts as an invalid character, although the constants 0 and 1 are accepted as
    // shown above. Names placed next to each other without an operator are malformed, and so is
    // empty input.
    const Row rows[] = {
        {"A ~ B", "Invalid Boolean character"},
        {"A & 2", "Invalid Boolean character"},
        {"(A | B", "Unbalanced parentheses"},
        {"A)", "Unbalanced parentheses"},
        {"!", "NOT needs one input"},
        {"A | | B", "Boolean operator needs two inputs"},
        {"", "Malformed Boolean expression"},
        {"A B", "Malformed Boolean expression"},
        {"FF hex decimal", "Malformed Boolean expression"},
    };
    for (const Row& row : rows) EXPECT_EQ(message_of(row.input), row.message) << row.input;
}

// An expression tree of the test's own, printed with the fewest parentheses its grouping
// needs and in a random spelling of each operator, then evaluated directly.
struct Node {
    char op = 0;  // 0 variable, '!', '&', '^', '|'
    // The index is used only by leaves. It selects both a printed name and a slot in the values
    // passed to evaluate.
    int variable = 0;
    // left holds the operand of '!' and the first operand of the binary operators, and right is
    // set only for the binary ones.
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
};

// '!' binds tightest, then '&', then '^', then '|'. Leaves get 5, so a leaf never needs
// parentheses.
int precedence(const Node& node) {
    switch (node.op) {
        case '!': return 4;
        case '&': return 3;
        case '^': return 2;
        case '|': return 1;
        default: return 5;
    }
}

// A pick of 0, or reaching depth 0, makes a leaf. Picks 1 to 4 select '!', '&', '^' or '|', and a
// starting depth of 5 allows at most five operator levels above the leaves.
std::unique_ptr<Node> random_tree(std::mt19937_64& rng, int depth, int variables) {
    auto node = std::make_unique<Node>();
    const int pick = static_cast<int>(rng() % 5);
    if (depth == 0 || pick == 0) {
        node->variable = static_cast<int>(rng() % static_cast<unsigned>(variables));
        return node;
    }
    node->op = "!&^|"[pick - 1];
    node->left = random_tree(rng, depth - 1, variables);
    if (node->op != '!') node->right = random_tree(rng, depth - 1, variables);
    return node;
}

std::string print(const Node& node, std::mt19937_64& rng) {
    // The names mix case, length and digits, which tests case folding and multi-character names.
    static const char* names[] = {"A", "b", "Cx", "d1", "E", "ZZ"};
    // Parentheses are added where the grouping needs them, and one time in six at random even
    // where it does not, to check that extra parentheses never change the value.
    auto wrap = [&rng](const Node& child, bool needed) {
        const std::string inner = print(child, rng);
        return (needed || rng() % 6 == 0) ? "(" + inner + ")" : inner;
    };
    if (node.op == 0) return names[node.variable];
    if (node.op == '!') {
        const char* spelling[] = {"!", "not ", "NOT "};
        // The operand of '!' is bracketed only when it is a binary operation. Leaves and nested
        // '!' need no parentheses.
        return spelling[rng() % 3] + wrap(*node.left, precedence(*node.left) < 4);
    }
    std::string symbol;
    switch (node.op) {
        // '&' and '|' each have a word form and two symbol forms, while '^' is always printed as
        // the symbol.
        case '&': symbol = rng() % 3 == 0 ? " and " : (rng() % 2 == 0 ? " & " : " * "); break;
        case '|': symbol = rng() % 3 == 0 ? " OR " : (rng() % 2 == 0 ? " | " : " + "); break;
        default: symbol = " ^ "; break;
    }
    // Left-associative: a right operand of equal precedence needs parentheses.
    return wrap(*node.left, precedence(*node.left) < precedence(node)) + symbol +
           wrap(*node.right, precedence(*node.right) <= precedence(node));
}

bool evaluate(const Node& node, const std::vector<bool>& values) {
    switch (node.op) {
        case 0: return values[static_cast<std::size_t>(node.variable)];
        case '!': return !evaluate(*node.left, values);
        case '&': return evaluate(*node.left, values) && evaluate(*node.right, values);
        case '|': return evaluate(*node.left, values) || evaluate(*node.right, values);
        // The default case is '^', computed as the inequality of its two operands.
        default: return evaluate(*node.left, values) != evaluate(*node.right, values);
    }
}

// Only the variables that appear in the tree are marked, because the solver's table has columns
// only for the names in the text.
void used_variables(const Node& node, std::vector<bool>& used) {
    if (node.op == 0) used[static_cast<std::size_t>(node.variable)] = true;
    if (node.left) used_variables(*node.left, used);
    if (node.right) used_variables(*node.right, used);
}

TEST(TruthTable, RandomExpressionsMatchAnIndependentEvaluator) {
    // The fixed seed makes the 300 trials repeat exactly on every run.
    std::mt19937_64 rng(20240611);
    for (int trial = 0; trial < 300; ++trial) {
        const std::unique_ptr<Node> tree = random_tree(rng, 5, 6);
        const std::string text = print(*tree, rng);
        std::vector<bool> used(6, false);
        used_variables(*tree, used);
        // The names above sort in this same order once upper-cased.
        std::vector<int> order;
        for (int v = 0; v < 6; ++v) {
            if (used[static_cast<std::size_t>(v)]) order.push_back(v);
        }
        const std::size_t n = order.size();
        std::string minterms;
        // Each row r sets order[0] from the highest of its n bits, matching the solver's row
        // numbering. For example, with n=2 and r=2, the first variable is 1 and the second is 0.
        for (std::uint32_t r = 0; r < (1u << n); ++r) {
            std::vector<bool> values(6, false);
            for (std::size_t i = 0; i < n; ++i) values[static_cast<std::size_t>(order[i])] = ((r >> (n - 1 - i)) & 1u) != 0;
            if (!evaluate(*tree, values)) continue;
            if (!minterms.empty()) minterms += ", ";
            minterms += std::to_string(r);
        }
        const SolutionBundle b = table(text);
        EXPECT_EQ(b.answer, "F = \xCE\xA3m(" + minterms + ")") << text;
        // The evidence counts all 2^n rows, for example 64 when every one of the six names
        // appears.
        EXPECT_EQ(b.verification.evidence, std::to_string(1u << n) + " rows checked") << text;
    }
}

}  // namespace
}  // namespace vantrel
