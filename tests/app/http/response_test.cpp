/*
 * Tests the HTTP response helpers. response_head builds a fixed block of headers. response writes
 * that head as one send, then the body in sends of at most 65536 bytes. A SOCK_SEQPACKET pair lets
 * the reader see each send as its own record, and a peer that has gone away must end the call
 * without a signal.
 */
#include "app/http/http.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

namespace vantrel::http {
namespace {

TEST(Response, HeadHasTheFixedHeadersInOrder) {
    EXPECT_EQ(response_head("404 Not Found", "text/plain", 9),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
              "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nCache-Control: no-cache\r\n"
              "Connection: close\r\n\r\n");
}

// A socket pair that keeps each send call as one record, so the reader sees the sends.
struct RecordPair {
    // -1 marks a descriptor that is closed or was never opened, so the destructor skips it.
    int sockets[2] = {-1, -1};
    RecordPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0); }
    ~RecordPair() {
        for (const int s : sockets) {
            if (s >= 0) ::close(s);
        }
    }
};

std::vector<std::string> read_records(int socket) {
    std::vector<std::string> records;
    // 128 KiB is twice the largest piece, so each record fits in one recv and none is cut short.
    std::vector<char> buffer(1 << 17);
    while (true) {
        const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
        // 0 comes once the writer has shut down its side, and an error also ends the list.
        if (got <= 0) return records;
        records.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
}

TEST(Response, SendsTheHeadThenTheBodyInPiecesOfAtMost65536Bytes) {
    struct Row {
        std::size_t body;
        std::vector<std::size_t> pieces;  // body pieces after the head
    };
    // For example, 150000 bytes split as 65536 + 65536 + 18928.
    const std::vector<Row> rows = {{0, {}}, {1, {1}}, {65536, {65536}}, {65537, {65536, 1}},
                                   {150000, {65536, 65536, 18928}}};
    for (const Row& row : rows) {
        RecordPair pair;
        std::string body(row.body, '\0');
        // The letters cycle, so a piece that is dropped or out of order changes the joined text.
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        // The reader runs on its own thread so that sends larger than the socket buffer cannot
        // block the writer forever.
        auto records = std::async(std::launch::async, read_records, pair.sockets[1]);
        response(pair.sockets[0], "200 OK", "application/octet-stream", body);
        ::shutdown(pair.sockets[0], SHUT_WR);
        // This returns only after the shutdown above makes recv return 0.
        const std::vector<std::string> sent = records.get();
        ASSERT_EQ(sent.size(), row.pieces.size() + 1) << row.body;
        EXPECT_EQ(sent[0], response_head("200 OK", "application/octet-stream", row.body));
        std::string joined;
        for (std::size_t i = 0; i < row.pieces.size(); ++i) {
            EXPECT_EQ(sent[i + 1].size(), row.pieces[i]) << row.body;
            joined += sent[i + 1];
        }
        EXPECT_EQ(joined, body);
    }
}

TEST(Response, StopsQuietlyWhenThePeerHasGone) {
    RecordPair pair;
    ::close(pair.sockets[1]);
    // Set to -1 so the destructor does not close it a second time.
    pair.sockets[1] = -1;
    // No signal ends the test process, and nothing is reported.
    response(pair.sockets[0], Response{"200 OK", "text/plain", std::string(200000, 'x')});
    SUCCEED();
}

}  // namespace
}  // namespace vantrel::http
