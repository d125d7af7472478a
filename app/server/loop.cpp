#include "app/server/server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

// Each receive and each send may wait this long.
constexpr auto time_out = std::chrono::seconds(3);
// Connections held open at once; further ones wait in the listen backlog.
constexpr std::size_t connection_limit = 64;
// After a refusal sent while request bytes may still be on their way, the sending side is
// shut and what arrives is read and dropped, at most this much for at most this long, so that
// closing does not reset the connection before the client has read the answer.
constexpr std::size_t drain_limit = 1 << 20;
constexpr auto drain_time = std::chrono::seconds(1);
// How long accepting rests after running out of descriptors or memory.
constexpr auto accept_pause = std::chrono::milliseconds(100);

struct Connection {
    int socket = -1;
    http::RequestParser parser;
    Clock::time_point deadline;
    bool draining = false;
    std::size_t drained = 0;
};

void set_time_outs(int socket) {
    timeval limit{};
    limit.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(time_out).count();
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Answers a refused request. Returns whether the connection stays open to drain.
bool refuse(Connection& connection, const std::string& message, bool peer_done, Clock::time_point now) {
    http::response(connection.socket, bad_request(message));
    if (peer_done) return false;
    ::shutdown(connection.socket, SHUT_WR);
    connection.draining = true;
    connection.deadline = now + drain_time;
    return true;
}

// Reads what the connection has to give. Returns whether it stays open.
bool on_readable(Connection& connection, const Site& site, Clock::time_point now) {
    if (connection.draining) {
        std::array<char, 65536> sink;
        const ssize_t got = ::recv(connection.socket, sink.data(), sink.size(), 0);
        if (got < 0 && errno == EINTR) return true;
        if (got <= 0) return false;
        connection.drained += static_cast<std::size_t>(got);
        return connection.drained < drain_limit;
    }
    std::array<char, http::receive_chunk> chunk;
    const ssize_t got = ::recv(connection.socket, chunk.data(), connection.parser.wanted(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    try {
        if (got <= 0) connection.parser.receive_failed();
        connection.parser.receive(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    } catch (const std::runtime_error& e) {
        return refuse(connection, e.what(), got <= 0, now);
    }
    if (!connection.parser.complete()) {
        connection.deadline = now + time_out;
        return true;
    }
    http::response(connection.socket, answer(connection.parser.take(), site));
    return false;
}

// Returns whether the connection stays open after its deadline passed.
bool on_deadline(Connection& connection) {
    if (connection.draining) return false;
    try {
        connection.parser.receive_failed();
    } catch (const std::runtime_error& e) {
        http::response(connection.socket, bad_request(e.what()));
    }
    return false;
}

int poll_time_out(const std::vector<Connection>& connections, Clock::time_point pause_until, Clock::time_point now) {
    Clock::time_point next = Clock::time_point::max();
    for (const Connection& connection : connections) next = std::min(next, connection.deadline);
    if (pause_until > now) next = std::min(next, pause_until);
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    // Rounded up, so a wake-up never comes before the deadline it waits for.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

[[noreturn]] void stop(int listener, const char* what, int error) {
    ::close(listener);
    throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

}  // namespace

AcceptFailure classify_accept_failure(int error) {
    switch (error) {
    case EAGAIN:
    case EINTR:
    case ECONNABORTED:
    case EPERM:
    // Network errors already pending on the new connection, which Linux reports here.
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP:
    case ETIMEDOUT:
        return AcceptFailure::retry;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptFailure::pause;
    default:
        return AcceptFailure::fatal;
    }
}

void serve(int listener, const Site& site) {
    std::vector<Connection> connections;
    std::vector<pollfd> watched;
    Clock::time_point pause_until;
    while (true) {
        Clock::time_point now = Clock::now();
        const bool accepting = connections.size() < connection_limit && pause_until <= now;
        watched.assign(1, pollfd{accepting ? listener : -1, POLLIN, 0});
        for (const Connection& connection : connections) watched.push_back({connection.socket, POLLIN, 0});
        const int ready = ::poll(watched.data(), watched.size(), poll_time_out(connections, pause_until, now));
        if (ready < 0) {
            if (errno == EINTR) continue;
            for (const Connection& connection : connections) ::close(connection.socket);
            stop(listener, "Cannot wait for connections", errno);
        }
        now = Clock::now();
        std::vector<Connection> open;
        open.reserve(connections.size() + 1);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            bool keep = true;
            if (watched[i + 1].revents != 0) {
                keep = on_readable(connection, site, now);
            } else if (connection.deadline <= now) {
                keep = on_deadline(connection);
            }
            if (keep) {
                open.push_back(std::move(connection));
            } else {
                ::close(connection.socket);
            }
        }
        connections = std::move(open);
        if (watched[0].revents == 0) continue;
        while (connections.size() < connection_limit) {
            const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0) {
                set_time_outs(socket);
                Connection& connection = connections.emplace_back();
                connection.socket = socket;
                connection.deadline = now + time_out;
                continue;
            }
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) break;
            const AcceptFailure failure = classify_accept_failure(error);
            if (failure == AcceptFailure::retry) continue;
            if (failure == AcceptFailure::pause) {
                pause_until = now + accept_pause;
                break;
            }
            for (const Connection& open_connection : connections) ::close(open_connection.socket);
            stop(listener, "Cannot accept connections", error);
        }
    }
}

}  // namespace vantrel
