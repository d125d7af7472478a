// The `vantrel` command line: one command per run, JSON or the usage text on the given stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

// Runs one command (`args` without the program name) and returns the process exit status:
// 0 for success, 1 for a solve whose bundle is not "success", 2 for a command it cannot read.
// What it writes to `out` is flushed; when writing or flushing fails (a full disk), it prints
// "Could not write standard output" and a line feed on `err` and returns 1.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vantrel
