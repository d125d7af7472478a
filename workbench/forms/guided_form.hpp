// The guided form of every catalog topic: the labelled fields and defaults from which the
// workbench builds the topic's input text, so that a topic can be solved without its syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/catalog.hpp"
#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench {

struct FormField {
    std::string id;     // key of the field's value in a filled form
    std::string label;  // display label, also named in the guided-input messages
    std::string value;  // default text
    std::string type;   // "number", "text" or "select"
    std::vector<std::string> options;  // choices of a "select" field, in display order
};

struct Form {
    // "fields", "matrix" (cells entered one by one), "kmap" or "circuit" (entered in a visual
    // editor, no fields) or "expression" (one free-text field).
    std::string kind = "fields";
    std::string prefix;            // written before the first value
    std::string separator = " ";   // written between two values
    std::string suffix;            // written after the last value
    std::vector<FormField> fields;  // in display and serialisation order
};

// The form of a catalog row; built afresh on every call, never fails.
Form form(const TopicInfo& info);

// The explanatory note of the form of `topic`, or empty for a topic without one.
std::string_view form_note(std::string_view topic);

// The catalog row named by the request's "domain" and "topic" texts, compared byte for byte.
// Throws the accessors' messages and "Unknown guided-input topic" when no row matches.
const TopicInfo& topic(const Json& request);

}  // namespace vantrel::workbench
