// The `vantrel` command line: one command per run, JSON or the usage text on the given stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

// Runs one command (`args` without the program name) and returns the process exit status:
// 0 for success, 1 for a solve whose bundle is not "success", 2 for a command it cannot read.
int run_cli(const std::vector<std::string>& args, std::ostream& out);

}  // namespace vantrel
