/*
 * Turns a resolved question's text into the exact input string its topic's solver reads. `rewrite`
 * picks one per-domain helper from the spec's domain; each helper reads fields of the `Reading`
 * and writes `result.spec.input`. Some helpers also change the topic (algebra by equation degree,
 * calculus to a definite integral) or fill `result.variables`. Boolean text goes through a small
 * lexer that splits names from single bytes, turns primes into prefix `!` and writes out implied
 * ANDs. Texts that do not fit their topic end in exceptions from `fail` or the builders.
 */
#include "engine/interpret/rewrite.hpp"

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"
#include "engine/interpret/builders.hpp"
#include "engine/interpret/forms.hpp"
#include "engine/interpret/kmap_conditions.hpp"
#include "engine/interpret/linear_expression.hpp"
#include "engine/interpret/named_values.hpp"
#include "engine/interpret/normalise.hpp"
#include "engine/maths/polynomial.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::interpret {
namespace {

// An input written from the math text carries the readings that text chose.
void take_math_readings(InputResolution& result, const Reading& reading) {
    // Replaces any earlier assumptions rather than appending, so only the math text's readings
    // remain.
    result.assumptions = reading.math_readings;
}

// Algebra: the math text; an equation's degree decides between the linear and quadratic topics.
void rewrite_algebra(InputResolution& result, const Reading& reading) {
    std::string& topic = result.spec.topic;
    result.spec.input = reading.math;
    take_math_readings(result, reading);
    // Only the two equation topics with an "=" are checked; plain expressions keep the topic they
    // arrived with.
    if ((topic != "linear_equation" && topic != "quadratic_equation") || !contains(reading.math, "=")) return;
    const std::size_t equals = reading.math.find('=');
    // The second search starts just past the first "=", so any further "=" is rejected.
    if (reading.math.find('=', equals + 1) != std::string::npos) fail("Provide exactly one equals sign");
    poly::Polynomial left = poly::Parser(reading.math.substr(0, equals)).read();
    const poly::Polynomial right = poly::Parser(reading.math.substr(equals + 1)).read();
    // The degree is the coefficient count of left − right minus one; for example, three
    // coefficients means degree 2.
    const std::size_t degree = left.plus(right, -1.0).coefficients.size() - 1;
    if (degree > 2) fail("Equation solving supports real linear and quadratic polynomials, not higher-degree equations");
    // Degrees 0 and 1 both become the linear topic.
    topic = degree == 2 ? "quadratic_equation" : "linear_equation";
}

// The operation comes from the raw question and defaults to dot; "cross product" is tested before
// "magnitude", so a question naming both gets cross. The text is taken from clean, with "and"
// turned into "|" and all brackets dropped: "(1,2) and (3,4)" becomes "dot:" followed by the two
// tuples split by "|".
std::string vector_input(const Reading& reading) {
    const std::string lowered = lower(reading.question);
    const char* operation = "dot";
    if (phrase(lowered, "cross product") != std::string::npos) {
        operation = "cross";
    } else if (phrase(lowered, "magnitude") != std::string::npos) {
        operation = "magnitude";
    }
    std::string s = reading.clean;
    // Text already in solver form is passed through untouched.
    if (s.starts_with("dot:") || s.starts_with("cross:") || s.starts_with("magnitude:")) return s;
    words(s, "and", "|");
    std::string kept;
    for (const char c : s) {
        if (c != '(' && c != ')' && c != '[' && c != ']') kept += c;
    }
    return std::string(operation) + ":" + kept;
}

void rewrite_linear_algebra(InputResolution& result, const Reading& reading) {
    const std::string& topic = result.spec.topic;
    // A linear system without "=" falls through to the final branch and is read as a matrix.
    if (topic == "linear_system" && contains(reading.math, "=")) {
        result.spec.input = equations(reading.math, result.variables);
        take_math_readings(result, reading);
    } else if (topic == "vectors") {
        result.spec.input = vector_input(reading);
    } else if (topic == "multiply") {
        std::string s = reading.clean;
        words(s, "and", "|");
        const std::size_t bar = s.find('|');
        // A product needs exactly the split that "and" or "|" gives; without it, nothing is built.
        if (bar == std::string::npos) fail("Supply two matrices separated by 'and' or |.");
        result.spec.input = matrix(s.substr(0, bar)) + "|" + matrix(s.substr(bar + 1));
    } else {
        result.spec.input = matrix(reading.clean);
    }
}

void rewrite_calculus(InputResolution& result, const Reading& reading) {
    std::string& topic = result.spec.topic;
    std::string text = reading.math;
    // Drops a leading "to " before the function prefix is measured.
    if (text.starts_with("to ")) text = trim(text.substr(3));
    std::string input = text.substr(function_prefix(text));
    if (topic == "integration" || topic == "definite_integral") {
        if (input.starts_with("integrate ")) input = trim(input.substr(10));
        // Any " from " makes the problem definite, even when it arrived as indefinite integration.
        if (contains(input, " from ")) {
            topic = "definite_integral";
            replace(input, " dx from ", " from ");
        } else if (topic == "integration" && !input.ends_with(" dx")) {
            input += " dx";
        }
        input = "integrate " + input;
    } else if (topic == "tangent_line") {
        if (const std::optional<FormMatch> at = tangent_point(input)) {
            // Everything from the matched point's start onward is replaced by ";at=" and the point
            // text.
            input = input.substr(0, at->begin) + ";at=" + std::string(at->part);
        }
    } else if (topic == "limits") {
        if (!input.starts_with("limit ")) input = "limit " + input;
    }
    result.spec.input = std::move(input);
    take_math_readings(result, reading);
}

// The solver's block word for a matched phrase written in words.
std::string block_name(const std::string& matched) {
    // Solver block words for the worded phrases; an unlisted phrase is returned as it stands.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> names{{
        {"full adder", "full_adder"},
        {"jk flip flop", "jkff"},
        {"jk flip-flop", "jkff"},
        {"d flip flop", "dff"},
        {"t flip flop", "tff"},
    }};
    for (const auto& [phrase_text, name] : names) {
        if (phrase_text == matched) return std::string(name);
    }
    return matched;
}

void rewrite_logic(InputResolution& result, const Reading& reading) {
    const std::string& topic = result.spec.topic;
    std::string& input = result.spec.input;
    if (topic == "kmap_minimization") {
        // K-map text is read from the whole question, not the clean text, and this builder also
        // fills the variable list.
        input = kmap_input(reading.question, result.variables);
    } else if (topic == "truth_table" || topic == "canonical_pos") {
        input = boolean_input(reading.clean);
    } else if (topic == "signed_arithmetic") {
        // Only a named command gets the "twos_add " operation word; other text is passed on as
        // typed.
        input = reading.named ? "twos_add " + reading.clean : reading.clean;
    } else if (topic == "combinational_logic" || topic == "sequential_logic") {
        input = reading.named ? block_name(reading.matched) + " " + reading.clean : reading.clean;
    } else {
        input = reading.clean;
    }
}

void rewrite_programming(InputResolution& result, const Reading& reading) {
    const std::string& topic = result.spec.topic;
    std::string& input = result.spec.input;
    input = reading.clean;
    if (topic == "recursion") {
        const std::string call = normalize_math_text(reading.clean);
        // A call already written as fact or factorial keeps the clean text unchanged.
        if (call.starts_with("fact(") || call.starts_with("factorial(")) return;
        // Wraps bare arguments: "5" and "(5)" both become "fact(5)".
        input = "fact" + (!call.empty() && call.front() == '(' ? call : "(" + call + ")");
    } else if (topic == "arrays") {
        if (!reading.clean.starts_with("sum ")) input = "sum " + reading.clean;
    }
}

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }

// One lexical piece of a Boolean text for the apostrophe rewrite: a variable name or any
// other single byte.
struct Piece {
    // `other` holds exactly one byte, which lets the rewrite compare it with "'", "!", ")" and
    // blanks.
    enum Kind { name, other } kind;
    std::string text;
};

// Splits the letter run text[first, last) into variable names. In a run of one case every
// letter is a name ("AB" is A and B); in a run that mixes cases a name starts at the run's
// start and at every capital and takes the small letters after it ("ACin" is A and Cin).
void split_names(const std::string& text, std::size_t first, std::size_t last, std::vector<Piece>& out) {
    // Trace "ACin": the run is mixed, so a cut falls at the capital C, giving "A" and "Cin". "AB"
    // is not mixed, so every letter is cut, giving "A" and "B".
    bool capital = false;
    bool small = false;
    for (std::size_t k = first; k < last; ++k) {
        capital = capital || is_capital(text[k]);
        small = small || !is_capital(text[k]);
    }
    const bool mixed = capital && small;
    std::size_t start = first;
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (i == last || !mixed || is_capital(text[i])) {
            out.push_back({Piece::name, text.substr(start, i - start)});
            start = i;
        }
    }
}

std::vector<Piece> pieces(const std::string& text) {
    std::vector<Piece> out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Every non-letter, including blanks and apostrophes, becomes its own one-byte piece.
        if (!is_letter(text[i])) {
            out.push_back({Piece::other, std::string(1, text[i++])});
            continue;
        }
        std::size_t last = i;
        while (last < text.size() && is_letter(text[last])) ++last;
        // A whole letter run is split at once, so names never span non-letters.
        split_names(text, i, last, out);
        i = last;
    }
    return out;
}

// Primes as prefix negation ("A'" is "!A", "Cin'" is "!Cin"), then "&" between a name or ")"
// and a following name, "!" or "(", the blanks between them dropped.
std::string rewrite_primes(const std::string& text) {
    const std::vector<Piece> parts = pieces(text);
    std::vector<Piece> negated;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Only a name directly followed by an apostrophe is negated; the apostrophe piece is
        // consumed.
        if (parts[i].kind == Piece::name && i + 1 < parts.size() && parts[i + 1].text == "'") {
            negated.push_back({Piece::other, "!"});
            negated.push_back(parts[i]);
            ++i;
        } else {
            negated.push_back(parts[i]);
        }
    }
    std::string out;
    for (std::size_t i = 0; i < negated.size(); ++i) {
        out += negated[i].text;
        // Only a name or ")" can take an AND to its right; "!" and "(" never do.
        const bool left = negated[i].kind == Piece::name || negated[i].text == ")";
        if (!left) continue;
        std::size_t next = i + 1;
        while (next < negated.size() && negated[next].kind == Piece::other && negated[next].text.size() == 1 &&
               is_space(negated[next].text[0])) {
            ++next;
        }
        if (next >= negated.size()) continue;
        const Piece& right = negated[next];
        if (right.kind == Piece::name || right.text == "!" || right.text == "(") {
            out += '&';
            // Jumping to just before `next` skips the blanks, so they are dropped from the output;
            // "A' B" becomes "!A&B", and "(A) B" becomes "(A)&B".
            i = next - 1;
        }
    }
    return out;
}

}  // namespace

std::string boolean_input(std::string text) {
    // Removes the leading assignment, whose length `boolean_assignment` reports.
    text.erase(0, boolean_assignment(text));
    words(text, "not", "!");
    words(text, "and", "&");
    words(text, "xor", "^");
    words(text, "or", "|");
    // The prime pass runs only when an apostrophe is present, so other texts keep their spacing.
    if (contains(text, "'")) text = rewrite_primes(text);
    return trim(std::move(text));
}

std::string ode_input(const std::string& topic, const std::string& clean) {
    std::string s = normalize_math_text(clean);
    if (topic == "rk4" || topic == "euler" || topic == "initial_value") {
        if (const std::optional<FormMatch> hit = growth_equation(s)) {
            std::string k(hit->part);
            // A growth term with no written coefficient, or a bare sign, stands for 1 or −1.
            if (k.empty() || k == "+") k = "1";
            if (k == "-") k = "-1";
            s = s.substr(0, hit->begin) + "a=" + k + " " + s.substr(hit->end);
        }
        s = initial_values(s);
        std::map<std::string, std::string> named = fields(s);
        const bool numerical = topic != "initial_value";
        // With no named fields the text is read positionally: four values for rk4 and euler, three
        // for initial_value.
        if (named.empty()) return numeric_tuple(s, numerical ? 4 : 3);
        // A step given as dx is discarded before the named values are matched.
        named.erase("dx");
        if (!numerical) return named_values(named, {{"a", ""}, {"y0", ""}, {"x", ""}});
        return named_values(named, {{"a", ""}, {"y0", ""}, {"h", ""}, {"steps", ""}});
    }
    if (topic == "exact" || topic == "bernoulli" || topic == "homogeneous") {
        // A topic word repeated at the front is dropped, so it is not read as a value.
        if (s.starts_with(topic + " ")) s = trim(s.substr(topic.size()));
        // Homogeneous takes one value; exact and bernoulli take three.
        return topic + " " + numeric_tuple(s, topic == "homogeneous" ? 1 : 3);
    }
    if (topic == "separable" || topic == "first_order_linear") {
        // Primes are spelled as dy/dx before the products are written.
        replace(s, "y'", "dy/dx");
        return xy_products(s);
    }
    return s;
}

void rewrite(InputResolution& result, const ProblemSpec& caller, const Reading& reading) {
    // Runs before the dispatch, since `circuit_input` reads the spec's topic; it applies only when
    // the caller asked for source transformation and the hit phrase was thevenin or norton.
    if (caller.topic == "source_transformation" && (reading.matched == "thevenin" || reading.matched == "norton")) {
        result.spec.topic = "source_transformation";
    }
    const std::string& domain = result.spec.domain;
    if (domain == "algebra") {
        rewrite_algebra(result, reading);
    } else if (domain == "linear_algebra") {
        rewrite_linear_algebra(result, reading);
    } else if (domain == "calculus") {
        rewrite_calculus(result, reading);
    } else if (domain == "logic") {
        rewrite_logic(result, reading);
    } else if (domain == "programming") {
        rewrite_programming(result, reading);
    } else if (domain == "differential_equations") {
        result.spec.input = ode_input(result.spec.topic, reading.clean);
    } else if (domain == "circuit") {
        // Circuit input gets the whole spec and the raw question as well as the clean text.
        result.spec.input = circuit_input(result.spec, reading.question, reading.clean);
    } else {
        // Domains with no rewrite take the clean text as it is.
        result.spec.input = reading.clean;
    }
}

}  // namespace vantrel::interpret
