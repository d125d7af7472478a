/*
 * Dispatches a signals request: the spec's input is parsed as JSON, its "operation" string is
 * matched against the route table, and the first route with that name runs on the whole parsed
 * request. Forward and inverse FFT share one solver, as do convolution and correlation, told apart
 * by a flag.
 */
#include <string_view>

#include "workbench/signals/signals.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

struct Route {
    std::string_view operation;
    SolutionBundle (*run)(const Json& request);
};

// In the order the entry compares them.
constexpr Route routes[] = {
    {"fft", [](const Json& r) { return transform(r, false); }},
    {"ifft", [](const Json& r) { return transform(r, true); }},
    {"convolution", [](const Json& r) { return convolution(r, false); }},
    {"correlation", [](const Json& r) { return convolution(r, true); }},
    {"generator", generator},
    {"frequency_response", response},
    {"laplace", laplace},
    {"inverse_laplace", inverse_laplace},
    {"filter", difference_equation},
    {"digital_response", digital_frequency_response},
    {"fir_design", fir_design},
    {"z_transform", finite_z_transform},
    {"inverse_z", inverse_z_transform},
};

}  // namespace

SolutionBundle signals(const ProblemSpec& spec) {
    const Json request = Json::parse(spec.input);
    const std::string& operation = request.at("operation").string();
    for (const Route& route : routes) {
        // The comparison is exact, so the name must match a route's name character for character.
        if (route.operation == operation) return route.run(request);
    }
    fail("Unknown signals operation");
}

}  // namespace vantrel::workbench
