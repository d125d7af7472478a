/*
 * Compares each scanner in forms with a std::regex written for the same form, which acts as an
 * independent oracle of what must be decided and captured. A Form holds the scanner's name, the
 * pieces its test texts are built from, and a compare function that runs scanner and regex on one
 * text and expects equal results. Texts come from hand-written near misses, from random edits of
 * them and from random strings of pieces. The last test instead feeds 4096-byte texts with long
 * runs and checks results written out by hand.
 */
#include "engine/interpret/forms.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vantrel::interpret {
namespace {

// The forms as regular expressions, an independent statement of what each scanner must decide
// and capture: compiled once, and only ever given short texts here, where their backtracking
// and recursion cost nothing.
constexpr auto icase = std::regex::ECMAScript | std::regex::icase;

// Must match the whole text: "convert", a lazy quantity, an optional "from", then source and
// target units made of letters only, in any case. Because '.' excludes line breaks, a quantity
// cannot span lines.
const std::regex& convert_oracle() {
    static const std::regex pattern(R"(^convert\s+(.+?)\s+(?:from\s+)?([A-Za-z]+)\s+to\s+([A-Za-z]+)$)", icase);
    return pattern;
}
// '.' excludes line breaks and '$' means only the end of the text, so the point must run to the
// end on the last line. regex_replace can therefore rewrite at most one occurrence.
const std::regex& at_oracle() {
    static const std::regex pattern(R"(\s+at\s+(?:x\s*=\s*)?(.+)$)");
    return pattern;
}
// Anchored at the start, and only x is accepted as the variable.
const std::regex& function_oracle() {
    static const std::regex pattern(R"(^f\s*\(\s*x\s*\)\s*=\s*)");
    return pattern;
}
// Leading blanks are allowed, then F, then an optional argument list that contains no ')', then
// '='.
const std::regex& boolean_oracle() {
    static const std::regex pattern(R"(^\s*F(?:\([^)]*\))?\s*=\s*)", icase);
    return pattern;
}
// A name starting with a letter, then '='. Its length is what matrix_name must return, or 0 when
// it is absent.
const std::regex& matrix_oracle() {
    static const std::regex pattern(R"(^[A-Za-z][A-Za-z0-9_]*\s*=\s*)");
    return pattern;
}
// \b counts only ASCII letters, digits and '_' as word characters. A name cannot start right after
// '_' or a digit, but it can start right after a non-ASCII byte.
const std::regex& field_oracle() {
    static const std::regex pattern(R"(\b([A-Za-z][A-Za-z0-9_]*)\s*(?:=|:)\s*)");
    return pattern;
}
// The coefficient is an optional signed decimal with no exponent, and \b makes y end a word. In
// "dy/dx = 2.y" the '.' needs a digit after it, so nothing matches.
const std::regex& growth_oracle() {
    static const std::regex pattern(R"((?:dy/dx|y')\s*=\s*([+-]?(?:[0-9]+(?:\.[0-9]+)?)?)\s*\*?\s*y\b)");
    return pattern;
}
// Case-sensitive with no \b before y. "yy(0)=1E5" therefore matches inside the word and captures
// only 1, because E is not read as an exponent.
const std::regex& initial_oracle() {
    static const std::regex pattern(R"(y\s*\(\s*0\s*\)\s*=\s*([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:e[+-]?[0-9]+)?))");
    return pattern;
}
// Only one digit is captured. In "12xy" the match starts at 2, and the 1 before it is kept by the
// replacement.
const std::regex& xy_oracle() {
    static const std::regex pattern(R"(([0-9])\s*\*?\s*x\s*\*?\s*y\b)");
    return pattern;
}
// ECMAScript takes the first alternative that lets the whole match succeed, so the scanner must
// return that length, not the longest. In "equation of x" the "of" cannot be followed by the
// required blank, so the match falls back to "equation " with 9 bytes.
const std::regex& prefix_oracle() {
    static const std::regex pattern(
        R"(^(?:(?:for\s+[a-z]\s*:?\s*)|(?:(?:equation|equations|value)\s*(?:of\s+)?\s*:?\s+)))", icase);
    return pattern;
}
// \b keeps "asin" from matching at its inner s. "degrees" is tried before "degree" and "deg", and
// no boundary is needed after the word, so "degreesx" still matches.
const std::regex& degrees_oracle() {
    static const std::regex pattern("\\b(sin|cos|tan)\\s*\\(\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*\\)\\s*"
                                    "(?:degrees|degree|deg|\u00B0)");
    return pattern;
}
// Two branches capture into groups 1 and 2, and found picks whichever of them took part.
const std::regex& vars_oracle() {
    static const std::regex pattern(R"(\bvars\s*=\s*([0-9]+)|\b([0-9]+)[ -]+variables?\b)", icase);
    return pattern;
}
// The argument list needs at least one character, so "F()" does not match.
const std::regex& args_oracle() {
    static const std::regex pattern(R"(\bF\s*\(([A-Za-z0-9_, ]+)\))", icase);
    return pattern;
}
// Group 2 is the number list, which may be empty and may cross line breaks. A vertical tab is
// skipped by \s before the list but ends the list itself.
const std::regex& terms_oracle() {
    static const std::regex pattern(R"(\b(minterms?|maxterms?)\s*(?:=|:|are)?\s*[\(\[\{]?\s*([0-9, \t\r\n-]*))", icase);
    return pattern;
}
// A lone d counts as a marker, and nothing after it is required. In "dare 1" the d and the
// following "are" form one match, which captures 1.
const std::regex& dc_oracle() {
    static const std::regex pattern(
        R"(\b(?:dc|don't[ -]?cares?|dont[ -]?cares?|d)\s*(?:=|:|are)?\s*[\(\[\{]?\s*([0-9, \t\r\n-]*))", icase);
    return pattern;
}

// An occurrence as a comparable value: where it starts and ends, and what it captures.
using Found = std::tuple<std::size_t, std::size_t, std::string>;

// Uses the first group from `group` on that took part, so two-branch patterns compare as one
// value. When no group took part, the last group's empty text is used.
Found found(const std::smatch& m, std::size_t group) {
    std::size_t captured = group;
    while (captured + 1 < m.size() && !m[captured].matched) ++captured;
    return {static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.position(0) + m.length(0)),
            m[captured].str()};
}

// The scanner's match as the same tuple, so both sides compare directly.
Found found(const FormMatch& m) { return {m.begin, m.end, std::string(m.part)}; }

// Every occurrence left to right, with the first group from `group` on that took part.
std::vector<Found> oracle_all(const std::string& text, const std::regex& pattern, std::size_t group = 1) {
    std::vector<Found> all;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        all.push_back(found(*it, group));
    }
    return all;
}

// Restarts the scanner at each match's end, as sregex_iterator resumes after the previous match.
std::vector<Found> scanned_all(const std::string& text, std::optional<FormMatch> (*next)(std::string_view, std::size_t)) {
    std::vector<Found> all;
    for (std::optional<FormMatch> m = next(text, 0); m; m = next(text, m->end)) all.push_back(found(*m));
    return all;
}

// The length of the match anchored at the start, or 0 when there is none. This is the convention
// the prefix scanners follow.
std::size_t oracle_prefix(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, pattern, std::regex_constants::match_continuous)) return 0;
    return static_cast<std::size_t>(m.length(0));
}

// One form: the pieces its test texts are made of, and the comparison of scanner and oracle.
struct Form {
    const char* name;
    std::vector<std::string> pieces;
    void (*compare)(const std::string& text);
};

const std::vector<Form>& forms() {
    static const std::vector<Form> list{
        {"conversion",
         {"convert", "Convert", "CONVERT", "from", "FROM", "to", "To", "m", "cm", "5", "2.5", " ", "  ", "\t", "\n", "\r",
          "x", "-"},
         [](const std::string& text) {
             std::smatch m;
             std::optional<std::tuple<std::string, std::string, std::string>> expected;
             // regex_match needs the whole text. When neither side accepts, both optionals are
             // empty and compare equal.
             if (std::regex_match(text, m, convert_oracle())) expected = {m[1].str(), m[2].str(), m[3].str()};
             std::optional<std::tuple<std::string, std::string, std::string>> scanned;
             if (const auto c = conversion(text)) {
                 scanned = {std::string(c->quantity), std::string(c->source), std::string(c->target)};
             }
             EXPECT_EQ(scanned, expected) << '"' << text << '"';
         }},
        {"tangent point",
         {" ", "  ", "\t", "\n", "\r", "at", "At", "a", "t", "x", "=", "3", "y"},
         [](const std::string& text) {
             std::string scanned = text;
             // Rebuilds the text the regex replacement would give: the part before the match, then
             // ";at=" and the captured point.
             if (const auto at = tangent_point(text)) scanned = text.substr(0, at->begin) + ";at=" + std::string(at->part);
             EXPECT_EQ(scanned, std::regex_replace(text, at_oracle(), ";at=$1")) << '"' << text << '"';
         }},
        {"function prefix",
         {"f", "F", "(", ")", "x", "=", " ", "\t", "\n", "y"},
         [](const std::string& text) {
             // function_prefix returns a length, so dropping that many bytes must equal deleting
             // the regex match.
             EXPECT_EQ(text.substr(function_prefix(text)), std::regex_replace(text, function_oracle(), ""))
                 << '"' << text << '"';
         }},
        {"Boolean assignment",
         {"F", "f", "(", ")", "A", "B", ",", "=", " ", "\n", "x"},
         [](const std::string& text) {
             EXPECT_EQ(boolean_assignment(text), oracle_prefix(text, boolean_oracle())) << '"' << text << '"';
         }},
        {"matrix name",
         {"A", "b", "_", "1", "=", " ", "\t", "[", "x"},
         [](const std::string& text) {
             EXPECT_EQ(matrix_name(text), oracle_prefix(text, matrix_oracle())) << '"' << text << '"';
         }},
        {"fields",
         {"a", "R1", "Vin", "_", "=", ":", " ", "\t", "5", "and", ",", ";", "x2", "\xc3\xa9"},
         [](const std::string& text) {
             // Every occurrence is compared in order, along with its position and captured name.
             EXPECT_EQ(scanned_all(text, next_field), oracle_all(text, field_oracle())) << '"' << text << '"';
         }},
        {"growth equation",
         {"dy/dx", "y'", "y", "=", "2", "-", "+", ".", "5", "*", " ", "\t", "x", "_", "d"},
         [](const std::string& text) {
             std::smatch m;
             std::optional<Found> expected;
             // Only the first occurrence is compared, including its bounds and coefficient.
             if (std::regex_search(text, m, growth_oracle())) expected = found(m, 1);
             std::optional<Found> scanned;
             if (const auto g = growth_equation(text)) scanned = found(*g);
             EXPECT_EQ(scanned, expected) << '"' << text << '"';
         }},
        {"initial values",
         {"y", "(", ")", "0", "=", "+", "-", ".", "5", "e", "E", " ", "\t", "x"},
         [](const std::string& text) {
             // Every "y(0) = number" becomes "y0=number " with a trailing blank, and the rest of
             // the text stays as it was.
             EXPECT_EQ(initial_values(text), std::regex_replace(text, initial_oracle(), "y0=$1 ")) << '"' << text << '"';
         }},
        {"xy products",
         {"1", "2", "x", "y", "*", " ", "\t", "_", "z", "X"},
         [](const std::string& text) {
             // Blanks and stars between the digit, x and y collapse to "d*x*y".
             EXPECT_EQ(xy_products(text), std::regex_replace(text, xy_oracle(), "$1*x*y")) << '"' << text << '"';
         }},
        {"equation prefix",
         {"for", "FOR", "equation", "Equations", "value", "of", "OF", ":", " ", "  ", "\t", "x", "X", "1"},
         [](const std::string& text) {
             EXPECT_EQ(equation_prefix(text), oracle_prefix(text, prefix_oracle())) << '"' << text << '"';
         }},
        {"degrees",
         {"sin", "cos", "tan", "asin", "(", ")", "30", "-", ".", "5", "degrees", "degree", "deg", "\u00B0", " ", "x"},
         [](const std::string& text) {
             // The argument becomes (arg)*pi/180, and the degree word and the blanks before it are
             // dropped.
             EXPECT_EQ(degrees_to_radians(text), std::regex_replace(text, degrees_oracle(), "$1(($2)*pi/180)"))
                 << '"' << text << '"';
         }},
        {"variable count",
         {"vars", "VARS", "=", "3", "12", " ", "-", "variables", "Variable", "s", "x", "_"},
         [](const std::string& text) {
             EXPECT_EQ(scanned_all(text, next_variable_count), oracle_all(text, vars_oracle())) << '"' << text << '"';
         }},
        {"variable list",
         {"F", "f", "(", ")", "A", "b", "_", ",", " ", "x", "1", "\t"},
         [](const std::string& text) {
             EXPECT_EQ(scanned_all(text, next_variable_list), oracle_all(text, args_oracle())) << '"' << text << '"';
         }},
        {"term list",
         {"minterms", "Maxterm", "s", "=", ":", "are", "ARE", "(", "[", "{", "1", ",", " ", "-", "\t", "\n", "\v", "x"},
         [](const std::string& text) {
             // Group 2, because group 1 only holds the keyword.
             EXPECT_EQ(scanned_all(text, next_term_list), oracle_all(text, terms_oracle(), 2)) << '"' << text << '"';
         }},
        {"don't-cares",
         {"d", "D", "dc", "DC", "don't", "dont", "care", "Cares", "-", " ", "=", "are", "(", "1", ",", "x", "a"},
         [](const std::string& text) {
             EXPECT_EQ(scanned_all(text, next_dont_cares), oracle_all(text, dc_oracle())) << '"' << text << '"';
         }},
    };
    return list;
}

// Throws logic_error for a name not in forms(), so a wrongly typed row in near_misses cannot pass
// silently.
const Form& form_named(std::string_view name) {
    for (const Form& form : forms()) {
        if (form.name == name) return form;
    }
    throw std::logic_error("no form " + std::string(name));
}

struct Row {
    const char* form;
    const char* text;
};

// Near misses written out, above all those where a backtracking match would settle on a
// shorter run or a later alternative.
const std::vector<Row>& near_misses() {
    // Rows chosen where a regex decides by backtracking. For example, "convert 5 m to cm " fails
    // because of the trailing blank, and "convert5 m to cm" fails because no blank follows
    // convert.
    static const std::vector<Row> rows{
        {"conversion", "convert 5 m to cm"},
        {"conversion", "convert 5 from m to cm"},
        {"conversion", "convert   m to cm"},
        {"conversion", "convert\n\n m to cm"},
        {"conversion", "convert from m to cm"},
        {"conversion", "convert 5 from  from m to cm"},
        {"conversion", "convert 5\nkm from m to cm"},
        {"conversion", "convert 5 m into cm"},
        {"conversion", "convert 5 m to cm "},
        {"conversion", "convert5 m to cm"},
        {"conversion", "convert 5 m to to"},
        {"conversion", "convert to to to"},
        {"conversion", "CONVERT 2.5 KM TO M"},
        {"tangent point", "x^2 at 3"},
        {"tangent point", "x^2 at x = 3"},
        {"tangent point", "x^2 at x =  "},
        {"tangent point", "x^2 at x ="},
        {"tangent point", "x^2 at   "},
        {"tangent point", "x^2 at \n3"},
        {"tangent point", "x^2 at 1\n at 3"},
        {"tangent point", "x^2\tat\tx\t=\t3"},
        {"tangent point", "cat at at"},
        {"tangent point", "x^2 at"},
        {"function prefix", "f(x) = x^2"},
        {"function prefix", "f ( x ) =x"},
        {"function prefix", "f(y) = x"},
        {"Boolean assignment", "F = A"},
        {"Boolean assignment", "  f(A, B) =A"},
        {"Boolean assignment", "F(A = B"},
        {"Boolean assignment", "F(A)) = B"},
        {"Boolean assignment", "FA = B"},
        {"matrix name", "A = [1]"},
        {"matrix name", "A_1b =[1]"},
        {"matrix name", "1A = [1]"},
        {"fields", "Vin = 12 V, R1: 4.7k and R2=1"},
        {"fields", "a=b=c"},
        {"fields", "x2 = 3 _a = 4 \xc3\xa9t\xc3\xa9=5"},
        {"growth equation", "dy/dx = 2y"},
        {"growth equation", "y' = -y, y(0) = 1"},
        {"growth equation", "dy/dx = 2.y"},
        {"growth equation", "dy/dx = 2.5 * y"},
        {"growth equation", "dy/dx = +y_"},
        {"growth equation", "dy/dx = 2x y' = 3y"},
        {"initial values", "y(0) = 1, y ( 0 ) = -.5e3"},
        {"initial values", "y(0)=5.e+"},
        {"initial values", "y(0)=+"},
        {"initial values", "yy(0)=1E5"},
        {"xy products", "dy/dx = 2xy + 3 * x * y"},
        {"xy products", "12xy2xyz"},
        {"xy products", "2 x y_"},
        {"equation prefix", "for x: 2x = 4"},
        {"equation prefix", "FOR X 2x"},
        {"equation prefix", "for 1"},
        {"equation prefix", "equation of  :x"},
        {"equation prefix", "equation of: x"},
        {"equation prefix", "equation of  x"},
        {"equation prefix", "equation of x"},
        {"equation prefix", "equations: x"},
        {"equation prefix", "equationsof x"},
        {"equation prefix", "equation :x"},
        {"equation prefix", "value\t\tx"},
        {"equation prefix", "valuex"},
        {"degrees", "sin(30) degrees + cos( -.5 )deg"},
        {"degrees", "asin(30)deg + tan(5.)\u00B0"},
        {"degrees", "sin(30)degreesx"},
        {"degrees", "sin(+)deg"},
        {"variable count", "vars = 3 and 4 variables"},
        {"variable count", "3-variable map"},
        {"variable count", "3 variablesx"},
        {"variable count", "x3 variables 4variables"},
        {"variable list", "F(A, B, C) = minterms 1"},
        {"variable list", "f (a,b) F() F(A"},
        {"term list", "minterms = (1, 3, 5) maxterms are 2"},
        {"term list", "Minterm:\v1"},
        {"term list", "xminterms 1"},
        {"don't-cares", "dc 1, 2 don't cares 3 dont-care 4 d: 5"},
        {"don't-cares", "don't -care 1"},
        {"don't-cares", "dare 1 and d 2"},
    };
    return rows;
}

// Runs each hand-written row through its own form's comparison.
TEST(Forms, NearMissesDecideAsThePatterns) {
    for (const Row& row : near_misses()) form_named(row.form).compare(row.text);
}

// Each near miss with one to three random edits: a piece of the form inserted, a byte
// removed or a byte replaced by a piece.
TEST(Forms, RandomEditsOfTheNearMissesDecideAsThePatterns) {
    // The fixed seed makes the 300 edited variants of each near miss the same on every run.
    std::mt19937 random(5);
    for (const Row& row : near_misses()) {
        const Form& form = form_named(row.form);
        for (int trial = 0; trial < 300; ++trial) {
            std::string text = row.text;
            const std::size_t edits = 1 + random() % 3;
            for (std::size_t e = 0; e < edits; ++e) {
                // at may equal text.size(), which is the end of the text.
                const std::size_t at = random() % (text.size() + 1);
                const std::string& piece = form.pieces[random() % form.pieces.size()];
                const std::size_t kind = random() % 3;
                const std::string head = text.substr(0, at);
                // Kind 0 inserts the piece before byte at, kind 1 drops that byte, and kind 2
                // replaces it with the piece. At the end of the text the tail is empty, so a
                // removal changes nothing and a replacement appends.
                const std::string tail = at < text.size() ? text.substr(kind == 0 ? at : at + 1) : std::string();
                text = kind == 1 ? head + tail : head + piece + tail;
            }
            form.compare(text);
        }
    }
}

// Texts of random pieces for every form, judged by the scanner and by the pattern.
TEST(Forms, RandomTextsDecideAsThePatterns) {
    // Each form gets 2500 texts of 0 to 10 random pieces, the empty text included.
    std::mt19937 random(11);
    for (const Form& form : forms()) {
        for (int trial = 0; trial < 2500; ++trial) {
            std::string text;
            const std::size_t count = random() % 11;
            for (std::size_t i = 0; i < count; ++i) text += form.pieces[random() % form.pieces.size()];
            form.compare(text);
        }
    }
}

// The largest question's worst cases: long runs of blanks, digits and letters and repeated
// near misses, each answered in one pass. The expected results are written out by hand.
TEST(Forms, LargestTextsAreReadInOnePass) {
    constexpr std::size_t n = 4096;
    // Pads between head and tail so that every text is exactly n bytes.
    const auto sized = [](const std::string& head, char fill, const std::string& tail) {
        return head + std::string(n - head.size() - tail.size(), fill) + tail;
    };

    // The conversion is refused when no unit pair follows the blanks.
    EXPECT_FALSE(conversion(sized("convert 1", ' ', "!")));
    const std::string quantity_text = sized("convert 1", ' ', "m to cm");
    const std::optional<Conversion> c = conversion(quantity_text);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->quantity, "1");
    EXPECT_EQ(c->source, "m");
    EXPECT_EQ(c->target, "cm");
    // The first blank run gives back just two blanks, one for the lazy quantity and one before m,
    // so the quantity is a single blank.
    const std::string spaced_text = sized("convert", ' ', "m to cm");
    const std::optional<Conversion> spaced = conversion(spaced_text);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->quantity, " ");

    EXPECT_FALSE(tangent_point(sized("x", ' ', "x")));
    std::string repeated;
    while (repeated.size() + 4 <= n) repeated += " at\n";
    EXPECT_FALSE(tangent_point(repeated));
    const std::string at_text = sized("x^2", ' ', "at x = 3");
    const std::optional<FormMatch> at = tangent_point(at_text);
    ASSERT_TRUE(at);
    // The match begins at 3, where the blank run before "at" starts.
    EXPECT_EQ(at->begin, 3u);
    EXPECT_EQ(at->part, "3");

    // The blanks before '=' belong to the prefix, so it covers all n bytes.
    EXPECT_EQ(function_prefix(sized("f(x)", ' ', "=")), n);
    // No ')' follows the letters, so there is no assignment.
    EXPECT_EQ(boolean_assignment(sized("F(", 'A', "")), 0u);
    // Leading blanks belong to the prefix.
    EXPECT_EQ(boolean_assignment(sized("", ' ', "F=")), n);
    EXPECT_EQ(matrix_name(sized("A", 'b', "=")), n);
    // A name with no '=' after it gives 0.
    EXPECT_EQ(matrix_name(sized("A", 'b', "")), 0u);

    // No '=' or ':' follows the name.
    EXPECT_FALSE(next_field(sized("a", ' ', "!"), 0));
    const std::string field_text = sized("a", ' ', "= 1");
    const std::optional<FormMatch> field = next_field(field_text, 0);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->part, "a");

    EXPECT_FALSE(growth_equation(sized("dy/dx =", ' ', "z")));
    // The coefficient 2 is followed by blanks and z, not by y.
    EXPECT_FALSE(growth_equation(sized("dy/dx = 2", ' ', "z")));
    // The blanks after '=' are skipped, and 2 is captured.
    const std::string growth_text = sized("dy/dx =", ' ', "2y");
    const std::optional<FormMatch> growth = growth_equation(growth_text);
    ASSERT_TRUE(growth);
    EXPECT_EQ(growth->part, "2");
    // Each '=' is followed by '.', which starts neither a coefficient nor y.
    std::string primes;
    while (primes.size() + 4 <= n) primes += "y'=.";
    EXPECT_FALSE(growth_equation(primes));

    EXPECT_EQ(initial_values(sized("y(0) =", ' ', "1")), "y0=1 ");
    // A number of 4090 digits is captured whole.
    EXPECT_EQ(initial_values(sized("y(0) =", '1', "")), "y0=" + std::string(n - 6, '1') + " ");
    EXPECT_EQ(xy_products(sized("2", ' ', "xy")), "2*x*y");
    // An x with no y after it leaves the text unchanged.
    EXPECT_EQ(xy_products(sized("2", ' ', "x")), sized("2", ' ', "x"));
    EXPECT_EQ(xy_products(sized("", '2', "")), sized("", '2', ""));

    // The "of" takes every blank but one, which the final \s+ needs, so the prefix stops just
    // before x.
    EXPECT_EQ(equation_prefix(sized("equation of", ' ', "x")), n - 1);
    // "for" takes the blanks and then the letter x, so the prefix covers all n bytes.
    EXPECT_EQ(equation_prefix(sized("for", ' ', "x")), n);
    // The blanks before "deg" are part of the match and disappear.
    EXPECT_EQ(degrees_to_radians(sized("sin(30)", ' ', "deg")), "sin((30)*pi/180)");
    // A long run of digits with no degree word leaves the text unchanged.
    EXPECT_EQ(degrees_to_radians(sized("sin(", '3', ")")), sized("sin(", '3', ")"));

    // A count needs "variable" after it, or "vars =" before it.
    EXPECT_FALSE(next_variable_count(sized("1", ' ', "x"), 0));
    EXPECT_FALSE(next_variable_count(sized("", '1', ""), 0));
    // A run of hyphens is a valid separator between 3 and "variables".
    const std::string count_text = sized("3", '-', "variables");
    const std::optional<FormMatch> count = next_variable_count(count_text, 0);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->part, "3");
    EXPECT_FALSE(next_variable_list(sized("F(", 'A', ""), 0));
    const std::string terms_text = sized("minterms", ' ', "1");
    const std::optional<FormMatch> terms = next_term_list(terms_text, 0);
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->part, "1");
    // An empty list after a marker still matches, and it runs to the end of the text.
    const std::string dc_text = sized("dc", ' ', "");
    const std::optional<FormMatch> dc = next_dont_cares(dc_text, 0);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->end, n);
    EXPECT_EQ(dc->part, "");
}

}  // namespace
}  // namespace vantrel::interpret
