/*
 * Tests the network reader and its accessors: read_network turns a netlist and JSON options into a
 * Network of parts, sorted node names, branch indices and an unknown count, and rejects faults
 * with exact messages in a fixed check order. The helpers read and failure wrap read_network with
 * a fixed ProblemSpec in which only the netlist varies; failure keeps only the message that
 * test_support::failure_message reports for the call. Further tests cover engineering_value, the
 * exact typed values and phases, node_name, and how excitation, index, voltage and current read a
 * solution vector in DC, AC and transient analysis.
 */
#include "workbench/circuit_lab/network.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/precision.hpp"
#include "support/failure_message.hpp"

namespace vantrel::workbench {
namespace {

// Shared expected messages, compared byte for byte, so any change of wording in the reader must be
// made here too.
const char* const kSyntax = "Component syntax: R R1 node1 node2 1k; V V1 plus minus 12";
const char* const kPositive = "R, C and L require positive values of at least 1e-15 SI units; draw a wire for a short";
const char* const kLabels = "Component labels must be unique identifiers";
const char* const kNodeLabel = "Node labels use 1–24 letters, digits or underscores";
const char* const kPhase = "Only independent AC sources accept magnitude@phase_degrees";

// Empty option text becomes an empty JSON object, which gives the defaults that ReadsOptions
// checks: dc, frequency 1000 and step 1e-4.
Json options_of(const std::string& text) { return text.empty() ? Json(Json::Object{}) : Json::parse(text); }

Network read(const std::string& netlist, const std::string& options = "") {
    // Besides the kind "network", the netlist is the only nonempty field of the ProblemSpec.
    return read_network(ProblemSpec{"", "network", netlist, "", ""}, options_of(options));
}

std::string failure(const std::string& netlist, const std::string& options = "") {
    // The Network that read returns is discarded; only the message of what it throws is compared.
    return test_support::failure_message([&] { read(netlist, options); });
}

// Builds count resistors R1…Rcount, each from a to ground and each ended by a semicolon; for
// example statements(2) is "R R1 a 0 1k;R R2 a 0 1k;".
std::string statements(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "R R";
        text += std::to_string(i);
        text += " a 0 1k;";
    }
    return text;
}

// Node voltages come first among the unknowns, so with the single node a at 0 the source V1 takes
// branch 1; R1 has no branch (-1), and "gnd" is stored as "0".
TEST(NetworkReader, ReadsPartsNodesAndUnknowns) {
    const Network network = read("R R1 a 0 1k\nV V1 a gnd 5");
    ASSERT_EQ(network.parts.size(), 2u);
    EXPECT_EQ(network.nodes, std::vector<std::string>{"a"});
    EXPECT_EQ(network.unknowns, 2u);
    EXPECT_EQ(network.parts[0].branch, -1);
    EXPECT_EQ(network.parts[1].branch, 1);
    EXPECT_EQ(network.branch_index.at("V1"), 1);
    EXPECT_EQ(network.parts[1].b, "0");
    EXPECT_EQ(network.analysis, "dc");
    EXPECT_EQ(network.frequency, 1000.0);
    EXPECT_EQ(network.step, 1e-4);
}

// Nodes are sorted by byte value, so "B" comes before "a". Only L, V, E and H get branches,
// numbered after the four nodes (4 to 7) in statement order. "zz", used only as a control node,
// still counts, giving 4 + 4 = 8 unknowns.
TEST(NetworkReader, NumbersNodesInByteOrderAndBranchesInStatementOrder) {
    const Network network = read(
        "L L9 a B 1m; R R1 a 0 1; V V1 B 0 1; E E1 c 0 zz 0 2; G G1 c 0 a B 1; F F1 c 0 V1 2; H H1 c B L9 3; C C1 c 0 1u");
    EXPECT_EQ(network.nodes, (std::vector<std::string>{"B", "a", "c", "zz"}));
    EXPECT_EQ(network.node_index.at("zz"), 3);
    const std::vector<std::pair<std::string, int>> branches = {{"L9", 4}, {"V1", 5}, {"E1", 6}, {"H1", 7}};
    for (const auto& [name, k] : branches) EXPECT_EQ(network.branch_index.at(name), k) << name;
    EXPECT_EQ(network.unknowns, 8u);
    const Part& e = network.parts[3];
    EXPECT_EQ(e.control_positive, "zz");
    EXPECT_EQ(e.control_negative, "0");
    EXPECT_EQ(network.parts[5].control_source, "V1");
    EXPECT_EQ(network.parts[5].branch, -1);
}

TEST(NetworkReader, SkipsEmptyStatementsAndReadsBlanks) {
    EXPECT_EQ(read("R R1 a 0 1k;; \t ;").parts.size(), 1u);
    // Carriage return, tab, vertical tab and form feed all separate words, and a statement made
    // only of blanks is skipped.
    EXPECT_EQ(read("\r\n  R\tR1  a \v0\f 1k \r\n").parts.size(), 1u);
    // GND and gnd are ground; Gnd is an ordinary node.
    const Network network = read("R R1 Gnd GND 1; R R2 Gnd gnd 1");
    EXPECT_EQ(network.nodes, std::vector<std::string>{"Gnd"});
}

TEST(NetworkReader, ReadsOptions) {
    struct Row {
        const char* options;
        const char* analysis;
        double frequency;
        double step;
    };
    // Fields that the chosen analysis does not use are not range-checked: a dc read keeps
    // frequency 0 and step -1. The transient step bounds 1e-12 and 1e6 are both accepted.
    const Row rows[] = {
        {"", "dc", 1000, 1e-4},
        {R"({"analysis":"ac","frequency":50})", "ac", 50, 1e-4},
        {R"({"analysis":"ac","frequency":1e12})", "ac", 1e12, 1e-4},
        {R"({"analysis":"dc","frequency":0})", "dc", 0, 1e-4},
        {R"({"analysis":"transient","step":1e-12,"steps":5,"observe":"a","initial":{}})", "transient", 1000, 1e-12},
        {R"({"analysis":"transient","step":1e6})", "transient", 1000, 1e6},
        {R"({"step":-1})", "dc", 1000, -1},
    };
    for (const Row& row : rows) {
        const Network network = read("R R1 a 0 1", row.options);
        EXPECT_EQ(network.analysis, row.analysis) << row.options;
        EXPECT_EQ(network.frequency, row.frequency) << row.options;
        EXPECT_EQ(network.step, row.step) << row.options;
    }
}

TEST(NetworkReader, RefusesEachFaultWithItsMessageInCheckOrder) {
    struct Row {
        std::string netlist;
        std::string options;
        std::string message;
    };
    // Each row may hold several faults, and the expected message belongs to the earliest check.
    // Invalid options win over the "junk" netlist, the count limit wins over the syntax of the
    // 49th statement, and of the unknown fields zeta and alpha the message names alpha.
    const std::vector<Row> rows = {
        // Options come first, whatever the netlist.
        {"junk", "[]", "Expected an object"},
        {"junk", R"({"mode":"dc"})", "Unknown field: mode"},
        {"junk", R"({"analysis":"dc","zeta":1,"alpha":2})", "Unknown field: alpha"},
        {"junk", R"({"analysis":5})", "Expected text"},
        {"junk", R"({"analysis":"DC"})", "Choose dc, ac or transient analysis"},
        {"junk", R"({"analysis":"dc","frequency":"x"})", "Expected a finite number"},
        {"junk", R"({"step":null})", "Expected a finite number"},
        {"junk", R"({"analysis":"ac","frequency":0})", "AC frequency must be in (0, 1e12] Hz"},
        {"junk", R"({"analysis":"ac","frequency":1.000001e12})", "AC frequency must be in (0, 1e12] Hz"},
        {"junk", R"({"analysis":"ac","frequency":-5})", "AC frequency must be in (0, 1e12] Hz"},
        {"junk", R"({"analysis":"transient","step":0})", "Transient step must be between 1e-12 and 1e6 seconds"},
        {"junk", R"({"analysis":"transient","step":9.9e-13})", "Transient step must be between 1e-12 and 1e6 seconds"},
        {"junk", R"({"analysis":"transient","step":1.000001e6})", "Transient step must be between 1e-12 and 1e6 seconds"},
        // Statements in order: count, syntax, nodes, letter, label, arity, phase, value, range.
        {statements(48) + "junk", "", "Interactive networks are limited to 48 components"},
        {"R1 a 0 1k", "", kSyntax},
        {"RR R1 a 0 1k", "", kSyntax},
        {"\v", "", kSyntax},
        {"r R1 a 0 1k", "",
         "Unsupported component: r. Linear R, C, L, V, I, G, E, F and H models are supported; nonlinear devices need "
         "a separate model."},
        {"D D1 a 0 1", "",
         "Unsupported component: D. Linear R, C, L, V, I, G, E, F and H models are supported; nonlinear devices need "
         "a separate model."},
        {"D D1 a- 0 1", "", kNodeLabel},
        {"R R1 a 0 1; x R2 a b-c 1", "", kNodeLabel},
        {"R R1 a 0 1; R R2 a aaaaaaaaaaaaaaaaaaaaaaaaa 1", "", kNodeLabel},
        {"R R1 a 0 1; R R1 a 0 2", "", kLabels},
        {"R R-1 a 0 1", "", kLabels},
        {"R Rxxxxxxxxxxxxxxxxxxxxxxxx a 0 1", "", kLabels},
        {"R R1 a 0 1 2", "", "Unexpected component parameters for R1"},
        {"E E1 a 0 b 0", "", "Controlled-voltage syntax: E/G name out+ out- control+ control- gain"},
        {"G G1 a 0 b 0 1 2", "", "Controlled-voltage syntax: E/G name out+ out- control+ control- gain"},
        {"E E1 a 0 b- 0 1", "", kNodeLabel},
        {"F F1 a 0 V1 1 2", "", "Controlled-current syntax: F/H name out+ out- controlling_voltage_source gain"},
        {"H H1 a 0 V1", "", "Controlled-current syntax: F/H name out+ out- controlling_voltage_source gain"},
        {"V V1 a 0 2@90", "", kPhase},
        {"R R1 a 0 2@90", R"({"analysis":"ac"})", kPhase},
        {"V V1 a 0 2@x", R"({"analysis":"ac"})", "Invalid finite number: x"},
        {"V V1 a 0 2@", R"({"analysis":"ac"})", "A numeric value is required"},
        {"V V1 a 0 2@360001", R"({"analysis":"ac"})", "Source phase is outside the supported range"},
        {"V V1 a 0 @90", R"({"analysis":"ac"})", "Missing component value"},
        {"R R1 a 0 0", "", kPositive},
        {"R R1 a 0 1e-16", "", kPositive},
        {"C C1 a 0 -1u", "", kPositive},
        {"L L1 a 0 1e-16", "", kPositive},
        {"C C1 a 0 1uF", "", "Unknown SI suffix: uF. Use p, n, u, m, k, M, meg or G."},
        {"R R1 a 0 1k; R R2 a 0 k", "", "Missing component value"},
        {"R R1 a 0 2e12", "", "Component magnitude exceeds 1e12 SI units"},
        // Whole-network checks.
        {"", "", "Add at least one component"},
        {" ;\n; ", "", "Add at least one component"},
        {"R R1 a b 1", "", "The circuit needs a reference ground (node 0)"},
        {"R R1 0 gnd 1", "", "The circuit needs 1–32 non-ground nodes"},
        {"R R1 a 0 1; F F1 a 0 R1 2", "",
         "Current control R1 must name V, E, H or L. Insert a 0 V sensing source when needed."},
        {"R R1 a 0 1; H H1 a 0 V9 2", "",
         "Current control V9 must name V, E, H or L. Insert a 0 V sensing source when needed."},
    };
    for (const Row& row : rows) EXPECT_EQ(failure(row.netlist, row.options), row.message) << row.netlist;
}

// Exactly 48 parts are accepted; the loop adds one resistor per new node and checks the 32-node
// network before the 33rd node is added, and that 33rd node is then refused.
TEST(NetworkReader, CountsAtMost48PartsAnd32Nodes) {
    EXPECT_EQ(read(statements(48)).parts.size(), 48u);
    std::string nodes;
    for (int i = 1; i <= 33; ++i) {
        nodes += "R R";
        nodes += std::to_string(i);
        nodes += " n";
        nodes += std::to_string(i);
        nodes += " 0 1;";
        if (i == 32) {
            EXPECT_EQ(read(nodes).nodes.size(), 32u);
        }
    }
    EXPECT_EQ(failure(nodes), "The circuit needs 1–32 non-ground nodes");
    // Controlling nodes count as nodes even when nothing else touches them.
    EXPECT_EQ(read("R R1 a 0 1; G G1 a 0 c d 1").nodes, (std::vector<std::string>{"a", "c", "d"}));
}

TEST(EngineeringValue, ReadsSuffixesAndNumberForms) {
    // Suffixes are case-sensitive: "m" is milli, while "M" and "meg" are mega. An exponent and a
    // suffix combine: "2.5e-6u" is 2.5e-6·1e-6 = 2.5e-12. The limit 1e12 is inclusive, as "1000G"
    // shows.
    const std::vector<std::pair<const char*, double>> rows = {
        {"1k", 1e3},    {"1K", 1e3},       {"10meg", 1e7},   {"10M", 1e7},      {"10m", 0.01},  {"1G", 1e9},
        {"3p", 3e-12},  {"4.7n", 4.7e-9},  {"2u", 2e-6},     {"1e3", 1e3},      {"2.5e-6u", 2.5e-12},
        {"-5", -5},     {"+5", 5},         {".5", 0.5},      {"5.", 5},         {"5.k", 5e3},   {"0", 0},
        {"1e12", 1e12}, {"-1e12", -1e12},  {"1000G", 1e12},  {"0.1", 0.1},      {"123456789.123456789", 123456789.123456789},
    };
    for (const auto& [text, value] : rows) EXPECT_DOUBLE_EQ(engineering_value(text), value) << text;
    // "MEG" and "Meg" fail as unknown suffixes, and "1e" reads as the suffix "e", while "1k5" and
    // "1e999" fail as invalid numbers.
    const std::vector<std::pair<const char*, const char*>> failures = {
        {"", "Missing component value"},
        {"k", "Missing component value"},
        {"-", "Missing component value"},
        {"1MEG", "Unknown SI suffix: MEG. Use p, n, u, m, k, M, meg or G."},
        {"1Meg", "Unknown SI suffix: Meg. Use p, n, u, m, k, M, meg or G."},
        {"1µ", "Unknown SI suffix: µ. Use p, n, u, m, k, M, meg or G."},
        {"1Ohm", "Unknown SI suffix: Ohm. Use p, n, u, m, k, M, meg or G."},
        {"1e", "Unknown SI suffix: e. Use p, n, u, m, k, M, meg or G."},
        {"1k5", "Invalid finite number: 1k5"},
        {"1..2", "Invalid finite number: 1..2"},
        {"1e999", "Invalid finite number: 1e999"},
        {"1001G", "Component magnitude exceeds 1e12 SI units"},
        {"1.000001e12", "Component magnitude exceeds 1e12 SI units"},
    };
    for (const auto& row : failures) {
        EXPECT_EQ(test_support::failure_message([&] { engineering_value(row.first); }), row.second) << row.first;
    }
}

// A value and a phase are kept as typed, to 113 bits: whole numbers of every length up to the
// doubles' exact ones as read_wide reads them, with their suffixes, signs and zeros, and so are
// the decimals beside them.
TEST(NetworkReader, KeepsValuesAndPhasesAsTyped) {
    const char* const values[] = {"5",     "+5",  "-5",   "0",    "-0",   "007",       "123456789012345p",
                                  "32m",   "160", "10k",  "999G", "1000", "999999999999999m",
                                  "0.05",  "5.",  "1e3",  "4.7n", "+0.1", "1234567890123456p", "2.5e-6u"};
    const char* const phases[] = {"0", "-90", "45", "+180", "-0", "359999", "30.5", "1e2"};
    for (const char* value : values) {
        std::string text = value;
        std::string number = text;
        // Splits the token after its last digit or point; for "2.5e-6u" the last such character is
        // the '6' at index 5, so the number is "2.5e-6" and the unit is "u".
        const std::size_t suffix = number.find_last_of("0123456789.") + 1;
        const std::string unit = number.substr(suffix);
        number.resize(suffix);
        // read_wide gets the number without a leading plus, and the suffix is then applied as an
        // exact power of ten; none of the tokens in values uses "M" or "meg".
        Wide expected = *read_wide(number[0] == '+' ? number.substr(1) : number);
        if (unit == "m") expected /= 1000;
        if (unit == "k") expected *= 1000;
        if (unit == "G") expected *= 1000000000;
        if (unit == "n") expected /= 1000000000;
        if (unit == "u") expected /= 1000000;
        if (unit == "p") expected /= 1000000000000;
        for (const char* phase : phases) {
            const Network network = read("V V1 a 0 " + text + "@" + phase + "; R R1 a 0 1", R"({"analysis":"ac","frequency":50})");
            const Part& part = network.parts[0];
            EXPECT_TRUE(part.typed_value.exact == expected) << text;
            EXPECT_TRUE(exact_value(part) == expected) << text;
            const std::string phase_text = phase[0] == '+' ? phase + 1 : phase;
            EXPECT_TRUE(part.typed_phase.exact == *read_wide(phase_text)) << phase;
            // The sign bit is checked separately, so a phase of "-0" must keep its negative zero
            // even though it equals zero.
            EXPECT_EQ(std::signbit(static_cast<double>(part.typed_phase.exact)), phase_text[0] == '-') << phase;
        }
        // The same sign check for a DC source typed without a phase, which covers "-0" as a value.
        EXPECT_EQ(std::signbit(static_cast<double>(read("V V1 a 0 " + text + "; R R1 a 0 1").parts[0].typed_value.exact)),
                  text[0] == '-')
            << text;
    }
}

TEST(NodeName, NormalisesGroundAndChecksLabels) {
    // Only the exact spellings "gnd" and "GND" map to ground; "Gnd" stays an ordinary label.
    EXPECT_EQ(node_name("gnd"), "0");
    EXPECT_EQ(node_name("GND"), "0");
    EXPECT_EQ(node_name("Gnd"), "Gnd");
    EXPECT_EQ(node_name("0"), "0");
    EXPECT_EQ(node_name("out_2"), "out_2");
    EXPECT_EQ(node_name(std::string(24, 'n')), std::string(24, 'n'));
    // Labels are refused when they are empty, longer than 24 characters, contain a space, or use a
    // non-ASCII letter.
    for (const std::string& bad : {std::string(), std::string(25, 'n'), std::string("a b"), std::string("é")}) {
        EXPECT_EQ(test_support::failure_message([&] { node_name(bad); }), kNodeLabel) << bad;
    }
}

TEST(NetworkAccessors, ReadVoltagesExcitationsAndCurrents) {
    // Nodes a, b and c take unknowns 0 to 2, and the branches of V1, L1, E1 and H1 take 3 to 6, so
    // x has seven entries.
    const Network ac = read("V V1 a 0 2@90; I I1 0 b 1@180; R R1 a b 2; C C1 b 0 1u; L L1 b 0 1m; G G1 a 0 a b 0.5; "
                            "F F1 b 0 V1 2; E E1 c 0 a b 3; H H1 c a V1 4",
                            R"({"analysis":"ac","frequency":50})");
    // A magnitude of 2 at 90 degrees gives (0, 2) within 1e-15.
    EXPECT_NEAR(std::abs(excitation(ac, ac.parts[0]) - std::complex<double>(0, 2)), 0, 1e-15);
    EXPECT_NEAR(std::abs(excitation(ac, ac.parts[1]) - std::complex<double>(-1, 0)), 0, 1e-15);
    const ComplexVector x = {{1, 2}, {3, -1}, {5, 0}, {0.25, 0.5}, {-1, 1}, {2, 2}, {0.5, 0}};
    EXPECT_EQ(index(ac, "0"), -1);
    EXPECT_EQ(index(ac, "b"), 1);
    EXPECT_EQ(voltage(ac, x, "0"), std::complex<double>());
    EXPECT_EQ(voltage(ac, x, "c"), std::complex<double>(5, 0));
    const std::complex<double> va(1, 2), vb(3, -1);
    const double omega = 2 * std::acos(-1.0) * 50;
    // Expected currents in part order. V1, L1, E1 and H1 read their own branch unknowns, and I1
    // gives its excitation, whose imaginary part 1.2246467991473532e-16 is sin(π) in doubles. R1
    // gives (va − vb)/2, C1 gives jωC·vb, G1 gives 0.5·(va − vb), and F1 gives 2·x[3], the current
    // of V1.
    const std::vector<std::complex<double>> expected = {
        x[3], std::complex<double>(-1, 0) + std::complex<double>(0, 1.2246467991473532e-16), (va - vb) / 2.0,
        std::complex<double>(0, omega * 1e-6) * vb, x[4], 0.5 * (va - vb), 2.0 * x[3], x[5], x[6],
    };
    for (std::size_t i = 0; i < ac.parts.size(); ++i) {
        EXPECT_NEAR(std::abs(current(ac, ac.parts[i], x, {}) - expected[i]), 0, 1e-12) << ac.parts[i].name;
    }
    // In DC a capacitor is open; a transient capacitor uses its memory.
    const Network dc = read("V V1 a 0 5; C C1 a b 2u; R R1 b 0 1");
    // In this DC network a and b are unknowns 0 and 1 and V1's branch is 2, so a is at 5, b at 2
    // and the branch holds −1.
    const ComplexVector y = {5, 2, -1};
    EXPECT_EQ(current(dc, dc.parts[1], y, {}), std::complex<double>());
    EXPECT_EQ(excitation(dc, dc.parts[0]), std::complex<double>(5, 0));
    const Network transient = read("V V1 a 0 5; C C1 a b 2u; R R1 b 0 1", R"({"analysis":"transient","step":1e-3})");
    // The transient capacitor current is C/step times the 3 V across it less the remembered 1.0:
    // 2e-6/1e-3·(5 − 2 − 1) = 4e-3.
    EXPECT_NEAR(current(transient, transient.parts[1], y, Memory{{"C1", 1.0}}).real(), 2e-3 * (5 - 2 - 1), 1e-15);
}

// Every node and branch of networks of 1, 9 and 32 nodes is found under its name, with labels
// of every length and many that share their bytes; absent names are not.
TEST(NetworkReader, FindsEveryNodeAndBranchByName) {
    for (const int count : {1, 9, 32}) {
        std::vector<std::string> labels;
        for (int k = 0; k < count; ++k) {
            // Labels cycle through three forms. For k % 3 == 0 the label is "n" and k. For k % 3
            // == 1 it is 1 + k % 24 copies of a letter followed by "x", for example "bbx" at k =
            // 1. Otherwise it is "N_" and 7919·k.
            labels.push_back(k % 3 == 0 ? "n" + std::to_string(k) : k % 3 == 1 ? std::string(1 + k % 24, 'a' + k % 5) + "x"
                                                                                 : "N_" + std::to_string(k * 7919));
        }
        std::string netlist;
        for (int k = 0; k < count; ++k) {
            const std::string previous = k == 0 ? "0" : labels[static_cast<std::size_t>(k - 1)];
            // Chains each label to the previous one, starting from ground, using L parts at even k
            // and R parts at odd k, so only the inductors get branches.
            netlist += (k % 2 == 0 ? "L Lk" : "R Rk") + std::to_string(k) + " " + labels[static_cast<std::size_t>(k)] +
                       " " + previous + " 1;";
        }
        netlist += "V Vk 0 " + labels.back() + " 1; H Hk " + labels.front() + " 0 Vk 2";
        const Network network = read(netlist);
        ASSERT_EQ(network.nodes.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < network.nodes.size(); ++i) {
            EXPECT_EQ(network.node_index.at(network.nodes[i]), static_cast<int>(i)) << network.nodes[i];
            EXPECT_EQ(index(network, network.nodes[i]), static_cast<int>(i)) << network.nodes[i];
        }
        for (const Part& part : network.parts) {
            EXPECT_EQ(network.branch_index.contains(part.name), part.branch >= 0) << part.name;
            if (part.branch >= 0) {
                EXPECT_EQ(network.branch_index.at(part.name), part.branch) << part.name;
            }
            EXPECT_FALSE(network.node_index.contains(part.name)) << part.name;
        }
        // Branches are the (count + 1)/2 inductors plus Vk and Hk; for count 9 that is 5 + 2 = 7.
        EXPECT_EQ(network.branch_index.size(), static_cast<std::size_t>((count + 1) / 2 + 2));
        // Ground is never an entry of node_index, and the other names are prefixes or near misses
        // of real labels, or part names.
        for (const char* absent : {"0", "n", "Rk0", "N_", "ax"}) EXPECT_FALSE(network.node_index.contains(absent)) << absent;
        // Rk1 is a resistor, or is missing when count is 1, so at throws either way.
        EXPECT_THROW(network.branch_index.at("Rk1"), std::out_of_range);
    }
}

}  // namespace
}  // namespace vantrel::workbench
