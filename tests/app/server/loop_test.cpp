#include "app/server/server.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace vantrel {
namespace {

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

}  // namespace
}  // namespace vantrel
