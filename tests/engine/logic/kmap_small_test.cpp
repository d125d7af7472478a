/*
 * Tests the small K-map solver through solve_kmap and the Engine: exact answers and step lists,
 * reading of the semicolon-separated text form, refusals with their messages, and the helpers
 * number_list and implicant_text. The second half builds an independent exhaustive minimizer over
 * prime implicants and a reader that parses the answer text back into sum-of-products terms.
 * RandomMapsAreMinimumAndEquivalent joins the two: each random map's answer must have the same
 * term and literal counts as the exhaustive minimum and must agree with the on-set on every cell
 * that is not a don't-care.
 */
#include "engine/logic/kmap_small.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/failure_message.hpp"

namespace vantrel {
namespace {

// Request with domain "logic", the given topic and input, an empty field and "manual".
SolutionBundle kmap(const std::string& input, const std::string& topic = "kmap_minimization") {
    return solve_kmap({"logic", topic, input, "", "manual"});
}

// Text that failure_message reports for a kmap call on the input.
std::string message_of(const std::string& input) {
    return test_support::failure_message([&] { kmap(input); });
}

TEST(KmapSmall, CatalogExampleBundleByteForByte) {
    SolutionBundle b = Engine{}.solve({"logic", "kmap_minimization", "vars=3; minterms=1,3,5,7", "", "manual"}, SolveOptions{});
    // Duration varies between runs, so it is zeroed before the byte-for-byte comparison.
    b.duration_ms = 0;
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"logic\",\"topic\":\"kmap_minimization\","
              "\"answer\":{\"text\":\"F = C\"},\"steps\":[{\"rule_id\":\"KMAP_ON_SET\",\"explanation\":\"Place each "
              "minterm on the Gray-code grid. Don't-care cells may be either value.\",\"expression\":\"vars=3; "
              "minterms=1,3,5,7\"},{\"rule_id\":\"KMAP_GROUP\",\"explanation\":\"Group 4 adjacent cells; eliminate the "
              "variables that change inside this group.\",\"expression\":\"C\"},{\"rule_id\":\"KMAP_MINIMUM_COVER\","
              "\"explanation\":\"Combine the selected groups. Dynamic programming minimizes terms, then literals.\","
              "\"expression\":\"F = C\"}],\"assumptions\":[],\"warnings\":[],\"verification\":{\"status\":"
              "\"verified_exhaustive\",\"method\":\"truth-table equivalence\",\"evidence\":\"8 assignments replayed "
              "against the selected implicants; don't-cares excluded from equality\"},\"visual\":\"{\\\"kind\\\":"
              "\\\"kmap\\\",\\\"variables\\\":3,\\\"cells\\\":[\\\"0\\\",\\\"1\\\",\\\"0\\\",\\\"1\\\",\\\"0\\\",\\\"1\\\","
              "\\\"0\\\",\\\"1\\\"]}\",\"duration_ms\":0}");
}

TEST(KmapSmall, Answers) {
    struct Row {
        const char* input;
        const char* answer;
        std::size_t groups;
    };
    // groups is the number of KMAP_GROUP steps; the rows show an empty list giving F = 0, a
    // repeated minterm counted once, "3x" read as 3, fields in any order, blank list entries
    // skipped, and an empty vars value falling back to four variables.
    const Row rows[] = {
        {"vars=2; minterms=0,1,2,3", "F = 1", 1},
        {"vars=3; minterms=", "F = 0", 0},
        {"vars=3;minterms=", "F = 0", 0},
        {"vars=4; minterms=0,2,8,10", "F = !B & !D", 1},
        {"vars=3; minterms=1; dc=0,2,3", "F = !A", 1},
        {"vars=2; minterms=1,2", "F = !A & B | A & !B", 2},
        {"vars=2; minterms=3", "F = A & B", 1},
        {"vars=3; minterms=0,1,2,5,6,7", "F = !A & !C | !B & C | A & B", 3},  // cyclic: first cover found wins
        {"vars=4; minterms=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", "F = 1", 1},
        {"vars=4; minterms=1,1,3", "F = !A & !B & D", 1},
        {"vars=3x; minterms=7", "F = A & B & C", 1},
        {"minterms=1, ,3; vars=3", "F = !A & C", 1},
        {"vars=; minterms=15", "F = A & B & C & D", 1},
        {"vars=3; minterms=0; dc=7", "F = !A & !B & !C", 1},
        {"vars=3; minterms=; dc=0,1", "F = 0", 0},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = kmap(row.input);
        EXPECT_EQ(b.answer, row.answer) << row.input;
        // Each bundle has one step per group plus the on-set step before and the minimum-cover
        // step after.
        EXPECT_EQ(b.steps.size(), row.groups + 2) << row.input;
        // The first step echoes the input text unchanged.
        EXPECT_EQ(b.steps.front().expression, row.input);
        EXPECT_EQ(b.steps.back().rule_id, "KMAP_MINIMUM_COVER");
        EXPECT_EQ(b.steps.back().expression, row.answer);
    }
}

// The group count in the explanation covers its don't-care cells: one minterm and three
// don't-cares form a group of 4.
TEST(KmapSmall, GroupStepsCountDontCareCells) {
    const SolutionBundle b = kmap("vars=3; minterms=1; dc=0,2,3");
    ASSERT_EQ(b.steps.size(), 3u);
    EXPECT_EQ(b.steps[1].rule_id, "KMAP_GROUP");
    EXPECT_EQ(b.steps[1].explanation, "Group 4 adjacent cells; eliminate the variables that change inside this group.");
    EXPECT_EQ(b.steps[1].expression, "!A");
    // Visual cells list minterms as "1", don't-cares as "X" and the rest as "0", in cell order.
    EXPECT_EQ(b.visual.json(), "{\"kind\":\"kmap\",\"variables\":3,\"cells\":[\"X\",\"1\",\"X\",\"X\",\"0\",\"0\",\"0\",\"0\"]}");
}

TEST(KmapSmall, MissingVarsMeansFourVariables) {
    const SolutionBundle b = kmap("minterms=0,1");
    EXPECT_EQ(b.answer, "F = !A & !B & !C");
    // Evidence counts 2^n assignments, here 16 for the default four variables and 4 below for two.
    EXPECT_EQ(b.verification.evidence,
              "16 assignments replayed against the selected implicants; don't-cares excluded from equality");
    EXPECT_EQ(b.visual.json(),
              "{\"kind\":\"kmap\",\"variables\":4,\"cells\":[\"1\",\"1\",\"0\",\"0\",\"0\",\"0\",\"0\",\"0\",\"0\",\"0\","
              "\"0\",\"0\",\"0\",\"0\",\"0\",\"0\"]}");
    EXPECT_EQ(kmap("vars=2; minterms=0").verification.evidence.substr(0, 14), "4 assignments ");
    // The short topic "kmap" is answered under the full topic name.
    EXPECT_EQ(kmap("minterms=0", "kmap").topic, "kmap_minimization");
}

TEST(KmapSmall, FailureMessages) {
    const char* range = "Offline K-map minimization supports 2\xE2\x80\x93" "6 variables";
    const char* form = "K-map input: vars=4; minterms=0,1,2; dc=3";
    const char* outside = "Minterm is outside the chosen variable range";
    struct Row {
        const char* input;
        const char* message;
    };
    // Counts outside 2 to 6 get the range message; a vars or list value that is not an integer or
    // overflows int surfaces the stoi error text; a missing minterms field gets the form; a number
    // with trailing text is refused even though vars accepts "3x" elsewhere.
    const Row rows[] = {
        {"vars=7; minterms=1", range},
        {"vars=1; minterms=1", range},
        {"vars=0; minterms=1", range},
        {"vars=-4; minterms=1", range},
        {"vars=a; minterms=1", "stoi"},
        {"vars=99999999999; minterms=1", "stoi"},
        {"vars=3; ones=1,2", form},
        {"vars=3", form},
        {"vars=3; minterm=1", form},
        {"vars=3; minterms=8", outside},
        {"vars=3; minterms=-1", outside},
        {"vars=2; minterms=1; dc=4", outside},
        {"vars=4; minterms=16", outside},
        {"vars=3; minterms=3; dc=3", "Minterms and don't-cares must be disjoint"},
        {"vars=3; minterms=1a", "Expected an integer without trailing characters"},
        {"vars=3; minterms=1 2", "Expected an integer without trailing characters"},
        {"vars=3; minterms=1; dc=2x", "Expected an integer without trailing characters"},
        {"vars=3; minterms=a", "stoi"},
        {"vars=3; minterms=1; dc=-", "stoi"},
        {"vars=3; minterms=3000000000", "stoi"},
        // Range is checked over the whole allowed set before disjointness.
        {"vars=2; minterms=1; dc=1,9", outside},
    };
    // Each row's input must throw with exactly the listed message.
    for (const Row& row : rows) EXPECT_EQ(message_of(row.input), row.message) << row.input;
}

// Every field of the text is either read or refused: an unknown key, a piece without '=' or a
// key given twice is never passed over, at any map size.
TEST(KmapSmall, RefusesFieldsItDoesNotRead) {
    const char* form = "K-map input: vars=4; minterms=0,1,2; dc=3";
    const char* field = "Invalid or duplicate K-map field";
    struct Row {
        const char* input;
        const char* message;
    };
    // A piece without '=' or a repeated key beats an unknown key; among unknown keys the one first
    // in byte order is named, so "aa" is named before "zz"; a missing minterms field beats an
    // unknown key; the variable count is checked before all of these.
    const Row rows[] = {
        {"vars=3; minterms=1,2; dontcare=3", "Unknown K-map field: dontcare"},
        {"vars=2; minterms=1; dontcare=0", "Unknown K-map field: dontcare"},
        {"vars=4; minterms=1,2; dontcares=3", "Unknown K-map field: dontcares"},
        {"vars=4; minterms=1,2; don't care=3", "Unknown K-map field: don't care"},
        {"vars=3; minterms=1; dont-cares = 2", "Unknown K-map field: dont-cares"},
        {"vars=3; minterms=1; DC=2", "Unknown K-map field: DC"},
        {"vars=2; minterms=1; d=2", "Unknown K-map field: d"},
        {"vars=3; minterms=1; xdc=2", "Unknown K-map field: xdc"},
        {"nvars=2; minterms=1", "Unknown K-map field: nvars"},
        {"Vars=3; minterms=1", "Unknown K-map field: Vars"},
        {"vars=3; minterms=1; =2", "Unknown K-map field: "},
        {"vars=4; minterms=1; zz=1; aa=2", "Unknown K-map field: aa"},  // byte order
        {"vars=3; minterms=1; ones=2", "Unknown K-map field: ones"},
        {"K-map with vars=3; minterms=1,3", "Unknown K-map field: K-map with vars"},
        {"K-map with vars=3; minterms=1,3; also minterm 5", field},
        {"vars=3; minterms=1,3; also minterm 5", field},
        {"vars=2; minterms=1; dc", field},
        {"vars=4; minterms=1; minterms=5", field},
        {"vars=3; minterms=1; dc=2; dc=5", field},
        {"vars=2; minterms=1; vars=3", field},
        // A text without a minterms field is answered with the form of the text.
        {"vars=3; ones=1,2", form},
        {"vars=3 minterms=1,3", form},  // no ';': "minterms=1,3" is part of the vars value
        {"xminterms=1; vars=3", form},
        // The variable count is checked before the other fields.
        {"vars=7; minterms=1; dontcare=3", "Offline K-map minimization supports 2\xE2\x80\x93" "6 variables"},
        // Larger maps are refused by the same reading.
        {"vars=5; minterms=1; dontcare=3", "Unknown K-map field: dontcare"},
        {"vars=6; minterms=1; dc=2; dc=3", field},
    };
    // Each refusal is compared as exact text, including the empty key name.
    for (const Row& row : rows) EXPECT_EQ(message_of(row.input), row.message) << row.input;
}

// The spellings that the text form allows read as the plain one, blanks around '=' included.
TEST(KmapSmall, ReadsEveryFieldOfTheTextForm) {
    struct Row {
        const char* input;
        const char* plain;
        const char* cells;
    };
    // Blanks around '=', ',' and ';', empty pieces, tab and CR/LF, a trailing ';' and an empty dc
    // list all read as the plain form.
    const Row rows[] = {
        {"vars = 3 ; minterms = 1 , 2 ; dc = 3", "vars=3; minterms=1,2; dc=3", "[\"0\",\"1\",\"1\",\"X\",\"0\",\"0\",\"0\",\"0\"]"},
        {";;dc=3;minterms=1,2;\tvars=3\r\n", "vars=3; minterms=1,2; dc=3", "[\"0\",\"1\",\"1\",\"X\",\"0\",\"0\",\"0\",\"0\"]"},
        {"vars =2; minterms= 3;", "vars=2; minterms=3", "[\"0\",\"0\",\"0\",\"1\"]"},
        {"vars=2; minterms=1; dc=", "vars=2; minterms=1", "[\"0\",\"1\",\"0\",\"0\"]"},
        {"minterms = 0,2,8,10", "vars=4; minterms=0,2,8,10",
         "[\"1\",\"0\",\"1\",\"0\",\"0\",\"0\",\"0\",\"0\",\"1\",\"0\",\"1\",\"0\",\"0\",\"0\",\"0\",\"0\"]"},
    };
    for (const Row& row : rows) {
        const SolutionBundle variant = kmap(row.input);
        const SolutionBundle plain = kmap(row.plain);
        EXPECT_EQ(variant.answer, plain.answer) << row.input;
        EXPECT_EQ(variant.visual.json(), plain.visual.json()) << row.input;
        // The cells array is also matched literally, so the reading fixes which cells hold 1 and
        // X.
        EXPECT_NE(variant.visual.json().find(std::string("\"cells\":") + row.cells), std::string::npos) << row.input;
    }
    // The don't-care is used: without it the two minterms share no group.
    EXPECT_EQ(kmap("vars = 3 ; minterms = 1 , 2 ; dc = 3").answer, "F = !A & C | !A & B");
    EXPECT_EQ(kmap("vars=3; minterms=1,2").answer, "F = !A & !B & C | !A & B & !C");
    // A count written with blanks is the count, so five variables go to the larger search.
    const SolutionBundle five = kmap("vars = 5; minterms=1");
    EXPECT_EQ(five.answer, "!A & !B & !C & !D & E");
    // The five-variable answer has no "F = " prefix and its first step has a different rule id
    // from the small maps.
    EXPECT_EQ(five.steps.front().rule_id, "KMAP_ON_DC");
}

TEST(KmapSmall, NumberList) {
    // Blank and empty entries are skipped and a leading '+' or '-' is read.
    EXPECT_EQ(number_list(" 3, ,-2,+4,,"), (std::vector<std::int32_t>{3, -2, 4}));
    EXPECT_EQ(number_list(""), std::vector<std::int32_t>{});
    // -2147483647 - 1 spells the int32 minimum without an out-of-range literal.
    EXPECT_EQ(number_list("2147483647,-2147483648"), (std::vector<std::int32_t>{2147483647, -2147483647 - 1}));
    // One past the int32 maximum throws instead of wrapping.
    EXPECT_THROW(number_list("2147483648"), std::runtime_error);
}

TEST(KmapSmall, ImplicantText) {
    // Variable A is the most significant bit: value 4 with n = 3 is A=1, B=0, C=0, mask 2 frees B,
    // giving "A & !C".
    EXPECT_EQ(implicant_text({4, 2, {}}, 3), "A & !C");
    // A mask freeing every variable, or zero variables, prints "1".
    EXPECT_EQ(implicant_text({0, 15, {}}, 4), "1");
    EXPECT_EQ(implicant_text({0, 0, {}}, 0), "1");
    EXPECT_EQ(implicant_text({5, 0, {}}, 4), "!A & B & !C & D");
    EXPECT_EQ(implicant_text({2, 1, {}}, 2), "A");
}

// --- Independent exhaustive search -------------------------------------------------------

struct Cube {
    // Fixed bits of the cube, zero where mask is set.
    int value;
    // Bits of the variables that are free inside the cube.
    int mask;
};

// A cell is in the cube when its bits outside the mask equal value.
bool contains(const Cube& cube, int cell) { return (cell & ~cube.mask) == cube.value; }

struct Best {
    // 1000 exceeds any real count, so the first complete cover always replaces it.
    int terms = 1000;
    int literals = 1000;
};

// Exact branch search over prime implicants: the lowest uncovered minterm must be covered
// by some prime, so branch over those. Every (terms, literals) minimum is reached with primes.
void search(const std::vector<Cube>& primes, const std::vector<int>& on, int n, std::vector<bool>& covered, int terms,
            int literals, Best& best) {
    // Index of the lowest required minterm not yet covered; every cover must hold it, so only
    // primes containing it are tried.
    std::size_t first = 0;
    while (first < on.size() && covered[first]) ++first;
    if (first == on.size()) {
        if (terms < best.terms || (terms == best.terms && literals < best.literals)) best = {terms, literals};
        return;
    }
    // Adding one more term must not pass the best term count; equal counts stay open for fewer
    // literals.
    if (terms + 1 > best.terms) return;
    for (const Cube& p : primes) {
        if (!contains(p, on[first])) continue;
        // Each branch works on its own copy of the covered flags, so nothing needs undoing on
        // return.
        std::vector<bool> next = covered;
        for (std::size_t k = 0; k < on.size(); ++k) next[k] = next[k] || contains(p, on[k]);
        search(primes, on, n, next, terms + 1, literals + n - std::popcount(static_cast<unsigned>(p.mask)), best);
    }
}

Best exhaustive_minimum(int n, const std::set<int>& on, const std::set<int>& dc) {
    std::vector<Cube> cubes;
    // Lists every cube with all of its cells in the on-set or don't-care set, including cubes with
    // no minterm.
    for (int mask = 0; mask < (1 << n); ++mask) {
        for (int value = 0; value < (1 << n); ++value) {
            if ((value & mask) != 0) continue;
            bool ok = true;
            for (int c = 0; c < (1 << n); ++c) {
                if (contains({value, mask}, c) && on.count(c) == 0 && dc.count(c) == 0) ok = false;
            }
            if (ok) cubes.push_back({value, mask});
        }
    }
    std::vector<Cube> primes;
    for (const Cube& c : cubes) {
        bool prime = true;
        for (const Cube& d : cubes) {
            // d has a strict superset of c's free variables and holds c's base cell, so d holds
            // all of c and c is not prime.
            if (d.mask != c.mask && (d.mask & c.mask) == c.mask && contains(d, c.value)) prime = false;
        }
        if (prime) primes.push_back(c);
    }
    const std::vector<int> required(on.begin(), on.end());
    std::vector<bool> covered(required.size(), false);
    Best best;
    // No minterms: zero terms and zero literals without searching.
    if (required.empty()) return {0, 0};
    search(primes, required, n, covered, 0, 0, best);
    return best;
}

// Reads "F = A & !C | B" back: evaluates it on one cell and counts its terms and literals.
struct Sop {
    std::vector<std::vector<std::pair<int, bool>>> terms;  // (variable, positive)
};

Sop parse_answer(const std::string& answer, int n) {
    Sop sop;
    // Drops the four-character "F = " prefix.
    std::string body = answer.substr(4);
    // "0" means no terms, which sop_value evaluates as false everywhere.
    if (body == "0") return sop;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = body.find(" | ", start);
        const std::string term = body.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        std::vector<std::pair<int, bool>> literals;
        // A "1" term keeps an empty literal list, which holds on every cell.
        if (term != "1") {
            std::size_t at = 0;
            while (at < term.size()) {
                const bool positive = term[at] != '!';
                if (!positive) ++at;
                // Letters map to variable indices from 'A'; the check below flags any letter
                // outside the map.
                const int variable = term[at] - 'A';
                EXPECT_TRUE(variable >= 0 && variable < n) << answer;
                literals.emplace_back(variable, positive);
                at += 1;
                if (term.compare(at, 3, " & ") == 0) at += 3;
            }
        }
        sop.terms.push_back(literals);
        if (bar == std::string::npos) break;
        start = bar + 3;
    }
    return sop;
}

bool sop_value(const Sop& sop, int cell, int n) {
    for (const auto& term : sop.terms) {
        bool all = true;
        for (const auto& [variable, positive] : term) {
            // Variable 0 (A) reads the most significant of the n cell bits.
            const bool bit = ((cell >> (n - 1 - variable)) & 1) != 0;
            if (bit != positive) all = false;
        }
        if (all) return true;
    }
    return false;
}

void append_index(std::string& list, int index, const char* separator) {
    // The separator goes only between entries, so the list never starts with one.
    if (!list.empty()) list += separator;
    list += std::to_string(index);
}

TEST(KmapSmall, RandomMapsAreMinimumAndEquivalent) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 600; ++trial) {
        // Variable counts cycle through 2 to 4, small enough for the exhaustive search.
        const int n = 2 + trial % 3;
        std::set<int> on;
        std::set<int> dc;
        std::string minterms;
        std::string dcs;
        for (int c = 0; c < (1 << n); ++c) {
            // Of eight outcomes, three make a minterm, one a don't-care and four a zero cell.
            const unsigned pick = rng() % 8;
            if (pick < 3) {
                on.insert(c);
                append_index(minterms, c, ",");
            } else if (pick == 3) {
                dc.insert(c);
                append_index(dcs, c, ",");
            }
        }
        // The dc field is left out when empty, while minterms may stay empty.
        const std::string input = "vars=" + std::to_string(n) + "; minterms=" + minterms + (dcs.empty() ? "" : "; dc=" + dcs);
        const SolutionBundle b = kmap(input);
        const Sop sop = parse_answer(b.answer, n);
        int literals = 0;
        for (const auto& term : sop.terms) literals += static_cast<int>(term.size());
        const Best best = exhaustive_minimum(n, on, dc);
        // Only the term and literal counts are compared, since equal-cost covers may differ from
        // the exhaustive search.
        EXPECT_EQ(static_cast<int>(sop.terms.size()), best.terms) << input << " -> " << b.answer;
        EXPECT_EQ(literals, best.literals) << input << " -> " << b.answer;
        for (int c = 0; c < (1 << n); ++c) {
            // Don't-care cells may take either value, so only the others must match.
            if (dc.count(c) != 0) continue;
            EXPECT_EQ(sop_value(sop, c, n), on.count(c) != 0) << input << " cell " << c << " -> " << b.answer;
        }
        // One group step per term plus the first and last steps.
        ASSERT_EQ(b.steps.size(), sop.terms.size() + 2) << input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exhaustive);
    }
}

TEST(KmapSmall, LargestRequiredSetAndCheckerboard) {
    // Sixteen required minterms: the full state space of the cover programme.
    EXPECT_EQ(kmap("vars=4; minterms=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15").answer, "F = 1");
    // Parity cannot be grouped: eight single-cell terms.
    const SolutionBundle parity = kmap("vars=4; minterms=1,2,4,7,8,11,13,14");
    // Eight single-cell groups plus the first and last steps give ten steps.
    EXPECT_EQ(parity.steps.size(), 10u);
    EXPECT_EQ(parity.steps[1].explanation, "Group 1 adjacent cells; eliminate the variables that change inside this group.");
}

}  // namespace
}  // namespace vantrel
