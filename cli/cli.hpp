// The `vantrel` command line: one command per run, JSON or the usage text on the given stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

// Runs one command (`args` without the program name) and returns the process exit status:
// 0 for success, 1 for a solve whose bundle is not "success", 2 for a command it cannot read;
// any status but 0 comes with its reason on `err`, one line of valid UTF-8 whatever input it
// quotes (one_line). What it writes to `out` is flushed; when writing or flushing fails (a full
// disk, a closed descriptor), its reason is "Could not write standard output" and the status 1.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel
