#include "app/server/server.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "app/server/loopback_client.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

using namespace loopback_client;
using test_support::failure_message;

TEST(AcceptFailure, TransientFailuresKeepTheServerRunning) {
    const std::vector<std::pair<int, AcceptFailure>> rows = {
        {EINTR, AcceptFailure::retry},     {ECONNABORTED, AcceptFailure::retry}, {EAGAIN, AcceptFailure::retry},
        {EPROTO, AcceptFailure::retry},    {ENETDOWN, AcceptFailure::retry},     {EHOSTUNREACH, AcceptFailure::retry},
        {EPERM, AcceptFailure::retry},     {EMFILE, AcceptFailure::pause},       {ENFILE, AcceptFailure::pause},
        {ENOBUFS, AcceptFailure::pause},   {ENOMEM, AcceptFailure::pause},       {EBADF, AcceptFailure::fatal},
        {EINVAL, AcceptFailure::fatal},    {ENOTSOCK, AcceptFailure::fatal},     {EFAULT, AcceptFailure::fatal},
    };
    for (const auto& [error, expected] : rows) EXPECT_EQ(classify_accept_failure(error), expected) << error;
}

TEST(Serve, EndsWithAMessageWhenAcceptingFailsForGood) {
    // A socket that is not listening: accepting on it can never succeed.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    Site site;
    EXPECT_EQ(failure_message([&] { serve(socket, site); }), "Cannot accept connections: Invalid argument");
    // The server closed it.
    EXPECT_EQ(::close(socket), -1);
}

// serve() with `answerer` on a thread of its own, listening on a free loopback port, until the
// end of the scope: shutting the listening socket makes accepting fail for good.
class Serving {
public:
    explicit Serving(Answerer answerer)
        : listener_(listen_on_loopback(0, false)), thread_([this, answerer = std::move(answerer)] {
              try {
                  serve(listener_.socket, answerer);
              } catch (const std::exception&) {
              }
          }) {}
    ~Serving() {
        ::shutdown(listener_.socket, SHUT_RDWR);
        thread_.join();
    }
    std::uint16_t port() const { return listener_.port; }

private:
    Listener listener_;
    std::thread thread_;
};

TEST(Serve, TimeSpentOnOneAnswerIsNotCountedAgainstTheOtherConnections) {
    // One answer takes 11 seconds of the only thread, longer than any deadline. Meanwhile an
    // answer already on its way waits for its client, and clients whose connections were
    // accepted before, or who connect meanwhile, send their requests whole; all are served.
    std::atomic<bool> working{false};
    const std::string large(std::size_t{4} << 20, 'L');
    Serving serving([&](const http::Request& request) -> http::Response {
        if (request.target == "/slow") {
            working = true;
            std::this_thread::sleep_for(std::chrono::seconds(11));
        }
        if (request.target == "/large") return {"200 OK", "application/octet-stream", large};
        return {"200 OK", "text/plain", "answer to " + request.target};
    });
    const std::uint16_t port = serving.port();
    const auto patient = [port] {
        const int socket = connect_to(port);
        set_time_outs(socket, 30);
        return socket;
    };
    const int taking = patient();
    send_bytes(taking, get("/large", port));
    std::vector<int> accepted;
    for (int i = 0; i < 8; ++i) accepted.push_back(patient());
    const std::string half = get("/half", port);
    send_bytes(accepted[0], half.substr(0, 10));
    // Connections are accepted in order, so once this one is answered the others are served.
    ASSERT_EQ(ask(port, get("/ready", port)).body, "answer to /ready");
    const int slow = patient();
    send_bytes(slow, get("/slow", port));
    while (!working) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    send_bytes(accepted[0], half.substr(10));
    // The target of the i-th accepted client.
    const auto target = [](std::size_t i) {
        std::string text = "/";
        text += i == 0 ? "half" : std::to_string(i);
        return text;
    };
    for (std::size_t i = 1; i < accepted.size(); ++i) send_bytes(accepted[i], get(target(i), port));
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        queued.push_back(patient());
        send_bytes(queued.back(), get("/queued", port));
    }
    EXPECT_EQ(read_reply(receive_all(slow)).body, "answer to /slow");
    const Reply taken = read_reply(receive_all(taking));
    EXPECT_EQ(taken.status, "200 OK");
    EXPECT_TRUE(taken.body == large) << taken.body.size() << " of " << large.size() << " bytes";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const Reply reply = read_reply(receive_all(accepted[i]));
        EXPECT_EQ(reply.status, "200 OK") << i;
        EXPECT_EQ(reply.body, "answer to " + target(i));
    }
    for (const int socket : queued) EXPECT_EQ(read_reply(receive_all(socket)).body, "answer to /queued");
    for (const int socket : accepted) ::close(socket);
    for (const int socket : queued) ::close(socket);
    ::close(taking);
    ::close(slow);
}

}  // namespace
}  // namespace vantrel
