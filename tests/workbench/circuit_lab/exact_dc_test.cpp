// DC answers against the exact rational solutions of their netlists: every printed digit is the
// exact value's, a printed 0 is a value zero on the scale its law gives it, or the network is
// refused as ill-conditioned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/failure_message.hpp"
#include "workbench/circuit_lab/circuit_lab.hpp"
#include "workbench/circuit_lab/exact_answers.hpp"
#include "workbench/circuit_lab/exact_rational.hpp"

namespace vantrel::workbench {
namespace {

const char* const kIllConditioned =
    "Singular or numerically ill-conditioned network; check floating nodes, ideal-source loops and incompatible "
    "constraints";

Wide magnitude(const exact_rational::Exact& x) { return x.zero ? Wide(0) : wide_abs(x.value); }

// The scales a value is zero on, from the exact solution: its voltages' at the largest unknown,
// volt or ampere; a current's at that, the largest current, or the largest current an element's
// law forms from the network's largest voltage or branch current (twice the voltage over a
// resistance, across a transconductance; a current gain times the branch current).
struct ExactScales {
    Wide volts = 0;
    Wide amperes = 0;
};

ExactScales exact_scales(const std::string& netlist, const exact_rational::Solution& solution) {
    Wide node_volts = 0, branch_amperes = 0, largest_current = 0;
    for (const auto& [name, v] : solution.voltages) node_volts = std::max(node_volts, magnitude(v));
    const std::vector<exact_rational::Element> parts = exact_rational::elements(netlist);
    for (const exact_rational::Element& e : parts) {
        const Wide current = magnitude(solution.currents.at(e.name));
        largest_current = std::max(largest_current, current);
        if (std::string("VEHL").find(e.type) != std::string::npos) branch_amperes = std::max(branch_amperes, current);
    }
    ExactScales scales;
    scales.volts = std::max(node_volts, branch_amperes);
    scales.amperes = std::max(scales.volts, largest_current);
    for (const exact_rational::Element& e : parts) {
        const Wide size = wide_abs(e.value.wide());
        Wide reach = 0;
        if (e.type == 'R') reach = 2 * node_volts / size;
        if (e.type == 'G') reach = 2 * node_volts * size;
        if (e.type == 'F') reach = size * branch_amperes;
        scales.amperes = std::max(scales.amperes, reach);
    }
    return scales;
}

// What is wrong with a DC answer: each printed value that is not the exact one correctly rounded
// to 12 digits (or, under the fewer-digits warning, to the digits it shows), or a 0 for a value
// above the 12th digit of its scale.
std::vector<std::string> wrong_values(const std::string& netlist, const SolutionBundle& bundle,
                                      const exact_rational::Solution& solution) {
    const bool warned = std::any_of(bundle.warnings.begin(), bundle.warnings.end(), [](const std::string& w) {
        return w.find("significant digit") != std::string::npos;
    });
    const ExactScales scales = exact_scales(netlist, solution);
    std::vector<std::string> wrong;
    const auto check = [&](const std::string& label, const exact_rational::Exact& exact, Wide scale) {
        const auto shown = exact_answers::value_of(bundle.answer, label);
        if (!shown) {
            wrong.push_back(label + " missing");
            return;
        }
        const std::string exact_text = exact.zero ? "0" : format_wide(exact.value, 30);
        const Wide printed = *read_wide(shown->first);
        if (printed == 0) {
            if (magnitude(exact) > Wide(1e-12) * scale) wrong.push_back(label + " = 0 for " + exact_text);
            return;
        }
        const bool twelve = exact_answers::rounded(shown->first, exact_text, 12);
        const bool fewer = warned && exact_answers::rounded(shown->first, exact_text, std::max(1, exact_answers::digits_of(shown->first)));
        if (!twelve && !fewer) wrong.push_back(label + " = " + shown->first + " for " + exact_text);
    };
    for (const auto& [name, v] : solution.voltages) {
        if (name != "0") check("V(" + name + ")", v, scales.volts);
    }
    for (const auto& [name, i] : solution.currents) check("I(" + name + ")", i, scales.amperes);
    return wrong;
}

SolutionBundle analyse(const std::string& netlist) {
    return circuit_analysis(ProblemSpec{"workbench", "network", netlist, "", "manual"});
}

// The networks each have a value that is not zero on its scale and that rounding in doubles
// reaches (a conductance of 1e9 S beside one of 1e-8 S, gains of 1e8 closing loops): the
// previous answers printed 0 for 10 V, 7 for 10 V, -0.07 for 9.995 V or a 1-digit value beside
// its exact 10, under "only the 1 significant digits". Each is now refused as ill-conditioned or
// answered with every digit right.
TEST(ExactDcAnswers, IllConditionedNetworksAreRefusedOrRight) {
    const char* const rows[] = {
        // A dead end of 1e-9 ohm hung on 1e8: no current flows, V(n2) = V(n3) = 10 V.
        "V Vs n1 0 10; R R1 n1 0 1k; R R2 n2 n1 1e8; R R3 n3 n2 1e-9",
        "V Vs n1 0 10; R R1 n1 0 1k; R R2 n2 n1 1e9; R R3 n3 n2 1e-9",
        "V Vs n1 0 10; R R1 n1 0 1k; R R2 n2 n1 1e12; R R3 n3 n2 125e-12",
        "V Vs n1 0 10; R R1 n1 0 1k; R R2 n2 n1 1e6; R R3 n3 n2 1e-12",
        // V(n1) beside its 10 V source.
        "R R1 n1 0 999e5; R R2 n2 0 751e-3; R R3 n3 n1 208e-3; R R4 n4 n1 377e4; R R5 n5 n1 469e-3; R R6 n6 n2 85; "
        "R R7 n7 n5 28; R R8 n8 n5 814e-2; G Gx0 n8 n7 n2 n5 374e6; V Vs n1 0 10",
        // -0.07 printed for 9.995 V.
        "R R1 n1 0 295e3; R R2 n2 n1 511e1; R R3 n3 n2 974e2; R R4 n4 0 106e5; R R5 n5 n3 254e-1; R R6 n6 n5 632e-5; "
        "G Gx7 n4 n2 n3 n4 -878e3; G Gx8 0 n4 n6 n2 -108e6; G Gx9 n5 n3 n2 n5 879e-5; V Vs10 n1 0 10",
        // 0 printed for 10 V.
        "R R1 n1 0 294e2; R R2 n2 n1 557e6; R R3 n3 n2 150e5; R R4 n4 n1 251e0; R R5 n5 n3 416e-4; R R6 n6 n3 487e4; "
        "R R7 n7 n1 360e5; R R8 n8 n2 130e1; R R9 n9 n3 873e5; G Gx10 n8 n2 n5 n6 -178e6; E Ex11 n8 n6 n6 n8 713e4; "
        "V Vs12 n1 0 10",
        // 0 printed for -2.3e18 V.
        "R R1 n1 0 159e5; R R2 n2 n1 660e1; R R3 n3 n2 254e0; R R4 n4 n2 222e5; R R5 n5 n2 411e-2; R R6 n6 n1 294e5; "
        "R R7 n7 n1 517e-5; R R8 n8 n4 380e-1; R R9 n9 0 123e5; R Rx10 0 n8 149e2; I Ix11 n7 n6 112e-7; "
        "E Ex12 n1 n3 0 n8 380e3; G Gx13 n1 0 n7 n6 -439e6",
        // 0 printed for the -2.73 A of a current source's only path.
        "R R1 n1 0 128e-5; R R2 n2 0 488e6; R R3 n3 0 307e2; R R4 n4 n2 131e-4; R R5 n5 n1 886e-2; R R6 n6 n4 154e4; "
        "R R7 n7 n3 351e6; R R8 n8 n6 383e-4; R R9 n9 n7 266e-2; V Vx10 n1 n9 -248e-2; I Ix11 n3 n4 -273e-2",
        // 0 printed for -2e11 V and a current of 8.7e7 A.
        "R R1 n1 0 787e0; R R2 n2 n1 176e3; R R3 n3 n2 303e4; R R4 n4 n2 778e3; R R5 n5 n4 230e1; R R6 n6 n4 143e6; "
        "R R7 n7 n5 178e0; R R8 n8 n3 262e-5; I Ix9 n5 n3 225e-3; R Rx10 n4 n1 236e-2; G Gx11 n2 n8 n7 n5 599e4; "
        "E Ex12 n5 n4 n8 0 -280e3",
        // 3e+14 printed for 1.377e15 V.
        "R R1 n1 0 141e-2; R R2 n2 n1 264e6; R R3 n3 n2 106e-1; R R4 n4 n1 204e0; R R5 n5 0 173e-5; R R6 n6 n4 644e5; "
        "R R7 n7 n5 121e-4; R R8 n8 n6 193e-5; R R9 n9 n7 568e-3; R Rx10 n6 n2 183e-4; E Ex11 n1 n4 n3 n2 -401e1; "
        "G Gx12 n1 n2 n5 n4 -266e4; V Vs13 n1 0 10",
        // Seven digits, the seventh wrong.
        "R R1 n1 0 883e5; R R2 n2 n1 166e3; R R3 n3 0 333e3; R R4 n4 n3 726e6; R R5 n5 n4 471e-3; R R6 n6 n3 409e5; "
        "R R7 n7 n6 882e4; R R8 n8 n4 281e-5; R R9 n9 n6 119e5; V Vx10 n6 n8 -549e-2; V Vx11 n2 n5 -110e-3; "
        "V Vx12 n6 n1 -713e-1; R Rx13 n5 n2 345e1; G Gx14 n2 n5 n9 n4 -176e6",
        // -2.6e-11 printed for an exact 0 beside a network of volts.
        "R R1 n1 0 127e5; R R2 n2 0 452e2; R R3 n3 0 186e3; R R4 n4 n2 995e4; R R5 n5 n2 614e-3; R R6 n6 n5 889e0; "
        "R R7 n7 n2 288e6; R R8 n8 n4 578e-2; R R9 n9 n3 956e-1; G Gx10 0 n1 n2 n8 -694e4; G Gx11 n6 n3 n1 n3 -388e-3; "
        "V Vx12 n2 n6 -362e-3",
    };
    for (const char* netlist : rows) {
        const auto solution = exact_rational::solve_dc(netlist);
        ASSERT_TRUE(solution.has_value()) << netlist;
        SolutionBundle bundle;
        try {
            bundle = analyse(netlist);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), kIllConditioned) << netlist;
            continue;
        }
        const std::vector<std::string> wrong = wrong_values(netlist, bundle, *solution);
        EXPECT_TRUE(wrong.empty()) << netlist << "\n" << wrong.front() << "\n" << bundle.answer;
    }
    // Where even the values as typed leave the solve no digit, the refusal is the answer.
    test_support::expect_failure([] { analyse("V Vs n1 0 10; R R1 n1 0 1k; R R2 n2 n1 1e6; R R3 n3 n2 1e-12"); },
                                 kIllConditioned);
}

// Resistive networks whose conductances span twelve decades: the elimination rounds the small
// ones away beside the large, so the double solve is far off, yet the network is a network of
// resistors, whose inverse the dominance of its conductance matrix bounds; the answer refined
// from the values as typed is shown, every digit right.
TEST(ExactDcAnswers, WidelySpreadResistorsAreAnsweredExactly) {
    const char* const rows[] = {
        "R R1 n1 0 913e3; R R2 n2 n1 865e3; R R3 n3 n1 105e-5; R R4 n4 0 972e4; R R5 n5 n3 953e5; R R6 n6 n5 807e2; "
        "R R7 n7 n5 409e1; R R8 n8 n5 204e0; R R9 n9 n8 160e-3; I Ix10 n9 n8 339e-5",
        "R R1 n1 0 696e-5; R R2 n2 0 139e5; R R3 n3 n2 169e5; R R4 n4 n2 389e-4; R R5 n5 n3 213e5; R R6 n6 0 271e3; "
        "R R7 n7 0 275e-3; R R8 n8 n3 287e-3; I Ix9 n4 n1 -555e-6",
        "I I1 0 a 1m; R R1 a 0 1e9; R R2 a b 1e-3; R R3 b 0 1e9; R R4 b c 1e-3; R R5 c 0 2e9",
    };
    for (const char* netlist : rows) {
        const auto solution = exact_rational::solve_dc(netlist);
        ASSERT_TRUE(solution.has_value()) << netlist;
        SolutionBundle bundle;
        ASSERT_EQ(test_support::failure_message([&] { bundle = analyse(netlist); }), "(no failure)") << netlist;
        EXPECT_EQ(bundle.verification.status, VerificationStatus::verified_numerical) << netlist;
        const std::vector<std::string> wrong = wrong_values(netlist, bundle, *solution);
        EXPECT_TRUE(wrong.empty()) << netlist << "\n" << wrong.front() << "\n" << bundle.answer;
    }
}

// A value of three significant digits, log-uniform in [lo, hi].
std::string value3(std::mt19937_64& random, double lo, double hi) {
    const double v = std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
    const int exponent = static_cast<int>(std::floor(std::log10(v))) - 2;
    const long mantissa = std::lround(v / std::pow(10.0, exponent));
    return std::to_string(mantissa) + "e" + std::to_string(exponent);
}

// A connected network of up to nine nodes: a tree of resistors from 1 mΩ to 1 GΩ, and up to
// five more elements, among them sources and controlled sources of gains up to 1e9 (voltage
// sources and voltage-controlled ones never closing a loop of their own).
std::string random_extreme_network(std::mt19937_64& random) {
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    const int nodes = 2 + below(8);
    const auto label = [](int i) {
        std::string text = i == 0 ? "" : "n";
        text += std::to_string(i);
        return text;
    };
    std::vector<int> forest(static_cast<std::size_t>(nodes + 1));
    for (int i = 0; i <= nodes; ++i) forest[static_cast<std::size_t>(i)] = i;
    const auto root = [&](int i) {
        while (forest[static_cast<std::size_t>(i)] != i) i = forest[static_cast<std::size_t>(i)];
        return i;
    };
    std::vector<std::string> lines, owners;
    int k = 0;
    for (int i = 1; i <= nodes; ++i) {
        lines.push_back("R R" + std::to_string(++k) + " " + label(i) + " " + label(below(i)) + " " + value3(random, 1e-3, 1e9));
    }
    const std::string kinds = "RRGEVIFH";
    const auto sign = [&] { return random() % 2 == 0 ? std::string() : std::string("-"); };
    for (int extra = below(6); extra > 0; --extra) {
        const char type = kinds[static_cast<std::size_t>(below(8))];
        const int a = below(nodes + 1), b = below(nodes + 1);
        if (a == b) continue;
        if (type == 'V' || type == 'E' || type == 'H') {
            if (root(a) == root(b)) continue;
            forest[static_cast<std::size_t>(root(a))] = root(b);
        }
        if ((type == 'F' || type == 'H') && owners.empty()) continue;
        const std::string name = std::string(1, type) + "x" + std::to_string(++k);
        std::string line = std::string(1, type) + " " + name + " " + label(a) + " " + label(b) + " ";
        if (type == 'R') {
            line += value3(random, 1e-3, 1e9);
        } else if (type == 'G' || type == 'E') {
            const std::string positive = label(below(nodes + 1)), negative = label(below(nodes + 1));
            line += positive + " " + negative + " " + sign() +
                    (random() % 5 < 3 ? value3(random, 1e3, 1e9) : value3(random, 1e-3, 1));
        } else if (type == 'F' || type == 'H') {
            line += owners[static_cast<std::size_t>(below(static_cast<int>(owners.size())))] + " " + sign() +
                    value3(random, 1e-3, 1e6);
        } else if (type == 'V') {
            line += sign() + value3(random, 1e-2, 1e2);
        } else {
            line += sign() + value3(random, 1e-5, 1e1);
        }
        lines.push_back(line);
        if (type == 'V' || type == 'E' || type == 'H') owners.push_back(name);
    }
    if (std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'V' || l[0] == 'I'; })) {
        lines.push_back("V Vs" + std::to_string(++k) + " n1 0 10");
    }
    std::string netlist;
    for (const std::string& line : lines) netlist += (netlist.empty() ? "" : "; ") + line;
    return netlist;
}

// Seeded random networks at the extremes (resistances over twelve decades, gains up to 1e9),
// against their exact solutions: an answered network shows no wrong digit and no 0 for a value
// that is not zero on its scale; a refused one is refused as ill-conditioned (or, singular
// exactly, as whatever the solver finds it).
TEST(ExactDcAnswers, RandomNetworksAtTheExtremesShowNoWrongDigit) {
    std::mt19937_64 random(4949);
    int answered = 0, refused = 0;
    constexpr int kNetworks = 1500;
    for (int trial = 0; trial < kNetworks; ++trial) {
        const std::string netlist = random_extreme_network(random);
        const auto solution = exact_rational::solve_dc(netlist);
        SolutionBundle bundle;
        const std::string failure = test_support::failure_message([&] { bundle = analyse(netlist); });
        if (failure != "(no failure)") {
            if (solution) {
                EXPECT_EQ(failure, kIllConditioned) << netlist;
            }
            ++refused;
            continue;
        }
        ASSERT_TRUE(solution.has_value()) << "answered a singular network: " << netlist << "\n" << bundle.answer;
        ++answered;
        const std::vector<std::string> wrong = wrong_values(netlist, bundle, *solution);
        EXPECT_TRUE(wrong.empty()) << netlist << "\n" << wrong.front() << "\n" << bundle.answer;
        if (HasFailure()) return;
    }
    // Most are answered: the refusals are the networks their conditioning leaves no digit.
    EXPECT_GT(answered, kNetworks * 9 / 10) << refused << " refused";
}

}  // namespace
}  // namespace vantrel::workbench
