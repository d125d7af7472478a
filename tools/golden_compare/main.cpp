/*
 * Runs golden_compare on the arguments after the program name and returns its result, or exits
 * with 1 first when open_standard_streams fails.
 */
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/standard_streams.hpp"
#include "tools/corpus/corpus.hpp"

int main(int argc, char** argv) {
    if (!vantrel::open_standard_streams()) return 1;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::corpus::golden_compare(args, std::cout, std::cerr);
}
