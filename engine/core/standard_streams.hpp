// What every program of the project does first, before it opens anything: standard input,
// output and error must be open descriptors 0, 1 and 2. A program started with one of them
// closed would otherwise hand that number to the first file or socket it opens, and write its
// messages into it.
#pragma once

namespace vantrel {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed (for reading on 0, for
// writing on 1 and 2), so that a closed stream loses only what was meant for it. Where standard
// output was closed, std::cout is also left failed: what is written there would be lost, so
// writing it must fail as on a full disk instead of seeming to succeed. Returns false when a
// closed one cannot be reopened; the program should then end at once with status 1, having
// opened nothing. Call it first in main, before any other thread or stream use.
bool open_standard_streams() noexcept;

}  // namespace vantrel
