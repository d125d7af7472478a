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

Probe probe(const Network& network, const std::string& observe) {
    OperatingPoint point = operating_point(network, false);
    const int unknown = index(network, observe);
    const bool at_scale = rounding_at_scale(point.x, point.rounding);
    return {voltage(network, point.x, observe), unknown < 0 ? 0.0 : point.rounding[static_cast<std::size_t>(unknown)],
            point.worst, std::move(point.x), at_scale};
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

}  // namespace

Difference central_difference(const Network& network, std::size_t k, double h, const std::string& observe) {
    std::complex<double> at[4];
    Difference difference;
    difference.step = h;
    const double weights[4] = {1.0, 8.0, 8.0, 1.0};
    double rounding = 0.0;
    for (int i = 0; i < 4; ++i) {
        Probe point = probe(perturbed(network, k, h, i), observe);
        difference.worst = worse(difference.worst, point.worst);
        at[i] = point.value;
        rounding += weights[i] * point.rounding;
        difference.at_scale = difference.at_scale && point.at_scale;
        difference.points[i] = std::move(point.x);
    }
    // The symmetric pairs are subtracted first, so that a parameter that does not move the
    // observed voltage gives exactly zero.
    const std::complex<double> sum = (at[0] - at[3]) + 8.0 * (at[2] - at[1]);
    difference.estimate = {sum.real() / (12.0 * h), sum.imag() / (12.0 * h)};
    // A value that does not enter the equations (a capacitance or an inductance in DC) leaves
    // the four networks the same equations, whose solutions are the same doubles: their
    // difference is exactly zero, with no rounding to allow for.
    const bool enters = network.analysis != "dc" || (network.parts[k].type != 'C' && network.parts[k].type != 'L');
    difference.noise = enters ? (rounding + 8.0 * double_unit_roundoff * modulus(sum)) / (12.0 * h) : 0.0;
    return difference;
}

BoundedComplex refined_difference(const Network& network, std::size_t k, const Difference& difference,
                                  const std::string& observe) {
    BoundedComplex at[4];
    for (int i = 0; i < 4; ++i) {
        const Network moved = perturbed(network, k, difference.step, i);
        at[i] = workbench::at(bounded(refined_operating_point(moved, difference.points[i])), index(moved, observe));
    }
    return ((at[0] - at[3]) + exact({8.0, 0.0}) * (at[2] - at[1])) / exact({12.0 * difference.step, 0.0});
}

CrossCheck cross_check(std::complex<double> derivative, double derivative_error, std::complex<double> difference,
                       double difference_error) {
    const double largest = std::max(modulus(derivative), modulus(difference));
    if (largest == 0.0) return {0.0, kCrossTolerance};
    const double gap = modulus(derivative - difference);
    return {gap / largest, std::max(kCrossTolerance, 2.0 * (derivative_error + difference_error) / largest)};
}

}  // namespace vantrel::workbench
