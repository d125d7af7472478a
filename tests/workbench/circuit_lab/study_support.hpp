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

inline Json chart(const SolutionBundle& bundle) { return Json::parse(bundle.visual, 1u << 24); }

inline std::complex<double> complex_of(const Json& value) {
    return {value.at("real").number(), value.at("imag").number()};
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
