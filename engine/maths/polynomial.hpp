// The single-variable polynomial language: the Polynomial value (ascending real coefficients,
// degree at most 32), its text Parser, and this module's own number text `format`. Kept in
// namespace vantrel::poly so its `format` and `trim` never share an overload set with others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/precision.hpp"
#include "engine/core/text.hpp"

namespace vantrel::poly {

// The number typed as `text` (which strtod read as `as_read`) as the twin computations read it:
// read_bounded for the 113-bit one, certified_reading for the double one.
template <class Number>
Number typed_reading(std::string_view text, double as_read) {
    if constexpr (std::is_same_v<Number, Certified>) {
        return certified_reading(text, as_read);
    } else {
        return read_bounded(text, as_read);
    }
}

// Runs `solve` with the double computation's twins, and where they leave a decision open, with
// the 113-bit ones.
template <class Solve>
auto with_twins(Solve solve) {
    return certified_or_wide([&] { return solve(Certified{}); }, [&] { return solve(Bounded{}); });
}

// Returns `value` when it is finite; throws "Polynomial calculation overflowed the finite real
// range" for NaN and both infinities.
double finite(double value);

// 12 significant digits as %.12g, negative zero as "0". Throws the overflow message of
// `finite` for NaN and infinities.
std::string format(double value);

// The engine's trim: without leading and trailing space, TAB, LF and CR.
using vantrel::trim;

// The second computation's bounded numbers (the double one with its carried bound, which decides
// most answers, and the 113-bit one for the rest), their arithmetic, zero test and reliable
// digits.
using vantrel::Bounded;
using vantrel::Certified;
using vantrel::indistinguishable_from_zero;
using vantrel::reliable_digits;

struct Polynomial {
    // coefficients[i] multiplies x^i. Everything the Parser and these operations return has at
    // least one entry, no zero top entry unless it is the only one, and only finite entries.
    std::vector<double> coefficients;

    // The product. Throws "Expanded polynomial degree exceeds 32" when the degree would pass 32
    // and the overflow message when a partial sum leaves the finite range.
    Polynomial times(const Polynomial& other) const;
    // this + k * other, entry by entry (k = -1 subtracts).
    Polynomial plus(const Polynomial& other, double k) const;
    // The first derivative; a constant gives {0}.
    Polynomial derivative() const;
    // Display text, highest power first ("x^2 - 2x + 1", "-x^2", "0"); zero entries are
    // skipped, so untrimmed vectors print too.
    std::string text() const;
};

// Horner's rule from the highest coefficient down, every intermediate value through `finite`.
double evaluate(const Polynomial& p, double x);

// The discriminant b² − 4ac of ax² + bx + c, formed as b·b − (a·4)·c. A difference within the
// rounding error of its two terms (4 units of the machine epsilon times the larger of b² and
// |4ac|) is returned as exactly 0: decimals typed for a perfect square, such as
// x² + 2.2x + 1.21, leave such a residue, which would otherwise split the double root or lose
// it. For callers that hold only doubles; where the typed coefficients are at hand, quadratic_roots
// decides on their bounded twin instead.
double discriminant(double a, double b, double c);

// The roots of ax² + bx + c (a ≠ 0) decided on the bounded coefficients by the core's rule:
// repeated when it shows the discriminant b² − 4ac as 0 (the discriminant is then exactly 0),
// distinct or complex by its sign where it has a reliable digit, and, where it has none and is not
// 0 on its scale, distinct with roots of no bound (an answer refuses their digits). Each root is formed without cancellation (the root away from it
// from q = −(b ± √Δ)/2, its partner as c/q). On Certified coefficients a discriminant the double
// bound cannot tell from 0 throws UndecidedInDouble.
template <class Number>
struct QuadraticRootsOf {
    enum class Kind { distinct, repeated, complex };
    Kind kind = Kind::distinct;
    Number discriminant;
    // distinct: (−b + √Δ)/(2a); repeated: −b/(2a); complex: the real part −b/(2a).
    Number plus;
    // distinct: (−b − √Δ)/(2a); repeated: −b/(2a); complex: the imaginary part √(−Δ)/(2|a|).
    Number minus;
};
using QuadraticRoots = QuadraticRootsOf<Bounded>;
template <class Number>
QuadraticRootsOf<Number> quadratic_roots(const Number& a, const Number& b, const Number& c);

// The numbers of one answer written under the printed-digit rule, as show_number writes each
// double beside its bounded twin: the twin's reliable digits, correctly rounded, which are the
// double's own text wherever the double shows them. The
// fewest digits written and the largest difference found are kept for the answer's warning and
// record. Not shared between threads.
class DigitGuard {
public:
    // text() throws `refusal` when the twin leaves no reliable digit, and pretty's message for
    // a double that is not finite.
    explicit DigitGuard(std::string refusal) : refusal_(std::move(refusal)) {}

    std::string text(double computed, const Bounded& twin);
    // The same on the double's own bound: the double's text where the bound grants its 12
    // digits; throws UndecidedInDouble where it does not (the 113-bit twin then decides).
    std::string text(double computed, const Certified& twin);
    // text() on the double's bound without the text: returns where the double's own text is
    // the one to write.
    void confirm(double computed, const Certified& twin);
    // 12 when every number was written with all its digits.
    int fewest_digits() const { return fewest_; }
    // True when some double was replaced by its twin.
    bool replaced() const { return replaced_; }
    // The largest relative difference between a double and its twin, and the largest relative
    // bound of a twin, among the numbers written.
    double largest_difference() const { return difference_; }
    double largest_bound() const { return bound_; }

    // The evidence of an answer whose numbers were replaced: "<what> recomputed in 113-bit
    // arithmetic from the typed numbers with carried error bounds; largest relative error bound =
    // B; double precision differed by up to D", and the zero statement.
    std::string evidence(std::string_view what) const;
    // Where a number was written as 0 on its scale (not exactly 0): "; " and the core's statement
    // of the one farthest from its exact value; empty otherwise.
    std::string zero_statement() const;

    // Appends fewer_digits_warning(cause, fewest_digits()) to `warnings` when some number was
    // written with fewer than 12 digits; nothing otherwise.
    void warn(std::vector<std::string>& warnings, std::string_view cause) const;

private:
    std::string refusal_;
    int fewest_ = shown_digits;
    bool replaced_ = false;
    Wide zero_distance_ = 0;
    Wide zero_scale_ = 0;
    double difference_ = 0;
    double bound_ = 0;
};

// A polynomial read twice from its text: the double computation and, entry by entry, the same
// operations repeated on bounded numbers read from the typed digits (Certified: the double
// computation's own bounds; Bounded: the 113-bit one). `twin` has the same length as
// value.coefficients, and the twin decides the degree by the core's zero rule: a top coefficient
// it shows as 0 is none, and one the double rounded to 0 (1 + 1e-30 − 1) is kept with the twin's
// value in the double.
template <class Number>
struct TypedPolynomialOf {
    Polynomial value;
    std::vector<Number> twin;
};
using TypedPolynomial = TypedPolynomialOf<Bounded>;

// Horner's rule on bounded coefficients (ascending) at a bounded point.
template <class Number>
Number evaluate(const std::vector<Number>& coefficients, const Number& x);

// x − y, as x.value.plus(y.value, −1) with the twins subtracted alike.
template <class Number>
TypedPolynomialOf<Number> minus(const TypedPolynomialOf<Number>& x, const TypedPolynomialOf<Number>& y);

// Every coefficient whose twin the core's rule shows as 0 becomes an exact 0 in both
// computations, and top zeros are trimmed: a cancellation 0 on its scale (0.1 + 0.2 − 0.3) is then
// no coefficient at all, and cannot turn an equation's degree on a rounding residue. On Certified
// twins a coefficient the double bound cannot tell from 0 throws UndecidedInDouble.
template <class Number>
void settle_zeros(TypedPolynomialOf<Number>& p);

// The double coefficients made to say what the typed numbers give: settle_zeros, then every
// coefficient whose double the guard would not write (it disagrees with its twin on 12 digits,
// or the twin's bound leaves fewer) becomes the twin rounded to the digits its bound leaves.
// Coefficients that cancel in an expansion are the only ones that change. The guard keeps the
// fewest digits for the answer's warning; its refusal is thrown when a twin leaves none.
template <class Number>
void settle_coefficients(TypedPolynomialOf<Number>& p, DigitGuard& guard);

// The refusal and the warning's cause of collected coefficients, for a guard that settles them.
inline constexpr const char* collected_refusal =
    "No digit of a collected coefficient is reliable: its terms as typed cancel below the rounding of a 113-bit "
    "computation";
inline constexpr const char* collected_cause = "Terms of the expansion cancel in a collected coefficient";

// The polynomial of `text` read with its twin and its coefficients settled, as every answer that
// writes collected coefficients shows them: appends the warning to `warnings` when a coefficient
// keeps fewer than 12 digits, and throws collected_refusal when one keeps none (besides the
// Parser's own messages).
template <class Number = Bounded>
TypedPolynomialOf<Number> read_settled(const std::string& text, std::vector<std::string>& warnings);

// Reads one polynomial text: blanks anywhere between tokens, the variable x, numbers as strtod
// reads them, + - * / (constant divisors only), implicit products, ^ with an integer exponent
// 0-32, parentheses nested at most 32 levels. Build one for a text and call read() once.
class Parser {
public:
    // Throws "Polynomial input must be 1–512 bytes" unless the text has 1 to 512 bytes.
    explicit Parser(std::string text);

    // A parser for a text this module wrote itself (Polynomial::text of a degree-32 result can
    // be longer than the user-input limit); only an empty text is refused.
    static Parser for_written_text(std::string text);

    // The whole text as one polynomial; throws std::runtime_error with the language's English
    // message at the first fault.
    Polynomial read();
    // The same reading, with the bounded twin of every coefficient; the same faults.
    template <class Number = Bounded>
    TypedPolynomialOf<Number> read_typed();

private:
    struct Unchecked {};
    Parser(std::string text, Unchecked);

    void space();
    template <class Number>
    TypedPolynomialOf<Number> whole();
    template <class Number>
    TypedPolynomialOf<Number> expression();
    template <class Number>
    TypedPolynomialOf<Number> term();
    template <class Number>
    TypedPolynomialOf<Number> unary();
    template <class Number>
    TypedPolynomialOf<Number> primary();
    char peek() const;

    std::string text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool twin_ = false;
};

}  // namespace vantrel::poly
