// Reading and writing workbench documents near the reader's 32,768-byte limit.
#include <benchmark/benchmark.h>

#include <string>

#include "workbench/toolkit/json.hpp"

namespace {

using vantrel::workbench::Json;

// A document of records with numbers, texts, booleans and nested lists, grown to just under
// the byte limit.
std::string mixed_document() {
    // `rows` keeps every record built so far, so each pass dumps the whole document again; the
    // quadratic build happens only once, when the static text in a benchmark is first initialised.
    Json::Array rows;
    std::string text;
    // The loop has no bound of its own: it ends only when a dump passes 32,000 bytes, and `text`
    // then holds the previous dump, the last one that stayed within that size.
    for (int i = 0;; ++i) {
        Json::Array history;
        // The history values are exact binary fractions; for example, i = 1 and k = 0 gives 7 ×
        // 0.125 − 3 = −2.125.
        for (int k = 0; k < 4; ++k) history.emplace_back((i * 7 + k) * 0.125 - 3);
        Json::Object row{
            {"id", i},
            {"label", "node \"" + std::to_string(i) + "\" \xE2\x86\x92 next"},
            {"gain", 1.0 / (i + 3)},
            {"active", i % 3 == 0},
            {"note", Json()},
            {"history", std::move(history)},
        };
        rows.push_back(std::move(row));
        // The record list is copied into a new object on every pass, so each dump covers all
        // records built so far.
        std::string next = Json(Json::Object{{"kind", "network"}, {"rows", rows}}).dump();
        if (next.size() > 32000) break;
        text = std::move(next);
    }
    return text;
}

// A flat list of full-precision samples, the costliest shape per byte for both directions.
std::string number_document() {
    Json::Array samples;
    // This "[]" is what comes back if even a one-sample list dumps to more than 32,000 bytes.
    std::string text = "[]";
    for (int i = 1;; ++i) {
        // i = 1 gives 1 − 0.37 = 0.63, but later values such as 1/3 − 1.11 are not short decimals,
        // so each one is dumped with many digits.
        samples.emplace_back(1.0 / i - 0.37 * i);
        std::string next = Json(samples).dump();
        if (next.size() > 32000) break;
        text = std::move(next);
    }
    return text;
}

// Only parse runs inside the timed loop; the bytes processed are the iteration count times the
// input length.
void read_document(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void write_document(benchmark::State& state, const std::string& text) {
    // The text is parsed once, outside the loop, so only dump is timed; the byte rate still counts
    // the input text's length, not the length of what dump writes.
    const Json value = Json::parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_JsonReadMixed(benchmark::State& state) {
    // Being static, the document is built once per process, on the first call, and not once per
    // run.
    static const std::string text = mixed_document();
    read_document(state, text);
}
void BM_JsonWriteMixed(benchmark::State& state) {
    static const std::string text = mixed_document();
    write_document(state, text);
}
void BM_JsonReadNumbers(benchmark::State& state) {
    static const std::string text = number_document();
    read_document(state, text);
}
void BM_JsonWriteNumbers(benchmark::State& state) {
    static const std::string text = number_document();
    write_document(state, text);
}

BENCHMARK(BM_JsonReadMixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonWriteMixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonReadNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonWriteNumbers)->Unit(benchmark::kMicrosecond);

}  // namespace
