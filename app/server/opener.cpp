#include "app/server/server.hpp"

#include <unistd.h>

#include <csignal>
#include <iostream>

namespace vantrel {

void start_opener(const std::string& url) {
    // Finished children are reaped by the system; the server never waits for the opener.
    std::signal(SIGCHLD, SIG_IGN);
    const pid_t child = ::fork();
    if (child < 0) {
        std::cerr << "Could not open your browser automatically. Open the printed address manually.\n";
        return;
    }
    if (child > 0) return;
    // Ignored signals stay ignored across exec: the opener and the browser it may start get
    // the default dispositions back.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGCHLD, SIG_DFL);
    ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace vantrel
