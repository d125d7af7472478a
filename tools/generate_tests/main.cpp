/*
 * Runs generate_tests on the arguments after the program name; its result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/corpus/corpus.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::corpus::generate_tests(args, std::cout, std::cerr);
}
