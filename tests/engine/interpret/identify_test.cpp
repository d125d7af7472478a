/*
 * Checks that identify turns question text into an Identification whose status, confidence and
 * candidates follow from the question, and that to_json writes it as a JSON document. Inputs that
 * are empty or longer than 4096 bytes are refused with a fixed reason. A recognized question
 * yields one candidate holding the normalized input. A refused one may keep the candidate it
 * reached or have none. The last two tests parse the text back with workbench::Json::parse to show
 * that every string is escaped and that a candidate object holds only domain, topic and input.
 */
#include "engine/interpret/interpret.hpp"

#include <gtest/gtest.h>

#include <string>

#include "workbench/toolkit/json.hpp"

namespace vantrel {
namespace {

TEST(Identify, EmptyQuestionNeedsConfirmation) {
    EXPECT_EQ(identify("").to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"needs_confirmation\",\"reason\":\"Provide 1\u20134096 bytes of "
              "question text\",\"confidence\":\"selected\",\"candidates\":[]}");
    // A 4097-byte string is one past the upper bound named in the reason, so it is refused with
    // the same reason as the empty string.
    EXPECT_EQ(identify(std::string(4097, 'x')).reason, "Provide 1\u20134096 bytes of question text");
}

TEST(Identify, ResolvedQuestionHasOneCandidate) {
    // The spelled-out "plus" is rewritten as an operator, and the input keeps only the arithmetic.
    // Confidence here is structural, while the named conversion below is explicit.
    EXPECT_EQ(identify("what is 2 plus 3").to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"identified\",\"reason\":\"The question was normalized "
              "while retaining the selected operation.\",\"confidence\":"
              "\"structural\",\"candidates\":[{\"domain\":\"algebra\",\"topic\":\"numeric_evaluation\",\"input\":"
              "\"2 + 3\"}]}");
    const Identification named = identify("convert 255 from decimal to hex");
    EXPECT_EQ(named.status, "identified");
    EXPECT_EQ(named.confidence, "explicit");
    ASSERT_EQ(named.candidates.size(), 1u);
    EXPECT_EQ(named.candidates[0].domain, "logic");
    EXPECT_EQ(named.candidates[0].topic, "number_systems");
    // The input keeps only the number and the two base names, dropping "convert", "from" and "to".
    EXPECT_EQ(named.candidates[0].input, "255 decimal hex");
    // The mode is checked on the struct because the JSON candidate written by to_json carries no
    // mode.
    EXPECT_EQ(named.candidates[0].mode, "manual");
}

// The candidate's input is the reading the solver gets: a function name takes the operand
// after it; the document has no place for a stated reading and keeps its members.
TEST(Identify, CandidateShowsTheFunctionArgumentAsRead) {
    EXPECT_EQ(identify("sqrt 2 / 2").to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"identified\",\"reason\":\"The question was normalized "
              "while retaining the selected operation.\",\"confidence\":\"structural\",\"candidates\":[{\"domain\":"
              "\"algebra\",\"topic\":\"numeric_evaluation\",\"input\":\"sqrt(2) / 2\"}]}");
    // After "of", the whole rest "2 over 2" becomes the argument, so the division lands inside the
    // root. In the bare form above, only the next operand is taken.
    EXPECT_EQ(identify("sqrt of 2 over 2").to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"identified\",\"reason\":\"The question was normalized "
              "while retaining the selected operation.\",\"confidence\":\"structural\",\"candidates\":[{\"domain\":"
              "\"algebra\",\"topic\":\"numeric_evaluation\",\"input\":\"sqrt(2 / 2)\"}]}");
}

TEST(Identify, RefusedQuestionKeepsTheTypeItReached) {
    // The question reaches the programming/recursion topic but is still refused, and the candidate
    // input is the question text unchanged.
    const Identification refused = identify("compute 5 factorial");
    EXPECT_EQ(refused.status, "needs_confirmation");
    EXPECT_EQ(refused.confidence, "selected");
    ASSERT_EQ(refused.candidates.size(), 1u);
    EXPECT_EQ(refused.candidates[0].domain, "programming");
    EXPECT_EQ(refused.candidates[0].topic, "recursion");
    EXPECT_EQ(refused.candidates[0].input, "compute 5 factorial");

    // A bracketed matrix reaches no candidate, yet the document still writes the candidates key as
    // an empty array.
    const Identification matrix = identify("[[1,2],[3,4]]");
    EXPECT_EQ(matrix.status, "needs_confirmation");
    EXPECT_TRUE(matrix.candidates.empty());
    EXPECT_TRUE(matrix.to_json().ends_with(",\"candidates\":[]}"));
}

TEST(Identify, DocumentEscapesEveryString) {
    Identification id;
    id.status = "identified";
    id.reason = "a \"quoted\"\nline\\";
    id.confidence = "explicit";
    // Each written candidate string carries a quote, newline, backslash or the control byte 0x01.
    // The fourth member is left empty.
    id.candidates.push_back({"d\"", "t\n", "in\"put\\\x01", "", "manual"});
    const std::string text = id.to_json();
    EXPECT_NE(text.find("a \\\"quoted\\\"\\nline\\\\"), std::string::npos);
    EXPECT_NE(text.find("\\u0001"), std::string::npos);
    const workbench::Json document = workbench::Json::parse(text);
    // Exactly five top-level keys after parsing means no quoted content broke out of its string to
    // form extra members.
    EXPECT_EQ(document.object().size(), 5u);
    EXPECT_EQ(document.at("reason").string(), id.reason);
    const workbench::Json& candidate = document.at("candidates").array().at(0);
    // Three keys, even though mode was set: to_json leaves it out of the candidate.
    EXPECT_EQ(candidate.object().size(), 3u);
    EXPECT_EQ(candidate.at("domain").string(), "d\"");
    EXPECT_EQ(candidate.at("topic").string(), "t\n");
    EXPECT_EQ(candidate.at("input").string(), "in\"put\\\x01");
}

TEST(Identify, QuestionTextInTheReasonStaysInsideItsString) {
    // The question is refused, and its text, quotes and backslash included, appears in the reason.
    // Parsing back proves the escaped reason round-trips unchanged.
    const Identification id = identify("vars=2; minterms 1 \"x\"\n\\ \"");
    EXPECT_EQ(id.status, "needs_confirmation");
    const workbench::Json document = workbench::Json::parse(id.to_json());
    EXPECT_EQ(document.at("reason").string(), id.reason);
    EXPECT_NE(id.reason.find("\"x\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel
