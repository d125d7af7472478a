/*
 * Tests the text helpers that prepare a question for the interpreter: trimming and replacement,
 * 15-digit number output, whole-word search and replacement, Unicode and LaTeX symbols, courtesy
 * and filler removal, spelled numbers and unit names. read_math_text rewrites spoken or
 * calculator-style mathematics into calculator syntax, and normalize_math_text must return the
 * same text. read_math_text also returns readings, one sentence per ambiguous operand, in the form
 * "Read '<source>' as <taken>; for <other> write <other>.". Tables pin exact outputs, seeded
 * random tests compare against an independent speller and invariants, and the last test drives
 * each pattern over a 4096-byte question.
 */
#include "engine/interpret/normalise.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::interpret {
namespace {

// An input and its exact expected output.
struct Row {
    std::string input;
    std::string expected;
};

using test_support::expect_failure;

// The question length used by the long-input test at the end of the file.
constexpr std::size_t kLargestQuestion = 4096;

// Only space, tab, CR and LF are trimmed, so vertical tab and form feed stay, and an all-blank
// text becomes empty.
TEST(ResolverTrim, RemovesOnlyBlanksAtBothEnds) {
    const std::vector<Row> rows = {
        {" \t\r\nx y \n", "x y"}, {"   ", ""}, {"", ""}, {"\vx\f", "\vx\f"}, {"a", "a"},
    };
    for (const auto& row : rows) EXPECT_EQ(trim(row.input), row.expected) << row.input;
}

// Matching resumes after each inserted text, so "aaaa" with "aa" replaced by "a" ends as "aa"
// rather than collapsing to "a". An empty pattern leaves the text unchanged.
TEST(ResolverReplace, ResumesAfterInsertedText) {
    std::string text = "aaaa";
    replace(text, "aa", "a");
    EXPECT_EQ(text, "aa");  // the inserted "a" never forms a new "aa" with what follows
    text = "a-a";
    replace(text, "a", "aa");
    EXPECT_EQ(text, "aa-aa");
    text = "x**2**3";
    replace(text, "**", "^");
    EXPECT_EQ(text, "x^2^3");
    text = "abc";
    replace(text, "", "z");
    EXPECT_EQ(text, "abc");
    replace(text, "b", "");
    EXPECT_EQ(text, "ac");
}

// Outputs match printf's %.15g form: exponent notation below 1e-4 or from 1e15 up, fixed notation
// otherwise, and the sign of -0 is kept.
TEST(ResolverNumber, WritesFifteenSignificantDigits) {
    EXPECT_EQ(number(0.1), "0.1");
    EXPECT_EQ(number(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(number(1e-7), "1e-07");
    EXPECT_EQ(number(123456789012345678.0), "1.23456789012346e+17");
    EXPECT_EQ(number(-0.0), "-0");
    EXPECT_EQ(number(0.0), "0");
    EXPECT_EQ(number(1000), "1000");
    EXPECT_EQ(number(-2.5), "-2.5");
    EXPECT_EQ(number(1e15), "1e+15");
    EXPECT_EQ(number(123456789012345.0), "123456789012345");
}

// Infinities and NaN throw the same message that quantity conversions use.
TEST(ResolverNumber, RefusesNonFiniteValues) {
    for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        expect_failure([&] { number(bad); }, "Input quantity is outside the finite range");
    }
}

// Fifteen significant digits keep the relative error within half a unit of the 15th digit, hence
// the bound of 5e-15. Exponents of ±300 keep every value finite.
TEST(ResolverNumber, ReadsBackWithinFifteenDigits) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const std::string text = number(value);
        const double back = std::strtod(text.c_str(), nullptr);
        EXPECT_LE(std::fabs(back - value), 5e-15 * std::fabs(value)) << text;
        // Never more than 15 significant digits in the mantissa.
        std::string digits;
        // Only the mantissa before 'e' is counted, and leading zeros are skipped, so "0.00123"
        // counts three digits.
        for (const char c : text.substr(0, text.find('e'))) {
            if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
        }
        EXPECT_LE(digits.size(), 15u) << text;
    }
}

// A match counts only when the neighbouring bytes are neither letters, digits nor underscores, so
// "_det" and "det_" fail while "-det-" matches at 11. The earliest whole-word match wins: "dedet
// det" gives 6. No match gives npos.
TEST(ResolverPhrase, FindsWholeWordsOnly) {
    EXPECT_EQ(phrase("det(A)", "det"), 0u);
    EXPECT_EQ(phrase("determinant", "det"), std::string::npos);
    EXPECT_EQ(phrase("a det", "det"), 2u);
    EXPECT_EQ(phrase("det2 det", "det"), 5u);
    EXPECT_EQ(phrase("_det det_ -det-", "det"), 11u);
    EXPECT_EQ(phrase("\xC3\xA9" "det", "det"), 2u);  // bytes of a UTF-8 letter are boundaries
    EXPECT_EQ(phrase("row reduce it", "row reduce"), 0u);
    EXPECT_EQ(phrase("row reducer", "row reduce"), std::string::npos);
    EXPECT_EQ(phrase("", "det"), std::string::npos);
    EXPECT_EQ(phrase("dedet det", "det"), 6u);
}

// Matching ignores case and needs word boundaries, so "android" and "band" are untouched. An empty
// replacement leaves both surrounding blanks, as in "x  y".
TEST(ResolverWords, ReplacesWholeWordsCaseInsensitively) {
    std::string text = "A AND b";
    words(text, "and", "&");
    EXPECT_EQ(text, "A & b");
    text = "android and And band";
    words(text, "and", "&");
    EXPECT_EQ(text, "android & & band");
    text = "x and y";
    words(text, "and", "");
    EXPECT_EQ(text, "x  y");
    text = "two Plus two";
    words(text, "plus", "+");
    EXPECT_EQ(text, "two + two");
}

// A run of superscript characters becomes a single "^" followed by plain digits, so "x²³" becomes
// "x^23" and a superscript minus gives "x^-1". "**" becomes "^", so "***" reads as "^*". LaTeX
// \cdot, \times, \pi, \left and \right are rewritten.
TEST(Unicode, RewritesEverySymbolInOrder) {
    const std::vector<Row> rows = {
        {"2\u00D73 \u2212 1", "2*3 - 1"},
        {"x\u00B2 + y\u00B3", "x^2 + y^3"},
        {"2**3", "2^3"},
        {"10 \u00B5F", "10 uF"},
        {"A \u2227 \u00ACB", "A & !B"},
        {"1\u20132", "1-2"},
        {"a\u00B7b", "a*b"},
        {"6\u00F73", "6/3"},
        {"2\u03C0", "2pi"},
        {"\u03B8", "theta"},
        {"5 k\u03A9", "5 kOhm"},
        {"3 \u03BCs", "3 us"},
        {"don\u2019t", "don't"},
        {"f\u2032", "f'"},
        {"f\u2033", "f''"},
        {"A \u2228 B \u2295 C", "A | B ^ C"},
        {"1\u00A0V", "1 V"},
        {"2 \\cdot 3 \\times 4", "2 * 3 * 4"},
        {"\\pi r", "pi r"},
        {"\\left( x \\right)", "( x )"},
        {"x\u00B2\u00B3", "x^23"},
        {"x\u207B\u00B9", "x^-1"},
        {"x\u2070 y\u2074\u2075\u2076\u2077\u2078\u2079", "x^0 y^456789"},
        {"x\u00B2 \u00B3", "x^2 ^3"},  // a blank ends the run
        {"2***3", "2^*3"},
        {"plain text", "plain text"},
        {"\xE2\x81", "\xE2\x81"},  // a truncated superscript is copied as it is
    };
    for (const auto& row : rows) EXPECT_EQ(unicode(row.input), row.expected) << row.input;
}

// Rows show polite removing courtesy openings, "solve for x:"-style and "equation:" labels,
// closing phrases such as "step by step", "with steps" or "thanks please", and trailing question
// marks. Text without the blank a prefix needs is left alone.
TEST(Polite, RemovesCourtesyPrefixesSuffixesAndEquationLabels) {
    const std::vector<Row> rows = {
        {"Could you please compute 2+2?", "2+2"},
        {"Solve for x: 2x = 4", "2x = 4"},
        {"derivative of x^2 step by step", "derivative of x^2"},
        {"equation: x + 1 = 2", "x + 1 = 2"},
        {"  what is 3 + 4 ???", "3 + 4"},
        {"what's the value of y", "of y"},
        {"Please find the determinant of [[1,2],[3,4]]?", "determinant of [[1,2],[3,4]]"},
        {"solve x + 1 = 2, solve for x", "x + 1 = 2"},
        {"x^2 with respect to x with steps", "x^2"},
        {"integrate x thanks please", "integrate x"},
        {"x with steps please", "x with steps"},  // each suffix once, in order
        {"for y: y + 1 = 2", "y + 1 = 2"},
        {"For  Q  :  Q = 1", "Q = 1"},
        {"equations of x = 1", "of x = 1"},  // the label ends in a blank of its own
        {"equations of  x = 1", "x = 1"},
        {"value of : x", "x"},
        {"equations: x = 1", "x = 1"},
        {"value of x", "of x"},  // the label needs a blank after "of"'s own blank
        {"equationx = 1", "equationx = 1"},
        {"the following matrix", "matrix"},
        {"solve for x 3x = 6", "3x = 6"},
        {"use the k-map", "k-map"},
        {"?", ""},
        {"please", "please"},  // a prefix needs its blank
        {"help me what is this x", "x"},
        {"2 + 2 ?", "2 + 2 "},  // blanks before the question marks stay
    };
    for (const auto& row : rows) EXPECT_EQ(polite(row.input), row.expected) << row.input;
}

// Filler words, ":" and "=" are removed repeatedly from the start only, ignoring case. A word like
// "matrix" is not a filler, so "matrix: [1 2]" is kept, and a lone "for" with nothing after it is
// kept.
TEST(Fillers, RemovesLeadingFillerWordsOnly) {
    const std::vector<Row> rows = {
        {"of the following matrix [1 2]", "[1 2]"},
        {"= 5", "5"},
        {"matrix: [1 2]", "matrix: [1 2]"},
        {": = with x", "x"},
        {"to solve to simplify x", "x"},
        {"  expression polynomial equation function 3x", "3x"},
        {"x = of", "x = of"},
        {"Of THE x", "x"},
        {"for", "for"},
    };
    for (const auto& row : rows) EXPECT_EQ(fillers(row.input), row.expected) << row.input;
}

// Multipliers (hundred, thousand, million) build one number, and units that cannot continue it
// start a new one, so "five six" gives "5 6" while "twenty one two" sums to 23. "a hundred" and
// "billion" are not read. "one" directly after the digit in "x1one" converts, but inside "someone"
// it does not. A trailing "and" with nothing to continue is copied.
TEST(NumberWords, ConvertsSpelledNumbers) {
    const std::vector<Row> rows = {
        {"twenty-one", "21"},
        {"one hundred and five", "105"},
        {"two thousand four hundred", "2400"},
        {"five six", "5 6"},
        {"twenty five", "25"},
        {"twenty one two", "23"},
        {"a hundred", "a hundred"},
        {"one million two hundred thousand", "1200000"},
        {"one billion", "1 billion"},
        {"nine hundred ninety nine million nine hundred ninety nine thousand nine hundred ninety nine",
         "999999999"},
        {"Twenty-One apples", "21 apples"},
        {"zero", "0"},
        {"zero hundred", "100"},
        {"one thousand hundred", "1100"},
        {"one hundred and", "100 and"},
        {"one and two", "1 and 2"},  // "and" continues only after a multiplier
        {"one hundred and thousand", "100 and thousand"},
        {"ten-five", "10-5"},  // the blanks and dashes before the ending word are copied
        {"seven  -  x", "7  -  x"},
        {"x1one", "x11"},
        {"someone", "someone"},
        {"thirty seven thousand and twelve", "37012"},
        {"forty two million", "42000000"},
        {"eleven nine", "11 9"},
        {"ninety nine", "99"},
        {"hundred", "hundred"},
        {"three\thundred", "300"},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(number_words(row.input), row.expected) << row.input;
}

// Each row exceeds 999999999; "ten hundred million" is 10 × 100 × 1000000 = 1e9.
TEST(NumberWords, RefusesValuesAboveTheLimit) {
    const std::vector<std::string> rows = {
        "ten hundred million",
        "nine hundred ninety nine million nine hundred ninety nine thousand one thousand",
        "nine hundred ninety nine million nine hundred ninety nine thousand nine hundred ninety nine one",
        // Values that wrap to small numbers in 32-bit arithmetic: 42949677300 and 4294968000.
        "four hundred twenty nine hundred forty nine hundred sixty seven hundred seventy three hundred",
        "four hundred twenty nine hundred forty nine hundred sixty eight thousand",
        "nine hundred hundred hundred hundred hundred hundred",
    };
    for (const auto& text : rows) {
        expect_failure([&] { number_words(text); }, "Spelled-out number exceeds 999999999");
    }
}

// An independent speller: the usual British and American forms of an integer.
std::string spell_below_thousand(int n, bool with_and) {
    // units covers 0 to 19, so teen words are single entries; tens has empty slots at 0 and 1
    // because numbers below 20 use units.
    static const char* units[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight",
                                  "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen",
                                  "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty",
                                 "ninety"};
    std::string out;
    if (n >= 100) {
        out = std::string(units[n / 100]) + " hundred";
        n %= 100;
        // Exact hundreds end without "and", so 300 spells "three hundred".
        if (n == 0) return out;
        out += with_and ? " and " : " ";
    }
    if (n < 20) return out + units[n];
    out += tens[n / 10];
    // Tens and units join with a hyphen, as in "forty-two"; with_and inserts "and" after the
    // hundreds, as in "one hundred and five".
    if (n % 10 != 0) out += std::string("-") + units[n % 10];
    return out;
}

// Splits n into millions, thousands and a remainder, each spelled below a thousand; zero groups
// are omitted, so 1000005 spells "one million five".
std::string spell(int n, bool with_and) {
    // Zero is handled alone because every group of 0 would otherwise be omitted, leaving an empty
    // string.
    if (n == 0) return "zero";
    std::string out;
    const int millions = n / 1000000;
    const int thousands = n / 1000 % 1000;
    const int rest = n % 1000;
    const auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
    if (millions != 0) add(spell_below_thousand(millions, with_and) + " million");
    if (thousands != 0) add(spell_below_thousand(thousands, with_and) + " thousand");
    if (rest != 0) add(spell_below_thousand(rest, with_and));
    return out;
}

TEST(NumberWords, ReadsBackIndependentlySpelledNumbers) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(0, 999999999);
    std::uniform_int_distribution<int> small(0, 2000);
    for (int i = 0; i < 3000; ++i) {
        // Even iterations draw from the full range and odd ones from 0 to 2000, so small forms
        // with and without "and" recur often.
        const int n = i % 2 == 0 ? any(random) : small(random);
        for (const bool with_and : {false, true}) {
            EXPECT_EQ(number_words(spell(n, with_and)), std::to_string(n)) << spell(n, with_and);
            // The same words embedded between "x = " and " V" must convert while the surrounding
            // text is copied unchanged.
            EXPECT_EQ(number_words("x = " + spell(n, with_and) + " V"), "x = " + std::to_string(n) + " V");
        }
    }
}

// Names ignore case and are trimmed, and one leading prefix letter is kept before the short name.
// Any single letter is kept as a prefix, so "xvolts" gives "xV" (which quantity then refuses). A
// second prefix letter, an unknown name, the singular "millivolt" and a two-byte µ are left as
// trimmed text.
TEST(CanonicalUnit, MapsNamesAndPrefixedNames) {
    const std::vector<Row> rows = {
        {"kvolts", "kV"},   {"Kohm", "kOhm"},       {"Mohms", "MOhm"},    {"mseconds", "ms"},
        {"uF", "uF"},       {"kV", "kV"},           {"millivolt", "millivolt"},
        {"Volts", "V"},     {"xvolts", "xV"},       {" ohms ", "Ohm"},    {"kilohm", "kOhm"},
        {"KILOOHMS", "kOhm"}, {"megaohms", "MOhm"}, {"amperes", "A"},     {"sec", "s"},
        {"hertz", "Hz"},    {"metres", "m"},        {"millihenries", "mH"}, {"microhenries", "uH"},
        {"kilometres", "km"}, {"microfarads", "uF"}, {"nanofarads", "nF"}, {"picofarads", "pF"},
        {"microseconds", "us"}, {"milliseconds", "ms"}, {"milliamps", "mA"}, {"millivolts", "mV"},
        {"uhenry", "uH"},   {"nfarad", "nF"},       {"Ksecond", "ks"},    {"volt", "V"},
        {"ohm", "Ohm"},     {"", ""},               {"  Furlong ", "Furlong"}, {"kkvolts", "kkvolts"},
        {"watt", "W"},      {"amp", "A"},           {"henry", "H"},       {"farad", "F"},
        {"\xC2\xB5volts", "\xC2\xB5volts"},  // a two-byte prefix is not a prefix character
    };
    for (const auto& row : rows) EXPECT_EQ(canonical_unit(row.input), row.expected) << row.input;
}

// Spoken operators become symbols, and a degree word or sign wraps the trimmed argument as
// (a)*pi/180. "n% of" becomes "(n/100)*". Output is lower-cased and trimmed. In "1.5.3%" the
// percent takes "5.3", the number that ends at the sign.
TEST(NormalizeMathText, RewritesSpokenMathematics) {
    const std::vector<Row> rows = {
        {"square root of 16", "sqrt(16)"},
        {"tangent of 45 degrees", "tan((45)*pi/180)"},
        {"20% of 50", "(20/100)* 50"},
        {"five plus three", "5 + 3"},
        {"Two Times Three", "2 * 3"},
        {"6 divided by 2 minus 1", "6 / 2 - 1"},
        {"3 multiplied by negative 4", "3 * - 4"},
        {"2 raised to the power of 3", "2 ^ 3"},
        {"2 raised to the power 3", "2 ^ 3"},
        {"2 to the power of 3 equals 8", "2 ^ 3 = 8"},
        {"x equal to 2", "x = 2"},
        {"x squared plus y cubed", "x ^2 + y ^3"},
        {"square root x", "sqrt(x)"},
        {"natural log of 5", "ln(5)"},
        {"natural logarithm of 5", "ln(5)"},
        {"sine of 30 deg", "sin((30)*pi/180)"},
        {"cosine of 60 degree", "cos((60)*pi/180)"},
        {"sin(30)\u00B0", "sin((30)*pi/180)"},
        {"sin( -1.5 )  degrees", "sin((-1.5)*pi/180)"},
        {"\u221A9", "sqrt(9)"},
        {"\u221Ax", "sqrt(x)"},
        {"sqrt 2.5e3 + abs -3", "sqrt(2.5e3) + abs(-3)"},
        {"log pi", "log(pi)"},
        {"exp .5", "exp(.5)"},
        {"sin 30x", "sin(30x)"},
        {"sin 30xy", "sin 30xy"},  // the argument must end on a word boundary
        {"15 percent", "(15/100)"},
        {"15 percents", "15 percents"},
        {"12.5 % of x", "(12.5/100)* x"},
        {"3.% of 2", "3.% of 2"},  // the point must lead a fraction to belong to the number
        {"1.5.3%", "1.(5.3/100)"},
        {"50 percent of 8 and 10%", "(50/100)* 8 and (10/100)"},
        {"5 %offset", "(5/100)offset"},
        {"2\u00D73", "2*3"},
        {"X\u00B2", "x^2"},
        {"  x  ", "x"},
        {"sinx 5", "sinx 5"},
    };
    for (const auto& row : rows) EXPECT_EQ(normalize_math_text(row.input), row.expected) << row.input;
}

// A function name followed by blanks, or the radical sign, takes the operand after it as a
// calculator does: a number, a name or a bracketed group with its powers, a leading sign, and
// the names and groups written against a coefficient without a blank.
TEST(NormalizeMathText, FunctionNameTakesTheOperandAfterIt) {
    const std::vector<Row> rows = {
        {"sqrt 2 / 2", "sqrt(2) / 2"},
        {"sqrt 2 * 3", "sqrt(2) * 3"},
        {"sin x/6", "sin(x)/6"},
        {"log 100/10", "log(100)/10"},
        {"cos x * 2, 3", "cos(x) * 2, 3"},
        {"sin pi, cos pi", "sin(pi), cos(pi)"},
        {"sin x + 1", "sin(x) + 1"},
        // Powers belong to the operand, with or without blanks around the caret.
        {"sqrt 2^3", "sqrt(2^3)"},
        {"sqrt 2 ^ 3 / 2", "sqrt(2 ^ 3) / 2"},
        {"sin x^2^3 + 1", "sin(x^2^3) + 1"},
        {"sin x^-1", "sin(x^-1)"},
        {"ln e^2", "ln(e^2)"},
        // A coefficient and what is written against it are one operand; a blank ends it.
        {"sin 2x", "sin(2x)"},
        {"sin 2x/3 - 1", "sin(2x)/3 - 1"},
        {"sin 2e", "sin(2e)"},
        {"sin 1.5e-3x", "sin(1.5e-3x)"},
        {"sin 2(x+1)/3", "sin(2(x+1))/3"},
        {"sqrt 2 x^2", "sqrt(2) x^2"},
        {"sin x y", "sin(x) y"},
        {"sin 2 3", "sin(2) 3"},
        // A leading sign belongs to the operand.
        {"sin -x/2", "sin(-x)/2"},
        {"abs - 3 * 2", "abs(-3) * 2"},
        {"exp 2*-1", "exp(2)*-1"},
        {"sin +x", "sin(+x)"},
        {"sin -(pi/2)", "sin(-(pi/2))"},
        // A group right after the name is the argument list the calculator reads, powers and all.
        {"sin (pi)/2", "sin (pi)/2"},
        {"sin (pi/2)^2", "sin (pi/2)^2"},
        {"sin 2(3", "sin(2)(3"},  // an unclosed group is no factor
        {"sin pi/", "sin(pi)/"},
        // Nested functions: a name takes the application that follows it.
        {"sin 2(cos x)", "sin(2(cos(x)))"},
        {"sqrt sqrt 16", "sqrt(sqrt(16))"},
        {"sin cos 0", "sin(cos(0))"},
        {"sqrt abs -4 / 2", "sqrt(abs(-4)) / 2"},
        {"ln ln x + 1", "ln(ln(x)) + 1"},
        {"sin sqrt (2)^2", "sin(sqrt (2)^2)"},
        {"sin x cos x", "sin(x) cos(x)"},
        // Words after the operand stay outside it.
        {"sin 30 and 2", "sin(30) and 2"},
        {"sqrt 16 then 2", "sqrt(16) then 2"},
        {"sin 30 degrees", "sin((30)*pi/180)"},
        // Nothing the calculator could read: left as written.
        {"sin x2", "sin x2"},
        {"sin 30xy", "sin 30xy"},
        {"sin xy", "sin xy"},
        {"sin sin xy", "sin sin xy"},
        {"sin +", "sin +"},
        {"sin 2*x_", "sin(2)*x_"},
        // The radical sign reads the same way, wherever it stands.
        {"\u221A2/2", "sqrt(2)/2"},
        {"\u221A-4", "sqrt(-4)"},
        {"\u221A 2^3", "sqrt(2^3)"},
        {"\u221A2x", "sqrt(2x)"},
        {"2\u221A3", "2sqrt(3)"},
        {"\u221A\u221A16", "sqrt(sqrt(16))"},
        {"\u221A(x+1)", "sqrt (x+1)"},
        {"\u221A", "sqrt"},
    };
    for (const auto& row : rows) {
        const MathText read = read_math_text(row.input);
        // Both entry points must produce identical text.
        EXPECT_EQ(read.text, row.expected) << row.input;
        EXPECT_EQ(normalize_math_text(row.input), row.expected) << row.input;
        // Where a product or quotient goes on after the operand, one sentence names both
        // readings: the one taken is in the text, and the other, typed as it says, reads as
        // itself with nothing left to state.
        ASSERT_LE(read.readings.size(), 1u) << row.input;
        if (read.readings.empty()) continue;
        const std::string& sentence = read.readings.front();
        // The text between "' as " and "; for " is the reading taken, and it must appear in the
        // output.
        const std::size_t as = sentence.find("' as ");
        const std::size_t for_ = sentence.find("; for ");
        ASSERT_TRUE(sentence.starts_with("Read '") && as != std::string::npos && for_ != std::string::npos) << sentence;
        EXPECT_NE(read.text.find(sentence.substr(as + 5, for_ - as - 5)), std::string::npos) << sentence;
        // The other reading runs from " write " to the final period; read again, it must come back
        // unchanged with no readings, a fixed point.
        const std::size_t from = sentence.find(" write ") + 7;
        const std::string other = sentence.substr(from, sentence.size() - from - 1);
        const MathText again = read_math_text(other);
        EXPECT_EQ(again.text, other) << sentence;
        EXPECT_TRUE(again.readings.empty()) << sentence;
    }
}

// A name typed as on a calculator whose operand a product or quotient goes on from states the
// reading it took and how to write the other; a sum after the operand, a group right after the
// name and a chain of names state nothing.
TEST(NormalizeMathText, TypedNameBeforeAProductStatesItsReading) {
    // Readings come one per ambiguous span in text order, and each quotes only that span, as in "1
    // + sqrt 9 / 3 + 1".
    const struct {
        const char* input;
        std::vector<std::string> readings;
    } rows[] = {
        {"sqrt 2 / 2", {"Read 'sqrt 2 / 2' as sqrt(2) / 2; for sqrt(2 / 2) write sqrt(2 / 2)."}},
        {"sin x/6", {"Read 'sin x/6' as sin(x)/6; for sin(x/6) write sin(x/6)."}},
        {"sin -x/2", {"Read 'sin -x/2' as sin(-x)/2; for sin(-x/2) write sin(-x/2)."}},
        {"sqrt 2 x^2", {"Read 'sqrt 2 x^2' as sqrt(2) x^2; for sqrt(2 x^2) write sqrt(2 x^2)."}},
        {"1 + sqrt 9 / 3 + 1", {"Read 'sqrt 9 / 3' as sqrt(9) / 3; for sqrt(9 / 3) write sqrt(9 / 3)."}},
        {"sin(sqrt 2 / 2)", {"Read 'sqrt 2 / 2' as sqrt(2) / 2; for sqrt(2 / 2) write sqrt(2 / 2)."}},
        {"\u221A2/2", {"Read '\u221A2/2' as sqrt(2)/2; for sqrt(2/2) write sqrt(2/2)."}},
        {"sqrt 4 / 2 + sqrt 9 * 3",
         {"Read 'sqrt 4 / 2' as sqrt(4) / 2; for sqrt(4 / 2) write sqrt(4 / 2).",
          "Read 'sqrt 9 * 3' as sqrt(9) * 3; for sqrt(9 * 3) write sqrt(9 * 3)."}},
        {"sin x + 1", {}},
        {"sqrt 2^3", {}},
        {"sin (pi)/2", {}},
        {"sin cos 0 / 2", {}},
        {"sin(2) / 2", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(read_math_text(row.input).readings, row.readings) << row.input;
}

// A trigonometric name typed before an angle in multiples of pi takes the angle whole, as
// textbooks write sin π/6, and states the reading; a product with anything but numbers and one
// pi, pi divided by, or another function name keeps the operand alone.
TEST(NormalizeMathText, TypedTrigonometricNameTakesAnAngleInMultiplesOfPiWhole) {
    // Rows show the exceptions: a division by pi, a product with another name, a power, or sqrt
    // keep the operand alone and state the whole-angle reading as the other one; plain "sin pi"
    // states nothing.
    const struct {
        const char* input;
        const char* text;
        std::vector<std::string> readings;
    } rows[] = {
        {"sin pi/2", "sin(pi/2)", {"Read 'sin pi/2' as sin(pi/2); for sin(pi)/2 write sin(pi)/2."}},
        {"sin -pi/2", "sin(-pi/2)", {"Read 'sin -pi/2' as sin(-pi/2); for sin(-pi)/2 write sin(-pi)/2."}},
        {"cos 3pi/4", "cos(3pi/4)", {"Read 'cos 3pi/4' as cos(3pi/4); for cos(3pi)/4 write cos(3pi)/4."}},
        {"tan 2*pi/3", "tan(2*pi/3)", {"Read 'tan 2*pi/3' as tan(2*pi/3); for tan(2)*pi/3 write tan(2)*pi/3."}},
        {"sin pi / 6", "sin(pi / 6)", {"Read 'sin pi / 6' as sin(pi / 6); for sin(pi) / 6 write sin(pi) / 6."}},
                {"sin \u03C0/6 + 1", "sin(pi/6) + 1", {"Read 'sin pi/6' as sin(pi/6); for sin(pi)/6 write sin(pi)/6."}},
        {"sin 2 pi", "sin(2 pi)", {"Read 'sin 2 pi' as sin(2 pi); for sin(2) pi write sin(2) pi."}},
        {"sin pi", "sin(pi)", {}},
        {"sin 2/pi", "sin(2)/pi", {"Read 'sin 2/pi' as sin(2)/pi; for sin(2/pi) write sin(2/pi)."}},
        {"sin pi x/2", "sin(pi) x/2", {"Read 'sin pi x/2' as sin(pi) x/2; for sin(pi x/2) write sin(pi x/2)."}},
        {"sin pi^2/2", "sin(pi^2)/2", {"Read 'sin pi^2/2' as sin(pi^2)/2; for sin(pi^2/2) write sin(pi^2/2)."}},
        {"sqrt pi/2", "sqrt(pi)/2", {"Read 'sqrt pi/2' as sqrt(pi)/2; for sqrt(pi/2) write sqrt(pi/2)."}},
        {"ln 8 / ln 2", "ln(8) / ln(2)", {}},
    };
    for (const auto& row : rows) {
        const MathText read = read_math_text(row.input);
        EXPECT_EQ(read.text, row.text) << row.input;
        EXPECT_EQ(read.readings, row.readings) << row.input;
    }
}

// A spoken function word takes the whole product or quotient after it, up to a top-level + or
// -, a comma or the end, and says so where the operand alone would read differently.
TEST(NormalizeMathText, SpokenFunctionWordTakesTheWholeProductAndSaysSo) {
    struct Spoken {
        std::string input;
        std::string expected;
        std::vector<std::string> readings;
    };
    // A spoken function word takes the whole product, even across "over", and nested spoken words
    // each state their own reading. A bracketed group right after the word is the argument list,
    // so "sine of (pi)/6" stays "sin (pi)/6".
    const std::vector<Spoken> rows = {
        {"square root of 3 over 2", "sqrt(3 / 2)",
         {"Read 'square root of 3 over 2' as sqrt(3 / 2); for sqrt(3) / 2 write sqrt(3) / 2."}},
        {"sqrt of 2 over 2", "sqrt(2 / 2)",
         {"Read 'sqrt of 2 over 2' as sqrt(2 / 2); for sqrt(2) / 2 write sqrt(2) / 2."}},
        {"sin of pi over 6", "sin(pi / 6)", {"Read 'sin of pi over 6' as sin(pi / 6); for sin(pi) / 6 write sin(pi) / 6."}},
        {"sine of pi/6", "sin(pi/6)", {"Read 'sine of pi/6' as sin(pi/6); for sin(pi)/6 write sin(pi)/6."}},
        {"tangent of pi/4", "tan(pi/4)", {"Read 'tangent of pi/4' as tan(pi/4); for tan(pi)/4 write tan(pi)/4."}},
        {"cosine of pi/3", "cos(pi/3)", {"Read 'cosine of pi/3' as cos(pi/3); for cos(pi)/3 write cos(pi)/3."}},
        {"square root of 144/4", "sqrt(144/4)",
         {"Read 'square root of 144/4' as sqrt(144/4); for sqrt(144)/4 write sqrt(144)/4."}},
        {"Square Root of Three over Two", "sqrt(3 / 2)",
         {"Read 'square root of 3 over 2' as sqrt(3 / 2); for sqrt(3) / 2 write sqrt(3) / 2."}},
        {"square root 2 over 2", "sqrt(2 / 2)",
         {"Read 'square root 2 over 2' as sqrt(2 / 2); for sqrt(2) / 2 write sqrt(2) / 2."}},
        {"sine of pi/6 plus 1", "sin(pi/6) + 1", {"Read 'sine of pi/6' as sin(pi/6); for sin(pi)/6 write sin(pi)/6."}},
        {"sine of 2 x", "sin(2 x)", {"Read 'sine of 2 x' as sin(2 x); for sin(2) x write sin(2) x."}},
        {"sqrt of 16 over 4 squared", "sqrt(16 / 4 ^2)",
         {"Read 'sqrt of 16 over 4 squared' as sqrt(16 / 4 ^2); for sqrt(16) / 4 ^2 write sqrt(16) / 4 ^2."}},
        {"natural log of 10 times e", "ln(10 * e)",
         {"Read 'natural log of 10 times e' as ln(10 * e); for ln(10) * e write ln(10) * e."}},
        {"sine of pi over 6 times cosine of pi over 3", "sin(pi / 6) * cos(pi / 3)",
         {"Read 'sine of pi over 6' as sin(pi / 6); for sin(pi) / 6 write sin(pi) / 6.",
          "Read 'cosine of pi over 3' as cos(pi / 3); for cos(pi) / 3 write cos(pi) / 3."}},
        {"square root of sine of pi over 2", "sqrt(sin(pi / 2))",
         {"Read 'sine of pi over 2' as sin(pi / 2); for sin(pi) / 2 write sin(pi) / 2."}},
        {"sine of 2(cos x) over 3", "sin(2(cos(x)) / 3)",
         {"Read 'sine of 2(cos x) over 3' as sin(2(cos(x)) / 3); for sin(2(cos(x))) / 3 write sin(2(cos(x))) / 3."}},
        {"sine of 2(sine of x over 2)", "sin(2(sin(x / 2)))",
         {"Read 'sine of x over 2' as sin(x / 2); for sin(x) / 2 write sin(x) / 2."}},
        // Where both readings agree there is nothing to say.
        {"sqrt of 8 minus 4", "sqrt(8) - 4", {}},
        {"square root of 16", "sqrt(16)", {}},
        {"sine of x plus 1", "sin(x) + 1", {}},
        {"natural log of e squared", "ln(e ^2)", {}},
        {"natural log of e^2", "ln(e^2)", {}},
        {"log of 1000", "log(1000)", {}},
        {"log of 8 over log of 2", "log(8) / log(2)", {}},
        {"sine of minus 30 degrees", "sin((-30)*pi/180)", {}},
        {"sine of (pi)/6", "sin (pi)/6", {}},  // the group is the argument list
        {"sine of x2 over 2", "sin x2 / 2", {}},
    };
    for (const auto& row : rows) {
        const MathText read = read_math_text(row.input);
        EXPECT_EQ(read.text, row.expected) << row.input;
        EXPECT_EQ(read.readings, row.readings) << row.input;
    }
}

// The other reading a sentence names is what the question reads as with the function name
// typed in place of the spoken word.
TEST(NormalizeMathText, TheOtherReadingIsTheTypedNamesReading) {
    const std::vector<Row> rows = {
        {"square root of 3 over 2", "sqrt 3 / 2"},
        {"tangent of x over 4 times 3", "tan x / 4 * 3"},
        {"cosine of 2x over 3", "cos 2x / 3"},
        {"log of 10 x", "log 10 x"},
        {"sine of pi^2 over 2", "sin pi^2 / 2"},
    };
    for (const auto& row : rows) {
        const MathText read = read_math_text(row.input);
        ASSERT_EQ(read.readings.size(), 1u) << row.input;
        const std::string& sentence = read.readings.front();
        // The other reading is the typed form normalised; "sqrt 3 / 2" normalises to "sqrt(3) /
        // 2", so the sentence must end " write sqrt(3) / 2.".
        const std::string other = " write " + normalize_math_text(row.expected) + ".";
        EXPECT_TRUE(sentence.ends_with(other)) << sentence;
        EXPECT_NE(sentence.find(" as " + read.text + ";"), std::string::npos) << sentence;
    }
}

// Whatever mix of function words, names, signs and groups a question holds, reading it adds
// parentheses only in pairs and every sentence names two different readings.
TEST(NormalizeMathText, AnyMixOfFunctionsAddsParenthesesInPairs) {
    // Random strings of up to 24 of these pieces mix spoken words, typed names, the radical,
    // signs, powers and stray brackets, including unbalanced ones.
    const std::vector<std::string> pieces = {
        "sin ", "sine of ", "sqrt ", "square root of ", "\u221A", "cos ", "2", "x", "pi", "(", ")", "/",
        "*", " ", "^", "-", " over ", "3.5", "e", "y",
    };
    // Returns the count of '(' minus the count of ')'; an unchanged balance shows added
    // parentheses come in pairs even in unbalanced input.
    const auto balance = [](const std::string& text) {
        long open = 0;
        for (const char c : text) open += c == '(' ? 1 : c == ')' ? -1 : 0;
        return open;
    };
    std::mt19937 random(43);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int i = 0; i < 20000; ++i) {
        std::string question;
        for (int k = length(random); k > 0; --k) question += pieces[pick(random)];
        const MathText read = read_math_text(question);
        EXPECT_EQ(balance(read.text), balance(question)) << question << " -> " << read.text;
        for (const std::string& sentence : read.readings) {
            const std::size_t as = sentence.find("' as ");
            const std::size_t for_ = sentence.find("; for ");
            const std::size_t write = sentence.find(" write ");
            ASSERT_TRUE(sentence.starts_with("Read '") && as != std::string::npos && for_ != std::string::npos &&
                        write != std::string::npos)
                << sentence;
            // The reading taken and the other one must differ, otherwise the sentence would say
            // nothing.
            EXPECT_NE(sentence.substr(as + 5, for_ - as - 5), sentence.substr(for_ + 6, write - for_ - 6)) << sentence;
        }
    }
}

// A spelled-number failure passes through normalize_math_text with its message unchanged.
TEST(NormalizeMathText, PassesOnTheNumberWordsFailure) {
    expect_failure([] { normalize_math_text("ten hundred million plus one"); }, "Spelled-out number exceeds 999999999");
}

// The patterns meet whole questions: each is driven over the largest question the engine
// accepts, with the long run placed where a backtracking matcher recurses deepest.
TEST(NormaliserPatterns, HandleTheLargestQuestion) {
    const std::size_t n = kLargestQuestion;

    // "equation" (8 bytes), 4085 blanks, "x" and "=1" total 4096 bytes.
    const std::string label = "equation" + std::string(n - 11, ' ') + "x";
    EXPECT_EQ(polite(label + "=1"), "x=1");
    // "for", 2048 blanks, "q", 2040 blanks and ":  y" total 4096 bytes; the whole label is
    // removed.
    const std::string for_label = "for" + std::string(n / 2, ' ') + "q" + std::string(n / 2 - 8, ' ') + ":  y";
    EXPECT_EQ(polite(for_label), "y");

    // Blanks between the name and the operand can run to 4092 bytes.
    EXPECT_EQ(normalize_math_text("sin" + std::string(n - 4, ' ') + "5"), "sin(5)");
    // "sqrt " plus 4090 sevens is 4095 bytes; adding "_" makes the operand end off a word
    // boundary, so the text is left as written.
    const std::string digits(n - 6, '7');
    EXPECT_EQ(normalize_math_text("sqrt " + digits), "sqrt(" + digits + ")");
    EXPECT_EQ(normalize_math_text("sqrt " + digits + "_"), "sqrt " + digits + "_");
    // Inner blanks of the degree group are trimmed to "45".
    const std::string wide = "sin(" + std::string(n / 2, ' ') + "45" + std::string(n / 2 - 20, ' ') + ")deg";
    EXPECT_EQ(normalize_math_text(wide), "sin((45)*pi/180)");

    // 4095 nines and "%" fill 4096 bytes.
    const std::string long_number(n - 1, '9');
    EXPECT_EQ(normalize_math_text(long_number + "%"), "(" + long_number + "/100)");
    EXPECT_EQ(normalize_math_text(std::string(n, '1')), std::string(n, '1'));
    // The percent sign still claims "1" across 4087 blanks.
    EXPECT_EQ(normalize_math_text("1" + std::string(n - 9, ' ') + "% of 2"), "(1/100)* 2");

    std::string many;
    std::string expected;
    // 819 copies of "plus " make 4095 bytes; each becomes "+ ", checked at the end after trimming.
    while (many.size() + 5 <= n) {
        many += "plus ";
        expected += "+ ";
    }
    // Long products, power chains, chains of names, nested and unclosed groups after a
    // function name or a spoken function word.
    std::string product = "sin 2";
    while (product.size() + 2 <= n) product += "*x";
    // Only the 2 becomes the operand; the long "*x" chain stays outside it.
    EXPECT_EQ(normalize_math_text(product), "sin(2)" + product.substr(5));
    std::string spoken_product = "sine of 2";
    while (spoken_product.size() + 7 <= n) spoken_product += " over x";
    // "sine of 2" plus " over x" repeats up to 4096 bytes; the spoken word takes the whole
    // quotient and gives exactly one reading.
    const MathText spoken = read_math_text(spoken_product);
    // Dropping "sine of " leaves "2 over x...", and quotient.substr(1) below drops the leading 2
    // to form the other reading.
    std::string quotient = spoken_product.substr(8);
    replace(quotient, " over ", " / ");
    EXPECT_EQ(spoken.text, "sin(" + quotient + ")");
    ASSERT_EQ(spoken.readings.size(), 1u);
    EXPECT_EQ(spoken.readings[0], "Read '" + spoken_product + "' as sin(" + quotient + "); for sin(2)" +
                                      quotient.substr(1) + " write sin(2)" + quotient.substr(1) + ".");
    // 819 copies of "sqrt " each wrap the next, so the closing count is chain.size() / 5.
    std::string chain;
    std::string chain_expected;
    while (chain.size() + 5 <= n) {
        chain += "sqrt ";
        chain_expected += "sqrt(";
    }
    EXPECT_EQ(normalize_math_text(chain + "x"), chain_expected + "x" + std::string(chain.size() / 5, ')'));
    // With "xy" unreadable at the innermost level, every outer name is left as written too.
    EXPECT_EQ(normalize_math_text(chain + "xy"), chain + "xy");
    std::string powers = "sin x";
    while (powers.size() + 2 <= n) powers += "^2";
    // Every "^2" in the chain stays inside the operand.
    EXPECT_EQ(normalize_math_text(powers), "sin(" + powers.substr(4) + ")");
    // An unclosed group is no factor, so only "2" is taken.
    const std::string unclosed = "sin 2" + std::string(n - 5, '(');
    EXPECT_EQ(normalize_math_text(unclosed), "sin(2)" + std::string(n - 5, '('));
    std::string nested;
    std::string nested_expected;
    std::size_t levels = 0;
    // Each level costs 7 bytes ("sin 2(" and its ")") plus one for "x".
    while ((levels + 1) * 7 + 1 <= n) {
        nested += "sin 2(";
        nested_expected += "sin(2(";
        ++levels;
    }
    nested += "x" + std::string(levels, ')');
    // Each level closes twice, once for the added "sin(" and once for its own group.
    nested_expected += "x" + std::string(levels, ')') + std::string(levels, ')');
    EXPECT_EQ(normalize_math_text(nested), nested_expected);
    // Tabs count as the blanks between a name and its operand.
    EXPECT_EQ(normalize_math_text("sin" + std::string(n - 4, '\t') + "x"), "sin(x)");
    std::string radicals;
    std::string radicals_expected;
    std::size_t roots = 0;
    // "√" is 3 bytes in UTF-8; the loop leaves room for the final "2", giving 1365 radicals.
    while (radicals.size() + 4 <= n) {
        radicals += "\u221A";
        radicals_expected += "sqrt(";
        ++roots;
    }
    EXPECT_EQ(normalize_math_text(radicals + "2"), radicals_expected + "2" + std::string(roots, ')'));

    // 4086 threes inside a degree group still become (a)*pi/180.
    const std::string deep = "sin(" + std::string(n - 10, '3') + ")deg";
    EXPECT_EQ(normalize_math_text(deep), "sin((" + std::string(n - 10, '3') + ")*pi/180)");
    EXPECT_EQ(normalize_math_text(many), trim(expected));
}

}  // namespace
}  // namespace vantrel::interpret
