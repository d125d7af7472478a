// The one entry into the workbench: routes a request by the operation named in its topic and
// answers one JSON text, the operation's own document or a timed solution bundle.
#pragma once

#include <string>

#include "engine/core/model.hpp"

namespace vantrel::workbench {

// `request.topic` names the operation, compared byte for byte; `request.input` and
// `request.payload` carry its documents. Never throws a std::exception: any failure, an
// unknown operation included ("Unknown engineering workbench operation"), comes back as a
// bundle with status "error", the request's domain and topic, the message as the answer, no
// warnings and no duration.
std::string dispatch(const ProblemSpec& request);

}  // namespace vantrel::workbench
