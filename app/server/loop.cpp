#include "app/server/server.hpp"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

// An answer must be taken within this time from its start, with at most the idle limit
// between sends that move it on.
constexpr auto answer_time = std::chrono::seconds(10);
// Connections held open at once; further ones wait in the listen backlog.
constexpr std::size_t connection_limit = 64;
// Closing a connection with unread bytes queued resets it, and the reset discards whatever of
// the answer the client has not yet acknowledged. So what the client sends after its request
// is read and dropped: without limit while the answer is being sent, then for at least this
// long and up to this much after the whole answer is handed over, and beyond that until the
// client has acknowledged every byte of it, or until the client closes.
constexpr std::size_t drain_limit = 1 << 20;
constexpr auto drain_time = std::chrono::seconds(1);
// Nothing wakes the loop when the client acknowledges the last of an answer, so once the drain
// is spent and the answer is still on its way, the loop looks again this often.
constexpr auto delivery_check = std::chrono::milliseconds(20);
// How long accepting rests after running out of descriptors or memory.
constexpr auto accept_pause = std::chrono::milliseconds(100);

// The time every deadline is measured in: the monotonic clock less the time the loop spent
// working out answers. One thread serves every connection, so while it works on one request
// no other can be read or sent to; a deadline counts only time in which the server was free
// to serve its connection.
class LoopClock {
public:
    Clock::time_point now() const { return Clock::now() - worked_; }

    // The answer to `request`, the time spent on it left out of the clock.
    http::Response answer(const Answerer& answerer, const http::Request& request) {
        const Clock::time_point start = Clock::now();
        http::Response response = answerer(request);
        worked_ += Clock::now() - start;
        return response;
    }

private:
    Clock::duration worked_{};
};

struct Connection {
    // Reading the request; sending the answer; the whole answer handed over and the sending
    // side shut, dropping what the client still sends.
    enum class Phase { reading, sending, draining };

    int socket = -1;
    Phase phase = Phase::reading;
    http::RequestParser parser;
    std::optional<http::OutgoingResponse> outgoing;
    Clock::time_point idle_until;  // the idle time-out
    Clock::time_point until;       // the bound of the whole request or answer
    // Draining: when to look whether the client has acknowledged the whole answer (first when
    // the drain time is spent).
    Clock::time_point recheck = Clock::time_point::max();
    bool peer_done = false;     // the client has shut its sending side
    std::size_t in_flight = 0;  // draining: bytes of the answer not acknowledged when last looked
    std::size_t drained = 0;

    Clock::time_point deadline() const { return std::min(idle_until, until); }
    // When the loop must look at the connection even if nothing happens on it.
    Clock::time_point wake() const { return std::min(deadline(), recheck); }
    // What poll should wait for.
    short events() const {
        const short input = peer_done ? 0 : POLLIN;
        if (phase == Phase::sending) return static_cast<short>(input | POLLOUT);
        return input;
    }
};

// Bytes sent on `socket` that the peer has not acknowledged yet, the end of the stream
// included (0 when that cannot be told).
std::size_t unacknowledged(int socket) {
    int bytes = 0;
    return ::ioctl(socket, SIOCOUTQ, &bytes) == 0 && bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

// Drops what the client sends once the whole answer is handed over. A client that has shut its
// sending side can send nothing that closing would leave unread, so its connection closes at
// once. Returns whether the connection stays open.
bool start_draining(Connection& connection, Clock::time_point now) {
    connection.outgoing.reset();
    // The end of the answer follows its last byte at once.
    ::shutdown(connection.socket, SHUT_WR);
    if (connection.peer_done) return false;
    connection.phase = Connection::Phase::draining;
    // Handing the last bytes over moved the answer on.
    connection.idle_until = now + http::idle_limit;
    connection.recheck = now + drain_time;
    // How much the client acknowledged before the first look is not known: that look counts as
    // progress.
    connection.in_flight = std::numeric_limits<std::size_t>::max();
    return true;
}

// Whether the client has acknowledged the whole answer; looked at only once the drain is spent,
// so a client that takes its answer and closes costs no look at all. Until then the answer is
// still on its way: the client acknowledging more of it counts as progress, and the loop looks
// again shortly. Requires the draining phase.
bool delivered(Connection& connection, Clock::time_point now) {
    const std::size_t left = unacknowledged(connection.socket);
    if (left == 0) return true;
    if (left < connection.in_flight) connection.idle_until = now + http::idle_limit;
    connection.in_flight = left;
    connection.recheck = now + delivery_check;
    return false;
}

// Sends what the socket takes of the answer. Returns whether the connection stays open.
bool send_some(Connection& connection, Clock::time_point now) {
    bool moved = false;
    switch (connection.outgoing->send(connection.socket, moved)) {
    case http::OutgoingResponse::Progress::finished:
        return start_draining(connection, now);
    case http::OutgoingResponse::Progress::waiting:
        if (moved) connection.idle_until = now + http::idle_limit;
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
    connection.idle_until = now + http::idle_limit;
    connection.until = now + answer_time;
    return send_some(connection, now);
}

// Reads and drops what the client sends after its request. Returns whether the connection
// stays open: false once the client has closed after its answer was handed over, or the
// connection failed.
bool drop_input(Connection& connection) {
    std::array<char, 65536> sink;
    const ssize_t got = ::recv(connection.socket, sink.data(), sink.size(), 0);
    if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) {
        connection.peer_done = true;
        return connection.phase == Connection::Phase::sending;
    }
    if (connection.phase == Connection::Phase::draining) connection.drained += static_cast<std::size_t>(got);
    return true;
}

// Reads every byte of the request that waits, and only then judges its deadlines: a deadline
// refuses only a request whose bytes have not arrived. Returns whether the request is whole;
// throws the reader's refusal, a time-out among them.
bool read_request(Connection& connection, Clock::time_point now) {
    std::array<char, http::receive_chunk> chunk;
    bool arrived = false;
    while (!connection.parser.complete()) {
        const ssize_t got = ::recv(connection.socket, chunk.data(), connection.parser.wanted(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            connection.peer_done = got == 0;
            connection.parser.receive_failed(http::Stop::ended);
        }
        connection.parser.receive(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        arrived = true;
    }
    if (connection.parser.complete()) return true;
    if (arrived) connection.idle_until = now + http::idle_limit;
    if (connection.until <= now) connection.parser.receive_failed(http::Stop::too_slow);
    if (connection.idle_until <= now) connection.parser.receive_failed(http::Stop::idle);
    return false;
}

// Moves the connection on after poll reported `revents` for it, or when it is due to be looked
// at (`due`: a deadline came, or it is time to check the delivery of its answer). Returns
// whether the connection stays open.
bool step(Connection& connection, short revents, bool due, const Answerer& answerer, LoopClock& clock,
          Clock::time_point now) {
    switch (connection.phase) {
    case Connection::Phase::reading:
        try {
            if (!read_request(connection, now)) return true;
        } catch (const std::exception& e) {
            return start_answer(connection, bad_request(e.what()), now);
        }
        return start_answer(connection, clock.answer(answerer, connection.parser.take()), now);
    case Connection::Phase::sending:
        if ((revents & POLLIN) != 0 && !drop_input(connection)) return false;
        // As with reading, what the socket takes is sent before a deadline is judged.
        if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0 || due) {
            if (!send_some(connection, now)) return false;
        }
        return connection.phase != Connection::Phase::sending || connection.deadline() > now;
    case Connection::Phase::draining:
        if (revents != 0 && !drop_input(connection)) return false;
        // The drain is spent by its bytes at once, by its time when the loop wakes for it.
        if (connection.drained >= drain_limit) connection.recheck = std::min(connection.recheck, now);
        if (connection.wake() > now) return true;
        // Closing is safe once the client has the whole answer; an answer still not taken
        // when its own time is up is abandoned.
        return !delivered(connection, now) && connection.deadline() > now;
    }
    return false;
}

int poll_time_out(const std::vector<Connection>& connections, Clock::time_point pause_until, Clock::time_point now) {
    Clock::time_point next = Clock::time_point::max();
    for (const Connection& connection : connections) next = std::min(next, connection.wake());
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
    serve(listener, [&site](const http::Request& request) { return answer(request, site); });
}

void serve(int listener, const Answerer& answerer) {
    LoopClock clock;
    std::vector<Connection> connections;
    std::vector<pollfd> watched;
    Clock::time_point pause_until;
    while (true) {
        Clock::time_point now = clock.now();
        const bool accepting = connections.size() < connection_limit && pause_until <= now;
        watched.assign(1, pollfd{accepting ? listener : -1, POLLIN, 0});
        for (const Connection& connection : connections) watched.push_back({connection.socket, connection.events(), 0});
        const int ready = ::poll(watched.data(), watched.size(), poll_time_out(connections, pause_until, now));
        if (ready < 0) {
            if (errno == EINTR) continue;
            for (const Connection& connection : connections) ::close(connection.socket);
            stop(listener, "Cannot wait for connections", errno);
        }
        now = clock.now();
        std::vector<Connection> open;
        open.reserve(connections.size() + 1);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            const short revents = watched[i + 1].revents;
            const bool due = connection.wake() <= now;
            const bool keep = (revents == 0 && !due) || step(connection, revents, due, answerer, clock, now);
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
                connection.idle_until = now + http::idle_limit;
                connection.until = now + http::request_limit;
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
