#include <algorithm>
#include <deque>
#include <memory>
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
#include "workbench/circuit_lab/study_charts.hpp"
#include "workbench/circuit_lab/study_checks.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// Upper bound on the number of sources; each source adds one solve and one replay.
constexpr std::size_t kMostSources = 16;

struct Contribution {
    std::size_t source = 0;  // part index
    Network single;          // the network with this source alone
    // Emplaced only after `single` is set in place, so the solve sits beside the network it was
    // solved for.
    std::optional<SteadySolve> response;
    ReplayResult check;
    // Observed voltage from the double solution; the shown value is kept separately in
    // SuperpositionShown.
    std::complex<double> observed;
};

// Its contributions' solutions keep their networks by reference: it is built in place and never
// moved once they are solved.
struct Superposition {
    std::string observe;
    std::vector<std::size_t> sources;
    std::optional<SteadySolve> all;
    std::deque<Contribution> contributions;
    ComplexVector sum;
    ReplayResult check;  // of the all-sources solution
    // Largest of the all-sources matrix residual, every response's residual and replay, the
    // superposition mismatch and the all-sources replay.
    double worst = 0.0;
    FactorizedSystem::Conditioning conditioning;  // of the one factorisation
};

void superposition_settings(const Network& network, const Json& study, Superposition& result) {
    study.only({"operation", "analysis", "frequency", "observe"});
    // Without "observe", the last node in the network's list is observed.
    result.observe = node_name(study.text("observe", network.nodes.back()));
    require_node(network, result.observe);
    for (std::size_t p = 0; p < network.parts.size(); ++p) {
        const char type = network.parts[p].type;
        if (type == 'V' || type == 'I') result.sources.push_back(p);
    }
    if (result.sources.empty() || result.sources.size() > kMostSources) {
        fail("Superposition needs 1\u201316 independent sources");
    }
}

// Every source's response from the one factorisation (source values enter only the right-hand
// side), each replayed within the bounds of its rounding, and their sum against the all-sources
// solution.
void superpose(const Network& network, Superposition& result) {
    // Equations are built from the full network, and each single-source network is solved against
    // them; this works because a single-source network differs only in source values.
    const std::shared_ptr<Equations> equations = steady_equations(network, terminals(network));
    const std::vector<Terminals>& ends = equations->ends();
    result.all.emplace(solve_with(equations, network));
    result.conditioning = equations->factors().conditioning();
    // Steady state: the same all-zero part state serves every replay.
    const std::vector<double> state(network.parts.size(), 0.0);
    // Per unknown, the sum of the bounds of every compared double value.
    const Replayed all = replayed(result.all->solution);
    // With two sources this ends as allowance[i] = b_all[i] + b_1[i] + b_2[i].
    std::vector<double> allowance = all.bound;
    result.worst = result.all->residual;
    result.sum.assign(network.unknowns, {});
    std::vector<ComplexVector> responses;
    for (const std::size_t s : result.sources) {
        Contribution& contribution = result.contributions.emplace_back();
        contribution.source = s;
        // Only the indices in `sources` are zeroed, so dependent sources keep their values.
        contribution.single = single_source(network, result.sources, s);
        contribution.response.emplace(solve_with(equations, contribution.single));
        const Replayed response = replayed(contribution.response->solution);
        for (std::size_t i = 0; i < allowance.size(); ++i) allowance[i] += response.bound[i];
        // Replayed against the single-source network, whose laws the response satisfies, not
        // against the full one.
        contribution.check = replay(contribution.single, ends, response.x, state, false, response.bound);
        result.worst =
            worse(worse(result.worst, contribution.response->residual), replay_worst(contribution.check));
        // The sum uses the same replayed values that superposition_mismatch compares.
        for (std::size_t i = 0; i < result.sum.size(); ++i) result.sum[i] += response.x[i];
        contribution.observed = voltage(network, contribution.response->solution.x(), result.observe);
        responses.push_back(response.x);
    }
    // Replayed after the loop; it reads only `all`, which is formed before the loop.
    result.check = replay(network, ends, all.x, state, false, all.bound);
    const double mismatch = superposition_mismatch(network, responses, all.x, allowance);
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

// A solution's node voltages, or all its values, and its observed voltage, shown in one step.
struct ShownWithObserved {
    ShownSolution solution;
    std::complex<double> observed;
};

// Reads the double value first, then the bounded solution at the current level, so the solution
// and its observed voltage are shown together and counted once in `count`.
ShownWithObserved show_with_observed(Solution& solution, int observed, ShownValues values, DigitCount& count) {
    const std::complex<double> computed = value_at(solution.x(), observed);
    // The lambda may run again at the refined level, so everything it shows is read through
    // show.level() on each call.
    return shown_in_one_step(count, [&](Showing& show) {
        ShownSolution shown = show_solution(show, solution, values);
        const BoundedSolution& x = solution.at(show.level());
        return ShownWithObserved{std::move(shown), show(at(x, observed), computed, solution_scale(x))};
    });
}

// Each response's node voltages and observed voltage shown in one step, then their sum, then the
// all-sources solution.
SuperpositionShown show_superposition(const Network& network, Superposition& result) {
    // One index serves every contribution, since each solution comes from the same equations and
    // unknown layout.
    const int observed = index(network, result.observe);
    SuperpositionShown shown_values;
    DigitCount& count = shown_values.digits;
    for (Contribution& contribution : result.contributions) {
        ShownWithObserved shown =
            show_with_observed(contribution.response->solution, observed, ShownValues::nodes, count);
        shown_values.nodes.push_back(std::move(shown.solution.nodes));
        shown_values.observed.push_back(shown.observed);
    }
    const std::complex<double> computed_sum = voltage(network, result.sum, result.observe);
    // Adds each contribution's bounded observed value at the show's level and keeps the largest
    // solution scale, for example scales 3 and 5 give 5.
    shown_values.sum = shown_in_one_step(count, [&](Showing& show) {
        BoundedComplex total;
        Wide scale = 0;
        for (Contribution& contribution : result.contributions) {
            const BoundedSolution& x = contribution.response->solution.at(show.level());
            total = total + at(x, observed);
            scale = std::max(scale, solution_scale(x));
        }
        return show(total, computed_sum, scale);
    });
    // Shown with all values because its branch currents feed the chart's branch rows.
    ShownWithObserved all = show_with_observed(result.all->solution, observed, ShownValues::all, count);
    shown_values.all = all.observed;
    shown_values.solution = std::move(all.solution);
    return shown_values;
}

void write_contribution(JsonWriter& out, const Network& network, const Contribution& contribution,
                        const ComplexVector& nodes, std::complex<double> observed) {
    // Keys are written in ascending order: kcl_residual, matrix_residual, nodes, observed_voltage,
    // source.
    out.begin_object().key("kcl_residual");
    write_finite(out, contribution.check.kcl);
    out.key("matrix_residual");
    write_finite(out, contribution.response->residual);
    out.key("nodes");
    write_node_rows(out, network, nodes);
    out.key("observed_voltage");
    write_complex(out, observed);
    out.member("source", network.parts[contribution.source].name).end_object();
}

void write_superposition_chart(JsonWriter out, const Network& network, const Superposition& result,
                               const SuperpositionShown& shown_values) {
    // Writes "contributions", which sorts between "branches" and "kind"; nothing follows "points".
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
    // The answer and steps use the shown values, so their text matches the chart.
    std::string answer = "Contributions to V(" + result.observe + ")\n";
    for (std::size_t c = 0; c < result.contributions.size(); ++c) {
        const Contribution& contribution = result.contributions[c];
        const std::string& name = network.parts[contribution.source].name;
        const std::string observed = complex_text(shown_values.observed[c]);
        answer += name + ": " + observed + " V\n";
        // One step per source, in part-index order, matching the answer lines.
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

SolutionBundle superposition_report(const Network& network, Superposition& result) {
    SolutionBundle bundle;
    bundle.domain = "circuit";
    bundle.topic = "network_superposition";
    // Shown values are formed first because the steps, the digit warning and the chart all read
    // them.
    const SuperpositionShown shown_values = show_superposition(network, result);
    superposition_steps(bundle, network, result, shown_values);
    // The conditioning belongs to the one shared factorisation, so this single warning covers
    // every response.
    warn_if_ill_conditioned(bundle, result.conditioning);
    warn_fewer_digits(bundle, shown_values.digits, result.conditioning);
    bundle.assumptions = {
        "Linear ideal DC or single-frequency AC network. Dependent sources are never suppressed; the topology and "
        "coefficient matrix remain fixed.",
        "Superposition applies to voltages and currents, not power. Compute power from the total voltage and total "
        "current, not a sum of individual-source powers.",
    };
    // result.worst, which includes the mismatch, is checked against 1e-7.
    study_verification(bundle, result.worst, "individual source KCL and all-unknown superposition",
                       std::to_string(result.sources.size()) + " source responses checked", 1e-7);
    write_superposition_chart(bundle.visual.writer(), network, result, shown_values);
    return bundle;
}

}  // namespace

SolutionBundle superposition_study(const Network& network, const Json& study) {
    // Order matters: settings supply the sources and observed node that superpose needs, and
    // superpose fills the solutions the report reads.
    Superposition result;
    superposition_settings(network, study, result);
    superpose(network, result);
    SolutionBundle bundle = superposition_report(network, result);
    // Appends the equations of the shared factorisation, not equations rebuilt from the network.
    append_equations(bundle, *result.all->solution.shared_equations());
    return bundle;
}

}  // namespace vantrel::workbench
