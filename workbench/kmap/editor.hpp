// The server side of the interactive K-map editor: applies one edit action to the map a
// request carries and answers the new state with its Gray-coded layout and checked groups.
#pragma once

#include "engine/core/model.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

// `spec.input` holds the map (JSON document, text form, or empty for a blank four-variable
// map) and `spec.payload` one edit action {"action", "cell"?, "group"?} or nothing. Returns
// the editor answer {"groups", "help", "input", "panels", "state", "status"}. Throws the
// readers' messages, "Unknown K-map edit action", the group check's messages, and
// "At most 64 groups are allowed" for an "add_group" on a map that already holds 64 groups.
Json kmap_editor(const ProblemSpec& spec);

}  // namespace vantrel::workbench
