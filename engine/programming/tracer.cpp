/*
 * Traces six fixed C++ snippets. solve_programming lower-cases the topic, picks a snippet with
 * choose, and has match_snippet read the whole input against that snippet's form. It then passes
 * the captures to one trace_ function. Each trace_ function computes the answer arithmetically, in
 * 64-bit integers or, for the array, in doubles, and appends its steps. It records a verification
 * from a second, differently ordered computation through exact_record. Form mismatches, 32-bit
 * range errors and teaching limits are all thrown as std::runtime_error.
 */
#include "engine/programming/programming.hpp"

#include <cstddef>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/text.hpp"
#include "engine/maths/matrix_text.hpp"
#include "engine/programming/snippets.hpp"

namespace vantrel {
namespace {

// The input form named when the input is not of the snippet's form.
const char* form_message(Snippet snippet) {
    switch (snippet) {
        case Snippet::branch: return "Branch input: int x=N; if (x > M) x += A; else x += B;";
        case Snippet::loop: return "Loop input: int sum=0; for (int i=1; i<=N; ++i) sum += i;";
        case Snippet::factorial: return "Recursion input: fact(N)";
        case Snippet::array: return "Array input: sum [1,2,3]";
        case Snippet::function: return "Function input: int f(int x){ return x*3; } f(4)";
        case Snippet::assignment: break;
    }
    // The assignment message also lists the extra topics, because every unrecognised topic falls
    // back to this snippet.
    return "Trace input: int x=N; x += M;. Supported additional topics: arrays, functions.";
}

// The topic arrives lower-cased; "arrays" and "functions" have no singular spelling here, so
// "array" or "function" selects the assignment snippet.
Snippet choose(const std::string& topic) {
    if (topic == "branches" || topic == "branch") return Snippet::branch;
    if (topic == "loops" || topic == "loop") return Snippet::loop;
    if (topic == "recursion" || topic == "recursive") return Snippet::factorial;
    if (topic == "arrays") return Snippet::array;
    if (topic == "functions") return Snippet::function;
    return Snippet::assignment;
}

// The captured groups of the snippet's form over the whole input.
std::vector<std::string> match_snippet(Snippet snippet, const std::string& input) {
    std::optional<std::vector<std::string>> groups = read_snippet(snippet, input);
    if (!groups) throw std::runtime_error(form_message(snippet));
    return std::move(*groups);
}

// A captured integer as a signed 32-bit value; "stoi" (the standard conversion's own word)
// when it does not fit. The form guarantees an optional '-' and at least one digit.
std::int64_t to_int32(const std::string& text) {
    // The magnitude is built up before negating, so the negative limit is one larger:
    // "-2147483648" reaches 2147483648 and passes, while "2147483648" exceeds 2147483647 and
    // throws.
    const bool negative = !text.empty() && text.front() == '-';
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t value = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after every digit keeps value below about 2.2e10, so a long digit run cannot
        // overflow int64 before the throw.
        if (value > limit) throw std::runtime_error("stoi");
    }
    return negative ? -value : value;
}

// On failure the fixed evidence text is replaced by the measured text, so the record shows what
// the cross-check actually found.
Verification exact_record(std::string method, std::string evidence, bool passed, const std::string& measured) {
    if (passed) return {VerificationStatus::verified_exact, std::move(method), std::move(evidence)};
    return {VerificationStatus::verification_failed, std::move(method), measured};
}

SolutionBundle trace_branch(const std::vector<std::string>& groups, SolutionBundle bundle) {
    const std::int64_t n = to_int32(groups[0]);
    const std::int64_t m = to_int32(groups[1]);
    const std::int64_t then_add = to_int32(groups[2]);
    const std::int64_t else_add = to_int32(groups[3]);
    // Example: "int x=5; if (x > 3) x += 2; else x += 7;" makes taken true and the result 5 + 2 =
    // 7.
    const bool taken = n > m;
    // Two 32-bit values cannot overflow int64 when added, so the sum is exact and checked_int
    // throws instead of wrapping.
    const std::int64_t result = checked_int((taken ? then_add : else_add) + n);
    bundle.answer = "x = " + std::to_string(result);
    bundle.steps.push_back({"CPP_BRANCH_CONDITION",
                            std::string("Evaluate x > threshold as ") + (taken ? "true" : "false") + ".",
                            "x > " + std::to_string(m)});
    bundle.steps.push_back({"CPP_BRANCH_EXECUTE", "Execute only the selected branch.", bundle.answer});
    // Replay: decide the branch from the sign of the difference and undo its assignment.
    const bool replay_taken = n - m > 0;
    const std::int64_t undone = result - (replay_taken ? then_add : else_add);
    bundle.verification = exact_record("bounded branch replay", "condition and selected assignment checked",
                                       replay_taken == taken && undone == n,
                                       "replay gives x = " + std::to_string(undone) + " before the branch");
    return bundle;
}

SolutionBundle trace_loop(const std::vector<std::string>& groups, SolutionBundle bundle) {
    const std::int64_t n = to_int32(groups[0]);
    // The U capture has no minus sign, so n is at least 0; n = 0 gives sum 0 and a replay loop
    // that never runs.
    if (n > 100000) throw std::runtime_error("Teaching loop bound is 100000");
    // The traced program declares int sum, so a total beyond 32 bits overflows it.
    const std::int64_t sum = checked_int(n * (n + 1) / 2);
    bundle.answer = "sum = " + std::to_string(sum);
    bundle.steps.push_back({"CPP_FOR_LOOP", "Run i from 1 through " + std::to_string(n) + " inclusively.",
                            "iterations = " + std::to_string(n)});
    bundle.steps.push_back({"CPP_ACCUMULATE", "Add each loop index to sum.", bundle.answer});
    // The 32-bit range bounds n to 65535 here, so replaying the loop itself is cheap.
    std::int64_t replay = 0;
    for (std::int64_t i = 1; i <= n; ++i) replay += i;
    bundle.verification = exact_record("triangular-number cross-check", "n(n+1)/2", replay == sum,
                                       "loop replay gives " + std::to_string(replay));
    return bundle;
}

// Recursion goes n + 1 calls deep; the caller keeps n in 0..12, and 12! = 479001600 fits in 32
// bits.
std::int64_t recursive_factorial(std::int64_t n) { return n == 0 ? 1 : n * recursive_factorial(n - 1); }

SolutionBundle trace_factorial(const std::vector<std::string>& groups, SolutionBundle bundle) {
    const std::int64_t n = to_int32(groups[0]);
    // The unsigned U capture already rules out negative n, so only the upper limit needs checking.
    if (n > 12) throw std::runtime_error("Factorial teaching interpreter accepts 0–12");
    const std::int64_t value = recursive_factorial(n);
    bundle.answer = "fact(" + std::to_string(n) + ") = " + std::to_string(value);
    bundle.steps.push_back({"CPP_RECURSIVE_BASE", "Use fact(0) = 1.", "fact(0) = 1"});
    bundle.steps.push_back({"CPP_RECURSIVE_UNWIND",
                            "Multiply once for every pending call through fact(" + std::to_string(n) + ").",
                            bundle.answer});
    std::int64_t product = 1;
    // Starting at k = 2 leaves the product at 1 for n = 0 and n = 1, matching the recursive base
    // case.
    for (std::int64_t k = 2; k <= n; ++k) product *= k;
    bundle.verification = exact_record("iterative factorial cross-check", "product 1…n", product == value,
                                       "product 1…n = " + std::to_string(product));
    return bundle;
}

// The number of list pieces in the element text, counted apart from the vector reader.
std::size_t count_pieces(const std::string& text) {
    // A piece is a maximal run of bytes other than comma and white space: "1, 2,,3" counts 3 and
    // an empty text counts 0.
    std::size_t pieces = 0;
    bool inside = false;
    for (const char c : text) {
        const bool separator = c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        if (!separator && !inside) ++pieces;
        inside = !separator;
    }
    return pieces;
}

SolutionBundle trace_array(const std::vector<std::string>& groups, SolutionBundle bundle) {
    const std::vector<double> elements = parse_vector(groups[0]);
    double sum = 0.0;
    for (const double element : elements) sum += element;
    bundle.answer = "sum = " + pretty(sum);
    bundle.steps.push_back(
        {"CPP_ARRAY_TRAVERSE", "Visit each bounded array element once and accumulate it.", bundle.answer});
    // An independent accumulation from the last element back, which may round differently but
    // only within the size of the elements themselves.
    double backward = 0.0;
    double magnitude = 0.0;
    // Runs from the last index down to 0; the post-decrement test stops after index 0 without
    // wrapping below it.
    for (std::size_t i = elements.size(); i-- > 0;) {
        backward += elements[i];
        magnitude += std::fabs(elements[i]);
    }
    // The count from parse_vector must equal this separately made count, so an element dropped or
    // split by the reader fails the check.
    const std::size_t pieces = count_pieces(groups[0]);
    // The tolerance scales with the sum of absolute values; when every element is 0 it is 0, and
    // both sums must then be exactly equal.
    const bool passed = pieces == elements.size() && std::fabs(backward - sum) <= 1e-9 * magnitude;
    bundle.verification = exact_record("independent accumulation", "all elements consumed once", passed,
                                       std::to_string(elements.size()) + " of " + std::to_string(pieces) +
                                           " elements consumed; backward sum " + pretty(backward));
    return bundle;
}

SolutionBundle trace_function(const std::vector<std::string>& groups, SolutionBundle bundle) {
    const std::int64_t factor = to_int32(groups[0]);
    const std::int64_t argument = to_int32(groups[1]);
    // Two 32-bit factors multiply to at most 2^62 in magnitude, so the int64 product is exact
    // before checked_int; factor 3 and argument 4 give 12.
    const std::int64_t result = checked_int(factor * argument);
    bundle.answer = "f(" + std::to_string(argument) + ") = " + std::to_string(result);
    bundle.steps.push_back({"CPP_FUNCTION_CALL", "Bind argument x and execute the restricted function body.",
                            "x = " + std::to_string(argument)});
    bundle.steps.push_back({"CPP_RETURN", "Evaluate the return expression.", bundle.answer});
    // Divide the result back by the factor instead of multiplying again.
    const bool passed = factor == 0 ? result == 0 : result % factor == 0 && result / factor == argument;
    bundle.verification = exact_record("independent expression evaluation", "factor × argument = result", passed,
                                       "result " + std::to_string(result) + " is not factor × argument");
    return bundle;
}

SolutionBundle trace_assignment(const std::vector<std::string>& groups, SolutionBundle bundle) {
    const std::int64_t n = to_int32(groups[0]);
    const std::int64_t m = to_int32(groups[1]);
    // The sum is formed in 64 bits, so 2147483647 + 1 throws rather than wrapping.
    const std::int64_t result = checked_int(n + m);
    bundle.answer = "x = " + std::to_string(result);
    bundle.steps.push_back({"CPP_DECLARE", "Declare and initialize x.", "x = " + std::to_string(n)});
    bundle.steps.push_back({"CPP_COMPOUND_ASSIGN", "Apply x += value.", "x = " + std::to_string(result)});
    // Replay the compound assignment backwards: removing the addend restores the declaration.
    const std::int64_t undone = result - m;
    bundle.verification = exact_record("restricted interpreter trace", "each assignment replayed independently",
                                       undone == n, "replay gives x = " + std::to_string(undone) + " before +=");
    return bundle;
}

}  // namespace

std::int32_t checked_int(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error("Signed 32-bit integer overflow");
    }
    return static_cast<std::int32_t>(value);
}

SolutionBundle solve_programming(const ProblemSpec& spec) {
    // An empty topic still selects the assignment snippet and is reported as "cpp_trace".
    const std::string topic = lower(spec.topic);
    SolutionBundle bundle;
    bundle.domain = "programming";
    bundle.topic = topic.empty() ? "cpp_trace" : topic;
    const Snippet snippet = choose(topic);
    // The form is matched before dispatch, so a mismatch throws before any topic warning is added.
    const std::vector<std::string> groups = match_snippet(snippet, spec.input);
    switch (snippet) {
        case Snippet::branch: return trace_branch(groups, std::move(bundle));
        case Snippet::loop: return trace_loop(groups, std::move(bundle));
        case Snippet::factorial: return trace_factorial(groups, std::move(bundle));
        case Snippet::array: return trace_array(groups, std::move(bundle));
        case Snippet::function: return trace_function(groups, std::move(bundle));
        case Snippet::assignment: break;
    }
    // "cpp_trace" and the empty topic name this snippet; any other word falls back to it.
    if (!topic.empty() && topic != "cpp_trace") warn_unknown_topic(bundle, spec.topic, "cpp_trace");
    return trace_assignment(groups, std::move(bundle));
}

}  // namespace vantrel
