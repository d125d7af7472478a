#include "engine/core/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace vantrel {

bool open_standard_streams() noexcept {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        if (descriptor == 1) std::cout.setstate(std::ios::badbit);
        // The lower descriptors are open by now, so open() takes exactly this one.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened == descriptor) continue;
        if (opened >= 0) ::close(opened);
        return false;
    }
    return true;
}

}  // namespace vantrel
