#include <string>
#include <vector>

#include "app/server/server.hpp"
#include "engine/core/standard_streams.hpp"

int main(int argc, char** argv) {
    if (!vantrel::open_standard_streams()) return 1;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::run_app(args);
}
