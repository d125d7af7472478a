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

OperatingPoint verified_point(SteadySolve solve, const Network& sources, const std::vector<Terminals>& ends,
                              const std::vector<double>& state, bool with_conditioning) {
    const Replayed check_of = replayed(solve.solution);
    const ReplayResult check = replay(sources, ends, check_of.x, state, false, check_of.bound);
    OperatingPoint point{std::move(solve.solution), 0.0, check.kcl, check.branch_law, check.power_balance, {}};
    if (with_conditioning) point.conditioning = point.solution.equations().factors().conditioning();
    for (const double residual : {check.kcl, solve.residual, check.branch_law, check.power_balance}) {
        point.worst = worse(point.worst, residual);
    }
    if (!(point.worst <= 1e-7)) fail("An operating point failed its branch-law verification");
    return point;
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
    const std::vector<Terminals> ends = terminals(network);
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        amperes = std::max(amperes, current_reach(network, network.parts[p], ends[p], scales, 0.0));
    }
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

Difference::Difference(const Network& network, std::size_t k, const std::string& observe) : observe_(observe) {
    // A value that does not enter the equations (a capacitance or an inductance in DC) leaves
    // the four networks the same equations, whose solutions are the same doubles: their
    // difference is exactly zero, with no rounding to allow for.
    const char type = network.parts[k].type;
    enters_ = network.analysis != "dc" || (type != 'C' && type != 'L');
    solve(network, k, difference_step(network.parts[k].value));
    if (!enters_) return;
    // t² from the three-point differences over h and 2h, where it stands clear of their rounding.
    const int unknown = index(network, observe_);
    std::complex<double> at[4];
    double rounding = 0.0;
    for (int i = 0; i < 4; ++i) {
        at[i] = value_at(points_[i]->x(), unknown);
        rounding += unknown < 0 ? 0.0 : points_[i]->solution.rounding()[static_cast<std::size_t>(unknown)];
    }
    const std::complex<double> near = (at[2] - at[1]) / (2.0 * step_);
    const std::complex<double> far = (at[3] - at[0]) / (4.0 * step_);
    const std::complex<double> t2 = (far - near) / (4.0 * far - near);
    const double size = std::abs(t2);
    const double noise = rounding / (step_ * std::abs(4.0 * far - near));
    // Truncation relative to the difference, 4t⁴/((1 − t²)(1 − 4t²)), against a hundredth of
    // the check's tolerance of 2e-5.
    const double truncation = 4.0 * size * size / std::abs((1.0 - t2) * (1.0 - 4.0 * t2));
    if (!(size > 100.0 * noise) || !(truncation > 2e-7)) return;
    // |t| ≤ 1e-3 leaves 4t⁴ ≤ 4e-12.
    solve(network, k, step_ * std::min(0.5, 1e-3 / std::sqrt(size)));
}

void Difference::solve(const Network& network, std::size_t k, double h) {
    step_ = h;
    std::complex<double> at[4];
    for (int i = 0; i < 4; ++i) {
        networks_[static_cast<std::size_t>(i)] = std::make_unique<Network>(perturbed(network, k, h, i));
        std::optional<OperatingPoint>& point = points_[static_cast<std::size_t>(i)];
        point.emplace(operating_point(*networks_[static_cast<std::size_t>(i)], false));
        worst_ = worse(worst_, point->worst);
        at[i] = voltage(*networks_[static_cast<std::size_t>(i)], point->x(), observe_);
    }
    const std::complex<double> sum = twelve_steps(at, 8.0);
    estimate_ = {sum.real() / (12.0 * h), sum.imag() / (12.0 * h)};
}

Difference::Value Difference::at(Level level) {
    const int unknown = index(*networks_[0], observe_);
    const double weights[4] = {1.0, 8.0, 8.0, 1.0};
    Value value;
    if (level == Level::rounding) {
        double rounding = 0.0, size = 0.0;
        bool at_scale = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const Solution& solution = points_[i]->solution;
            rounding += weights[i] * (unknown < 0 ? 0.0 : solution.rounding()[static_cast<std::size_t>(unknown)]);
            double largest = 0.0;
            for (const std::complex<double> z : solution.x()) largest = std::max(largest, modulus(z));
            size += weights[i] * largest;
            at_scale = at_scale && rounding_at_scale(solution.x(), solution.rounding());
        }
        const double h12 = 12.0 * step_;
        value.scale = static_cast<Wide>(size / h12);
        if (!enters_) {
            value.value = within(estimate_, 0.0);
            value.exact = true;
            return value;
        }
        if (!at_scale) {
            value.undecided = true;
            return value;
        }
        std::complex<double> at[4];
        for (std::size_t i = 0; i < 4; ++i) at[i] = value_at(points_[i]->x(), unknown);
        value.value = within(estimate_, (rounding + 8.0 * double_unit_roundoff * modulus(twelve_steps(at, 8.0))) / h12);
        return value;
    }
    BoundedComplex refined[4];
    Wide size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const BoundedSolution& point = points_[i]->solution.at(Level::refined);
        refined[i] = workbench::at(point, unknown);
        size += static_cast<Wide>(weights[i]) * solution_scale(point);
    }
    const BoundedComplex h12 = exact({12.0 * step_, 0.0});
    value.value = twelve_steps(refined, exact({8.0, 0.0})) / h12;
    value.scale = size / h12.re.value;
    return value;
}

CrossCheck cross_check(std::complex<double> derivative, double derivative_error, std::complex<double> difference,
                       double difference_error) {
    const double largest = std::max(modulus(derivative), modulus(difference));
    if (largest == 0.0) return {0.0, kCrossTolerance};
    const double gap = modulus(derivative - difference);
    return {gap / largest, std::max(kCrossTolerance, 2.0 * (derivative_error + difference_error) / largest)};
}

}  // namespace vantrel::workbench
