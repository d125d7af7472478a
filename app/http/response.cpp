#include "app/http/http.hpp"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>

namespace vantrel::http {
namespace {

// Sends `bytes` in pieces of at most send_chunk bytes; false once a send call fails or
// accepts nothing. `more` tells the kernel that further bytes follow at once, so a small
// head is not sent as a segment of its own ahead of the body.
bool send_all(int socket, std::string_view bytes, bool more) {
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), send_chunk);
        const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
        const ssize_t sent = ::send(socket, bytes.data(), piece, flags);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

std::string response_head(std::string_view status, std::string_view content_type, std::size_t length) {
    std::string head = "HTTP/1.1 ";
    head += status;
    head += "\r\nContent-Type: ";
    head += content_type;
    head += "\r\nContent-Length: ";
    head += std::to_string(length);
    head +=
        "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nCache-Control: no-cache\r\n"
        "Connection: close\r\n\r\n";
    return head;
}

void response(int socket, std::string_view status, std::string_view content_type, std::string_view body) {
    const std::string head = response_head(status, content_type, body.size());
    if (!send_all(socket, head, !body.empty())) return;
    send_all(socket, body, false);
}

void response(int socket, const Response& answer) {
    response(socket, answer.status, answer.content_type, answer.body);
}

}  // namespace vantrel::http
