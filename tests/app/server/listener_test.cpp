#include "app/server/server.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
}  // namespace vantrel
