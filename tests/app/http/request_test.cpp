/*
 * Tests RequestParser, the incremental HTTP/1.1 reader, and parse_request, which reads one whole
 * buffer. A caller feeds receive() at most wanted() bytes at a time, calls receive_failed() when
 * the peer stops or a timer expires, follows complete() and in_body(), and then calls take() for
 * the Request. The tests pin the 16,384-byte head limit however the terminator is split. They also
 * pin the grammar of the request line and header lines, Content-Length handling, the timeout
 * messages, and the dropping of bytes after the body.
 */
#include "app/http/http.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel::http {
namespace {

using namespace std::string_literals;
using test_support::failure_message;

// Reads a request whose bytes arrive in separate bursts: each receive takes at most wanted()
// bytes from the current burst, as a socket would give them, and a receive after the last
// burst finds the peer gone.
Request read_arrivals(const std::vector<std::string>& arrivals) {
    RequestParser parser;
    std::size_t burst = 0;
    std::string_view pending = arrivals.empty() ? std::string_view() : std::string_view(arrivals[0]);
    while (!parser.complete()) {
        while (pending.empty() && burst + 1 < arrivals.size()) pending = arrivals[++burst];
        // Once the arrivals are used up, receive_failed reports the end. In these tests it throws,
        // which ends the loop with the refusal that outcome() reads.
        if (pending.empty()) parser.receive_failed();
        // A receive is capped at wanted() the way a socket read into a buffer of that size would
        // be. The rest of the burst stays pending for the next turn.
        const std::size_t size = std::min(parser.wanted(), pending.size());
        parser.receive(pending.substr(0, size));
        pending.remove_prefix(size);
    }
    return parser.take();
}

std::string outcome(const std::vector<std::string>& arrivals) {
    const std::string message = failure_message([&] { read_arrivals(arrivals); });
    return message == "(no failure)" ? "ok" : message;
}

// A GET head of exactly `size` bytes (the CR LF CR LF not counted), padded in one header.
std::string head_of(std::size_t size) {
    // The fixed start "GET / HTTP/1.1\r\nPad: " is 21 bytes, so size must be at least 21. The
    // padding fills the head up to exactly size bytes.
    std::string head = "GET / HTTP/1.1\r\nPad: ";
    head.append(size - head.size(), 'a');
    return head;
}

const std::string terminator = "\r\n\r\n";
const std::string too_large =
    "Headers too large: the head is longer than the 16384 bytes allowed; send fewer or shorter header lines";

TEST(RequestParser, HeadSizeAroundItsLimitWithTheTerminatorWholeOrSplit) {
    struct Row {
        std::size_t head;
        std::size_t split;  // terminator bytes in the first burst; 4 = whole
        std::string expected;
    };
    // Up to 16,384 bytes the head is read however its terminator is cut; one byte more is
    // refused as soon as no terminator can begin within the limit.
    const std::vector<Row> rows = {
        {16382, 4, "ok"}, {16382, 2, "ok"}, {16382, 3, "ok"},
        {16383, 4, "ok"}, {16383, 0, "ok"}, {16383, 1, "ok"},
        {16383, 2, "ok"}, {16383, 3, "ok"},
        {16384, 4, "ok"}, {16384, 0, "ok"}, {16384, 1, "ok"},
        {16384, 2, "ok"}, {16384, 3, "ok"},
        {16385, 4, too_large}, {16385, 0, too_large}, {16385, 1, too_large},
        {16385, 2, too_large}, {16385, 3, too_large},
    };
    for (const Row& row : rows) {
        const std::string head = head_of(row.head);
        ASSERT_EQ(head.size(), row.head);
        // The first burst carries the head and split bytes of the terminator, and the second burst
        // carries the rest. With split 0 the parser sees the head alone. At 16,385 bytes it
        // refuses without waiting for the terminator, and at 16,384 bytes or fewer it waits.
        const std::vector<std::string> arrivals = {head + terminator.substr(0, row.split), terminator.substr(row.split)};
        EXPECT_EQ(outcome(arrivals), row.expected) << row.head << " split " << row.split;
    }
}

TEST(RequestParser, TheOutcomeNeverDependsOnWhereTheHeadIsCut) {
    // Every cut of the last 4,100 bytes of heads around the limit, as two bursts, answers as
    // the whole request sent at once.
    for (const std::size_t size : {std::size_t{16380}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385}}) {
        const std::string whole = head_of(size) + terminator;
        const std::string expected = outcome({whole});
        EXPECT_EQ(expected, size <= 16384 ? "ok" : too_large) << size;
        // whole is size + 4 bytes. For 16,384 the cuts run from 12,288 to 16,387, which covers
        // every position inside the terminator.
        for (std::size_t cut = whole.size() - 4100; cut < whole.size(); ++cut) {
            ASSERT_EQ(outcome({whole.substr(0, cut), whole.substr(cut)}), expected) << size << " cut at " << cut;
        }
    }
    // Where the tail could still start a terminator, the reader waits for the next burst.
    EXPECT_EQ(outcome({head_of(16384) + "\r\n\r"}), "Incomplete or timed-out request");
    EXPECT_EQ(outcome({head_of(16384) + "\r\n\rx"}), too_large);
    // The second CR could begin a terminator, and the head before it would be 16,384 bytes, so the
    // parser waits.
    EXPECT_EQ(outcome({head_of(16383) + "\r\r"}), "Incomplete or timed-out request");
    // The final LF cannot begin CR LF CR LF, and any later terminator would leave a head of at
    // least 16,385 bytes, so the parser refuses at once.
    EXPECT_EQ(outcome({head_of(16383) + "\r\n\n"}), too_large);
}

TEST(RequestParser, RefusesAnOverlongHeadWithoutWaitingForMore) {
    // 16,385 bytes and no terminator fail at once; a peer that would send the terminator
    // later is not waited for (the last burst would otherwise give "ok" or a timeout).
    EXPECT_EQ(outcome({std::string(16385, 'a'), terminator}), too_large);
    // 16,384 bytes without a terminator are still within the limit, so the parser waits and the
    // end of input reports a timeout.
    EXPECT_EQ(outcome({std::string(16384, 'a')}), "Incomplete or timed-out request");
    EXPECT_EQ(outcome({std::string(100000, 'a')}), too_large);
}

TEST(RequestParser, EveryRefusalOfTheHeadAndBody) {
    struct Row {
        std::vector<std::string> arrivals;
        std::string expected;
    };
    const std::string get = "GET / HTTP/1.1\r\n";
    // The method's letter case is not checked, and any run of white space separates the parts.
    // Transfer-Encoding with any value, even an empty one, is refused. Content-Length must be
    // digits within 32 bits, with spaces and TABs around it trimmed. A length over 32,768 is
    // refused from the header alone, for example 4,294,967,295 − 32,768 = 4,294,934,527 over.
    const std::vector<Row> rows = {
        {{}, "Incomplete or timed-out request"},
        {{"GET / HTTP/1.1\r\nHost: a\r\n"}, "Incomplete or timed-out request"},
        {{"\r\n\r\n"}, "No request line"},
        {{"GET / HTTP/1.1 extra\r\n\r\n"}, "Malformed request line"},
        {{"GET / HTTP/2\r\n\r\n"}, "Malformed request line"},
        {{"GET / http/1.1\r\n\r\n"}, "Malformed request line"},
        {{"GET /\r\n\r\n"}, "Malformed request line"},
        {{"\nGET / HTTP/1.1\r\n\r\n"}, "Malformed request line"},
        {{"get / HTTP/1.1\r\n\r\n"}, "ok"},
        {{"GET\t/  HTTP/1.0 \r\n\r\n"}, "ok"},
        {{get + ":value\r\n\r\n"}, "Malformed header"},
        {{get + "NoColon\r\n\r\n"}, "Malformed header"},
        {{get + "A: 1\n\nB: 2\r\n\r\n"}, "Malformed header"},
        {{get + "Empty:\r\n\r\n"}, "ok"},
        {{get + "Host: a\r\nhost: a\r\n\r\n"}, "Duplicate header"},
        {{get + "hOsT: a\r\nHOST: b\r\n\r\n"}, "Duplicate header"},
        {{get + "Content-Length: 0\r\nCONTENT-length: 0\r\n\r\n"}, "Duplicate header"},
        {{get + "Host : a\r\nHost: a\r\n\r\n"},
         "Malformed header: a space or TAB between the header name and the colon; write the colon right after the "
         "name"},
        {{get + "Transfer-Encoding: chunked\r\n\r\n"}, "Chunked requests are unsupported"},
        {{get + "transfer-ENCODING: identity\r\n\r\n"}, "Chunked requests are unsupported"},
        {{get + "Transfer-Encoding:\r\nContent-Length: 2\r\n\r\nab"}, "Chunked requests are unsupported"},
        {{get + "Content-Length: +5\r\n\r\nabcde"}, "Invalid unsigned number"},
        {{get + "Content-Length: 5a\r\n\r\n"}, "Invalid unsigned number"},
        {{get + "Content-Length: -1\r\n\r\n"}, "Invalid unsigned number"},
        {{get + "Content-Length: 1 2\r\n\r\n"}, "Invalid unsigned number"},
        {{get + "Content-Length:\r\n\r\n"}, "Invalid unsigned number"},
        {{get + "Content-Length: 4294967296\r\n\r\n"}, "Invalid unsigned number"},
        {{get + "Content-Length: 4294967295\r\n\r\n"},
         "Body exceeds 32768 bytes: 4294967295 bytes, 4294934527 over the 32768 allowed; send a smaller request "
         "document (Content-Length is its size)"},
        {{get + "Content-Length: 32769\r\n\r\n"},
         "Body exceeds 32768 bytes: 32769 bytes, 1 over the 32768 allowed; send a smaller request document "
         "(Content-Length is its size)"},
        {{get + "Content-Length: 32768\r\n\r\n" + std::string(32768, 'x')}, "ok"},
        {{get + "Content-Length: \t 5 \t\r\n\r\nabcde"}, "ok"},
        {{get + "Content-Length: 100\r\n\r\n" + std::string(60, 'x')}, "Incomplete request body"},
        // Bytes after the announced body are no part of the request, however they come.
        {{get + "Content-Length: 100\r\n\r\n" + std::string(101, 'x')}, "ok"},
        {{get + "\r\nX"}, "ok"},
        {{get + "\r\n", "X"}, "ok"},
        {{get + "Content-Length: 3\r\n\r\nab", "cX"}, "ok"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(outcome(row.arrivals), row.expected) << (row.arrivals.empty() ? "" : row.arrivals[0].substr(0, 80));
    }
}

// The head `request_line` CR LF `header` CR LF CR LF read whole: its refusal, or "ok" and each
// header read as name=value.
std::string head_outcome(const std::string& request_line, const std::string& header) {
    std::string read;
    const std::string message = failure_message([&] {
        const Request request = parse_request(request_line + "\r\n" + header + "\r\n\r\n");
        read = "ok " + request.method + " " + request.target;
        // The Request holds header names in lower case, so the rows expect "x" for "X" and "azaz"
        // for "AZaz".
        for (const auto& [name, value] : request.headers) read += " " + name + "=" + value;
    });
    return message == "(no failure)" ? read : message;
}

TEST(RequestParser, HeadLinesFollowTheGrammarOfHttp11) {
    struct Row {
        std::string request_line;
        std::string header;
        std::string expected;
    };
    const std::string get = "GET / HTTP/1.1";
    const std::string before_colon =
        "Malformed header: a space or TAB between the header name and the colon; write the colon right after the name";
    const std::string header_cr = "Malformed header: a CR not followed by LF; end every line with CR LF";
    const std::string folded =
        "Malformed header: a line starts with a space or TAB (obsolete line folding); write each header on one line";
    const std::string name = "Malformed header: the header name is not a token (letters, digits and !#$%&'*+-.^_`|~)";
    const std::string nul = "Malformed header: a NUL byte in a header value";
    const std::string control = "Malformed header: a control character other than TAB in a header value";
    const std::string line_cr = "Malformed request line: a CR not followed by LF; end every line with CR LF";
    const std::string method =
        "Malformed request line: the method is not a token (letters, digits and !#$%&'*+-.^_`|~)";
    const std::string target = "Malformed request line: a control character or a byte above 0x7E in the target";
    // Spaces and TABs at both ends of a value are trimmed and inner ones are kept. A bare LF
    // followed by a space is also taken as folding. \v and \f are refused inside a value but serve
    // as separators in the request line.
    const std::vector<Row> rows = {
        // What the grammar refuses in a header line.
        {get, "Content-Length : 15", before_colon},
        {get, "Content-Length\t: 15", before_colon},
        {get, "Host:  a\rb", header_cr},
        {get, "Host: a\r", header_cr},
        {get, "Ho\rst: a", header_cr},
        {get, "X: a\0b"s, nul},
        {get, "X: \0"s, nul},
        {get, "X: a\x01" "b", control},
        {get, "X: a\x1f", control},
        {get, "X: a\x7f", control},
        {get, "X: a\vb", control},
        {get, "X: \fa", control},
        {get, " X: a", folded},
        {get, "\tX: a", folded},
        {get, "X: a\r\n b", folded},
        {get, "X: a\r\n\t b", folded},
        {get, "X: a\n b", folded},
        {get, "Fo o: a", name},
        {get, "Fo(o: a", name},
        {get, "Fo\"o: a", name},
        {get, "F\xc3\xb6o: a", name},
        {get, "F\0o: a"s, name},
        {get, "X\x7f: a", name},
        // What it allows: any token as a name, and in a value visible characters, bytes above
        // 0x7F and inner spaces and TABs.
        {get, "!#$%&'*+-.^_`|~09AZaz: v", "ok GET / !#$%&'*+-.^_`|~09azaz=v"},
        {get, "X: caf\xc3\xa9", "ok GET / x=caf\xc3\xa9"},
        {get, "X: \x80\xff", "ok GET / x=\x80\xff"},
        {get, "X:\t a \t b\t ", "ok GET / x=a \t b"},
        {get, "X: !~", "ok GET / x=!~"},
        {get, "X:", "ok GET / x="},
        // The request line: a bare CR, a method that is not a token, a target byte that is not
        // printable ASCII; white space of any kind between the three parts.
        {"GET /a\rb HTTP/1.1", "X: a", line_cr},
        {"GET / HTTP/1.1\r", "X: a", line_cr},
        {"GE(T / HTTP/1.1", "X: a", method},
        {"G\xc3\x89T / HTTP/1.1", "X: a", method},
        {"GET /\0 HTTP/1.1"s, "X: a", target},
        {"GET /\x01 HTTP/1.1", "X: a", target},
        {"GET /\x7f HTTP/1.1", "X: a", target},
        {"GET /caf\xc3\xa9 HTTP/1.1", "X: a", target},
        {"M-SEARCH /?q=|^{}`\"<>[] HTTP/1.1", "X: a", "ok M-SEARCH /?q=|^{}`\"<>[] x=a"},
        {"GET\v/\f HTTP/1.0 \t", "X: a", "ok GET / x=a"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(head_outcome(row.request_line, row.header), row.expected) << row.request_line << " | " << row.header;
    }
}

TEST(RequestParser, ATimeOutSaysWhichLimitRanOutAndWhatHadArrived) {
    struct Row {
        std::string arrived;
        Stop why;
        std::string expected;
    };
    const std::string head = "GET / HTTP/1.1\r\n";
    const std::string body_head = "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n";
    // With Stop::ended the message stays short, while idle and too_slow name the limit that ran
    // out. The count reported switches from head bytes (16 for head) to body bytes once the head
    // is complete, so body_head alone reports 0 of 100.
    const std::vector<Row> rows = {
        {"", Stop::ended, "Incomplete or timed-out request"},
        {head, Stop::idle,
         "Incomplete or timed-out request: nothing arrived for 3 seconds, after 16 bytes of the head; send the whole "
         "request without pausing"},
        {"", Stop::too_slow,
         "Incomplete or timed-out request: not whole 10 seconds after the connection was accepted, with 0 bytes of "
         "the head received; send the whole request at once"},
        {body_head + std::string(60, 'x'), Stop::ended, "Incomplete request body"},
        {body_head + std::string(60, 'x'), Stop::idle,
         "Incomplete request body: nothing arrived for 3 seconds, after 60 of the 100 announced body bytes; send the "
         "whole request without pausing"},
        {body_head, Stop::too_slow,
         "Incomplete request body: not whole 10 seconds after the connection was accepted, with 0 of the 100 "
         "announced body bytes received; send the whole request at once"},
    };
    for (const Row& row : rows) {
        RequestParser parser;
        if (!row.arrived.empty()) parser.receive(row.arrived);
        EXPECT_EQ(failure_message([&] { parser.receive_failed(row.why); }), row.expected) << row.arrived;
    }
}

TEST(RequestParser, DropsBytesAfterTheBodyHoweverTheyArrive) {
    const std::string request = "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    for (const std::string& extra : {"\r\n"s, "\0"s, "GET / HTTP/1.1\r\n\r\n"s, std::string(5000, 'z')}) {
        const std::string whole = request + extra;
        // Cut anywhere into two bursts, each receive taking what the reader wants.
        for (std::size_t cut = 1; cut <= whole.size(); ++cut) {
            const Request read = read_arrivals({whole.substr(0, cut), whole.substr(cut)});
            ASSERT_EQ(read.method + " " + read.body, "POST hello") << extra.size() << " cut at " << cut;
        }
        // Handed over in one receive larger than wanted(), and once more after the end.
        RequestParser parser;
        // One receive larger than wanted() still completes the request and keeps only the five
        // announced body bytes.
        parser.receive(whole);
        ASSERT_TRUE(parser.complete()) << extra.size();
        parser.receive(extra);
        // A receive after completion adds nothing: wanted() stays 0 and the body is unchanged.
        EXPECT_EQ(parser.wanted(), 0u);
        EXPECT_EQ(parser.take().body, "hello") << extra.size();
        RequestParser in_body;
        // Everything but the final "lo" puts the parser in the body. The last receive then brings
        // those two bytes together with extra.
        in_body.receive(request.substr(0, request.size() - 2));
        ASSERT_TRUE(in_body.in_body());
        in_body.receive("lo" + extra);
        ASSERT_TRUE(in_body.complete()) << extra.size();
        EXPECT_EQ(in_body.take().body, "hello") << extra.size();
    }
}

TEST(RequestParser, ReadsTheFieldsOfARequest) {
    const Request request =
        read_arrivals({"POST /api/solve?x=1 HTTP/1.1\r\nHost:  127.0.0.1:8080 \t\r\nX-Empty:\r\n"
                       "Content-Length: 7\r\n\r\n{\"a\"\0}x"s});
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/solve?x=1");
    // The seven announced bytes include the NUL and stop before the trailing x.
    EXPECT_EQ(request.body, std::string("{\"a\"\0}x", 7));
    // Names are lower-cased, and the Host value loses its surrounding spaces and TAB. An empty
    // header keeps an empty value.
    const std::map<std::string, std::string> headers = {
        {"host", "127.0.0.1:8080"}, {"x-empty", ""}, {"content-length", "7"}};
    EXPECT_EQ(request.headers, headers);
}

TEST(RequestParser, AssemblesAHeadAndBodyDeliveredOneByteAtATime) {
    // The request line ends with a bare LF, which is accepted, while the other lines end with CR
    // LF.
    const std::string bytes = "POST /a HTTP/1.1\nHost: h\r\nContent-Length: 5\r\n\r\nhello";
    std::vector<std::string> arrivals;
    for (const char c : bytes) arrivals.emplace_back(1, c);
    const Request request = read_arrivals(arrivals);
    EXPECT_EQ(request.target, "/a");
    EXPECT_EQ(request.headers.at("host"), "h");
    EXPECT_EQ(request.body, "hello");
    // The same bytes in one burst give the same request.
    const Request whole = parse_request(bytes);
    EXPECT_EQ(whole.body, request.body);
    EXPECT_EQ(whole.headers, request.headers);
}

TEST(RequestParser, AsksForNoMoreThanTheMissingBodyBytes) {
    RequestParser parser;
    // Before the head is read, a receive is capped at 4,096 bytes.
    EXPECT_EQ(parser.wanted(), 4096u);
    parser.receive("GET / HTTP/1.1\r\nContent-Length: 5000\r\n\r\nab");
    EXPECT_TRUE(parser.in_body());
    EXPECT_EQ(parser.wanted(), 4096u);
    parser.receive(std::string(4096, 'x'));
    // After the head, 2 + 4,096 = 4,098 body bytes have arrived, so wanted() drops to the 902
    // still missing. The 4,998 missing before that exceeded the 4,096 cap.
    EXPECT_EQ(parser.wanted(), 5000u - 4098u);
    parser.receive(std::string(902, 'x'));
    EXPECT_TRUE(parser.complete());
    EXPECT_EQ(parser.wanted(), 0u);
    EXPECT_EQ(parser.take().body.size(), 5000u);
}

TEST(Number, ReadsDigitsOnlyWithin32Bits) {
    const std::vector<std::pair<std::string, std::uint32_t>> good = {
        {"0", 0}, {"007", 7}, {"65535", 65535}, {"4294967295", 4294967295u}, {"00000000004294967295", 4294967295u}};
    // Leading zeros are accepted even when the text runs past ten digits, as long as the value
    // fits in 32 bits.
    for (const auto& [text, value] : good) EXPECT_EQ(number(text), value) << text;
    // 4294967296 is one past the largest 32-bit value. A sign, surrounding spaces, a hex prefix
    // and a non-ASCII digit are all refused.
    for (const std::string text : {"", "+1", "-1", " 1", "1 ", "1a", "0x1", "4294967296", "99999999999999999999", "１"}) {
        EXPECT_EQ(failure_message([&] { number(text); }), "Invalid unsigned number") << text;
    }
}

}  // namespace
}  // namespace vantrel::http
