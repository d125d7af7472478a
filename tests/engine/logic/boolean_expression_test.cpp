/*
 * Tests the Boolean expression pipeline. bool_tokens turns text into tokens, bool_rpn reorders
 * them into postfix, and bool_eval evaluates the postfix for one assignment, while bool_column
 * evaluates it for every row at once. The helpers chain these stages, so a test can check one
 * stage's output as spaced text or capture a message thrown by any stage. Tables pin token kinds,
 * precedence and error texts, a seeded random generator checks bool_column against bool_eval, and
 * the largest inputs check that deep nesting and long chains do not exhaust the stack.
 */
#include "engine/logic/boolean_expression.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Tokens written back as one text, each followed by a blank, for compact expectations.
std::string spelled(const std::vector<BoolToken>& tokens) {
    std::string text;
    for (const BoolToken& t : tokens) text += t.text + " ";
    return text;
}

std::string postfix(const std::string& text) { return spelled(bool_rpn(bool_tokens(text))); }

// All three stages run inside the capture, so the message can come from tokenizing, reordering or
// evaluation. The assignment defaults to empty.
std::string message_of(const std::string& text, const BoolAssignment& values = {}) {
    return test_support::failure_message([&] { bool_eval(bool_rpn(bool_tokens(text)), values); });
}

TEST(BoolTokens, WordsOperatorsAndKinds) {
    const std::vector<BoolToken> tokens = bool_tokens("a and not b or c");
    ASSERT_EQ(tokens.size(), 6u);
    // Kind 0 marks identifiers and kind 2 operators. Word operators become their symbols and
    // identifiers are upper-cased.
    const std::vector<std::pair<int, std::string>> expected{{0, "A"}, {2, "&"}, {2, "!"}, {0, "B"}, {2, "|"}, {0, "C"}};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].first) << i;
        EXPECT_EQ(tokens[i].text, expected[i].second) << i;
    }
    EXPECT_EQ(postfix("a and not b or c"), "A B ! & C | ");
}

TEST(BoolTokens, SpellingsOfOperatorsAndIdentifiers) {
    struct Row {
        const char* input;
        const char* tokens;
    };
    // Words count as operators, in any case, only when they stand whole, so ANDY and NOT1 stay
    // identifiers, and "xor" is not a keyword. * and + are spellings of & and |. "10" splits into
    // two constants while A10 is one identifier, and every listed whitespace character is skipped.
    const Row rows[] = {
        {"And AND and", "& & & "},
        {"Or oR NOT not", "| | ! ! "},
        {"ANDY A1 xor Not1", "ANDY A1 XOR NOT1 "},
        {"A*B+C", "A & B | C "},
        {"A|B^C&!D", "A | B ^ C & ! D "},
        {"10", "1 0 "},
        {"A10", "A10 "},
        {"(x)", "( X ) "},
        {" \t\n\v\f\rq", "Q "},
        {"", ""},
        {" \t ", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(spelled(bool_tokens(row.input)), row.tokens) << row.input;
    // Kinds seen here: 1 for constants, 3 for an opening and 4 for a closing parenthesis.
    EXPECT_EQ(bool_tokens("(")[0].kind, 3);
    EXPECT_EQ(bool_tokens(")")[0].kind, 4);
    EXPECT_EQ(bool_tokens("0")[0].kind, 1);
}

TEST(BoolTokens, RejectsBytesOutsideTheLanguage) {
    // Underscores, digits other than 0 and 1, other punctuation, control and non-ASCII bytes all
    // throw the same message. The length-3 constructor keeps the embedded NUL, which a plain
    // literal would end at.
    const std::string texts[] = {"A 2", "~A", "A_B", "A - B", "A = B", "9", "A\x01", "\xCE\xA3", "A.B", "A,B",
                                 std::string("A\0B", 3)};
    for (const std::string& text : texts) {
        // The inner try checks the message and then rethrows, so EXPECT_THROW still sees the
        // exception type.
        EXPECT_THROW(
            {
                try {
                    bool_tokens(text);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid Boolean character");
                    throw;
                }
            },
            std::runtime_error)
            << text;
    }
}

TEST(BoolRpn, PrecedenceAndAssociativity) {
    struct Row {
        const char* input;
        const char* postfix;
    };
    // The rows show binding from tightest to loosest as !, &, ^, |, with left association for
    // binary operators. A trailing "!" also negates the operand before it, and parentheses never
    // appear in the postfix.
    const Row rows[] = {
        {"A | B & C", "A B C & | "},  {"A ^ B | C", "A B ^ C | "},   {"A & B ^ C", "A B & C ^ "},
        {"!A & B", "A ! B & "},       {"A ^ B ^ C", "A B ^ C ^ "},   {"A | B | C", "A B | C | "},
        {"A & (B | C)", "A B C | & "}, {"!(A | B)", "A B | ! "},    {"!!A", "A ! ! "},
        {"A!", "A ! "},               {"A | B ^ C", "A B C ^ | "},   {"A ^ B & C", "A B C & ^ "},
        {"((A))", "A "},              {"A & !B | C", "A B ! & C | "},
    };
    for (const Row& row : rows) EXPECT_EQ(postfix(row.input), row.postfix) << row.input;
}

TEST(BoolRpn, UnbalancedParentheses) {
    // Every mismatch, including a closing parenthesis before any opening one, gives the same
    // message.
    for (const char* text : {"(A | B", "A)", ")", "(", "((A)", "A | B)", ")("}) {
        EXPECT_EQ(message_of(text), "Unbalanced parentheses") << text;
    }
}

TEST(BoolEval, FailureMessages) {
    struct Row {
        const char* input;
        const char* message;
    };
    // Doubled or leading binary operators lack an operand. An expression that leaves nothing ("",
    // "()") or more than one value ("A B", "10") is malformed.
    const Row rows[] = {
        {"A || B", "Boolean operator needs two inputs"},
        {"A && B", "Boolean operator needs two inputs"},
        {"& A", "Boolean operator needs two inputs"},
        {"!", "NOT needs one input"},
        {"! & A", "NOT needs one input"},
        {"", "Malformed Boolean expression"},
        {"()", "Malformed Boolean expression"},
        {"A B", "Malformed Boolean expression"},
        {"10", "Malformed Boolean expression"},
    };
    const BoolAssignment values{{"A", true}, {"B", false}};
    for (const Row& row : rows) EXPECT_EQ(message_of(row.input, values), row.message) << row.input;
    // A name missing from the assignment is reported in its upper-cased form.
    EXPECT_EQ(message_of("A & Q", values), "No value for Q");
}

TEST(BoolEval, OperatorTablesAndConstants) {
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            const BoolAssignment v{{"A", a == 1}, {"B", b == 1}};
            auto eval = [&v](const char* text) { return bool_eval(bool_rpn(bool_tokens(text)), v); };
            EXPECT_EQ(eval("A & B"), (a & b) == 1);
            EXPECT_EQ(eval("A * B"), (a & b) == 1);
            EXPECT_EQ(eval("A | B"), (a | b) == 1);
            EXPECT_EQ(eval("A + B"), (a | b) == 1);
            EXPECT_EQ(eval("A ^ B"), (a ^ b) == 1);
            EXPECT_EQ(eval("not A"), a == 0);
            EXPECT_EQ(eval("A!"), a == 0);
            EXPECT_EQ(eval("!!A"), a == 1);
        }
    }
    // Constants need no assignment.
    EXPECT_TRUE(bool_eval(bool_rpn(bool_tokens("1")), {}));
    EXPECT_FALSE(bool_eval(bool_rpn(bool_tokens("0")), {}));
    // Read as 0 | ((!0) & 1), which is true.
    EXPECT_TRUE(bool_eval(bool_rpn(bool_tokens("0 | !0 & 1")), {}));
}

// Precedence claims checked against the explicit parenthesisation over all eight rows.
TEST(BoolEval, ImplicitGroupingMatchesExplicitParentheses) {
    const std::pair<const char*, const char*> pairs[] = {
        {"A | B & C", "A | (B & C)"}, {"A ^ B | C", "(A ^ B) | C"}, {"A & B ^ C", "(A & B) ^ C"},
        {"!A & B", "(!A) & B"},       {"A ^ B ^ C", "(A ^ B) ^ C"}, {"A * B + C", "A & B | C"},
        {"not A or B and C", "(!A) | (B & C)"},
    };
    for (const auto& [implicit, explicit_form] : pairs) {
        for (int row = 0; row < 8; ++row) {
            const BoolAssignment v{{"A", (row & 4) != 0}, {"B", (row & 2) != 0}, {"C", (row & 1) != 0}};
            EXPECT_EQ(bool_eval(bool_rpn(bool_tokens(implicit)), v), bool_eval(bool_rpn(bool_tokens(explicit_form)), v))
                << implicit << " row " << row;
        }
    }
}

// A random well-formed expression over `names`, at most `depth` operators deep.
std::string random_expression(std::uint64_t& state, const std::vector<std::string>& names, int depth) {
    // Advances a 64-bit state with wrapping multiply-and-add and takes its upper bits as the draw,
    // so the sequence depends only on the seed.
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::uint64_t draw = state >> 33;
    // Leaves appear at depth 0 or on one draw in seven, and one leaf in eleven is a constant.
    if (depth == 0 || draw % 7 == 0) {
        if (draw % 11 == 0) return draw % 2 == 0 ? "0" : "1";
        return names[(draw >> 4) % names.size()];
    }
    const std::string left = random_expression(state, names, depth - 1);
    // Only the ! and & forms add parentheses; the |, ^ and "AND NOT" forms rely on precedence, so
    // the generated text also exercises grouping and word operators.
    switch (draw % 5) {
        case 0: return "!(" + left + ")";
        case 1: return "(" + left + " & " + random_expression(state, names, depth - 1) + ")";
        case 2: return left + " | " + random_expression(state, names, depth - 1);
        case 3: return left + " ^ " + random_expression(state, names, depth - 1);
        default: return left + " AND NOT " + random_expression(state, names, depth - 1);
    }
}

// The column of all rows at once against bool_eval row by row, at every width the truth
// tables allow and at several expression sizes.
TEST(BoolColumn, AgreesWithRowByRowEvaluation) {
    const std::vector<std::string> all_names{"A", "B", "C", "D", "E", "F"};
    std::uint64_t state = 12345;
    for (std::size_t n = 1; n <= 6; ++n) {
        const std::vector<std::string> names(all_names.begin(), all_names.begin() + static_cast<std::ptrdiff_t>(n));
        for (const int depth : {0, 1, 3, 6}) {
            for (int trial = 0; trial < 20; ++trial) {
                const std::string text = random_expression(state, names, depth);
                const std::vector<BoolToken> postfix = bool_rpn(bool_tokens(text));
                // Bit r of column holds the value of row r. Row r gives names[0] the highest bit
                // of r, so with n = 3, r = 5 (101) sets A = 1, B = 0, C = 1.
                const std::uint64_t column = bool_column(postfix, names);
                for (std::uint32_t r = 0; r < (1u << n); ++r) {
                    BoolAssignment values;
                    for (std::size_t i = 0; i < n; ++i) values[names[i]] = ((r >> (n - 1 - i)) & 1u) != 0;
                    EXPECT_EQ(((column >> r) & 1u) != 0, bool_eval(postfix, values)) << text << " row " << r;
                }
                // Bits at or above 2^n must stay clear. At n = 6 all 64 bits are rows, so there is
                // nothing to check.
                if (n < 6) {
                    EXPECT_EQ(column >> (1u << n), 0u) << text;
                }
            }
        }
    }
    // With no names there is one row, so a true constant gives 1.
    EXPECT_EQ(bool_column(bool_rpn(bool_tokens("1")), {}), 1u);
    EXPECT_EQ(bool_column(bool_rpn(bool_tokens("!1")), {}), 0u);
}

TEST(BoolColumn, FailsAsTheFirstRowWould) {
    const std::vector<std::string> names{"A", "B"};
    // bool_column must fail with the same message bool_eval gives for the all-false row.
    for (const char* text : {"A || B", "& A", "!", "! & A", "", "()", "A B", "10", "A & Q", "Q & !"}) {
        const std::vector<BoolToken> postfix = bool_rpn(bool_tokens(text));
        const std::string row_message =
            test_support::failure_message([&] { bool_eval(postfix, {{"A", false}, {"B", false}}); });
        EXPECT_EQ(test_support::failure_message([&] { bool_column(postfix, names); }), row_message) << text;
    }
}

TEST(BoolReader, LargestEngineInputIsHandledIteratively) {
    // 4,096 bytes of nesting or of one long chain must not exhaust the stack.
    const std::string nested = std::string(2047, '(') + "A" + std::string(2047, ')');
    ASSERT_EQ(nested.size(), 4095u);
    EXPECT_TRUE(bool_eval(bool_rpn(bool_tokens(nested)), {{"A", true}}));
    std::string chain = "A";
    while (chain.size() + 2 <= 4096) chain += "^A";
    EXPECT_EQ(bool_eval(bool_rpn(bool_tokens(chain)), {{"A", true}}), ((chain.size() + 1) / 2) % 2 == 1);
    // 4096 negations with no operand fail at evaluation rather than by running out of stack.
    EXPECT_EQ(message_of(std::string(4096, '!')), "NOT needs one input");
    EXPECT_EQ(message_of(std::string(4096, '(')), "Unbalanced parentheses");
}

}  // namespace
}  // namespace vantrel
