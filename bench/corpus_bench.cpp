// Time per corpus row of each topic, drawn and solved as the generator does it, over the rows
// of a default-size file at each difficulty (named corpus/domain/topic/difficulty). The
// slowest topics decide how long generating or re-checking the whole corpus takes. Beside
// them, a whole generator run with 100 rows per file (16,500 solves and their files), the
// default run's work scaled down by 50.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/engine.hpp"
#include "tools/corpus/corpus.hpp"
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

void corpus_generate_run(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path directory = fs::temp_directory_path() / ("vantrel-corpus-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::ostringstream out, err;
        if (corpus::generate_tests({directory.string(), std::to_string(state.range(0))}, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 165);
}
BENCHMARK(corpus_generate_run)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
