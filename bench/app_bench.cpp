// The web application's share of a request beside the solve itself: reading the HTTP request,
// reading the JSON request document, and the whole answer of a route without the sockets; and
// the server's loop over loopback sockets under a burst of connects.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// The server's loop with the shipped site on a free loopback port, on a thread of its own until
// the end of the scope: shutting the listening socket makes accepting fail for good.
class Serving {
public:
    Serving() : listener_(vantrel::listen_on_loopback(0, false)), site_(shipped_site()) {
        site_.port = listener_.port;
        thread_ = std::thread([this] {
            try {
                vantrel::serve(listener_.socket, site_);
            } catch (const std::exception&) {
            }
        });
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
    ~Serving() {
        ::shutdown(listener_.socket, SHUT_RDWR);
        thread_.join();
    }
    std::uint16_t port() const { return listener_.port; }

private:
    vantrel::Listener listener_;
    vantrel::Site site_;
    std::thread thread_;
};

// One client of a burst: connecting, then sending its request, then reading until the server
// closes.
struct BurstClient {
    int socket = -1;
    std::size_t sent = 0;
    std::size_t received = 0;
    Clock::time_point started;
};

// How long each of `count` clients that connect at once waits for its whole answer to `request`,
// sorted, and how many got no byte of an answer. A client whose answer does not end within 60
// seconds waits "60 seconds".
struct Burst {
    std::vector<Clock::duration> waits;
    std::size_t unanswered = 0;
};

Burst connect_burst(std::uint16_t port, std::size_t count, const std::string& request) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<BurstClient> clients(count);
    for (BurstClient& client : clients) {
        client.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        client.started = Clock::now();
        ::connect(client.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    Burst burst;
    std::vector<Clock::duration>& waits = burst.waits;
    std::vector<pollfd> watched;
    std::vector<std::size_t> which;
    std::vector<char> sink(65536);
    while (waits.size() < count) {
        watched.clear();
        which.clear();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].socket < 0) continue;
            watched.push_back({clients[i].socket, static_cast<short>(clients[i].sent < request.size() ? POLLOUT : POLLIN), 0});
            which.push_back(i);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
        if (left <= 0 || ::poll(watched.data(), watched.size(), static_cast<int>(left)) <= 0) break;
        for (std::size_t k = 0; k < watched.size(); ++k) {
            if (watched[k].revents == 0) continue;
            BurstClient& client = clients[which[k]];
            bool done = false;
            if (client.sent < request.size()) {
                const ssize_t sent =
                    ::send(client.socket, request.data() + client.sent, request.size() - client.sent, MSG_NOSIGNAL);
                if (sent > 0) client.sent += static_cast<std::size_t>(sent);
                done = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
            } else {
                const ssize_t got = ::recv(client.socket, sink.data(), sink.size(), 0);
                if (got > 0) client.received += static_cast<std::size_t>(got);
                done = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            }
            if (done) {
                waits.push_back(Clock::now() - client.started);
                if (client.received == 0) ++burst.unanswered;
                ::close(client.socket);
                client.socket = -1;
            }
        }
    }
    for (BurstClient& client : clients) {
        if (client.socket < 0) continue;
        waits.push_back(std::chrono::seconds(60));
        if (client.received == 0) ++burst.unanswered;
        ::close(client.socket);
    }
    std::sort(waits.begin(), waits.end());
    return burst;
}

// 500 clients connect at the same moment, each asks for the capabilities document and reads the
// answer: the time for the whole burst, the slowest client's wait, and in each burst how many
// clients waited a second or more (a connect whose SYN the listen backlog dropped is retried
// only after a second) and how many got no answer.
void app_connect_burst(benchmark::State& state) {
    const Serving serving;
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string request =
        "GET /api/capabilities HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serving.port()) + "\r\n\r\n";
    double slowest = 0;
    double waited = 0;
    double unanswered = 0;
    for (auto _ : state) {
        const Burst burst = connect_burst(serving.port(), count, request);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(burst.waits.back()).count());
        waited += static_cast<double>(std::count_if(burst.waits.begin(), burst.waits.end(),
                                                    [](Clock::duration wait) { return wait >= std::chrono::seconds(1); }));
        unanswered += static_cast<double>(burst.unanswered);
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["waited_1s"] = benchmark::Counter(waited, benchmark::Counter::kAvgIterations);
    state.counters["unanswered"] = benchmark::Counter(unanswered, benchmark::Counter::kAvgIterations);
}
BENCHMARK(app_connect_burst)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
