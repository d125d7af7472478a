/*
 * Opens the standard streams, exiting with status 1 if that fails, then runs one command through
 * run_cli.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "engine/core/standard_streams.hpp"

int main(int argc, char** argv) {
    if (!vantrel::open_standard_streams()) return 1;
    // The program name in argv[0] is dropped, since run_cli takes only the words after it.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::run_cli(args, std::cout, std::cerr);
}
