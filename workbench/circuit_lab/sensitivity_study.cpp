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

// db/dp − (dA/dp)·x of one part: the right-hand side whose solution is dx/dp.
template <class Number, class Terms>
std::vector<Number> derivative_rhs(const Network& network, const Part& part, const Terminals& ends,
                                   const std::vector<Number>& x, const Terms& terms) {
    std::vector<Number> g(network.unknowns);
    const auto add = [&g](int i, const Number& value) {
        if (i >= 0) g[static_cast<std::size_t>(i)] = g[static_cast<std::size_t>(i)] + value;
    };
    // A current leaving node a and entering node b changes with the parameter at this rate.
    const auto across = [&](const Number& rate) {
        add(ends.a, -rate);
        add(ends.b, rate);
    };
    const Number vd = value_at(x, ends.a) - value_at(x, ends.b);
    const Number vc = value_at(x, ends.control_positive) - value_at(x, ends.control_negative);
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
    std::complex<double> derivative;
    double rounding = 0.0;    // the bound of the derivative's rounding
    bool at_scale = true;     // whether dx/dp's rounding is at its scale (rounding_at_scale)
    ComplexVector solution;   // dx/dp as solved
    Difference difference;
    double bound = 0.0;  // |D·p|·tolerance
};

struct SensitivityResult {
    ComplexVector x;  // the nominal solution
    std::vector<double> rounding;
    std::complex<double> v0;
    std::vector<SensitivityRow> rows;
    double bound_total = 0.0;
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the nominal factorisation
    std::shared_ptr<const FactorizedSystem> factors;  // the nominal factorisation, for a refinement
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

// Every part's analytic derivative from the nominal factorisation, each checked against a
// four-point difference of re-solved networks within the bounds of their rounding.
SensitivityResult sensitivities(const Network& network, const SensitivitySettings& settings) {
    StampedSystem system = stamp(network, Memory{});
    SensitivityResult result;
    result.factors = std::make_shared<const FactorizedSystem>(std::move(system.matrix), system.stamped);
    const FactorizedSystem& factors = *result.factors;
    const LinearSolution nominal = factors.solve(system.rhs);
    result.conditioning = factors.conditioning();
    result.x = nominal.x;
    result.v0 = voltage(network, nominal.x, settings.observe);
    result.worst = nominal.residual;
    const std::vector<Terminals> ends = terminals(network);
    result.rounding = factors.rounding_bounds(nominal.x, forcing_sizes(network, ends, std::vector<double>(network.parts.size())));
    // The double solution within the bounds of its rounding, which every derivative right-hand
    // side but a source's carries.
    const std::vector<BoundedComplex> rounded_x = bounded(as_computed(nominal.x, result.rounding));
    const int observed = index(network, settings.observe);
    const DoubleTerms double_terms(network);
    const BoundedTerms bounded_terms(network);
    std::vector<double> uncertainty;
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        SensitivityRow row;
        row.part = &network.parts[k];
        LinearSolution derivative = factors.solve(derivative_rhs(network, *row.part, ends[k], nominal.x, double_terms));
        row.derivative = voltage(network, derivative.x, settings.observe);
        const TypedVector carried = typed_rhs(derivative_rhs(network, *row.part, ends[k], rounded_x, bounded_terms), uncertainty);
        const std::vector<double> rounding = factors.rounding_bounds(derivative.x, carried.magnitude, uncertainty);
        row.rounding = observed < 0 ? 0.0 : rounding[static_cast<std::size_t>(observed)];
        row.at_scale = rounding_at_scale(derivative.x, rounding);
        row.solution = std::move(derivative.x);
        row.difference = central_difference(network, k, difference_step(row.part->value), settings.observe);
        result.worst = worse(worse(result.worst, row.difference.worst), derivative.residual);
        row.bound = modulus(row.derivative * row.part->value) * settings.tolerance;
        result.bound_total += row.bound;
        result.rows.push_back(std::move(row));
    }
    return result;
}

// The study's values from bounded ones: the nominal voltage and per row the derivative and the
// difference; the nominal solution where refined.
struct SensitivityValues {
    std::optional<BoundedSolution> nominal;
    BoundedComplex v0;
    std::vector<BoundedComplex> derivatives;
    std::vector<BoundedComplex> differences;
};

// Every row's difference as its double solves computed it, within the bound of their rounding,
// or refined where that left it fewer than 12 digits.
std::vector<BoundedComplex> bounded_differences(const SensitivityResult& result) {
    std::vector<BoundedComplex> differences;
    for (const SensitivityRow& row : result.rows) {
        const Difference& d = row.difference;
        differences.push_back(d.refined ? *d.refined : within(d.estimate, d.noise));
    }
    return differences;
}

// The values as the double solves computed them, within the bounds of their rounding.
SensitivityValues computed_values(const Network& network, const SensitivitySettings& settings,
                                  const SensitivityResult& result) {
    SensitivityValues values;
    const int observed = index(network, settings.observe);
    values.v0 = within(result.v0, observed < 0 ? 0.0 : result.rounding[static_cast<std::size_t>(observed)]);
    for (const SensitivityRow& row : result.rows) values.derivatives.push_back(within(row.derivative, row.rounding));
    values.differences = bounded_differences(result);
    return values;
}

// The same refined from the values as typed (each difference as bounded_differences has it).
SensitivityValues refined_values(const Network& network, const SensitivitySettings& settings,
                                 const SensitivityResult& result) {
    const std::vector<Terminals> ends = terminals(network);
    const TypedMatrix equations = typed_matrix(network, ends);
    Refiner refiner(*result.factors, equations);
    SensitivityValues values;
    values.nominal = refiner.solve(TypedForcing(network, ends).steady(), result.x);
    const std::vector<BoundedComplex> x = bounded(*values.nominal);
    const int observed = index(network, settings.observe);
    const BoundedTerms terms(network);
    values.v0 = at(x, observed);
    std::vector<double> uncertainty;
    for (std::size_t k = 0; k < result.rows.size(); ++k) {
        const SensitivityRow& row = result.rows[k];
        const TypedVector g = typed_rhs(derivative_rhs(network, *row.part, ends[k], x, terms), uncertainty);
        values.derivatives.push_back(at(refiner.solve(g, row.solution, uncertainty), observed));
    }
    values.differences = bounded_differences(result);
    return values;
}

// What the answer and the chart show, each within its bound.
struct SensitivityShown {
    std::complex<double> v0;
    std::vector<std::complex<double>> derivatives;  // per row
    std::vector<std::complex<double>> differences;
    std::vector<std::optional<std::complex<double>>> normalized;  // where V0 is not zero
    std::vector<double> bounds;
    double bound_total = 0.0;
    std::vector<CrossCheck> checks;  // of each shown derivative against its shown difference
    ShownSolution solution;
    DigitCount digits;
};

void show_values(const SensitivitySettings& settings, const SensitivityResult& result,
                 const SensitivityValues& values, SensitivityShown& shown_values) {
    DigitCount& count = shown_values.digits;
    shown_values.v0 = shown(values.v0, result.v0, count);
    const bool defined = shown_values.v0 != 0.0;
    const Bounded tolerance = typed(typed_wide(settings.tolerance));
    Bounded total;
    for (std::size_t k = 0; k < result.rows.size(); ++k) {
        const SensitivityRow& row = result.rows[k];
        const Bounded p = typed(exact_value(*row.part));
        shown_values.derivatives.push_back(shown(values.derivatives[k], row.derivative, count));
        shown_values.differences.push_back(shown(values.differences[k], row.difference.estimate, count));
        const auto error = [](const BoundedComplex& z) { return static_cast<double>(z.re.error + z.im.error); };
        shown_values.checks.push_back(cross_check(shown_values.derivatives.back(), error(values.derivatives[k]),
                                                  shown_values.differences.back(), error(values.differences[k])));
        shown_values.normalized.push_back(
            defined ? std::optional(shown(values.derivatives[k] * BoundedComplex{p, {}} / values.v0,
                                          row.derivative * row.part->value / result.v0, count))
                    : std::nullopt);
        const Bounded bound = magnitude(values.derivatives[k]) * Bounded{wide_abs(p.value), p.error} * tolerance;
        shown_values.bounds.push_back(shown(bound, row.bound, count));
        total = total + bound;
    }
    shown_values.bound_total = shown(total, result.bound_total, count);
}

// The values shown from the double solves where their rounding bounds grant every value 12
// digits, else refined.
SensitivityShown show_sensitivities(const Network& network, const SensitivitySettings& settings,
                                    const SensitivityResult& result) {
    const std::vector<Terminals> ends = terminals(network);
    bool at_scale = true;
    for (const SensitivityRow& row : result.rows) at_scale = at_scale && row.at_scale;
    SensitivityShown shown_values;
    show_values(settings, result, computed_values(network, settings, result), shown_values);
    std::optional<ShownSolution> solution =
        shown_values.digits.fewest() < shown_digits || !at_scale
            ? std::nullopt
            : shown_within_rounding(network, ends, result.x, result.rounding, shown_values.digits);
    if (solution) {
        shown_values.solution = std::move(*solution);
        return shown_values;
    }
    shown_values = SensitivityShown{};
    const SensitivityValues refined = refined_values(network, settings, result);
    show_values(settings, result, refined, shown_values);
    shown_values.solution = shown_refined(network, ends, *refined.nominal, result.x, shown_values.digits);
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
                                  const SensitivityResult& result) {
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
    return sensitivity_report(network, settings, sensitivities(network, settings));
}

}  // namespace vantrel::workbench
