// How the signals operations show a computed number: each carries an absolute bound on its
// distance from the exact value of the numbers as typed and the scale it was computed at (the
// magnitude of the terms that cancelled into it). A value shows only the significant digits its
// bound leaves reliable, at most 12; a value none of whose digits are reliable shows 0 when it
// and its bound both lie below the 12th digit of its scale, and is refused otherwise. The chart
// of an operation shows the same 0 as its answer. Pure functions and a per-answer collector:
// safe from any thread, one collector per answer.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/model.hpp"

namespace vantrel::workbench {

// One rounding of a double and of the wider long double most twins are computed in.
inline constexpr double unit = 0x1p-53;
inline constexpr long double wide_unit = std::numeric_limits<long double>::epsilon() / 2;
// A bound on what underflow adds to one operation whose result lies below the normal range.
inline constexpr double underflow = 0x1p-1073;

// What underflow adds to `operations` operations on data of total magnitude `magnitude`: none
// when the data are all zero, whose products and sums are exact.
inline double underflow_in(double magnitude, double operations) { return magnitude == 0.0 ? 0.0 : operations * underflow; }

// A computed number: `value`, a bound `bound` on |exact − value| for the numbers as typed, and
// the `scale` it was computed at.
struct Estimate {
    double value = 0.0;
    double bound = 0.0;
    double scale = 0.0;
};

// The distance of a double read from typed decimal text from that text: 0 where the double is
// the decimal itself (an integer below 1e15, a multiple of 1/16 below 1e8: decimals of at most
// 15 digits, which no other decimal of at most 15 digits reads to), else one rounding.
double typed_error(double x);

// The typed decimal that `x` was read from, less `x`, in long double: the twins below add it to
// the double, so that they stand for the numbers as typed (decimals of at most 15 digits) within
// one long-double rounding of the double each. 0 where `typed_error` is 0.
long double typed_offset(double x);

// A value computed more precisely than double (in long double or the 113-bit Wide) from the
// numbers as typed, within `bound` of its exact value: the twin of a double computation.
struct Twin {
    long double value = 0.0L;
    long double bound = 0.0L;
};

// What an answer shows of an estimate: `digits` reliable digits of `value` (1 to 12), or 0 on
// its scale (`zero`), or nothing (`refused`: no digit is reliable and it is not zero on its
// scale).
struct Decision {
    enum class Kind { digits, zero, refused };
    Kind kind = Kind::digits;
    int digits = 12;
};
Decision decide(const Estimate& estimate);

// The value as the answer and the chart show it: 0 where it is zero on its scale (a computed zero
// as it is, sign included), else the value.
double settled(const Estimate& estimate);

// Whether the estimate's own bound settles what it shows: all 12 digits, or 0 on its scale.
bool settled_by_bound(const Estimate& estimate);

// The estimate beside its twin, where its own bound does not settle it: the double itself, within
// its distance from the twin, wherever that leaves it 12 digits (or zero on its scale); else the
// twin rounded to double, within the twin's bound and that rounding. A twin whose value or bound
// is not finite leaves the estimate as it is.
Estimate refined(const Estimate& estimate, const Twin& twin);

// What one answer shows: the texts of its printed values and the values of its chart, decided
// alike, with the warnings and the evidence they need. A refused value throws the refusal
// (std::runtime_error) when its text is asked for.
class Showing {
public:
    // The value's text: its reliable digits, "0" on its scale.
    std::string text(const Estimate& estimate);
    void append(std::string& out, const Estimate& estimate);
    // The first `limit` values as `text` shows them, joined by ", ", then " … (all samples are
    // included in the result data)" when more values exist.
    std::string preview(const std::vector<Estimate>& values, std::size_t limit);
    // "<real> + j<|imag|>" or "<real> - j<|imag|>", each part shown as `text` shows it.
    std::string complex_text(const Estimate& real, const Estimate& imag);
    // The value as `settled` gives it, counting a nonzero value shown as 0.
    double settle(const Estimate& estimate);
    // Each value settled.
    std::vector<double> settle(const std::vector<Estimate>& estimates);
    // Counts a nonzero value that was settled to 0 elsewhere, with its bound.
    void note_zero(double bound);
    // When nonzero values were settled to 0, the evidence clause "; <n> nonzero results within
    // the rounding bound of 0 shown as 0 on the scale of the data (largest bound <b>)"; else "".
    std::string evidence() const;
    // The warning of every count of digits below 12 the texts have, fewest first.
    void warn(SolutionBundle& bundle) const;

private:
    std::vector<int> fewer_;  // the counts below 12 shown so far, each once
    std::size_t zeros_ = 0;
    double largest_zero_bound_ = 0.0;
};

}  // namespace vantrel::workbench
