/*
 * Checks extended_kmap, which minimises a map and returns a SolutionBundle with the answer,
 * explanation steps, exhaustive verification and a JSON visual. Answers are read back
 * independently. read_answer turns the sum-of-products text into a truth table with term and
 * literal counts, and expect_replays compares it with every non-'X' cell. exhaustive_minimum finds
 * the least (terms, literals) by dynamic programming, to compare against the search. Other tests
 * pin the quoted examples, manual groups, the work limit and its warning, and reader failures.
 * They also check that solve_kmap, the Engine and this tool agree for five and six variables.
 */
#include "workbench/kmap/minimiser.hpp"
#include "engine/engine.hpp"
#include "engine/logic/kmap_small.hpp"
#include "workbench/kmap/kmap.hpp"
#include "workbench/toolkit/json.hpp"
#include "tests/engine/logic/kmap_fixtures.hpp"
#include "support/failure_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::workbench {
namespace {

using test_maps::symmetric_map;

// These warnings and step explanations are compared word for word below.
constexpr const char* kLimitWarning =
    "Exact-cover work limit reached. The function is verified, but this cover is not certified minimum.";
constexpr const char* kManualWarning = "Manual grouping is functionally checked, not certified minimum.";
constexpr const char* kOptimalCover =
    "Minimize product-term count, then literal count, using a bounded exhaustive cover search.";
constexpr const char* kShownCover =
    "Use the shown valid cover. A minimum-size proof is not claimed for manual groups or a search that reached "
    "its work limit.";

// Only the third request field, the input, is filled.
SolutionBundle solve(const std::string& input) { return extended_kmap({"", "", input, "", ""}); }

std::string message_of(const std::string& input) {
    return test_support::failure_message([&] { solve(input); });
}

// Reparses the visual's JSON text so single fields such as optimal and search_states can be read.
Json visual_of(const SolutionBundle& bundle) { return Json::parse(bundle.visual.json(), 32768); }

// Splits on every occurrence of separator and always returns at least one piece: "A | B" with " |
// " gives {"A", "B"}. Text without the separator comes back whole, because once find returns npos,
// substr takes the rest.
std::vector<std::string> pieces(const std::string& text, const std::string& separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + separator.size();
    }
}

// The answer text read back on its own terms: a sum of products over the letters A.. with '!'
// for negation, "1" for the constant term and "0" for the empty sum.
struct Reading {
    std::uint64_t truth = 0;  // cells where the answer is 1
    // terms counts products, and literals counts every literal across all of them.
    std::size_t terms = 0;
    int literals = 0;
};

// An answer of "0" is the empty sum and yields zero terms. Each product starts true on every cell,
// and each literal clears the cells where its variable disagrees. The products are then ORed
// together.
Reading read_answer(const std::string& answer, int variables) {
    Reading reading;
    if (answer == "0") return reading;
    const int cells = 1 << variables;
    for (const std::string& product : pieces(answer, " | ")) {
        ++reading.terms;
        // Shifting 1 by 64 is undefined, so the six-variable case sets all 64 bits directly.
        std::uint64_t truth = cells == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << cells) - 1;
        if (product == "1") {
            reading.truth |= truth;
            continue;
        }
        for (const std::string& literal : pieces(product, " & ")) {
            ++reading.literals;
            // A literal is one letter, or '!' followed by one letter; anything longer fails the
            // expectation.
            const bool negated = literal.size() == 2 && literal[0] == '!';
            EXPECT_EQ(literal.size(), negated ? 2u : 1u) << answer;
            const int letter = literal.back() - 'A';
            EXPECT_TRUE(letter >= 0 && letter < variables) << answer;
            for (int i = 0; i < cells; ++i) {
                // Letter A reads the most significant bit. With two variables, "!A" tests bit 1
                // and clears cells 2 and 3, leaving 0 and 1.
                const bool bit = ((i >> (variables - 1 - letter)) & 1) != 0;
                if (bit == negated) truth &= ~(std::uint64_t{1} << i);
            }
        }
        reading.truth |= truth;
    }
    return reading;
}

// Minimum (terms, literals) by dynamic programming over subsets of the '1' cells with every
// cube free of '0' cells; independent of the branch-and-bound search and its filters.
std::pair<std::size_t, int> exhaustive_minimum(const std::string& cells, int variables) {
    const int count = 1 << variables;
    std::vector<int> ones;
    for (int i = 0; i < count; ++i) {
        if (cells[static_cast<std::size_t>(i)] == '1') ones.push_back(i);
    }
    // There is one state per subset of the '1' cells. covered is 32 bits, so callers keep the '1'
    // count small: at most 16 for four variables, and at most 12 in the sparse test.
    const std::size_t states = std::size_t{1} << ones.size();
    std::vector<std::pair<std::uint32_t, int>> cubes;  // covered '1' positions, literal count
    for (int mask = 0; mask < count; ++mask) {
        for (int value = 0; value < count; ++value) {
            if ((value & mask) != 0) continue;
            bool clean = true;
            // A cube with value v and mask m holds cell i when (i & ~m) == v. One '0' cell inside
            // rules the cube out, since the answer would then be 1 on a required 0.
            for (int i = 0; i < count && clean; ++i) {
                if ((i & ~mask) == value && cells[static_cast<std::size_t>(i)] == '0') clean = false;
            }
            if (!clean) continue;
            std::uint32_t covered = 0;
            for (std::size_t k = 0; k < ones.size(); ++k) {
                if ((ones[k] & ~mask) == value) covered |= std::uint32_t{1} << k;
            }
            // A cube that covers no '1' can never help the cover, so it is dropped.
            if (covered != 0) cubes.emplace_back(covered, variables - std::popcount(static_cast<unsigned>(mask)));
        }
    }
    // The sentinel marks unreached subsets; 1000 terms exceeds any real cover.
    const std::pair<std::size_t, int> none{1000, 0};
    std::vector<std::pair<std::size_t, int>> best(states, none);
    best[0] = {0, 0};
    // Transitions only add bits, so next is always numerically larger than s. Visiting s in
    // increasing order therefore settles best[s] before it is extended.
    for (std::size_t s = 0; s < states; ++s) {
        if (best[s] == none) continue;
        for (const auto& [covered, literals] : cubes) {
            const std::size_t next = s | covered;
            if (next == s) continue;
            // Each cube adds one term and its literals. Pair comparison ranks fewer terms first,
            // then fewer literals, the same ranking kOptimalCover states.
            const std::pair<std::size_t, int> cost{best[s].first + 1, best[s].second + literals};
            if (cost < best[next]) best[next] = cost;
        }
    }
    // The result is for the full set of '1' cells. With no '1' cells, states is 1 and the result
    // is {0, 0}.
    return best[states - 1];
}

std::string cell_json(int variables, const std::string& cells) {
    return R"({"variables":)" + std::to_string(variables) + R"(,"cells":")" + cells + "\"}";
}

// Don't-care cells are skipped. Every '1' cell must be covered by the answer and every '0' cell
// left uncovered.
void expect_replays(const SolutionBundle& bundle, const std::string& cells, int variables) {
    const Reading reading = read_answer(bundle.answer, variables);
    for (int i = 0; i < (1 << variables); ++i) {
        const char cell = cells[static_cast<std::size_t>(i)];
        if (cell == 'X') continue;
        EXPECT_EQ(((reading.truth >> i) & 1) != 0, cell == '1') << "cell " << i << " of " << cells;
    }
}

// Manual groups skip the search, giving 0 states, not optimal, and kManualWarning. Maps with no
// '1' cell also report 0 states but stay optimal. The last step's explanation follows the optimal
// flag.
TEST(ExtendedKmap, QuotedExamplesReproduce) {
    struct Row {
        const char* input;
        const char* answer;
        std::uint64_t states;
        bool optimal;
        const char* warning;
    };
    // The eight-minterm row holds only cells with an odd number of 1 bits, so no two are adjacent.
    // Each minterm then stands as its own four-literal term.
    const Row rows[] = {
        {"vars=2; minterms=1,2,3", "A | B", 3, true, nullptr},
        {"vars=4; minterms=1,3,5,7", "!A & D", 2, true, nullptr},
        {"vars=4; minterms=0,8,9,13,15; dc=4,7,11,12", "!C & !D | A & D", 3, true, nullptr},
        {"vars=4; minterms=1,2,4,7,8,11,13,14",
         "!A & !B & !C & D | !A & !B & C & !D | !A & B & !C & !D | !A & B & C & D | A & !B & !C & !D | "
         "A & !B & C & D | A & B & !C & D | A & B & C & !D",
         9, true, nullptr},
        {R"({"variables":4,"cells":"0101010100000000","groups":[[1,3],[5,7]]})", "!A & !B & D | !A & B & D", 0,
         false, kManualWarning},
        {R"({"variables":3,"cells":"01X10000","groups":[[1,3]]})", "!A & C", 0, false, kManualWarning},
        {"vars=3; minterms=; dc=0,1", "0", 0, true, nullptr},
        {"vars=2; minterms=", "0", 0, true, nullptr},
        {"vars=3; minterms=0,1,2,3,4,5,6; dc=7", "1", 2, true, nullptr},
    };
    for (const Row& row : rows) {
        const SolutionBundle bundle = solve(row.input);
        EXPECT_EQ(bundle.answer, row.answer) << row.input;
        const Json visual = visual_of(bundle);
        EXPECT_EQ(visual.at("search_states").number(), static_cast<double>(row.states)) << row.input;
        EXPECT_EQ(visual.at("optimal").boolean(), row.optimal) << row.input;
        ASSERT_EQ(bundle.warnings.size(), row.warning ? 1u : 0u) << row.input;
        if (row.warning) {
            EXPECT_EQ(bundle.warnings[0], row.warning) << row.input;
        }
        EXPECT_EQ(bundle.status, "success");
        EXPECT_EQ(bundle.steps.back().explanation, row.optimal ? kOptimalCover : kShownCover) << row.input;
    }
}

// Steps run KMAP_ON_DC with the canonical text, one KMAP_GROUP per chosen group in answer order,
// then KMAP_COVER with the answer. Group 1 is cells 2,3 (A=1) and group 2 is cells 1,3 (B=1); the
// answer joins their terms with " | ". The evidence counts 2^2 = 4 assignments.
TEST(ExtendedKmap, BundleCarriesStepsVerificationAndVisual) {
    const SolutionBundle bundle = solve(R"({"variables":2,"cells":"0111"})");
    EXPECT_EQ(bundle.domain, "logic");
    EXPECT_EQ(bundle.topic, "kmap_minimization");
    EXPECT_EQ(bundle.answer, "A | B");
    ASSERT_EQ(bundle.steps.size(), 4u);
    EXPECT_EQ(bundle.steps[0].rule_id, "KMAP_ON_DC");
    EXPECT_EQ(bundle.steps[0].explanation,
              "Treat 1 cells as required outputs, 0 cells as forbidden, and X cells as optional enlargement "
              "opportunities.");
    EXPECT_EQ(bundle.steps[0].expression, "vars=2; minterms=1,2,3; dc=");
    EXPECT_EQ(bundle.steps[1].rule_id, "KMAP_GROUP");
    EXPECT_EQ(bundle.steps[1].explanation, "Group 1: eliminate every variable that changes within this Boolean cube.");
    EXPECT_EQ(bundle.steps[1].expression, R"({"cells":[2,3],"id":1,"literals":1,"term":"A"})");
    EXPECT_EQ(bundle.steps[2].explanation, "Group 2: eliminate every variable that changes within this Boolean cube.");
    EXPECT_EQ(bundle.steps[2].expression, R"({"cells":[1,3],"id":2,"literals":1,"term":"B"})");
    EXPECT_EQ(bundle.steps[3].rule_id, "KMAP_COVER");
    EXPECT_EQ(bundle.steps[3].explanation, kOptimalCover);
    EXPECT_EQ(bundle.steps[3].expression, "A | B");
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_exhaustive);
    EXPECT_EQ(bundle.verification.method, "all specified truth-table rows replayed");
    EXPECT_EQ(bundle.verification.evidence, "4 input assignments checked; don't-care outputs unrestricted");
    EXPECT_EQ(bundle.visual.json(),
              R"({"cells":["0","1","1","1"],"groups":[{"cells":[2,3],"id":1,"literals":1,"term":"A"},)"
              R"({"cells":[1,3],"id":2,"literals":1,"term":"B"}],"kind":"kmap","optimal":true,"search_states":3,)"
              R"("variables":2})");
    EXPECT_TRUE(bundle.assumptions.empty());
    EXPECT_TRUE(bundle.warnings.empty());
    EXPECT_TRUE(bundle.interpretation.empty());
    EXPECT_EQ(bundle.duration_ms, 0u);
}

// With no '1' cell there are no group steps, so KMAP_COVER follows the first step directly with
// answer "0". With 63 ones and an 'X' in cell 63, the single all-cell cube gives "1" with no
// literals.
TEST(ExtendedKmap, EmptyAndFullMaps) {
    const SolutionBundle empty = solve("vars=3; minterms=; dc=0,1");
    ASSERT_EQ(empty.steps.size(), 2u);
    EXPECT_EQ(empty.steps[1].rule_id, "KMAP_COVER");
    EXPECT_EQ(empty.steps[1].expression, "0");
    EXPECT_EQ(empty.visual.json(),
              R"({"cells":["X","X","0","0","0","0","0","0"],"groups":[],"kind":"kmap","optimal":true,)"
              R"("search_states":0,"variables":3})");

    const SolutionBundle full = solve(cell_json(6, std::string(63, '1') + "X"));
    EXPECT_EQ(full.answer, "1");
    std::string all = "0";
    for (int i = 1; i < 64; ++i) all.append(1, ',').append(std::to_string(i));
    EXPECT_EQ(full.steps[1].expression, R"({"cells":[)" + all + R"(],"id":1,"literals":0,"term":"1"})");
    EXPECT_EQ(full.verification.evidence, "64 input assignments checked; don't-care outputs unrestricted");
    EXPECT_TRUE(full.warnings.empty());
}

// Even with every other cell an 'X', the evidence counts all 2^n assignments.
TEST(ExtendedKmap, VerificationCountsEveryCellWhateverTheDontCares) {
    for (int n = 2; n <= 6; ++n) {
        std::string cells((std::size_t{1} << n), 'X');
        cells[0] = '1';
        EXPECT_EQ(solve(cell_json(n, cells)).verification.evidence,
                  std::to_string(1 << n) + " input assignments checked; don't-care outputs unrestricted");
    }
}

// Manual groups are used as given and in the order given, even when the second ([0,1,2,3], giving
// !A) already contains the first. The answer is therefore not reduced.
TEST(ExtendedKmap, ManualGroupsAreCheckedAndKeptInTheirOrder) {
    // A group with a don't-care cell is accepted when it holds a '1'; 'X' cells are never replayed.
    const SolutionBundle bundle = solve(R"({"variables":3,"cells":"X1X10000","groups":[[3,1],[0,1,2,3]]})");
    EXPECT_EQ(bundle.answer, "!A & C | !A");
    EXPECT_EQ(visual_of(bundle).at("groups").dump(),
              R"([{"cells":[1,3],"id":1,"literals":2,"term":"!A & C"},)"
              R"({"cells":[0,1,2,3],"id":2,"literals":1,"term":"!A"}])");
    EXPECT_EQ(bundle.steps.back().explanation, kShownCover);

    // Group [1,3] misses the '1' cells 5 and 7, so the cover check fails. The later cases fail on
    // a single group instead: cells 0, 2 and 6 are '0', and cells 1 and 7 differ in two bits.
    EXPECT_EQ(message_of(R"({"variables":4,"cells":"0101010100000000","groups":[[1,3]]})"),
              "The groups do not cover every required 1, or cover a required 0");
    EXPECT_EQ(message_of(R"({"variables":4,"cells":"0101010100000000","groups":[[1,3],[0,1],[2,6]]})"),
              "A group cannot include a zero cell");
    EXPECT_EQ(message_of(R"({"variables":4,"cells":"0101010100000000","groups":[[1,3],[1,7]]})"),
              "Those cells do not form a Boolean cube. Wrap-around and matching cells across panels are allowed; "
              "diagonal-only groups are not.");
}

// Reader failures reach the caller with the reader's own message. A trailing comma fails inside
// the JSON parser.
TEST(ExtendedKmap, ReaderFailuresPassThrough) {
    EXPECT_EQ(message_of(""), "Use vars=2..6; minterms=...; dc=...");
    EXPECT_EQ(message_of(R"( {"variables":2,"cells":"0111"})"), "Invalid or duplicate K-map field");
    EXPECT_EQ(message_of(R"({"variables":2,"cells":"0111",})"), "Expected '\"' in structured input");
    EXPECT_EQ(message_of(R"({"variables":2,"cells":"0121"})"), "K-map cells must be 0, 1 or X");
    EXPECT_EQ(message_of("vars=5; minterms=32"), "Integer must be between 0 and 31");
    EXPECT_EQ(message_of("vars=4; minterms=3; dc=3"), "Minterms and don't-cares must be disjoint and must not repeat");
}

// With a fixed seed, each trial draws its own chance of '1' and of 'X', so maps range from empty
// to full. n cycles through 2 to 4, keeping the DP within 2^16 states. Each cover must match the
// minimum in both terms and literals and be marked optimal.
TEST(ExtendedKmap, CoversReplayAndAreMinimumOnRandomSmallMaps) {
    std::mt19937 random(2024);
    for (int trial = 0; trial < 600; ++trial) {
        const int n = 2 + trial % 3;
        std::string cells;
        const unsigned ones = random() % 100;
        const unsigned dont_cares = random() % 50;
        for (int i = 0; i < (1 << n); ++i) {
            const unsigned roll = random() % 100;
            // A roll below ones gives '1', the next dont_cares values give 'X' and the rest '0'.
            // When ones + dont_cares reaches 100, no '0' cells remain.
            cells += roll < ones ? '1' : roll < ones + dont_cares ? 'X' : '0';
        }
        const SolutionBundle bundle = solve(cell_json(n, cells));
        expect_replays(bundle, cells, n);
        const Reading reading = read_answer(bundle.answer, n);
        const auto [terms, literals] = exhaustive_minimum(cells, n);
        EXPECT_EQ(reading.terms, terms) << cells;
        EXPECT_EQ(reading.literals, literals) << cells;
        EXPECT_TRUE(visual_of(bundle).at("optimal").boolean());
    }
}

// Twelve draws place at most twelve '1' cells, since repeats collapse, so the DP stays within 2^12
// states even for 64 cells. 'X' goes only onto '0' cells, so it never hides a '1'.
TEST(ExtendedKmap, CoversAreMinimumOnSparseFiveAndSixVariableMaps) {
    std::mt19937 random(77);
    for (int trial = 0; trial < 120; ++trial) {
        const int n = 5 + trial % 2;
        const int cells_count = 1 << n;
        std::string cells(static_cast<std::size_t>(cells_count), '0');
        for (int k = 0; k < 12; ++k) cells[random() % cells_count] = '1';
        for (int k = 0; k < 20; ++k) {
            const std::size_t at = random() % cells_count;
            if (cells[at] == '0') cells[at] = 'X';
        }
        const SolutionBundle bundle = solve(cell_json(n, cells));
        expect_replays(bundle, cells, n);
        const Reading reading = read_answer(bundle.answer, n);
        const auto [terms, literals] = exhaustive_minimum(cells, n);
        EXPECT_EQ(reading.terms, terms) << cells;
        EXPECT_EQ(reading.literals, literals) << cells;
    }
}

// Dense maps may hit the work limit, so minimality is not asserted. Warnings appear exactly when
// the cover is not optimal, and search_states never exceeds 200001.
TEST(ExtendedKmap, DenseFiveAndSixVariableCoversReplayAndNeedNoMoreTermsThanAWiderCover) {
    std::mt19937 random(9);
    for (int trial = 0; trial < 150; ++trial) {
        const int n = 5 + trial % 2;
        std::string cells;
        const unsigned ones = 20 + random() % 70;
        const unsigned dont_cares = random() % 30;
        for (int i = 0; i < (1 << n); ++i) {
            const unsigned roll = random() % 100;
            cells += roll < ones ? '1' : roll < ones + dont_cares ? 'X' : '0';
        }
        const SolutionBundle bundle = solve(cell_json(n, cells));
        expect_replays(bundle, cells, n);
        const Json visual = visual_of(bundle);
        const bool optimal = visual.at("optimal").boolean();
        EXPECT_EQ(bundle.warnings.empty(), optimal);
        EXPECT_LE(visual.at("search_states").number(), 200001);
        // With the don't-cares set to '1' the same cover is still valid, so the certified
        // minimum of the original map can never need more terms than the filled map's cover.
        std::string filled = cells;
        for (char& cell : filled) {
            if (cell == 'X') cell = '1';
        }
        const SolutionBundle widened = solve(cell_json(n, filled));
        // Only a certified cover is compared, since a cover stopped at the limit may have more
        // terms.
        if (optimal) {
            EXPECT_LE(read_answer(bundle.answer, n).terms, read_answer(widened.answer, n).terms) << cells;
        }
    }
}

// Expects the limit to be reached: search_states stops at 200001 and the single warning is
// kLimitWarning. The cover still replays and is verified over all 64 assignments.
TEST(ExtendedKmap, HardSymmetricMapStopsAtTheWorkLimitWithAValidCover) {
    // Weights 2, 3 and 4 of six variables: hundreds of prime implicants and a cyclic core.
    const std::string cells = symmetric_map("0011100");
    const SolutionBundle bundle = solve(cell_json(6, cells));
    expect_replays(bundle, cells, 6);
    const Json visual = visual_of(bundle);
    EXPECT_FALSE(visual.at("optimal").boolean());
    EXPECT_EQ(visual.at("search_states").number(), 200001);
    ASSERT_EQ(bundle.warnings.size(), 1u);
    EXPECT_EQ(bundle.warnings[0], kLimitWarning);
    EXPECT_EQ(bundle.steps.back().explanation, kShownCover);
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_exhaustive);
    EXPECT_EQ(bundle.verification.evidence, "64 input assignments checked; don't-care outputs unrestricted");
    // Each term is a cube of the function: it holds no cell of weight 0, 1, 5 or 6.
    EXPECT_EQ(read_answer(bundle.answer, 6).truth & ~[&] {
        // Collects the '1' cells as a 64-bit set; any answer bit outside it falls on a cell not
        // marked '1'.
        std::uint64_t on = 0;
        for (int i = 0; i < 64; ++i) on |= std::uint64_t{cells[static_cast<std::size_t>(i)] == '1'} << i;
        return on;
    }(), 0u);
}

// Expects certification just inside the budget: optimal with no warning, more than 100000 but at
// most 200000 states, and the 26 terms worked out above.
TEST(ExtendedKmap, HardSymmetricMapIsCertifiedJustInsideTheBudget) {
    // Weights 1, 3 and 4: the six cells of weight 1 stand alone, and the primes among the 35
    // cells of weights 3 and 4 are edges between the two layers; a minimum edge cover takes
    // 35 - 15 (a matching saturates the 15 cells of weight 4) = 20 edges, so 26 terms in all.
    // The search needs most of its budget to prove it.
    const std::string cells = symmetric_map("0101100");
    const SolutionBundle bundle = solve(cell_json(6, cells));
    expect_replays(bundle, cells, 6);
    const Json visual = visual_of(bundle);
    EXPECT_TRUE(visual.at("optimal").boolean());
    EXPECT_GT(visual.at("search_states").number(), 100000);
    EXPECT_LE(visual.at("search_states").number(), 200000);
    EXPECT_TRUE(bundle.warnings.empty());
    EXPECT_EQ(read_answer(bundle.answer, 6).terms, 26u);
}

// The engine's K-map topic answers five and six variables as this tool does, bundle and
// failures alike.
TEST(ExtendedKmap, EngineAnswersFiveAndSixVariablesAsThisTool) {
    const std::string inputs[] = {
        "vars=5; minterms=1",
        "vars=6; minterms=0,1,2,3,63; dc=62",
        "vars=5; minterms=0,2,5,7,8,10,13,15,16,18,21,23,24,26,29,31",
        "vars=6; minterms=",
    };
    for (const std::string& input : inputs) {
        const ProblemSpec spec{"logic", "kmap", input, "", "manual"};
        const SolutionBundle b = solve_kmap(spec);
        EXPECT_EQ(b.to_json(), extended_kmap(spec).to_json()) << input;
        EXPECT_EQ(b.topic, "kmap_minimization");
        EXPECT_EQ(b.steps.at(0).rule_id, "KMAP_ON_DC") << input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_exhaustive) << input;
    }
    // Through the engine, with the request's topic word.
    const SolutionBundle engine = Engine{}.solve({"logic", "kmap", "vars=5; minterms=1", "", "manual"}, SolveOptions{});
    EXPECT_EQ(engine.status, "success");
    // Topic "kmap" through the Engine and "kmap_minimization" through solve_kmap give the same
    // answer.
    EXPECT_EQ(engine.answer, solve_kmap({"logic", "kmap_minimization", "vars=5; minterms=1", "", "manual"}).answer);
    EXPECT_NE(engine.visual.json().find("\"variables\":5"), std::string::npos);
}

// Takes extended_kmap's message for each failing input and requires that there is one. solve_kmap
// must then report the same text.
TEST(ExtendedKmap, EngineFailsFiveAndSixVariablesAsThisTool) {
    const std::string inputs[] = {"vars=6", "vars=5; minterms=40", "vars=5; minterms=1; bogus=2",
                                  "vars=6; minterms=1; dc=1"};
    for (const std::string& input : inputs) {
        std::string expected;
        try {
            extended_kmap({"logic", "kmap", input, "", "manual"});
        } catch (const std::exception& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty()) << input;
        EXPECT_EQ(test_support::failure_message([&] { solve_kmap({"logic", "kmap", input, "", "manual"}); }), expected)
            << input;
        EXPECT_NE(expected, "K-map input: vars=4; minterms=0,1,2; dc=3") << input;
    }
}

}  // namespace
}  // namespace vantrel::workbench
