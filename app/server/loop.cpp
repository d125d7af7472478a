#include "app/server/server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait for the next bytes of a request, or for the peer to take more of an answer.
constexpr auto idle_time_out = std::chrono::seconds(3);
// A whole request, head and body, must arrive within this time from its accept, however its
// bytes trickle in; an answer must be taken within this time from its start.
constexpr auto request_time = std::chrono::seconds(10);
constexpr auto answer_time = std::chrono::seconds(10);
// Connections held open at once; further ones wait in the listen backlog.
constexpr std::size_t connection_limit = 64;
// Once an answer is sent, the sending side is shut and whatever the client still sends is read
// and dropped, at most this much for at most this long, until the client closes: closing with
// unread bytes queued would reset the connection and destroy the answer on its way.
constexpr std::size_t drain_limit = 1 << 20;
constexpr auto drain_time = std::chrono::seconds(1);
// How long accepting rests after running out of descriptors or memory.
constexpr auto accept_pause = std::chrono::milliseconds(100);

struct Connection {
    enum class Phase { reading, sending, draining };

    int socket = -1;
    Phase phase = Phase::reading;
    http::RequestParser parser;
    std::optional<http::OutgoingResponse> outgoing;
    Clock::time_point idle_until;  // the idle time-out
    Clock::time_point until;       // the bound of the whole phase
    bool peer_done = false;        // the client has shut its sending side
    std::size_t drained = 0;

    Clock::time_point deadline() const { return std::min(idle_until, until); }
    // What poll should wait for.
    short events() const {
        if (phase == Phase::sending) return static_cast<short>(peer_done ? POLLOUT : POLLIN | POLLOUT);
        return POLLIN;
    }
};

// Shuts the sending side once the answer is out and waits briefly for the client to close.
// Returns whether the connection stays open.
bool start_draining(Connection& connection, Clock::time_point now) {
    ::shutdown(connection.socket, SHUT_WR);
    if (connection.peer_done) return false;
    connection.phase = Connection::Phase::draining;
    connection.idle_until = connection.until = now + drain_time;
    return true;
}

// Sends what the socket takes of the answer. Returns whether the connection stays open.
bool send_some(Connection& connection, Clock::time_point now) {
    bool moved = false;
    switch (connection.outgoing->send(connection.socket, moved)) {
    case http::OutgoingResponse::Progress::finished:
        connection.outgoing.reset();
        return start_draining(connection, now);
    case http::OutgoingResponse::Progress::waiting:
        if (moved) connection.idle_until = now + idle_time_out;
        return true;
    case http::OutgoingResponse::Progress::failed:
        break;
    }
    return false;
}

// Starts sending `answer`. Returns whether the connection stays open.
bool start_answer(Connection& connection, http::Response answer, Clock::time_point now) {
    connection.phase = Connection::Phase::sending;
    connection.outgoing.emplace(std::move(answer));
    connection.idle_until = now + idle_time_out;
    connection.until = now + answer_time;
    return send_some(connection, now);
}

// Reads and drops what the client sends after its request. Returns whether the connection
// stays open.
bool drop_input(Connection& connection) {
    std::array<char, 65536> sink;
    const ssize_t got = ::recv(connection.socket, sink.data(), sink.size(), 0);
    if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) {
        connection.peer_done = true;
        return connection.phase == Connection::Phase::sending;
    }
    connection.drained += static_cast<std::size_t>(got);
    return connection.drained < drain_limit;
}

// Reads what the request has to give. Returns whether the connection stays open.
bool read_some(Connection& connection, const Site& site, Clock::time_point now) {
    std::array<char, http::receive_chunk> chunk;
    const ssize_t got = ::recv(connection.socket, chunk.data(), connection.parser.wanted(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    try {
        if (got <= 0) {
            connection.peer_done = got == 0;
            connection.parser.receive_failed();
        }
        connection.parser.receive(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    } catch (const std::exception& e) {
        return start_answer(connection, bad_request(e.what()), now);
    }
    if (!connection.parser.complete()) {
        connection.idle_until = now + idle_time_out;
        return true;
    }
    return start_answer(connection, answer(connection.parser.take(), site), now);
}

// Returns whether the connection stays open after what poll reported for it.
bool on_ready(Connection& connection, short revents, const Site& site, Clock::time_point now) {
    switch (connection.phase) {
    case Connection::Phase::reading:
        return read_some(connection, site, now);
    case Connection::Phase::sending:
        if ((revents & POLLIN) != 0 && !drop_input(connection)) return false;
        if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0) return send_some(connection, now);
        return true;
    case Connection::Phase::draining:
        return drop_input(connection);
    }
    return false;
}

// Returns whether the connection stays open after its deadline passed.
bool on_deadline(Connection& connection, Clock::time_point now) {
    if (connection.phase != Connection::Phase::reading) return false;
    try {
        connection.parser.receive_failed();
    } catch (const std::exception& e) {
        return start_answer(connection, bad_request(e.what()), now);
    }
    return false;
}

int poll_time_out(const std::vector<Connection>& connections, Clock::time_point pause_until, Clock::time_point now) {
    Clock::time_point next = Clock::time_point::max();
    for (const Connection& connection : connections) next = std::min(next, connection.deadline());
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
        for (const Connection& connection : connections) watched.push_back({connection.socket, connection.events(), 0});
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
            // The bound of the whole phase holds even for a connection that is always ready.
            if (connection.until <= now) {
                keep = on_deadline(connection, now);
            } else if (watched[i + 1].revents != 0) {
                keep = on_ready(connection, watched[i + 1].revents, site, now);
            } else if (connection.idle_until <= now) {
                keep = on_deadline(connection, now);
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
            const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (socket >= 0) {
                Connection& connection = connections.emplace_back();
                connection.socket = socket;
                connection.idle_until = now + idle_time_out;
                connection.until = now + request_time;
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
