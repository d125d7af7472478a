#include "app/http/http.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/chars.hpp"
#include "engine/core/text.hpp"

namespace vantrel::http {
namespace {

constexpr std::string_view terminator = "\r\n\r\n";

// Lines at each LF, with the CR before the LF removed; a bare LF also ends a line. The last
// line ends at the terminator's CR LF, so any CR it ends with is a CR of its own.
std::vector<std::string_view> head_lines(std::string_view head) {
    std::vector<std::string_view> lines;
    if (head.empty()) return lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = head.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            break;
        }
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string_view strip_spaces_and_tabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The bytes of a token, which methods and header names are made of.
bool is_token(std::string_view text) {
    constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&marks](char c) {
        return is_alnum(c) || marks.find(c) != std::string_view::npos;
    });
}

// The control characters: the bytes below the space, and DEL.
constexpr bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Why a line is refused, after the message that names the line's kind. A line keeps a CR only
// where it was not followed by LF.
constexpr std::string_view bare_cr = ": a CR not followed by LF; end every line with CR LF";
constexpr std::string_view token_bytes = " is not a token (letters, digits and !#$%&'*+-.^_`|~)";

// Method, target and version, separated by runs of white space (a bare CR is no separator but
// a fault of its own).
void read_request_line(std::string_view line, Request& request) {
    if (line.find('\r') != std::string_view::npos) fail("Malformed request line" + std::string(bare_cr));
    const std::vector<std::string_view> words = tokens(line);
    if (words.size() != 3 || (words[2] != "HTTP/1.1" && words[2] != "HTTP/1.0")) fail("Malformed request line");
    if (!is_token(words[0])) fail("Malformed request line: the method" + std::string(token_bytes));
    // Every form of target is printable ASCII; other bytes travel percent-encoded.
    if (std::any_of(words[1].begin(), words[1].end(),
                    [](char c) { return is_control(c) || static_cast<unsigned char>(c) > 0x7e; })) {
        fail("Malformed request line: a control character or a byte above 0x7E in the target");
    }
    request.method = words[0];
    request.target = words[1];
}

// One header line: a token, a colon at once, and a value of visible characters, bytes above
// 0x7F and inner spaces and TABs, with spaces and TABs around it dropped.
void read_header(std::string_view line, Request& request) {
    // A line that starts with white space continues the one before (obsolete folding), or
    // comes between the request line and the first header.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        fail("Malformed header: a line starts with a space or TAB (obsolete line folding); write each header on one "
             "line");
    }
    if (line.find('\r') != std::string_view::npos) fail("Malformed header" + std::string(bare_cr));
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos || colon == 0) fail("Malformed header");
    const std::string_view name = line.substr(0, colon);
    if (name.back() == ' ' || name.back() == '\t') {
        fail("Malformed header: a space or TAB between the header name and the colon; write the colon right after "
             "the name");
    }
    if (!is_token(name)) fail("Malformed header: the header name" + std::string(token_bytes));
    const std::string_view value = strip_spaces_and_tabs(line.substr(colon + 1));
    if (value.find('\0') != std::string_view::npos) fail("Malformed header: a NUL byte in a header value");
    if (std::any_of(value.begin(), value.end(), [](char c) { return is_control(c) && c != '\t'; })) {
        fail("Malformed header: a control character other than TAB in a header value");
    }
    if (!request.headers.emplace(lower(std::string(name)), std::string(value)).second) fail("Duplicate header");
}

// Where the first terminator could still begin in a buffer that holds none: at the longest
// tail of the buffer that starts one, else just past the buffer.
std::size_t earliest_terminator(std::string_view buffer) {
    for (std::size_t k = std::min<std::size_t>(terminator.size() - 1, buffer.size()); k > 0; --k) {
        if (terminator.starts_with(buffer.substr(buffer.size() - k))) return buffer.size() - k;
    }
    return buffer.size();
}

// The head is refused as soon as it cannot end within the limit, before its end is read, so
// how far over it is cannot be known: the message says only that it is over.
[[noreturn]] void head_too_large() {
    fail("Headers too large: the head is longer than the " + std::to_string(head_limit) +
         " bytes allowed; send fewer or shorter header lines");
}

}  // namespace

void refuse_over_limit(std::string_view what, std::uint64_t size, std::uint64_t limit, std::string_view advice,
                       bool at_least) {
    std::string message(what);
    message += at_least ? ": at least " : ": ";
    message += std::to_string(size) + " bytes, " + std::to_string(size - limit) + " over the " +
               std::to_string(limit) + " allowed; ";
    message += advice;
    fail(message);
}

std::uint32_t number(std::string_view text) {
    if (text.empty()) fail("Invalid unsigned number");
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) fail("Invalid unsigned number");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) fail("Invalid unsigned number");
    }
    return static_cast<std::uint32_t>(value);
}

Request parse_head(std::string_view head) {
    const std::vector<std::string_view> lines = head_lines(head);
    if (lines.empty()) fail("No request line");
    Request request;
    read_request_line(lines.front(), request);
    for (std::size_t i = 1; i < lines.size(); ++i) read_header(lines[i], request);
    return request;
}

std::size_t RequestParser::wanted() const {
    switch (phase_) {
    case Phase::head:
        return receive_chunk;
    case Phase::body:
        return std::min(receive_chunk, length_ - request_.body.size());
    case Phase::complete:
        break;
    }
    return 0;
}

void RequestParser::receive(std::string_view bytes) {
    if (phase_ == Phase::complete) return;
    if (phase_ == Phase::body) {
        request_.body.append(bytes.substr(0, length_ - request_.body.size()));
        if (request_.body.size() == length_) phase_ = Phase::complete;
        return;
    }
    // Only the last three bytes of the earlier buffer can begin a terminator that this
    // receive completes.
    const std::size_t from = buffer_.size() < 3 ? 0 : buffer_.size() - 3;
    buffer_.append(bytes);
    const std::size_t head_end = buffer_.find(terminator, from);
    if (head_end == std::string::npos) {
        // Refused as soon as no terminator can begin within the limit any more, and not
        // before: how the head was cut into receives never changes the outcome.
        if (earliest_terminator(buffer_) > head_limit) head_too_large();
        return;
    }
    if (head_end > head_limit) head_too_large();
    read_head(head_end);
}

void RequestParser::read_head(std::size_t head_end) {
    request_ = parse_head(std::string_view(buffer_).substr(0, head_end));
    if (request_.headers.contains("transfer-encoding")) fail("Chunked requests are unsupported");
    const auto length = request_.headers.find("content-length");
    length_ = length == request_.headers.end() ? 0 : number(length->second);
    if (length_ > body_limit) {
        refuse_over_limit("Body exceeds 32768 bytes", length_, body_limit,
                          "send a smaller request document (Content-Length is its size)");
    }
    // Bytes that came with the head are the start of the body; any beyond the announced
    // length are dropped, never kept as a second request.
    request_.body = buffer_.substr(head_end + terminator.size(), length_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    phase_ = request_.body.size() == length_ ? Phase::complete : Phase::body;
}

void RequestParser::receive_failed(Stop why) const {
    const bool head = phase_ == Phase::head;
    std::string message = head ? "Incomplete or timed-out request" : "Incomplete request body";
    // What arrived: the head's bytes so far, or the body's against its announced length.
    const std::string arrived = head ? std::to_string(buffer_.size()) + " bytes of the head"
                                     : std::to_string(request_.body.size()) + " of the " + std::to_string(length_) +
                                           " announced body bytes";
    switch (why) {
    case Stop::ended:
        break;
    case Stop::idle:
        message += ": nothing arrived for " + std::to_string(idle_limit.count()) + " seconds, after " + arrived +
                   "; send the whole request without pausing";
        break;
    case Stop::too_slow:
        message += ": not whole " + std::to_string(request_limit.count()) +
                   " seconds after the connection was accepted, with " + arrived +
                   " received; send the whole request at once";
        break;
    }
    fail(message);
}

Request RequestParser::take() {
    if (phase_ != Phase::complete) throw std::logic_error("request is not complete");
    return std::move(request_);
}

Request parse_request(std::string_view bytes) {
    RequestParser parser;
    while (!parser.complete()) {
        if (bytes.empty()) parser.receive_failed();
        const std::size_t size = std::min(parser.wanted(), bytes.size());
        parser.receive(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return parser.take();
}

}  // namespace vantrel::http
