// A client of the web server over 127.0.0.1 for tests: blocking sockets with time-outs, whole
// requests sent, whole replies read until the server closes.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace vantrel::loopback_client {

// The same limit applies to receiving and sending, so a blocked recv or send returns with an error
// after `seconds` instead of hanging a failing test; the setsockopt results are not checked.
inline void set_time_outs(int socket, int seconds) {
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A failed connect is recorded as a test failure, but the socket is still returned, so later sends
// and receives fail instead of the test stopping here.
inline int connect_to(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    set_time_outs(socket, 10);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return socket;
}

// Sends what the peer takes; false once a send fails.
inline bool send_bytes(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Zero or a negative result, a send time-out included, ends the loop, and the caller
        // learns only that not every byte went out.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Everything until the peer closes (or the time-out).
inline std::string receive_all(int socket) {
    std::string bytes;
    char chunk[65536];
    while (true) {
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        // Zero means the peer closed; a negative result, such as the receive time-out, also ends
        // the read, so a stalled reply comes back truncated.
        if (got <= 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

struct Reply {
    std::string status;  // "200 OK"
    std::map<std::string, std::string> headers;
    std::string body;
};

inline Reply read_reply(const std::string& raw) {
    Reply reply;
    const std::size_t head_end = raw.find("\r\n\r\n");
    // Without the blank line or the status prefix, status carries up to 60 leading bytes, so a
    // failed assertion shows what actually arrived.
    if (head_end == std::string::npos || raw.rfind("HTTP/1.1 ", 0) != 0) return {"(no reply) " + raw.substr(0, 60), {}, {}};
    std::istringstream head(raw.substr(0, head_end));
    std::string line;
    std::getline(head, line);
    // Drops the 9 bytes of "HTTP/1.1 " and the trailing '\r': "HTTP/1.1 200 OK\r" gives "200 OK".
    reply.status = line.substr(9, line.size() - 10);
    while (std::getline(head, line)) {
        const std::size_t colon = line.find(": ");
        // Each line is split at its first ": ", and the trailing '\r' is removed first so that
        // header values do not end in it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
    }
    // The body is everything after the blank line; Content-Length is not checked.
    reply.body = raw.substr(head_end + 4);
    return reply;
}

inline Reply ask(std::uint16_t port, const std::string& request) {
    const int socket = connect_to(port);
    send_bytes(socket, request);
    const Reply reply = read_reply(receive_all(socket));
    ::close(socket);
    return reply;
}

inline std::string get(const std::string& target, std::uint16_t port) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

inline std::string post(const std::string& target, std::uint16_t port, const std::string& body) {
    // Host and Origin both name localhost on the same port, which is the pairing the server
    // accepts.
    return "POST " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nOrigin: http://localhost:" + std::to_string(port) + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A zero-timeout poll never waits: it is true only if data or a close is already pending.
inline bool readable(int socket) {
    pollfd watched{socket, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

}  // namespace vantrel::loopback_client
