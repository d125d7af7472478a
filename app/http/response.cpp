#include "app/http/http.hpp"

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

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

OutgoingResponse::OutgoingResponse(Response answer)
    : head_(response_head(answer.status, answer.content_type, answer.body.size())), body_(std::move(answer.body)) {}

OutgoingResponse::Progress OutgoingResponse::send(int socket, bool& moved) {
    moved = false;
    while (sent_ < head_.size() + body_.size()) {
        // The rest of the head and the start of the body go in one call, so a small head is
        // not sent as a segment of its own.
        std::array<iovec, 2> pieces{};
        std::size_t count = 0;
        std::size_t room = send_chunk;
        if (sent_ < head_.size()) {
            const std::size_t size = std::min(room, head_.size() - sent_);
            pieces[count++] = {head_.data() + sent_, size};
            room -= size;
        }
        const std::size_t body_from = sent_ > head_.size() ? sent_ - head_.size() : 0;
        if (room > 0 && body_from < body_.size()) {
            pieces[count++] = {body_.data() + body_from, std::min(room, body_.size() - body_from)};
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::waiting;
        if (sent <= 0) return Progress::failed;
        sent_ += static_cast<std::size_t>(sent);
        moved = true;
    }
    return Progress::finished;
}

void response(int socket, const Response& answer) {
    response(socket, answer.status, answer.content_type, answer.body);
}

}  // namespace vantrel::http
