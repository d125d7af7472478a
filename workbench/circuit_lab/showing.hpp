// How the laboratory shows a computed number: only the digits a bound on its distance from the
// exact value (for the values as typed) guarantees, 0 only for a value that is zero on its scale,
// and nothing at all where neither holds. Every analysis and study shows its values in one step:
// first from its double solutions within the bounds of their rounding, and where that leaves any
// value undecided (fewer than 12 digits, or neither digits nor a zero), again from the solutions
// refined from the values as typed; a value the refined bounds still leave without a digit, that
// is not zero on its scale, refuses the network as ill-conditioned.
#pragma once

#include <complex>
#include <string>

#include "engine/core/model.hpp"
#include "engine/core/precision.hpp"
#include "engine/core/wide_complex.hpp"
#include "workbench/circuit_lab/solver.hpp"

namespace vantrel::workbench {

// Which bounds a value is shown within: those of the rounding of a double solve, or those of a
// solution refined from the values as typed.
enum class Level { rounding, refined };

// The fewest significant digits among the numbers an answer shows, for its warning.
class DigitCount {
public:
    void note(int digits) { fewest_ = digits < fewest_ ? digits : fewest_; }
    int fewest() const { return fewest_; }

private:
    int fewest_ = shown_digits;
};

// What a value within its bound shows.
struct ShownValue {
    enum class Kind { digits, zero, undecided };
    Kind kind = Kind::undecided;
    int digits = 0;      // reliable significant digits; 12 for a zero
    double value = 0.0;  // the double whose 12-digit text the answer writes
    // Whether every value within the bound writes the same 12 digits (a bound below a millionth
    // of a unit leaves the value at a half unit, either neighbour as near): where it does not, a
    // finer bound may yet decide the exact value's digits.
    bool settled = true;
};

// The precision core's decision (show_bounded) for a value v within `bound` of the exact one,
// whose terms were of size `scale`: v correctly rounded to the digits the bound leaves, written
// as `computed` (the double the solver computed) where its text is the same; 0 (signed as
// `computed`) where v and its bound lie below the 12th digit of the scale; else undecided.
ShownValue show_value(double computed, const Bounded& q, Wide scale);

// The same for a double value within `bound` (and within `settled`, at most that, of being zero)
// decided in double arithmetic: 12 digits or a zero where the doubles tell them, undecided
// otherwise, though the Wide decision of the same numbers might still find fewer digits.
ShownValue show_value(double computed, double value, double bound, double settled, double scale);

// One attempt at showing an answer's values at one level, counting their digits. A value it
// cannot show fails the attempt: at the rounding level it marks it given up (the caller shows
// the values again from refined solutions, and the values of this attempt are discarded), and
// refined it refuses the network as ill-conditioned. At the rounding level only 12 settled
// digits or a zero are shown; fewer are left to the refined solutions.
class Showing {
public:
    explicit Showing(Level level) : level_(level) {}

    Level level() const { return level_; }
    const DigitCount& digits() const { return digits_; }
    // Whether a value of this attempt could not be shown at its level.
    bool given_up() const { return given_up_; }
    // Gives the attempt up for a reason of the caller's (a bound not at its solution's scale):
    // returns true at the rounding level, so that the caller may stop early; refuses refined.
    bool give_up();

    double operator()(const Bounded& q, double computed, Wide scale) { return shown(q, computed, scale).value; }
    // The same with its digits.
    ShownValue shown(const Bounded& q, double computed, Wide scale);
    // Each part on its own, both against the number's scale.
    std::complex<double> operator()(const BoundedComplex& q, std::complex<double> computed, Wide scale);
    // Whether q is zero on `scale` (both parts), false where a part shows digits; a decision, not
    // a shown value, so no digits are counted. Ends the attempt as above where it is undecided.
    bool zero(const BoundedComplex& q, Wide scale);
    // From doubles (show_value), where the refined level falls back on `wide()` (a BoundedComplex,
    // formed in Wide) for a part the doubles leave undecided.
    template <class Wide_>
    std::complex<double> from_doubles(std::complex<double> value, double bound, double settled,
                                      std::complex<double> computed, double scale, Wide_&& wide);

private:
    double take(const ShownValue& shown);

    Level level_;
    DigitCount digits_;
    bool given_up_ = false;
};

// Runs `form(showing)`, which shows an answer's values and returns them, at the rounding level
// and, where that attempt is given up, once more at the refined level; notes the digits of the
// attempt that showed them in `count`.
template <class Form>
auto shown_in_one_step(DigitCount& count, Form&& form) -> decltype(form(std::declval<Showing&>())) {
    {
        Showing showing(Level::rounding);
        auto shown = form(showing);
        if (!showing.given_up()) {
            count.note(showing.digits().fewest());
            return shown;
        }
    }
    Showing showing(Level::refined);
    auto shown = form(showing);
    count.note(showing.digits().fewest());
    return shown;
}

// Throws the solver's "Singular or numerically ill-conditioned network; ..." for a network whose
// values the refined bounds cannot show.
[[noreturn]] void refuse_ill_conditioned();

// Appends, when `count` holds fewer than 12 digits, the warning that says so and why: "The
// network's equations are ill-conditioned (condition number estimate <estimate>)" (3 digits)
// when `conditioning` is ill, else "Some values lie many orders of magnitude below the rest of
// the network, where its rounding reaches them", worded by fewer_digits_warning.
void warn_fewer_digits(SolutionBundle& bundle, const DigitCount& count, const FactorizedSystem::Conditioning& conditioning);

template <class Wide_>
std::complex<double> Showing::from_doubles(std::complex<double> value, double bound, double settled,
                                           std::complex<double> computed, double scale, Wide_&& wide) {
    const ShownValue re = show_value(computed.real(), value.real(), bound, settled, scale);
    const ShownValue im = show_value(computed.imag(), value.imag(), bound, settled, scale);
    if (re.kind != ShownValue::Kind::undecided && im.kind != ShownValue::Kind::undecided) {
        return {take(re), take(im)};
    }
    if (level_ == Level::rounding) {
        given_up_ = true;
        return computed;
    }
    return (*this)(wide(), computed, static_cast<Wide>(scale));
}

}  // namespace vantrel::workbench
