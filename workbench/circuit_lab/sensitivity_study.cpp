#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 2e-5;
constexpr double kWorkBudget = 1.2e7;

// db/dp − (dA/dp)·x of one part: the right-hand side whose solution is dx/dp.
ComplexVector derivative_rhs(const Network& network, const Part& part, const Terminals& ends, const ComplexVector& x) {
    ComplexVector g(network.unknowns);
    const auto add = [&g](int i, std::complex<double> value) {
        if (i >= 0) g[static_cast<std::size_t>(i)] += value;
    };
    // A current leaving node a and entering node b changes with the parameter at this rate.
    const auto across = [&](std::complex<double> rate) {
        add(ends.a, -rate);
        add(ends.b, rate);
    };
    const bool ac = network.analysis == "ac";
    const double omega = 2.0 * std::numbers::pi * network.frequency;
    const std::complex<double> vd = value_at(x, ends.a) - value_at(x, ends.b);
    const std::complex<double> vc = value_at(x, ends.control_positive) - value_at(x, ends.control_negative);
    const std::complex<double> ic = value_at(x, ends.control_branch);
    const auto own = static_cast<std::size_t>(part.branch);
    std::complex<double> unit(1.0, 0.0);
    if (ac) unit = std::polar(1.0, part.phase_degrees * std::numbers::pi / 180.0);
    switch (part.type) {
    case 'R':
        across(-vd / (part.value * part.value));
        break;
    case 'C':
        if (ac) across(std::complex<double>(0.0, omega) * vd);
        break;
    case 'L':
        if (ac) g[own] = std::complex<double>(0.0, omega) * x[own];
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
        across(unit);
        break;
    default:
        g[own] = unit;
        break;
    }
    return g;
}

// The rounding of one derivative: of its own solve and coefficients, and of the nominal
// solution's rounding `correction` carried through the part's right-hand side (none for a
// source, whose right-hand side does not depend on the solution). A derivative that is exactly
// zero comes out as this.
double derivative_rounding(const Network& network, const FactorizedSystem& factors, std::size_t k,
                           const std::vector<Terminals>& ends, const ComplexVector& g, const ComplexVector& dx,
                           const ComplexVector& correction, const std::string& observe) {
    const Part& part = network.parts[k];
    double rounding =
        solve_rounding(network, factors, g, dx, observe) + coefficient_rounding(network, factors, g, dx, observe);
    if (part.type != 'V' && part.type != 'I') {
        const ComplexVector carried = factors.solve(derivative_rhs(network, part, ends[k], correction)).x;
        rounding += modulus(voltage(network, carried, observe));
    }
    return rounding;
}

struct SensitivitySettings {
    std::string observe;
    double tolerance = 0.0;
};

struct SensitivityRow {
    const Part* part = nullptr;
    std::complex<double> derivative;
    Difference difference;
    CrossCheck check;
    double bound = 0.0;  // |D·p|·tolerance
};

struct SensitivityResult {
    ComplexVector x;  // the nominal solution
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

// Every part's analytic derivative from the nominal factorisation, each checked against a
// four-point difference whose step and allowance follow the measured rounding of the voltages.
SensitivityResult sensitivities(const Network& network, const SensitivitySettings& settings) {
    StampedSystem system = stamp(network, Memory{});
    const FactorizedSystem factors(std::move(system.matrix), system.stamped);
    const LinearSolution nominal = factors.solve(system.rhs);
    SensitivityResult result;
    result.conditioning = factors.conditioning();
    result.x = nominal.x;
    result.v0 = voltage(network, nominal.x, settings.observe);
    result.worst = nominal.residual;
    const double rounding = solve_rounding(network, factors, system.rhs, nominal.x, settings.observe);
    // The nominal solution's rounding, which every derivative right-hand side but a source's carries.
    const ComplexVector correction = refinement(factors, system.rhs, nominal.x);
    const double size = std::max(modulus(result.v0), network_scales(network, nominal.x).volts);
    const std::vector<Terminals> ends = terminals(network);
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        SensitivityRow row;
        row.part = &network.parts[k];
        const ComplexVector g = derivative_rhs(network, *row.part, ends[k], nominal.x);
        const LinearSolution derivative = factors.solve(g);
        row.derivative = voltage(network, derivative.x, settings.observe);
        const double h = difference_step(row.part->value, rounding, size);
        row.difference = central_difference(network, k, h, settings.observe);
        row.check = cross_check(row.derivative, derivative_rounding(network, factors, k, ends, g, derivative.x,
                                                                    correction, settings.observe),
                                row.difference);
        result.worst = worse(worse(result.worst, row.difference.worst), row.check.normalized());
        result.worst = worse(result.worst, derivative.residual);
        row.bound = modulus(row.derivative * row.part->value) * settings.tolerance;
        result.bound_total += row.bound;
        result.rows.push_back(row);
    }
    return result;
}

void write_sensitivity_row(JsonWriter& out, const SensitivityRow& row, std::complex<double> v0) {
    const double p = row.part->value;
    out.begin_object().key("absolute_derivative");
    write_complex(out, row.derivative);
    out.member("component", row.part->name).key("cross_check");
    write_finite(out, row.check.relative);
    out.key("cross_check_tolerance");
    write_finite(out, row.check.tolerance);
    out.key("finite_difference");
    write_complex(out, row.difference.estimate);
    out.key("first_order_bound_v");
    write_finite(out, row.bound);
    out.key("normalized_sensitivity");
    if (modulus(v0) > 1e-12) {
        write_complex(out, row.derivative * p / v0);
    } else {
        out.null();
    }
    out.key("parameter");
    write_finite(out, p);
    out.end_object();
}

void write_sensitivity_chart(JsonWriter out, const Network& network, const SensitivityResult& result) {
    const auto middle = [&result](JsonWriter& w) {
        w.key("first_order_bound_v");
        write_finite(w, result.bound_total);
    };
    const auto last = [&result](JsonWriter& w) {
        w.key("sensitivities").begin_array();
        for (const SensitivityRow& row : result.rows) write_sensitivity_row(w, row, result.v0);
        w.end_array();
    };
    write_network_chart(out, network, result.x, replay(network, result.x, Memory{}, true).rows, middle, last);
}

// The bound's text with the digits the nominal factorisation leaves reliable.
std::string bound_text(const SensitivityResult& result) {
    return format(reliable(result.bound_total, result.conditioning.digits), 12);
}

std::string sensitivity_answer(const SensitivitySettings& settings, const SensitivityResult& result) {
    const auto shown = [&result](std::complex<double> value) {
        return complex_text(reliable(value, result.conditioning.digits));
    };
    std::string answer = "Local sensitivities of V(" + settings.observe + ") = " + shown(result.v0) + " V\n";
    for (const SensitivityRow& row : result.rows) {
        answer += "dV/d(" + row.part->name + ") = " + shown(row.derivative) + " V per SI-unit parameter\n";
    }
    answer += "\nFirst-order worst-direction voltage-change estimate for simultaneous \u00b1" +
              format(settings.tolerance * 100.0, 12) + "% parameter changes: " + bound_text(result) + " V.";
    return answer;
}

SolutionBundle sensitivity_report(const Network& network, const SensitivitySettings& settings,
                                  const SensitivityResult& result) {
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "component_sensitivity";
    bundle.answer = sensitivity_answer(settings, result);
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
         "estimated |\u0394V| \u2264 sum |(dV/dp)\u00b7p|\u00b7tolerance = " + bound_text(result) + " V"},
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
    study_verification(bundle, result.worst, "analytic MNA derivatives versus perturbed networks",
                       "Four independent perturbation solves per parameter", kTolerance);
    write_sensitivity_chart(bundle.visual.writer(), network, result);
    return bundle;
}

}  // namespace

SolutionBundle sensitivity_study(const Network& network, const Json& study) {
    const SensitivitySettings settings = sensitivity_settings(network, study);
    return sensitivity_report(network, settings, sensitivities(network, settings));
}

}  // namespace vantrel::workbench
