/*
 * Routes a request through a fixed table, searched by its topic, to one of two kinds of handler. A
 * document handler's JSON is written out as it stands. A bundle handler's bundle goes through
 * bundle_answer, which sets its duration and status. dispatch times from before routing, and its
 * catch turns any std::exception, route's failure on an unknown name included, into error_answer's
 * bundle. The route names are also copied at compile time, for operation_names.
 */
#include "workbench/dispatch/dispatch.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <utility>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/dispatch/routes.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/kmap/kmap.hpp"
#include "workbench/kmap/minimiser.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/state_machine/state_machine.hpp"
#include "workbench/toolkit/helpers.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {
namespace {

using Clock = std::chrono::steady_clock;

// An operation answers either with a document of its own or with a bundle that dispatch times.
using DocumentHandler = Json (*)(const ProblemSpec&);
using BundleHandler = SolutionBundle (*)(const ProblemSpec&);

// dispatch tests `document` first and calls `bundle` otherwise, with no check that it is set.
struct Route {
    std::string_view name;
    DocumentHandler document;  // exactly one of the two is set
    BundleHandler bundle;
};

Json demo_compare(const ProblemSpec& request) { return compare_demo(Json::parse(request.input)); }
Json demo_batch(const ProblemSpec& request) { return compare_demo_batch(Json::parse(request.input)); }
// Passes the input text unparsed, as the id of one form; an empty input asks for every operation's
// form.
Json engineering_schema_route(const ProblemSpec& request) { return engineering_schema(request.input); }
Json engineering_input_route(const ProblemSpec& request) { return engineering_input(Json::parse(request.input)); }

// Tested in this order; the first exact match wins.
constexpr Route kRoutes[] = {
    {"demo_compare", demo_compare, nullptr},
    {"demo_batch", demo_batch, nullptr},
    {"schema", schema, nullptr},
    {"engineering_schema", engineering_schema_route, nullptr},
    {"engineering_input", engineering_input_route, nullptr},
    {"guided_input", guided_input, nullptr},
    {"kmap_editor", kmap_editor, nullptr},
    {"circuit_editor", circuit_editor, nullptr},
    {"kmap_solve", nullptr, extended_kmap},
    {"network", nullptr, circuit_analysis},
    {"network_study", nullptr, network_study},
    {"state_machine", nullptr, state_machine},
    {"signals", nullptr, signals},
};

// An immediately invoked lambda builds this at compile time, with the same count and order as
// kRoutes, so operation_names returns a span over static storage.
constexpr auto kNames = [] {
    std::array<std::string_view, std::size(kRoutes)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kRoutes[i].name;
    return names;
}();

// A linear search. fail leaves without returning a route, and dispatch's catch turns that into the
// error answer.
const Route& route(std::string_view name) {
    for (const Route& candidate : kRoutes) {
        if (candidate.name == name) return candidate;
    }
    fail("Unknown engineering workbench operation");
}

}  // namespace

std::span<const std::string_view> operation_names() { return kNames; }

std::string bundle_answer(SolutionBundle bundle, Clock::time_point start) {
    // Truncated to whole milliseconds: 2,999,999 ns gives 2.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    bundle.duration_ms = static_cast<std::uint64_t>(elapsed) / 1'000'000;
    // Only a failed verification changes the status; any other status stays as the handler set it.
    if (bundle.verification.status == VerificationStatus::verification_failed) bundle.status = "verification_failed";
    return bundle.to_json();
}

std::string error_answer(const ProblemSpec& request, std::string_view message) {
    SolutionBundle bundle;
    bundle.status = "error";
    bundle.domain = request.domain;
    bundle.topic = request.topic;
    bundle.answer = message;
    return bundle.to_json();
}

std::string dispatch(const ProblemSpec& request) {
    // The clock starts before routing, so a bundle's time includes reading its documents.
    const Clock::time_point start = Clock::now();
    try {
        const Route& chosen = route(request.topic);
        // Document routes skip bundle_answer, so their answers carry no duration and no
        // verification status.
        if (chosen.document != nullptr) return chosen.document(request).dump();
        return bundle_answer(chosen.bundle(request), start);
    } catch (const std::exception& error) {
        return error_answer(request, error.what());
    }
}

}  // namespace vantrel::workbench
