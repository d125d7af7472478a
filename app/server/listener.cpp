#include "app/server/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

// The most connections the system lets wait for their accept: the kernel cuts a larger backlog
// down to its own limit (net.core.somaxconn on Linux). The loop takes a few dozen at a time, so
// a burst of connects beyond a small backlog would otherwise have its SYNs dropped and retried
// a second or more later.
constexpr int backlog = std::numeric_limits<int>::max();

bool bind_loopback(int socket, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

[[noreturn]] void close_and_fail(int socket, const char* message) {
    ::close(socket);
    fail(message);
}

}  // namespace

Listener listen_on_loopback(std::uint16_t port, bool fall_back) {
    // Close-on-exec keeps the socket out of the opener's process.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) fail("Cannot create socket");
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!bind_loopback(socket, port) && !(fall_back && bind_loopback(socket, 0))) {
        close_and_fail(socket, "Cannot bind localhost port");
    }
    if (::listen(socket, backlog) != 0) close_and_fail(socket, "Cannot bind localhost port");
    // Accepting never blocks: a connection reset between poll and accept must not stall
    // the loop.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) close_and_fail(socket, "Cannot create socket");
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        close_and_fail(socket, "Cannot discover bound localhost port");
    }
    return {socket, ntohs(bound.sin_port)};
}

}  // namespace vantrel
