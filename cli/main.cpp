#include <fcntl.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "engine/core/standard_streams.hpp"

int main(int argc, char** argv) {
    // Asked before the guard below opens /dev/null there: what is written to a closed standard
    // output is lost, so writing it must fail as on a full disk instead of seeming to succeed.
    const bool output_closed = ::fcntl(1, F_GETFD) == -1 && errno == EBADF;
    if (!vantrel::open_standard_streams()) return 1;
    if (output_closed) std::cout.setstate(std::ios::badbit);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::run_cli(args, std::cout, std::cerr);
}
