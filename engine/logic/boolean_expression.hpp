// The Boolean expression language of the truth tables: a tokenizer, a shunting-yard
// conversion to postfix order and an evaluator over one assignment of the variables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct BoolToken {
    // 0 identifier, 1 constant, 2 operator, 3 opening parenthesis, 4 closing parenthesis.
    std::int32_t kind = 0;
    // Identifier: its upper-cased name; constant: "0" or "1"; operator: "!", "&", "^" or "|"
    // whatever the input spelled; parenthesis: "(" or ")".
    std::string text;
};

using BoolAssignment = std::map<std::string, bool>;

// The tokens of `text` in input order; empty or all-blank text gives no tokens.
// Throws "Invalid Boolean character" for a byte outside the language.
std::vector<BoolToken> bool_tokens(std::string_view text);

// The same operands and operators in postfix order, parentheses removed. Precedence from
// high to low: ! & ^ |, the binary ones left-associative. Operator placement is not checked.
// Throws "Unbalanced parentheses".
std::vector<BoolToken> bool_rpn(const std::vector<BoolToken>& tokens);

// The value of a postfix list. Throws "No value for <NAME>", "NOT needs one input",
// "Boolean operator needs two inputs" or "Malformed Boolean expression".
bool bool_eval(const std::vector<BoolToken>& postfix, const BoolAssignment& values);

// The values of a postfix list over every assignment of `variables` (at most six), all rows at
// once: bit r is the value at row r, whose bits give the variables' values with the first
// variable the most significant. Throws as bool_eval does for the first row, and
// "No value for <NAME>" for an identifier not among `variables`.
std::uint64_t bool_column(const std::vector<BoolToken>& postfix, const std::vector<std::string>& variables);

}  // namespace vantrel
