/*
 * Checks read_snippet, the scanner for the six statement forms, against std::regex oracles that
 * state each form separately. read_snippet returns the captured numbers or list text as strings,
 * or nullopt on refusal, and each test compares that result to the oracle's capture groups for the
 * same input. Fixed near-miss rows, seeded random edits of the accepted examples and 4096-byte
 * padded inputs all go through this comparison. The last test also runs solve_programming, so an
 * accepted read must produce the answer and a refused one must throw the form's message.
 */
#include "engine/programming/snippets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/programming/programming.hpp"

namespace vantrel {
namespace {

// The statement forms as regular expressions: an independent statement of what the scanner
// must accept and capture. Each is compiled once and only meets short inputs here.
const std::regex& oracle(Snippet snippet) {
    // Every form is anchored with ^ and $ and allows \s* between tokens, so whitespace, including
    // \v and \f, may sit anywhere a blank may. Only the required gaps use \s+, such as after int
    // and return.
    static const std::regex branch(
        R"(^\s*int\s+x\s*=\s*(-?[0-9]+)\s*;\s*if\s*\(\s*x\s*>\s*(-?[0-9]+)\s*\)\s*x\s*\+=\s*(-?[0-9]+)\s*;\s*else\s*x\s*\+=\s*(-?[0-9]+)\s*;\s*$)");
    static const std::regex loop(
        R"(^\s*int\s+sum\s*=\s*0\s*;\s*for\s*\(\s*int\s+i\s*=\s*1\s*;\s*i\s*<=\s*([0-9]+)\s*;\s*(?:\+\+i|i\+\+)\s*\)\s*sum\s*\+=\s*i\s*;\s*$)");
    // Both factorial and array use icase, so FACT, Factorial and SUM are accepted, while the int
    // forms are case-sensitive and refuse Int.
    static const std::regex factorial(R"(^\s*(?:fact|factorial)\s*\(\s*([0-9]+)\s*\)\s*$)", std::regex::icase);
    // The group is everything between the brackets up to the first ], so "sum [ ]" is accepted
    // with a single blank as its group, and "sum [1]]" is refused because the second ] is left
    // over.
    static const std::regex array(R"(^\s*sum\s*\[([^\]]+)\]\s*$)", std::regex::icase);
    static const std::regex function(
        R"(^\s*int\s+f\s*\(\s*int\s+x\s*\)\s*\{\s*return\s+x\s*\*\s*(-?[0-9]+)\s*;\s*\}\s*f\s*\(\s*(-?[0-9]+)\s*\)\s*$)");
    // Assignment alone makes its final semicolon optional, so "int x=-4; x += -9" is accepted
    // while the same omission refuses the branch and loop forms.
    static const std::regex assignment(R"(^\s*int\s+x\s*=\s*(-?[0-9]+)\s*;\s*x\s*\+=\s*(-?[0-9]+)\s*;?\s*$)");
    switch (snippet) {
        case Snippet::branch: return branch;
        case Snippet::loop: return loop;
        case Snippet::factorial: return factorial;
        case Snippet::array: return array;
        case Snippet::function: return function;
        // Assignment leaves the switch instead of returning there, so control always reaches the
        // final return, even for a value outside the listed enumerators.
        case Snippet::assignment: break;
    }
    return assignment;
}

// Matches the whole input and returns groups 1 onward as strings, in order, skipping group 0,
// which is the whole match. A refused input gives nullopt, the same shape read_snippet returns, so
// the two results compare directly.
std::optional<std::vector<std::string>> oracle_groups(Snippet snippet, const std::string& input) {
    std::smatch found;
    if (!std::regex_match(input, found, oracle(snippet))) return std::nullopt;
    std::vector<std::string> groups;
    for (std::size_t i = 1; i < found.size(); ++i) groups.push_back(found[i].str());
    return groups;
}

void expect_same_as_oracle(Snippet snippet, const std::string& input) {
    // Equal when both refuse, or when both accept with identical groups. The quoted input in the
    // message shows leading and trailing blanks that would otherwise be invisible.
    EXPECT_EQ(read_snippet(snippet, input), oracle_groups(snippet, input)) << '"' << input << '"';
}

struct Example {
    Snippet snippet;
    const char* text;
};

// Every example must be accepted by both the scanner and the oracle. The random-edit test mutates
// exactly these texts, so adding a row widens that test too.
constexpr Example examples[] = {
    {Snippet::branch, "int x=4; if (x > 2) x += 3; else x += 9;"},
    {Snippet::loop, "int sum=0; for (int i=1; i<=5; ++i) sum += i;"},
    {Snippet::loop, "int sum=0;for(int i=1;i<=4;i++)sum+=i;"},
    {Snippet::factorial, "fact(5)"},
    {Snippet::factorial, " Factorial ( 12 ) "},
    {Snippet::array, "sum [1,2,3]"},
    {Snippet::function, "int f(int x){ return x*3; } f(4)"},
    {Snippet::assignment, "int x=4; x += 9;"},
    {Snippet::assignment, "int x=-4; x += -9"},
};

TEST(SnippetForms, NearMissesDecideAsTheStatementForms) {
    struct Row {
        Snippet snippet;
        const char* input;
    };
    // Each row only needs the scanner and oracle to agree, whatever they decide. The rows sit next
    // to token boundaries: doubled or missing semicolons, split operators, leading zeros, wrong
    // case, stray trailing bytes and the empty input.
    const Row rows[] = {
        {Snippet::assignment, "int x=4; x += 9;;"},
        {Snippet::assignment, "int x=4; x += 9; "},
        {Snippet::assignment, "\t\n\v\f\rint\vx=4;x+=9\f"},
        {Snippet::assignment, "intx=4; x += 9;"},
        {Snippet::assignment, "int x=- 4; x += 9;"},
        {Snippet::assignment, "int x=-; x += 9;"},
        {Snippet::assignment, "int x=4; x + = 9;"},
        {Snippet::assignment, "int x=4 x += 9;"},
        {Snippet::assignment, "int x=4; x += 9;x"},
        {Snippet::assignment, "Int x=4; x += 9;"},
        {Snippet::assignment, "int x=4; x += 9\n;"},
        {Snippet::assignment, "int x=4\xa0; x += 9;"},
        {Snippet::assignment, ""},
        {Snippet::assignment, " "},
        {Snippet::branch, "int x=4; if (x > 2) x += 3; else x += 9"},
        {Snippet::branch, "int x=4; if(x>2)x+=3;elsex+=9;"},
        {Snippet::branch, "int x=4; if (x > -2) x += -3; else x += -9;"},
        {Snippet::branch, "int x=4; if (x > 2) x += 3; else  x += 9 ;  "},
        {Snippet::branch, "int x=4; if (x < 2) x += 3; else x += 9;"},
        {Snippet::loop, "int sum=0; for (int i=1; i<=5; i++ ) sum += i;"},
        {Snippet::loop, "int sum=0; for (int i=1; i<=5; + +i) sum += i;"},
        {Snippet::loop, "int sum=0; for (int i=1; i<=5; ++ i) sum += i;"},
        {Snippet::loop, "int sum=00; for (int i=1; i<=5; ++i) sum += i;"},
        {Snippet::loop, "int sum=0; for (int i=1; i<=-5; ++i) sum += i;"},
        {Snippet::loop, "int sum=0; for (int i=1; i<=5; ++i) sum += i"},
        {Snippet::loop, "int sum=0; for (int i=1; i<=5; ++i++) sum += i;"},
        {Snippet::factorial, "FACTORIAL(3)"},
        {Snippet::factorial, "facto(3)"},
        {Snippet::factorial, "fact (3"},
        {Snippet::factorial, "fact()"},
        {Snippet::factorial, "fact(-3)"},
        {Snippet::factorial, "fact(3))"},
        {Snippet::factorial, "factfact(3)"},
        {Snippet::factorial, "FaCt(007)\n"},
        {Snippet::array, "SUM[1]"},
        {Snippet::array, "sum []"},
        {Snippet::array, "sum [1]]"},
        {Snippet::array, "sum [[1]"},
        {Snippet::array, "sum [1\n,2]\t"},
        {Snippet::array, "sum [1] x"},
        {Snippet::array, "sums [1]"},
        {Snippet::array, "sum [ ]"},
        {Snippet::function, "int f(int x){return x*3;}f(4)"},
        {Snippet::function, "int f(int x){ returnx*3; } f(4)"},
        {Snippet::function, "int f(int x){ return x*-3; } f(-4)"},
        {Snippet::function, "int f(int x){ return x*3; } f(4"},
        {Snippet::function, "int f(int y){ return y*3; } f(4)"},
    };
    for (const Row& row : rows) expect_same_as_oracle(row.snippet, row.input);
    for (const Example& example : examples) {
        // An example must be accepted before it is compared, which stops the test at the first
        // refused example instead of counting agreement on a refusal as a pass.
        ASSERT_TRUE(read_snippet(example.snippet, example.text).has_value()) << example.text;
        expect_same_as_oracle(example.snippet, example.text);
    }
}

// Random edits of every example, each judged by the scanner and by its statement form.
TEST(SnippetForms, RandomEditsOfTheExamplesDecideAsTheStatementForms) {
    // Edit bytes come from the forms' own blanks, punctuation, digits and letters in both cases,
    // so most edits produce near-misses rather than plainly foreign text.
    constexpr std::string_view bytes = " \t\n\v\f\r-+=;()[]{}<>*,0123456789xXiIfFsS";
    // A fixed seed makes the sequence of edits, and so every generated input, the same on every
    // run, because the standard defines mt19937 exactly.
    std::mt19937 random(7);
    for (const Example& example : examples) {
        // 600 trials for each of the 9 examples gives 5400 comparisons.
        for (int trial = 0; trial < 600; ++trial) {
            std::string text = example.text;
            const int edits = 1 + static_cast<int>(random() % 3);
            for (int e = 0; e < edits; ++e) {
                // Taken modulo size + 1, so an edit may also land just past the end, and the
                // modulus is never zero even after deletes have emptied the text.
                const std::size_t at = random() % (text.size() + 1);
                const char byte = bytes[random() % bytes.size()];
                // Insert, delete or replace one byte.
                const std::size_t kind = random() % 3;
                const std::string head = text.substr(0, at);
                // Kind 0 inserts the byte before text[at], kind 1 deletes text[at] and kind 2
                // replaces it. At the end of the text the tail is empty, so a delete changes
                // nothing and both insert and replace append. The three random() draws happen in
                // the order at, byte, kind; reordering them changes every generated input.
                const std::string tail = at < text.size() ? text.substr(kind == 0 ? at : at + 1) : "";
                text = kind == 1 ? head + tail : head + byte + tail;
            }
            expect_same_as_oracle(example.snippet, text);
        }
    }
}

// The tracer itself on inputs of the engine's largest size: long runs of blanks, digits and
// letters, accepted and refused late, read in one pass and without recursion.
TEST(SnippetForms, LargestInputsAreReadDirectly) {
    // Fills between head and tail to exactly 4096 bytes. Head and tail together must not exceed
    // 4096, or the unsigned count wraps and the string cannot be built.
    const auto padded = [](const std::string& head, const std::string& tail, char fill) {
        return head + std::string(4096 - head.size() - tail.size(), fill) + tail;
    };
    struct Row {
        Snippet snippet;
        const char* topic;
        std::string input;
        std::optional<std::vector<std::string>> groups;
        const char* answer;  // or, for a refused input, the form's message
    };
    const char* trace = "Trace input: int x=N; x += M;. Supported additional topics: arrays, functions.";
    const char* branch = "Branch input: int x=N; if (x > M) x += A; else x += B;";
    const char* loop = "Loop input: int sum=0; for (int i=1; i<=N; ++i) sum += i;";
    using Groups = std::vector<std::string>;
    // Accepted groups keep padding that sits inside a capture. With head "int x=-" (7 bytes) and
    // tail "4; x += 9" (9 bytes), the capture is "-" plus 4080 zeros and "4", read as -4, giving x
    // = 5. The loop head and tail take 28 and 17 bytes, leaving 4051 zeros before 5.
    // FACTORIAL(...) pads 4085 zeros, which read as 0 and give fact(0) = 1.
    const Row rows[] = {
        {Snippet::assignment, "cpp_trace", padded("int x=", "4; x += 9;", ' '), Groups{"4", "9"}, "x = 13"},
        {Snippet::assignment, "cpp_trace", padded("int x=-", "4; x += 9", '0'),
         Groups{std::string("-").append(4096 - 16, '0').append("4"), "9"}, "x = 5"},
        {Snippet::assignment, "cpp_trace", padded("int x=4; x += 9", "!", ' '), std::nullopt, trace},
        {Snippet::assignment, "cpp_trace", padded("", "", 'x'), std::nullopt, trace},
        {Snippet::branch, "branches", padded("int x=4; if (x > 2) x += 3; else", "x += 9;", '\v'),
         Groups{"4", "2", "3", "9"}, "x = 7"},
        {Snippet::branch, "branches", padded("int x=4; if (x > 2) x += 3; else x += 9", "", ' '), std::nullopt, branch},
        {Snippet::loop, "loops", padded("int sum=0; for (int i=1; i<=", "5; i++) sum += i;", '0'),
         Groups{std::string(4096 - 45, '0') + "5"}, "sum = 15"},
        {Snippet::loop, "loops", padded("int sum=0; for (int i=1; i<=5; i+", "", '+'), std::nullopt, loop},
        {Snippet::factorial, "recursion", padded("FACTORIAL(", ")", '0'), Groups{std::string(4085, '0')}, "fact(0) = 1"},
        {Snippet::factorial, "recursion", padded("", "", 'f'), std::nullopt, "Recursion input: fact(N)"},
        {Snippet::array, "arrays", padded("sum [", "1]", ' '), Groups{std::string(4089, ' ') + "1"}, "sum = 1"},
        {Snippet::array, "arrays", padded("sum [", "", '['), std::nullopt, "Array input: sum [1,2,3]"},
        {Snippet::function, "functions", padded("int f(int x){ return x*3; } f(", "4)", '\f'), Groups{"3", "4"},
         "f(4) = 12"},
        {Snippet::function, "functions", padded("int f(int x){ return x*3; } f(4", "", ')'), std::nullopt,
         "Function input: int f(int x){ return x*3; } f(4)"},
    };
    for (const Row& row : rows) {
        // Confirms the padding arithmetic, so each row really tests the largest input size.
        ASSERT_EQ(row.input.size(), 4096u);
        // The scanner result is checked on its own first, separately from whether solving
        // succeeds.
        EXPECT_EQ(read_snippet(row.snippet, row.input), row.groups) << row.topic;
        const ProblemSpec spec{"programming", row.topic, row.input, "", "manual"};
        // Success and refusal are told apart by whether solve_programming throws. A returned
        // answer requires the row to expect groups. A thrown runtime_error must carry the form's
        // message and requires the row to expect nullopt. An accepted row that throws fails on the
        // message comparison.
        try {
            EXPECT_EQ(solve_programming(spec).answer, row.answer) << row.topic;
            EXPECT_TRUE(row.groups.has_value()) << row.topic;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), row.answer) << row.topic;
            EXPECT_FALSE(row.groups.has_value()) << row.topic;
        }
    }
}

}  // namespace
}  // namespace vantrel
