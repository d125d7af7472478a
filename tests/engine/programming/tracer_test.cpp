/*
 * Drives the programming tracer through solve_manual and checks whole SolutionBundles: answer,
 * steps, verification record and error messages. The trace helper uses the programming domain
 * unless a test passes another, and expect_trace compares a bundle field by field against an
 * Expected record. The remaining tests cover topic selection, both loop increments, the int
 * limits, failure messages, checked_int, replays of the snippets in native C++, and 4096-byte
 * inputs under the cpp domain.
 */
#include "engine/programming/programming.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"

namespace vantrel {
namespace {

using test_support::expect_error;
using test_support::solve_manual;

// Failed bundles are expected to carry these texts exactly as written, so changing a message in
// the tracer means changing it here too.
constexpr const char* trace_message = "Trace input: int x=N; x += M;. Supported additional topics: arrays, functions.";
constexpr const char* branch_message = "Branch input: int x=N; if (x > M) x += A; else x += B;";
constexpr const char* loop_message = "Loop input: int sum=0; for (int i=1; i<=N; ++i) sum += i;";
constexpr const char* recursion_message = "Recursion input: fact(N)";
constexpr const char* array_message = "Array input: sum [1,2,3]";
constexpr const char* function_message = "Function input: int f(int x){ return x*3; } f(4)";
constexpr const char* overflow_message = "Signed 32-bit integer overflow";

// Wraps solve_manual so tests pass only topic and input. The default domain is programming, and
// the long-input test passes cpp instead.
SolutionBundle trace(const std::string& topic, const std::string& input, const std::string& domain = "programming") {
    return solve_manual(domain, topic, input);
}

// The parts of a successful bundle that differ between snippets. Status, domain, verification
// level and the empty lists are checked as fixed values in expect_trace.
struct Expected {
    std::string answer;
    std::vector<Step> steps;
    std::string method;
    std::string evidence;
};

void expect_trace(const SolutionBundle& b, const Expected& e, const std::string& context) {
    EXPECT_EQ(b.status, "success") << context << ": " << b.answer;
    EXPECT_EQ(b.domain, "programming") << context;
    EXPECT_EQ(b.answer, e.answer) << context;
    // ASSERT rather than EXPECT, because the loop below indexes both step lists and must not run
    // past the shorter one.
    ASSERT_EQ(b.steps.size(), e.steps.size()) << context;
    for (std::size_t i = 0; i < e.steps.size(); ++i) {
        EXPECT_EQ(b.steps[i].rule_id, e.steps[i].rule_id) << context;
        EXPECT_EQ(b.steps[i].explanation, e.steps[i].explanation) << context;
        EXPECT_EQ(b.steps[i].expression, e.steps[i].expression) << context;
    }
    // Every successful trace must be verified exactly, with no assumptions, warnings or visual
    // output.
    EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << context;
    EXPECT_EQ(b.verification.method, e.method) << context;
    EXPECT_EQ(b.verification.evidence, e.evidence) << context;
    EXPECT_TRUE(b.assumptions.empty()) << context;
    EXPECT_TRUE(b.warnings.empty()) << context;
    EXPECT_TRUE(b.visual.json().empty()) << context;
}

// Worked values: 4 + 9 = 13; 4 > 2 is true, so x = 4 + 3 = 7; 1 through 5 sums to 15 = 5·6/2; 1 +
// 2 + 3 + 4 = 10; f(4) = 4·3 = 12; fact(5) = 120. Arrays produce a single step, while every other
// form produces two.
TEST(Tracer, CatalogExamplesWithStepsAndRecords) {
    expect_trace(trace("cpp_trace", "int x=4; x += 9;"),
                 {"x = 13",
                  {{"CPP_DECLARE", "Declare and initialize x.", "x = 4"},
                   {"CPP_COMPOUND_ASSIGN", "Apply x += value.", "x = 13"}},
                  "restricted interpreter trace",
                  "each assignment replayed independently"},
                 "assignment");
    expect_trace(trace("branches", "int x=4; if (x > 2) x += 3; else x += 9;"),
                 {"x = 7",
                  {{"CPP_BRANCH_CONDITION", "Evaluate x > threshold as true.", "x > 2"},
                   {"CPP_BRANCH_EXECUTE", "Execute only the selected branch.", "x = 7"}},
                  "bounded branch replay",
                  "condition and selected assignment checked"},
                 "branch");
    expect_trace(trace("loops", "int sum=0; for (int i=1; i<=5; ++i) sum += i;"),
                 {"sum = 15",
                  {{"CPP_FOR_LOOP", "Run i from 1 through 5 inclusively.", "iterations = 5"},
                   {"CPP_ACCUMULATE", "Add each loop index to sum.", "sum = 15"}},
                  "triangular-number cross-check",
                  "n(n+1)/2"},
                 "loop");
    expect_trace(trace("arrays", "sum [1,2,3,4]"),
                 {"sum = 10",
                  {{"CPP_ARRAY_TRAVERSE", "Visit each bounded array element once and accumulate it.", "sum = 10"}},
                  "independent accumulation",
                  "all elements consumed once"},
                 "array");
    expect_trace(trace("functions", "int f(int x){ return x*3; } f(4)"),
                 {"f(4) = 12",
                  {{"CPP_FUNCTION_CALL", "Bind argument x and execute the restricted function body.", "x = 4"},
                   {"CPP_RETURN", "Evaluate the return expression.", "f(4) = 12"}},
                  "independent expression evaluation",
                  "factor × argument = result"},
                 "function");
    expect_trace(trace("recursion", "fact(5)"),
                 {"fact(5) = 120",
                  {{"CPP_RECURSIVE_BASE", "Use fact(0) = 1.", "fact(0) = 1"},
                   {"CPP_RECURSIVE_UNWIND", "Multiply once for every pending call through fact(5).", "fact(5) = 120"}},
                  "iterative factorial cross-check",
                  "product 1…n"},
                 "factorial");
}

TEST(Tracer, TopicChoosesTheSnippetAndNamesTheBundle) {
    // The bundle's topic is the requested topic in lower case, with an empty topic reported as
    // cpp_trace. Unknown topics such as "anything" trace the assignment form. The singular "array"
    // and "function" rows succeed on assignment input, while "loop", "branch" and "Recursive" rows
    // succeed on their own forms. Array elements may be decimals: 1 + 2.5 + 3 = 6.5.
    const std::vector<test_support::TopicRow> rows = {
        {"", "int x=4; x += 9", "x = 13", "cpp_trace"},
        {"CPP_TRACE", "int x=4; x += 9;", "x = 13", "cpp_trace"},
        {"anything", "int x=-4; x += -9;", "x = -13", "anything"},
        {"array", "int x=1; x += 1;", "x = 2", "array"},
        {"function", "int x=1; x += 2;", "x = 3", "function"},
        {"Loops", "int sum=0; for (int i=1; i<=3; ++i) sum += i;", "sum = 6", "loops"},
        {"loop", "int sum=0;for(int i=1;i<=4;++i)sum+=i;", "sum = 10", "loop"},
        {"branch", "int x=2; if (x > 2) x += 3; else x += 9;", "x = 11", "branch"},
        {"Recursive", "Factorial(5)", "fact(5) = 120", "recursive"},
        {"recursion", "FACT(5)", "fact(5) = 120", "recursion"},
        {"ARRAYS", "SUM [1, 2.5, 3]", "sum = 6.5", "arrays"},
    };
    test_support::expect_topic_rows(rows, "programming", [](const char* topic, const char* input) { return trace(topic, input); });
    // With x = 2 the test 2 > 2 is false, so the else branch runs and gives 11, and the first step
    // reports false.
    EXPECT_EQ(trace("branches", "int x=2; if (x > 2) x += 3; else x += 9;").steps[0].explanation,
              "Evaluate x > threshold as false.");
    // A different domain word still reports programming as the bundle's domain.
    EXPECT_EQ(trace("cpp_trace", "int x=4; x += 9;", "CPP").domain, "programming");
}

// The loop may count with i++ as well as ++i: the statement's value is unused, so the trace,
// its steps and its record are the same.
TEST(Tracer, PostIncrementLoopTracesLikePreIncrement) {
    const auto loop = [](const std::string& bound, const std::string& increment) {
        return "int sum=0; for (int i=1; i<=" + bound + "; " + increment + ") sum += i;";
    };
    // Covers an empty loop (0), a single pass (1), the catalog bound (5), and 65535, the largest
    // bound whose total fits an int.
    for (const char* bound : {"0", "1", "5", "65535"}) {
        const SolutionBundle pre = trace("loops", loop(bound, "++i"));
        const SolutionBundle post = trace("loops", loop(bound, "i++"));
        ASSERT_EQ(post.status, "success") << bound << ": " << post.answer;
        EXPECT_EQ(post.answer, pre.answer) << bound;
        ASSERT_EQ(post.steps.size(), pre.steps.size()) << bound;
        for (std::size_t i = 0; i < pre.steps.size(); ++i) {
            EXPECT_EQ(post.steps[i].rule_id, pre.steps[i].rule_id) << bound;
            EXPECT_EQ(post.steps[i].explanation, pre.steps[i].explanation) << bound;
            EXPECT_EQ(post.steps[i].expression, pre.steps[i].expression) << bound;
        }
        EXPECT_EQ(post.verification.status, pre.verification.status) << bound;
        EXPECT_EQ(post.verification.evidence, pre.verification.evidence) << bound;
    }
    EXPECT_EQ(trace("loops", "int sum=0;for(int i=1;i<=4;i++)sum+=i;").answer, "sum = 10");
    // Only the exact spellings ++i and i++ count, so extra plus signs, decrements, i+=1 and
    // another variable are refused with the loop form's message.
    for (const char* increment : {"i+++", "++i++", "i--", "i+=1", "j++"}) {
        expect_error(trace("loops", loop("5", increment)), loop_message, increment);
    }
    // The bound limit is enforced for the i++ spelling too, not only for ++i.
    expect_error(trace("loops", loop("100001", "i++")), "Teaching loop bound is 100000", "bound");
}

TEST(Tracer, EdgeValuesAtEachLimit) {
    struct Row {
        const char* topic;
        const char* input;
        const char* answer;
    };
    // 2147483646 + 1 reaches INT_MAX exactly. INT_MIN + 0 stays in range. "007" and "-0" read as 7
    // and 0. -1 times -2147483647 is INT_MAX. In the branch row, -5 > -6 holds, so -5 +
    // -2147483643 is INT_MIN. Array elements may be expressions: 6 + 4 - 1 = 9.
    const Row rows[] = {
        {"cpp_trace", "int x=2147483646; x += 1;", "x = 2147483647"},
        {"cpp_trace", "int x=-2147483648; x += 0;", "x = -2147483648"},
        {"cpp_trace", "int x=007; x += -0;", "x = 7"},
        {"loops", "int sum=0; for (int i=1; i<=0; ++i) sum += i;", "sum = 0"},
        // The largest bound whose total still fits the traced int sum.
        {"loops", "int sum=0; for (int i=1; i<=65535; ++i) sum += i;", "sum = 2147450880"},
        {"recursion", "fact(0)", "fact(0) = 1"},
        {"recursion", "fact(12)", "fact(12) = 479001600"},
        {"functions", "int f(int x){ return x*-1; } f(-2147483647)", "f(-2147483647) = 2147483647"},
        {"functions", "int f(int x){ return x*0; } f(2147483647)", "f(2147483647) = 0"},
        {"branches", "int x=-5; if (x > -6) x += -2147483643; else x += 1;", "x = -2147483648"},
        {"arrays", "sum [ 2*3, sqrt(16) ,-1 ]", "sum = 9"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = trace(row.topic, row.input);
        EXPECT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exact) << row.input;
    }
}

TEST(Tracer, FailureMessages) {
    struct Row {
        const char* topic;
        const char* input;
        const char* message;
    };
    // Literals outside int are refused while being read, so the branch row with 3000000000 fails
    // even though that else branch would not run. 100000 is within the bound but 100000·100001/2 =
    // 5000050000 overflows. 65536·65537/2 = 2147516416 exceeds INT_MAX by 32769. fact(13) is over
    // the 0–12 range. 1e308 + 1e308 is infinite, and 100000·100000 = 1e10 overflows.
    const Row rows[] = {
        {"cpp_trace", "INT x=4; x += 9;", trace_message},
        {"cpp_trace", "int y=4; y += 9;", trace_message},
        {"cpp_trace", "int x=4; x -= 9;", trace_message},
        {"cpp_trace", "int x=2147483647; x += 1;", overflow_message},
        {"cpp_trace", "int x=-2147483648; x += -1;", overflow_message},
        {"cpp_trace", "int x=2147483648; x += 1;", "stoi"},
        {"cpp_trace", "int x=1; x += -2147483649;", "stoi"},
        {"cpp_trace", "int x=99999999999999999999999; x += 1;", "stoi"},
        {"branches", "int x=4; if (x >= 2) x += 3; else x += 9;", branch_message},
        {"branches", "int x=4; if (x > 2) x += 2147483647; else x += 9;", overflow_message},
        {"branches", "int x=4; if (x > 2) x += 3; else x += 3000000000;", "stoi"},
        {"loops", "int sum=0; for (int i=1; i<=100001; ++i) sum += i;", "Teaching loop bound is 100000"},
        // The traced int sum cannot hold these totals.
        {"loops", "int sum=0; for (int i=1; i<=100000; ++i) sum += i;", overflow_message},
        {"loops", "int sum=0; for (int i=1; i<=65536; ++i) sum += i;", overflow_message},
        {"loops", "int sum=0; for (int i=1; i<=-1; ++i) sum += i;", loop_message},
        {"loops", "int sum=0; for (int i=1; i<=99999999999; ++i) sum += i;", "stoi"},
        {"recursion", "fact(13)", "Factorial teaching interpreter accepts 0–12"},
        {"recursion", "fact(-1)", recursion_message},
        {"recursion", "fact(5", recursion_message},
        {"recursion", "fact(99999999999)", "stoi"},
        {"arrays", "sum []", array_message},
        {"arrays", "sum [1,2", array_message},
        {"arrays", "sum [,]", "Vector must contain at least one value"},
        {"arrays", "sum [1/0]", "Division by zero"},
        {"arrays", "sum [1e308, 1e308]", "Result is not finite; check the domain or reduce the input magnitude"},
        {"functions", "int f(int x){ return x*100000; } f(100000)", overflow_message},
        {"functions", "int f(int x){ return x+3; } f(4)", function_message},
    };
    for (const Row& row : rows) expect_error(trace(row.topic, row.input), row.message, row.input);
}

TEST(Tracer, CheckedIntBoundaries) {
    EXPECT_EQ(checked_int(2147483647), 2147483647);
    // INT_MIN is written as -2147483647 - 1 to keep the expected value of type int, because the
    // literal 2147483648 on its own already has a wider type than int.
    EXPECT_EQ(checked_int(-2147483648LL), -2147483647 - 1);
    // The two values just outside int and both int64 extremes must each throw the overflow
    // message.
    for (const std::int64_t value : {std::int64_t{2147483648}, std::int64_t{-2147483649}, INT64_MAX, INT64_MIN}) {
        try {
            checked_int(value);
            // Reached only if checked_int returned instead of throwing.
            FAIL() << value;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), overflow_message);
        }
    }
}

TEST(Tracer, ResultsMatchAReplayOfTheSnippet) {
    // Fixed seed, so the hundred random cases are the same on every run.
    std::mt19937_64 random(21);
    // The range ±50000 keeps x + a and x + b within int for the native replay. The factor m % 1000
    // lies in -999..999, negative values included, so n times it stays under 5e7.
    std::uniform_int_distribution<int> small(-50000, 50000);
    for (int i = 0; i < 100; ++i) {
        const int n = small(random), m = small(random), a = small(random), b = small(random);
        // Run the snippet itself, as the C++ would.
        int x = n;
        if (x > m) {
            x += a;
        } else {
            x += b;
        }
        const std::string branch = "int x=" + std::to_string(n) + "; if (x > " + std::to_string(m) + ") x += " +
                                   std::to_string(a) + "; else x += " + std::to_string(b) + ";";
        EXPECT_EQ(trace("branches", branch).answer, "x = " + std::to_string(x)) << branch;
        const std::string function = "int f(int x){ return x*" + std::to_string(m % 1000) + "; } f(" +
                                     std::to_string(n) + ")";
        EXPECT_EQ(trace("functions", function).answer,
                  "f(" + std::to_string(n) + ") = " + std::to_string(n * (m % 1000)))
            << function;
    }
    // Bounds up to 65535 keep the native int sum from overflowing, so the replay itself stays
    // defined.
    for (int bound : {1, 2, 10, 999, 4096, 65535}) {
        int sum = 0;
        for (int i = 1; i <= bound; ++i) sum += i;
        EXPECT_EQ(trace("loops", "int sum=0; for (int i=1; i<=" + std::to_string(bound) + "; ++i) sum += i;").answer,
                  "sum = " + std::to_string(sum));
    }
    // The running product is computed natively and reaches 479001600 at 12, which still fits int.
    int fact = 1;
    for (int k = 1; k <= 12; ++k) {
        fact *= k;
        EXPECT_EQ(trace("recursion", "fact(" + std::to_string(k) + ")").answer,
                  "fact(" + std::to_string(k) + ") = " + std::to_string(fact));
    }
}

// The domain word "cpp" has no 512-byte limit, so every pattern meets inputs up to the
// engine's 4096 bytes; these run under the sanitizer build too.
TEST(TracerLongInputs, EveryPatternHandlesTheLargestInput) {
    // Inputs made of only blanks, only x or only digits match no form under any topic, at full
    // length.
    const std::string blanks(4096, ' ');
    for (const char* topic : {"cpp_trace", "branches", "loops", "recursion", "arrays", "functions"}) {
        EXPECT_EQ(trace(topic, blanks, "cpp").status, "error") << topic;
        EXPECT_EQ(trace(topic, std::string(4096, 'x'), "cpp").status, "error") << topic;
        EXPECT_EQ(trace(topic, std::string(4096, '1'), "cpp").status, "error") << topic;
    }
    const auto padded = [](const std::string& head, const std::string& tail, char fill) {
        return head + std::string(4096 - head.size() - tail.size(), fill) + tail;
    };
    struct Row {
        const char* topic;
        std::string input;
        const char* answer;
    };
    // Padding sits where each form allows repetition: blanks between tokens, or leading zeros
    // inside a number. Both are 4096 bytes in total.
    const Row rows[] = {
        {"cpp_trace", padded("int x=", "4; x += 9;", ' '), "x = 13"},
        {"cpp_trace", padded("int x=", "4; x += 9;", '0'), "x = 13"},
        {"cpp_trace", padded("int x=4; x += 9;", "", '\n'), "x = 13"},
        {"branches", padded("int x=4; if (x > 2)", "x += 3; else x += 9;", '\t'), "x = 7"},
        {"branches", padded("int x=4; if (x > ", "2) x += 3; else x += 9;", '0'), "x = 7"},
        {"loops", padded("int sum=0; for (int i=1; i<=", "5; ++i) sum += i;", '0'), "sum = 15"},
        {"loops", padded("int sum=0; for (int i=1; i<=5; ++i)", "sum += i;", ' '), "sum = 15"},
        {"loops", padded("int sum=0; for (int i=1; i<=", "5; i++) sum += i;", '0'), "sum = 15"},
        {"loops", padded("int sum=0; for (int i=1; i<=5;", "i++) sum += i;", ' '), "sum = 15"},
        {"recursion", padded("fact(", "5)", '0'), "fact(5) = 120"},
        {"recursion", padded("", "factorial(5)", ' '), "fact(5) = 120"},
        {"functions", padded("int f(int x){ return x*", "3; } f(4)", '0'), "f(4) = 12"},
        {"functions", padded("int f(int x){", "return x*3; } f(4)", '\r'), "f(4) = 12"},
        {"arrays", padded("sum [", "1]", ' '), "sum = 1"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.input.size(), 4096u);
        const SolutionBundle b = trace(row.topic, row.input, "cpp");
        EXPECT_EQ(b.status, "success") << row.topic << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.topic;
    }
    // A long list read through the vector reader, and long near-misses that fail late.
    std::string list = "sum [1";
    while (list.size() + 3 <= 4096) list += ",1";
    // The list starts at 6 bytes and grows by 2 until one more pair would leave no room for the
    // bracket, ending at 4094. The closing bracket makes 4095 bytes.
    list += "]";
    // Subtracting the 5 bytes of "sum [" leaves one "1" plus 2044 pairs of ",1" and the bracket,
    // so (4095 - 5) / 2 = 2045 ones, each adding 1.
    const std::size_t ones = (list.size() - 5) / 2;
    EXPECT_EQ(trace("arrays", list, "cpp").answer, "sum = " + std::to_string(ones));
    // Each of these is refused only at its last bytes, after the rest of the input has matched.
    expect_error(trace("arrays", padded("sum [", "", '1'), "cpp"), array_message, "unclosed list");
    expect_error(trace("cpp_trace", padded("int x=4; x += 9", "!", ' '), "cpp"), trace_message, "late mismatch");
    expect_error(trace("functions", padded("int f(int x){ return x*3; } f(4", "", ' '), "cpp"), function_message,
                 "unclosed call");
}

}  // namespace
}  // namespace vantrel
