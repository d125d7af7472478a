#include "engine/core/certified_pair.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

// A bound rounded up past the few roundings that formed it.
double up(double x) { return x * (1 + 0x1p-50); }

constexpr double pair_unit = 0x1p-106;
// Below this the pairs' rounding errors may be subnormal and lost: a nonzero value so small gets
// its whole size as error.
constexpr double lowest_pair = 0x1p-900;

// A result hi + lo with its own rounding (`units` of 2^-106 relative to it) added to the bound
// carried in. A result near or below the bottom of double's range (0 included, where the exact
// one is not: `nonzero`) keeps its whole size and more as error.
CertifiedPair rounded(DoubleDouble result, double carried, double units, bool nonzero = false) {
    const auto [hi, lo] = result;
    if (!std::isfinite(hi) || !std::isfinite(carried)) return {hi, 0, HUGE_VAL};
    double own = units * pair_unit * std::fabs(hi);
    if ((hi != 0 || nonzero) && std::fabs(hi) < lowest_pair) own = std::fabs(hi) + 0x1p-1000;
    const double error = carried + own;
    return {hi, lo, error == 0 ? 0 : up(error)};
}

double size(const CertifiedPair& x) { return std::fabs(x.hi) + std::fabs(x.lo); }

}  // namespace

Certified CertifiedPair::certified() const { return {hi, lo == 0 && error == 0 ? 0 : up(std::fabs(lo) + error)}; }

bool exact_zero(const CertifiedPair& x) { return x.hi == 0 && x.lo == 0 && x.error == 0; }

CertifiedPair operator+(const CertifiedPair& x, const CertifiedPair& y) {
    const bool exact = x.lo == 0 && y.lo == 0;
    return rounded(x.pair() + y.pair(), x.error + y.error, exact ? 0 : 4);
}

CertifiedPair operator-(const CertifiedPair& x) { return {-x.hi, -x.lo, x.error}; }

CertifiedPair operator-(const CertifiedPair& x, const CertifiedPair& y) { return x + -y; }

CertifiedPair operator*(const CertifiedPair& x, const CertifiedPair& y) {
    if (exact_zero(x) || exact_zero(y)) return {};
    const DoubleDouble product = x.pair() * y.pair();
    double carried = 0;
    if (x.error != 0 || y.error != 0) carried = size(x) * y.error + size(y) * x.error + x.error * y.error + 0x1p-1070;
    const bool exact = x.lo == 0 && y.lo == 0 && std::fabs(x.hi * y.hi) >= lowest_pair;
    return rounded(product, carried, exact ? 0 : 5, x.hi != 0 && y.hi != 0);
}

CertifiedPair operator/(const CertifiedPair& x, const CertifiedPair& y) {
    const double divisor = size(y);
    if (!(y.error < std::fabs(y.hi) - std::fabs(y.lo))) return {x.hi / (y.hi == 0 ? 1 : y.hi), 0, HUGE_VAL};
    if (exact_zero(x)) return {};
    const DoubleDouble quotient = x.pair() / y.pair();
    double carried = 0;
    if (x.error != 0 || y.error != 0) {
        const double smallest = std::fabs(y.hi) - std::fabs(y.lo);
        // Divided through by the divisor first: its square may overflow.
        carried = (size(x) * (y.error / smallest) + x.error * (divisor / smallest)) / (smallest - y.error) + 0x1p-1070;
    }
    return rounded(quotient, carried, 32, x.hi != 0);
}

CertifiedPair bounded_sqrt(const CertifiedPair& x) {
    if (exact_zero(x)) return {};
    const double smallest = std::fabs(x.hi) - std::fabs(x.lo);
    if (!(x.hi > 0) || !(smallest > x.error)) return {0, 0, up(std::sqrt(size(x) + x.error))};
    const double carried = x.error == 0 ? 0 : std::min(x.error / std::sqrt(smallest - x.error), std::sqrt(x.error));
    return rounded(pair_sqrt(x.pair()), carried, 8);
}

bool indistinguishable_from_zero(const CertifiedPair& x) {
    if (exact_zero(x)) return true;
    if (std::fabs(x.hi) - std::fabs(x.lo) > 2 * x.error) return false;
    throw UndecidedInDouble();
}

}  // namespace vantrel
