#include "app/server/server.hpp"

#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>

#include "engine/core/text.hpp"

namespace vantrel {
namespace {

#ifndef VANTREL_INSTALLED_WWW
#define VANTREL_INSTALLED_WWW ""
#endif

// The program's own file with every link resolved, whatever name or path it was started by.
std::filesystem::path own_program() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

}  // namespace

int run_app(const std::vector<std::string>& args) {
    try {
        const CommandLine line = read_command_line(args);
        Site site;
        site.root = website_directory(line.site, own_program(), VANTREL_INSTALLED_WWW);
        std::signal(SIGPIPE, SIG_IGN);
        const Listener listener = listen_on_loopback(line.port, line.open);
        site.port = listener.port;
        std::cout << banner(site) << std::flush;
        // The banner is the only place the address is told (with port 0, the only place the
        // port is known): a server nobody can find is not started.
        if (!std::cout) {
            ::close(listener.socket);
            fail("Could not write standard output");
        }
        if (line.open) start_opener(site_url(site));
        serve(listener.socket, site);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}

}  // namespace vantrel
