/*
 * Tests kmap_input, which reads a free-text Karnaugh-map question into the form "vars=N;
 * minterms=...; dc=..." and appends any F(...) variable names to the caller's vector. Table
 * helpers run each question with a fresh vector, then compare either the returned form or the
 * runtime_error message, followed by the names appended. On a refusal those are the names read
 * before the throw. Other tests cover the maxterm complement over random sets, a std::out_of_range
 * passed through from the count conversion, appending after existing names, and questions at the
 * 4096-byte limit where no pattern may blow up or skip a repeated condition.
 */
#include "engine/interpret/kmap_conditions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::interpret {
namespace {

using Names = std::vector<std::string>;

// Shared refusal for a count that is missing or outside 2 to 6, whether it comes from vars=, an
// N-variable phrase or the number of F(...) arguments.
const std::string kCountMessage =
    "Specify 2\u20136 K-map variables, for example F(A,B,C) or vars=3; do not infer missing high-order variables "
    "from the largest minterm";

// Builds the refusal for unread text. rest is what remains once recognized pieces are removed, and
// the rows show that stray separators and runs of spaces are kept in it.
std::string leftover(const std::string& rest) {
    return "Unrecognized K-map condition: " + rest + ". Supply an exact term list; additional conditions cannot be ignored.";
}

struct Success {
    std::string question;
    // The exact form kmap_input must return for the question.
    std::string expected;
    // The names the question must append to an empty vector.
    Names names;
};

struct Failure {
    std::string question;
    std::string message;
    Names names;  // the names appended before the failure
};

// Each row's question reads as its canonical text and appends its names.
void expect_read(const std::vector<Success>& rows) {
    for (const auto& row : rows) {
        // A fresh vector per row, so only this question's appended names are compared.
        Names names;
        EXPECT_EQ(kmap_input(row.question, names), row.expected) << row.question;
        EXPECT_EQ(names, row.names) << row.question;
    }
}

// Each row's question is refused with its message, after appending the names it declared.
void expect_refused(const std::vector<Failure>& rows) {
    for (const auto& row : rows) {
        Names names;
        try {
            kmap_input(row.question, names);
            // Reaching this point means no exception was thrown, which fails the row. The names
            // check below still runs.
            ADD_FAILURE() << "accepted: " << row.question;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), row.message) << row.question;
        }
        // Also checked after a throw, showing how far the F(...) list was read. For example,
        // F(A,BC) appends A before refusing BC.
        EXPECT_EQ(names, row.names) << row.question;
    }
}

TEST(KmapConditions, ReadsEachWayOfStatingAFunction) {
    // A maxterm list is complemented over all 2^N indices minus the don't-cares: vars=3, maxterms
    // 0,1 and d 2 leave 3,4,5,6,7. A minterm list is copied as written, order and duplicates
    // included, and an empty list is kept.
    const std::vector<Success> rows = {
        {"vars=3; minterms=1,3,5,7", "vars=3; minterms=1,3,5,7", {}},
        {"F(A,B,C) = \u03A3m(1,3,5)", "vars=3; minterms=1,3,5", {"A", "B", "C"}},
        {"Minimize F(A,B,C) = \u03A3m(1,3,5) with dc 2", "vars=3; minterms=1,3,5; dc=2", {"A", "B", "C"}},
        {"Simplify using a K-map: 4 variables, minterms 0-3, 8 and dont cares 5", "vars=4; minterms=0,1,2,3,8; dc=5", {}},
        {"vars=2; minterms 1 and don't-cares are 2", "vars=2; minterms=1; dc=2", {}},
        {"F(A,B) = \u03A0M(0,3)", "vars=2; minterms=1,2", {"A", "B"}},
        {"vars=3; maxterms 0,1 and d 2", "vars=3; minterms=3,4,5,6,7; dc=2", {}},
        {"minterms 3,1,1 and vars=2", "vars=2; minterms=3,1,1", {}},
        // A variable named D inside F(...) does not start the don't-care list.
        {"F(A,B,C,D) = \u03A3m(0,2,5), d(1,7)", "vars=4; minterms=0,2,5; dc=1,7", {"A", "B", "C", "D"}},
        {"F(A,B,C,D) = \u03A3m(0,2,5)", "vars=4; minterms=0,2,5", {"A", "B", "C", "D"}},
        {"F(a,A) = \u03A3m(1)", "vars=2; minterms=1", {"a", "A"}},
        {"f(x, y): minterms 1", "vars=2; minterms=1", {"x", "y"}},
        {"F(A,B) with vars=0: minterms 0", "vars=2; minterms=0", {"A", "B"}},  // zero declares nothing
        {"vars=6; maxterms 0-62", "vars=6; minterms=63", {}},
        {"vars=6; minterms 63", "vars=6; minterms=63", {}},
        {"vars=2; minterms", "vars=2; minterms=", {}},
        {"3-variable karnaugh map, minterms: [1, 2] dc: {4}", "vars=3; minterms=1,2; dc=4", {}},
        {"Use a kmap to simplify f with VARS = 2 and MINTERMS ARE 0 1 3", "vars=2; minterms=0,1,3", {}},
        {"minimise of Karnaugh vars=2 minterms=0 dont-care=3", "vars=2; minterms=0; dc=3", {}},
        {"vars=2; minterm 1; dontcare 0", "vars=2; minterms=1; dc=0", {}},
        {"vars=2;\nminterms 0-2\n", "vars=2; minterms=0,1,2", {}},
        {"Please simplify k-map F(A,B) = \u03A3m(1) thanks?", "vars=2; minterms=1", {"A", "B"}},
    };
    expect_read(rows);
}

TEST(KmapConditions, RefusesIncompleteOrConflictingQuestions) {
    // Some rows show which check wins when several fail. "minterms 1 and minterms 3-1" reports the
    // conflicting lists. With the two lists swapped, the reversed range is refused first. A bad
    // F(...) argument stops the names after it from being appended.
    const std::vector<Failure> rows = {
        {"minterms 1,2", kCountMessage, {}},
        {"vars=7; minterms 1", kCountMessage, {}},
        {"vars=1; minterms 1", kCountMessage, {}},
        {"F(A) = \u03A3m(1)", kCountMessage, {"A"}},
        {"F(A,B,C) with vars=4; minterms 1", "Conflicting K-map variable counts", {"A", "B", "C"}},
        {"F(A,A,B) = \u03A3m(1)", "K-map variable names must be distinct", {"A", "A", "B"}},
        {"F(AB,C) = \u03A3m(1)", "Use distinct single-letter K-map variables", {}},
        {"F(A,BC) = \u03A3m(1)", "Use distinct single-letter K-map variables", {"A"}},
        {"F(A,,B) = \u03A3m(1)", "Use distinct single-letter K-map variables", {"A"}},
        {"F(A,1) = \u03A3m(1)", "Use distinct single-letter K-map variables", {"A"}},
        {"F(A,B) = \u03A3m(1,4)", "Index exceeds the declared K-map variable count", {"A", "B"}},
        {"vars=2; minterms 1,2 and dc 2", "Don't-cares must be in range and disjoint from the specified terms", {}},
        {"vars=2; minterms 1 and dc 4", "Don't-cares must be in range and disjoint from the specified terms", {}},
        {"vars=2; maxterms 1 and dc 1", "Don't-cares must be in range and disjoint from the specified terms", {}},
        {"vars=2; minterms 1 and maxterms 2", "Supply one minterm or maxterm list, not conflicting lists", {}},
        {"vars=2; minterms 1; minterms 2", "Supply one minterm or maxterm list, not conflicting lists", {}},
        {"vars=2", "Supply minterms or maxterms explicitly", {}},
        {"vars=2; minterms 3-1", "K-map ranges must be increasing and between 0 and 63", {}},
        {"vars=2; minterms 1 and minterms 3-1", "Supply one minterm or maxterm list, not conflicting lists", {}},
        {"vars=2; minterms 3-1 and minterms 1", "K-map ranges must be increasing and between 0 and 63", {}},
        {"vars=2; minterms 1; dc 5-", "Minterm indices must be nonnegative integers", {}},
        {"vars=2; minterms 100", "K-map index exceeds the 6-variable range", {}},
        {"Minimize the K-map with vars=2, minterms 1", leftover("the   ,"), {}},
        // The symbol brings its own parenthesis; a second one is not part of the list.
        {"F(A,B,C) = \u03A3m((1,3))", leftover("= (1,3))"), {"A", "B", "C"}},
        {"F(A,B,C) = \u03A3m(1,2) + d(3)", leftover("= ) + )"), {"A", "B", "C"}},
        {"f(w, x, y, z) = \u03A3m(15) + dc(0)", leftover("= ) + )"), {"w", "x", "y", "z"}},
        {"3-variable map, minterms: [1, 2] dc: {4}", leftover("map, ] }"), {}},
        {"Please simplify the k-map F(A,B) = \u03A3m(1) thanks?", leftover("the   = )"), {"A", "B"}},  // "the" is kept
        {"vars=2; minterms 1 if A is high", leftover("; if  is high"), {}},
        {"vars=2; minterms 1 | 2", leftover("; | 2"), {}},
    };
    expect_refused(rows);
}

// Every condition the question states is read into the map or the question is refused: a
// second count, a second F(...) list or a second don't-care list is never passed over.
TEST(KmapConditions, ReadsOrRefusesEveryStatedCondition) {
    // Several spellings of the don't-care word are read. Agreeing counts and an identical repeated
    // F(...) are accepted and do not append the names twice.
    const std::vector<Success> accepted = {
        {"vars=3; minterms=1,2; dontcare=3", "vars=3; minterms=1,2; dc=3", {}},
        {"vars=2; minterms 1; don't care 2", "vars=2; minterms=1; dc=2", {}},
        {"vars=4; minterms 1; dont-cares: 2", "vars=4; minterms=1; dc=2", {}},
        {"vars=3; minterms 1; don't-cares are 2, 3", "vars=3; minterms=1; dc=2,3", {}},
        {"vars=3; minterms 1; Dont Care 2", "vars=3; minterms=1; dc=2", {}},
        // Counts that agree, and an F(...) that names the same variables again.
        {"3-variable K-map with vars=3; minterms 1,2", "vars=3; minterms=1,2", {}},
        {"F(A,B,C) = \u03A3m(1,3); simplify F(A, B, C)", "vars=3; minterms=1,3", {"A", "B", "C"}},
        // The variable D of a repeated F(...) does not start the don't-care list either.
        {"F(A,B,C,D) = \u03A3m(1); F(A,B,C,D), d(2)", "vars=4; minterms=1; dc=2", {"A", "B", "C", "D"}},
    };
    expect_read(accepted);

    const std::string conflict = "Conflicting K-map variable counts";
    // A second don't-care list is not merged: it stays in the leftover text. A second F(...) with
    // different names is also left over. A count that disagrees is refused whether it comes before
    // or after the term list.
    const std::vector<Failure> refused = {
        {"K-map with vars=3; minterms=1,3; also minterm 5", "Supply one minterm or maxterm list, not conflicting lists", {}},
        {"K-map with vars=2; minterms=1; also minterm 3", "Supply one minterm or maxterm list, not conflicting lists", {}},
        {"K-map with vars=4; minterms=1,3; also maxterm 5", "Supply one minterm or maxterm list, not conflicting lists", {}},
        {"vars=3; 4 variables; minterms 1", conflict, {}},
        {"3-variable map with vars=4, minterms 1", conflict, {}},
        {"vars=2; minterms 1; vars=3", conflict, {}},
        {"vars=3; minterms 1; dc 2; dc 5", leftover("; ; ; dc 5"), {}},
        {"vars=2; minterms 1 and dc 2 and d 3", leftover(";   d 3"), {}},
        {"vars=4; minterms=1,3 dc= ; dc=5", leftover("; ; dc=5"), {}},
        {"vars=3; minterms 1; dontcare 2; don't care 4", leftover("; ; ; don't care 4"), {}},
        // The words "a" and "f" are ignorable, so only the rest of a second F(...) is shown.
        {"F(A,B,C) and F(A,B,D) minterms 1", leftover("(,b,d)"), {"A", "B", "C"}},
        {"F(A,B) = \u03A3m(1); F(A,B,C)", leftover("= ); (,b,c)"), {"A", "B"}},
        // Misspelt don't-care words are not read as a list.
        {"vars=3 minterms 1,3 dcs 5", leftover("s 5"), {}},
        {"vars=3; minterms 1; do not care 2", leftover("; ; o not care 2"), {}},
        {"vars=3; minterms 1; dontcaers 2", leftover("; ; ontcaers 2"), {}},
    };
    expect_refused(refused);
}

TEST(KmapConditions, PassesOnTheCountConversionsOwnFailure) {
    Names names;
    // A count too large to convert surfaces as std::out_of_range from the conversion, not as the
    // count refusal.
    EXPECT_THROW(kmap_input("vars=99999999999999999999999; minterms 1", names), std::out_of_range);
}

TEST(KmapConditions, AppendsToTheCallersNames) {
    Names names{"x"};
    // The existing "x" is kept, and P and Q are appended after it.
    EXPECT_EQ(kmap_input("F(P,Q) = \u03A3m(3)", names), "vars=2; minterms=3");
    EXPECT_EQ(names, (Names{"x", "P", "Q"}));
}

// Reads the comma-separated integers after key up to the next ';' or the end of form. An absent
// key gives an empty list, and so does "minterms=" with nothing after it. With no later ';', find
// returns npos and the unsigned length stays huge, which substr limits to the end of the string.
std::vector<int> read_list(const std::string& form, const std::string& key) {
    std::vector<int> list;
    const std::size_t at = form.find(key);
    if (at == std::string::npos) return list;
    std::istringstream in(form.substr(at + key.size(), form.find(';', at) - at - key.size()));
    std::string cell;
    while (std::getline(in, cell, ',')) list.push_back(std::stoi(cell));
    return list;
}

// Random maxterm and don't-care sets: the minterms written must be exactly the remaining
// indices, ascending, and the don't-cares must come back as given.
TEST(KmapConditions, MaxtermsAndDontCaresPartitionTheMap) {
    // A fixed seed keeps all 300 trials repeatable. A coin value of 2 leaves the index to the
    // minterms.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> coin(0, 2);
    for (int trial = 0; trial < 300; ++trial) {
        // count cycles through 2 to 6, so each map size from 4 to 64 is used in 60 trials.
        const int count = 2 + trial % 5;
        const int size = 1 << count;
        std::vector<int> maxterms, dont_cares;
        for (int index = 0; index < size; ++index) {
            const int pick = coin(random);
            if (pick == 0) maxterms.push_back(index);
            if (pick == 1) dont_cares.push_back(index);
        }
        if (maxterms.empty()) continue;
        std::string question = "vars=" + std::to_string(count) + "; maxterms ";
        // Maxterms are separated by spaces and don't-cares by commas with a trailing comma, so
        // both separators and a dangling comma are exercised.
        for (const int index : maxterms) question += std::to_string(index) + " ";
        if (!dont_cares.empty()) {
            question += "and don't cares ";
            for (const int index : dont_cares) question += std::to_string(index) + ",";
        }
        Names names;
        const std::string form = kmap_input(question, names);
        // rfind at position 0 is a prefix test. The form must open with the count and a minterm
        // list even when that list comes out empty.
        ASSERT_EQ(form.rfind("vars=" + std::to_string(count) + "; minterms=", 0), 0u) << form;
        const std::vector<int> minterms = read_list(form, "minterms=");
        // Don't-cares must come back in the order given, which is ascending because indices were
        // generated in order.
        EXPECT_EQ(read_list(form, "dc="), dont_cares) << question;
        std::set<int> seen;
        // Minterms, maxterms and don't-cares must not share an index, because a repeat fails the
        // insert. Their total must then equal the map size.
        for (const std::vector<int>* list : std::array<const std::vector<int>*, 3>{&minterms, &maxterms, &dont_cares}) {
            for (const int index : *list) EXPECT_TRUE(seen.insert(index).second) << index << " twice: " << question;
        }
        EXPECT_EQ(static_cast<int>(seen.size()), size) << question;
        EXPECT_TRUE(std::is_sorted(minterms.begin(), minterms.end())) << form;
    }
}

// Each pattern is driven over the largest question the engine accepts, with the long run
// placed where a backtracking matcher recurses deepest.
TEST(KmapPatterns, HandleTheLargestQuestion) {
    const std::size_t n = 4096;
    Names names;
    // The spaces around '=' are split so the whole question stays within n. The count must still
    // read as 3.
    const std::string wide_vars = "vars" + std::string(n / 2, ' ') + "=" + std::string(n / 2 - 30, ' ') + "3; minterms 1";
    EXPECT_EQ(kmap_input(wide_vars, names), "vars=3; minterms=1");

    // A digit followed by almost n spaces before "variables" must still be read as the N-variable
    // phrase.
    const std::string wide_count = std::string(1, '3') + std::string(n - 30, ' ') + "variables minterms 1";
    EXPECT_EQ(kmap_input(wide_count, names), "vars=3; minterms=1");

    // Cleared so the names check below sees only this question's appends.
    names.clear();
    const std::string wide_args = "F(A" + std::string(n - 30, ' ') + ",B) = \u03A3m(1)";
    EXPECT_EQ(kmap_input(wide_args, names), "vars=2; minterms=1");
    EXPECT_EQ(names, (Names{"A", "B"}));

    std::string terms = "vars=6; minterms ";
    std::string expected = "vars=6; minterms=";
    // Index 63 is repeated until the limit. Duplicates are kept, so expected grows in step, and
    // its trailing comma is dropped after the loop.
    while (terms.size() + 3 < n) {
        terms += "63, ";
        expected += "63,";
    }
    expected.pop_back();
    EXPECT_EQ(kmap_input(terms, names), expected);

    std::string cares = "vars=6; minterms 0; d ";
    std::string expected_cares = "vars=6; minterms=0; dc=";
    while (cares.size() + 5 < n) {
        // Each 1-2 range expands to 1,2 and a tab follows every comma, so the don't-care list
        // accepts tabs and repeated indices.
        cares += "1-2,\t";
        expected_cares += "1,2,";
    }
    expected_cares.pop_back();
    EXPECT_EQ(kmap_input(cares, names), expected_cares);

    // An F( that is never closed, followed by a long run of letters, must end in a runtime_error
    // refusal.
    const std::string open_args = "F(" + std::string(n - 40, 'A') + " vars=2; minterms 1";
    EXPECT_THROW(kmap_input(open_args, names), std::runtime_error);

    // A long gap after the single letter d must still start the don't-care list.
    const std::string spaces_after_d = "vars=2; minterms 1; d" + std::string(n - 30, ' ') + "2";
    EXPECT_EQ(kmap_input(spaces_after_d, names), "vars=2; minterms=1; dc=2");

    // Every count, F(...) list and don't-care list of the largest question is looked at.
    std::string counts = "minterms 1";
    while (counts.size() + 12 < n) counts += "; 3 variables";
    // Every repeated count says 3, so they agree and a single count is written.
    EXPECT_EQ(kmap_input(counts, names), "vars=3; minterms=1");
    std::string lists = "minterms 1";
    while (lists.size() + 12 < n) lists += "; F(A,B,C,D)";
    names.clear();
    // The identical F(A,B,C,D) lists append their four names once in total.
    EXPECT_EQ(kmap_input(lists, names), "vars=4; minterms=1");
    EXPECT_EQ(names, (Names{"A", "B", "C", "D"}));
    std::string repeated_cares = "vars=2; minterms 1";
    while (repeated_cares.size() + 6 < n) repeated_cares += "; dc 2";
    // A second "dc 2" list is refused, so the question with many repeats throws.
    EXPECT_THROW(kmap_input(repeated_cares, names), std::runtime_error);
}

}  // namespace
}  // namespace vantrel::interpret
