#include "workbench/circuit_lab/reporting.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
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

void warn_if_ill_conditioned(SolutionBundle& bundle, const FactorizedSystem::Conditioning& conditioning) {
    if (!conditioning.ill) return;
    bundle.warnings.push_back(
        "Network scaling is ill-conditioned; verify with changed units/magnitudes and higher precision when "
        "necessary.");
}

std::complex<double> reliable(std::complex<double> z, int digits) {
    const double larger = std::fmax(std::fabs(z.real()), std::fabs(z.imag()));
    if (digits >= 12 || digits < 1 || !(larger > 0.0) || !std::isfinite(larger)) return z;
    // The decimal exponent of the larger part once rounded to `digits` digits, read from its
    // correctly rounded text: a logarithm can miss it by one next to a power of ten.
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text - 1, larger, std::chars_format::scientific, digits - 1);
    *written.ptr = '\0';
    const char* mark = text;
    while (*mark != 'e') ++mark;
    const long exponent = std::strtol(mark + 1, nullptr, 10);
    const double quantum = std::pow(10.0, static_cast<double>(exponent - digits + 1));
    if (!(quantum > 0.0) || !std::isfinite(quantum)) return z;
    const auto round = [quantum](double part) {
        const double units = std::nearbyint(part / quantum);
        return units == 0.0 ? 0.0 : units * quantum;
    };
    return {round(z.real()), round(z.imag())};
}

double reliable(double value, int digits) { return reliable(std::complex<double>(value, 0.0), digits).real(); }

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
