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

// measured_residual(residual, compared, 0) for a `compared` that is a largest of sizes (never
// negative nor NaN): where the figure exceeds the tolerance, measured again against the larger of
// `compared` and no allowance, it is the same quotient.
double unallowed_residual(double residual, double compared) { return residual == 0.0 ? 0.0 : residual / compared; }

// The largest |v_i| of `count` values, as std::max finds it from 0 up (a NaN is passed over):
// the maximum of the others, whatever order they are met in, so four running maxima agree.
[[gnu::always_inline]] inline double largest_magnitude(const double* v, std::size_t count) {
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        m0 = std::max(m0, std::fabs(v[i]));
        m1 = std::max(m1, std::fabs(v[i + 1]));
        m2 = std::max(m2, std::fabs(v[i + 2]));
        m3 = std::max(m3, std::fabs(v[i + 3]));
    }
    for (; i < count; ++i) m0 = std::max(m0, std::fabs(v[i]));
    return std::max(std::max(m0, m1), std::max(m2, m3));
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
        const auto index = static_cast<std::uint32_t>(laws_.size());
        if (law.branch >= 0) {
            branches_.push_back(index);
        } else if (law.type == 'R') {
            resistors_.push_back({index, law.a, law.b, law.value, law.size});
        } else if (law.type == 'C') {
            capacitors_.push_back({index, law.a, law.b, law.rate, law.size_rate});
        } else if (law.type == 'G' || law.type == 'F') {
            controlled_.push_back(index);
        } else if (law.type == 'I') {
            sources_.push_back(index);
        } else {
            unmodelled_ = true;
        }
        if (law.voltage_defined) voltage_laws_.push_back(index);
        laws_.push_back(law);
    }
    current_.resize(laws_.size());
    current_size_.resize(laws_.size());
    current_reach_.resize(laws_.size());
    // Counted, then placed: each node's parts in statement order, a part's first terminal first.
    meeting_start_.assign(nodes_ + 1, 0);
    for (const Law& law : laws_) {
        for (const std::size_t slot : {law.a, law.b}) {
            if (slot < nodes_) ++meeting_start_[slot + 1];
        }
    }
    for (std::size_t i = 0; i < nodes_; ++i) meeting_start_[i + 1] += meeting_start_[i];
    meetings_.resize(meeting_start_[nodes_]);
    std::vector<std::uint32_t> next(meeting_start_.begin(), meeting_start_.end() - 1);
    for (std::size_t p = 0; p < laws_.size(); ++p) {
        const auto part = static_cast<std::uint32_t>(p);
        if (laws_[p].a < nodes_) meetings_[next[laws_[p].a]++] = {part, 1.0};
        if (laws_[p].b < nodes_) meetings_[next[laws_[p].b]++] = {part, -1.0};
    }
}

ReplayResult StepReplay::operator()(const std::vector<double>& x, const std::vector<double>& state) {
    if (general_) {
        largest_ = 0.0;
        for (const double value : x) largest_ = std::max(largest_, std::fabs(value));
        return replay(*network_, *ends_, x, state, scratch_);
    }
    return figures<true>(x, state);
}

bool StepReplay::holds(const std::vector<double>& x, const std::vector<double>& state) {
    // Each figure measured against fewer of the sizes it is compared with is at least as large
    // (a correctly rounded quotient never falls as its divisor falls): where all of them pass,
    // so do the figures themselves.
    if (!general_ && figures<false>(x, state)) return true;
    return laws_hold((*this)(x, state));
}

// Each figure as replay_with forms it for a real solution without a bound, term by term in the
// same order, so that the doubles agree; without `Reach`, the reaches of the currents and the
// laws are left out of what each figure is compared with, and only whether every figure is
// within the tolerance is kept. Each part's current depends on the solution alone, so the
// currents are formed kind by kind, and each node then sums those that meet there in statement
// order, the order replay_with adds them in (a current entering with −1 adds its negation: the
// product is exact). Ground's sums, never read, are not formed.
template <bool Reach>
StepReplay::Figures<Reach> StepReplay::figures(const std::vector<double>& x, const std::vector<double>& state) {
    return fused_multiply_add() ? measured_fused<Reach>(x, state) : measured_plain<Reach>(x, state);
}

template <bool Reach>
StepReplay::Figures<Reach> StepReplay::measured_plain(const std::vector<double>& x, const std::vector<double>& state) {
    return measured<Reach>(x, state);
}

template <bool Reach>
StepReplay::Figures<Reach> StepReplay::measured_fused(const std::vector<double>& x, const std::vector<double>& state) {
    return measured<Reach>(x, state);
}

template <bool Reach>
StepReplay::Figures<Reach> StepReplay::measured(const std::vector<double>& x, const std::vector<double>& state) {
    if (unmodelled_) missing_current_model();
    const std::size_t n = nodes_;
    // Ground's slot past the unknowns: 0 in the solution.
    if (x.size() == ground_ && solution_.size() == ground_ + 1) {
        std::copy(x.begin(), x.end(), solution_.begin());
    } else {
        solution_.assign(x.begin(), x.end());
        solution_.push_back(0.0);
    }
    const double volts = largest_magnitude(x.data(), n);
    const double amperes = largest_magnitude(x.data() + n, x.size() - n);
    largest_ = std::max(volts, amperes);
    const double* const values = solution_.data();
    const auto at = [values](std::size_t slot) { return values[slot]; };
    const auto at_scale = [&](int unknown) {
        return unknown < 0 || static_cast<std::size_t>(unknown) < n ? volts : amperes;
    };
    const auto across_of = [&](const Law& law) { return at(law.a) - at(law.b); };
    // Two nodes (ground among them) at the network's scale: a voltage across them.
    const double across_scale = volts + volts;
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
    double* const current = current_.data();
    double* const current_size = current_size_.data();
    double* const current_reach = current_reach_.data();
    // The largest |current| as std::max finds it in statement order: the maximum of those that
    // are not NaN, whatever order they are met in.
    double max_current = 0.0;
    const auto keep = [&](std::uint32_t p, const Term& term) {
        current[p] = term.value;
        current_size[p] = std::fabs(term.value);
        max_current = std::max(max_current, current_size[p]);
        if constexpr (Reach) current_reach[p] = term.reach;
    };
    for (const Across& r : resistors_) keep(r.part, {(at(r.a) - at(r.b)) / r.value, Reach ? across_scale / r.size : 0.0});
    // A capacitor's companion: its rate times its voltage less the state (companion above).
    for (const Across& c : capacitors_) {
        const double previous = state[c.part];
        keep(c.part, {c.value * ((at(c.a) - at(c.b)) - previous),
                      Reach ? c.size * (across_scale + std::fabs(previous)) : 0.0});
    }
    for (const std::uint32_t p : branches_) {
        const Law& law = laws_[p];
        keep(p, {at(static_cast<std::size_t>(law.branch)), Reach ? at_scale(law.branch) : 0.0});
    }
    for (const std::uint32_t p : controlled_) keep(p, controlled(laws_[p]));
    for (const std::uint32_t p : sources_) keep(p, source(laws_[p]));
    ReplayResult result;
    // Without the reaches, only whether each figure is within the tolerance: laws_hold of the
    // figures, whose largest is within it where each is and none is NaN.
    bool within = true;
    const auto take = [&](double& worst, double residual, double compared) {
        if constexpr (Reach) {
            worst = worse(worst, unallowed_residual(residual, compared));
        } else {
            within = within & (residual == 0.0 || residual / compared <= kTolerance);
        }
    };
    for (const std::uint32_t p : voltage_laws_) {
        const Law& law = laws_[p];
        const double previous = state[p];
        const double across = across_of(law);
        const Term law_term = law.type == 'V'   ? source(law)
                              : law.type == 'L' ? companion(law, current[p], at_scale(law.branch), previous)
                                                : controlled(law);
        const double expected = law_term.value;
        const double compared = Reach ? std::max({1e-6 * volts, std::fabs(across) + std::fabs(expected),
                                                  kReachFloor * (2.0 * volts + law_term.reach)})
                                      : std::max(1e-6 * volts, std::fabs(across) + std::fabs(expected));
        take(result.branch_law, std::fabs(across - expected), compared);
    }
    const double floor = 1e-6 * max_current;
    const Meeting* meeting = meetings_.data();
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0, scale = 0.0, reach = 0.0;
        for (const Meeting* const end = meetings_.data() + meeting_start_[i + 1]; meeting != end; ++meeting) {
            sum += meeting->sign * current[meeting->part];
            scale += current_size[meeting->part];
            if constexpr (Reach) reach += current_reach[meeting->part];
        }
        const double compared = Reach ? std::max({floor, scale, kReachFloor * reach}) : std::max(floor, scale);
        take(result.kcl, std::fabs(sum), compared);
    }
    if constexpr (Reach) {
        return result;
    } else {
        return within;
    }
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
