#include <algorithm>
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

constexpr std::size_t kMostSources = 16;

double worst_of(double worst, const ReplayResult& check) {
    return worse(worse(worse(worst, check.kcl), check.branch_law), check.power_balance);
}

}  // namespace

SolutionBundle superposition_study(const Network& network, const Json& study) {
    study.only({"operation", "analysis", "frequency", "observe"});
    const std::string observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, observe);
    std::vector<std::size_t> sources;
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const char type = network.parts[p].type;
        if (type == 'V' || type == 'I') sources.push_back(p);
    }
    if (sources.empty() || sources.size() > kMostSources) fail("Superposition needs 1\u201316 independent sources");

    StampedSystem system = stamp(network, Memory{});
    // Source values enter only the right-hand side, so one factorisation serves every source.
    const FactorizedSystem factors(std::move(system.matrix));
    const LinearSolution all = factors.solve(system.rhs);
    double worst = all.residual;
    ComplexVector sum(network.unknowns);

    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "network_superposition";
    std::string answer = "Contributions to V(" + observe + ")\n";
    std::vector<Json> contributions;
    for (const std::size_t s : sources) {
        Network single = network;
        for (const std::size_t other : sources) {
            if (other != s) single.parts[other].value = 0.0;
        }
        const LinearSolution response = factors.solve(stamp(single, Memory{}).rhs);
        const ReplayResult check = replay(single, response.x, Memory{}, false);
        worst = worst_of(worse(worst, response.residual), check);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += response.x[i];
        const std::complex<double> v = voltage(network, response.x, observe);
        const std::string& name = network.parts[s].name;

        Json::Object record;
        record.emplace("source", Json(name));
        record.emplace("observed_voltage", complex_json(v));
        record.emplace("nodes", Json(node_rows(network, response.x)));
        record.emplace("matrix_residual", Json(response.residual));
        record.emplace("kcl_residual", Json(check.kcl));
        contributions.emplace_back(std::move(record));
        answer += name + ": " + complex_text(v) + " V\n";
        bundle.steps.push_back({"SUPERPOSITION_SOURCE",
                                "Keep " + name +
                                    " active. Suppress all other independent sources but leave dependent sources "
                                    "active. Reuse the unchanged matrix factorization with this source's right-hand "
                                    "side.",
                                "V(" + observe + ") from " + name + " = " + complex_text(v) +
                                    " V; KCL residual=" + format(check.kcl, 12)});
    }

    ReplayResult check = replay(network, all.x, Memory{}, true);
    double mismatch = 0.0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const double size = std::max({1.0, modulus(sum[i]), modulus(all.x[i])});
        mismatch = worse(mismatch, modulus(sum[i] - all.x[i]) / size);
    }
    worst = worst_of(worse(worst, mismatch), check);

    answer += "Sum = " + complex_text(voltage(network, sum, observe)) + " V\nAll-sources solve = " +
              complex_text(voltage(network, all.x, observe)) + " V";
    bundle.answer = std::move(answer);
    bundle.steps.push_back({"SUPERPOSITION_SUM",
                            "Add corresponding node voltages and voltage-source branch currents, including their "
                            "signs or complex phases. Compare every unknown with the simultaneous all-sources solution.",
                            std::to_string(network.unknowns) + " unknowns compared"});
    bundle.assumptions = {
        "Linear ideal DC or single-frequency AC network. Dependent sources are never suppressed; the topology and "
        "coefficient matrix remain fixed.",
        "Superposition applies to voltages and currents, not power. Compute power from the total voltage and total "
        "current, not a sum of individual-source powers.",
    };
    study_verification(bundle, worst, "individual source KCL and all-unknown superposition",
                       std::to_string(sources.size()) + " source responses checked", 1e-7);

    Json::Object chart;
    chart.emplace("kind", Json("network"));
    chart.emplace("analysis", Json(network.analysis));
    chart.emplace("nodes", Json(node_rows(network, all.x)));
    chart.emplace("branches", Json(std::move(check.rows)));
    chart.emplace("points", Json(Json::Array{}));
    chart.emplace("contributions", Json(std::move(contributions)));
    bundle.visual = Visual::from_json(Json(std::move(chart)).dump());
    return bundle;
}

}  // namespace vantrel::workbench
