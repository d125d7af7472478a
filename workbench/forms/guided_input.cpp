// The "schema" and "guided_input" operations: a topic's guided form as a document, and a filled
// form turned back into the topic's input text in the engine's own syntax.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbench/forms/forms.hpp"
#include "workbench/forms/guided_form.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

// The engine refuses longer inputs, so a longer text is refused here with the reason.
constexpr std::size_t kInputLimit = 4096;
// Size bounds, checked on each matrix in matrix_text. Allowing 17 columns gives a 16-row augmented
// system room for its right-hand-side column.
constexpr std::size_t kMatrixRows = 16;
constexpr std::size_t kMatrixColumns = 17;

// An input text written as pieces: literal text and field ids alternate, starting with text.
struct Template {
    // Pieces at even positions (0, 2, …) are literal text and pieces at odd positions are field
    // ids. A template whose input begins with a value, such as tangent_line, starts with an empty
    // literal to keep this alternation.
    std::string_view topic;
    std::initializer_list<std::string_view> pieces;
};

// A topic with a template is written from that template instead of from the form's prefix and
// separator. The lookup is a linear scan that returns the first match or nullptr.
const Template* input_template(std::string_view topic) {
    static const Template table[] = {
        {"separable", {"dy/dx = ", "v0", "*x*y"}},
        {"first_order_linear", {"dy/dx + ", "v0", "*y = ", "v1"}},
        {"second_order_constant_coefficient", {"y'' + ", "v0", "*y' + ", "v1", "*y = 0"}},
        {"tangent_line", {"", "polynomial", ";at=", "at"}},
        {"definite_integral", {"integrate ", "polynomial", " from ", "lower", " to ", "upper"}},
        {"curve_analysis", {"", "coefficient", "x^", "power"}},
        {"cpp_trace", {"int x=", "v0", "; x += ", "v1", ";"}},
        {"branches", {"int x=", "v0", "; if (x > ", "v1", ") x += ", "v2", "; else x += ", "v3", ";"}},
        {"loops", {"int sum=0; for (int i=1; i<=", "v0", "; ++i) sum += i;"}},
        {"functions", {"int f(int x){ return x*", "v0", "; } f(", "v1", ")"}},
        {"recursion", {"fact(", "v0", ")"}},
        {"arrays", {"sum [", "values", "]"}},
    };
    for (const Template& row : table) {
        if (row.topic == topic) return &row;
    }
    return nullptr;
}

Json object(std::initializer_list<std::pair<const std::string, Json>> members) {
    return Json(Json::Object(members));
}

// Every field gets an "options" array, empty for fields that are not selects, so each field in the
// answer has the same five keys.
Json field_json(const FormField& field) {
    Json::Array options;
    for (const std::string& option : field.options) options.emplace_back(option);
    return object({{"id", field.id},
                   {"label", field.label},
                   {"options", Json(std::move(options))},
                   {"type", field.type},
                   {"value", field.value}});
}

// The example split into matrices at '|', rows at ';' and cells at ',', every cell a text.
Json example_matrices(std::string_view example) {
    // For an example "1,2;3,4" the result is one matrix [["1","2"],["3","4"]]. schema returns it
    // as the editor's starting cells.
    Json::Array matrices;
    for (const std::string& matrix : split(example, '|')) {
        Json::Array rows;
        for (const std::string& row : split(matrix, ';')) {
            Json::Array cells;
            for (std::string& cell : split(row, ',')) cells.emplace_back(std::move(cell));
            rows.emplace_back(std::move(cells));
        }
        matrices.emplace_back(std::move(rows));
    }
    return Json(std::move(matrices));
}

// The topics whose matrix must have as many columns as rows. This list is used both to validate
// input and to report "square" in the schema.
bool needs_square(std::string_view topic) {
    return topic == "inverse" || topic == "determinant" || topic == "eigenvalues";
}

// The stored text of every field, in form order: trimmed, numbers rewritten so that they read
// back exactly, choices checked against the field's options.
std::vector<std::string> field_values(const Json& request, const Form& form) {
    // The counts must be equal and every field id must be found. Together these mean the keys are
    // exactly the form's ids: none extra and none missing.
    const Json& values = request.at("values");
    if (values.object().size() != form.fields.size()) fail("Supply exactly the fields shown in this form");
    std::vector<std::string> stored;
    for (const FormField& field : form.fields) {
        // Each field on its own may be as long as the whole-input limit; the caller checks the
        // assembled text again.
        std::string text = trim(values.at(field.id).string());
        if (text.empty() || text.size() > kInputLimit) fail("Missing or oversized field: " + field.label);
        if (field.type == "number") {
            // What is stored is the reformatted number, not the text as typed. Text fields keep
            // their trimmed typing.
            text = format(finite_number(text), 17);
        } else if (field.type == "select") {
            bool listed = false;
            // Choices are compared byte for byte, so case matters.
            for (const std::string& option : field.options) listed = listed || option == text;
            if (!listed) fail("Invalid choice for " + field.label);
        }
        stored.push_back(std::move(text));
    }
    return stored;
}

std::string fields_text(const Json& request, const Form& form, std::string_view topic) {
    const std::vector<std::string> stored = field_values(request, form);
    // Looks a value up by a linear search over the form's ids. Every id asked for by a template or
    // by the limits and vectors branches names a field of that topic's form, so the search finds
    // one.
    const auto value = [&](std::string_view id) -> const std::string& {
        std::size_t index = 0;
        while (form.fields[index].id != id) ++index;
        return stored[index];
    };

    if (const Template* pattern = input_template(topic)) {
        std::string text;
        bool literal = true;
        for (const std::string_view piece : pattern->pieces) {
            // Literals and values alternate. For example, first_order_linear with stored values 2
            // and 4 gives "dy/dx + 2*y = 4".
            text += literal ? std::string(piece) : value(piece);
            literal = !literal;
        }
        return text;
    }
    if (topic == "limits") {
        // The form asks only for a. The value a² is computed here and formatted with precision 12,
        // while a itself is written as stored. With a stored as 5 the text reads limit
        // (x^2-25)/(x-5) as x -> 5.
        const double a = finite_number(value("a"));
        return "limit (x^2-" + format(a * a, 12) + ")/(x-" + value("a") + ") as x -> " + value("a");
    }
    if (topic == "vectors") {
        std::string text = value("operation") + ":" + value("left");
        // For magnitude, w is left out of the text, although field_values has already required the
        // right field to be non-empty.
        if (value("operation") != "magnitude") text += "|" + value("right");
        return text;
    }
    // Default layout: prefix, then the values joined by the separator, then the suffix.
    // signed_arithmetic with bits stored as 4 and words 0111 and 0001 gives "twos_add 4 0111
    // 0001"; the words keep their leading zeros because they are text fields.
    std::string text = form.prefix;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (i > 0) text += form.separator;
        text += stored[i];
    }
    return text + form.suffix;
}

std::string matrix_text(const Json& request, std::string_view topic) {
    // multiply takes two matrices and every other matrix topic takes one. An empty array fails
    // here, before rows_of[0] is read below.
    const Json::Array& matrices = request.at("matrices").array();
    if (matrices.size() != (topic == "multiply" ? 2u : 1u)) fail("Wrong number of matrices for this operation");
    std::string text;
    std::vector<std::size_t> rows_of;
    std::vector<std::size_t> columns_of;
    for (const Json& matrix : matrices) {
        // Matrices are joined with '|', rows with ';' and cells with ','. These are the same
        // separators example_matrices splits at.
        if (!text.empty()) text += '|';
        const Json::Array& rows = matrix.array();
        if (rows.empty() || rows.size() > kMatrixRows) fail("Use 1–16 matrix rows");
        // The first row fixes the column count. rows.front() is read only after the emptiness
        // check above.
        const std::size_t n = rows.front().array().size();
        if (n == 0 || n > kMatrixColumns) fail("Use 1–17 matrix columns");
        if (needs_square(topic) && n != rows.size()) fail("This operation requires a square matrix");
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Json::Array& cells = rows[r].array();
            if (cells.size() != n) fail("All matrix rows must have equal length");
            if (r > 0) text += ';';
            for (std::size_t c = 0; c < n; ++c) {
                const Json& cell = cells[c];
                if (!cell.is_string() && !cell.is_number()) fail("Expected a finite number");
                if (c > 0) text += ',';
                // A cell may be a JSON number or a numeric string. Both are written through format
                // with 17 digits, so they end up in the same form.
                text += format(cell.is_string() ? finite_number(cell.string()) : cell.number(), 17);
            }
        }
        // The dimensions are kept for the checks that compare matrices after the loop.
        rows_of.push_back(rows.size());
        columns_of.push_back(n);
    }
    // Squareness was already enforced in the loop, so two rows here means a 2 by 2 matrix.
    if (topic == "eigenvalues" && rows_of[0] != 2) fail("Eigenvalue input must be 2 by 2");
    // A matrix with fewer than two columns has no room for both a coefficient and the right-hand
    // side.
    if (topic == "linear_system" && columns_of[0] < 2) {
        fail("An augmented matrix needs at least one coefficient and one right-hand-side column");
    }
    // The count check at the start guarantees two entries for multiply, so rows_of[1] exists.
    if (topic == "multiply" && columns_of[0] != rows_of[1]) fail("Columns of A must equal rows of B");
    return text;
}

}  // namespace

// Parses the request, accepts only domain and topic, and answers with the form. Matrix forms also
// get starting cells from the catalog example and their constraints. fixed_size is 2 for
// eigenvalues and 0 for every other matrix topic.
Json schema(const ProblemSpec& spec) {
    const Json request = Json::parse(spec.input);
    request.only({"domain", "topic"});
    const TopicInfo& row = topic(request);
    const Form guided = form(row);

    Json::Array fields;
    for (const FormField& field : guided.fields) fields.push_back(field_json(field));
    Json answer = object({{"status", "success"},
                          {"kind", guided.kind},
                          {"domain", std::string(row.domain)},
                          {"topic", std::string(row.topic)},
                          {"title", std::string(row.title)},
                          {"scope", std::string(row.scope)},
                          {"fields", Json(std::move(fields))}});
    Json::Object& members = answer.object();
    if (guided.kind == "matrix") {
        members["matrices"] = example_matrices(row.example);
        members["square"] = needs_square(row.topic);
        members["augmented"] = row.topic == "linear_system";
        members["fixed_size"] = row.topic == "eigenvalues" ? 2 : 0;
    }
    // The note is added only when form_note returns a non-empty text.
    if (const std::string_view note = form_note(row.topic); !note.empty()) members["note"] = std::string(note);
    return answer;
}

// Matrix forms read "matrices" and every other kind with fields reads "values". kmap and circuit
// forms are refused here. An expression form has one text field, no template and an empty prefix,
// so its input is the trimmed expression itself.
Json guided_input(const ProblemSpec& spec) {
    const Json request = Json::parse(spec.input);
    request.only({"domain", "topic", "values", "matrices"});
    const TopicInfo& row = topic(request);
    const Form guided = form(row);

    std::string input;
    if (guided.kind == "matrix") {
        input = matrix_text(request, row.topic);
    } else if (guided.kind == "kmap" || guided.kind == "circuit") {
        fail("Use the corresponding visual editor");
    } else {
        input = fields_text(request, guided, row.topic);
    }
    // The limit is checked on the assembled text because literals, separators and several fields
    // that are each within the limit can exceed it together.
    if (input.size() > kInputLimit) fail("Serialized input exceeds the solver's 4096-byte limit");
    return object({{"status", "success"},
                   {"domain", std::string(row.domain)},
                   {"topic", std::string(row.topic)},
                   {"input", std::move(input)},
                   {"mode", "manual"}});
}

}  // namespace vantrel::workbench
