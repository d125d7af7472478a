#include "workbench/circuit_lab/study_checks.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kCrossTolerance = 2e-5;
// The scale below which a compared unknown's rounding stays, as in the replay.
constexpr double kReachFloor = 1e-6;

}  // namespace

double replay_worst(const ReplayResult& check) {
    return worse(worse(worse(0.0, check.kcl), check.branch_law), check.power_balance);
}

Network single_source(const Network& network, const std::vector<std::size_t>& sources, std::size_t source) {
    Network single = network;
    for (const std::size_t other : sources) {
        if (other != source) single.parts[other].value = 0.0;
    }
    return single;
}

double superposition_mismatch(const Network& network, const std::vector<ComplexVector>& responses,
                              const ComplexVector& all, const std::vector<double>& allowance) {
    ComplexVector sum(all.size());
    Scales scales = network_scales(network, all);
    for (const ComplexVector& response : responses) {
        const Scales own = network_scales(network, response);
        scales.volts = std::max(scales.volts, own.volts);
        scales.amperes = std::max(scales.amperes, own.amperes);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += response[i];
    }
    // A branch current rounds at the size of the currents meeting it, which its own value
    // need not show (the current of an inductor that is a DC short between equal voltages).
    double amperes = scales.amperes;
    for (const Part& part : network.parts) amperes = std::max(amperes, current_reach(network, part, scales, 0.0));
    double mismatch = 0.0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const double scale = i < network.nodes.size() ? scales.volts : amperes;
        const double size = std::max({modulus(sum[i]), modulus(all[i]), kReachFloor * scale});
        mismatch = worse(mismatch, measured_residual(modulus(sum[i] - all[i]), size, allowance[i]));
    }
    return mismatch;
}

double difference_step(double p) { return p == 0.0 ? 1e-4 : std::fabs(p) * 0.001; }

namespace {

constexpr double kOffsets[4] = {-2.0, -1.0, 1.0, 2.0};

// The network with part k's value moved to point i of the difference.
Network perturbed(const Network& network, std::size_t k, double h, int i) {
    Network moved = network;
    moved.parts[k].value = kOffsets[i] * h + network.parts[k].value;
    return moved;
}

// 12h times the difference, f(p − 2h) − f(p + 2h) + 8·(f(p + h) − f(p − h)): the symmetric
// pairs subtracted first, so that a parameter that does not move the observed voltage gives
// exactly zero.
template <class Value, class Eight>
Value twelve_steps(const Value (&at)[4], Eight eight) {
    return (at[0] - at[3]) + eight * (at[2] - at[1]);
}

}  // namespace

Difference central_difference(const Network& network, std::size_t k, double h, const std::string& observe) {
    Difference difference;
    difference.step = h;
    const int unknown = index(network, observe);
    const double weights[4] = {1.0, 8.0, 8.0, 1.0};
    Network moved[4];
    OperatingPoint points[4];
    std::complex<double> at[4];
    double rounding = 0.0;
    bool at_scale = true;
    for (int i = 0; i < 4; ++i) {
        moved[i] = perturbed(network, k, h, i);
        points[i] = operating_point(moved[i], false);
        difference.worst = worse(difference.worst, points[i].worst);
        at[i] = voltage(moved[i], points[i].x, observe);
        rounding += weights[i] * (unknown < 0 ? 0.0 : points[i].rounding[static_cast<std::size_t>(unknown)]);
        at_scale = at_scale && rounding_at_scale(points[i].x, points[i].rounding);
    }
    const std::complex<double> sum = twelve_steps(at, 8.0);
    difference.estimate = {sum.real() / (12.0 * h), sum.imag() / (12.0 * h)};
    // A value that does not enter the equations (a capacitance or an inductance in DC) leaves
    // the four networks the same equations, whose solutions are the same doubles: their
    // difference is exactly zero, with no rounding to allow for.
    const bool enters = network.analysis != "dc" || (network.parts[k].type != 'C' && network.parts[k].type != 'L');
    difference.noise = enters ? (rounding + 8.0 * double_unit_roundoff * modulus(sum)) / (12.0 * h) : 0.0;
    // Kept where its bound grants it 12 digits, or where it is exactly zero without any rounding;
    // one its bound would show as 0 is refined, for the derivative it checks may lie far below
    // the voltages whose rounding that bound carries.
    DigitCount digits;
    const std::complex<double> shown_estimate =
        shown(within(difference.estimate, difference.noise), difference.estimate, digits);
    const bool kept = difference.noise == 0.0 || (at_scale && digits.fewest() == shown_digits && shown_estimate != 0.0);
    if (kept) return difference;
    BoundedComplex refined[4];
    for (int i = 0; i < 4; ++i) refined[i] = workbench::at(refined_operating_point(moved[i], points[i]), unknown);
    difference.refined = twelve_steps(refined, exact({8.0, 0.0})) / exact({12.0 * h, 0.0});
    return difference;
}

CrossCheck cross_check(std::complex<double> derivative, double derivative_error, std::complex<double> difference,
                       double difference_error) {
    const double largest = std::max(modulus(derivative), modulus(difference));
    if (largest == 0.0) return {0.0, kCrossTolerance};
    const double gap = modulus(derivative - difference);
    return {gap / largest, std::max(kCrossTolerance, 2.0 * (derivative_error + difference_error) / largest)};
}

}  // namespace vantrel::workbench
