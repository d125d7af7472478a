#include "app/server/server.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel {
namespace {

using test_support::failure_message;

TEST(Listener, BindsTheLoopbackAddressAndReportsThePort) {
    const Listener first = listen_on_loopback(0, false);
    ASSERT_GE(first.socket, 0);
    EXPECT_NE(first.port, 0);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(first.socket, reinterpret_cast<sockaddr*>(&address), &size), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), first.port);
    // The same port again is taken; with the fallback any free port is bound instead.
    EXPECT_EQ(failure_message([&] { listen_on_loopback(first.port, false); }), "Cannot bind localhost port");
    const Listener second = listen_on_loopback(first.port, true);
    EXPECT_NE(second.port, first.port);
    EXPECT_NE(second.port, 0);
    ::close(first.socket);
    ::close(second.socket);
}

TEST(Listener, HoldsABurstOfConnectsUntilTheyAreAccepted) {
    // 500 clients connect at once and nothing is accepted meanwhile: every handshake completes
    // and waits in the backlog. A backlog smaller than the burst would drop the SYNs beyond it
    // for as long as nothing is accepted, and those clients would never connect.
    const Listener listener = listen_on_loopback(0, false);
    constexpr std::size_t burst = 500;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> clients;
    for (std::size_t i = 0; i < burst; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(client, 0) << i;
        clients.push_back(client);
        const int connected = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << i << ": " << errno;
    }
    // Each client is writable once its handshake is done; the limit only ends a failing run.
    std::vector<pollfd> waiting;
    for (const int client : clients) waiting.push_back({client, POLLOUT, 0});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waiting.empty() && std::chrono::steady_clock::now() < give_up) {
        ASSERT_GE(::poll(waiting.data(), waiting.size(), 100), 0);
        std::erase_if(waiting, [](const pollfd& client) { return client.revents != 0; });
    }
    EXPECT_EQ(waiting.size(), 0u) << "clients still connecting";
    for (const int client : clients) {
        int error = -1;
        socklen_t size = sizeof error;
        ASSERT_EQ(::getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &size), 0);
        EXPECT_EQ(error, 0);
    }
    std::size_t accepted = 0;
    pollfd ready{listener.socket, POLLIN, 0};
    while (accepted < burst && ::poll(&ready, 1, 1000) > 0) {
        const int socket = ::accept4(listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) break;
        ::close(socket);
        ++accepted;
    }
    EXPECT_EQ(accepted, burst);
    for (const int client : clients) ::close(client);
    ::close(listener.socket);
}

}  // namespace
}  // namespace vantrel
