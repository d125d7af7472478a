/*
 * Tests DC nodal analysis of semicolon-separated netlists of resistors and voltage sources, run
 * through the manual solve helper, and also the dense solver solve_numeric_system on its own. The
 * tests pin the exact JSON bundle for one circuit, the reading rules for item types, ground names
 * and separators, each error message and the order in which errors are found, and the node, source
 * and component budgets. Random networks are checked against an MNA system that the test builds
 * itself and solves in long double with reference_solve, and against KCL at each node that no
 * source touches.
 */
#include "engine/circuit/nodal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/bundle_checks.hpp"

namespace vantrel {
namespace {

using test_support::expect_error;
using test_support::solve_manual;

constexpr const char* item_message = "Netlist item must be 'R id from to ohms' or 'V id plus minus volts'";
constexpr const char* type_message = "Only independent voltage sources and resistors are supported in DC nodal analysis";
constexpr const char* budget_message =
    "DC netlist budget: 1–32 non-ground nodes, at most 16 voltage sources and 128 components";
constexpr const char* singular_message = "Circuit matrix is singular or disconnected";

SolutionBundle solve(const std::string& input) {
    return solve_manual("circuit", "dc_nodal_analysis", input);
}

// Node voltages read back from an answer "V(a) = 1 V; V(b) = 2 V".
std::map<std::string, double> voltages(const std::string& answer) {
    std::map<std::string, double> result;
    std::size_t at = 0;
    while ((at = answer.find("V(", at)) != std::string::npos) {
        const std::size_t close = answer.find(") = ", at);
        // The node name lies between "V(" and ") = ", and strtod reads the number after it,
        // stopping at the " V" unit.
        result[answer.substr(at + 2, close - at - 2)] = std::strtod(answer.c_str() + close + 4, nullptr);
        // Resuming at the closing parenthesis makes the next search begin past this entry.
        at = close;
    }
    return result;
}

TEST(NodalNetlist, CatalogExampleBundle) {
    SolutionBundle b = solve("V V1 vin 0 12; R R1 vin vout 1000; R R2 vout 0 2000");
    // Zeroing the timing field makes the JSON comparison repeatable.
    b.duration_ms = 0;
    // V1 fixes vin at 12 V, and the divider gives vout = 12·2000/(1000+2000) = 8 V; the visual
    // counts the three components.
    EXPECT_EQ(b.to_json(),
              "{\"schema_version\":\"1.0\",\"status\":\"success\",\"domain\":\"circuit\",\"topic\":\"dc_nodal_analysis\","
              "\"answer\":{\"text\":\"V(vin) = 12 V; V(vout) = 8 V\"},\"steps\":[{\"rule_id\":\"MNA_STAMP\","
              "\"explanation\":\"Stamp every resistor conductance and voltage-source constraint into the modified nodal "
              "matrix.\",\"expression\":\"unknown node voltages: 2\"},{\"rule_id\":\"MNA_SOLVE\",\"explanation\":"
              "\"Solve the KCL equations and source constraints.\",\"expression\":\"V(vin) = 12 V; V(vout) = 8 V\"}],"
              "\"assumptions\":[],\"warnings\":[],\"verification\":{\"status\":\"verified_numerical\",\"method\":"
              "\"MNA/KCL residual\",\"evidence\":\"max |A·x-b| = 0\"},\"visual\":\"{\\\"kind\\\":\\\"circuit\\\","
              "\\\"components\\\":3}\",\"duration_ms\":0}");
}

TEST(NodalNetlist, ReadingRules) {
    struct Row {
        const char* input;
        const char* answer;
    };
    // Traced for the last row: V(a) − V(b) = 6 and the two resistor currents to ground cancel,
    // a/1000 + b/2000 = 0, so b = −2a, 3a = 6, a = 2 V and b = −4 V; the "00" row works the same
    // way with a − V(00) = 4 and a + V(00) = 0.
    const Row rows[] = {
        // Answers list nodes by name, whatever order they were met in.
        {"V V1 b 0 12; R R1 b a 1000; R R2 a 0 2000", "V(a) = 8 V; V(b) = 12 V"},
        // Element letters and ground names in any case; identifiers compare byte for byte.
        {"v src a gnd 5; r load a GND 10", "V(a) = 5 V"},
        {"V V1 a Gnd 10; R R1 a b 100; r r1 b 0 100", "V(a) = 10 V; V(b) = 5 V"},
        // The type is the item's first byte, so "R1" is a resistor named "1".
        {"V V1 a 0 10; R1 a b 100; R2 b 0 100", "V(a) = 10 V; V(b) = 5 V"},
        // "00" and "ground" are ordinary nodes.
        {"V V1 a 0 4; R R1 a ground 1; R R2 ground 0 1", "V(a) = 4 V; V(ground) = 2 V"},
        {"V V1 a 00 4; R R1 a 0 1; R R2 00 0 1", "V(00) = -2 V; V(a) = 2 V"},
        // A final semicolon closes the last item; items are trimmed.
        {"V V1 a 0 12; R R1 a 0 1000;", "V(a) = 12 V"},
        {" \tV V1 a 0 12 ;\n R R1 a 0 1e3\r\n", "V(a) = 12 V"},
        {"V V1 a 0 -5; R R1 a 0 10", "V(a) = -5 V"},
        // A resistor between two grounds stamps nothing.
        {"V V1 a 0 3; R R1 a 0 1; R R2 0 gnd 5", "V(a) = 3 V"},
        // A source between two nodes, neither grounded by a source.
        {"V V1 a b 6; R R1 a 0 1000; R R2 b 0 2000", "V(a) = 2 V; V(b) = -4 V"},
    };
    for (const Row& row : rows) {
        const SolutionBundle b = solve(row.input);
        EXPECT_EQ(b.status, "success") << row.input << ": " << b.answer;
        EXPECT_EQ(b.answer, row.answer) << row.input;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical) << row.input;
    }
}

TEST(NodalNetlist, FailureMessages) {
    struct Row {
        const char* input;
        const char* message;
    };
    // A trailing "; " or a doubled ';' leaves a blank item, which is an error where a bare final
    // ';' is not; an item's shape is checked before its type, so "C C1 a 0" gets the item message;
    // 1e-320 passes the positive-resistance check, but its conductance overflows to infinity.
    const Row rows[] = {
        {"V V1 a 0 12; R R1 a 0 1000; ", item_message},
        {"V V1 a 0 12;; R R1 a 0 1000", item_message},
        {";", item_message},
        {" ", item_message},
        {"C C1 a 0 1e-6", type_message},
        {"C C1 a 0", item_message},
        {"R R1 a 0 0", "Resistance must be positive"},
        {"V V1 a 0 1; R R1 a 0 -3", "Resistance must be positive"},
        // A number must fill its token: no suffix is read as a plain value.
        {"V V1 a 0 1; R R1 a 0 1k", item_message},
        {"V V1 a 0 12V; R R1 a 0 1", item_message},
        // Leftover tokens (as from a missing ';') would silently drop an element.
        {"V V1 a 0 5 R R1 a 0 10", item_message},
        {"V V1 a 0 5; R R1 a 0 10 extra", item_message},
        {"V V1 a 0 1e400; R R1 a 0 1", item_message},
        {"R R1 a 0", item_message},
        {"R", item_message},
        {"R R1 0 gnd 100", budget_message},
        {"V V1 a 0 5; V V2 a 0 6", singular_message},
        {"V V1 a 0 5; R R1 b c 10", singular_message},
        {"V V1 0 gnd 5; R R1 a 0 1", singular_message},
        {"V V1 a 0 1; R R1 b b 10", singular_message},
        {"R R1 a 0 1; R R1 a 0 2", "Circuit component identifiers must be unique"},
        {"V X a 0 1; R X a 0 2", "Circuit component identifiers must be unique"},
        {"R R1 a 0 1e-320", "Result is not finite; check the domain or reduce the input magnitude"},
    };
    for (const Row& row : rows) expect_error(solve(row.input), row.message, row.input);
}

// Builds one 1-ohm resistor from each node n0 up to ground, then 1-volt sources from the first
// sources nodes to ground, then extra 1-ohm resistors from n0 to ground named X0 onward, each item
// ended by ';', for nodes + sources + extra_resistors components.
std::string chain(int nodes, int sources, int extra_resistors) {
    std::string text;
    for (int i = 0; i < nodes; ++i) {
        text += "R R" + std::to_string(i) + " n" + std::to_string(i) + " 0 1;";
    }
    for (int i = 0; i < sources; ++i) text += "V V" + std::to_string(i) + " n" + std::to_string(i) + " 0 1;";
    for (int i = 0; i < extra_resistors; ++i) text += "R X" + std::to_string(i) + " n0 0 1;";
    return text;
}

TEST(NodalNetlist, BudgetsAtAndAboveEachLimit) {
    EXPECT_EQ(solve(chain(32, 0, 0)).status, "success");
    expect_error(solve(chain(33, 0, 0)), budget_message, "33 nodes");
    EXPECT_EQ(solve(chain(16, 16, 0)).status, "success");
    // 17 nodes is within the node limit, so only the seventeenth source breaks the budget.
    expect_error(solve(chain(17, 17, 0)), budget_message, "17 sources");
    // 32 + 16 + 80 = 128 components is exactly the limit, and one more extra resistor makes 129.
    EXPECT_EQ(solve(chain(32, 16, 80)).status, "success");
    expect_error(solve(chain(32, 16, 81)), budget_message, "129 components");
    // Every item is read before the budget, and the budget comes before duplicate names.
    expect_error(solve(chain(33, 0, 0) + "R Q a 0 0"), "Resistance must be positive", "late bad item");
    // R0 repeats the first resistor's name, yet the budget message is the one reported.
    expect_error(solve(chain(33, 0, 0) + "R R0 a 0 1"), budget_message, "budget before duplicates");
}

TEST(NodalNetlist, VisualCountsComponents) {
    EXPECT_EQ(solve(chain(3, 1, 2)).visual.json(), "{\"kind\":\"circuit\",\"components\":6}");
    // chain(3, 1, 2) holds 3 + 1 + 2 = 6 components, while the unknown count is the three nodes n0
    // to n2.
    EXPECT_EQ(solve(chain(3, 1, 2)).steps.at(0).expression, "unknown node voltages: 3");
}

TEST(NumericSystem, SolvesWithPivotingAndRefusesBadSystems) {
    // A zero on the first diagonal needs a row exchange.
    const std::vector<double> x = solve_numeric_system({{0, 2, 1}, {1, 1, 1}, {2, 0, -1}}, {5, 5, -1});
    // With x = (1, 1, 3) the rows give 2 + 3 = 5, 1 + 1 + 3 = 5 and 2 − 3 = −1.
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);
    EXPECT_NEAR(x[2], 3.0, 1e-14);
    // An empty system is accepted and yields an empty solution.
    EXPECT_TRUE(solve_numeric_system({}, {}).empty());
    try {
        // Two rows with only one right-hand value are refused as a shape mismatch.
        solve_numeric_system({{1, 0}, {0, 1}}, {1});
        FAIL() << "size mismatch accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid linear system");
    }
    try {
        // The second row is twice the first, so elimination leaves a zero pivot.
        solve_numeric_system({{1, 2}, {2, 4}}, {1, 2});
        FAIL() << "singular system accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), singular_message);
    }
    try {
        // A pivot below 1e-12 in magnitude counts as singular.
        solve_numeric_system({{1e-13}}, {1});
        FAIL() << "pivot below 1e-12 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), singular_message);
    }
    // A pivot of exactly 1e-12 is accepted, giving 1/1e-12 = 1e12.
    EXPECT_DOUBLE_EQ(solve_numeric_system({{1e-12}}, {1}).at(0), 1e12);
}

// A separate dense solve for the test: Gaussian elimination with partial pivoting in long
// double and back substitution, on an MNA system the test builds itself.
std::vector<long double> reference_solve(std::vector<std::vector<long double>> a, std::vector<long double> b) {
    // a and b are taken by value, so elimination works on copies and leaves the caller's system
    // untouched.
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            // The row with the largest magnitude in column k becomes the pivot row, so the
            // division below uses the biggest available pivot.
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        }
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const long double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<long double> x(n);
    // Counting down with i-- > 0 stops after i = 0 without the unsigned index wrapping around.
    for (std::size_t i = n; i-- > 0;) {
        long double s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

// One random netlist item, either a voltage source or a resistor between two node indices.
struct Element {
    // When true, value is in volts with from as the plus end; otherwise value is in ohms.
    bool source;
    int from;  // -1 is ground
    int to;
    double value;
};

TEST(NodalNetlist, RandomNetworksAgreeWithASeparateSolveAndSatisfyKcl) {
    std::mt19937_64 random(2024);
    for (int trial = 0; trial < 150; ++trial) {
        // Draws from 1 to 32 non-ground nodes, the range the node budget allows.
        const int nodes = std::uniform_int_distribution<int>(1, 32)(random);
        // Index −1 is ground, so any draw may pick ground as an end.
        std::uniform_int_distribution<int> any_node(-1, nodes - 1);
        std::uniform_real_distribution<double> decade(0.0, 5.0);
        std::uniform_real_distribution<double> volts(-30.0, 30.0);
        std::vector<Element> elements;
        // A resistor tree to ground keeps every node connected.
        for (int i = 0; i < nodes; ++i) {
            // Node i hangs from ground or an earlier node, so every node has a resistor path to
            // ground.
            const int parent = std::uniform_int_distribution<int>(-1, i - 1)(random);
            // Resistances run from 1 to 1e5 ohms, spread evenly over the decades.
            elements.push_back({false, i, parent, std::pow(10.0, decade(random))});
        }
        const int extra = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < extra; ++i) {
            // Extra resistors may join a node to itself or ground to ground, which the tree's path
            // to ground keeps harmless.
            elements.push_back({false, any_node(random), any_node(random), std::pow(10.0, decade(random))});
        }
        // Sources must not close a loop of sources: union-find over the nodes and ground.
        std::vector<int> group(nodes + 1);
        for (int i = 0; i <= nodes; ++i) group[i] = i;
        const auto find = [&group](int v) {
            while (group[v] != v) v = group[v] = group[group[v]];
            return v;
        };
        // The count is capped at 16, the source budget, and at the node count.
        const int sources = std::uniform_int_distribution<int>(0, std::min(16, nodes))(random);
        for (int i = 0; i < sources; ++i) {
            const int a = any_node(random), b = any_node(random);
            // A source whose ends are already joined through sources, including a source from a
            // node to itself, would close a loop of sources and make the matrix singular, so it is
            // dropped and the trial may get fewer sources than drawn.
            if (find(a + 1) == find(b + 1)) continue;
            group[find(a + 1)] = find(b + 1);
            elements.push_back({true, a, b, volts(random)});
        }
        // Shuffling mixes sources and resistors, so items reach the reader in random order rather
        // than grouped by kind.
        std::shuffle(elements.begin(), elements.end(), random);

        std::string netlist;
        // The ground spelling rotates among 0, gnd and GND.
        const char* ground = trial % 3 == 0 ? "0" : trial % 3 == 1 ? "gnd" : "GND";
        const auto name = [ground](int node) { return node < 0 ? std::string(ground) : "n" + std::to_string(node); };
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            char value[40];
            // %.17g lets the engine read back exactly the double the reference uses.
            std::snprintf(value, sizeof value, "%.17g", e.value);
            // The element index makes every id unique across both kinds, such as R0 and S1.
            netlist += std::string(e.source ? "V S" : "R R") + std::to_string(i) + " " + name(e.from) + " " +
                       name(e.to) + " " + value + "; ";
        }
        netlist.resize(netlist.size() - 1);  // a final ';' is allowed, a final "; " is not
        const SolutionBundle b = solve(netlist);
        ASSERT_EQ(b.status, "success") << netlist << "\n" << b.answer;
        EXPECT_EQ(b.verification.status, VerificationStatus::verified_numerical);
        const std::map<std::string, double> v = voltages(b.answer);

        // The test's own MNA: node variables then one current per source.
        std::vector<const Element*> srcs;
        for (const Element& e : elements) {
            if (e.source) srcs.push_back(&e);
        }
        // The unknowns are the node voltages n0 onward, followed by one current per source.
        const std::size_t size = nodes + srcs.size();
        std::vector<std::vector<long double>> a(size, std::vector<long double>(size, 0.0L));
        std::vector<long double> rhs(size, 0.0L);
        for (const Element& e : elements) {
            if (e.source) continue;
            // Conductance g is added on each non-ground end's diagonal and subtracted between two
            // non-ground ends; for a self-loop the +2g and −2g land on the same entry and cancel.
            const long double g = 1.0L / e.value;
            if (e.from >= 0) a[e.from][e.from] += g;
            if (e.to >= 0) a[e.to][e.to] += g;
            if (e.from >= 0 && e.to >= 0) {
                a[e.from][e.to] -= g;
                a[e.to][e.from] -= g;
            }
        }
        for (std::size_t k = 0; k < srcs.size(); ++k) {
            const std::size_t m = nodes + k;
            // Row m holds +1 at the plus node and −1 at the minus node, stating V(from) − V(to) =
            // value, with the matching column entries.
            if (srcs[k]->from >= 0) a[srcs[k]->from][m] = a[m][srcs[k]->from] = 1.0L;
            if (srcs[k]->to >= 0) a[srcs[k]->to][m] = a[m][srcs[k]->to] = -1.0L;
            rhs[m] = srcs[k]->value;
        }
        const std::vector<long double> x = reference_solve(a, rhs);
        // The tolerance is relative to the largest node voltage, but never to less than 1 V.
        long double largest = 1.0L;
        for (int i = 0; i < nodes; ++i) largest = std::max(largest, std::fabs(x[i]));
        for (int i = 0; i < nodes; ++i) {
            const auto it = v.find("n" + std::to_string(i));
            ASSERT_NE(it, v.end()) << "n" << i;
            EXPECT_NEAR(it->second, static_cast<double>(x[i]), 1e-9 * static_cast<double>(largest)) << netlist;
        }
        // KCL at every node without a source, from the reported voltages alone.
        std::vector<int> has_source(nodes, 0);
        for (const Element* s : srcs) {
            if (s->from >= 0) has_source[s->from] = 1;
            if (s->to >= 0) has_source[s->to] = 1;
        }
        const auto volt = [&v](int node) { return node < 0 ? 0.0 : v.at("n" + std::to_string(node)); };
        const double reported_scale = static_cast<double>(largest);
        for (int node = 0; node < nodes; ++node) {
            // A node touched by a source is skipped, because its KCL includes the unknown source
            // current.
            if (has_source[node]) continue;
            double current = 0.0, magnitude = 0.0;
            for (const Element& e : elements) {
                // Self-loops carry no current, and sources are excluded from the sum.
                if (e.source || e.from == e.to) continue;
                if (e.from == node || e.to == node) {
                    const int other = e.from == node ? e.to : e.from;
                    current += (volt(node) - volt(other)) / e.value;
                    // magnitude bounds the size of the current terms, which turns the residual
                    // check into a relative one.
                    magnitude += reported_scale / e.value;
                }
            }
            EXPECT_LE(std::fabs(current), 1e-9 * magnitude) << "KCL at n" << node << " of " << netlist;
        }
    }
}

}  // namespace
}  // namespace vantrel
