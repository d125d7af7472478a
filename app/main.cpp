#include <malloc.h>

#include <string>
#include <vector>

#include "app/server/server.hpp"
#include "engine/core/standard_streams.hpp"

int main(int argc, char** argv) {
    if (!vantrel::open_standard_streams()) return 1;
    // Freed memory stays with the process for the next request instead of going back to the
    // system and being faulted in afresh: answers up to 8 MiB come from the heap, and up to
    // 32 MiB of free heap is kept. A server reuses its few megabytes of buffers on every
    // request; by default each large answer was mapped and unmapped anew.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::run_app(args);
}
