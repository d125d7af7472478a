// The "engineering_schema" and "engineering_input" operations: the forms of the signals
// operations, and a filled form checked field by field and turned into a signals request.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "workbench/forms/form_budget.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/forms/signal_forms.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// The largest text a form field may carry into a signals request.
constexpr std::size_t kFormTextLimit = 24000;

Json typed_value(const signal_forms::Field& field, std::string text) {
    if (field.type == "number") return Json(finite_number(text));
    if (field.type == "boolean") {
        if (text == "true") return Json(true);
        if (text == "false") return Json(false);
        fail("Boolean form choices must be true or false");
    }
    if (field.type == "select") {
        for (const std::string& option : field.options) {
            if (option == text) return Json(std::move(text));
        }
        fail("Invalid selection for " + field.label);
    }
    if (text.size() > kFormTextLimit) fail(over_form_budget(field.label, text, kFormTextLimit));
    return Json(std::move(text));
}

}  // namespace

Json engineering_schema(std::string_view id) {
    if (!id.empty()) return signal_forms::describe(signal_forms::operation(id));
    Json::Array all;
    for (const signal_forms::Operation& row : signal_forms::operations()) all.push_back(signal_forms::describe(row));
    return Json(Json::Object{{"operations", Json(std::move(all))}, {"status", "success"}});
}

Json engineering_input(const Json& form) {
    form.only({"operation", "values"});
    const signal_forms::Operation& row = signal_forms::operation(form.at("operation").string());
    const Json::Object& values = form.at("values").object();
    // Every name is checked before any value, so a stray name is reported first.
    for (const auto& member : values) {
        bool known = false;
        for (const signal_forms::Field& field : row.fields) known = known || field.id == member.first;
        if (!known) fail("Unknown form field: " + member.first);
    }

    Json::Object request;
    for (const signal_forms::Field& field : row.fields) {
        const auto member = values.find(field.id);
        std::string text = member == values.end() ? std::string() : trim(member->second.string());
        if (text.empty()) {
            if (field.optional) continue;
            fail("Enter a value for " + field.label);
        }
        request[field.id] = typed_value(field, std::move(text));
    }
    // The Laplace transform reads a list of terms; the form fills in exactly one.
    if (row.id == "laplace") {
        Json::Array terms;
        terms.emplace_back(std::move(request));
        request = Json::Object{{"terms", Json(std::move(terms))}};
    }
    request["operation"] = row.id;
    return Json(Json::Object{{"input", Json(std::move(request))}, {"status", "success"}});
}

}  // namespace vantrel::workbench
