/*
 * Reads matrices and vectors typed as text into doubles, and writes them back as text. Each reader
 * first turns every comma into a blank, splits the text into rows at ';' and each row into runs of
 * non-blank bytes, then evaluates each run on its own. A plain integer is converted directly, and
 * anything else goes to a fresh ArithmeticParser. The entry-text functions split the same way but
 * keep the raw tokens instead of evaluating them.
 */
#include "engine/maths/matrix_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/maths/arithmetic.hpp"

namespace vantrel {
namespace {

// The column limit is checked before an entry is evaluated; the row limit is checked only once a
// further row has been read in full.
constexpr std::size_t max_rows = 16;
constexpr std::size_t max_columns = 17;

// The bytes that formatted stream extraction skips in the "C" locale.

// Calls `visit` with each maximal run of non-blank bytes, in order.
template <typename Visit>
void for_each_token(std::string_view text, Visit visit) {
    // Trailing blanks leave an empty run, which the `i > start` test skips.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) visit(text.substr(start, i - start));
    }
}

// A token of one optional sign and at most 15 digits is the integer it spells, exactly, which
// is what the calculator makes of it too; most entries are such, and skip the calculator.
bool plain_integer(std::string_view token, double& value) {
    // A lone sign has no digits, so it falls through to the calculator. Fifteen digits stay below
    // 10^15, which is less than 2^53, so neither the int64 nor the double conversion can lose
    // anything.
    const std::size_t first = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    const std::size_t digits = token.size() - first;
    if (digits == 0 || digits > 15) return false;
    std::int64_t magnitude = 0;
    for (std::size_t i = first; i < token.size(); ++i) {
        if (!is_digit(token[i])) return false;
        magnitude = magnitude * 10 + (token[i] - '0');
    }
    value = static_cast<double>(magnitude);
    // This reads token[0] safely, because digits > 0 means the token is not empty.
    if (token[0] == '-') value = -value;
    return true;
}

double evaluate_entry(std::string_view token) {
    double value = 0;
    if (plain_integer(token, value)) return value;
    // A new parser is built for every entry, because a parser cannot be reused after one parse.
    ArithmeticParser parser{std::string(token), 0, 0};
    return parser.parse();
}

// The pieces between semicolons; a trailing ';' adds no piece and an empty text gives none.
std::vector<std::string_view> row_pieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        // For example, "1 2;3 4;" gives the pieces "1 2" and "3 4", while ";;" gives two empty
        // pieces, which parse_matrix refuses as empty rows.
        const std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string row_text(const std::vector<double>& row) {
    std::string text = "[";
    for (std::size_t j = 0; j < row.size(); ++j) {
        if (j > 0) text += ", ";
        text += pretty(row[j]);
    }
    text += ']';
    return text;
}

}  // namespace

Matrix parse_matrix(std::string text) {
    // Commas become blanks here, so "1,,2" reads as the two entries 1 and 2.
    std::replace(text.begin(), text.end(), ',', ' ');
    Matrix matrix;
    for (const std::string_view piece : row_pieces(text)) {
        std::vector<double> row;
        for_each_token(piece, [&row](std::string_view token) {
            // The 18th token is refused before it is evaluated.
            if (row.size() == max_columns) throw std::runtime_error("Matrix input is limited to 17 columns");
            row.push_back(evaluate_entry(token));
        });
        if (row.empty()) throw std::runtime_error("A matrix row is empty");
        if (!matrix.empty()) {
            // The width is compared before the row limit, so a 17th row of the wrong width reports
            // the width.
            if (row.size() != matrix.front().size()) throw std::runtime_error("Matrix rows must have equal widths");
            if (matrix.size() == max_rows) throw std::runtime_error("Matrix input is limited to 16 rows");
        }
        matrix.push_back(std::move(row));
    }
    // This is reached only for a text with no pieces at all; a blank row, or one made only of ';',
    // fails earlier as an empty row.
    if (matrix.empty()) throw std::runtime_error("Provide matrix rows separated by ';'");
    return matrix;
}

std::vector<std::vector<std::string>> matrix_entry_texts(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<std::vector<std::string>> entries;
    for (const std::string_view piece : row_pieces(text)) {
        std::vector<std::string> row;
        // Empty rows are kept as they are, so the shape matches parse_matrix only for a text it
        // accepted.
        for_each_token(piece, [&row](std::string_view token) { row.emplace_back(token); });
        entries.push_back(std::move(row));
    }
    return entries;
}

std::vector<std::string> vector_entry_texts(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<std::string> entries;
    for_each_token(text, [&entries](std::string_view token) { entries.emplace_back(token); });
    return entries;
}

std::vector<double> parse_vector(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<double> values;
    for_each_token(text, [&values](std::string_view token) { values.push_back(evaluate_entry(token)); });
    if (values.empty()) throw std::runtime_error("Vector must contain at least one value");
    return values;
}

std::string matrix_text(const Matrix& m) {
    std::string text = "[";
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i > 0) text += "; ";
        text += row_text(m[i]);
    }
    text += ']';
    return text;
}

// std::isfinite excludes both infinities and NaN before pretty() is called.
std::string check_figure(double value) { return std::isfinite(value) ? pretty(value) : std::string("overflow"); }

}  // namespace vantrel
