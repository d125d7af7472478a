#include "workbench/circuit_lab/replay.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "workbench/circuit_lab/element_laws.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 1e-7;

// Node voltages come out of the solver with rounding relative to the largest node voltage, and
// branch currents relative to the largest branch current, however small their own values. Each
// check is therefore also measured against this fraction of what its terms would be at those
// network-wide scales (the element's reach): an idle corner of a network, a current that is the
// difference of two equal node voltages, or a transient that has settled then carries rounding
// far below it, while a mismatch above a millionth of the reach still counts.
constexpr double kReachFloor = 1e-6;

// A residual within the allowance that the bounds of the solution give its equation is rounding:
// measured against the allowance this many times over, it stays a tenth of the tolerance.
constexpr double kAllowed = 1e8;

}  // namespace

namespace {

// The unknowns of a network at its scales: every node voltage, ground's as well, at `volts`,
// every branch current at `amperes`.
struct AtScales {
    const Scales& scales;
    std::size_t nodes;
    double operator()(int unknown) const {
        return unknown < 0 || static_cast<std::size_t>(unknown) < nodes ? scales.volts : scales.amperes;
    }
};

// The unknowns' bounds, none for ground.
struct AtBound {
    const std::vector<double>& bound;
    double operator()(int unknown) const { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; }
};

}  // namespace

double current_reach(const LawContext& context, std::size_t nodes, const Part& part, const Terminals& ends,
                     const Scales& scales, double previous) {
    return laws::current(laws::magnitudes(context, AtScales{scales, nodes}), part, ends, previous).size;
}

double current_allowance(const LawContext& context, const Part& part, const Terminals& ends,
                         const std::vector<double>& bound) {
    return laws::current(laws::magnitudes(context, AtBound{bound}, false), part, ends, 0.0).size;
}

namespace {

// The same for the voltage the part's law expects across it.
double law_allowance(const LawContext& context, const Part& part, const Terminals& ends,
                     const std::vector<double>& bound) {
    const auto magnitudes = laws::magnitudes(context, AtBound{bound}, false);
    return laws::expected_voltage(magnitudes, part, ends, magnitudes.at(part.branch), 0.0).size;
}

// The voltage an element's law expects across it, with its reach as above.
template <class Number>
struct Law {
    bool present = false;
    Number expected;
    double reach = 0.0;
};

template <class Number>
Law<Number> voltage_law(const LawContext& context, std::size_t nodes, const Part& part, const Terminals& ends,
                        const std::vector<Number>& x, Number current, double previous, const Scales& scales) {
    if (!laws::voltage_defined(part)) return {};
    const auto magnitudes = laws::magnitudes(context, AtScales{scales, nodes});
    return {true, laws::expected_voltage(SolvedLaws<Number>{context, x}, part, ends, current, previous),
            laws::expected_voltage(magnitudes, part, ends, magnitudes.at(part.branch), previous).size};
}

Json row_of(const Part& part, std::complex<double> across, std::complex<double> current, std::complex<double> power) {
    // Emplaced, not listed: a braced list would copy every nested object once more.
    Json::Object row;
    row.emplace("component", Json(part.name));
    row.emplace("current", complex_json(current));
    row.emplace("negative", Json(part.b));
    row.emplace("positive", Json(part.a));
    row.emplace("power", complex_json(power));
    row.emplace("type", Json(std::string(1, part.type)));
    row.emplace("voltage", complex_json(across));
    return Json(std::move(row));
}

// Sizes the node sums of a replay; no allocation once they have reached the node count.
template <class Number>
void clear_sums(ReplayScratch<Number>& scratch, std::size_t n) {
    scratch.node_size.assign(n, 0.0);
    scratch.sum.assign(n, Number());
    scratch.scale.assign(n, 0.0);
    scratch.reach.assign(n, 0.0);
    scratch.allowance.assign(n, 0.0);
}

// Adds one element's current to the sums of its terminal nodes.
template <class Number>
void add_current(ReplayScratch<Number>& scratch, const Terminals& t, Number current, double size, double reach,
                 double allowance) {
    if (t.a >= 0) {
        const auto i = static_cast<std::size_t>(t.a);
        scratch.sum[i] += current;
        scratch.scale[i] += size;
        scratch.reach[i] += reach;
        scratch.allowance[i] += allowance;
    }
    if (t.b >= 0) {
        const auto i = static_cast<std::size_t>(t.b);
        scratch.sum[i] -= current;
        scratch.scale[i] += size;
        scratch.reach[i] += reach;
        scratch.allowance[i] += allowance;
    }
}

template <class Number>
Scales measure_nodes(ReplayScratch<Number>& scratch, const std::vector<Number>& x, std::size_t n) {
    Scales scales;
    for (std::size_t i = 0; i < n; ++i) {
        scratch.node_size[i] = modulus(x[i]);
        scales.volts = std::max(scales.volts, scratch.node_size[i]);
    }
    for (std::size_t i = n; i < x.size(); ++i) scales.amperes = std::max(scales.amperes, modulus(x[i]));
    return scales;
}

template <class Number>
ReplayResult replay_with(const Network& network, const std::vector<Terminals>& ends, const std::vector<Number>& x,
                         const std::vector<double>& state, bool with_rows, ReplayScratch<Number>& scratch,
                         const std::vector<double>& bound) {
    constexpr bool complex = std::is_same_v<Number, std::complex<double>>;
    const LawContext context = law_context(network);
    const std::size_t n = network.nodes.size();
    clear_sums(scratch, n);
    const Scales scales = measure_nodes(scratch, x, n);
    const auto size_at = [&scratch](int node) { return node < 0 ? 0.0 : scratch.node_size[static_cast<std::size_t>(node)]; };

    ReplayResult result;
    double max_current = 0.0;
    std::complex<double> total;
    double magnitude_sum = 0.0;
    double power_reach = 0.0;
    double power_allowance = 0.0;
    const bool bounded = !bound.empty();
    const auto bound_at = [&bound](int unknown) { return unknown < 0 ? 0.0 : bound[static_cast<std::size_t>(unknown)]; };
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        const Number across = value_at(x, t.a) - value_at(x, t.b);
        const double across_size = modulus(across);
        const Number current = element_current(context, part, t, x, state[p]);
        const double size = modulus(current);
        const double current_size = current_reach(context, n, part, t, scales, state[p]);
        max_current = std::max(max_current, size);
        const double allowance = bounded ? current_allowance(context, part, t, bound) : 0.0;
        const double across_allowance = bounded ? bound_at(t.a) + bound_at(t.b) : 0.0;
        if constexpr (complex) {
            total += across * std::conj(current);
            magnitude_sum += across_size * size;
            power_reach += (size_at(t.a) + size_at(t.b)) * current_size;
            power_allowance += across_size * allowance + size * across_allowance;
        }
        add_current(scratch, t, current, size, current_size, allowance);
        const Law<Number> law = voltage_law(context, n, part, t, x, current, state[p], scales);
        if (law.present) {
            const double law_bound = bounded ? across_allowance + law_allowance(context, part, t, bound) : 0.0;
            const double compared = std::max({1e-6 * scales.volts, across_size + modulus(law.expected),
                                              kReachFloor * (2.0 * scales.volts + law.reach)});
            result.branch_law = worse(result.branch_law, measured_residual(modulus(across - law.expected), compared, law_bound));
        }
        if constexpr (complex) {
            if (with_rows) result.rows.push_back(row_of(part, across, current, across * std::conj(current)));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double compared = std::max({1e-6 * max_current, scratch.scale[i], kReachFloor * scratch.reach[i]});
        result.kcl = worse(result.kcl, measured_residual(modulus(scratch.sum[i]), compared, scratch.allowance[i]));
    }
    if constexpr (complex) {
        result.power_balance =
            measured_residual(modulus(total), std::max(magnitude_sum, kReachFloor * power_reach), power_allowance);
    }
    return result;
}

}  // namespace

double current_allowance(const Network& network, const Part& part, const Terminals& ends,
                         const std::vector<double>& bound) {
    return current_allowance(law_context(network), part, ends, bound);
}

bool laws_hold(const ReplayResult& check) { return check.kcl <= kTolerance && check.branch_law <= kTolerance; }

double measured_residual(double residual, double compared, double allowance) {
    if (residual == 0.0) return 0.0;
    const double figure = residual / compared;
    return figure <= kTolerance ? figure : residual / std::max(compared, kAllowed * allowance);
}

double current_reach(const Network& network, const Part& part, const Terminals& ends, const Scales& scales,
                     double previous) {
    return current_reach(law_context(network), network.nodes.size(), part, ends, scales, previous);
}

Scales network_scales(const Network& network, const ComplexVector& x) {
    Scales scales;
    const std::size_t n = network.nodes.size();
    for (std::size_t i = 0; i < x.size(); ++i) {
        double& scale = i < n ? scales.volts : scales.amperes;
        scale = std::max(scale, modulus(x[i]));
    }
    return scales;
}

ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const ComplexVector& x,
                    const std::vector<double>& state, bool with_rows, const std::vector<double>& bound) {
    ReplayScratch<std::complex<double>> scratch;
    return replay_with(network, ends, x, state, with_rows, scratch, bound);
}

ReplayResult replay(const Network& network, const std::vector<Terminals>& ends, const std::vector<double>& x,
                    const std::vector<double>& state, ReplayScratch<double>& scratch, const std::vector<double>& bound) {
    return replay_with(network, ends, x, state, false, scratch, bound);
}

StepReplay::StepReplay(const Network& network, const std::vector<Terminals>& ends)
    : network_(&network), ends_(&ends), nodes_(network.nodes.size()), ground_(network.unknowns) {
    const LawContext context = law_context(network);
    const auto slot = [this](int unknown) { return unknown < 0 ? ground_ : static_cast<std::size_t>(unknown); };
    general_ = context.ac || !context.transient;
    laws_.reserve(network.parts.size());
    for (std::size_t p = 0; p < network.parts.size() && !general_; ++p) {
        const Part& part = network.parts[p];
        const Terminals& t = ends[p];
        general_ = std::string_view("RCLVIGEFH").find(part.type) == std::string_view::npos;
        Law law;
        law.type = part.type;
        law.voltage_defined = laws::voltage_defined(part);
        law.a = slot(t.a);
        law.b = slot(t.b);
        law.control_positive = slot(t.control_positive);
        law.control_negative = slot(t.control_negative);
        law.control_branch = t.control_branch;
        law.branch = part.branch;
        law.value = part.value;
        law.size = std::fabs(part.value);
        law.rate = part.value / context.step;
        law.size_rate = law.size / context.step;
        law.source = modulus(source_value<std::complex<double>>(context, part));
        laws_.push_back(law);
    }
}

ReplayResult StepReplay::operator()(const std::vector<double>& x, const std::vector<double>& state) {
    if (general_) {
        largest_ = 0.0;
        for (const double value : x) largest_ = std::max(largest_, std::fabs(value));
        return replay(*network_, *ends_, x, state, scratch_);
    }
    return measured<true>(x, state);
}

bool StepReplay::holds(const std::vector<double>& x, const std::vector<double>& state) {
    // Each figure measured against fewer of the sizes it is compared with is at least as large
    // (a correctly rounded quotient never falls as its divisor falls): where all of them pass,
    // so do the figures themselves.
    if (!general_ && laws_hold(measured<false>(x, state))) return true;
    return laws_hold((*this)(x, state));
}

// Each figure as replay_with forms it for a real solution without a bound, term by term in the
// same order, so that the doubles agree; without `Reach`, the reaches of the currents and the
// laws are left out of what each figure is compared with.
template <bool Reach>
ReplayResult StepReplay::measured(const std::vector<double>& x, const std::vector<double>& state) {
    const std::size_t n = nodes_;
    // Ground's slot past the unknowns: 0 in the solution, its sums never read.
    std::vector<double>& sum = scratch_.sum;
    std::vector<double>& scale = scratch_.scale;
    std::vector<double>& reach = scratch_.reach;
    sum.assign(ground_ + 1, 0.0);
    scale.assign(ground_ + 1, 0.0);
    if constexpr (Reach) reach.assign(ground_ + 1, 0.0);
    solution_.assign(x.begin(), x.end());
    solution_.push_back(0.0);
    double volts = 0.0, amperes = 0.0;
    for (std::size_t i = 0; i < n; ++i) volts = std::max(volts, std::fabs(x[i]));
    for (std::size_t i = n; i < x.size(); ++i) amperes = std::max(amperes, std::fabs(x[i]));
    largest_ = std::max(volts, amperes);
    const double* const values = solution_.data();
    const auto at = [values](std::size_t slot) { return values[slot]; };
    const auto at_scale = [&](int unknown) {
        return unknown < 0 || static_cast<std::size_t>(unknown) < n ? volts : amperes;
    };
    // Two nodes (ground among them) at the network's scale: a voltage across them.
    const double across_scale = volts + volts;
    const auto add = [&](std::size_t i, double current, double size, double current_reach) {
        sum[i] += current;
        scale[i] += size;
        if constexpr (Reach) reach[i] += current_reach;
    };
    // A law's value and its reach: an independent source's excitation, a companion's rate
    // times its input less the state, a controlled source's gain times its input, a voltage
    // between two nodes (G, E) or a branch current (F, H).
    struct Term {
        double value;
        double reach;
    };
    const auto source = [](const Law& law) { return Term{law.value, Reach ? law.source : 0.0}; };
    const auto companion = [](const Law& law, double input, double input_scale, double previous) {
        return Term{law.rate * (input - previous), Reach ? law.size_rate * (input_scale + std::fabs(previous)) : 0.0};
    };
    const auto controlled = [&](const Law& law) {
        if (law.type == 'G' || law.type == 'E') {
            return Term{law.value * (at(law.control_positive) - at(law.control_negative)),
                        Reach ? law.size * across_scale : 0.0};
        }
        return Term{law.value * at(static_cast<std::size_t>(law.control_branch)),
                    Reach ? law.size * at_scale(law.control_branch) : 0.0};
    };
    ReplayResult result;
    double max_current = 0.0;
    for (std::size_t p = 0; p < laws_.size(); ++p) {
        const Law& law = laws_[p];
        const double previous = state[p];
        const double across = at(law.a) - at(law.b);
        Term current;
        if (law.branch >= 0) {
            current = {at(static_cast<std::size_t>(law.branch)), Reach ? at_scale(law.branch) : 0.0};
        } else {
            switch (law.type) {
            case 'R':
                current = {across / law.value, Reach ? across_scale / law.size : 0.0};
                break;
            case 'C':
                current = companion(law, across, across_scale, previous);
                break;
            case 'G':
            case 'F':
                current = controlled(law);
                break;
            case 'I':
                current = source(law);
                break;
            default:
                missing_current_model();
            }
        }
        const double size = std::fabs(current.value);
        max_current = std::max(max_current, size);
        add(law.a, current.value, size, current.reach);
        add(law.b, -current.value, size, current.reach);
        if (!law.voltage_defined) continue;
        const Term law_term = law.type == 'V'   ? source(law)
                              : law.type == 'L' ? companion(law, current.value, at_scale(law.branch), previous)
                                                : controlled(law);
        const double expected = law_term.value;
        const double compared = Reach ? std::max({1e-6 * volts, std::fabs(across) + std::fabs(expected),
                                                  kReachFloor * (2.0 * volts + law_term.reach)})
                                      : std::max(1e-6 * volts, std::fabs(across) + std::fabs(expected));
        result.branch_law = worse(result.branch_law, measured_residual(std::fabs(across - expected), compared, 0.0));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double compared = Reach ? std::max({1e-6 * max_current, scale[i], kReachFloor * reach[i]})
                                      : std::max(1e-6 * max_current, scale[i]);
        result.kcl = worse(result.kcl, measured_residual(std::fabs(sum[i]), compared, 0.0));
    }
    return result;
}

ReplayResult replay(const Network& network, const ComplexVector& x, const Memory& memory, bool with_rows) {
    return replay(network, terminals(network), x, part_state(network, memory), with_rows);
}

Replayed replayed(Solution& solution) {
    const std::vector<double>& rounding = solution.rounding();
    if (std::all_of(rounding.begin(), rounding.end(), [](double bound) { return bound <= 1e300; })) {
        return {solution.x(), rounding};
    }
    const BoundedSolution& refined = solution.at(Level::refined);
    Replayed check;
    for (std::size_t i = 0; i < refined.x.size(); ++i) {
        check.x.push_back(narrow(refined.x[i]));
        check.bound.push_back(refined.bound[i] + double_unit_roundoff * modulus(check.x.back()));
    }
    return check;
}

OperatingPoint operating_point(const Network& network, bool with_conditioning) {
    SteadySolve solve = solve_steady(network, terminals(network));
    const std::vector<double> state = part_state(network, Memory{});
    const Replayed check_of = replayed(solve.solution);
    const ReplayResult check = replay(network, solve.solution.ends(), check_of.x, state, false, check_of.bound);
    OperatingPoint point{std::move(solve.solution), 0.0, check.kcl, check.branch_law, check.power_balance, {}};
    if (with_conditioning) point.conditioning = point.solution.equations().factors().conditioning();
    for (const double residual : {check.kcl, solve.residual, check.branch_law, check.power_balance}) {
        point.worst = worse(point.worst, residual);
    }
    if (!(point.worst <= kTolerance)) fail("An operating point failed its branch-law verification");
    return point;
}

}  // namespace vantrel::workbench
