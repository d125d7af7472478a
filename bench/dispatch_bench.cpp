// Workbench dispatch on one request per route, beside the same operation called directly and
// the writing of its answer alone: dispatch's own cost (routing, timing, writing the answer) is
// the difference between the first two, and most of it is the third.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/model.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/dispatch/dispatch.hpp"
#include "workbench/dispatch/routes.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/kmap/kmap.hpp"
#include "workbench/kmap/minimiser.hpp"
#include "workbench/signals/signals.hpp"
#include "workbench/state_machine/state_machine.hpp"
#include "workbench/toolkit/json.hpp"

namespace {

using vantrel::ProblemSpec;
using vantrel::SolutionBundle;
using namespace vantrel::workbench;

using Result = std::variant<Json, SolutionBundle>;

// One workbench request paired with the call dispatch makes for it, so the same work can be timed
// through dispatch, on its own, and for writing its answer; the request's topic also names its
// three benchmarks.
struct Case {
    ProblemSpec request;
    std::function<Result(const ProblemSpec&)> operation;  // as dispatch calls it, documents read
};

// Builds thirteen cases, one per route, and each lambda repeats dispatch's call for that topic. As
// a result, operation/ and dispatch/ differ only by dispatch's own routing, timing and writing.
std::vector<Case> cases() {
    // A three-state Moore machine: input 1 moves A to B to C and stays at C, input 0 returns to A,
    // and the output is 0 only in A.
    const char* machine =
        R"({"kind":"moore","input_bits":1,"output_bits":1,"initial":"A",)"
        R"("states":[{"name":"A","output":0},{"name":"B","output":1},{"name":"C","output":1}],)"
        R"("transitions":[{"from":"A","input":0,"to":"A"},{"from":"A","input":1,"to":"B"},)"
        R"({"from":"B","input":0,"to":"A"},{"from":"B","input":1,"to":"C"},)"
        R"({"from":"C","input":0,"to":"A"},{"from":"C","input":1,"to":"C"}]})";
    // The fourth field carries the action or study payload (kmap_editor's cycle of cell 9,
    // circuit_editor's rc preset, network_study's superposition). The rest leave it empty, and the
    // domain is empty throughout.
    return {
        {{"", "demo_compare",
          R"({"domain":"algebra","topic":"numeric_evaluation","input":"2*(3+4)^2","expected_answer":"98","expected_verification":"verified_exact"})",
          "", ""},
         [](const ProblemSpec& s) -> Result { return compare_demo(Json::parse(s.input)); }},
        {{"", "demo_batch",
          R"({"domain":"algebra","topic":"numeric_evaluation","cases":[{"index":1,"input":"1+1","expected_answer":"2","expected_verification":"verified_exact"},{"index":2,"input":"2*3","expected_answer":"6","expected_verification":"verified_exact"}]})",
          "", ""},
         [](const ProblemSpec& s) -> Result { return compare_demo_batch(Json::parse(s.input)); }},
        {{"", "schema", R"({"domain":"linear_algebra","topic":"multiply"})", "", ""},
         [](const ProblemSpec& s) -> Result { return schema(s); }},
        {{"", "engineering_schema", "", "", ""},
         [](const ProblemSpec& s) -> Result { return engineering_schema(s.input); }},
        {{"", "engineering_input",
          R"({"operation":"generator","values":{"waveform":"square","count":"64","fs":"8000","frequency":"440","amplitude":"1","phase":"0","offset":"0"}})",
          "", ""},
         [](const ProblemSpec& s) -> Result { return engineering_input(Json::parse(s.input)); }},
        {{"", "guided_input",
          R"({"domain":"circuit","topic":"mesh_analysis","values":{"v0":"12","v1":"6","v2":"1000","v3":"1000","v4":"1000"}})",
          "", ""},
         [](const ProblemSpec& s) -> Result { return guided_input(s); }},
        {{"", "kmap_editor", R"({"variables":6,"cells":"0110100110010110100101100110100110010110011010010110100110010110"})",
          R"({"action":"cycle","cell":9})", ""},
         [](const ProblemSpec& s) -> Result { return kmap_editor(s); }},
        {{"", "kmap_solve", "vars=4; minterms=0,2,5,7,8,10,13,15", "", ""},
         [](const ProblemSpec& s) -> Result { return extended_kmap(s); }},
        {{"", "state_machine", machine, "", ""}, [](const ProblemSpec& s) -> Result { return state_machine(s); }},
        {{"", "circuit_editor", "", R"({"action":"preset","preset":"rc"})", ""},
         [](const ProblemSpec& s) -> Result { return circuit_editor(s); }},
        {{"", "network", "V V1 a 0 12\nR R1 a b 1k\nR R2 b 0 2k", "", ""},
         [](const ProblemSpec& s) -> Result { return circuit_analysis(s); }},
        {{"", "network_study", "V V1 a 0 12\nR R1 a b 1k\nR R2 b 0 2k", R"({"operation":"superposition"})", ""},
         [](const ProblemSpec& s) -> Result { return network_study(s); }},
        {{"", "signals", R"({"operation":"fft","x":[1,2,3,4,5,6,7,8]})", "", ""},
         [](const ProblemSpec& s) -> Result { return signals(s); }},
    };
}

// The whole dispatch path is timed, from the request to the answer text it returns.
void through_dispatch(benchmark::State& state, const Case& c) {
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(c.request).data());
}

void operation_alone(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        // The result is kept as a variant in a local and destroyed each iteration, so its freeing
        // is inside the timing as well as its building.
        Result result = c.operation(c.request);
        benchmark::DoNotOptimize(&result);
    }
}

// The answer written from a finished result, as dispatch writes it.
void answer_alone(benchmark::State& state, const Case& c) {
    // The operation runs once before the loop; only writing its answer is timed.
    const Result result = c.operation(c.request);
    for (auto _ : state) {
        // A Json result is written by dump. A SolutionBundle goes through bundle_answer with a
        // fresh clock reading, which is taken each iteration and so counts in the time.
        if (const Json* document = std::get_if<Json>(&result)) {
            benchmark::DoNotOptimize(document->dump().data());
        } else {
            benchmark::DoNotOptimize(
                bundle_answer(std::get<SolutionBundle>(result), std::chrono::steady_clock::now()).data());
        }
    }
}

// A topic that no case uses, timing dispatch's path for an operation it does not know, including
// the answer it writes for it.
void unknown_operation(benchmark::State& state) {
    const ProblemSpec request{"", "no_such_operation", "", "", ""};
    for (auto _ : state) benchmark::DoNotOptimize(dispatch(request).data());
}
BENCHMARK(unknown_operation);

// Runs at static initialisation, before the benchmark runner starts, and registers three
// benchmarks per case. The cases live in a function-local static, so they stay alive for as long
// as the registrations can use them.
const bool registered = [] {
    static const std::vector<Case> all = cases();
    for (const Case& c : all) {
        benchmark::RegisterBenchmark(("dispatch/" + c.request.topic).c_str(), through_dispatch, c);
        benchmark::RegisterBenchmark(("operation/" + c.request.topic).c_str(), operation_alone, c);
        benchmark::RegisterBenchmark(("answer/" + c.request.topic).c_str(), answer_alone, c);
    }
    // The value only forces this lambda to run; nothing reads it.
    return true;
}();

}  // namespace
