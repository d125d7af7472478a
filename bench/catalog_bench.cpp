// Time per solve of every catalog example whose domain is part of this build, with its bundle
// written as JSON (what every front end does with it), named domain/topic. Families register
// themselves simply by landing in the engine. Beside them, the catalog and capabilities
// documents as a front end answers them (a copy of the text for the response).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/catalog.hpp"
#include "engine/engine.hpp"

namespace {

using vantrel::Engine;
using vantrel::ProblemSpec;
using vantrel::SolveOptions;

const bool registered = [] {
    for (const vantrel::TopicInfo& row : vantrel::topic_catalog()) {
        ProblemSpec spec{std::string(row.domain), std::string(row.topic), std::string(row.example), "", "manual"};
        if (Engine{}.solve(spec, SolveOptions{}).answer == "Unknown subject; choose a supported topic from the catalog") {
            continue;
        }
        benchmark::RegisterBenchmark((spec.domain + "/" + spec.topic).c_str(), [spec](benchmark::State& state) {
            const Engine engine;
            for (auto _ : state) benchmark::DoNotOptimize(engine.solve(spec, SolveOptions{}).to_json());
        });
    }
    return true;
}();

void catalog_document_answer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::string(vantrel::catalog_document()));
}
BENCHMARK(catalog_document_answer);

void capabilities_document_answer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::string(vantrel::capabilities_document()));
}
BENCHMARK(capabilities_document_answer);

}  // namespace
