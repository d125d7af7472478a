#include <algorithm>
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

constexpr std::size_t kMostSources = 16;

struct Contribution {
    std::size_t source = 0;  // part index
    LinearSolution response;
    ReplayResult check;
    std::complex<double> observed;
};

struct Superposition {
    std::string observe;
    std::vector<std::size_t> sources;
    LinearSolution all;
    std::vector<Contribution> contributions;
    ComplexVector sum;
    ReplayResult check;  // of the all-sources solution, with branch rows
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
// side), each replayed, and their sum against the all-sources solution.
void superpose(const Network& network, Superposition& result) {
    StampedSystem system = stamp(network, Memory{});
    const FactorizedSystem factors(std::move(system.matrix), system.stamped);
    result.all = factors.solve(system.rhs);
    result.conditioning = factors.conditioning();
    std::vector<double> rounding(network.unknowns, 0.0);
    const auto measure = [&](const ComplexVector& b, const ComplexVector& x) {
        const ComplexVector correction = refinement(factors, b, x);
        for (std::size_t i = 0; i < rounding.size(); ++i) rounding[i] += modulus(correction[i]);
    };
    measure(system.rhs, result.all.x);
    result.worst = result.all.residual;
    result.sum.assign(network.unknowns, {});
    std::vector<ComplexVector> responses;
    for (const std::size_t s : result.sources) {
        Contribution contribution;
        contribution.source = s;
        const ComplexVector b = stamp(single_source(network, result.sources, s), Memory{}).rhs;
        contribution.response = factors.solve(b);
        const ComplexVector& x = contribution.response.x;
        measure(b, x);
        contribution.check = contribution_replay(network, result.sources, s, x, result.all.x);
        result.worst = worse(worse(result.worst, contribution.response.residual), replay_worst(contribution.check));
        for (std::size_t i = 0; i < result.sum.size(); ++i) result.sum[i] += x[i];
        contribution.observed = voltage(network, x, result.observe);
        responses.push_back(x);
        result.contributions.push_back(std::move(contribution));
    }
    result.check = replay(network, result.all.x, Memory{}, true);
    const double mismatch = superposition_mismatch(network, responses, result.all.x, rounding);
    result.worst = worse(worse(result.worst, mismatch), replay_worst(result.check));
}

void write_contribution(JsonWriter& out, const Network& network, const Contribution& contribution) {
    out.begin_object().key("kcl_residual");
    write_finite(out, contribution.check.kcl);
    out.key("matrix_residual");
    write_finite(out, contribution.response.residual);
    out.key("nodes");
    write_node_rows(out, network, contribution.response.x);
    out.key("observed_voltage");
    write_complex(out, contribution.observed);
    out.member("source", network.parts[contribution.source].name).end_object();
}

void write_superposition_chart(JsonWriter out, const Network& network, const Superposition& result) {
    const auto middle = [&](JsonWriter& w) {
        w.key("contributions").begin_array();
        for (const Contribution& contribution : result.contributions) write_contribution(w, network, contribution);
        w.end_array();
    };
    write_network_chart(out, network, result.all.x, result.check.rows, middle, [](JsonWriter&) {});
}

void superposition_steps(SolutionBundle& bundle, const Network& network, const Superposition& result) {
    const auto shown = [&result](std::complex<double> value) {
        return complex_text(reliable(value, result.conditioning.digits));
    };
    std::string answer = "Contributions to V(" + result.observe + ")\n";
    for (const Contribution& contribution : result.contributions) {
        const std::string& name = network.parts[contribution.source].name;
        answer += name + ": " + shown(contribution.observed) + " V\n";
        bundle.steps.push_back({"SUPERPOSITION_SOURCE",
                                "Keep " + name +
                                    " active. Suppress all other independent sources but leave dependent sources "
                                    "active. Reuse the unchanged matrix factorization with this source's right-hand "
                                    "side.",
                                "V(" + result.observe + ") from " + name + " = " + shown(contribution.observed) +
                                    " V; KCL residual=" + format(contribution.check.kcl, 12)});
    }
    answer += "Sum = " + shown(voltage(network, result.sum, result.observe)) + " V\nAll-sources solve = " +
              shown(voltage(network, result.all.x, result.observe)) + " V";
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
    superposition_steps(bundle, network, result);
    warn_if_ill_conditioned(bundle, result.conditioning);
    bundle.assumptions = {
        "Linear ideal DC or single-frequency AC network. Dependent sources are never suppressed; the topology and "
        "coefficient matrix remain fixed.",
        "Superposition applies to voltages and currents, not power. Compute power from the total voltage and total "
        "current, not a sum of individual-source powers.",
    };
    study_verification(bundle, result.worst, "individual source KCL and all-unknown superposition",
                       std::to_string(result.sources.size()) + " source responses checked", 1e-7);
    write_superposition_chart(bundle.visual.writer(), network, result);
    return bundle;
}

}  // namespace

SolutionBundle superposition_study(const Network& network, const Json& study) {
    Superposition result = superposition_settings(network, study);
    superpose(network, result);
    return superposition_report(network, result);
}

}  // namespace vantrel::workbench
