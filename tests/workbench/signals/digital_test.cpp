/*
 * Tests the helpers behind the digital signal operations. read_vector reads coefficients from a
 * list or a text, within a budget. bounded reads a number with a fallback and an inclusive range.
 * read_filter normalises a filter by a[0] and trims trailing zeros. schur_stability gives a
 * stability verdict from Schur reflection coefficients. The Schur verdicts are checked against
 * roots that a local long-double Weierstrass iteration finds on random polynomials built from
 * planted roots, both off and on the unit circle.
 */
#include "workbench/signals/digital.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/signals/fixtures.hpp"

namespace vantrel::workbench::digital {
namespace {

using test_support::failure_message;
using testing::request;

using Wide = std::complex<long double>;

// Builds a JSON list holding count copies of entry, separated by commas; a count of zero gives
// "[]".
std::string many(std::size_t count, const std::string& entry) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + entry;
    return text + "]";
}

TEST(DigitalReadVector, ReadsTextsListsAndBlanks) {
    const struct {
        std::string json;
        bool allow_empty;
        std::vector<double> expected;
    } rows[] = {
        {R"("1, 2; [3]")", false, {1, 2, 3}},
        {"[1e12, -1e12, 0]", false, {1e12, -1e12, 0}},
        {many(5, "0.25"), false, std::vector<double>(5, 0.25)},
        {R"("  \t ")", true, {}},
        {"[]", true, {}},
    };
    // The second argument of read_vector is the budget, here 5. A text may mix commas, semicolons,
    // brackets and whitespace as separators, and a blank text or an empty list is accepted only
    // when allow_empty is set.
    for (const auto& row : rows) EXPECT_EQ(read_vector(request(row.json), 5, row.allow_empty), row.expected) << row.json;
}

TEST(DigitalReadVector, RefusesWithItsOwnMessages) {
    const struct {
        std::string json;
        std::string message;
    } rows[] = {
        {R"("   ")", "Enter at least one sample or coefficient"},
        {"[]", "Enter at least one sample or coefficient"},
        {R"(",,")", "At least one numeric sample is required"},
        {R"("1 2 3 4 5 6")", "Too many samples; maximum 5; 6 given, 1 over: remove 1 of them"},
        {many(6, "1"), "Too many samples or coefficients for this operation; maximum 5; 6 given, 1 over: remove 1 of them"},
        // Over budget is found before any entry is looked at.
        {many(6, "null"), "Too many samples or coefficients for this operation; maximum 5; 6 given, 1 over: remove 1 of them"},
        {R"([1, "2"])", "Expected a finite number"},
        {"{}", "Expected a list"},
        {"true", "Expected a list"},
        {R"("1 q")", "Invalid finite number: q"},
        {"[2e12]", "Signal values must be finite and no larger than 1e12 in magnitude"},
        {R"("-1.0000001e12")", "Signal values must be finite and no larger than 1e12 in magnitude"},
    };
    for (const auto& row : rows) {
        // With allow_empty false, a blank text and an empty list both fail with the same message.
        // A text and a list over budget get different wording for the same count.
        EXPECT_EQ(failure_message([&] { read_vector(request(row.json), 5, false); }), row.message) << row.json;
    }
}

TEST(DigitalBounded, AcceptsItsBoundsAndNamesTheRangeOtherwise) {
    const Json r = request(R"({"lo": 1e-12, "hi": 1e12, "zero": 0, "word": "3"})");
    // Both bounds are inclusive: exactly 1e-12 and exactly 1e12 come back unchanged.
    EXPECT_EQ(bounded(r, "lo", 1, 1e-12, 1e12), 1e-12);
    EXPECT_EQ(bounded(r, "hi", 1, 1e-12, 1e12), 1e12);
    // A missing key returns the fallback, here 7, which lies inside the range.
    EXPECT_EQ(bounded(r, "absent", 7, 1e-12, 1e12), 7);
    EXPECT_EQ(failure_message([&] { bounded(r, "zero", 1, 1e-12, 1e12); }),
              "zero is outside the supported range [1e-12, 1e+12]");
    EXPECT_EQ(failure_message([&] { bounded(r, "word", 1, 0, 10); }), "Expected a finite number");
    // The fallback is tested as a supplied value would be.
    EXPECT_EQ(failure_message([&] { bounded(r, "cutoff", 100, 0, 50); }), "cutoff is outside the supported range [0, 50]");
}

TEST(DigitalReadFilter, NormalisesAndTrims) {
    const struct {
        std::string members;
        std::vector<double> numerator, denominator;
        std::size_t order;
    } rows[] = {
        {R"("numerator":[1,1],"denominator":[2,1])", {0.5, 0.5}, {1, 0.5}, 1},
        {R"("numerator":[1,0,0],"denominator":[1])", {1}, {1}, 0},
        {R"("numerator":[0,0],"denominator":[1,0])", {0}, {1}, 0},
        {R"("numerator":"1 2 3","denominator":[-4,2,0,0])", {-0.25, -0.5, -0.75}, {1, -0.5}, 2},
        {R"("numerator":[1e12],"denominator":[1,1e12])", {1e12}, {1, 1e12}, 1},
    };
    for (const auto& row : rows) {
        // read_filter divides every coefficient by a[0], drops trailing zeros from both lists, and
        // sets order to the larger degree after trimming. For example, [-4,2,0,0] becomes
        // [1,-0.5], and with the three-tap numerator the order is 2. An all-zero numerator keeps a
        // single 0 rather than becoming empty.
        const Filter f = read_filter(request("{" + row.members + "}"));
        EXPECT_EQ(f.numerator, row.numerator) << row.members;
        EXPECT_EQ(f.denominator, row.denominator) << row.members;
        EXPECT_EQ(f.order, row.order) << row.members;
    }
}

TEST(DigitalReadFilter, RefusesInTheOrderOfItsChecks) {
    const struct {
        std::string members;
        std::string message;
    } rows[] = {
        {R"("denominator":[1])", "Missing field: numerator"},
        {R"("numerator":[1])", "Missing field: denominator"},
        {R"("numerator":[],"denominator":[0])", "Enter at least one sample or coefficient"},
        {R"("numerator":)" + many(258, "1") + R"(,"denominator":[1])", "Too many samples or coefficients for this operation; maximum 257; 258 given, 1 over: remove 1 of them"},
        {R"("numerator":)" + many(257, "1") + R"(,"denominator":)" + many(66, "1"),
         "Too many samples or coefficients for this operation; maximum 65; 66 given, 1 over: remove 1 of them"},
        {R"("numerator":[1],"denominator":[0,1])", "The a[0] denominator coefficient cannot be zero"},
        {R"("numerator":[1],"denominator":[-0.0,1])", "The a[0] denominator coefficient cannot be zero"},
        {R"("numerator":[1e7],"denominator":[1e-6])", "Normalizing by a[0] makes a numerator coefficient too large"},
        {R"("numerator":[1],"denominator":[1e-6,1e7])", "Normalizing by a[0] makes a denominator coefficient too large"},
    };
    for (const auto& row : rows) {
        // Rows run in check order: the numerator is missing before the denominator, and an empty
        // numerator is refused before a[0]. The numerator budget is 257 and the denominator budget
        // 65; −0.0 counts as zero. A value pushed past 1e12 by normalising is refused, for example
        // 1e7/1e-6 = 1e13.
        EXPECT_EQ(failure_message([&] { read_filter(request("{" + row.members + "}")); }), row.message) << row.members;
    }
    // A text of 258 numerator values is refused by the number reader, which names the budget.
    std::string text = "\"";
    // Given as text, the same 258 values go through the number reader, whose message lacks the "or
    // coefficients for this operation" wording of the list path.
    for (int i = 0; i < 258; ++i) text += "1 ";
    EXPECT_EQ(failure_message([&] { read_filter(request(R"({"numerator":)" + text + R"(","denominator":[1]})")); }),
              "Too many samples; maximum 257; 258 given, 1 over: remove 1 of them");
}

const std::string stable_reason =
    "All Schur reflection magnitudes are below one within the stated tolerance; the denominator roots lie inside the "
    "unit circle. This concerns the supplied recurrence, not possible exact pole-zero cancellations.";
const std::string unstable_reason =
    "A Schur reflection coefficient exceeds unit magnitude; the supplied recurrence is not strictly stable.";
const std::string boundary_reason =
    "A Schur coefficient is near the unit boundary. Unit-circle poles and ill-conditioned cases are not certified "
    "stable.";

TEST(DigitalSchur, VerdictsOnSmallDenominators) {
    const struct {
        std::vector<double> denominator;
        std::string status;
        std::string reason;
        std::vector<double> coefficients;
    } rows[] = {
        {{1}, "strictly_stable", stable_reason, {}},
        {{1, -0.5}, "strictly_stable", stable_reason, {-0.5}},
        {{1, -1}, "boundary_or_ill_conditioned", boundary_reason, {-1}},
        {{1, -2}, "not_strictly_stable", unstable_reason, {-2}},
        {{1, 0, 0.25}, "strictly_stable", stable_reason, {0.25, 0}},
        // Inside the band of ±1e-10 about one, and just outside it on either side.
        {{1, 0.99999999995}, "boundary_or_ill_conditioned", boundary_reason, {0.99999999995}},
        {{1, -1.00000000005}, "boundary_or_ill_conditioned", boundary_reason, {-1.00000000005}},
        {{1, 0.9999999998}, "strictly_stable", stable_reason, {0.9999999998}},
        {{1, 1.0000000002}, "not_strictly_stable", unstable_reason, {1.0000000002}},
        // The leading coefficient of the first reduction is far too small to divide by.
        {{1e-26, 0, 1e-27}, "indeterminate",
         "Schur reduction is numerically degenerate; no stability certification is made.", {}},
    };
    for (const auto& row : rows) {
        // The reflection coefficients come from the highest-order term down: for [1, 0, 0.25] the
        // first is 0.25 = a[2]/a[0], then 0. A denominator of [1] gives none and is still strictly
        // stable.
        const Stability s = schur_stability(row.denominator);
        EXPECT_EQ(s.status, row.status) << testing::list_text(row.denominator);
        EXPECT_EQ(s.reason, row.reason) << testing::list_text(row.denominator);
        EXPECT_EQ(s.reflection_coefficients, row.coefficients) << testing::list_text(row.denominator);
    }
    std::string written;
    // JsonWriter appends into written, so the text can be compared once write_stability returns.
    JsonWriter w(written);
    write_stability(w, schur_stability({1, -0.5}));
    // Members come out sorted by name (reason, reflection_coefficients, status), in compact form.
    EXPECT_EQ(written,
              R"({"reason":")" + stable_reason + R"(","reflection_coefficients":[-0.5],"status":"strictly_stable"})");
}

// The roots of Σ a[k]·z^(n−k) by the simultaneous Weierstrass iteration in long double,
// polished until no root moves.
std::vector<Wide> roots_of(const std::vector<double>& a) {
    // n is the polynomial's degree; a one-element list gives no roots and returns at once.
    const std::size_t n = a.size() - 1;
    std::vector<Wide> roots(n);
    const Wide seed(0.4L, 0.9L);
    // Starting points are powers of 0.4+0.9i. They are distinct and not symmetric about the real
    // axis, so the iteration can split conjugate pairs that would otherwise stay locked together.
    for (std::size_t i = 0; i < n; ++i) roots[i] = std::pow(seed, static_cast<int>(i));
    const auto value = [&](Wide z) {
        Wide acc = 0.0L;
        // Horner evaluation of the polynomial divided by a[0], so the iteration works on the monic
        // form whatever the leading coefficient.
        for (const double c : a) acc = acc * z + static_cast<long double>(c) / a[0];
        return acc;
    };
    for (int sweep = 0; sweep < 500; ++sweep) {
        long double moved = 0.0L;
        for (std::size_t i = 0; i < n; ++i) {
            Wide denominator = 1.0L;
            for (std::size_t j = 0; j < n; ++j) {
                if (j != i) denominator *= roots[i] - roots[j];
            }
            const Wide step = value(roots[i]) / denominator;
            // Each root is updated in place, so later roots in the same sweep already use the
            // moved estimates.
            roots[i] -= step;
            moved = std::max(moved, std::abs(step));
        }
        // A sweep in which no root moves by 1e-17 or more ends the search; otherwise it stops
        // after 500 sweeps.
        if (moved < 1e-17L) break;
    }
    return roots;
}

// The monic polynomial with the given roots, conjugate pairs kept together so that the
// coefficients are real.
std::vector<double> with_roots(const std::vector<Wide>& roots) {
    // Multiplies by (z − r) one root at a time. For example, roots {0.5} give [1, −0.5]; adding a
    // second root r updates c[k] -= r·c[k−1] from the top index down, so each step reads a
    // coefficient not yet changed.
    std::vector<Wide> c{1.0L};
    for (const Wide r : roots) {
        c.push_back(0.0L);
        for (std::size_t k = c.size() - 1; k > 0; --k) c[k] -= r * c[k - 1];
    }
    std::vector<double> real;
    // Only the real parts are kept, which is exact only when every complex root has its conjugate
    // in the list.
    for (const Wide v : c) real.push_back(static_cast<double>(v.real()));
    return real;
}

// Random real and conjugate-pair roots with moduli in [lo, hi].
std::vector<Wide> random_roots(std::mt19937_64& engine, std::size_t degree, double lo, double hi) {
    // Angles stay 0.05 rad clear of 0 and π, so a complex pair never collapses to a double real
    // root.
    std::uniform_real_distribution<double> modulus(lo, hi), angle(0.05, std::numbers::pi - 0.05), coin(0, 1);
    std::vector<Wide> roots;
    while (roots.size() < degree) {
        const long double r = modulus(engine);
        // A pair is added only when two slots remain, with probability 0.6; otherwise a real root
        // of random sign fills one slot.
        if (roots.size() + 2 <= degree && coin(engine) < 0.6) {
            const Wide z = std::polar(r, static_cast<long double>(angle(engine)));
            roots.push_back(z);
            roots.push_back(std::conj(z));
        } else {
            roots.push_back(coin(engine) < 0.5 ? r : -r);
        }
    }
    return roots;
}

long double largest_modulus(const std::vector<Wide>& roots) {
    long double largest = 0.0L;
    // Returns 0 for an empty list.
    for (const Wide r : roots) largest = std::max(largest, std::abs(r));
    return largest;
}

TEST(DigitalSchur, AgreesWithTheRootsOnRandomDenominators) {
    std::mt19937_64 engine(20261212);
    std::uniform_int_distribution<std::size_t> degree(1, 12);
    std::uniform_real_distribution<double> lead(0.25, 4.0);
    int stable = 0, unstable = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Even trials keep every root inside radius 0.97. Odd trials replace the last root with a
        // real one of modulus between 1.03 and 3.
        const bool inside = trial % 2 == 0;
        std::vector<Wide> roots = random_roots(engine, degree(engine), 0.05, 0.97);
        if (!inside) roots.back() = (roots.back().real() < 0 ? -1.0L : 1.0L) * std::uniform_real_distribution<long double>(1.03L, 3.0L)(engine);
        std::vector<double> a = with_roots(roots);
        const double scale = lead(engine);
        for (double& c : a) c *= scale;  // the test reads any a[0]

        // The verdict is judged against roots recomputed from the rounded real coefficients, not
        // the planted ones, so the comparison uses the polynomial schur_stability actually sees.
        const long double found = largest_modulus(roots_of(a));
        // Roots within 0.01 of the unit circle would fall near the boundary band and cloud the
        // verdict, so such a trial stops the test.
        ASSERT_TRUE(found < 0.99L || found > 1.01L) << testing::list_text(a);
        const Stability s = schur_stability(a);
        EXPECT_EQ(s.status, found < 1.0L ? "strictly_stable" : "not_strictly_stable") << testing::list_text(a);
        (found < 1.0L ? stable : unstable) += 1;
        if (s.status == "strictly_stable") {
            // A strictly stable verdict lists one coefficient per degree, each below one in
            // magnitude.
            EXPECT_EQ(s.reflection_coefficients.size(), a.size() - 1);
            for (const double k : s.reflection_coefficients) EXPECT_LT(std::fabs(k), 1.0);
        } else {
            // When not strictly stable, the last listed coefficient is the one beyond unit
            // magnitude, as with [1, −2] giving −2.
            EXPECT_GT(std::fabs(s.reflection_coefficients.back()), 1.0);
        }
    }
    // Exactly half of the 300 trials must come out each way, so every even trial is found inside
    // and every odd one outside.
    EXPECT_EQ(stable, 150);
    EXPECT_EQ(unstable, 150);
}

TEST(DigitalSchur, RootsOnTheUnitCircleAreNeverCertified) {
    std::mt19937_64 engine(77);
    std::uniform_int_distribution<std::size_t> degree(0, 8);
    std::uniform_real_distribution<double> angle(0.1, std::numbers::pi - 0.1);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Wide> roots = random_roots(engine, degree(engine), 0.05, 0.9);
        // Every third trial adds a real root at +1 or −1, by the trial's parity; the rest add a
        // conjugate pair on the unit circle. The interior roots stay within 0.9.
        if (trial % 3 == 0) {
            roots.push_back(trial % 2 == 0 ? 1.0L : -1.0L);
        } else {
            const Wide z = std::polar(1.0L, static_cast<long double>(angle(engine)));
            roots.push_back(z);
            roots.push_back(std::conj(z));
        }
        const std::vector<double> a = with_roots(roots);
        const long double found = largest_modulus(roots_of(a));
        // The recomputed roots must put the largest modulus within 1e-6 of one, which shows the
        // rounded coefficients still have a pole on the circle.
        ASSERT_NEAR(static_cast<double>(found), 1.0, 1e-6) << testing::list_text(a);
        EXPECT_EQ(schur_stability(a).status, "boundary_or_ill_conditioned") << testing::list_text(a);
    }
}

}  // namespace
}  // namespace vantrel::workbench::digital
