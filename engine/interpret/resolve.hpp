// The question resolver's own tables: the command phrases and the catalog look-up that the
// pipeline and its tests share. Callers outside the interpreter use interpret.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/interpret/interpret.hpp"

namespace vantrel::interpret {

// One row of the command-phrase table: a lower-case phrase and the problem type it names.
struct Command {
    std::string_view phrase;
    std::string_view domain;
    std::string_view topic;
};

// The 90 command phrases in scan order; the first row whose phrase occurs as whole words wins.
const std::vector<Command>& commands();

// True when some catalog row has exactly this domain and topic.
bool known(const ProblemSpec& spec);

}  // namespace vantrel::interpret
