/*
 * Turns Boolean expression text into tokens, reorders them into postfix with a shunting-yard pass,
 * and evaluates the postfix list either for one assignment or for every truth-table row at once.
 * The calls run in order: bool_tokens, then bool_rpn, then bool_eval or bool_column. Identifier
 * names are upper-cased, so both evaluators must look them up by upper-case names.
 */
#include "engine/logic/boolean_expression.hpp"
#include "engine/core/chars.hpp"

#include <stdexcept>

namespace vantrel {
namespace {

// Kind codes follow the numbering the header gives for BoolToken::kind, and bool_rpn and both
// evaluators branch on them.
constexpr std::int32_t identifier = 0;
constexpr std::int32_t constant = 1;
constexpr std::int32_t op = 2;
constexpr std::int32_t open_paren = 3;
constexpr std::int32_t close_paren = 4;

// Byte classes are spelled out rather than taken from <cctype>, whose answers depend on
// the locale and are undefined for negative char values.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The word arrives already upper-cased, so "and", "Or" and "NOT" all become operators and no
// variable can carry those names.
BoolToken word_token(std::string word) {
    const std::string_view w = word;
    if (w == "AND") return {op, "&"};
    if (w == "OR") return {op, "|"};
    if (w == "NOT") return {op, "!"};
    return {identifier, std::move(word)};
}

// Each punctuation byte maps to its canonical text, so '*' reads as AND and '+' as OR. Any other
// byte throws, including a digit from 2 to 9 at the start of a token.
BoolToken operator_token(char c) {
    switch (c) {
        case '!': return {op, "!"};
        case '&':
        case '*': return {op, "&"};
        case '^': return {op, "^"};
        case '|':
        case '+': return {op, "|"};
        case '(': return {open_paren, "("};
        case ')': return {close_paren, ")"};
        default: throw std::runtime_error("Invalid Boolean character");
    }
}

// Whether an operator already on the stack leaves it before `incoming` is pushed.
bool pops_before(char incoming, char top) {
    // Binary operators pop operators of equal or higher precedence, which makes them
    // left-associative. For A|B&C, the '&' leaves '|' on the stack, giving A B C & |.
    switch (incoming) {
        case '&': return top == '!' || top == '&';
        case '^': return top == '!' || top == '&' || top == '^';
        case '|': return true;
        default: return false;  // "!" is a prefix operator and pops nothing
    }
}

}  // namespace

std::vector<BoolToken> bool_tokens(std::string_view text) {
    std::vector<BoolToken> tokens;
    // Most expressions hold a token for every two bytes or fewer.
    tokens.reserve(text.size() / 2 + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_space(c)) {
            ++i;
        } else if (is_letter(c)) {
            std::string word;
            while (i < text.size() && (is_letter(text[i]) || is_digit(text[i]))) word += upper(text[i++]);
            tokens.push_back(word_token(std::move(word)));
        } else if (c == '0' || c == '1') {
            tokens.push_back({constant, std::string(1, c)});
            ++i;
        } else {
            tokens.push_back(operator_token(c));
            ++i;
        }
    }
    return tokens;
}

// Operands go straight to the output, and operators wait on the stack until a lower-precedence
// operator or a ')' releases them. For example, (A|B)&C becomes A B | C &.
std::vector<BoolToken> bool_rpn(const std::vector<BoolToken>& tokens) {
    std::vector<BoolToken> output;
    output.reserve(tokens.size());
    std::vector<BoolToken> stack;
    for (const BoolToken& token : tokens) {
        if (token.kind == identifier || token.kind == constant) {
            output.push_back(token);
        } else if (token.kind == open_paren) {
            stack.push_back(token);
        } else if (token.kind == close_paren) {
            while (true) {
                if (stack.empty()) throw std::runtime_error("Unbalanced parentheses");
                BoolToken top = std::move(stack.back());
                stack.pop_back();
                if (top.kind == open_paren) break;
                output.push_back(std::move(top));
            }
        } else {
            while (!stack.empty() && stack.back().kind == op && pops_before(token.text[0], stack.back().text[0])) {
                output.push_back(std::move(stack.back()));
                stack.pop_back();
            }
            stack.push_back(token);
        }
    }
    while (!stack.empty()) {
        // An '(' left at the end had no matching ')'; a ')' with no '(' throws above when the
        // stack runs out.
        if (stack.back().kind == open_paren) throw std::runtime_error("Unbalanced parentheses");
        output.push_back(std::move(stack.back()));
        stack.pop_back();
    }
    return output;
}

// An identifier pushes its looked-up value and NOT flips the top in place. A binary operator pops
// the right operand and overwrites the left one, and any operator other than & and | is XOR, taken
// as inequality.
bool bool_eval(const std::vector<BoolToken>& postfix, const BoolAssignment& values) {
    std::vector<bool> stack;
    for (const BoolToken& token : postfix) {
        if (token.kind == identifier) {
            const auto found = values.find(token.text);
            if (found == values.end()) throw std::runtime_error("No value for " + token.text);
            stack.push_back(found->second);
        } else if (token.kind == constant) {
            stack.push_back(token.text == "1");
        } else if (token.text == "!") {
            if (stack.empty()) throw std::runtime_error("NOT needs one input");
            stack.back() = !stack.back();
        } else {
            if (stack.size() < 2) throw std::runtime_error("Boolean operator needs two inputs");
            const bool right = stack.back();
            stack.pop_back();
            const bool left = stack.back();
            if (token.text == "&") {
                stack.back() = left && right;
            } else if (token.text == "|") {
                stack.back() = left || right;
            } else {
                stack.back() = left != right;
            }
        }
    }
    // An empty list leaves no value, and "A B" leaves two.
    if (stack.size() != 1) throw std::runtime_error("Malformed Boolean expression");
    return stack.back();
}

std::uint64_t bool_column(const std::vector<BoolToken>& postfix, const std::vector<std::string>& variables) {
    const std::size_t n = variables.size();
    if (n > 6) throw std::invalid_argument("bool_column takes at most six variables");
    const std::uint32_t rows = 1u << n;
    // Shifting a 64-bit one by 64 is undefined, so six variables take all-ones directly. For n =
    // 2, rows = 4 and all = 0b1111.
    const std::uint64_t all = rows == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rows) - 1;
    std::uint64_t columns[6] = {};
    for (std::uint32_t r = 0; r < rows; ++r) {
        // For n = 2, the first variable's column is 0b1100 (rows 2 and 3) and the second's is
        // 0b1010.
        for (std::size_t i = 0; i < n; ++i) columns[i] |= std::uint64_t{(r >> (n - 1 - i)) & 1u} << r;
    }
    std::vector<std::uint64_t> stack;
    stack.reserve(postfix.size());
    for (const BoolToken& token : postfix) {
        if (token.kind == identifier) {
            std::size_t i = 0;
            while (i < n && variables[i] != token.text) ++i;
            if (i == n) throw std::runtime_error("No value for " + token.text);
            stack.push_back(columns[i]);
        } else if (token.kind == constant) {
            stack.push_back(token.text == "1" ? all : 0);
        } else if (token.text == "!") {
            if (stack.empty()) throw std::runtime_error("NOT needs one input");
            // Masking with `all` keeps bits above the last row at zero.
            stack.back() = ~stack.back() & all;
        } else {
            if (stack.size() < 2) throw std::runtime_error("Boolean operator needs two inputs");
            const std::uint64_t right = stack.back();
            stack.pop_back();
            const char c = token.text[0];
            stack.back() = c == '&' ? stack.back() & right : c == '|' ? stack.back() | right : stack.back() ^ right;
        }
    }
    if (stack.size() != 1) throw std::runtime_error("Malformed Boolean expression");
    return stack.back();
}

}  // namespace vantrel
