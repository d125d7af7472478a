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
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr double kTolerance = 2e-5;
constexpr double kWorkBudget = 1.2e7;
// Each perturbed solve rounds the observed voltage at about the rounding of the network's
// largest node voltage; divided by the step, that noise stays far below this fraction of the
// largest node voltage over the step. A part with no influence on the observed voltage leaves
// both estimates at that noise, so they are compared against this floor rather than each other.
constexpr double kNoiseFloor = 1e-7;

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

struct Difference {
    std::complex<double> estimate;
    double worst = 0.0;
};

// The four-point central difference of V(observe) in the part's value, each point a verified
// operating point. The symmetric pairs are subtracted first, so that a parameter that does not
// move the observed voltage gives exactly zero.
Difference central_difference(const Network& network, std::size_t k, double h, const std::string& observe) {
    Network perturbed = network;
    const double p = network.parts[k].value;
    std::complex<double> at[4];
    double worst = 0.0;
    const double offsets[4] = {-2.0, -1.0, 1.0, 2.0};
    for (int i = 0; i < 4; ++i) {
        perturbed.parts[k].value = offsets[i] * h + p;
        const OperatingPoint point = operating_point(perturbed);
        worst = worse(worst, point.worst);
        at[i] = voltage(perturbed, point.x, observe);
    }
    const std::complex<double> sum = (at[0] - at[3]) + 8.0 * (at[2] - at[1]);
    return {{sum.real() / (12.0 * h), sum.imag() / (12.0 * h)}, worst};
}

}  // namespace

SolutionBundle sensitivity_study(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "observe", "tolerance"});
    const std::string observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, observe);
    const double tolerance = study.numeric("tolerance", 0.01);
    if (!(tolerance > 0.0 && tolerance <= 0.5)) fail("Component tolerance must be a fraction in (0, 0.5]");
    const double unknowns = static_cast<double>(network.unknowns);
    if (static_cast<double>(network.parts.size()) * 4.0 * unknowns * unknowns * unknowns > kWorkBudget) {
        fail("Sensitivity cross-check budget exceeded. Use a smaller network.");
    }

    StampedSystem system = stamp(network, Memory{});
    const FactorizedSystem factors(std::move(system.matrix));
    const LinearSolution nominal = factors.solve(system.rhs);
    const ComplexVector& x = nominal.x;
    const std::complex<double> v0 = voltage(network, x, observe);
    const double volts = network_scales(network, x).volts;
    double worst = nominal.residual;

    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "component_sensitivity";
    std::string answer = "Local sensitivities of V(" + observe + ") = " + complex_text(v0) + " V\n";
    const std::vector<Terminals> ends = terminals(network);
    std::vector<Json> rows;
    double bound_total = 0.0;
    for (std::size_t k = 0; k < network.parts.size(); ++k) {
        const Part& part = network.parts[k];
        const double p = part.value;
        const LinearSolution derivative = factors.solve(derivative_rhs(network, part, ends[k], x));
        const std::complex<double> d = voltage(network, derivative.x, observe);
        const double h = p != 0.0 ? std::fabs(p) * 0.001 : 1e-4;
        const Difference difference = central_difference(network, k, h, observe);
        const std::complex<double> f = difference.estimate;
        const double compared = std::max({modulus(f), modulus(d), 1e-9, kNoiseFloor * volts / h});
        const double cross = modulus(d - f) / compared;
        worst = worse(worse(worse(worst, difference.worst), cross), derivative.residual);
        const double bound = modulus(d * p) * tolerance;
        bound_total += bound;

        Json::Object row;
        row.emplace("component", Json(part.name));
        row.emplace("parameter", Json(p));
        row.emplace("absolute_derivative", complex_json(d));
        row.emplace("finite_difference", complex_json(f));
        row.emplace("normalized_sensitivity", modulus(v0) > 1e-12 ? complex_json(d * p / v0) : Json(nullptr));
        row.emplace("first_order_bound_v", Json(bound));
        row.emplace("cross_check", Json(cross));
        rows.emplace_back(std::move(row));
        answer += "dV/d(" + part.name + ") = " + complex_text(d) + " V per SI-unit parameter\n";
    }
    answer += "\nFirst-order worst-direction voltage-change estimate for simultaneous \u00b1" +
              format(tolerance * 100.0, 12) + "% parameter changes: " + format(bound_total, 12) + " V.";
    bundle.answer = std::move(answer);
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
         "estimated |\u0394V| \u2264 sum |(dV/dp)\u00b7p|\u00b7tolerance = " + format(bound_total, 12) + " V"},
    };
    bundle.assumptions = {
        "DC/AC ideal linear component parameters; source phase is held fixed. Capacitance and inductance sensitivity "
        "is zero in ideal DC steady state.",
        "The estimate includes source amplitudes and dependent-source gains as well as passive values. A zero nominal "
        "parameter receives zero fractional tolerance, though its absolute derivative is still shown.",
        "Near-zero outputs have undefined normalized sensitivity. Large tolerances or nearly singular networks can "
        "invalidate first-order predictions. Finite-difference cancellation can fail the numerical check.",
    };
    study_verification(bundle, worst, "analytic MNA derivatives versus perturbed networks",
                       "Four independent perturbation solves per parameter", kTolerance);

    Json::Object chart;
    chart.emplace("kind", Json("network"));
    chart.emplace("analysis", Json(network.analysis));
    chart.emplace("nodes", Json(node_rows(network, x)));
    chart.emplace("branches", Json(replay(network, x, Memory{}, true).rows));
    chart.emplace("points", Json(Json::Array{}));
    chart.emplace("sensitivities", Json(std::move(rows)));
    chart.emplace("first_order_bound_v", Json(bound_total));
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
