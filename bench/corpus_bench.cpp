// Time per corpus row of each topic, drawn and solved as the generator does it, over the rows
// of a default-size file at each difficulty (named corpus/domain/topic/difficulty). The
// slowest topics decide how long generating or re-checking the whole corpus takes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/engine.hpp"
#include "tools/corpus/templates.hpp"

namespace {

using namespace vantrel;

constexpr int rows_per_file = 5000;

const bool registered = [] {
    for (std::size_t t = 0; t < corpus::topics().size(); ++t) {
        const corpus::Topic topic = corpus::topics()[t];
        for (int d = 0; d < 3; ++d) {
            const std::string name = "corpus/" + std::string(topic.domain) + "/" + std::string(topic.topic) + "/" +
                                     std::string(corpus::difficulties[static_cast<std::size_t>(d)]);
            benchmark::RegisterBenchmark(name.c_str(), [topic, t, d](benchmark::State& state) {
                const Engine engine;
                std::mt19937_64 random(corpus::file_seed(static_cast<int>(t), d));
                ProblemSpec spec{std::string(topic.domain), std::string(topic.topic), "", "", "manual"};
                int index = 0;
                for (auto _ : state) {
                    if (index == rows_per_file) {
                        random.seed(corpus::file_seed(static_cast<int>(t), d));
                        index = 0;
                    }
                    spec.input = corpus::problem_for(topic, random, d, index++);
                    benchmark::DoNotOptimize(engine.solve(spec, SolveOptions{}));
                }
            });
        }
    }
    return true;
}();

}  // namespace
