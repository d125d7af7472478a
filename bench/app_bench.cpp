// The web application's share of a request beside the solve itself: reading the HTTP request,
// reading the JSON request document, and the whole answer of a route without the sockets.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/api/api.hpp"
#include "app/http/http.hpp"
#include "app/server/server.hpp"

namespace {

const std::string solve_body = R"({"domain":"algebra","topic":"numeric_evaluation","input":"2*(3+4)^2","mode":"manual"})";

std::string solve_request() {
    return "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: bench\r\nAccept: */*\r\n"
           "Origin: http://127.0.0.1:8080\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(solve_body.size()) + "\r\n\r\n" + solve_body;
}

vantrel::Site shipped_site() {
    vantrel::Site site;
    site.port = 8080;
    site.root = std::filesystem::canonical(std::filesystem::path(VANTREL_SOURCE_DIR) / "share/vantrel/www");
    return site;
}

void app_parse_request(benchmark::State& state) {
    const std::string bytes = solve_request();
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::http::parse_request(bytes));
}
BENCHMARK(app_parse_request);

void app_read_json_request(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::RequestReader(solve_body).read());
}
BENCHMARK(app_read_json_request);

void app_route_solve(benchmark::State& state) {
    const vantrel::http::Request request = vantrel::http::parse_request(solve_request());
    const vantrel::Site site = shipped_site();
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::answer(request, site));
}
BENCHMARK(app_route_solve);

// The whole answer of a GET request for `target`.
void route_get(benchmark::State& state, const std::string& target) {
    const vantrel::http::Request request =
        vantrel::http::parse_request("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n");
    const vantrel::Site site = shipped_site();
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::answer(request, site));
}

void app_route_static_index(benchmark::State& state) { route_get(state, "/"); }
BENCHMARK(app_route_static_index);

// The catalog and capabilities routes: documents written once and served as they are.
void app_route_document(benchmark::State& state, const std::string& target) {
    const vantrel::http::Request request =
        vantrel::http::parse_request("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n");
    const vantrel::Site site = shipped_site();
    for (auto _ : state) benchmark::DoNotOptimize(vantrel::answer(request, site));
}
BENCHMARK_CAPTURE(app_route_document, catalog, std::string("/api/catalog"));
BENCHMARK_CAPTURE(app_route_document, capabilities, std::string("/api/capabilities"));

}  // namespace
