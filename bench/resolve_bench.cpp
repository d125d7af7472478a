// Question resolution alone: resolve_input on the example questions of every route (phrase,
// convert form, shape rule, kept selection, refusal), on the largest question, and on largest
// questions built against the interpreter's forms: long runs of blanks, digits and letters
// where a backtracking matcher would try every split of the run.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/interpret/resolve.hpp"

namespace {

using vantrel::ProblemSpec;

// Only resolve_input is timed: the question's route is chosen, but no problem is solved.
void resolve_repeatedly(benchmark::State& state, const ProblemSpec& spec) {
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::resolve_input(spec));
}

// The domain, topic and mode are all "auto", so resolve_input has to choose the route from the
// text alone.
ProblemSpec question(std::string text) { return {"auto", "auto", std::move(text), "", "auto"}; }

// The lambda holds its own copy of spec, so the spec outlives this call; each name registers one
// benchmark.
void register_example(const char* name, const ProblemSpec& spec) {
    benchmark::RegisterBenchmark(name, [spec](benchmark::State& state) { resolve_repeatedly(state, spec); });
}

// The text starts as "1" and grows by "+1" while the result stays within 4096 bytes: 1 + 2k ≤ 4096
// gives k = 2047, so the text is 4095 characters long.
std::string largest_sum() {
    std::string text = "1";
    while (text.size() + 2 <= 4096) text += "+1";
    return text;
}

// The question `head`, then `fill` up to the largest size, then `tail`.
std::string largest(const std::string& head, char fill, const std::string& tail) {
    // The result is exactly 4096 characters long; head and tail together must not exceed 4096. For
    // example, "convert 1" (9) and "!" (1) leave 4086 fill characters.
    return head + std::string(4096 - head.size() - tail.size(), fill) + tail;
}

// The lambda runs while namespace-scope statics are initialised, before the benchmark library
// lists its benchmarks, so every example below is registered; the bool itself is never read.
[[maybe_unused]] const bool registered = [] {
    register_example("Resolve/determinant_phrase", question("Please find the determinant of [[1,2],[3,4]]?"));
    register_example("Resolve/kmap_after_text", question("simplify this k-map: vars=2, minterms 1, 3"));
    register_example("Resolve/kmap_sum_of_minterms", question("Minimize F(A,B,C) = \u03A3m(1,3,5) with dc 2"));
    register_example("Resolve/refused_phrase", question("compute 5 factorial"));
    register_example("Resolve/detail_no_phrase", question("detail the matrix"));
    register_example("Resolve/quadratic_shape", question("x^2 - 4 = 0"));
    register_example("Resolve/linear_system_shape", question("2x + 3y = 5; x - y = 1"));
    register_example("Resolve/letter_system_shape", question("y = 3"));
    register_example("Resolve/numeric_shape", question("3 + 4*5"));
    register_example("Resolve/simplify_shape", question("x^2 + 2x"));
    register_example("Resolve/matrix_data_refused", question("[[1,2],[3,4]]"));
    // This spec keeps a domain and topic already chosen, and only the mode is "auto".
    register_example("Resolve/matrix_kept_selection", {"linear_algebra", "determinant", "[[1,2],[3,4]]", "", "auto"});
    register_example("Resolve/separable_shape", question("dy/dx = 2y"));
    register_example("Resolve/first_order_shape", question("dy/dx + 2y = 4"));
    register_example("Resolve/second_order_shape", question("y'' + 3y' + 2y = 0"));
    register_example("Resolve/convert_units", question("convert 10 volts to millivolts"));
    register_example("Resolve/convert_words", question("Convert five kilometers to meters"));
    register_example("Resolve/convert_bases", question("convert 255 from decimal to hex"));
    register_example("Resolve/convert_without_source", question("convert 42 to binary"));
    register_example("Resolve/norton_kept_selection",
                     {"circuit", "source_transformation", "norton in = 2 A, rn = 10 ohm", "", "auto"});
    register_example("Resolve/multiply_matrices", question("multiply matrices [[1,2],[3,4]] and [[5],[6]]"));
    register_example("Resolve/cross_product", question("cross product of (1,2,3) and (4,5,6)"));
    register_example("Resolve/integrate_from", question("integrate x^2 dx from 0 to 1"));
    register_example("Resolve/tangent_at", question("tangent line of x^2 at x = 3"));
    register_example("Resolve/limit", question("limit (x^2-1)/(x-1) as x -> 1"));
    register_example("Resolve/truth_table_primes", question("truth table F = A'B + C"));
    register_example("Resolve/twos_add", question("twos_add 5 3 4"));
    register_example("Resolve/jk_flip_flop", question("jk flip-flop 1 0 1"));
    register_example("Resolve/factorial", question("factorial 5"));
    register_example("Resolve/sum_array", question("sum array [1, 2, 3]"));
    register_example("Resolve/euler_named", question("euler dy/dx = 2y, y(0) = 1, h = 0.1, steps = 10"));
    register_example("Resolve/rk4_bare", question("rk4 2 1 0.1 10"));
    register_example("Resolve/voltage_divider_named",
                     question("voltage divider Vin = 12 V, R1 = 1 kilohm, R2 = 2 kilohm"));
    register_example("Resolve/rc_transient_named",
                     question("rc transient vin = 5 V, r = 1 kilohm, c = 1 microfarads, t = 1 milliseconds"));
    // The largest sum: 2048 ones joined by "+" in 4095 characters.
    register_example("Resolve/largest_question", question(largest_sum()));
    // A form's opening words, then 4086 blanks, then a tail that does not finish the form.
    register_example("Resolve/largest_convert_unfinished", question(largest("convert 1", ' ', "!")));
    register_example("Resolve/largest_convert_spaced", question(largest("convert 1", ' ', "m to cm")));
    register_example("Resolve/largest_tangent_without_at", question(largest("tangent x", ' ', "x")));
    register_example("Resolve/largest_tangent_at", question(largest("tangent line x^2", ' ', "at x = 3")));
    register_example("Resolve/largest_separable_unfinished", question(largest("dy/dx = 2", ' ', "!")));
    register_example("Resolve/largest_euler_unfinished", question(largest("euler dy/dx =", ' ', "z")));
    register_example("Resolve/largest_euler_spaced",
                     question(largest("euler dy/dx =", ' ', "2y, y(0) = 1, h = 0.1, steps = 2")));
    register_example("Resolve/largest_equation_of", question(largest("equation of", ' ', "2x = 4")));
    // "sin(" and ")" take five characters, leaving a run of 4091 '3' digits between them.
    register_example("Resolve/largest_sine_digits", question(largest("sin(", '3', ")")));
    register_example("Resolve/largest_kmap_spaced", question(largest("kmap vars=3 minterms", ' ', "1")));
    // A run of dashes sits between the variable count and the word "variables".
    register_example("Resolve/largest_kmap_dashes", question(largest("k-map 2", '-', "variables minterms 1")));
    register_example("Resolve/largest_named_values_spaced",
                     question(largest("voltage divider vin", ' ', "= 5, r1 = 1, r2 = 1")));
    // A run of 'b' letters lengthens the matrix name before the "=".
    register_example("Resolve/largest_matrix_name", question(largest("determinant A", 'b', "= [[1,2],[3,4]]")));
    return true;
}();

}  // namespace
