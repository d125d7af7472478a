/*
 * Builds the truth table of a Boolean expression. The input is tokenised and put in postfix order,
 * its distinct identifiers are collected and sorted, and bool_column evaluates every row at once
 * as a bit mask. Each row is written as a markdown line and its number is filed as a minterm or a
 * maxterm. The two lists then become the answer in the form the topic asks for, and the row count
 * is recorded as the exhaustive verification.
 */
#include "engine/logic/truth_table.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/json_writer.hpp"
#include "engine/core/text.hpp"
#include "engine/logic/boolean_expression.hpp"

namespace vantrel {
namespace {

constexpr std::size_t max_variables = 6;

// Joins row numbers with commas, as in "1, 3". An empty list, such as the minterms when no row is
// 1, gives an empty text.
std::string index_list(const std::vector<std::int32_t>& indices) {
    std::string text;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        if (k > 0) text += ", ";
        text += std::to_string(indices[k]);
    }
    return text;
}

// Writes one column per variable plus F, so n + 1 separators: for A and B, "| A | B | F |" above
// "|---|---|---|".
std::string table_head(const std::vector<std::string>& variables) {
    std::string head = "| ";
    for (const std::string& name : variables) head += name + " | ";
    head += "F |\n|";
    for (std::size_t k = 0; k <= variables.size(); ++k) head += "---|";
    head += "\n";
    return head;
}

}  // namespace

SolutionBundle solve_truth_table(const ProblemSpec& spec, std::string_view topic) {
    const std::vector<BoolToken> postfix = bool_rpn(bool_tokens(spec.input));
    // The distinct identifiers in ascending order; a seventh one ends the search.
    std::vector<std::string> variables;
    for (const BoolToken& token : postfix) {
        if (token.kind != 0 || std::find(variables.begin(), variables.end(), token.text) != variables.end()) continue;
        if (variables.size() == max_variables) {
            throw std::runtime_error("Offline truth-table verification supports up to six variables");
        }
        variables.push_back(token.text);
    }
    std::sort(variables.begin(), variables.end());
    const std::size_t n = variables.size();

    SolutionBundle bundle;
    bundle.domain = "logic";
    bundle.topic = spec.topic.empty() ? "truth_table" : spec.topic;

    const std::uint32_t rows = 1u << n;
    std::string table = table_head(variables);
    // Each row is "| ", then "0 | " or "1 | " for each variable, then the F cell "1 |\n", which is
    // 2 + 4n + 4 characters.
    table.reserve(table.size() + rows * (4 * n + 6));
    std::vector<std::int32_t> minterms;
    std::vector<std::int32_t> maxterms;
    // Every row is evaluated: the column holds the expression's value at each of them.
    const std::uint64_t column = bool_column(postfix, variables);
    for (std::uint32_t r = 0; r < rows; ++r) {
        table += "| ";
        // Variable i takes bit n-1-i of the row number, so the first sorted name is the most
        // significant bit: with A and B, row 2 is A = 1, B = 0.
        for (std::size_t i = 0; i < n; ++i) table += ((r >> (n - 1 - i)) & 1u) != 0 ? "1 | " : "0 | ";
        const bool result = ((column >> r) & 1u) != 0;
        (result ? minterms : maxterms).push_back(static_cast<std::int32_t>(r));
        table += result ? "1 |\n" : "0 |\n";
    }

    const std::string sum = "F = \xCE\xA3m(" + index_list(minterms) + ")";
    const std::string product = "\xCE\xA0M(" + index_list(maxterms) + ")";
    if (topic == "canonical_pos" || topic == "pos") {
        bundle.answer = "F = " + product;
    } else if (topic == "sop_pos") {
        bundle.answer = sum + " = " + product;
    } else {
        bundle.answer = sum;
    }
    bundle.steps.push_back({"LOGIC_TRUTH_TABLE", "Evaluate every input combination before presenting a result.", table});
    // The rows were all evaluated above; the count is what was done, not a constant.
    bundle.verification = {VerificationStatus::verified_exhaustive, "exhaustive_truth_table",
                           std::to_string(minterms.size() + maxterms.size()) + " rows checked"};
    bundle.visual.writer().begin_object().member("kind", "truth_table").member("variables", std::to_string(n)).end_object();
    return bundle;
}

}  // namespace vantrel
