/*
 * Parses the study request from the problem's JSON payload and refuses any analysis but DC or AC
 * steady state. It then reads the network with only the analysis and frequency options and
 * dispatches on "operation" to the port, superposition, sensitivity or sweep study. Only the
 * sweep's bundle gets the network's equations appended here.
 */
#include <string>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/studies.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

SolutionBundle network_study(const ProblemSpec& spec) {
    const Json study = Json::parse(spec.payload);
    const std::string& name = study.at("operation").string();
    const std::string analysis = study.text("analysis", "dc");
    if (analysis != "dc" && analysis != "ac") {
        fail("Network studies use DC or AC steady state; select the transient solver for initial-value calculations");
    }
    // A request without "frequency" runs at 1000.0; the value is still passed on to a DC read.
    const double frequency = study.numeric("frequency", 1000.0);
    // Only these two options: the transient ones keep their defaults and are never read here.
    const Json options(Json::Object{{"analysis", Json(analysis)}, {"frequency", Json(frequency)}});
    const Network network = read_network(spec, options);

    if (name == "port") return port_equivalent(network, study);
    if (name == "superposition") return superposition_study(network, study);
    if (name == "sensitivity") return sensitivity_study(network, study);
    // Any operation outside the four names ends here, before a sweep is attempted.
    if (name != "sweep") fail("Choose port, superposition, sweep or sensitivity study");
    SolutionBundle bundle = sweep_study(network, study);
    append_equations(bundle, network);
    return bundle;
}

}  // namespace vantrel::workbench
