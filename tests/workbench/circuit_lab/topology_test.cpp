/*
 * Turns drawn schematics (parts, wires, grounds) into a netlist, per-point node names, labelled
 * node positions and ordered warnings, and checks each piece. Preset schematics are then solved
 * through the "network" circuit analysis, and their voltages and currents are compared with hand
 * calculations. Wire tests show that nets join only at registered points, and warning tests show
 * their fixed order. A randomized test reads generated schematics back into the same parts.
 */
#include "workbench/circuit_lab/schematic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/schematic_testing.hpp"
#include "workbench/toolkit/helpers.hpp"

namespace vantrel::workbench {
namespace {

using C = std::complex<double>;
const char* const kGroundWarning = "Add a ground symbol before solving. All ground symbols represent the same node 0.";

// Pulls the string out of each JSON value, keeping order, so whole warning lists can be compared.
std::vector<std::string> texts(const std::vector<Json>& values) {
    std::vector<std::string> out;
    for (const Json& value : values) out.push_back(value.string());
    return out;
}

// A 1 kΩ resistor whose second terminal lies 4 grid units to the right of the first, or 4 below it
// when vertical.
SchematicPart resistor(const std::string& id, Point a, bool vertical = false) {
    return {id, "R", "1k", a, vertical ? Point{a.x, a.y + 4} : Point{a.x + 4, a.y}};
}

// The "network" chart of a netlist: node voltages and element currents by name.
struct Solved {
    std::map<std::string, C> voltage;
    std::map<std::string, C> current;
};

// Runs the network analysis and indexes the parsed chart: node name to complex voltage, component
// name to complex current; if a name repeats, the later entry replaces the earlier one.
Solved solve(const std::string& netlist, const std::string& options = "") {
    const SolutionBundle bundle = circuit_analysis(ProblemSpec{"workbench", "network", netlist, options, "manual"});
    EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical);
    // 1u << 22 is passed to the parser as its size limit.
    const Json chart = Json::parse(bundle.visual.json(), 1u << 22);
    const auto complex_of = [](const Json& v) { return C(v.at("real").number(), v.at("imag").number()); };
    Solved solved;
    for (const Json& node : chart.at("nodes").array()) solved.voltage[node.at("node").string()] = complex_of(node.at("voltage"));
    for (const Json& branch : chart.at("branches").array()) {
        solved.current[branch.at("component").string()] = complex_of(branch.at("current"));
    }
    return solved;
}

void expect_near(C got, C want, const std::string& what) {
    // The tolerance is 1e-9 absolute, plus 1e-9 per unit of the expected magnitude.
    EXPECT_NEAR(got.real(), want.real(), 1e-9 * (1 + std::abs(want))) << what;
    EXPECT_NEAR(got.imag(), want.imag(), 1e-9 * (1 + std::abs(want))) << what;
}

TEST(SchematicTopology, PresetNetlistsAndLabels) {
    const Topology divider = topology(preset("divider"));
    EXPECT_EQ(divider.netlist, "V V1 n1 0 12;R R1 n1 n2 1k;R R2 n2 0 2k");
    EXPECT_TRUE(divider.warnings.empty());
    // Eight labelled positions: every registered point gets an entry, not just each distinct net.
    ASSERT_EQ(divider.nodes.size(), 8u);
    EXPECT_EQ(divider.nodes[0].dump(), R"({"node":"n1","position":[4,4]})");
    EXPECT_EQ(divider.nodes[1].dump(), R"({"node":"0","position":[4,8]})");
    EXPECT_EQ(topology(preset("rc")).netlist, "V V1 n1 0 12;R R1 n1 n2 1k;C C1 n2 0 1u");
    EXPECT_EQ(topology(preset("rlc")).netlist, "V V1 n1 0 1;R R1 n1 n2 100;C C1 n2 n3 1u;L L1 0 n3 10m");
    const Topology empty = topology(preset("empty"));
    EXPECT_EQ(empty.netlist, "");
    EXPECT_TRUE(empty.nodes.empty());
    // An empty sheet still reports the missing ground.
    EXPECT_EQ(texts(empty.warnings), std::vector<std::string>{kGroundWarning});
}

TEST(SchematicTopology, PresetsSolveToTheirHandCalculations) {
    // Divider: 12 V over 1k + 2k.
    Solved divider = solve(topology(preset("divider")).netlist);
    expect_near(divider.voltage["n1"], 12, "divider n1");
    expect_near(divider.voltage["n2"], 8, "divider n2");
    expect_near(divider.current["R1"], 0.004, "divider I(R1)");
    // 12 V / 3 kΩ = 4 mA; the source's current has the opposite sign to R1's.
    expect_near(divider.current["V1"], -0.004, "divider I(V1)");

    // RC in DC: the capacitor is open, so no current and the full 12 V across it; at 1 kHz the
    // divider 1/(1 + jωRC) with ωRC = 2π·1e-3·1e3.
    Solved rc = solve(topology(preset("rc")).netlist);
    expect_near(rc.voltage["n2"], 12, "rc n2");
    expect_near(rc.current["R1"], 0, "rc I(R1)");
    // ωRC = 2π·1000·1e3·1e-6 = 2π ≈ 6.28.
    const double wrc = 2 * std::numbers::pi * 1000 * 1e3 * 1e-6;
    Solved rc_ac = solve(topology(preset("rc")).netlist, R"({"analysis":"ac","frequency":1000})");
    expect_near(rc_ac.voltage["n2"], 12.0 / C(1, wrc), "rc ac n2");

    // Series RLC at resonance, f0 = 1/(2π√(LC)): the loop current is 1 V / 100 Ω, and the
    // inductor, drawn from ground to n3, carries it backwards.
    Solved rlc_dc = solve(topology(preset("rlc")).netlist);
    expect_near(rlc_dc.current["R1"], 0, "rlc dc I(R1)");
    expect_near(rlc_dc.voltage["n3"], 0, "rlc dc n3");
    // With L = 10 mH and C = 1 µF, ω0 = 1e4 rad/s, so f0 ≈ 1591.5 Hz.
    const double f0 = 1 / (2 * std::numbers::pi * std::sqrt(10e-3 * 1e-6));
    // Seventeen significant digits keep the frequency on resonance, where the reactances cancel.
    const std::string options = R"({"analysis":"ac","frequency":)" + format(f0, 17) + "}";
    Solved rlc = solve(topology(preset("rlc")).netlist, options);
    expect_near(rlc.current["R1"], 0.01, "rlc I(R1)");
    expect_near(rlc.current["L1"], -0.01, "rlc I(L1)");
    // ω0·L = 100 Ω, and 100 Ω times 0.01 A gives n3 = j·1 V.
    expect_near(rlc.voltage["n3"], C(0, 2 * std::numbers::pi * f0 * 10e-3 * 0.01), "rlc n3");
}

TEST(SchematicTopology, WiresJoinEveryRegisteredPointOnThem) {
    // A plus-shaped crossing with nothing registered at (10, 10) leaves two nets.
    Schematic cross;
    cross.wires = {{{8, 10}, {12, 10}}, {{10, 8}, {10, 12}}};
    Topology apart = topology(cross);
    EXPECT_EQ(apart.node_names.at({8, 10}), "n1");
    EXPECT_EQ(apart.node_names.at({10, 8}), "n2");
    EXPECT_EQ(apart.node_names.at({10, 12}), "n2");
    EXPECT_EQ(apart.node_names.count({10, 10}), 0u);
    // A ground, a wire end or a part terminal at the crossing joins them.
    Schematic grounded = cross;
    grounded.grounds = {{10, 10}};
    Topology joined = topology(grounded);
    for (const Point p : {Point{8, 10}, Point{12, 10}, Point{10, 8}, Point{10, 12}}) EXPECT_EQ(joined.node_names.at(p), "0");
    Schematic ended = cross;
    ended.wires.push_back({{10, 10}, {10, 14}});
    // A wire ending at the crossing registers the point, so the vertical net merges into n1.
    EXPECT_EQ(topology(ended).node_names.at({10, 8}), "n1");
    Schematic terminal = cross;
    terminal.parts = {resistor("R1", {10, 10})};
    // A resistor terminal at the crossing has the same joining effect.
    EXPECT_EQ(topology(terminal).node_names.at({10, 8}), topology(terminal).node_names.at({8, 10}));

    // Two grounds on unconnected parts of the sheet are one node.
    Schematic two;
    two.parts = {resistor("R1", {0, 0}), resistor("R2", {0, 10})};
    two.wires = {{{4, 0}, {4, 2}}, {{4, 10}, {4, 12}}};
    two.grounds = {{4, 2}, {4, 12}};
    // Each resistor's far end reaches its own ground through a short wire, and both grounds map to
    // node 0.
    EXPECT_EQ(topology(two).netlist, "R R1 n1 0 1k;R R2 n2 0 1k");
}

TEST(SchematicTopology, WarningsInTheirOrder) {
    Schematic schematic;
    // R1 shorted by a wire; R2 and R3 dangle, R3's far end is n10, listed before n2.
    schematic.parts = {resistor("R1", {0, 0}), resistor("R2", {0, 4}, true)};
    schematic.wires = {{{0, 0}, {4, 0}}};
    for (int i = 0; i < 4; ++i) schematic.parts.push_back(resistor("S" + std::to_string(i), {4 + 4 * i, 10}));
    schematic.parts.push_back(resistor("R3", {20, 0}));
    const Topology nets = topology(schematic);
    EXPECT_EQ(nets.netlist, "R R1 n1 n1 1k;R R2 n2 n3 1k;R S0 n4 n5 1k;R S1 n5 n6 1k;R S2 n6 n7 1k;R S3 n7 n9 1k;"
                            "R R3 n8 n10 1k");
    // The missing-ground warning comes first, then shorted parts, then one-terminal nodes sorted
    // by name as strings.
    EXPECT_EQ(texts(nets.warnings),
              (std::vector<std::string>{
                  kGroundWarning,
                  "R1 has both terminals on the same node (shorted component).",
                  "Node n10 has only one component terminal; check for a missing wire.",
                  "Node n2 has only one component terminal; check for a missing wire.",
                  "Node n3 has only one component terminal; check for a missing wire.",
                  "Node n4 has only one component terminal; check for a missing wire.",
                  "Node n8 has only one component terminal; check for a missing wire.",
                  "Node n9 has only one component terminal; check for a missing wire.",
              }));
    // A dangling terminal on the ground net draws no warning.
    Schematic grounded;
    grounded.parts = {resistor("R1", {0, 0})};
    // With grounds present, no missing-ground warning appears.
    grounded.grounds = {{4, 0}, {0, 0}};
    const Topology both = topology(grounded);
    EXPECT_EQ(both.netlist, "R R1 0 0 1k");
    EXPECT_EQ(texts(both.warnings), std::vector<std::string>{"R1 has both terminals on the same node (shorted component)."});
}

TEST(SchematicTopology, RandomSchematicsReadBackWithTheSameParts) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 300; ++trial) {
        const Schematic schematic = schematic_testing::random_schematic(random);
        const Topology nets = topology(schematic);
        schematic_testing::expect_round_trip(schematic, nets);
        // Every registered point is labelled once, in point order.
        ASSERT_EQ(nets.nodes.size(), nets.node_names.size());
        // Stops at the first failing schematic so a single fault does not flood the output.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace vantrel::workbench
