#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/showing.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/unit_phasor.hpp"
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 2e-5;
constexpr double kWorkBudget = 1.2e7;

// The terms of a derivative right-hand side in doubles, as the derivative solves take them.
struct DoubleTerms {
    bool ac = false;
    double omega = 0.0;

    explicit DoubleTerms(const Network& network)
        : ac(network.analysis == "ac"), omega(2.0 * std::numbers::pi * network.frequency) {}

    std::complex<double> j_omega() const { return {0.0, omega}; }
    std::complex<double> unit(const Part& part) const {
        return ac ? std::polar(1.0, part.phase_degrees * std::numbers::pi / 180.0) : std::complex<double>(1.0, 0.0);
    }
    std::complex<double> per_square(std::complex<double> v, const Part& part) const {
        return v / (part.value * part.value);
    }
};

// The same from the values as typed, each term within its bound.
struct BoundedTerms {
    bool ac = false;
    Bounded omega;

    explicit BoundedTerms(const Network& network)
        : ac(network.analysis == "ac"), omega(typed(2 * wide_pi * typed_wide(network.frequency))) {}

    BoundedComplex j_omega() const { return {{}, omega}; }
    BoundedComplex unit(const Part& part) const {
        if (!ac) return exact({1.0, 0.0});
        const WideComplex unit = unit_phasor(exact_phase(part));
        return {typed(unit.re), typed(unit.im)};
    }
    BoundedComplex per_square(const BoundedComplex& v, const Part& part) const {
        const Bounded value = typed(exact_value(part));
        const Bounded square = value * value;
        return {v.re / square, v.im / square};
    }
};

// db/dp − (dA/dp)·x of one part: the right-hand side whose solution is dx/dp. With `Sizes`, and
// x the magnitudes of the unknowns, the sizes of the terms each row is formed from instead: each
// difference of two unknowns a sum.
template <class Number, class Terms, bool Sizes = false>
std::vector<Number> derivative_rhs(const Network& network, const Part& part, const Terminals& ends,
                                   const std::vector<Number>& x, const Terms& terms) {
    std::vector<Number> g(network.unknowns);
    const auto add = [&g](int i, const Number& value) {
        if (i >= 0) g[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(i)] + value;
    };
    // A current leaving node a and entering node b changes with the parameter at this rate.
    const auto across = [&](const Number& rate) {
        add(ends.a, Sizes ? rate : -rate);
        add(ends.b, rate);
    };
    const auto difference = [&](int p, int q) {
        return Sizes ? value_at(x, p) + value_at(x, q) : value_at(x, p) - value_at(x, q);
    };
    const Number vd = difference(ends.a, ends.b);
    const Number vc = difference(ends.control_positive, ends.control_negative);
    const Number ic = value_at(x, ends.control_branch);
    const auto own = static_cast<std::size_t>(part.branch);
    switch (part.type) {
    case 'R':
        across(-terms.per_square(vd, part));
        break;
    case 'C':
        if (terms.ac) across(terms.j_omega() * vd);
        break;
    case 'L':
        if (terms.ac) g[own] = terms.j_omega() * x[own];
        break;
    case 'G':
        across(vc);
        break;
    case 'E':
        g[own] = vc;
        break;
    case 'F':
        across(ic);
        break;
    case 'H':
        g[own] = ic;
        break;
    case 'I':
        across(terms.unit(part));
        break;
    default:
        g[own] = terms.unit(part);
        break;
    }
    return g;
}

// A right-hand side of bounded terms as the refinement takes it: the values, and their bounds
// as the uncertainty of each row.
TypedVector typed_rhs(const std::vector<BoundedComplex>& g, std::vector<double>& uncertainty) {
    TypedVector rhs;
    uncertainty.clear();
    for (const BoundedComplex& z : g) {
        rhs.value.push_back({nearest_pair(z.re.value), nearest_pair(z.im.value)});
        rhs.magnitude.push_back(static_cast<double>(wide_abs(z.re.value) + wide_abs(z.im.value)));
        rhs.real = rhs.real && z.im.value == 0 && z.im.error == 0;
        uncertainty.push_back(static_cast<double>(z.re.error + z.im.error));
    }
    return rhs;
}

struct SensitivitySettings {
    std::string observe;
    double tolerance = 0.0;
};

struct SensitivityRow {
    const Part* part = nullptr;
    std::optional<Solution> derivative;  // dx/dp, solved with the nominal factorisation
    std::complex<double> value;          // D as solved
    std::optional<Difference> difference;
    double bound = 0.0;  // |D·p|·tolerance
    // The sizes of the terms of the derivative's right-hand side, and (once asked for) the size
    // they reach through the solve.
    std::vector<double> term_sizes;
    std::optional<double> term_scale;
};

// Its derivatives' refinements read the nominal solution and the network's terminals by
// reference: it is built in place and never moved.
struct SensitivityResult {
    std::vector<Terminals> ends;
    std::optional<SteadySolve> nominal;
    std::complex<double> v0;
    std::vector<SensitivityRow> rows;
    double bound_total = 0.0;
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the nominal factorisation
};

SensitivitySettings sensitivity_settings(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "observe", "tolerance"});
    SensitivitySettings settings;
    settings.observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, settings.observe);
    settings.tolerance = study.numeric("tolerance", 0.01);
    if (!(settings.tolerance > 0.0 && settings.tolerance <= 0.5)) {
        fail("Component tolerance must be a fraction in (0, 0.5]");
    }
    const double unknowns = static_cast<double>(network.unknowns);
    if (static_cast<double>(network.parts.size()) * 4.0 * unknowns * unknowns * unknowns > kWorkBudget) {
        fail("Sensitivity cross-check budget exceeded. Use a smaller network.");
    }
    return settings;
}

// Every part's analytic derivative from the nominal factorisation, each with its four-point
// difference of re-solved networks. A derivative's rounding bound carries that of the nominal
// solution its right-hand side is formed from; refined, it is formed from the refined nominal
// solution.
void sensitivities(const Network& network, const SensitivitySettings& settings, SensitivityResult& result) {
    result.ends = terminals(network);
    const std::shared_ptr<Equations> equations = steady_equations(network, result.ends);
    result.nominal.emplace(solve_with(equations, network));
    const FactorizedSystem& factors = equations->factors();
    const Solution& nominal = result.nominal->solution;
    result.conditioning = factors.conditioning();
    result.v0 = voltage(network, nominal.x(), settings.observe);
    result.worst = result.nominal->residual;
    // The double solution within the bounds of its rounding, which every derivative right-hand
    // side but a source's carries.
    const std::vector<BoundedComplex> rounded_x = bounded(as_computed(nominal.x(), nominal.rounding()));
    const DoubleTerms double_terms(network);
    ComplexVector magnitudes;
    for (const std::complex<double>& value : nominal.x()) magnitudes.emplace_back(modulus(value));
    const BoundedTerms bounded_terms(network);
    std::vector<double> uncertainty;
    result.rows.reserve(network.parts.size());
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        SensitivityRow& row = result.rows.emplace_back();
        row.part = &network.parts[k];
        const Terminals& ends = result.ends[k];
        LinearSolution derivative = factors.solve(derivative_rhs(network, *row.part, ends, nominal.x(), double_terms));
        row.value = voltage(network, derivative.x, settings.observe);
        const TypedVector carried = typed_rhs(derivative_rhs(network, *row.part, ends, rounded_x, bounded_terms), uncertainty);
        std::vector<double> rounding = factors.rounding_bounds(derivative.x, carried.magnitude, uncertainty);
        for (const std::complex<double>& size :
             derivative_rhs<std::complex<double>, DoubleTerms, true>(network, *row.part, ends, magnitudes, double_terms)) {
            row.term_sizes.push_back(modulus(size));
        }
        Solution* source = &result.nominal->solution;
        const Part* part = row.part;
        row.derivative.emplace(equations, std::move(derivative.x), std::move(rounding), [&network, part, &ends, source] {
            TypedRhs rhs;
            rhs.b = typed_rhs(derivative_rhs(network, *part, ends, bounded(source->at(Level::refined)), BoundedTerms(network)),
                              rhs.uncertainty);
            return rhs;
        });
        row.difference.emplace(network, k, settings.observe);
        result.worst = worse(worse(result.worst, row.difference->worst()), derivative.residual);
        row.bound = modulus(row.value * row.part->value) * settings.tolerance;
        result.bound_total += row.bound;
    }
}

// What the answer and the chart show, each within its bound.
struct SensitivityShown {
    std::complex<double> v0;
    std::vector<std::complex<double>> derivatives;  // per row
    std::vector<std::complex<double>> differences;
    std::vector<std::optional<std::complex<double>>> normalized;  // where V0 is not zero
    std::vector<double> bounds;
    double bound_total = 0.0;
    std::vector<CrossCheck> checks;  // of each derivative's value against its difference's
    ShownSolution solution;
    DigitCount digits;
};

// A row's derivative as shown and as the check compares it, with how far that lies from the
// exact value.
struct Compared {
    std::complex<double> shown;
    std::complex<double> value;
    double error = 0.0;
};

Compared show_compared(Showing& show, const BoundedComplex& q, std::complex<double> computed, Wide scale) {
    const ShownValue re = show.shown(q.re, computed.real(), scale);
    const ShownValue im = show.shown(q.im, computed.imag(), scale);
    // Twelve digits as shown, fewer by the value itself; a 0 as 0, lying from the value by as much
    // as the value and its bound together.
    const auto compared = [](const ShownValue& part, const Bounded& value) {
        if (part.kind == ShownValue::Kind::zero) return 0.0;
        return part.digits == shown_digits ? part.value : static_cast<double>(value.value);
    };
    const auto error = [](const ShownValue& part, const Bounded& value) {
        return part.kind == ShownValue::Kind::zero ? wide_abs(value.value) + value.error : value.error;
    };
    return {{re.value, im.value},
            {compared(re, q.re), compared(im, q.im)},
            static_cast<double>(error(re, q.re) + error(im, q.im))};
}

// One row's derivative, normalised sensitivity and first-order bound shown in one step.
struct RowShown {
    Compared derivative;
    std::optional<std::complex<double>> normalized;
    double bound = 0.0;
};

// A row's values at one level: the nominal observed voltage, the derivative with the scale it is
// zero on, and the first-order bound |D·p|·t with its scale.
struct RowValues {
    BoundedComplex v0;
    BoundedComplex derivative;
    Wide scale = 0;
    Bounded bound;
    Wide bound_scale = 0;
};

RowValues row_values(const SensitivitySettings& settings, int observed, SensitivityResult& result,
                     SensitivityRow& row, Level level) {
    const BoundedSolution& x = result.nominal->solution.at(level);
    const BoundedSolution& dx = row.derivative->at(level);
    RowValues values;
    values.v0 = at(x, observed);
    values.derivative = at(dx, observed);
    const Bounded p = typed(exact_value(*row.part));
    const Wide size = wide_abs(p.value);
    // A derivative's terms are those of the network's values over the parameter's: where the
    // network's values do not move with the parameter it is zero on their scale.
    values.scale = size > 0 ? std::max(solution_scale(dx), solution_scale(x) / size) : solution_scale(dx);
    // Refined, also the terms of its right-hand side as the solve carries them: where they
    // cancel (the voltages across a part no current flows through), the derivative is zero on
    // their scale, which the voltages over the parameter can fall far below.
    if (level == Level::refined) {
        if (!row.term_scale) {
            ComplexVector sizes(row.term_sizes.begin(), row.term_sizes.end()), y, reached;
            result.nominal->solution.equations().factors().substitute(sizes, y, reached, false);
            row.term_scale = 0.0;
            for (const std::complex<double>& z : reached) row.term_scale = std::max(*row.term_scale, modulus(z));
        }
        values.scale = std::max(values.scale, static_cast<Wide>(*row.term_scale));
    }
    const Bounded tolerance = typed(typed_wide(settings.tolerance));
    values.bound = magnitude(values.derivative) * Bounded{size, p.error} * tolerance;
    // A modulus sums the terms of both parts, and its bound both parts' bounds: a derivative zero
    // on its scale has a bound zero on this.
    const Wide parts = result.nominal->solution.network().analysis == "ac" ? 2 : 1;
    values.bound_scale = parts * values.scale * size * tolerance.value;
    return values;
}

RowShown show_row(const Network& network, const SensitivitySettings& settings, SensitivityResult& result,
                  SensitivityRow& row, bool defined, DigitCount& count) {
    const int observed = index(network, settings.observe);
    return shown_in_one_step(count, [&](Showing& show) {
        const Solution& derivative = *row.derivative;
        if (show.level() == Level::rounding && !rounding_at_scale(derivative.x(), derivative.rounding()) &&
            show.give_up()) {
            return RowShown{};
        }
        const RowValues values = row_values(settings, observed, result, row, show.level());
        const Bounded p = typed(exact_value(*row.part));
        RowShown shown;
        shown.derivative = show_compared(show, values.derivative, row.value, values.scale);
        if (defined) {
            shown.normalized = show(values.derivative * BoundedComplex{p, {}} / values.v0,
                                    row.value * row.part->value / result.v0,
                                    values.scale * wide_abs(p.value) / modulus_bound(values.v0));
        }
        shown.bound = show(values.bound, row.bound, values.bound_scale);
        return shown;
    });
}

// A row's difference shown in one step, and as the check compares it. A difference its double
// solves' rounding would show as 0, though rounding reaches it, is refined: the derivative it
// checks may lie far below the voltages whose rounding that bound carries.
Compared show_difference(Difference& difference, DigitCount& count) {
    return shown_in_one_step(count, [&](Showing& show) {
        const Difference::Value value = difference.at(show.level());
        if (show.level() == Level::rounding && (value.undecided || (!value.exact && show.zero(value.value, value.scale))) &&
            show.give_up()) {
            return Compared{};
        }
        return show_compared(show, value.value, difference.estimate(), value.scale);
    });
}

SensitivityShown show_sensitivities(const Network& network, const SensitivitySettings& settings,
                                    SensitivityResult& result) {
    SensitivityShown shown_values;
    DigitCount& count = shown_values.digits;
    const int observed = index(network, settings.observe);
    Solution& nominal = result.nominal->solution;
    shown_values.v0 = shown_in_one_step(count, [&](Showing& show) {
        const BoundedSolution& x = nominal.at(show.level());
        return show(at(x, observed), result.v0, solution_scale(x));
    });
    const bool defined = shown_values.v0 != 0.0;
    for (SensitivityRow& row : result.rows) {
        const RowShown shown = show_row(network, settings, result, row, defined, count);
        const Compared difference = show_difference(*row.difference, count);
        shown_values.derivatives.push_back(shown.derivative.shown);
        shown_values.differences.push_back(difference.shown);
        shown_values.checks.push_back(
            cross_check(shown.derivative.value, shown.derivative.error, difference.value, difference.error));
        shown_values.normalized.push_back(shown.normalized);
        shown_values.bounds.push_back(shown.bound);
    }
    shown_values.bound_total = shown_in_one_step(count, [&](Showing& show) {
        Bounded total;
        Wide scale = 0;
        for (SensitivityRow& row : result.rows) {
            const RowValues values = row_values(settings, observed, result, row, show.level());
            total = total + values.bound;
            scale += values.bound_scale;
        }
        return show(total, result.bound_total, scale);
    });
    shown_values.solution = shown_in_one_step(count, [&](Showing& show) { return show_solution(show, nominal); });
    return shown_values;
}

void write_sensitivity_row(JsonWriter& out, const SensitivityRow& row, const SensitivityShown& shown_values,
                           std::size_t k) {
    out.begin_object().key("absolute_derivative");
    write_complex(out, shown_values.derivatives[k]);
    out.member("component", row.part->name).key("cross_check");
    write_finite(out, shown_values.checks[k].relative);
    out.key("cross_check_tolerance");
    write_finite(out, shown_values.checks[k].tolerance);
    out.key("finite_difference");
    write_complex(out, shown_values.differences[k]);
    out.key("first_order_bound_v");
    write_finite(out, shown_values.bounds[k]);
    out.key("normalized_sensitivity");
    if (shown_values.normalized[k]) {
        write_complex(out, *shown_values.normalized[k]);
    } else {
        out.null();
    }
    out.key("parameter");
    write_finite(out, row.part->value);
    out.end_object();
}

void write_sensitivity_chart(JsonWriter out, const Network& network, const SensitivityResult& result,
                             const SensitivityShown& shown_values) {
    const auto middle = [&shown_values](JsonWriter& w) {
        w.key("first_order_bound_v");
        write_finite(w, shown_values.bound_total);
    };
    const auto last = [&](JsonWriter& w) {
        w.key("sensitivities").begin_array();
        for (std::size_t k = 0; k < result.rows.size(); ++k) write_sensitivity_row(w, result.rows[k], shown_values, k);
        w.end_array();
    };
    write_network_chart(out, network, shown_values.solution.nodes, branch_rows(network, shown_values.solution.branches),
                        middle, last);
}

std::string sensitivity_answer(const SensitivitySettings& settings, const SensitivityResult& result,
                               const SensitivityShown& shown_values) {
    std::string answer =
        "Local sensitivities of V(" + settings.observe + ") = " + complex_text(shown_values.v0) + " V\n";
    for (std::size_t k = 0; k < result.rows.size(); ++k) {
        answer += "dV/d(" + result.rows[k].part->name + ") = " + complex_text(shown_values.derivatives[k]) +
                  " V per SI-unit parameter\n";
    }
    answer += "\nFirst-order worst-direction voltage-change estimate for simultaneous \u00b1" +
              format(settings.tolerance * 100.0, 12) + "% parameter changes: " + format(shown_values.bound_total, 12) +
              " V.";
    return answer;
}

SolutionBundle sensitivity_report(const Network& network, const SensitivitySettings& settings,
                                  SensitivityResult& result) {
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "component_sensitivity";
    const SensitivityShown shown_values = show_sensitivities(network, settings, result);
    bundle.answer = sensitivity_answer(settings, result, shown_values);
    bundle.steps = {
        {"IMPLICIT_SENSITIVITY",
         "Differentiate the modified-nodal equations with respect to one real component parameter while keeping all "
         "other parameters fixed.",
         "A\u00b7(dx/dp) = db/dp \u2212 (dA/dp)\u00b7x"},
        {"REUSED_SENSITIVITY_LU",
         "Solve each derivative right-hand side with the nominal LU factorization. AC source derivatives vary "
         "magnitude, not phase.",
         std::to_string(network.parts.size()) + " parameter derivatives"},
        {"SENSITIVITY_FOUR_POINT_CHECK",
         "Independently perturb each parameter at \u22122h, \u2212h, +h and +2h; solve four full networks and compare "
         "the fourth-order central difference.",
         "f\u2032(p) \u2248 [f(p\u22122h) \u2212 8f(p\u2212h) + 8f(p+h) \u2212 f(p+2h)]/(12h)"},
        {"FIRST_ORDER_TOLERANCE",
         "Sum magnitudes of local derivative contributions for the stated fractional parameter tolerance. This is a "
         "local linearization, not a rigorous global tolerance bound or probability distribution.",
         "estimated |\u0394V| \u2264 sum |(dV/dp)\u00b7p|\u00b7tolerance = " + format(shown_values.bound_total, 12) + " V"},
    };
    bundle.assumptions = {
        "DC/AC ideal linear component parameters; source phase is held fixed. Capacitance and inductance sensitivity "
        "is zero in ideal DC steady state.",
        "The estimate includes source amplitudes and dependent-source gains as well as passive values. A zero nominal "
        "parameter receives zero fractional tolerance, though its absolute derivative is still shown.",
        "Near-zero outputs have undefined normalized sensitivity. Large tolerances or nearly singular networks can "
        "invalidate first-order predictions. Finite-difference cancellation can fail the numerical check.",
    };
    warn_if_ill_conditioned(bundle, result.conditioning);
    warn_fewer_digits(bundle, shown_values.digits, result.conditioning);
    double worst = result.worst;
    for (const CrossCheck& check : shown_values.checks) worst = worse(worst, check.normalized());
    study_verification(bundle, worst, "analytic MNA derivatives versus perturbed networks",
                       "Four independent perturbation solves per parameter", kTolerance);
    write_sensitivity_chart(bundle.visual.writer(), network, result, shown_values);
    return bundle;
}

}  // namespace

SolutionBundle sensitivity_study(const Network& network, const Json& study) {
    const SensitivitySettings settings = sensitivity_settings(network, study);
    SensitivityResult result;
    sensitivities(network, settings, result);
    SolutionBundle bundle = sensitivity_report(network, settings, result);
    append_equations(bundle, *result.nominal->solution.shared_equations());
    return bundle;
}

}  // namespace vantrel::workbench
