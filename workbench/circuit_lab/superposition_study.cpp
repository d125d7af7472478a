#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "workbench/circuit_lab/refinement.hpp"
#include "workbench/circuit_lab/replay.hpp"
#include "workbench/circuit_lab/reporting.hpp"
#include "workbench/circuit_lab/solver.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

constexpr std::size_t kMostSources = 16;

struct Contribution {
    std::size_t source = 0;  // part index
    LinearSolution response;
    std::vector<double> rounding;  // the bound of the response's rounding
    ReplayResult check;
    std::complex<double> observed;
};

struct Superposition {
    std::string observe;
    std::vector<std::size_t> sources;
    LinearSolution all;
    std::vector<double> all_rounding;
    std::vector<Contribution> contributions;
    ComplexVector sum;
    ReplayResult check;  // of the all-sources solution
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the one factorisation
};

Superposition superposition_settings(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "observe"});
    Superposition result;
    result.observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, result.observe);
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const char type = network.parts[p].type;
        if (type == 'V' || type == 'I') result.sources.push_back(p);
    }
    if (result.sources.empty() || result.sources.size() > kMostSources) {
        fail("Superposition needs 1\u201316 independent sources");
    }
    return result;
}

// Every source's response from the one factorisation (source values enter only the right-hand
// side), each replayed within the bounds of its rounding, and their sum against the all-sources
// solution.
void superpose(const Network& network, Superposition& result) {
    StampedSystem system = stamp(network, Memory{});
    const FactorizedSystem factors(std::move(system.matrix), system.stamped);
    result.all = factors.solve(system.rhs);
    result.conditioning = factors.conditioning();
    const std::vector<Terminals> ends = terminals(network);
    const std::vector<double> state(network.parts.size(), 0.0);
    result.all_rounding = factors.rounding_bounds(result.all.x, forcing_sizes(network, ends, state));
    // Per unknown, the sum of the rounding bounds of every compared double value.
    std::vector<double> allowance = result.all_rounding;
    result.worst = result.all.residual;
    result.sum.assign(network.unknowns, {});
    std::vector<ComplexVector> responses;
    for (const std::size_t s : result.sources) {
        Contribution contribution;
        contribution.source = s;
        const Network single = single_source(network, result.sources, s);
        const ComplexVector b = stamp(single, Memory{}).rhs;
        contribution.response = factors.solve(b);
        const ComplexVector& x = contribution.response.x;
        contribution.rounding = factors.rounding_bounds(x, forcing_sizes(single, ends, state));
        for (std::size_t i = 0; i < allowance.size(); ++i) allowance[i] += contribution.rounding[i];
        contribution.check = replay(single, ends, x, state, false, contribution.rounding);
        result.worst = worse(worse(result.worst, contribution.response.residual), replay_worst(contribution.check));
        for (std::size_t i = 0; i < result.sum.size(); ++i) result.sum[i] += x[i];
        contribution.observed = voltage(network, x, result.observe);
        responses.push_back(x);
        result.contributions.push_back(std::move(contribution));
    }
    result.check = replay(network, ends, result.all.x, state, false, result.all_rounding);
    const double mismatch = superposition_mismatch(network, responses, result.all.x, allowance);
    result.worst = worse(worse(result.worst, mismatch), replay_worst(result.check));
}

// What the answer and the chart show, each within its bound.
struct SuperpositionShown {
    std::vector<std::complex<double>> observed;  // per contribution
    std::vector<ComplexVector> nodes;            // per contribution
    std::complex<double> sum;
    std::complex<double> all;
    ShownSolution solution;
    DigitCount digits;
};

// The values shown from bounded solutions: every response's and the all-sources one.
void show_values(const Network& network, const Superposition& result, const std::vector<BoundedSolution>& responses,
                 const BoundedSolution& all, SuperpositionShown& shown_values) {
    DigitCount& count = shown_values.digits;
    const std::vector<Terminals> ends = terminals(network);
    const int observed = index(network, result.observe);
    BoundedComplex sum;
    for (std::size_t c = 0; c < result.contributions.size(); ++c) {
        const Contribution& contribution = result.contributions[c];
        const BoundedComplex value = at(bounded(responses[c]), observed);
        shown_values.observed.push_back(shown(value, contribution.observed, count));
        shown_values.nodes.push_back(shown_refined(network, ends, responses[c], contribution.response.x, count).nodes);
        sum = sum + value;
    }
    shown_values.sum = shown(sum, voltage(network, result.sum, result.observe), count);
    shown_values.all = shown(at(bounded(all), observed), voltage(network, result.all.x, result.observe), count);
    shown_values.solution = shown_refined(network, ends, all, result.all.x, count);
}

// The values shown from the double solves where their rounding bounds grant every value 12
// digits, else refined.
SuperpositionShown show_superposition(const Network& network, const Superposition& result) {
    std::vector<BoundedSolution> responses;
    for (const Contribution& contribution : result.contributions) {
        responses.push_back(as_computed(contribution.response.x, contribution.rounding));
    }
    bool at_scale = rounding_at_scale(result.all.x, result.all_rounding);
    for (const Contribution& contribution : result.contributions) {
        at_scale = at_scale && rounding_at_scale(contribution.response.x, contribution.rounding);
    }
    SuperpositionShown shown_values;
    if (at_scale) {
        show_values(network, result, responses, as_computed(result.all.x, result.all_rounding), shown_values);
        if (shown_values.digits.fewest() == shown_digits) return shown_values;
    }
    StampedSystem system = stamp(network, Memory{});
    const FactorizedSystem factors(std::move(system.matrix), system.stamped);
    const std::vector<Terminals> ends = terminals(network);
    const TypedMatrix equations = typed_matrix(network, ends);
    Refiner refiner(factors, equations);
    for (std::size_t c = 0; c < result.contributions.size(); ++c) {
        const Contribution& contribution = result.contributions[c];
        const Network single = single_source(network, result.sources, contribution.source);
        responses[c] = refiner.solve(TypedForcing(single, ends).steady(), contribution.response.x);
    }
    shown_values = SuperpositionShown{};
    show_values(network, result, responses, refiner.solve(TypedForcing(network, ends).steady(), result.all.x),
                shown_values);
    return shown_values;
}

void write_contribution(JsonWriter& out, const Network& network, const Contribution& contribution,
                        const ComplexVector& nodes, std::complex<double> observed) {
    out.begin_object().key("kcl_residual");
    write_finite(out, contribution.check.kcl);
    out.key("matrix_residual");
    write_finite(out, contribution.response.residual);
    out.key("nodes");
    write_node_rows(out, network, nodes);
    out.key("observed_voltage");
    write_complex(out, observed);
    out.member("source", network.parts[contribution.source].name).end_object();
}

void write_superposition_chart(JsonWriter out, const Network& network, const Superposition& result,
                               const SuperpositionShown& shown_values) {
    const auto middle = [&](JsonWriter& w) {
        w.key("contributions").begin_array();
        for (std::size_t c = 0; c < result.contributions.size(); ++c) {
            write_contribution(w, network, result.contributions[c], shown_values.nodes[c], shown_values.observed[c]);
        }
        w.end_array();
    };
    write_network_chart(out, network, shown_values.solution.nodes, branch_rows(network, shown_values.solution.branches),
                        middle, [](JsonWriter&) {});
}

void superposition_steps(SolutionBundle& bundle, const Network& network, const Superposition& result,
                         const SuperpositionShown& shown_values) {
    std::string answer = "Contributions to V(" + result.observe + ")\n";
    for (std::size_t c = 0; c < result.contributions.size(); ++c) {
        const Contribution& contribution = result.contributions[c];
        const std::string& name = network.parts[contribution.source].name;
        const std::string observed = complex_text(shown_values.observed[c]);
        answer += name + ": " + observed + " V\n";
        bundle.steps.push_back({"SUPERPOSITION_SOURCE",
                                "Keep " + name +
                                    " active. Suppress all other independent sources but leave dependent sources "
                                    "active. Reuse the unchanged matrix factorization with this source's right-hand "
                                    "side.",
                                "V(" + result.observe + ") from " + name + " = " + observed +
                                    " V; KCL residual=" + format(contribution.check.kcl, 12)});
    }
    answer += "Sum = " + complex_text(shown_values.sum) + " V\nAll-sources solve = " + complex_text(shown_values.all) +
              " V";
    bundle.answer = std::move(answer);
    bundle.steps.push_back({"SUPERPOSITION_SUM",
                            "Add corresponding node voltages and voltage-source branch currents, including their "
                            "signs or complex phases. Compare every unknown with the simultaneous all-sources solution.",
                            std::to_string(network.unknowns) + " unknowns compared"});
}

SolutionBundle superposition_report(const Network& network, const Superposition& result) {
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "network_superposition";
    const SuperpositionShown shown_values = show_superposition(network, result);
    superposition_steps(bundle, network, result, shown_values);
    warn_if_ill_conditioned(bundle, result.conditioning);
    warn_fewer_digits(bundle, shown_values.digits, result.conditioning);
    bundle.assumptions = {
        "Linear ideal DC or single-frequency AC network. Dependent sources are never suppressed; the topology and "
        "coefficient matrix remain fixed.",
        "Superposition applies to voltages and currents, not power. Compute power from the total voltage and total "
        "current, not a sum of individual-source powers.",
    };
    study_verification(bundle, result.worst, "individual source KCL and all-unknown superposition",
                       std::to_string(result.sources.size()) + " source responses checked", 1e-7);
    write_superposition_chart(bundle.visual.writer(), network, result, shown_values);
    return bundle;
}

}  // namespace

SolutionBundle superposition_study(const Network& network, const Json& study) {
    Superposition result = superposition_settings(network, study);
    superpose(network, result);
    return superposition_report(network, result);
}

}  // namespace vantrel::workbench
