#include "workbench/circuit_lab/study_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kLawTolerance = 1e-7;
constexpr double kCrossTolerance = 2e-5;
// The scale below which a compared unknown's rounding stays, as in the replay.
constexpr double kReachFloor = 1e-6;
// A refinement step measures rounding to its order of magnitude, not to its digit: on random
// networks the error of a difference reached about 30 times what the measured rounding bounds.
constexpr double kRoundingMargin = 64.0;
constexpr double kUnit = std::numeric_limits<double>::epsilon();

bool enters_equations(const Network& network, const Part& part) {
    return network.analysis != "dc" || (part.type != 'C' && part.type != 'L');
}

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

ReplayResult contribution_replay(const Network& network, const std::vector<std::size_t>& sources,
                                 std::size_t source, const ComplexVector& single_x, const ComplexVector& all_x) {
    ReplayResult own = replay(single_source(network, sources, source), single_x, Memory{}, false);
    if (replay_worst(own) <= kLawTolerance) return own;
    Network joint = network;
    joint.parts[source].value *= 2.0;
    ComplexVector sum = all_x;
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += single_x[i];
    ReplayResult shared = replay(joint, sum, Memory{}, false);
    return replay_worst(shared) < replay_worst(own) ? shared : own;
}

double superposition_mismatch(const Network& network, const std::vector<ComplexVector>& responses,
                              const ComplexVector& all, const std::vector<double>& rounding) {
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
        const double size = std::max({modulus(sum[i]), modulus(all[i]), kReachFloor * scale,
                                      kRoundingMargin * rounding[i] / kLawTolerance});
        const double gap = modulus(sum[i] - all[i]);
        mismatch = worse(mismatch, gap == 0.0 ? 0.0 : gap / size);
    }
    return mismatch;
}

ComplexVector refinement(const FactorizedSystem& factors, const ComplexVector& b, const ComplexVector& x) {
    ComplexVector r = factors.remainder(b, x);
    double largest = 0.0;
    for (const std::complex<double> z : r) largest = std::max(largest, modulus(z));
    if (largest == 0.0) return r;
    // Solved at unit size, so that a residual of subnormal numbers keeps its digits.
    for (std::complex<double>& z : r) z /= largest;
    ComplexVector e = factors.solve(r).x;
    for (std::complex<double>& z : e) z *= largest;
    return e;
}

double solve_rounding(const Network& network, const FactorizedSystem& factors, const ComplexVector& b,
                      const ComplexVector& x, const std::string& observe) {
    const ComplexVector correction = refinement(factors, b, x);
    // The correction can come out exactly zero where the residual happens to round to zero;
    // the solver's rounding never falls below a unit in the largest node voltage.
    return modulus(voltage(network, correction, observe)) +
           kUnit * (modulus(voltage(network, x, observe)) + network_scales(network, x).volts);
}

double coefficient_rounding(const Network& network, const FactorizedSystem& factors, const ComplexVector& b,
                            const ComplexVector& x, const std::string& observe) {
    const int unknown = index(network, observe);
    return unknown < 0 ? 0.0 : factors.rounding_bound(x, b, static_cast<std::size_t>(unknown));
}

Probe probe(const Network& network, const std::string& observe) {
    StampedSystem system = stamp(network, Memory{});
    const FactorizedSystem factors(std::move(system.matrix), system.stamped);
    LinearSolution solution = factors.solve(system.rhs);
    const ReplayResult check = replay(network, solution.x, Memory{}, false);
    Probe result;
    for (const double residual : {check.kcl, solution.residual, check.branch_law, check.power_balance}) {
        result.worst = worse(result.worst, residual);
    }
    if (!(result.worst <= kLawTolerance)) fail("An operating point failed its branch-law verification");
    result.value = voltage(network, solution.x, observe);
    result.rounding = solve_rounding(network, factors, system.rhs, solution.x, observe) +
                      coefficient_rounding(network, factors, system.rhs, solution.x, observe);
    result.x = std::move(solution.x);
    return result;
}

double difference_step(double p, double rounding, double size) {
    if (p == 0.0) return 1e-4;
    const double relative = size > 0.0 ? rounding / size : 1.0;
    return std::fabs(p) * std::clamp(std::pow(relative, 0.2), 1e-3, 1e-2);
}

Difference central_difference(const Network& network, std::size_t k, double h, const std::string& observe) {
    Network perturbed = network;
    const double p = network.parts[k].value;
    std::complex<double> at[4];
    double rounding = 0.0;
    Difference difference;
    const double offsets[4] = {-2.0, -1.0, 1.0, 2.0};
    const double weights[4] = {1.0, 8.0, 8.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        perturbed.parts[k].value = offsets[i] * h + p;
        const Probe point = probe(perturbed, observe);
        difference.worst = worse(difference.worst, point.worst);
        at[i] = point.value;
        rounding += weights[i] * point.rounding;
    }
    // The symmetric pairs are subtracted first, so that a parameter that does not move the
    // observed voltage gives exactly zero.
    const std::complex<double> sum = (at[0] - at[3]) + 8.0 * (at[2] - at[1]);
    difference.estimate = {sum.real() / (12.0 * h), sum.imag() / (12.0 * h)};
    // A value that does not enter the equations (a capacitance or an inductance in DC) leaves
    // the four networks the same equations, whose solutions are the same doubles: their
    // difference is exactly zero, with no rounding to allow for.
    difference.noise = enters_equations(network, network.parts[k]) ? kRoundingMargin * rounding / (12.0 * h) : 0.0;
    return difference;
}

CrossCheck cross_check(std::complex<double> derivative, double rounding, const Difference& difference) {
    const double largest = std::max(modulus(derivative), modulus(difference.estimate));
    if (largest == 0.0) return {0.0, kCrossTolerance};
    const double gap = modulus(derivative - difference.estimate);
    return {gap / largest, std::max(kCrossTolerance, (difference.noise + kRoundingMargin * rounding) / largest)};
}

}  // namespace vantrel::workbench
