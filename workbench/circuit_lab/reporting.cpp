#include "workbench/circuit_lab/reporting.hpp"

#include <cmath>
#include <utility>

#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {

void require_node(const Network& network, std::string_view node) {
    if (node == "0" || network.node_index.contains(node)) return;
    fail("Unknown node: " + std::string(node) + ". Use the labels shown on the schematic.");
}

std::string unknown_name(const Network& network, std::uint64_t k) {
    if (k < network.nodes.size()) return "V(" + network.nodes[k] + ")";
    for (const Part& part : network.parts) {
        if (part.branch >= 0 && static_cast<std::uint64_t>(part.branch) == k) return "I(" + part.name + ")";
    }
    fail("Unlabeled modified-nodal unknown");
}

void study_verification(SolutionBundle& bundle, double residual, const std::string& method,
                        const std::string& evidence, double tolerance) {
    if (!std::isfinite(residual)) fail("Nonfinite circuit-study verification residual");
    const bool passed = residual <= tolerance;
    bundle.verification.status = passed ? VerificationStatus::verified_numerical : VerificationStatus::verification_failed;
    bundle.verification.method = method;
    bundle.verification.evidence = evidence + "; maximum normalized residual=" + format(residual, 12);
    if (!passed) {
        bundle.status = "verification_failed";
        bundle.warnings.push_back("This circuit study did not meet its verification tolerance. Review scaling and conditioning.");
    }
}

std::vector<Json> node_rows(const Network& network, const ComplexVector& x) {
    std::vector<Json> rows;
    rows.reserve(network.nodes.size());
    for (std::size_t i = 0; i < network.nodes.size(); ++i) {
        Json::Object row;
        row.emplace("node", Json(network.nodes[i]));
        row.emplace("voltage", complex_json(x[i]));
        rows.emplace_back(std::move(row));
    }
    return rows;
}

}  // namespace vantrel::workbench
