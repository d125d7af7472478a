#include <algorithm>
#include <memory>
#include <optional>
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
    std::shared_ptr<const FactorizedSystem> factors;  // the one factorisation, for a refinement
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
    result.factors = std::make_shared<const FactorizedSystem>(std::move(system.matrix), system.stamped);
    const FactorizedSystem& factors = *result.factors;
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

// Refined solutions of the network's equations with one source kept, or all of them: the
// factorisation reused, the equations as typed formed at the first one asked for.
class SuperpositionRefiner {
public:
    SuperpositionRefiner(const Network& network, const std::vector<Terminals>& ends, const Superposition& result)
        : network_(network), ends_(ends), result_(result) {}

    BoundedSolution all() { return refined(network_, result_.all.x); }
    BoundedSolution response(std::size_t c) {
        const Contribution& contribution = result_.contributions[c];
        return refined(single_source(network_, result_.sources, contribution.source), contribution.response.x);
    }

private:
    BoundedSolution refined(const Network& single, const ComplexVector& x) {
        if (!refiner_) {
            equations_ = typed_matrix(network_, ends_);
            refiner_.emplace(*result_.factors, *equations_);
        }
        return refiner_->solve(TypedForcing(single, ends_).steady(), x);
    }

    const Network& network_;
    const std::vector<Terminals>& ends_;
    const Superposition& result_;
    std::optional<TypedMatrix> equations_;
    std::optional<Refiner> refiner_;
};

// Each response's node voltages shown from its double solve where its rounding bounds grant
// every one 12 digits, else from the response refined; the sum of the observed voltages from
// the responses so bounded, or, where those bounds leave it fewer digits, from every response
// refined; the all-sources solution likewise.
SuperpositionShown show_superposition(const Network& network, const Superposition& result) {
    const std::vector<Terminals> ends = terminals(network);
    const int observed = index(network, result.observe);
    SuperpositionRefiner refiner(network, ends, result);
    SuperpositionShown shown_values;
    DigitCount& count = shown_values.digits;
    std::vector<BoundedSolution> responses;
    std::vector<bool> refined;
    for (std::size_t c = 0; c < result.contributions.size(); ++c) {
        const Contribution& contribution = result.contributions[c];
        const ComplexVector& x = contribution.response.x;
        std::optional<ShownSolution> nodes =
            shown_within_rounding(network, ends, x, contribution.rounding, count, ShownValues::nodes);
        responses.push_back(nodes ? as_computed(x, contribution.rounding) : refiner.response(c));
        refined.push_back(!nodes);
        if (!nodes) nodes = shown_refined(network, ends, responses.back(), x, count, ShownValues::nodes);
        shown_values.nodes.push_back(std::move(nodes->nodes));
        shown_values.observed.push_back(shown(at(responses.back(), observed), contribution.observed, count));
    }
    const std::complex<double> computed_sum = voltage(network, result.sum, result.observe);
    const auto sum = [&] {
        BoundedComplex total;
        for (const BoundedSolution& response : responses) total = total + at(response, observed);
        return total;
    };
    DigitCount trial;
    shown_values.sum = shown(sum(), computed_sum, trial);
    if (trial.fewest() < shown_digits) {
        for (std::size_t c = 0; c < responses.size(); ++c) {
            if (!refined[c]) responses[c] = refiner.response(c);
        }
        trial = DigitCount{};
        shown_values.sum = shown(sum(), computed_sum, trial);
    }
    count.note(trial.fewest());
    std::optional<ShownSolution> all = shown_within_rounding(network, ends, result.all.x, result.all_rounding, count);
    const BoundedSolution all_exact = all ? as_computed(result.all.x, result.all_rounding) : refiner.all();
    if (!all) all = shown_refined(network, ends, all_exact, result.all.x, count);
    shown_values.all = shown(at(all_exact, observed), voltage(network, result.all.x, result.observe), count);
    shown_values.solution = std::move(*all);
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
