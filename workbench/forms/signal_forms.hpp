// The input forms of the thirteen signals operations: for each its id, title, a scope sentence
// stating the method's limits, and the ordered fields of its form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbench/toolkit/json.hpp"

namespace vantrel::workbench::signal_forms {

struct Field {
    std::string id;     // member name of the value in the signals request
    std::string label;  // display label, also named in the form messages
    std::string value;  // default text (may be empty)
    std::string type;   // "number", "text", "textarea", "select" or "boolean"
    std::vector<std::string> options;  // choices of a "select" or "boolean" field
    bool optional = false;             // may be left blank
};

struct Operation {
    std::string id;  // the "operation" text of a signals request
    std::string title;
    std::string scope;
    std::vector<Field> fields;  // in display order
};

// The thirteen rows in registry order; the same list for the whole run.
const std::vector<Operation>& operations();

// The row whose id is `id` byte for byte. Throws "Unknown engineering form operation".
const Operation& operation(std::string_view id);

// {"fields": [{"id", "label", "optional", "options", "type", "value"}...], "operation",
// "scope", "status": "success", "title"}.
Json describe(const Operation& operation);

}  // namespace vantrel::workbench::signal_forms
