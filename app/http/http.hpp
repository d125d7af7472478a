// The server's wire layer: a strict subset of HTTP/1.1 with exactly one request and one
// response per connection. Reading is a pure function over the bytes of each receive, so the
// socket loop only feeds it and it can be tested and fuzzed without sockets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vantrel::http {

// Limits of one request, in bytes.
inline constexpr std::size_t receive_chunk = 4096;
inline constexpr std::size_t head_limit = 16384;
inline constexpr std::size_t body_limit = 32768;
// Largest piece handed to one send call.
inline constexpr std::size_t send_chunk = 65536;
// A request may go this long without a byte arriving, and must be whole this long after its
// connection was accepted.
inline constexpr std::chrono::seconds idle_limit{3};
inline constexpr std::chrono::seconds request_limit{10};

// Throws std::runtime_error for something of `size` bytes over the server's limit of `limit`:
// `what` (the fixed start of the message, naming the limit), then the size ("at least" it when
// `at_least`), how far over the limit it is, and `advice` on what to change. Requires
// size > limit.
[[noreturn]] void refuse_over_limit(std::string_view what, std::uint64_t size, std::uint64_t limit,
                                    std::string_view advice, bool at_least = false);

struct Request {
    std::string method;  // as sent, case-sensitive
    std::string target;  // as sent: path and optional query, not decoded
    std::string body;    // exactly Content-Length bytes
    // Names (tokens) lower-cased, values without surrounding spaces and TABs and without control
    // bytes but TAB.
    std::map<std::string, std::string> headers;
};

// One whole answer: status text with its code ("200 OK"), media type and body.
struct Response {
    std::string status;
    std::string content_type;
    std::string body;
};

// Why no further bytes of a request will be read.
enum class Stop {
    ended,     // the peer closed, the connection failed, or the bytes given ran out
    idle,      // nothing arrived for idle_limit
    too_slow,  // the request was not whole request_limit after its accept
};

// Assembles one request from the bytes of successive receives. Each failure throws
// std::runtime_error with one of: "Incomplete or timed-out request", "Headers too large",
// "No request line", "Malformed request line", "Malformed header", "Duplicate header",
// "Chunked requests are unsupported", "Invalid unsigned number", "Body exceeds 32768 bytes",
// "Incomplete request body". A refusal over a size or time limit adds to its message, after
// ": ", the figures and what to change; a malformed request line or header line, what in it
// breaks the grammar of HTTP/1.1 (a bare CR, a method or header name that is not a token, a
// control byte in the target or a header value, a blank before a header's colon, a folded line).
//
// The request ends with its announced body (none without Content-Length): bytes after it are
// never part of it and are dropped, whether they came in the same receive or later, so how the
// bytes were cut into packets never changes the outcome.
class RequestParser {
public:
    // The most bytes the next receive may ask for: 4,096 while the head is open, then at most
    // the missing body bytes; 0 once the request is complete.
    std::size_t wanted() const;
    bool complete() const { return phase_ == Phase::complete; }
    // True once the head has been read, so a failure leaves body bytes unread at the peer.
    bool in_body() const { return phase_ == Phase::body; }

    // The bytes one receive returned (non-empty). Bytes after the announced body are dropped.
    void receive(std::string_view bytes);
    // No more bytes will be read, for the reason `why`. Always throws the message of the
    // current phase; a time-out says which limit ran out and how much had arrived.
    [[noreturn]] void receive_failed(Stop why = Stop::ended) const;

    // The finished request; requires complete().
    Request take();

private:
    enum class Phase { head, body, complete };
    void read_head(std::size_t head_end);

    Phase phase_ = Phase::head;
    std::string buffer_;  // the head's bytes until the terminator is found
    std::size_t length_ = 0;
    Request request_;
};

// The request in `bytes` as receives of at most wanted() bytes each would deliver it, then a
// failed receive if it is still incomplete: the whole reader over a byte string.
Request parse_request(std::string_view bytes);

// The head line, request line and header lines of a head without its terminator.
// Throws the reader's head messages.
Request parse_head(std::string_view head);

// The whole text as an unsigned 32-bit decimal: one or more ASCII digits, no sign or blank.
// Throws "Invalid unsigned number" otherwise or on overflow.
std::uint32_t number(std::string_view text);

// The response head: status line, the fixed headers and the empty line, CR LF line ends.
std::string response_head(std::string_view status, std::string_view content_type, std::size_t length);

// One response on its way to a non-blocking socket, sent as fast as the peer takes it: the
// head, then the body, in send calls of at most 65,536 bytes each. Used by one thread at a time.
class OutgoingResponse {
public:
    explicit OutgoingResponse(Response answer);

    enum class Progress { finished, waiting, failed };
    // Sends what the socket accepts without waiting; `moved` tells whether any byte went out.
    // `waiting` means the socket is full: call again once it is writable. `failed` means the
    // peer is gone or the connection broke; the rest is abandoned.
    Progress send(int socket, bool& moved);

private:
    std::string head_;
    std::string body_;
    std::size_t sent_ = 0;  // of the head, then of the body
};

// Writes one whole response to a connected blocking socket: the head, then the body, in send calls of
// at most 65,536 bytes each, continuing partial sends. The first send that returns zero or
// less abandons the rest silently.
void response(int socket, std::string_view status, std::string_view content_type, std::string_view body);
void response(int socket, const Response& answer);

}  // namespace vantrel::http
