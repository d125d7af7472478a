/*
 * Tests the request handlers behind guided input: schema describes the form for a domain and
 * topic, and guided_input checks submitted values against that form and writes them as one line of
 * solver text. Each request goes in the third of five strings whose other members are empty.
 * Helpers build those arguments, read back the "input" string, and pair each request with its
 * expected text or failure message. Tests cover schema output for fields, matrix and visual-editor
 * forms, serialisation in each topic's syntax, exact round trips of numbers, and refusal of wrong,
 * missing, oversized or misshapen values.
 */
#include "support/failure_message.hpp"
#include "workbench/forms/forms.hpp"
#include "workbench/toolkit/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::workbench {
namespace {

// Builds a {"domain","topic"} object and dumps it to text, because schema takes its request as a
// string.
Json schema_of(const std::string& domain, const std::string& topic) {
    return schema({"", "", Json(Json::Object{{"domain", domain}, {"topic", topic}}).dump(), "", ""});
}

Json guided(const std::string& input) { return guided_input({"", "", input, "", ""}); }

// Only the "input" string of a successful answer. Refusals are tested through expect_failure
// instead.
std::string input_of(const std::string& request) { return guided(request).at("input").string(); }

// A request paired with what it should produce.
struct Row {
    std::string request;
    std::string expected;  // the input text, or the failure message
};

// The whole dump is compared. Its keys come out in alphabetical order, and a fields form carries
// none of the matrix keys (matrices, square, augmented, fixed_size).
TEST(FormSchema, DescribesAFieldsFormWithoutMatrixKeys) {
    EXPECT_EQ(schema_of("circuit", "voltage_divider").dump(),
              R"j({"domain":"circuit","fields":[)j"
              R"j({"id":"v0","label":"Source voltage (V)","options":[],"type":"number","value":"12"},)j"
              R"j({"id":"v1","label":"Upper resistance (Ω)","options":[],"type":"number","value":"1000"},)j"
              R"j({"id":"v2","label":"Lower resistance (Ω)","options":[],"type":"number","value":"2000"}],)j"
              R"j("kind":"fields","scope":"Two positive resistors, unloaded output, DC ideal source. SI units.",)j"
              R"j("status":"success","title":"Voltage dividers","topic":"voltage_divider"})j");
}

// Matrix forms have no fields. They carry the example matrices with cells as strings and the shape
// rules. fixed_size is 2 for eigenvalues and 0 for rref, which has no fixed size. The vectors
// topic, a fields form, has no matrices key.
TEST(FormSchema, MatrixFormsCarryTheExampleAndTheirShapeRules) {
    const Json eigen = schema_of("linear_algebra", "eigenvalues");
    EXPECT_EQ(eigen.at("kind").string(), "matrix");
    EXPECT_EQ(eigen.at("fields").dump(), "[]");
    EXPECT_EQ(eigen.at("matrices").dump(), R"([[["2","0"],["0","3"]]])");
    EXPECT_EQ(eigen.at("square").dump(), "true");
    EXPECT_EQ(eigen.at("augmented").dump(), "false");
    EXPECT_EQ(eigen.at("fixed_size").dump(), "2");

    const Json rref = schema_of("linear_algebra", "rref");
    EXPECT_EQ(rref.at("square").dump(), "false");
    EXPECT_EQ(rref.at("fixed_size").dump(), "0");
    EXPECT_EQ(schema_of("linear_algebra", "linear_system").at("augmented").dump(), "true");
    EXPECT_EQ(schema_of("linear_algebra", "multiply").at("matrices").dump(),
              R"([[["1","2"],["3","4"]],[["2","0"],["1","2"]]])");
    EXPECT_EQ(schema_of("linear_algebra", "vectors").find("matrices"), nullptr);
}

// The note key appears only for topics that have one. The kmap and circuit kinds come with an
// empty fields list.
TEST(FormSchema, NotesAndVisualEditorKinds) {
    for (const char* topic : {"combinational_logic", "sequential_logic"}) {
        EXPECT_NE(schema_of("logic", topic).find("note"), nullptr) << topic;
    }
    EXPECT_NE(schema_of("differential_equations", "first_order_linear").find("note"), nullptr);
    EXPECT_EQ(schema_of("circuit", "source_transformation").at("note").string(),
              "This form starts with a Thévenin source. Use advanced text for a Norton source.");
    EXPECT_EQ(schema_of("circuit", "thevenin").find("note"), nullptr);

    const Json kmap = schema_of("logic", "kmap_minimization");
    EXPECT_EQ(kmap.at("kind").string(), "kmap");
    EXPECT_EQ(kmap.at("fields").dump(), "[]");
    EXPECT_EQ(schema_of("circuit", "dc_nodal_analysis").at("kind").string(), "circuit");
}

// A "values" key is refused as unknown even with a valid topic, so schema rejects extra keys
// before topic lookup. A non-object request and empty request text fail with their own messages.
TEST(FormSchema, RefusesOtherKeysBeforeTheLookupAndUnknownTopics) {
    const std::vector<Row> rows{
        {R"({"domain":"circuit","topic":"voltage_divider","values":{}})", "Unknown field: values"},
        {R"({"domain":"Circuit","topic":"voltage_divider"})", "Unknown guided-input topic"},
        {R"({"domain":"algebra","topic":"simplification"})", "Unknown guided-input topic"},
        {R"(["circuit"])", "Expected an object"},
        {"", "Missing JSON value"},
    };
    for (const Row& row : rows) {
        test_support::expect_failure([&] { schema({"", "", row.request, "", ""}); }, row.expected, row.request);
    }
}

// Values are trimmed of surrounding blanks and tabs and joined with single spaces. The answer
// echoes domain and topic and adds mode "manual".
TEST(GuidedInput, AnswersTheInputWithTheRowAndManualMode) {
    EXPECT_EQ(guided(R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":" 12 ","v1":"1000\t","v2":"2000"}})")
                  .dump(),
              R"({"domain":"circuit","input":"12 1000 2000","mode":"manual","status":"success","topic":"voltage_divider"})");
}

TEST(GuidedInput, SerialisesFieldsInEachTopicsSyntax) {
    const std::vector<Row> rows{
        {R"({"domain":"differential_equations","topic":"euler","values":{"v0":"1","v1":"1","v2":"0.1","v3":"10"}})",
         "1 1 0.10000000000000001 10"},
        {R"({"domain":"circuit","topic":"rc_transient","values":{"v0":"10","v1":"1e3","v2":"0.000001","v3":"0.001"}})",
         "RC 10 1000 9.9999999999999995e-07 0.001"},
        {R"({"domain":"calculus","topic":"limits","values":{"a":"5"}})", "limit (x^2-25)/(x-5) as x -> 5"},
        {R"({"domain":"calculus","topic":"limits","values":{"a":"0.5"}})", "limit (x^2-0.25)/(x-0.5) as x -> 0.5"},
        {R"({"domain":"linear_algebra","topic":"vectors","values":{"operation":"magnitude","left":"1,2,3","right":"4,5,6"}})",
         "magnitude:1,2,3"},
        {R"({"domain":"linear_algebra","topic":"vectors","values":{"operation":"cross","left":"1,0,0","right":"0,1,0"}})",
         "cross:1,0,0|0,1,0"},
        {R"({"domain":"logic","topic":"number_systems","values":{"value":"ff","from":" hex ","to":"binary"}})",
         "ff hex binary"},
        {R"({"domain":"logic","topic":"signed_arithmetic","values":{"bits":"4","left":"0111","right":"0001"}})",
         "twos_add 4 0111 0001"},
        {R"({"domain":"logic","topic":"combinational_logic","values":{"a":"1","b":"0","carry":"1"}})",
         "full_adder 1 0 1"},
        {R"({"domain":"circuit","topic":"mesh_analysis","values":{"v0":"12","v1":"6","v2":"1000","v3":"1000","v4":"1000"}})",
         "mesh 12 6 1000 1000 1000"},
        {R"({"domain":"programming","topic":"functions","values":{"v0":"7","v1":"-2"}})",
         "int f(int x){ return x*7; } f(-2)"},
        {R"({"domain":"programming","topic":"branches","values":{"v0":"1","v1":"2","v2":"3","v3":"4"}})",
         "int x=1; if (x > 2) x += 3; else x += 4;"},
        {R"({"domain":"differential_equations","topic":"second_order_constant_coefficient","values":{"v0":"2","v1":"1"}})",
         "y'' + 2*y' + 1*y = 0"},
        {R"({"domain":"calculus","topic":"curve_analysis","values":{"coefficient":"3","power":"2"}})", "3x^2"},
        {R"({"domain":"algebra","topic":"simplify","values":{"expression":"  x+x  "}})", "x+x"},
    };
    for (const Row& row : rows) EXPECT_EQ(input_of(row.request), row.expected) << row.request;
}

// Each value is sent through the homogeneous topic, its "homogeneous " prefix is stripped, and the
// result must parse to the same double as the original. The values include -0 and a value near the
// top of the double range.
TEST(GuidedInput, NumberFieldsReadBackExactly) {
    // An independent check of the rewriting: every stored number reads back to the same double.
    for (const char* value : {"0.1", "1e-7", "123456789.123456789", "-0", "2.5e300"}) {
        const std::string text = input_of(std::string(R"({"domain":"differential_equations","topic":"homogeneous","values":{"v0":")") +
                                          value + "\"}}");
        const std::string number = text.substr(std::string("homogeneous ").size());
        EXPECT_EQ(finite_number(number), finite_number(value)) << value;
    }
}

// A wrong count of values gives a count message, while the right count with a wrong id names the
// missing field. A blank field or one of 4097 characters is reported by its label, not its id.
// Choices are case-sensitive. 1e200 for limits squares past the double range. An extra "mode" key
// is unknown. Visual-editor topics are refused whether values are present, absent or not even an
// object.
TEST(GuidedInput, RefusesFieldFormsThatDoNotFit) {
    const std::string oversized(4097, '1');
    const std::vector<Row> rows{
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"1","v1":"2","v2":"3","v3":"4"}})",
         "Supply exactly the fields shown in this form"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"1","v1":"2"}})",
         "Supply exactly the fields shown in this form"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"1","v1":"2","v3":"3"}})",
         "Missing field: v2"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"1","v1":2,"v2":"3"}})", "Expected text"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":" ","v1":"2","v2":"3"}})",
         "Missing or oversized field: Source voltage (V)"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"1","v1":"2","v2":")" + oversized + "\"}}",
         "Missing or oversized field: Lower resistance (Ω)"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":{"v0":"1","v1":"2 k","v2":"3"}})",
         "Invalid finite number: 2 k"},
        {R"({"domain":"logic","topic":"number_systems","values":{"value":"FF","from":"Hex","to":"decimal"}})",
         "Invalid choice for Source base"},
        {R"({"domain":"calculus","topic":"limits","values":{"a":"1e200"}})", "Non-finite numerical result"},
        {R"({"domain":"circuit","topic":"voltage_divider"})", "Missing field: values"},
        {R"({"domain":"circuit","topic":"voltage_divider","values":[]})", "Expected an object"},
        {R"({"domain":"circuit","topic":"voltage_divider","mode":"manual","values":{}})", "Unknown field: mode"},
        {R"({"domain":"logic","topic":"kmap_minimization","values":7})", "Use the corresponding visual editor"},
        {R"({"domain":"circuit","topic":"dc_nodal_analysis"})", "Use the corresponding visual editor"},
    };
    for (const Row& row : rows) {
        // The request is cut to 120 characters as failure context, so the 4097-character row stays
        // readable.
        test_support::expect_failure([&] { guided(row.request); }, row.expected, row.request.substr(0, 120));
    }
}

// With 3000-digit operands the text is "twos_add 4 " plus 3000 digits, a blank and 3000 more: 6012
// bytes, past 4096. With 2000 digits it is 12 bytes of prefix and separators plus 4000 digits,
// 4012 bytes.
TEST(GuidedInput, TheWholeInputMustFitTheEngine) {
    // Each field is within its own limit; together they are not.
    const std::string part(3000, '1');
    const std::string request = R"({"domain":"logic","topic":"signed_arithmetic","values":{"bits":"4","left":")" + part +
                                R"(","right":")" + part + "\"}}";
    test_support::expect_failure([&] { guided(request); }, "Serialized input exceeds the solver's 4096-byte limit");
    const std::string fits(2000, '1');
    EXPECT_EQ(input_of(R"({"domain":"logic","topic":"signed_arithmetic","values":{"bits":"4","left":")" + fits +
                       R"(","right":")" + fits + "\"}}")
                  .size(),
              std::string("twos_add 4  ").size() + 2 * fits.size());
}

// The matrices text is inserted as raw JSON, so rows can mix numbers, strings and malformed
// shapes.
std::string matrix_request(const std::string& topic, const std::string& matrices) {
    return R"({"domain":"linear_algebra","topic":")" + topic + R"(","matrices":)" + matrices + "}";
}

// Cells may be JSON numbers or strings with surrounding whitespace. Cells join with ",", rows with
// ";" and matrices with "|". 1e0 is written as 1 and -0 as 0.
TEST(GuidedInput, WritesMatricesCellByCell) {
    const std::vector<Row> rows{
        {matrix_request("rref", R"([[[1,0.5],[" 1 ","0.5\t"]]])"), "1,0.5;1,0.5"},
        {matrix_request("multiply", R"([[[1,2,3],[4,5,6]],[[1],[2],[3]]])"), "1,2,3;4,5,6|1;2;3"},
        {matrix_request("inverse", R"([[[0.1]]])"), "0.10000000000000001"},
        {matrix_request("linear_system", R"([[[1,2]]])"), "1,2"},
        {matrix_request("eigenvalues", R"([[["2","1e0"],[-0,3]]])"), "2,1;0,3"},
    };
    for (const Row& row : rows) EXPECT_EQ(input_of(row.request), row.expected) << row.request;
}

TEST(GuidedInput, RefusesMatricesOfTheWrongShape) {
    // One matrix of 17 single-cell rows, one past the 16-row limit. The next loop builds one row
    // of 18 cells, one past the 17-column limit.
    std::string seventeen_rows = "[[";
    for (int i = 0; i < 17; ++i) seventeen_rows += std::string(i > 0 ? "," : "") + "[1]";
    seventeen_rows += "]]";
    std::string eighteen_columns = "[[[";
    for (int i = 0; i < 18; ++i) eighteen_columns += std::string(i > 0 ? "," : "") + "1";
    eighteen_columns += "]]]";
    // An empty matrix fails the row check and an empty row fails the column check. A boolean cell
    // is refused as not a number, while a string cell is parsed and refused for its text.
    const std::vector<Row> rows{
        {matrix_request("multiply", R"([[[1,2],[3,4]]])"), "Wrong number of matrices for this operation"},
        {matrix_request("rref", R"([[[1]],[[1]]])"), "Wrong number of matrices for this operation"},
        {matrix_request("multiply", R"([[[1,2,3],[4,5,6]],[[1,2],[3,4]]])"), "Columns of A must equal rows of B"},
        {matrix_request("determinant", R"([[[1,2,3],[4,5,6]]])"), "This operation requires a square matrix"},
        {matrix_request("rank", seventeen_rows), "Use 1–16 matrix rows"},
        {matrix_request("rank", "[[]]"), "Use 1–16 matrix rows"},
        {matrix_request("rank", "[[[]]]"), "Use 1–17 matrix columns"},
        {matrix_request("rank", eighteen_columns), "Use 1–17 matrix columns"},
        {matrix_request("rank", R"([[[1,2],[3]]])"), "All matrix rows must have equal length"},
        {matrix_request("rank", R"([[[1,true]]])"), "Expected a finite number"},
        {matrix_request("rank", R"([[[1,"x"]]])"), "Invalid finite number: x"},
        {matrix_request("rank", R"([[1]])"), "Expected a list"},
        {matrix_request("linear_system", "[[[1]]]"),
         "An augmented matrix needs at least one coefficient and one right-hand-side column"},
        {matrix_request("eigenvalues", "[[[4]]]"), "Eigenvalue input must be 2 by 2"},
        {R"({"domain":"linear_algebra","topic":"rank"})", "Missing field: matrices"},
    };
    for (const Row& row : rows) {
        test_support::expect_failure([&] { guided(row.request); }, row.expected, row.request);
    }
}

}  // namespace
}  // namespace vantrel::workbench
