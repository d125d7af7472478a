// Shared by the network-study tests: running the "network_study" operation, reading its chart
// and its failures back.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "support/failure_message.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::study_testing {

inline SolutionBundle run(const std::string& netlist, const std::string& payload) {
    return network_study(ProblemSpec{"workbench", "network_study", netlist, payload, "manual"});
}

inline std::string failure(const std::string& netlist, const std::string& payload) {
    return test_support::failure_message([&] { run(netlist, payload); });
}

inline Json chart(const SolutionBundle& bundle) { return Json::parse(bundle.visual.json(), 1u << 24); }

inline std::complex<double> complex_of(const Json& value) {
    return {value.at("real").number(), value.at("imag").number()};
}

// "n<k>", built piecewise: a literal + string temporary trips a false -Wrestrict in some compilers.
inline std::string node_label(unsigned long k) {
    std::string text = "n";
    text += std::to_string(k);
    return text;
}

// A chain of 32 nodes from one source, its first `inductors` links inductors (branch unknowns)
// and the rest resistors: 32 + 1 + `inductors` unknowns, 33 parts.
inline std::string chain(int inductors) {
    std::string text = "V V1 n1 0 1";
    for (unsigned long k = 1; k < 32; ++k) {
        const bool inductor = k <= static_cast<unsigned long>(inductors);
        text += inductor ? "; L L" : "; R R";
        text += std::to_string(k);
        text += ' ';
        text += node_label(k);
        text += ' ';
        text += node_label(k + 1);
        text += inductor ? " 1m" : " 100";
    }
    return text + "; R Rend n32 0 1k";
}

inline std::vector<std::string> rule_ids(const SolutionBundle& bundle) {
    std::vector<std::string> ids;
    for (const Step& step : bundle.steps) {
        if (step.rule_id != "MNA_EQUATION") ids.push_back(step.rule_id);
    }
    return ids;
}

inline std::size_t equation_steps(const SolutionBundle& bundle) {
    std::size_t count = 0;
    for (const Step& step : bundle.steps) count += step.rule_id == "MNA_EQUATION" ? 1 : 0;
    return count;
}

}  // namespace vantrel::workbench::study_testing
