/*
 * Turns a text of linear equations into rows of numbers in which each row holds one coefficient
 * per unknown and then the right-hand side. equations splits the text into pieces, cuts each piece
 * at its single '=' and has read_side parse both sides with LinearParser, a recursive descent
 * parser that builds Affine forms. The right side is then subtracted from the left. Unknown names
 * are collected in a sorted set that fixes the column order of every row. The size limits below
 * bound the input length, the recursion depth and the result.
 */
#include "engine/interpret/linear_expression.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/normalise.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vantrel::interpret {
namespace {

// Recursion is bounded by kDeepestFactor, because every parenthesis and every sign passes through
// unary, which counts its nesting.
constexpr std::size_t kLargestSide = 512;
constexpr std::size_t kLongestName = 8;
constexpr int kDeepestFactor = 32;
constexpr std::size_t kMostEquations = 16;
constexpr std::size_t kMostUnknowns = 16;


// A NaN also fails this test, since any comparison with NaN is false.
bool finite(double value) { return std::fabs(value) <= std::numeric_limits<double>::max(); }

// constant + sum of coefficient * variable; after every operation all numbers are finite and
// no coefficient is zero.
struct Affine {
    double constant = 0.0;
    std::map<std::string, double> coefficients;

    bool has_variables() const { return !coefficients.empty(); }

    // The constant is tested before any coefficient.
    void normalise() {
        if (!finite(constant)) fail("Linear expression overflow");
        for (auto it = coefficients.begin(); it != coefficients.end();) {
            if (!finite(it->second)) fail("Linear coefficient overflow");
            // Dropping zero coefficients keeps has_variables exact: "x - x" leaves no variables,
            // so "(x - x)*y" is accepted as a constant times y.
            it = it->second == 0.0 ? coefficients.erase(it) : std::next(it);
        }
    }

    // this + factor * other.
    Affine plus(const Affine& other, double factor) const {
        Affine sum = *this;
        sum.constant = factor * other.constant + sum.constant;
        for (const auto& [name, c] : other.coefficients) {
            // operator[] makes a zero slot for a name found only in other; normalise erases it if
            // the sum stays zero.
            double& slot = sum.coefficients[name];
            slot = factor * c + slot;
        }
        sum.normalise();
        return sum;
    }

    Affine scaled(double k) const {
        Affine product = *this;
        product.constant = k * product.constant;
        for (auto& entry : product.coefficients) entry.second = k * entry.second;
        product.normalise();
        return product;
    }

    Affine negated() const {
        Affine negative = *this;
        negative.constant = -negative.constant;
        for (auto& entry : negative.coefficients) entry.second = -entry.second;
        negative.normalise();
        return negative;
    }
};

Affine product(const Affine& left, const Affine& right) {
    // Only a product of two variable-bearing forms is refused. When neither has variables, scaling
    // right by left's constant gives the product of the constants.
    if (left.has_variables() && right.has_variables()) {
        fail("This system contains nonlinear products; linear-system solving would be incorrect");
    }
    if (left.has_variables()) return left.scaled(right.constant);
    return right.scaled(left.constant);
}

// Bytes of the decimal number at the start of `text`: digits with an optional fraction and an
// optional exponent that has digits. Deliberately no hexadecimal, infinity or NaN forms: in
// "0x1" the 0 is a coefficient of the unknown x1.
std::size_t decimal_length(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent is taken only when digits follow it. "3e2" is 300, but in "3ex" only the 3 is
    // read and the name ex follows as an implicit product.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

// Recursive descent over one side of one equation:
//   expression := term { ('+' | '-') term }
//   term       := unary { '*' unary | '/' unary | implicit unary before '(' or a letter }
//   unary      := '+' unary | '-' unary | '(' expression ')' | name | number
struct LinearParser {
    std::string text;
    std::size_t pos = 0;
    int depth = 0;

    // At the end of the text '\0' is returned, which matches no operator, so the loops stop there.
    char peek() const { return pos < text.size() ? text[pos] : '\0'; }

    void space() {
        while (pos < text.size() && is_space(text[pos])) ++pos;
    }

    Affine expression() {
        Affine left = term();
        for (;;) {
            space();
            if (pos >= text.size()) return left;
            if (text[pos] == '+') {
                ++pos;
                left = left.plus(term(), 1.0);
            } else if (text[pos] == '-') {
                ++pos;
                left = left.plus(term(), -1.0);
            } else {
                return left;
            }
        }
    }

    // A '(' or a letter after a factor means implicit multiplication, so "2x" and "3(x+1)" are
    // products. A digit is not, so "x 2" stops here and read_side refuses the rest.
    Affine term() {
        Affine left = unary();
        for (;;) {
            space();
            const char next = peek();
            if (next == '*') {
                ++pos;
                left = product(left, unary());
            } else if (next == '/') {
                ++pos;
                const Affine right = unary();
                // Only a nonzero divisor without variables is accepted: "x/2" scales by 0.5, while
                // "2/x" and "1/(x-x)" are refused.
                if (right.has_variables() || right.constant == 0.0) {
                    fail("Linear division requires a nonzero constant");
                }
                // A reciprocal that overflows, such as 1/1e-320, is caught by normalise inside
                // scaled.
                const double reciprocal = 1.0 / right.constant;
                left = left.scaled(reciprocal);
            } else if (next == '(' || is_letter(next)) {
                left = product(left, unary());
            } else {
                return left;
            }
        }
    }

    Affine unary() {
        // Unary signs count toward the depth as well, so 33 nested minus signs fail just as 33
        // parentheses do.
        if (++depth > kDeepestFactor) fail("Linear expression nesting exceeds 32");
        space();
        Affine result;
        const char next = peek();
        if (next == '+') {
            ++pos;
            result = unary();
        } else if (next == '-') {
            ++pos;
            result = unary().negated();
        } else if (next == '(') {
            ++pos;
            result = expression();
            space();
            if (peek() != ')') fail("Unclosed linear parenthesis");
            ++pos;
        } else if (is_letter(next)) {
            const std::size_t start = pos;
            while (pos < text.size() && is_alnum(text[pos])) ++pos;
            if (pos - start > kLongestName) fail("Use short variable names in a linear system");
            result.coefficients.emplace(text.substr(start, pos - start), 1.0);
        } else {
            const std::size_t length = decimal_length(std::string_view(text).substr(pos));
            // strtod sees only the bytes decimal_length accepted, so it cannot reach a hexadecimal
            // or infinity form. An overflowing literal such as "1e999" gives infinity and is
            // refused.
            const double value = length == 0 ? 0.0 : std::strtod(text.substr(pos, length).c_str(), nullptr);
            if (length == 0 || !finite(value)) fail("Expected a linear coefficient, variable or parenthesis");
            pos += length;
            result.constant = value;
        }
        --depth;
        return result;
    }
};

Affine read_side(const std::string& side) {
    // The length is checked before parsing, which bounds the work on each side.
    if (side.size() > kLargestSide) fail("Each linear equation side accepts at most 512 bytes");
    LinearParser parser{side, 0, 0};
    Affine form = parser.expression();
    parser.space();
    // Any byte left over is refused, a NUL byte included: text behind it must not be dropped.
    if (parser.pos < side.size()) {
        const std::string_view rest = std::string_view(side).substr(parser.pos);
        fail("Unsupported or nonlinear term near " + std::string(utf8_prefix(rest, 20)));
    }
    return form;
}

}  // namespace

std::string equations(std::string text, std::vector<std::string>& variables) {
    // Newlines, the word "and" and commas all become ';', so "x+y=3, x-y=1" gives two equations. A
    // comma therefore never reaches an expression.
    text = fillers(std::move(text));
    replace(text, "\n", ";");
    words(text, "and", ";");
    replace(text, ",", ";");

    std::vector<Affine> rows;
    std::set<std::string> unknowns;
    std::istringstream pieces(text);
    std::string piece;
    while (std::getline(pieces, piece, ';')) {
        piece = trim(piece);
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos || piece.find('=', equals + 1) != std::string::npos) {
            fail("Each equation needs exactly one equals sign");
        }
        const Affine left = read_side(piece.substr(0, equals));
        const Affine right = read_side(piece.substr(equals + 1));
        for (const auto& entry : left.coefficients) unknowns.insert(entry.first);
        for (const auto& entry : right.coefficients) unknowns.insert(entry.first);
        // Each row is left minus right, so it reads row·x + constant = 0. For "2x + 1 = y" the row
        // is {x:2, y:-1} with constant 1, and the line below writes -1 as its right-hand side.
        rows.push_back(left.plus(right, -1.0));
    }
    if (rows.empty() || rows.size() > kMostEquations || unknowns.empty() || unknowns.size() > kMostUnknowns) {
        fail("Provide 1\u201316 linear equations and 1\u201316 named unknowns");
    }

    std::string out;
    for (const Affine& row : rows) {
        if (!out.empty()) out += ';';
        // Each row writes every unknown in the set's sorted order, with 0 for any that is absent,
        // so all rows have the same width.
        for (const std::string& name : unknowns) {
            const auto hit = row.coefficients.find(name);
            out += number(hit == row.coefficients.end() ? 0.0 : hit->second);
            out += ',';
        }
        out += number(-row.constant);
    }
    // The earlier contents of variables are replaced, and the names follow the same column order.
    variables.assign(unknowns.begin(), unknowns.end());
    return out;
}

}  // namespace vantrel::interpret
