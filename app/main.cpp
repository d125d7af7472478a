#include <string>
#include <vector>

#include "app/server/server.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::run_app(args);
}
